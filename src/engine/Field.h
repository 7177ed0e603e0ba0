#pragma once

#include "engine/RatioSets.h"
#include "params/KestilParams.h"

#include <limits>

namespace orvo::kestil
{

/**
    What a line needs to render one chunk, worked out by KestilEngine::prepareLineChunk() once per
    chunk and line (after the skip test, before the sample loop).

    In the sample loop, per sample: `line.frequency *= frequencyStep` (it starts the chunk at
    line.previousFrequency and lands on `frequency` on the last sample); the twin runs at
    line.frequency + twinOffsetHz. Multiply the line's sample by hearingGain. When filterOn, pass
    the left sample through line.filters[0] and the right through line.filters[1] (their
    coefficients are already set); otherwise bypass them (their state stays frozen).
*/
struct LineChunk
{
    double frequency = 110.0;   // target for the chunk, clamped to 0.05 Hz .. 0.49 x sample rate
    double frequencyStep = 1.0; // per-sample multiplier of the running frequency
    float hearingGain = 1.0f;   // fade over the last 3 kHz below min(0.45 x sr, 19500)
    bool aboveHearing = false;  // hearingGain < 0.999
    bool twinActive = false;    // `twin` on and the source is SINE, FM, RING or BAND
    double twinOffsetHz = 0.0;  // `beat` x effective BEAT when twinActive, else 0
    bool filterOn = false;      // `filter` is not OFF
    // A filter setting moved and still glides: the filter takes new coefficients every sample,
    // swept by the envelope level the chunk started with.
    bool filterMoving = false;
    float filterEnvLevel = 0.0f;
};

/** The root target: `root` x 2^(fine/1200) x keys x 2^(round(bend_range) bend/12) x motion, in 0.5 .. 16000
 * Hz. */
double rootTarget(const ValueSet& values, double keyRatio, double bend, double motionRootFactor) noexcept;

/** One glide step of `count` samples in the log domain; time constant max(glideSeconds, 0.01). */
double glideRootToward(double root, double target, int count, double sampleRate, float glideSeconds) noexcept;

/** The pieces of a line's pitch last worked out, kept by the line so that a held pitch is read
    back instead of raised to powers again on every chunk. */
struct PitchMemo
{
    int set = -1;
    int place = 0;
    float spread = 0.0f;
    double ratio = 1.0;
    double octaves = std::numeric_limits<double>::quiet_NaN(); // never equal: the first call works it out
    double octaveFactor = 1.0;
};

/**
    A line's frequency before the clamp: LOCK Hz, or the bent ratio at round(`ratio`) + stepOffset
    (at least place 1) x root x 2^(round(`octave`) + `detune`/1200); then x pitchFactor x driftFactor.
    With a memo the same pieces give the very same values, from the memo.
*/
double lineFrequency(const ValueSet& values, int line, double rootHz, int stepOffset, float spread,
                     double pitchFactor, double driftFactor, PitchMemo* memo = nullptr,
                     const ScalePlaces* scale = nullptr) noexcept;

/** The frequency clamp of a line: 0.05 Hz .. 0.49 x sample rate. */
double clampLineFrequency(double f, double sampleRate) noexcept;

/** The above-hearing fade g = clamp((min(0.45 sr, 19500) - f) / 3000, 0, 1). */
float hearingGain(double f, double sampleRate) noexcept;

/** The SINE DRIFT factor 2^(30 x clamp(char_a, 0, 1) x driftValue / 1200). */
double driftFactor(float charA, float driftValue) noexcept;

/** LATTICE keys: note 60 is the set's first place, each key up the next place, each key down the
    mirror image (1 / the place above). SPREAD does not bend these. */
double latticeKeyRatio(int set, int note, const ScalePlaces* scale = nullptr) noexcept;

/** True for the sources that can sound a twin: SINE, FM, RING, BAND. */
bool sourceHasTwin(int source) noexcept;

} // namespace orvo::kestil
