#pragma once

#include "editor/controls/Section.h"
#include "params/KestilParams.h"
#include "editor/pages/Keyboard.h"
#include "editor/pages/Lattice.h"

namespace orvo::kestil::ui
{

/** A text key in a section's header that runs an action of the page. */
class ActionKey : public juce::TextButton
{
public:
    ActionKey(OrvoKestilProcessor&, const juce::String& buttonText, const juce::String& tip)
        : juce::TextButton(buttonText)
    {
        setTooltip(tip);
    }
};

/** The field: root, ratio set, keys and the bowl around a picture of the whole field. */
class FieldPage : public Page
{
public:
    struct Layout
    {
        juce::Rectangle<int> root, ratioSet, keys, lattice, bowl, keyboard;
    };
    static Layout layout(int w, int h);

    explicit FieldPage(OrvoKestilProcessor& processor);

    Section& getBowl() noexcept { return *bowl; }
    Section& getRatioSet() noexcept { return *ratioSet; }
    Section& getKeys() noexcept { return *keys; }
    Knob& getBowlRatio() noexcept { return *bowlRatio; }
    Knob& getBowlHz() noexcept { return *bowlHz; }
    Lattice& getLattice() noexcept { return lattice; }
    juce::TextButton& getLoadScaleKey() noexcept { return *loadScaleKey; }
    juce::TextButton& getExportKey() noexcept { return exportKey; }

    /** LOAD's and EXPORT's work once a file is chosen; the file's folder is remembered. */
    void loadScaleFile(const juce::File& file);
    void exportTuningTo(const juce::File& base);
    /** Where the choosers open: the folder last used, else the user's documents. */
    juce::File getScaleFolder() const;

    void refresh() override;
    void resized() override;

private:
    OrvoKestilProcessor& processor;
    Section *root = nullptr, *ratioSet = nullptr, *keys = nullptr, *bowl = nullptr;
    Knob *bowlRatio = nullptr, *bowlHz = nullptr;
    Lattice lattice;
    Keyboard keyboard;
    ActionKey* loadScaleKey = nullptr;
    juce::TextButton exportKey{"EXPORT"};
    std::unique_ptr<juce::FileChooser> chooser;

    void chooseScale();
    void chooseExport();
    void rememberFolder(const juce::File& folder);
};

/** The texts FIELD shows under its section titles, from a value set. */
juce::String ratioSetNote(const ValueSet& values);
juce::String keysNote(const ValueSet& values);
juce::String bowlWarning(const ValueSet& values);
juce::String bowlNote(const ValueSet& values);

} // namespace orvo::kestil::ui
