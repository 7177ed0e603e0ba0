#pragma once

#include "editor/controls/Learnable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class OrvoKestilProcessor;

namespace orvo::kestil::ui
{

/** What chips and segmented rows share: a choice parameter, its names and the current choice. */
class ChoiceControl : public juce::Component, public juce::SettableTooltipClient
{
public:
    ChoiceControl(OrvoKestilProcessor& processor, int index);
    ~ChoiceControl() override;

    /** Replaces the shown text of a choice (its parameter name otherwise). */
    std::function<juce::String(int)> nameFunction;

    int getIndex() const noexcept { return index; }
    int getCurrent() const noexcept { return current; }
    int getNumChoices() const noexcept { return names.size(); }
    juce::String choiceText(int choice) const;
    /** Sets the parameter to a choice as one complete gesture (its own undo step). */
    void choose(int choice);
    /** The same, inside one window gesture, so that the step is named as a mouse gesture names it. */
    void chooseAsGesture(int choice);

    /** Arrows step to the neighbouring choice (the ends stay put). */
    bool keyPressed(const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    const int index;
    juce::StringArray names;
    int current = 0;

private:
    std::unique_ptr<juce::ParameterAttachment> attachment;
};

/** A drop-down: the current choice in a field, a menu of all choices on a click. */
class Chip : public ChoiceControl
{
public:
    using ChoiceControl::ChoiceControl;
    void mouseDown(const juce::MouseEvent&) override;
    /** RETURN opens the menu, as a click does. */
    bool keyPressed(const juce::KeyPress&) override;
    void showMenu();
    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }
    void paint(juce::Graphics&) override;
};

/** Every choice side by side; a click picks the one under the mouse. */
class Segmented : public ChoiceControl
{
public:
    using ChoiceControl::ChoiceControl;
    /** The segment under x for this row's width. */
    int segmentAt(int x) const;
    // Chosen on release, so that the window has taken the press as the start of a gesture first.
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
};

} // namespace orvo::kestil::ui
