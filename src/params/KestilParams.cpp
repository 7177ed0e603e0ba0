/*
 * Builds the single parameter table and answers queries about it. buildTable fills a vector of
 * kNumParams ParamSpec rows by index, using the pid constants and lineParam(line, slot) for the
 * per-line rows. Every spec is made by makeFloat as a float range and then tagged with its kind,
 * so ints, bools and choices all share minValue, maxValue and defaultValue. getParamSpec builds
 * the table once on first use, and getDefaultValues and clampToRange read from it. getSkew turns a
 * spec's centre into a range skew, and getSyncBeats maps a sync division index to a length in
 * beats.
 */
#include "params/KestilParams.h"

namespace orvo::kestil
{
namespace
{
// Copies the names in array order, so a choice's item index lines up with the matching namespace
// constant (for example sourcetype::pulse selects the name at that position).
template <size_t N> juce::StringArray texts(const std::array<const char*, N>& names)
{
    juce::StringArray t;
    for (const char* name : names)
        t.add(name);
    return t;
}

// The list starts with the global targets. Then, for each line letter in turn, it adds every line
// target with the letter in front. A line target's index is therefore the number of mattarget
// names, plus line times the number of linetarget names, plus the target's position.
juce::StringArray motionTargetNames()
{
    auto t = texts(mattarget::names);
    for (const char* letter : lineletter::names)
        for (const char* what : linetarget::names)
            t.add(juce::String(letter) + what);
    return t;
}

// Per-line defaults, one record per line, in the field order of the table's builder.
struct LineDefaults
{
    // Rows are filled positionally by the aggregate initializers below, so field order must match
    // them. on, twin and split are 0/1 flags that buildTable turns into bools with != 0. source,
    // play and rate are indexes into their name arrays.
    int on, source, ratio, octave, twin;
    float beat;
    int split;
    float charA, charB, charC, level, pan, attack, decay, sustain, release;
    int play, rate, steps, pulses;
    float echoSend, spaceSend;
};

// clang-format off
const LineDefaults lineDefaults[kNumLines] = {
    {1, sourcetype::sine,     1, 0, 1, 0.3f, 0, 0.0f,  0.15f, 0.0f,  0.55f, -0.15f, 2.0f, 1.0f,  1.0f, 3.0f,
     playmode::drone,  syncdiv::n16, 16, 4, 0.1f,  0.55f},
    {1, sourcetype::sine,     5, 0, 1, 0.5f, 1, 0.0f,  0.1f,  0.0f,  0.4f,  0.15f,  3.0f, 1.0f,  1.0f, 3.0f,
     playmode::drone,  syncdiv::n16, 16, 4, 0.1f,  0.6f},
    {1, sourcetype::pulse,    8, 2, 0, 0.0f, 0, 0.12f, 0.35f, 0.0f,  0.32f, 0.3f,   0.0f, 0.14f, 0.0f, 0.2f,
     playmode::euclid, syncdiv::n16, 16, 5, 0.4f,  0.5f},
    {0, sourcetype::fm,       1, 1, 0, 0.0f, 0, 0.4f,  0.35f, 0.1f,  0.3f,  -0.3f,  0.0f, 3.0f,  0.0f, 3.0f,
     playmode::euclid, syncdiv::n4,  8,  3, 0.25f, 0.7f},
    {0, sourcetype::band,     2, 2, 1, 0.2f, 1, 0.75f, 0.3f,  0.0f,  0.3f,  0.0f,   4.0f, 1.0f,  1.0f, 4.0f,
     playmode::drone,  syncdiv::n16, 16, 4, 0.0f,  0.8f},
    {0, sourcetype::particle, 1, 3, 0, 0.0f, 0, 0.35f, 0.4f,  0.35f, 0.3f,  0.0f,   1.0f, 1.0f,  1.0f, 2.0f,
     playmode::drone,  syncdiv::n16, 16, 4, 0.2f,  0.7f},
};
// clang-format on

ParamSpec makeFloat(juce::String id, juce::String name, float lo, float hi, float def, float centre = 0.0f,
                    juce::String unit = {})
{
    // Shared base for every kind. A centre of 0 yields a skew only when 0 lies strictly inside the
    // range, and even then a midpoint centre such as Fine's -100..100 gives skew 1.
    ParamSpec s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.unit = std::move(unit);
    s.kind = ParamKind::Float;
    s.minValue = lo;
    s.maxValue = hi;
    s.defaultValue = def;
    s.centre = centre;
    return s;
}

ParamSpec makeInt(juce::String id, juce::String name, int lo, int hi, int def, juce::String unit = {})
{
    // The integer bounds and default are stored as floats. The centre is 0, and since getSkew only
    // skews Float specs, int ranges stay linear.
    auto s =
        makeFloat(std::move(id), std::move(name), (float)lo, (float)hi, (float)def, 0.0f, std::move(unit));
    s.kind = ParamKind::Int;
    return s;
}

ParamSpec makeBool(juce::String id, juce::String name, bool def)
{
    // A bool is a 0..1 range whose default is exactly 0 or 1.
    auto s = makeFloat(std::move(id), std::move(name), 0.0f, 1.0f, def ? 1.0f : 0.0f);
    s.kind = ParamKind::Bool;
    return s;
}

ParamSpec makeChoice(juce::String id, juce::String name, const juce::StringArray& items, int def)
{
    // The range runs from 0 to the last item index, so three names give 0..2 and the default must
    // be one of those indexes.
    auto s = makeFloat(std::move(id), std::move(name), 0.0f, (float)(items.size() - 1), (float)def);
    s.kind = ParamKind::Choice;
    s.choices = items;
    return s;
}

std::vector<ParamSpec> buildTable()
{
    // The vector is sized up front so set can write rows by index in any order. A row that is
    // never set keeps a default-constructed ParamSpec.
    std::vector<ParamSpec> t((size_t)kNumParams);
    auto set = [&t](int index, ParamSpec s) { t[(size_t)index] = std::move(s); };

    set(pid::root, makeFloat("root", "Root", 1.0f, 8000.0f, 110.0f, 220.0f, "Hz"));
    set(pid::fine, makeFloat("fine", "Fine", -100.0f, 100.0f, 0.0f, 0.0f, "ct"));
    set(pid::glide, makeFloat("glide", "Glide", 0.0f, 10.0f, 0.08f, 0.6f, "s"));
    set(pid::ratioSet, makeChoice("ratio_set", "Ratio Set", texts(ratioset::names), ratioset::just));
    set(pid::spread, makeFloat("spread", "Spread", -1.0f, 1.0f, 0.0f));
    set(pid::keysMode, makeChoice("keys_mode", "Keys", texts(keysmode::names), keysmode::root));
    set(pid::keysLatch, makeBool("keys_latch", "Keys Latch", true));
    set(pid::bendRange, makeInt("bend_range", "Bend Range", 0, 24, 2, "st"));
    set(pid::surfBeat, makeFloat("surf_beat", "Beat", 0.0f, 4.0f, 1.0f, 1.0f));
    set(pid::surfDensity, makeFloat("surf_density", "Density", -1.0f, 1.0f, 0.0f));
    set(pid::surfTarnish, makeFloat("surf_tarnish", "Tarnish", 0.0f, 1.0f, 0.0f));
    set(pid::surfDistance, makeFloat("surf_distance", "Distance", 0.0f, 1.0f, 0.15f));

    // Each line gets the same block of slots, told apart only by its letter prefix and by
    // lineDefaults[line].
    for (int line = 0; line < kNumLines; ++line)
    {
        const auto letter = juce::String::charToString((juce::juce_wchar)('A' + line));
        const auto idp = letter.toLowerCase() + "_";
        const auto np = letter + " ";
        const auto& d = lineDefaults[line];
        auto put = [&](int s, ParamSpec row)
        {
            row.id = idp + row.id;
            row.name = np + row.name;
            set(lineParam(line, s), std::move(row));
        };
        put(slot::on, makeBool("on", "On", d.on != 0));
        put(slot::source, makeChoice("source", "Source", texts(sourcetype::names), d.source));
        put(slot::ratio, makeInt("ratio", "Ratio", 1, 16, d.ratio));
        put(slot::octave, makeInt("octave", "Octave", -4, 4, d.octave));
        put(slot::detune, makeFloat("detune", "Detune", -100.0f, 100.0f, 0.0f, 0.0f, "ct"));
        put(slot::lock, makeBool("lock", "Lock Hz", false));
        // The default of 50 Hz sits below the 440 Hz centre, so it lands well left of the
        // control's middle.
        put(slot::hz, makeFloat("hz", "Hz", 1.0f, 16000.0f, 50.0f, 440.0f, "Hz"));
        put(slot::twin, makeBool("twin", "Twin", d.twin != 0));
        put(slot::beat, makeFloat("beat", "Beat", 0.0f, 40.0f, d.beat, 2.0f, "Hz"));
        put(slot::split, makeBool("split", "Split", d.split != 0));
        put(slot::charA, makeFloat("char_a", "Character 1", 0.0f, 1.0f, d.charA));
        put(slot::charB, makeFloat("char_b", "Character 2", 0.0f, 1.0f, d.charB));
        put(slot::charC, makeFloat("char_c", "Character 3", 0.0f, 1.0f, d.charC));
        put(slot::level, makeFloat("level", "Level", 0.0f, 1.0f, d.level));
        put(slot::pan, makeFloat("pan", "Pan", -1.0f, 1.0f, d.pan));
        put(slot::attack, makeFloat("attack", "Attack", 0.0f, 20.0f, d.attack, 0.5f, "s"));
        put(slot::decay, makeFloat("decay", "Decay", 0.0005f, 60.0f, d.decay, 1.0f, "s"));
        put(slot::sustain, makeFloat("sustain", "Sustain", 0.0f, 1.0f, d.sustain));
        put(slot::release, makeFloat("release", "Release", 0.001f, 60.0f, d.release, 1.5f, "s"));
        put(slot::curve, makeChoice("curve", "Curve", texts(envcurve::names), envcurve::smooth));
        put(slot::filter, makeChoice("filter", "Filter", texts(filtertype::names), filtertype::off));
        put(slot::cutoff, makeFloat("cutoff", "Cutoff", 20.0f, 20000.0f, 4000.0f, 1000.0f, "Hz"));
        put(slot::track, makeFloat("track", "Track", 0.0f, 1.0f, 0.5f));
        put(slot::reso, makeFloat("reso", "Resonance", 0.0f, 1.0f, 0.15f));
        put(slot::drive, makeFloat("drive", "Drive", 0.0f, 1.0f, 0.0f));
        put(slot::env, makeFloat("env", "Filter Env", -1.0f, 1.0f, 0.0f));
        put(slot::play, makeChoice("play", "Play", texts(playmode::names), d.play));
        put(slot::rate, makeChoice("rate", "Rate", texts(syncdiv::names), d.rate));
        put(slot::steps, makeInt("steps", "Steps", 1, 32, d.steps));
        put(slot::pulses, makeInt("pulses", "Pulses", 0, 32, d.pulses));
        put(slot::rotate, makeInt("rotate", "Rotate", 0, 31, 0));
        put(slot::prob, makeFloat("prob", "Chance", 0.0f, 1.0f, 1.0f));
        // Line A defaults to following B and every other line follows A, so no line starts out
        // following itself.
        put(slot::follow, makeChoice("follow", "Follows", texts(lineletter::names),
                                     line == 0 ? lineletter::b : lineletter::a));
        put(slot::echoSend, makeFloat("echo_send", "Echo Send", 0.0f, 1.0f, d.echoSend));
        put(slot::spaceSend, makeFloat("space_send", "Space Send", 0.0f, 1.0f, d.spaceSend));
    }

    set(pid::subOn, makeBool("sub_on", "Sub On", false));
    set(pid::subLevel, makeFloat("sub_level", "Sub Level", 0.0f, 1.0f, 0.3f));
    set(pid::subOctave, makeChoice("sub_octave", "Sub Octave", texts(suboctave::names), suboctave::down1));
    set(pid::subFollow,
        makeChoice("sub_follow", "Sub Follows", texts(subfollow::names), subfollow::lowestLine));
    set(pid::subDrive, makeFloat("sub_drive", "Sub Drive", 0.0f, 1.0f, 0.1f));
    set(pid::echoOn, makeBool("echo_on", "Echo On", true));
    set(pid::echoMix, makeFloat("echo_mix", "Echo", 0.0f, 1.0f, 0.18f));
    set(pid::echoType, makeChoice("echo_type", "Echo Type", texts(echotype::names), echotype::digital));
    set(pid::echoDiv, makeChoice("echo_div", "Echo Time", texts(syncdiv::names), syncdiv::n4d));
    set(pid::echoFeedback, makeFloat("echo_feedback", "Echo Feedback", 0.0f, 1.0f, 0.4f));
    set(pid::echoTone, makeFloat("echo_tone", "Echo Tone", 0.0f, 1.0f, 0.55f));
    set(pid::echoWow, makeFloat("echo_wow", "Echo Wow", 0.0f, 1.0f, 0.05f));
    set(pid::echoPingpong, makeBool("echo_pingpong", "Ping Pong", true));
    set(pid::spaceOn, makeBool("space_on", "Space On", true));
    set(pid::spaceMix, makeFloat("space_mix", "Space", 0.0f, 1.0f, 0.28f));
    set(pid::spaceType, makeChoice("space_type", "Space Type", texts(spacetype::names), spacetype::hall));
    set(pid::spaceSize, makeFloat("space_size", "Space Size", 0.0f, 1.0f, 0.75f));
    set(pid::spaceDecay, makeFloat("space_decay", "Space Decay", 0.2f, 30.0f, 6.0f, 3.0f, "s"));
    set(pid::spaceDamp, makeFloat("space_damp", "Space Damp", 0.0f, 1.0f, 0.45f));
    set(pid::spacePre, makeFloat("space_pre", "Space Pre-delay", 0.0f, 250.0f, 25.0f, 0.0f, "ms"));
    set(pid::still, makeBool("still", "Still", false));
    set(pid::airOn, makeBool("air_on", "Air On", false));
    set(pid::airLevel, makeFloat("air_level", "Air", 0.0f, 1.0f, 0.05f));
    set(pid::airColour, makeFloat("air_colour", "Air Colour", 0.0f, 1.0f, 0.35f));
    set(pid::airBreath, makeFloat("air_breath", "Air Breath", 0.005f, 2.0f, 0.06f, 0.1f, "Hz"));
    set(pid::airWidth, makeFloat("air_width", "Air Width", 0.0f, 1.0f, 0.8f));

    // These arrays hold the defaults for the two movement sources, indexed by m.
    const int moveWaveDefault[2] = {movewave::drift, movewave::sine};
    const float moveRateDefault[2] = {0.05f, 0.2f};
    const bool moveSyncDefault[2] = {false, true};
    const int moveDivDefault[2] = {syncdiv::bars4, syncdiv::bar1};
    for (int m = 0; m < 2; ++m)
    {
        const auto n = juce::String(m + 1);
        // Each source takes four consecutive ids (wave, rate, sync, division), so source 2 starts
        // at move1Wave + 4. This depends on pid keeping them contiguous.
        const int base = pid::move1Wave + 4 * m;
        set(base, makeChoice("move" + n + "_wave", "Move " + n + " Wave", texts(movewave::names),
                             moveWaveDefault[m]));
        set(base + 1, makeFloat("move" + n + "_rate", "Move " + n + " Rate", 0.002f, 20.0f,
                                moveRateDefault[m], 0.5f, "Hz"));
        set(base + 2, makeBool("move" + n + "_sync", "Move " + n + " Sync", moveSyncDefault[m]));
        set(base + 3, makeChoice("move" + n + "_div", "Move " + n + " Division", texts(syncdiv::names),
                                 moveDivDefault[m]));
    }

    // The target list is built once and reused for all six target choices, so every motion slot
    // offers the same items in the same order.
    const auto motionTargets = motionTargetNames();
    for (int k = 0; k < 6; ++k)
    {
        const auto n = juce::String(k + 1);
        // Slot k occupies mat1Src + 3k: source, target and amount. Only slot 1 is active by
        // default, routing move1 to spread at 0.08. The others start off with an amount of 0.
        const int base = pid::mat1Src + 3 * k;
        set(base, makeChoice("mat" + n + "_src", "Motion " + n + " Source", texts(matsource::names),
                             k == 0 ? matsource::move1 : matsource::off));
        set(base + 1, makeChoice("mat" + n + "_dst", "Motion " + n + " Target", motionTargets,
                                 k == 0 ? mattarget::spread : mattarget::off));
        set(base + 2,
            makeFloat("mat" + n + "_amt", "Motion " + n + " Amount", -1.0f, 1.0f, k == 0 ? 0.08f : 0.0f));
    }

    set(pid::stirX, makeChoice("stir_x", "Stir X", texts(stirtarget::names), stirtarget::spread));
    set(pid::stirY, makeChoice("stir_y", "Stir Y", texts(stirtarget::names), stirtarget::distance));
    set(pid::outTilt, makeFloat("out_tilt", "Tilt", -1.0f, 1.0f, 0.0f));
    set(pid::outWidth, makeFloat("out_width", "Width", 0.0f, 2.0f, 1.0f, 1.0f));
    set(pid::outLevel, makeFloat("out_level", "Volume", 0.0f, 1.5f, 0.8f, 0.8f));
    set(pid::hush, makeBool("hush", "Hush", false));
    set(pid::breakOn, makeBool("break_on", "Break On", false));
    set(pid::breakFeedback, makeFloat("break_feedback", "Feedback", 0.0f, 1.2f, 0.0f));
    set(pid::breakTime, makeFloat("break_time", "Feedback Time", 0.05f, 2000.0f, 30.0f, 20.0f, "ms"));
    set(pid::breakFold, makeFloat("break_fold", "Fold", 0.0f, 1.0f, 0.0f));
    set(pid::breakBits, makeFloat("break_bits", "Bits", 1.0f, 24.0f, 24.0f, 10.0f));
    set(pid::breakRate, makeFloat("break_rate", "Rate", 200.0f, 48000.0f, 48000.0f, 6000.0f, "Hz"));
    set(pid::breakStutter, makeFloat("break_stutter", "Stutter", 0.0f, 1.0f, 0.0f));
    set(pid::breakSlice, makeChoice("break_slice", "Stutter Slice", texts(syncdiv::names), syncdiv::n16));
    set(pid::breakMix, makeFloat("break_mix", "Break Mix", 0.0f, 1.0f, 1.0f));
    set(pid::eqOn, makeBool("eq_on", "EQ On", false));
    set(pid::eqLowCut, makeFloat("eq_low_cut", "Low Cut", 20.0f, 400.0f, 20.0f, 80.0f, "Hz"));
    set(pid::eqLow, makeFloat("eq_low", "EQ Low", -12.0f, 12.0f, 0.0f, 0.0f, "dB"));
    set(pid::eqMid, makeFloat("eq_mid", "EQ Mid", -12.0f, 12.0f, 0.0f, 0.0f, "dB"));
    set(pid::eqMidFreq, makeFloat("eq_mid_freq", "EQ Mid Freq", 150.0f, 8000.0f, 1000.0f, 1000.0f, "Hz"));
    set(pid::eqHigh, makeFloat("eq_high", "EQ High", -12.0f, 12.0f, 0.0f, 0.0f, "dB"));
    set(pid::eqHighCut, makeFloat("eq_high_cut", "High Cut", 1500.0f, 20000.0f, 20000.0f, 6000.0f, "Hz"));
    set(pid::bowlOn, makeBool("bowl_on", "Bowl On", false));
    set(pid::bowlBody, makeChoice("bowl_body", "Bowl Body", texts(bowlbody::names), bowlbody::bell));
    set(pid::bowlTuned, makeBool("bowl_tuned", "Bowl Tuned", true));
    set(pid::bowlRatio, makeInt("bowl_ratio", "Bowl Ratio", 1, 16, 1));
    set(pid::bowlHz, makeFloat("bowl_hz", "Bowl Hz", 20.0f, 4000.0f, 220.0f, 300.0f, "Hz"));
    set(pid::bowlModes, makeInt("bowl_modes", "Bowl Modes", 4, 16, 10));
    set(pid::bowlDamp, makeFloat("bowl_damp", "Bowl Ring", 0.02f, 60.0f, 4.0f, 3.0f, "s"));
    set(pid::bowlBright, makeFloat("bowl_bright", "Bowl Bright", 0.0f, 1.0f, 0.5f));
    set(pid::bowlDoublet, makeFloat("bowl_doublet", "Bowl Doublet", 0.0f, 1.0f, 0.3f));
    set(pid::bowlPosition, makeFloat("bowl_position", "Bowl Position", 0.0f, 1.0f, 0.3f));
    set(pid::bowlHammer, makeFloat("bowl_hammer", "Bowl Hammer", 0.0f, 1.0f, 0.5f));
    set(pid::bowlBow, makeFloat("bowl_bow", "Bowl Bow", 0.0f, 1.0f, 0.0f));
    set(pid::bowlSing, makeFloat("bowl_sing", "Bowl Sing", 0.0f, 1.0f, 0.0f));
    set(pid::bowlSpread, makeFloat("bowl_spread", "Bowl Spread", 0.0f, 1.0f, 0.5f));
    set(pid::bowlSpace, makeFloat("bowl_space", "Bowl Space Send", 0.0f, 1.0f, 0.5f));
    set(pid::bowlLevel, makeFloat("bowl_level", "Bowl Level", 0.0f, 1.0f, 0.6f));

    for (int line = 0; line < kNumLines; ++line)
    {
        const auto letter = juce::String::charToString((juce::juce_wchar)('A' + line));
        set(pid::aBowlSend + line,
            makeFloat(letter.toLowerCase() + "_bowl_send", letter + " Bowl Send", 0.0f, 1.0f, 0.5f));
    }
    return t;
}
} // namespace

// A function-local static is built on the first call and initialised only once, even with
// concurrent callers. The index is clamped rather than rejected, so -5 returns row 0 and
// kNumParams + 3 returns the last row, which is a different parameter.
const ParamSpec& getParamSpec(int index)
{
    static const std::vector<ParamSpec> table = buildTable();
    return table[(size_t)juce::jlimit(0, kNumParams - 1, index)];
}

// The set is value-initialised first, then each slot is given its spec's default, so bools read 0
// or 1 and choices read their default index.
ValueSet getDefaultValues()
{
    ValueSet v{};
    for (int i = 0; i < kNumParams; ++i)
        v[(size_t)i] = getParamSpec(i).defaultValue;
    return v;
}

// Returns the exponent s for which x^s = 0.5, where x is the centre's proportion of the range, so
// the centre falls at the middle of a normalised control. For Root (1..8000, centre 220), x =
// 219/7999 ≈ 0.0274, giving s ≈ -0.693 / -3.598 ≈ 0.193. Non-float kinds, and centres at or beyond
// either end, stay linear at 1.0.
double getSkew(const ParamSpec& s)
{
    if (s.kind == ParamKind::Float && s.minValue < s.centre && s.centre < s.maxValue)
        return std::log(0.5) / std::log((double)(s.centre - s.minValue) / (double)(s.maxValue - s.minValue));
    return 1.0;
}

// Clamps only, without rounding, so an Int or Choice row can come back with a fractional value
// inside its range. An out-of-range index uses the clamped row from getParamSpec.
float clampToRange(int index, float value)
{
    const auto& s = getParamSpec(index);
    return juce::jlimit(s.minValue, s.maxValue, value);
}

// The index is clamped to 0..15 before lookup, so 10 gives 1.0 beat, 13 gives 4.0 and 20 gives the
// last entry, 16.0. The table order is not monotonic: index 8 gives 0.75 and index 9 gives 2/3.
double getSyncBeats(int syncIndex)
{
    static constexpr double syncBeats[16] = {1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4, 3.0 / 8,
                                             1.0 / 3,  1.0 / 2,  3.0 / 4, 2.0 / 3, 1.0,     1.5,
                                             2.0,      4.0,      8.0,     16.0};
    return syncBeats[juce::jlimit(0, 15, syncIndex)];
}

} // namespace orvo::kestil
