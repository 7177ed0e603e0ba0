/*
 * Turns the engine's parameters into pitches and per-chunk line settings. `glideRoot` moves
 * `rootHz` toward a memoised target in the log domain. `prepareLineChunk` reads `rootHz`, so
 * calling `glideRoot` first lets the lines use that chunk's root. Each line's frequency comes
 * either from its locked Hz or from a ratio-set place times an octave factor, and is then drifted,
 * clamped and turned into a per-sample glide step. The resulting `LineChunk` also carries the
 * hearing gain, the twin offset and the filter state, and the frequency, twin beat and
 * above-hearing flag are published to `lineView`.
 */
#include "engine/KestilEngine.h"
#include "engine/Draw.h"
#include "engine/RatioSets.h"

#include <iterator>

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{

// Multiplies root, fine cents, key ratio, bend and motion; for example root 110, fine 0, key ratio
// 1, bend range 2 and bend 0.5 give one semitone, about 116.54 Hz. A NaN result falls back to 110
// Hz, and anything else is held within 0.5 to 16000 Hz.
double rootTarget(const ValueSet& values, double keyRatio, double bend, double motionRootFactor) noexcept
{
    const double semitones = (double)asIndex(values[pid::bendRange]) * bend;
    const double target = (double)values[pid::root] * std::exp2((double)values[pid::fine] / 1200.0) *
                          keyRatio * std::exp2(semitones / 12.0) * motionRootFactor;
    if (std::isnan(target))
        return 110.0;
    return std::clamp(target, 0.5, 16000.0);
}

// Glides geometrically, so equal times cover equal musical intervals. A root that is zero,
// negative or not finite jumps straight to the target.
double glideRootToward(double root, double target, int count, double sampleRate, float glideSeconds) noexcept
{
    // A landed glide stays where it landed (and skips three logarithms and exponentials).
    if (!(root > 0.0) || !std::isfinite(root) || root == target)
        return target;
    // Never shorter than 10 ms, so GLIDE 0 still slides; a NaN glide reads as 0.
    const double tau = std::isnan(glideSeconds) ? 0.01 : std::max((double)glideSeconds, 0.01);
    // The share of the remaining log distance covered in this chunk; for example 512 samples at 48
    // kHz with tau 10 ms give c of about 0.656.
    const double c = 1.0 - std::exp(-(double)std::max(count, 0) / (sampleRate * tau));
    const double logRoot = std::log(root);
    return std::exp(logRoot + (std::log(target) - logRoot) * c);
}

// The memo, when given, is written in place; without one a local scratch is filled and dropped, so
// every call recomputes the ratio and the octave power.
double lineFrequency(const ValueSet& values, int line, double rootHz, int stepOffset, float spread,
                     double pitchFactor, double drift, PitchMemo* memo, const ScalePlaces* scale) noexcept
{
    const auto param = [&](int s) { return values[(size_t)lineParam(line, s)]; };
    double f = 0.0;
    if (isOn(param(slot::lock)))
    {
        f = (double)param(slot::hz);
    }
    else
    {
        PitchMemo scratch;
        PitchMemo& m = memo != nullptr ? *memo : scratch;
        const int set = asIndex(values[pid::ratioSet]);
        // Places start at 1, so a negative step offset can never push the ratio place below the
        // first.
        const int place = std::max(1, asIndex(param(slot::ratio)) + stepOffset);
        // Comparing with negation makes a NaN spread always miss, so the ratio is recomputed
        // rather than kept stale.
        if (set != m.set || place != m.place || !(spread == m.spread))
        {
            m.set = set;
            m.place = place;
            m.spread = spread;
            m.ratio = getBentRatio(set, place, spread, scale);
        }
        const double octaves = (double)asIndex(param(slot::octave)) + (double)param(slot::detune) / 1200.0;
        if (!(octaves == m.octaves))
        {
            m.octaves = octaves;
            m.octaveFactor = std::exp2(octaves);
        }
        f = m.ratio * rootHz * m.octaveFactor;
    }
    return f * pitchFactor * drift;
}

// A NaN becomes 0.05 Hz. The upper bound is 0.49 times the sample rate, and `max` keeps that bound
// at least 0.05 so the clamp range is never inverted.
double clampLineFrequency(double f, double sampleRate) noexcept
{
    const double top = 0.49 * sampleRate;
    if (std::isnan(f))
        return 0.05;
    return std::clamp(f, 0.05, std::max(top, 0.05));
}

// Fades linearly to silence over the 3000 Hz below the edge; at 48 kHz the edge is 19500 Hz, so
// 18000 Hz gives 0.5 and anything at or below 16500 Hz gives 1.
float hearingGain(double f, double sampleRate) noexcept
{
    const double edge = std::min(0.45 * sampleRate, 19500.0);
    return (float)std::clamp((edge - f) / 3000.0, 0.0, 1.0);
}

// With `charA` at 1 and a drift value of ±1 the pitch moves by ±30 cents.
double driftFactor(float charA, float driftValue) noexcept
{
    const double depth = 30.0 * std::clamp((double)charA, 0.0, 1.0);
    return std::exp2(depth * (double)driftValue / 1200.0);
}

// Note 60 maps to ratio 1. Notes above it use place note − 59 relative to place 1, and notes below
// invert: note 59 gives place 1 over place 2.
double latticeKeyRatio(int set, int note, const ScalePlaces* scale) noexcept
{
    if (note >= 60)
        return getRatio(set, note - 59, scale) / getRatio(set, 1, scale);
    return getRatio(set, 1, scale) / getRatio(set, 61 - note, scale);
}

bool sourceHasTwin(int src) noexcept
{
    return src == sourcetype::sine || src == sourcetype::fm || src == sourcetype::ring ||
           src == sourcetype::band;
}

void KestilEngine::glideRoot(int count) noexcept
{
    // Two powers of two, worked out again only when an input moved (NaN never matches: always).
    RootMemo& m = rootMemo;
    const double motionFactor = motion.rootFactor();
    if (!(m.root == values[pid::root] && m.fine == values[pid::fine] &&
          m.bendRange == values[pid::bendRange] && m.keyRatio == keyRatio && m.bend == bend &&
          m.motionFactor == motionFactor))
    {
        m.root = values[pid::root];
        m.fine = values[pid::fine];
        m.bendRange = values[pid::bendRange];
        m.keyRatio = keyRatio;
        m.bend = bend;
        m.motionFactor = motionFactor;
        m.target = rootTarget(values, (double)keyRatio, (double)bend, motionFactor);
    }
    const double target = m.target;
    // `rootJump` skips the glide for one chunk and is cleared right after, so only the next chunk
    // jumps.
    rootHz = rootJump ? target : glideRootToward(rootHz, target, count, sampleRate, values[pid::glide]);
    rootJump = false;
}

LineChunk KestilEngine::prepareLineChunk(int lineIndex, int count) noexcept
{
    LineChunk chunk;
    // An out-of-range line gets a default-constructed chunk and no published values.
    if (lineIndex < 0 || lineIndex >= kNumLines)
        return chunk;
    auto& line = lines[(size_t)lineIndex];
    const auto param = [&](int s) { return values[(size_t)lineParam(lineIndex, s)]; };
    const int src = asIndex(param(slot::source));

    // SINE DRIFT: a rare new target, approached slowly, once per chunk.
    double drift = 1.0;
    const float charA = param(slot::charA);
    if (src == sourcetype::sine && charA > 0.0f)
    {
        // On average about one chunk in a hundred picks a new target in −1 to +1. The value then
        // closes 2% of the gap each chunk, so drift changes slowly whatever the chunk length.
        if (uniformDraw(rng) < 0.01f)
            line.driftTarget = 2.0f * uniformDraw(rng) - 1.0f;
        line.driftValue += (line.driftTarget - line.driftValue) * 0.02f;
        drift = driftFactor(charA, line.driftValue);
    }

    const double f = clampLineFrequency(lineFrequency(values, lineIndex, rootHz, line.stepOffset,
                                                      effectiveSpread(), motion.linePitchFactor(lineIndex),
                                                      drift, &line.pitchMemo, &scalePlaces),
                                        sampleRate);
    chunk.frequency = f;
    // Glide to the target over the chunk so a new pitch never clicks in.
    line.frequency = line.previousFrequency;
    // A held pitch (most chunks of a drone) needs no root: pow(1, x) is 1.
    chunk.frequencyStep = count > 0 && line.previousFrequency > 0.0 && f != line.previousFrequency
                              ? std::pow(f / line.previousFrequency, 1.0 / count)
                              : 1.0;
    // A line with no earlier frequency, such as on its first chunk, starts at the new pitch
    // instead of gliding up from zero.
    if (!(line.previousFrequency > 0.0))
        line.frequency = f;
    line.previousFrequency = f;

    chunk.hearingGain = hearingGain(f, sampleRate);
    // Flags any line that is faded even slightly, not only one that is silenced.
    chunk.aboveHearing = chunk.hearingGain < 0.999f;

    chunk.twinActive = isOn(param(slot::twin)) && sourceHasTwin(src);
    // The twin's offset in Hz is the line's beat setting scaled by the engine-wide beat; it is
    // zero whenever the twin is off or the source has none.
    chunk.twinOffsetHz = chunk.twinActive ? (double)param(slot::beat) * (double)effectiveBeat() : 0.0;

    // The running generator's coefficients; only recomputed when a setting moved.
    line.envelope.update(asIndex(param(slot::curve)), param(slot::attack), param(slot::decay),
                         param(slot::sustain), param(slot::release));

    const int filterChoice = asIndex(param(slot::filter));
    chunk.filterOn = filterChoice > filtertype::off;
    SmoothedGain* const glides[] = {&line.cutoffOctaves, &line.track, &line.filterEnv, &line.drive,
                                    &line.driveShare};
    const float drive = param(slot::drive);
    // Cutoff is smoothed in octaves, so its glide is even in pitch; values below 1 Hz are raised
    // to 1 so the logarithm stays finite.
    line.cutoffOctaves.setTarget(std::log2(std::max(param(slot::cutoff), 1.0f)));
    line.track.setTarget(param(slot::track));
    line.filterEnv.setTarget(param(slot::env));
    line.drive.setTarget(drive);
    line.driveShare.setTarget(drive > 0.0f ? 1.0f : 0.0f);
    // A line starting, or a filter switched on, takes its settings as they are.
    if (!chunk.filterOn || !line.gainsPrimed)
        for (auto* g : glides)
            g->reset(g->getTarget());
    // Any one unsettled glide is enough to hand the filter to the per-sample path below.
    chunk.filterMoving = chunk.filterOn && !std::all_of(std::begin(glides), std::end(glides),
                                                        [](const SmoothedGain* g) { return g->isSettled(); });
    if (chunk.filterMoving)
    {
        // The coefficients follow sample by sample in the line's finish.
        line.filters[0].setType(std::min<int>(filterChoice, filtertype::hp24) - filtertype::lp24);
        chunk.filterEnvLevel = line.envelope.output();
    }
    else if (chunk.filterOn)
    {
        auto& left = line.filters[0];
        left.setType(std::min<int>(filterChoice, filtertype::hp24) - filtertype::lp24);
        left.setResonanceAndDrive(param(slot::reso), drive);
        const auto cutoffWith = [&](float motionFactor)
        {
            return orvo::Filter::lineCutoff(param(slot::cutoff), param(slot::track), f, motionFactor,
                                            param(slot::env), line.envelope.output());
        };
        // Motion's step from the last chunk is taken across this one; the envelope's is taken
        // at the chunk's start as it always was (a struck line's attack is shaped by it).
        const float motionNow = motion.lineCutoffFactor(lineIndex);
        const float motionBefore = motion.lineCutoffFactorBefore(lineIndex);
        // The cutoff glides across the chunk only when motion's factor changed and the line was
        // already primed; otherwise it is held at the current value.
        if (line.gainsPrimed && motionBefore != motionNow)
            left.glideCutoff(cutoffWith(motionBefore), cutoffWith(motionNow), sampleRate);
        else
            left.holdCutoff(cutoffWith(motionNow), sampleRate);
        // The second filter takes the same coefficients as the first, so both stay matched without
        // a second computation.
        line.filters[1].copyCoefficientsFrom(left);
    }

    auto& view = lineView[(size_t)lineIndex];
    // Relaxed atomic stores: each value is whole on its own, but a reader may see one from a newer
    // chunk than another.
    view.frequency.store((float)f, std::memory_order_relaxed);
    view.twinBeat.store((float)chunk.twinOffsetHz, std::memory_order_relaxed);
    view.aboveHearing.store(chunk.aboveHearing, std::memory_order_relaxed);
    return chunk;
}

} // namespace orvo::kestil
