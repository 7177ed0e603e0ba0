#pragma once

#include "editor/controls/Section.h"
#include "params/KestilParams.h"
#include "editor/pages/Keyboard.h"
#include "editor/pages/Lattice.h"

namespace orvo::kestil::ui
{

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

    void refresh() override;
    void resized() override;

private:
    OrvoKestilProcessor& processor;
    Section *root = nullptr, *ratioSet = nullptr, *keys = nullptr, *bowl = nullptr;
    Knob *bowlRatio = nullptr, *bowlHz = nullptr;
    Lattice lattice;
    Keyboard keyboard;
};

/** The texts FIELD shows under its section titles, from a value set. */
juce::String ratioSetNote(const ValueSet& values);
juce::String keysNote(const ValueSet& values);
juce::String bowlWarning(const ValueSet& values);
juce::String bowlNote(const ValueSet& values);

} // namespace orvo::kestil::ui
