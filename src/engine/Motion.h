#pragma once

#include "engine/SmoothedGain.h"
#include "params/KestilParams.h"

#include <juce_core/juce_core.h>

#include <array>

namespace orvo::kestil
{

/** One slow modulator. Its phase never resets: it runs from construction on. */
struct Mover
{
    double phase = 0.0;
    int wave = 0; // the wave of the last advance
    float randomValue = 0.0f;
    float driftFrom = 0.0f;
    float driftTo = 0.0f;
    // The last step worked out and what it was worked out from: most chunks repeat it exactly.
    double stepRate = -1.0, stepRateHz = 0.0, step = 0.0;
    int stepCount = -1;

    /** Moves the phase on by `count` samples at `cyclesPerSecond`; at every cycle start it draws the
        next RANDOM step and DRIFT end point from `rng`. */
    void advance(int newWave, double cyclesPerSecond, int count, double sampleRate,
                 juce::Random& rng) noexcept;

    /** The mover's value now, -1 .. +1: worked out when asked for, since most chunks nobody does. */
    float output() const noexcept { return shape(wave, phase); }

    /** The wave's value at phase p (0 <= p < 1) for this cycle's random draws, -1 .. +1. */
    float shape(int waveform, double p) const noexcept;
};

/** The player's gestures the matrix can route, as the engine keeps them. */
struct MotionGestures
{
    float velocity = 1.0f;    // last note-on velocity, 0.05 .. 1
    float modWheel = 0.0f;    // 0 .. 1
    float pressure = 0.0f;    // 0 .. 1
    float keyPosition = 0.0f; // -1 .. +1
};

/**
    MOVE 1, MOVE 2 and the six-slot motion matrix, recomputed once per chunk, and the effective
    surface values every other part of the engine reads instead of the raw parameters.

    Readers (all on the audio thread, valid for the chunk being rendered):
    - spread()      field bend, -1 .. +1 (use instead of values[pid::spread])
    - beat()        twin beat scale, 0 .. 8 (instead of values[pid::surfBeat])
    - density()     -1 .. +1 (instead of values[pid::surfDensity])
    - tarnish()     0 .. 1 (instead of values[pid::surfTarnish]); the AIR level and the TARNISH stage
    - distance()    0 .. 1 (instead of values[pid::surfDistance]); the DISTANCE stage, space level and room
    - spaceOffset() added to the space level before its 0 .. 1 clamp
    - rootFactor()  multiplies the root target (not clamped here: the glide clamps the target)
    - lineLevelFactor(l)     multiplies line l's level, each slot contributing 0 .. 2
    - lineCutoffFactor(l)    multiplies line l's filter cutoff (2^(4v): +-4 octaves per slot)
    - lineCharacterOffset(l) added to line l's first CHARACTER knob (the reader clamps)
    - linePitchFactor(l)     multiplies line l's frequency (2^v)
    The per-line readers take a line index 0 .. 5 and answer the neutral value for any other index.
*/
class Motion
{
public:
    Motion() noexcept;

    /** One chunk of `count` samples: base values, both movers (MOVE 1 draws from rng before MOVE 2),
        the six slots in order, then the clamps. `tempo` in beats per minute drives synced movers.
        A slot's amount glides to a new value, and is heard as it stands at the chunk's end. */
    void update(const ValueSet& values, const MotionGestures& gestures, double tempo, double sampleRate,
                int count, juce::Random& rng) noexcept;

    /** The next update takes the slots' amounts as they are, with nothing to glide: after a reset. */
    void takeAmountsAsTheyAre() noexcept { amountsPrimed = false; }

    float spread() const noexcept { return spreadValue; }
    float beat() const noexcept { return beatValue; }
    float density() const noexcept { return densityValue; }
    float tarnish() const noexcept { return tarnishValue; }
    float distance() const noexcept { return distanceValue; }
    float spaceOffset() const noexcept { return spaceOffsetValue; }
    double rootFactor() const noexcept { return rootFactorValue; }

    float lineLevelFactor(int line) const noexcept { return isLine(line) ? levelFactor[(size_t)line] : 1.0f; }
    float lineCutoffFactor(int line) const noexcept
    {
        return isLine(line) ? cutoffFactor[(size_t)line] : 1.0f;
    }
    /** lineCutoffFactor(l) as the chunk before left it: a cutoff that already follows its knob
        sample by sample follows motion from there to here too. */
    float lineCutoffFactorBefore(int line) const noexcept
    {
        return isLine(line) ? cutoffFactorBefore[(size_t)line] : 1.0f;
    }
    float lineCharacterOffset(int line) const noexcept
    {
        return isLine(line) ? characterOffset[(size_t)line] : 0.0f;
    }
    float linePitchFactor(int line) const noexcept { return isLine(line) ? pitchFactor[(size_t)line] : 1.0f; }

    /** The movers' outputs of the last chunk, -1 .. +1. */
    float move1() const noexcept { return movers[0].output(); }
    float move2() const noexcept { return movers[1].output(); }
    const Mover& mover(int index) const noexcept { return movers[index == 1 ? 1 : 0]; }

private:
    static bool isLine(int line) noexcept { return line >= 0 && line < kNumLines; }
    void resetResults(const ValueSet& values) noexcept;
    void applySlot(int target, float v) noexcept;

    std::array<Mover, 2> movers;
    /** What a mover's rate was last worked out from, and the rate: it divides twice when synced,
        and mostly gives what it gave the chunk before. */
    struct RateMemo
    {
        bool synced = false;
        int division = -1;
        float rateHz = -1.0f;
        double tempo = -1.0;
        double cyclesPerSecond = 0.0;
    };
    std::array<RateMemo, 2> rateMemo{};

    // A slot's amount moved by a player or host: once per block, it would move a cutoff in steps.
    std::array<SmoothedGain, 6> amounts{};
    double amountRate = -1.0;
    bool amountsPrimed = false;

    float spreadValue = 0.0f;
    float beatValue = 1.0f;
    float densityValue = 0.0f;
    float tarnishValue = 0.0f;
    float distanceValue = 0.0f;
    float spaceOffsetValue = 0.0f;
    double rootFactorValue = 1.0;
    std::array<float, kNumLines> levelFactor{};
    std::array<float, kNumLines> cutoffFactor{};
    std::array<float, kNumLines> cutoffFactorBefore{};
    std::array<float, kNumLines> characterOffset{};
    std::array<float, kNumLines> pitchFactor{};
};

} // namespace orvo::kestil
