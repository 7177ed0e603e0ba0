/*
 * Builds the master-chain page: seven Sections with their knobs and selectors, each given text
 * functions that re-read the processor's values every time they are called. Each warning function
 * returns an empty string when there is nothing to say. layout places three rows: SUB, AIR and EQ
 * on top, ECHO and SPACE in the middle, OUT and BREAK below. resized hands those rectangles to the
 * sections in the order they were created. The order of the keep calls in the constructor
 * therefore fixes which index getSection gives each section.
 */
#include "editor/pages/SpacePage.h"

#include "editor/pages/PageParts.h"

#include <cmath>

namespace orvo::kestil::ui
{

namespace
{
// Reads one parameter value from the set by its index.
float at(const ValueSet& v, int index)
{
    return v[(size_t)index];
}
} // namespace

juce::String subWarning(const ValueSet& v)
{
    // A level at or below 0 is the only case worth a warning.
    return at(v, pid::subLevel) <= 0.0f ? "LEVEL 0" : "";
}

juce::String airWarning(const ValueSet& v)
{
    // TARNISH feeds AIR on its own, so a silent AIR is only worth a warning without it.
    return at(v, pid::airLevel) <= 0.0f && at(v, pid::surfTarnish) <= 0.0f ? "LEVEL 0" : "";
}

juce::String echoWarning(const ValueSet& v)
{
    // The mix is checked first, so a muted echo reports MIX 0 even when no line sends to it.
    if (at(v, pid::echoMix) <= 0.0f)
        return "MIX 0";
    // One line that is on and has a positive echo send is enough to clear the warning.
    for (int L = 0; L < kNumLines; ++L)
        if (isOn(at(v, lineParam(L, slot::on))) && at(v, lineParam(L, slot::echoSend)) > 0.0f)
            return {};
    return "NO LINE SENDS TO IT (LINE page > SENDS)";
}

juce::String spaceWarning(const ValueSet& v)
{
    // SPACE warns only when both its mix and surfDistance are at or below 0.
    return at(v, pid::spaceMix) <= 0.0f && at(v, pid::surfDistance) <= 0.0f ? "MIX 0" : "";
}

juce::String spaceNote(const ValueSet& v)
{
    return isOn(at(v, pid::still)) ? "STILL: THE TAIL IS HELD (POOL page, or ESC)" : "";
}

juce::String outWarning(const ValueSet& v)
{
    return at(v, pid::outLevel) <= 0.0f ? "VOLUME 0" : "";
}

juce::String outNote(float ceiling)
{
    // Activity above 0.5 picks the message that the ceiling is acting right now.
    return ceiling > 0.5f ? "THE CEILING IS HOLDING THE PEAKS (-0.3 dBFS): IT IS ALWAYS ON"
                          : "THE CEILING (-0.3 dBFS) IS ALWAYS ON AFTER THE VOLUME";
}

juce::String breakWarning(const ValueSet& v)
{
    if (at(v, pid::breakMix) <= 0.0f)
        return "MIX 0";
    // All five must be at rest together. The tolerances let BITS from 23.95 up and RATE from 47900
    // up count as untouched.
    if (at(v, pid::breakFeedback) <= 0.0f && at(v, pid::breakFold) <= 0.0f &&
        at(v, pid::breakBits) >= 23.95f && at(v, pid::breakRate) >= 47900.0f &&
        at(v, pid::breakStutter) <= 0.0f)
        return "NOTHING TURNED: FEEDBACK, FOLD, BITS, RATE OR STUTTER";
    return {};
}

juce::String eqWarning(const ValueSet& v)
{
    // Flat means both cuts at their ends, within 20.5 and from 19900 up, and all three gains
    // within 0.05 of zero.
    const bool flat = at(v, pid::eqLowCut) <= 20.5f && std::abs(at(v, pid::eqLow)) < 0.05f &&
                      std::abs(at(v, pid::eqMid)) < 0.05f && std::abs(at(v, pid::eqHigh)) < 0.05f &&
                      at(v, pid::eqHighCut) >= 19900.0f;
    return flat ? "FLAT: NOTHING TURNED" : "";
}

SpacePage::Layout SpacePage::layout(int w, int h)
{
    Layout l;
    // The top row is at most 172 px high, or the whole height if that is smaller.
    const int t = juce::jmin(h, 172);
    // SUB gives the EQ the room its six knobs need to be as large as AIR's beside them.
    l.sub = {0, 0, juce::jmin(w, 264), t};
    int x = l.sub.getRight() + gapIn(w - l.sub.getRight());
    // AIR is capped at 272 px, and EQ takes whatever width is left after its gap.
    l.air = {x, 0, juce::jmin(w - x, 272), t};
    x = l.air.getRight() + gapIn(w - l.air.getRight());
    l.eq = {x, 0, w - x, t};

    int y = t + gapIn(h - t);
    const int h2 = juce::jmin(h - y, 172);
    // ECHO gets half of the width less 8, kept within 0..w. For example, w = 800 gives 396, and
    // SPACE starts one gap after that.
    const int c = juce::jmax(0, juce::jmin(w, (w - 8) / 2));
    l.echo = {0, y, c, h2};
    x = c + gapIn(w - c);
    l.space = {x, y, w - x, h2};

    y += h2;
    y += gapIn(h - y);
    // OUT is at most 300 px wide, BREAK takes the rest, and both fill the remaining height.
    const int o = juce::jmin(w, 300);
    l.out = {0, y, o, h - y};
    x = o + gapIn(w - o);
    l.brk = {x, y, w - x, h - y};
    return l;
}

SpacePage::SpacePage(OrvoKestilProcessor& p) : processor(p)
{
    // Every call asks the processor again, so each warning follows the knobs as they move.
    auto values = [this] { return processor.getCurrentValues(); };
    auto knobs = [](Section& s, std::initializer_list<std::pair<int, const char*>> list)
    {
        for (const auto& [index, label] : list)
            s.addKnob(index, label);
    };

    // keep takes ownership. Creation order (SUB, AIR, ECHO, SPACE, OUT, BREAK, EQ) is the index
    // order getSection and resized rely on.
    auto& sub = *keep(std::make_unique<Section>(processor, "SUB", "SUB", pid::subOn));
    addSized<Segmented>(sub, 70, pid::subOctave);
    addSized<Chip>(sub, 104, pid::subFollow);
    knobs(sub, {{pid::subLevel, "LEVEL"}, {pid::subDrive, "DRIVE"}});
    sub.warningFunction = [values] { return subWarning(values()); };

    auto& air = *keep(std::make_unique<Section>(processor, "AIR", "AIR", pid::airOn));
    knobs(air, {{pid::airLevel, "LEVEL"},
                {pid::airColour, "COLOUR"},
                {pid::airBreath, "BREATH"},
                {pid::airWidth, "WIDTH"}});
    air.warningFunction = [values] { return airWarning(values()); };

    auto& echo = *keep(std::make_unique<Section>(processor, "ECHO", "ECHO", pid::echoOn));
    addSized<Chip>(echo, 90, pid::echoType);
    addSized<Chip>(echo, 72, pid::echoDiv);
    echo.addHeader<Pill>(pid::echoPingpong, "PING PONG");
    knobs(echo, {{pid::echoMix, "MIX"},
                 {pid::echoFeedback, "FEEDBACK"},
                 {pid::echoTone, "TONE"},
                 {pid::echoWow, "WOW"}});
    echo.warningFunction = [values] { return echoWarning(values()); };

    auto& space = *keep(std::make_unique<Section>(processor, "SPACE", "SPACE", pid::spaceOn));
    addSized<Chip>(space, 90, pid::spaceType);
    knobs(space, {{pid::spaceMix, "MIX"},
                  {pid::spaceSize, "SIZE"},
                  {pid::spaceDecay, "DECAY"},
                  {pid::spaceDamp, "DAMP"},
                  {pid::spacePre, "PRE-DELAY"}});
    space.warningFunction = [values] { return spaceWarning(values()); };
    space.noteFunction = [values] { return spaceNote(values()); };

    auto& out = *keep(std::make_unique<Section>(processor, "OUT", "OUT"));
    knobs(out, {{pid::outTilt, "TILT"}, {pid::outWidth, "WIDTH"}, {pid::outLevel, "VOLUME"}});
    out.warningFunction = [values] { return outWarning(values()); };
    // OUT's note reads the published ceiling activity rather than a parameter value.
    out.noteFunction = [this] { return outNote(readingsOf(processor).ceilingActivity); };

    auto& brk = *keep(std::make_unique<Section>(processor, "BREAK", "BREAK", pid::breakOn));
    addSized<Chip>(brk, 72, pid::breakSlice);
    knobs(brk, {{pid::breakFeedback, "FEEDBACK"},
                {pid::breakTime, "TIME"},
                {pid::breakFold, "FOLD"},
                {pid::breakBits, "BITS"},
                {pid::breakRate, "RATE"},
                {pid::breakStutter, "STUTTER"},
                {pid::breakMix, "MIX"}});
    brk.warningFunction = [values] { return breakWarning(values()); };

    auto& eq = *keep(std::make_unique<Section>(processor, "EQ", "EQ", pid::eqOn));
    knobs(eq, {{pid::eqLowCut, "LOW CUT"},
               {pid::eqLow, "LOW"},
               {pid::eqMid, "MID"},
               {pid::eqMidFreq, "MID FREQ"},
               {pid::eqHigh, "HIGH"},
               {pid::eqHighCut, "HIGH CUT"}});
    eq.warningFunction = [values] { return eqWarning(values()); };
}

void SpacePage::resized()
{
    const auto l = layout(getWidth(), getHeight());
    // These must follow creation order; a different order would give the sections each other's
    // bounds.
    const juce::Rectangle<int> order[] = {l.sub, l.air, l.echo, l.space, l.out, l.brk, l.eq};
    for (int i = 0; i < 7; ++i)
        getSection(i).setBounds(order[i]);
}

} // namespace orvo::kestil::ui
