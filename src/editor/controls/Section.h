#pragma once

#include "editor/controls/Choices.h"
#include "editor/controls/Knob.h"
#include "editor/controls/Toggles.h"

#include <functional>
#include <memory>
#include <vector>

class OrvoKestilProcessor;

namespace orvo::kestil::ui
{

/** A titled panel of knobs with header controls, an optional on/off lamp and a reset menu. */
class Section : public juce::Component
{
public:
    /** The header row (lamp, title, header controls) stands headerTop below the section's top and is
        headerHeight tall; the knobs start at bodyTop, below the warning and note line. */
    static constexpr int headerTop = 10, headerHeight = 22, bodyTop = 46;

    Section(OrvoKestilProcessor& processor, const juce::String& title, const juce::String& resetPart = {},
            int lampIndex = -1);
    ~Section() override;

    std::function<juce::String()> warningFunction;
    std::function<juce::String()> noteFunction;

    Knob* addKnob(int index, const juce::String& label, bool big = false);

    template <class T, class... Args> T* addHeader(Args&&... args)
    {
        auto control = std::make_unique<T>(processor, std::forward<Args>(args)...);
        auto* raw = control.get();
        addAndMakeVisible(*raw);
        headerControls.push_back(std::move(control));
        resized();
        return raw;
    }

    /** A view drawn left of the knobs (a shape or a lattice), `width` wide. */
    void setSideView(juce::Component* view, int width);
    /** 0: all knobs in one row; otherwise a grid with that many columns. */
    void setColumns(int count);

    void refresh();
    bool isOn() const noexcept { return on; }
    const juce::String& getTitle() const noexcept { return title; }
    const std::vector<std::unique_ptr<Knob>>& getKnobs() const noexcept { return knobs; }
    Light* getLamp() const noexcept { return lamp.get(); }

    /** Where a warning, note or the OFF line goes: under the title, or below the header row when it
        would run under a header control. */
    juce::Rectangle<int> textRow(const juce::String& text) const;

    /** The parameters a reset of this section sends back to their defaults. */
    juce::Array<int> resetParams() const;
    /** The section menu's two actions. */
    void resetToDefaults();
    void setOn(bool turnOn);

    void resized() override;
    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;

private:
    OrvoKestilProcessor& processor;
    const juce::String title;
    const juce::String resetPart;
    juce::String warning, note;
    const int lampIndex;
    std::unique_ptr<Light> lamp;
    std::vector<std::unique_ptr<juce::Component>> headerControls;
    std::vector<std::unique_ptr<Knob>> knobs;
    juce::Component* sideView = nullptr;
    int sideViewWidth = 0;
    int columns = 0;
    bool on = true;
};

/** One page of the window: it owns its sections and refreshes them while visible. */
class Page : public juce::Component
{
public:
    Page() = default;

    Section* keep(std::unique_ptr<Section> section);
    /** Called by the window's timer while this page shows. */
    virtual void refresh();
    /** Pages that show one line at a time switch to line 0 .. 5; the others ignore it. */
    virtual void showLine(int line) { juce::ignoreUnused(line); }
    const std::vector<std::unique_ptr<Section>>& getSections() const noexcept { return sections; }

private:
    std::vector<std::unique_ptr<Section>> sections;
};

} // namespace orvo::kestil::ui
