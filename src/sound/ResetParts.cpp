/*
 * Defines the groups of parameters that RESET can send back to their defaults, each an inclusive
 * span of parameter indices, plus three quick groupings built from those part names. applyReset
 * copies the defaults into every matched part and reports which parts matched, in list order. Part
 * names tie the groups, findResetPart, applyReset and linesIn together, so renaming a part must be
 * mirrored in the fixed SOUND ONLY list.
 */
#include "sound/ResetParts.h"

#include "params/KestilParams.h"

namespace orvo::kestil
{
namespace
{
// Inclusive at both ends, ascending as ResetPart::params requires.
std::vector<int> span(int first, int last)
{
    std::vector<int> indices;
    for (int i = first; i <= last; ++i)
        indices.push_back(i);
    return indices;
}

juce::String lineName(int line)
{
    return "LINE " + juce::String::charToString((juce::juce_wchar)('A' + line));
}
} // namespace

const std::vector<ResetPart>& getResetParts()
{
    static const std::vector<ResetPart> parts = []
    {
        std::vector<ResetPart> p;
        p.push_back({"FIELD", "FIELD: ROOT 110 Hz, FINE, GLIDE, JUST, SPREAD, the KEYS",
                     span(pid::root, pid::bendRange)});
        p.push_back(
            {"SURFACE", "SURFACE: BEAT, DENSITY, TARNISH, DISTANCE", span(pid::surfBeat, pid::surfDistance)});
        // Each line's part spans its parameters from its on slot through its space send.
        for (int line = 0; line < kNumLines; ++line)
            p.push_back(
                {lineName(line),
                 lineName(line) +
                     ": its source, place, character, envelope, filter, time and sends, as it starts" +
                     (line < 3 ? " (on)" : " (off)"),
                 span(lineParam(line, slot::on), lineParam(line, slot::spaceSend))});
        p.push_back(
            {"SUB", "SUB: on, level, octave, what it follows, drive", span(pid::subOn, pid::subDrive)});
        p.push_back({"ECHO", "ECHO: on, DIGITAL, mix, time, feedback, tone, wow, ping pong",
                     span(pid::echoOn, pid::echoPingpong)});
        p.push_back({"SPACE", "SPACE: on, HALL, mix, size, decay, damp, pre-delay; STILL lets go",
                     span(pid::spaceOn, pid::still)});
        p.push_back({"AIR", "AIR: on, level, colour, breath, width", span(pid::airOn, pid::airWidth)});
        p.push_back({"MOTION", "MOTION: MOVE 1 / 2, every routing, the STIR targets",
                     span(pid::move1Wave, pid::stirY)});
        p.push_back({"OUT", "OUT: TILT, WIDTH, VOLUME (the CEILING is always on)",
                     span(pid::outTilt, pid::outLevel)});
        p.push_back({"BREAK", "BREAK: off, no feedback, no fold, 24 bits at full rate, no stutter",
                     span(pid::breakOn, pid::breakMix)});
        p.push_back(
            {"EQ", "EQ: off and flat (no cuts, every band at 0 dB)", span(pid::eqOn, pid::eqHighCut)});
        // BOWL runs to the last parameter in the table.
        p.push_back({"BOWL", "BOWL: off, a BELL tuned to the ROOT, struck, every line sending half",
                     span(pid::bowlOn, kNumParams - 1)});
        return p;
    }();
    return parts;
}

const std::vector<ResetGroup>& getResetGroups()
{
    static const std::vector<ResetGroup> groups = []
    {
        // SOUND ONLY is a fixed list of names that must match part names exactly. The other two
        // groups are derived from the part list, so they pick up any new part on their own.
        juce::StringArray soundOnly{"SURFACE"};
        for (int line = 0; line < kNumLines; ++line)
            soundOnly.add(lineName(line));
        soundOnly.addArray(juce::StringArray{"SUB", "ECHO", "SPACE", "AIR", "BREAK", "BOWL"});

        juce::StringArray allButOut, everything;
        for (const auto& part : getResetParts())
        {
            everything.add(part.name);
            if (part.name != "OUT")
                allButOut.add(part.name);
        }
        return std::vector<ResetGroup>{
            {"SOUND ONLY", soundOnly}, {"ALL BUT OUT", allButOut}, {"EVERYTHING", everything}};
    }();
    return groups;
}

// Linear search by name; the returned pointer points into the static list and stays valid for the
// life of the program.
const ResetPart* findResetPart(const juce::String& name)
{
    for (const auto& part : getResetParts())
        if (part.name == name)
            return &part;
    return nullptr;
}

ValueSet applyReset(ValueSet values, const juce::StringArray& partNames, juce::StringArray& reset)
{
    const auto defaults = getDefaultValues();
    // `reset` is cleared even when nothing matches, so the caller always sees only this call's
    // parts.
    reset.clear();
    // Iterating the parts rather than the requested names fixes the order of `reset` and ignores
    // unknown names.
    for (const auto& part : getResetParts())
    {
        if (!partNames.contains(part.name))
            continue;
        reset.add(part.name);
        for (int i : part.params)
            values[(size_t)i] = defaults[(size_t)i];
    }
    return values;
}

juce::String resetStepName(const juce::StringArray& reset, const juce::String& title)
{
    return "RESET  " + (title.isEmpty() ? reset.joinIntoString(" ") : title);
}

// Checks each line's part name in order, so the result is ascending.
std::vector<int> linesIn(const juce::StringArray& reset)
{
    std::vector<int> lines;
    for (int line = 0; line < kNumLines; ++line)
        if (reset.contains(lineName(line)))
            lines.push_back(line);
    return lines;
}

} // namespace orvo::kestil
