#pragma once

#include "engine/SmoothedGain.h"
#include "params/KestilParams.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace orvo::kestil
{

/** One partial of the bowl: a two-pole resonator and its detuned doublet partner. */
struct BowlPartial
{
    float coef = 0.0f;  // 2r cos(theta)
    float r2 = 0.0f;    // r^2
    float coef2 = 0.0f; // 2r cos(theta2), the doublet partner
    float position = 0.0f;
    float strikeGain = 0.0f;
    float bowGain = 0.0f;
    float singGain = 0.0f;
    float panLeft = 0.0f;
    float panRight = 0.0f;
    float y1 = 0.0f, y2 = 0.0f; // main resonator outputs y[n-1], y[n-2]
    float d1 = 0.0f, d2 = 0.0f; // doublet resonator outputs
    bool active = false;        // rings (and is heard at `share`)
    bool wanted = false;        // within hearing, the band and MODES: fading in or held
    float share = 0.0f;         // how much of it is heard, 0 .. 1
};

/** The resonant body the lines strike, bow and sing into: up to 16 tuned partials. */
class Bowl
{
public:
    static constexpr int maxPartials = 16;
    static constexpr int numSlots = 8;

    using Ratios = std::array<double, maxPartials>;

    /** The partial ratios of a body; the last row (harmonic) serves every index above the table. */
    static const Ratios& partials(int body) noexcept;

    /** What the rest of the engine hands over for one chunk. */
    struct ChunkInput
    {
        double rootHz = 110.0;               // glided root
        double tunedRatio = 1.0;             // ratio of the RATIO place in the current set
        const Ratios* fieldRatios = nullptr; // place i+1 over place 1 of the current set (FIELD body)
        const float* sing = nullptr;         // mono bowl input, one value per sample; null = silence
        float bowDrive = 0.0f;               // sum of the lines' bow drives
    };

    struct StrikeSlot
    {
        float amplitude = 0.0f;
        int length = 0;
        int countdown = 0; // > 0 running, 0 free, -1 queued
    };

    void prepare(double newSampleRate) noexcept;
    void reset() noexcept;

    /** Queues the strike a firing line gives the bowl, if the bowl and the line let it through.
        Returns false when it was not queued (bowl off, line off, no send, all slots busy). */
    bool strike(const ValueSet& values, int line, float velocity) noexcept;

    /** Queues a pulse of the given amplitude in the first free slot; dropped when all are busy. */
    bool queueStrike(float amplitude) noexcept;

    /** Renders one chunk, adding into the dry and the space buses. Longer spans are cut into
        chunks of 32 samples. */
    void process(const ValueSet& values, const ChunkInput& input, juce::Random& rng, float* dryLeft,
                 float* dryRight, float* spaceLeft, float* spaceRight, int numSamples) noexcept;

    /** Frequency of partial i as set up for the last chunk (0 when inactive); for displays and tests. */
    float getPartialFrequency(int i) const noexcept;

    float getGongGlide() const noexcept { return gongGlide; }
    float getFade() const noexcept { return fade; }
    const StrikeSlot& getSlot(int i) const noexcept { return slots[(size_t)i]; }

    std::atomic<bool> ringing{false};

    /** After a chunk: true when the bowl rested (off and faded out) and added nothing. */
    bool restedLastChunk() const noexcept { return !levelPrimed; }

private:
    void processChunk(const ValueSet& values, const ChunkInput& input, juce::Random& rng, float* dryLeft,
                      float* dryRight, float* spaceLeft, float* spaceRight, int offset, int n) noexcept;

    std::array<StrikeSlot, numSlots> slots{};
    std::array<BowlPartial, maxPartials> partial{};
    std::array<float, maxPartials> partialHz{};
    float fade = 0.0f;
    int fadeStepLength = -1; // the chunk length fadeStep was worked out for (-1: none yet)
    float fadeStep = 0.0f;
    float gain = 0.0f;  // fade x 0.5 at the end of the previous chunk, ramped across the next
    SmoothedGain level; // BOWL LEVEL; jumps only while the bowl is silent
    bool levelPrimed = false;
    bool sharesPrimed = false; // the partials' shares start where they belong after a reset
    float gongGlide = 0.0f;
    float bowNoise = 0.0f;
    // What the partials' coefficients were last computed from: the ratios, then the settings.
    static constexpr int coefficientInputs = maxPartials + 9;
    std::array<double, coefficientInputs> coefficientKey{};
    bool coefficientsValid = false;
    double sampleRate = 44100.0;
};

} // namespace orvo::kestil
