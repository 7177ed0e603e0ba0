/*
 * Rolls the ticked groups of parameters toward freshly drawn random targets, then repairs results
 * that would leave a line silent, stuck or out of range. drawRandomTargets fills a complete target
 * set from one generator, line by line and then the master section. randomizeParts blends each
 * ticked part's indices toward those targets by the amount. MOTION is handled after the other
 * parts: only its move parameters are blended, and a few matrix rows are rewritten directly.
 * repairLine then runs over every line, and repairSomethingToHear runs when TIME is ticked; both
 * read the already blended values, so they must come after blending.
 */
#include "sound/Randomizer.h"

#include "engine/Draw.h"
#include "engine/RatioSets.h"
#include "params/CharacterCurves.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvo::kestil
{
namespace
{
// Number of modulation matrix rows; matSrc, matDst and matAmt step through them three parameters
// apart.
constexpr int kMatRows = 6;

// A line draws its way of firing from these: DRONE and EUCLID twice as likely as FOLLOW, never KEYS.
constexpr std::array<int, 5> plays{playmode::drone, playmode::drone, playmode::euclid, playmode::euclid,
                                   playmode::follow};

// Indices come out line by line: all the given slots of the first line, then all of the next,
// which is the rolling order the parts keep.
std::vector<int> eachLine(std::initializer_list<int> slots)
{
    std::vector<int> indices;
    for (int line = 0; line < kNumLines; ++line)
        for (int s : slots)
            indices.push_back(lineParam(line, s));
    return indices;
}

// Inclusive at both ends; gives an empty list when first is greater than last.
std::vector<int> range(int first, int last)
{
    std::vector<int> indices;
    for (int i = first; i <= last; ++i)
        indices.push_back(i);
    return indices;
}

// Takes `a` by value so it can append `b` and return the result without touching the caller's
// vector.
std::vector<int> joined(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Matrix destination codes that point at one line's level, cutoff, character or pitch, as
// rewriteMotionRows and motionDepth compare them.
int lineLevelTarget(int line)
{
    return mattarget::lineTarget(line, linetarget::level);
}
int lineCutoffTarget(int line)
{
    return mattarget::lineTarget(line, linetarget::cutoff);
}
int lineCharacterTarget(int line)
{
    return mattarget::lineTarget(line, linetarget::character);
}
int linePitchTarget(int line)
{
    return mattarget::lineTarget(line, linetarget::pitch);
}

// Each row takes three consecutive parameters, so row 2's source sits at mat1Src + 6.
int matSrc(int row)
{
    return pid::mat1Src + 3 * row;
}
int matDst(int row)
{
    return pid::mat1Dst + 3 * row;
}
int matAmt(int row)
{
    return pid::mat1Amt + 3 * row;
}

/** The caller's generator, with the few kinds of draw a roll is made of. */
struct Draws
{
    // Refers to the caller's generator rather than holding a copy, so every draw advances it and
    // the generator must outlive this struct.
    juce::Random& random;

    float u() { return uniformDraw(random); }
    // nextInt(n) yields 0 .. n-1; the max keeps a count of zero or less from reaching it, so
    // pick(0) returns 0.
    int pick(int n) { return random.nextInt(std::max(1, n)); }
    bool chance(double p) { return u() < p; }
    bool coin() { return random.nextBool(); }
};

/** Choice / integer reading: nearest whole number (halves to even), clamped to the row. */
int whole(const ValueSet& v, int index)
{
    // Non-finite values read as the row's minimum. The value is first clamped to ±1e6 so the int
    // conversion cannot overflow, then rounded by lrint: 2.5 gives 2 and 3.5 gives 4, before
    // clamping to the row's range.
    const auto& s = getParamSpec(index);
    const float x = v[(size_t)index];
    if (!std::isfinite(x))
        return (int)s.minValue;
    return juce::jlimit((int)s.minValue, (int)s.maxValue, (int)std::lrint(juce::jlimit(-1.0e6f, 1.0e6f, x)));
}

bool isOn(const ValueSet& v, int index)
{
    // NaN compares false here and so reads as off.
    return v[(size_t)index] >= 0.5f;
}

bool isLinePlay(int index)
{
    // Line parameters are laid out kLineSlots apiece from kFirstLineParam, so the offset modulo
    // kLineSlots gives the slot, and lineParam(kNumLines, 0) is the first index past the last
    // line.
    return index >= kFirstLineParam && index < lineParam(kNumLines, 0) &&
           (index - kFirstLineParam) % kLineSlots == slot::play;
}

void drawLineTargets(ValueSet& t, int line, Draws& d)
{
    // `at` takes a knob position 0 .. 1 and stores the value found there on the skewed range;
    // `set` stores a raw value.
    auto at = [&](int s, double n)
    { t[(size_t)lineParam(line, s)] = (float)getValueAtSkewedPosition(lineParam(line, s), n); };
    auto set = [&](int s, double value) { t[(size_t)lineParam(line, s)] = (float)value; };

    // Sine comes out 35% of the time outright, and it can also come out of the uniform pick over
    // every source.
    const int source = d.chance(0.35) ? sourcetype::sine : d.pick(sourcetype::count);
    set(slot::source, source);
    set(slot::ratio, d.chance(0.6) ? 1 + d.pick(6) : 1 + d.pick(12));
    // Drops and grains read as rhythm only when they sit high enough to be heard as clicks.
    set(slot::octave,
        (source == sourcetype::pulse || source == sourcetype::particle) ? d.pick(3) + 1 : d.pick(3) - 1);
    set(slot::detune, d.chance(0.7) ? 0.0 : -12.0 + 24.0 * d.u());
    set(slot::twin, d.chance(0.6) ? 1 : 0);
    {
        // Squaring the draw crowds beats toward the low end of the knob: u = 0.5 gives position
        // 0.1375.
        const double u = d.u();
        at(slot::beat, 0.55 * u * u);
    }
    set(slot::split, d.chance(0.5) ? 1 : 0);
    set(slot::charA, d.u());
    set(slot::charB, 0.05 + 0.75 * d.u());
    {
        const double u = d.u();
        set(slot::charC, 0.7 * u * u);
    }
    set(slot::pan, -0.6 + 1.2 * d.u());

    {
        const double u = d.u();
        // u = 0.5 puts the attack at knob position 0.175, so most attacks come out short.
        at(slot::attack, 0.7 * u * u);
    }
    at(slot::decay, 0.15 + 0.7 * d.u());
    set(slot::sustain, d.u());
    at(slot::release, 0.2 + 0.6 * d.u());
    set(slot::curve, d.coin() ? envcurve::punch : envcurve::smooth);

    // Off 40% of the time; otherwise one of the count - 1 kinds that follow off in the enum,
    // starting at lp24.
    const int filter = d.chance(0.4) ? filtertype::off : filtertype::lp24 + d.pick(filtertype::count - 1);
    set(slot::filter, filter);
    // Band-pass cutoffs sit mid-range, high-passes in the lower half of the knob, and low-passes
    // (and off) in the upper part.
    if (filter == filtertype::bp12)
        at(slot::cutoff, 0.3 + 0.55 * d.u());
    else if (filter == filtertype::hp12 || filter == filtertype::hp24)
        at(slot::cutoff, 0.5 * d.u());
    else
        at(slot::cutoff, 0.45 + 0.55 * d.u());
    set(slot::track, d.u());
    {
        const double u = d.u();
        set(slot::reso, 0.8 * u * u);
    }
    {
        const double u = d.u();
        set(slot::drive, 0.6 * u * u);
    }
    set(slot::env, -0.3 + d.u());

    set(slot::play, plays[(size_t)d.pick((int)plays.size())]);
    set(slot::rate, syncdiv::n32 + d.pick(12));
    // Half the time a full 16 steps, otherwise 3 .. 16. Pulses come out 1 .. steps - 1 (16 steps
    // gives 1 .. 15), and rotate comes out 0 .. steps - 1.
    const int steps = d.chance(0.5) ? 16 : 3 + d.pick(14);
    set(slot::steps, steps);
    set(slot::pulses, 1 + d.pick(std::max(steps, 2) - 1));
    set(slot::rotate, d.pick(steps));
    set(slot::prob, d.chance(0.6) ? 1.0 : 0.4 + 0.6 * d.u());
    set(slot::follow, (line + 1 + d.pick(5)) % kNumLines);
    {
        const double u = d.u();
        set(slot::echoSend, 0.6 * u * u);
    }
    set(slot::spaceSend, 0.2 + 0.7 * d.u());
}

// `squared` returns scale·u², biasing these parameters toward zero. As in the line draw, `at`
// takes a knob position and `set` a raw value.
void drawMasterTargets(ValueSet& t, Draws& d)
{
    auto at = [&](int index, double n) { t[(size_t)index] = (float)getValueAtSkewedPosition(index, n); };
    auto set = [&](int index, double value) { t[(size_t)index] = (float)value; };
    auto squared = [&](double scale)
    {
        const double u = d.u();
        return scale * u * u;
    };

    // The sections below are drawn in a fixed order, so the same generator state always yields the
    // same targets.
    at(pid::surfBeat, 0.25 + 0.5 * d.u());
    set(pid::surfDensity, -0.5 + d.u());
    set(pid::surfTarnish, squared(0.5));
    set(pid::surfDistance, 0.7 * d.u());

    set(pid::subOctave, d.coin() ? suboctave::down2 : suboctave::down1);
    set(pid::subFollow, d.coin() ? subfollow::root : subfollow::lowestLine);
    set(pid::subDrive, squared(0.6));

    set(pid::echoMix, d.chance(0.5) ? 0.0 : 0.08 + 0.27 * d.u());
    set(pid::echoType, d.pick(echotype::count));
    set(pid::echoDiv, syncdiv::n16 + d.pick(10));
    set(pid::echoFeedback, 0.2 + 0.55 * d.u());
    set(pid::echoTone, 0.3 + 0.5 * d.u());
    set(pid::echoWow, squared(0.5));
    set(pid::echoPingpong, d.coin() ? 1 : 0);

    set(pid::spaceMix, 0.12 + 0.43 * d.u());
    set(pid::spaceType, d.pick(spacetype::count));
    set(pid::spaceSize, 0.4 + 0.6 * d.u());
    // Positions drawn with `at` keep the decay inside a band of the knob instead of the raw range.
    at(pid::spaceDecay, 0.3 + 0.55 * d.u());
    set(pid::spaceDamp, 0.2 + 0.5 * d.u());
    set(pid::spacePre, squared(90.0));

    set(pid::bowlBody, d.pick(bowlbody::count));
    set(pid::bowlTuned, d.chance(0.8) ? 1 : 0);
    set(pid::bowlRatio, d.chance(0.6) ? 1 + d.pick(4) : 1 + d.pick(12));
    // The frequency comes from a knob band, so its spread follows the parameter's skew.
    at(pid::bowlHz, 0.2 + 0.55 * d.u());
    set(pid::bowlModes, 6 + d.pick(11));
    at(pid::bowlDamp, 0.25 + 0.55 * d.u());
    set(pid::bowlBright, 0.2 + 0.6 * d.u());
    set(pid::bowlDoublet, squared(0.8));
    set(pid::bowlPosition, 0.1 + 0.8 * d.u());
    set(pid::bowlHammer, 0.1 + 0.8 * d.u());
    set(pid::bowlBow, d.chance(0.35) ? 0.2 + 0.6 * d.u() : 0.0);
    set(pid::bowlSing, d.chance(0.35) ? 0.2 + 0.6 * d.u() : 0.0);
    set(pid::bowlSpread, 0.2 + 0.7 * d.u());
    set(pid::bowlSpace, 0.2 + 0.5 * d.u());
    // The bowl sends are consecutive from aBowlSend, one per line; each line sends 60% of the
    // time, otherwise stays at zero.
    for (int line = 0; line < kNumLines; ++line)
        set(pid::aBowlSend + line, d.chance(0.6) ? 0.2 + 0.7 * d.u() : 0.0);

    set(pid::breakFeedback, d.chance(0.5) ? squared(0.95) : 0.0);
    // The break time uses a knob band between 0.05 and 0.95.
    at(pid::breakTime, 0.05 + 0.9 * d.u());
    set(pid::breakFold, d.chance(0.5) ? squared(0.8) : 0.0);
    set(pid::breakBits, d.chance(0.4) ? 3.0 + 9.0 * d.u() : 24.0);
    // The other 40% writes the literal 48000 as a value rather than as a position.
    if (d.chance(0.4))
        at(pid::breakRate, 0.15 + 0.55 * d.u());
    else
        set(pid::breakRate, 48000.0);
    set(pid::breakStutter, d.chance(0.5) ? squared(0.7) : 0.0);
    set(pid::breakSlice, syncdiv::n32t + d.pick(11));
    set(pid::breakMix, 0.4 + 0.6 * d.u());

    set(pid::airColour, 0.1 + 0.7 * d.u());
    // A knob band again, so the breath stays off both ends of the range.
    at(pid::airBreath, 0.1 + 0.6 * d.u());
    set(pid::airWidth, 0.4 + 0.6 * d.u());

    // Each move occupies four consecutive parameters from its wave. The second of them is drawn as
    // a knob position, the third by coin and the fourth as a division from n8d upward.
    for (int base : {pid::move1Wave, pid::move2Wave})
    {
        set(base, d.pick(movewave::count));
        at(base + 1, 0.1 + 0.5 * d.u());
        set(base + 2, d.coin() ? 1 : 0);
        set(base + 3, syncdiv::n8d + d.pick(8));
    }
}

/** Moves one parameter of `result` from where it is toward its target by `amount`. */
void blendOne(ValueSet& result, const ValueSet& targets, int index, double amount, Draws& d)
{
    // Someone plays this line from the keyboard: a roll must not take it away from them.
    if (isLinePlay(index) && whole(result, index) == playmode::keys)
        return;

    // Choice, integer and switch rows cannot be interpolated, so they jump to the target with
    // probability `amount`: at 0.3, three rolls in ten change them.
    const auto& row = getParamSpec(index);
    const float current = result[(size_t)index];
    const float target = targets[(size_t)index];
    if (row.kind != ParamKind::Float)
    {
        if (d.u() < amount)
            result[(size_t)index] = target;
        return;
    }

    // Endpoints are exact so that a nudge of nothing leaves the value alone and a full roll lands on
    // the target itself rather than on a round trip through the skew.
    if (amount <= 0.0)
        result[(size_t)index] = clampToRange(index, current);
    else if (amount >= 1.0)
        result[(size_t)index] = clampToRange(index, target);
    else
    {
        // Interpolation runs in knob space so the move follows the host knob: from 0.2 to 0.8 at
        // amount 0.25 the value lands at position 0.35.
        const double from = getSkewedPosition(index, current);
        const double to = getSkewedPosition(index, target);
        const double n = juce::jlimit(0.0, 1.0, from + (to - from) * amount);
        result[(size_t)index] = clampToRange(index, (float)getValueAtSkewedPosition(index, n));
    }
}

void rewriteMotionRows(ValueSet& r, double amount, Draws& d)
{
    // One to three attempts, each of which goes ahead with probability `amount`. Rows are picked
    // independently, so a later attempt may overwrite an earlier one.
    const int attempts = 1 + d.pick(3);
    for (int i = 0; i < attempts; ++i)
    {
        if (!(d.u() < amount))
            continue;
        const int row = d.pick(kMatRows);
        // The line is drawn even when the chosen target is global; it only matters for the last
        // three entries.
        const int line = d.pick(kNumLines);
        const int source = d.coin() ? matsource::move2 : matsource::move1;
        // Only destinations that sway the sound: pitch, root and tarnish are left to the user.
        const std::array<int, 8> targets{
            mattarget::spread, mattarget::beat,        mattarget::density,        mattarget::distance,
            mattarget::space,  lineCutoffTarget(line), lineCharacterTarget(line), lineLevelTarget(line)};
        const int target = targets[(size_t)d.pick((int)targets.size())];
        // The depth is at least 0.05, and at full amount it reaches up to 0.4; the sign is drawn
        // separately.
        const double depth = 0.05 + 0.35 * amount * d.u();
        const double sign = d.coin() ? 1.0 : -1.0;
        // All three row parameters are written directly, bypassing blendOne, so whatever the row
        // held before is replaced.
        r[(size_t)matSrc(row)] = (float)source;
        r[(size_t)matDst(row)] = (float)target;
        r[(size_t)matAmt(row)] = (float)(sign * depth);
    }
}

/** Depth of the matrix rows aimed at one of `targets` (rows that are OFF move nothing). */
double motionDepth(const ValueSet& r, std::initializer_list<int> targets)
{
    // Sums the absolute amounts of every active row aimed at any of the targets: two rows at ±0.2
    // and 0.3 give 0.5.
    double depth = 0.0;
    for (int row = 0; row < kMatRows; ++row)
    {
        if (whole(r, matSrc(row)) == matsource::off)
            continue;
        const int dst = whole(r, matDst(row));
        for (int t : targets)
            if (dst == t)
                depth += std::abs((double)r[(size_t)matAmt(row)]);
    }
    return depth;
}

// Only these modes fire on their own, so a FOLLOW line aimed at one of them is sure to fire.
bool isHeardRhythmSource(int play)
{
    return play == playmode::drone || play == playmode::euclid;
}

// Which repair families run, set from the ticked part names.
struct Ticks
{
    bool shape = false, time = false, lines = false, filter = false;
};

void repairLine(ValueSet& r, int line, const Ticks& ticks, const ScalePlaces* scale)
{
    // Unlike the skewed helpers above, `idx` gives a direct ValueSet slot for one of this line's
    // parameters.
    auto idx = [line](int s) { return (size_t)lineParam(line, s); };
    const int play = whole(r, lineParam(line, slot::play));

    // The drone repair runs only with SHAPE ticked. Every other repair in this branch applies only
    // to lines that are not drones.
    const bool droneShaped = ticks.shape && play == playmode::drone;
    if (droneShaped)
    {
        // A drone must rise and stay up.
        r[idx(slot::sustain)] = std::max(r[idx(slot::sustain)], 0.35f);
        // The attack is capped as well, so the drone reaches its sustain within a bounded attack.
        r[idx(slot::attack)] = std::min(r[idx(slot::attack)], 8.0f);
    }
    else
    {
        // A minimum decay keeps a percussive envelope from vanishing instantly.
        if (ticks.shape)
            r[idx(slot::decay)] = std::max(r[idx(slot::decay)], 0.03f);

        if (ticks.time)
        {
            // An EUCLID line with zero pulses would never fire.
            if (play == playmode::euclid)
                r[idx(slot::pulses)] = std::max(r[idx(slot::pulses)], 1.0f);
            else if (play == playmode::follow)
            {
                // A usable leader is another line that is on and fires by itself.
                auto fires = [&](int other)
                {
                    return other != line && isOn(r, lineParam(other, slot::on)) &&
                           isHeardRhythmSource(whole(r, lineParam(other, slot::play)));
                };
                if (!fires(whole(r, lineParam(line, slot::follow))))
                {
                    int leader = -1;
                    for (int step = 1; step < kNumLines && leader < 0; ++step)
                        if (fires((line + step) % kNumLines))
                            leader = (line + step) % kNumLines;
                    if (leader >= 0)
                        r[idx(slot::follow)] = (float)leader;
                    else
                    {
                        r[idx(slot::play)] = (float)playmode::euclid;
                        r[idx(slot::pulses)] = std::max(r[idx(slot::pulses)], 1.0f);
                    }
                }
            }
        }
    }

    // Half the matrix depth aimed at this line's character is added to the rate floors below, so
    // sweeps pulling the rate down still stay above it.
    const double characterDepth = 0.5 * motionDepth(r, {lineCharacterTarget(line)});
    // Pitch and root modulation depths are treated as extra octaves when capping the pitch.
    const double pitchDepth = motionDepth(r, {linePitchTarget(line), mattarget::root});
    const double density = juce::jlimit(-1.0, 1.0, (double)r[pid::surfDensity]);
    const bool locked = isOn(r, lineParam(line, slot::lock));
    const double root = r[pid::root];
    const int set = whole(r, pid::ratioSet);

    if (ticks.lines)
    {
        const int source = whole(r, lineParam(line, slot::source));
        if (source == sourcetype::pulse)
        {
            // At least 4 drops a second, even with DENSITY and the matrix pulling the rate down.
            r[idx(slot::charC)] = std::min(r[idx(slot::charC)], 0.6f);
            // Negative density thins the rate, so the floor asks for more: density -0.5 asks for 8
            // drops a second and -1 asks for 16. The floor is capped at the top of the knob.
            const double floor =
                std::min(1.0, characterDepth +
                                  character::pulseRateKnob(4.0 / std::exp2(2.0 * std::min(density, 0.0))));
            r[idx(slot::charA)] = std::max(r[idx(slot::charA)], (float)floor);
        }
        else if (source == sourcetype::particle)
        {
            // At least 8 grains a second.
            const double floor =
                std::min(1.0, characterDepth +
                                  character::grainRateKnob(8.0 / std::exp2(3.0 * std::min(density, 0.0))));
            r[idx(slot::charA)] = std::max(r[idx(slot::charA)], (float)floor);
        }

        if (!locked)
        {
            // Unlocked lines only. The octave drops one step at a time until root·ratio·2^(octave
            // + pitch depth) is at most 10000 Hz, or the octave reaches -4. For example, 440 Hz ×
            // ratio 12 at octave 1 gives 10560, so the octave drops to 0 (5280).
            const double ratio = getRatio(set, whole(r, lineParam(line, slot::ratio)), scale);
            while (r[idx(slot::octave)] > -4.0f &&
                   std::exp2((double)r[idx(slot::octave)] + pitchDepth) * ratio * root > 10000.0)
                r[idx(slot::octave)] -= 1.0f;
        }
    }

    const int filter = whole(r, lineParam(line, slot::filter));
    if (ticks.filter && filter != filtertype::off)
    {
        // Uses the locked Hz when locked, otherwise the pitch worked out from root, ratio and
        // octave.
        const double f = locked ? (double)r[idx(slot::hz)]
                                : root * getRatio(set, whole(r, lineParam(line, slot::ratio)), scale) *
                                      std::exp2((double)r[idx(slot::octave)]);
        // Key tracking scales the cutoff by (f / 261.63)^track, with f at least 1 Hz and track
        // clamped to 0 .. 1.
        const double kt =
            std::pow(std::max(f, 1.0) / 261.63, juce::jlimit(0.0, 1.0, (double)r[idx(slot::track)]));
        const double env = juce::jlimit(-1.0, 1.0, (double)r[idx(slot::env)]);
        // Low-passes keep the cutoff at least 1.5·f, high-passes at most 0.5·f, and band-passes
        // within a factor of 2.5 of f. Each bound is divided by the tracking, and a sweeping
        // envelope widens it by up to 2^6: with f = 220 Hz, no tracking and no envelope, a
        // low-pass stays at 330 Hz or above.
        double cutoff = r[idx(slot::cutoff)];
        if (filter == filtertype::lp24 || filter == filtertype::lp12)
            cutoff = std::max(cutoff, 1.5 * f / (kt * std::exp2(6.0 * std::min(env, 0.0))));
        else if (filter == filtertype::hp12 || filter == filtertype::hp24)
            cutoff = std::min(cutoff, 0.5 * f / (kt * std::exp2(6.0 * std::max(env, 0.0))));
        else if (filter == filtertype::bp12)
            cutoff = juce::jlimit(f / (2.5 * kt), 2.5 * f / kt, cutoff);
        // The bounds above can leave the audible band, so the result is clamped to 20 .. 20000 Hz.
        r[idx(slot::cutoff)] = (float)juce::jlimit(20.0, 20000.0, cutoff);
    }
}

/** With TIME ticked, make sure the rhythm section leaves something to hear. */
void repairSomethingToHear(ValueSet& r)
{
    // One line that is on, plays as a drone and is neither pulse nor particle counts as something
    // to hear, and nothing changes.
    for (int line = 0; line < kNumLines; ++line)
    {
        const int source = whole(r, lineParam(line, slot::source));
        if (isOn(r, lineParam(line, slot::on)) && whole(r, lineParam(line, slot::play)) == playmode::drone &&
            source != sourcetype::pulse && source != sourcetype::particle)
            return;
    }

    // Otherwise only the first EUCLID line that is on is made dense enough; when there is none,
    // nothing changes.
    for (int line = 0; line < kNumLines; ++line)
    {
        if (!isOn(r, lineParam(line, slot::on)) || whole(r, lineParam(line, slot::play)) != playmode::euclid)
            continue;
        auto idx = [line](int s) { return (size_t)lineParam(line, s); };
        const int steps = whole(r, lineParam(line, slot::steps));
        const double density = juce::jlimit(-1.0, 1.0, (double)r[pid::surfDensity]);
        // Negative DENSITY thins the hits; ask for that many more so a quarter of the steps still sound.
        const int makeUp = std::max(0, -(int)std::lrint(0.5 * density * steps));
        const int wanted = (int)std::ceil(steps / 4.0) + makeUp;
        // The rotate and chance are reset as well, so the pulses land on the grid and all of them
        // sound.
        r[idx(slot::rate)] = std::min(r[idx(slot::rate)], (float)syncdiv::n8);
        r[idx(slot::rotate)] = 0.0f;
        r[idx(slot::prob)] = 1.0f;
        // Pulses are raised to the wanted count but never beyond the number of steps.
        r[idx(slot::pulses)] =
            (float)std::min(steps, std::max(whole(r, lineParam(line, slot::pulses)), wanted));
        return;
    }
}
} // namespace

const std::vector<RandomPart>& getRandomParts()
{
    // A function-local static is built once on first call, and its initialisation is thread-safe
    // in C++.
    static const std::vector<RandomPart> parts = []
    {
        using namespace slot;
        std::vector<RandomPart> p;
        p.push_back(
            {"FIELD", "FIELD: the RATIO SET and SPREAD (never the ROOT)", {pid::ratioSet, pid::spread}});
        p.push_back(
            {"LINES",
             "LINES: each line's source, place in the set, octave, twin and beat, character, pan (never "
             "its level, ON or a locked Hz)",
             eachLine({source, ratio, octave, detune, twin, beat, split, charA, charB, charC, pan})});
        p.push_back({"SHAPE", "SHAPE: each line's envelope (ATTACK, DECAY, SUSTAIN, RELEASE, CURVE)",
                     eachLine({attack, decay, sustain, release, curve})});
        p.push_back({"FILTER", "FILTER: each line's filter (kind, cutoff, track, resonance, drive, envelope)",
                     eachLine({filter, cutoff, track, reso, drive, env})});
        p.push_back(
            {"TIME",
             "TIME: how each line fires (DRONE, EUCLID, FOLLOW: never a line you play from the KEYS), "
             "rate, steps, pulses, rotate, chance",
             eachLine({play, rate, steps, pulses, rotate, prob, follow})});
        p.push_back({"SURFACE", "SURFACE: BEAT, DENSITY, TARNISH, DISTANCE",
                     range(pid::surfBeat, pid::surfDistance)});
        p.push_back({"SUB", "SUB: octave, what it follows, drive (never its level)",
                     range(pid::subOctave, pid::subDrive)});
        p.push_back({"ECHO", "ECHO: kind, mix, time, feedback, tone, wow, ping pong, the lines' sends",
                     joined(range(pid::echoMix, pid::echoPingpong), eachLine({echoSend}))});
        p.push_back({"SPACE",
                     "SPACE: kind, mix, size, decay, damp, pre-delay, the lines' sends (never STILL)",
                     joined(range(pid::spaceMix, pid::spacePre), eachLine({spaceSend}))});
        p.push_back(
            {"AIR", "AIR: colour, breath, width (never its level)", range(pid::airColour, pid::airWidth)});
        // MOTION's indices are not blended wholesale by randomizeParts; they serve the final range
        // clamp, while only the move parameters blend and the matrix rows are rewritten.
        p.push_back({"MOTION", "MOTION: MOVE 1 / 2 and what they move", range(pid::move1Wave, pid::mat6Amt)});
        p.push_back(
            {"BREAK",
             "BREAK: feedback, fold, crush, stutter (never ON / OFF: it rolls what is there to hear when "
             "you light it)",
             range(pid::breakFeedback, pid::breakMix)});
        // The second range runs from aBowlSend to the last parameter in the table.
        p.push_back({"BOWL",
                     "BOWL: its body, tuning, how it rings and how it speaks (never ON / OFF or its LEVEL)",
                     joined(range(pid::bowlBody, pid::bowlSpace), range(pid::aBowlSend, kNumParams - 1))});
        return p;
    }();
    return parts;
}

// A zero or invalid span, or a non-finite value, gives 0. Otherwise the linear position is raised
// to the skew: a value of 25 on 0 .. 100 with skew 0.5 gives 0.5.
double getSkewedPosition(int index, double value)
{
    const auto& s = getParamSpec(index);
    const double span = (double)s.maxValue - (double)s.minValue;
    if (!(span > 0.0) || !std::isfinite(value))
        return 0.0;
    const double linear = (juce::jlimit((double)s.minValue, (double)s.maxValue, value) - s.minValue) / span;
    return juce::jlimit(0.0, 1.0, std::pow(juce::jlimit(0.0, 1.0, linear), getSkew(s)));
}

// The inverse of getSkewedPosition: position 0.5 with skew 0.5 gives 0.5² of the span, that is 25
// on 0 .. 100. Non-finite positions read as 0.
double getValueAtSkewedPosition(int index, double position)
{
    const auto& s = getParamSpec(index);
    const double n = std::isfinite(position) ? juce::jlimit(0.0, 1.0, position) : 0.0;
    const double value = s.minValue + ((double)s.maxValue - s.minValue) * std::pow(n, 1.0 / getSkew(s));
    return juce::jlimit((double)s.minValue, (double)s.maxValue, value);
}

ValueSet drawRandomTargets(const ValueSet& values, juce::Random& random, const ScalePlaces* scale)
{
    Draws d{random};
    // The targets start as a copy, so every parameter not drawn below keeps its current value.
    ValueSet t = values;
    // Without a scale, the pick stops short of ratioset::scale and draws only among the sets
    // listed before it.
    t[pid::ratioSet] = (float)d.pick(scale != nullptr ? ratioset::count : ratioset::scale);
    t[pid::spread] = d.chance(0.5) ? 0.0f : (float)(-0.5 + 1.1 * d.u());
    for (int line = 0; line < kNumLines; ++line)
        drawLineTargets(t, line, d);
    drawMasterTargets(t, d);
    return t;
}

ValueSet randomizeParts(ValueSet values, const juce::StringArray& ticked, float amount, juce::Random& random,
                        juce::String& description, const ScalePlaces* scale)
{
    // A NaN or infinite amount reads as 0, and any other amount is clamped to 0 .. 1.
    const double a = std::isfinite(amount) ? juce::jlimit(0.0, 1.0, (double)amount) : 0.0;
    const auto& parts = getRandomParts();

    std::vector<const RandomPart*> chosen;
    juce::StringArray names;
    // Walks the parts rather than the ticked names, so the description follows part order, unknown
    // names are ignored and repeated names count once.
    for (const auto& part : parts)
        if (ticked.contains(part.name))
        {
            chosen.push_back(&part);
            names.add(part.name);
        }
    description = names.joinIntoString(" + ");
    if (chosen.empty())
        return values;

    // Both Draws wrap the same generator, so every blend draw comes after all the target draws.
    Draws d{random};
    const ValueSet targets = drawRandomTargets(values, random, scale);
    ValueSet r = values;

    // MOTION is held back until every other ticked part has been blended.
    const RandomPart* motion = nullptr;
    for (const auto* part : chosen)
    {
        if (part->name == "MOTION")
        {
            motion = part;
            continue;
        }
        for (int index : part->indices)
            blendOne(r, targets, index, a, d);
    }

    if (motion != nullptr)
    {
        for (int index = pid::move1Wave; index <= pid::move2Div; ++index)
            blendOne(r, targets, index, a, d);
        rewriteMotionRows(r, a, d);
    }

    // The repair families key on part names, so renaming a part must be matched here.
    Ticks ticks;
    ticks.shape = names.contains("SHAPE");
    ticks.time = names.contains("TIME");
    ticks.lines = names.contains("LINES");
    ticks.filter = names.contains("FILTER");
    // Runs for every line; with none of the four families ticked it changes nothing.
    for (int line = 0; line < kNumLines; ++line)
        repairLine(r, line, ticks, scale);
    if (ticks.time)
        repairSomethingToHear(r);

    // Whatever a ticked part holds leaves the roll inside its range, even if it came in outside.
    for (const auto* part : chosen)
        for (int index : part->indices)
            r[(size_t)index] = clampToRange(index, r[(size_t)index]);
    return r;
}

} // namespace orvo::kestil
