#pragma once

#include "engine/SmoothedGain.h"
#include "engine/master/StageSpec.h"
#include "params/ChoiceLists.h"

#include <array>
#include <vector>

namespace orvo
{

/** The instrument's room: a stereo reverb built on an eight-line Hadamard feedback network.

    Six kinds share the network and differ by their shape (size range, diffusion, modulation,
    damping and the longest decay they allow); SPRING adds a dispersive chirp and a boingy band,
    SHIMMER an octave-up pitch shifter in the loop. STILL closes the input and lets the tail
    circulate without loss. */
class SpaceReverb
{
public:
    /** Kinds are the items of the `space_type` list. */
    static constexpr int numKinds = kestil::spacetype::count;

    struct Shape
    {
        double sizeBase;
        double sizeRange;
        float diffusion;
        float modDepth; // samples
        float dampScale;
        float maxDecay; // seconds
    };

    static constexpr std::array<Shape, numKinds> shapes{{
        {0.4, 1.8, 0.65f, 6.0f, 1.0f, 30.0f},
        {0.22, 0.55, 0.6f, 2.0f, 1.15f, 2.5f},
        {0.35, 0.75, 0.78f, 3.0f, 0.35f, 30.0f},
        {0.18, 0.3, 0.55f, 1.0f, 0.6f, 6.0f},
        {0.6, 1.55, 0.7f, 8.0f, 0.7f, 30.0f},
        {0.8, 1.4, 0.8f, 28.0f, 0.9f, 30.0f},
    }};

    static constexpr std::array<double, 8> lineMs{29.7, 37.1, 41.1, 43.7, 53.3, 59.1, 67.9, 73.1};

    /** The block's settings, already combined with DISTANCE by the caller. */
    struct Params
    {
        int kind = kestil::spacetype::hall;
        float size = 0.5f;       // 0 .. 1
        float decay = 2.0f;      // seconds
        float damp = 0.5f;       // 0 .. 1
        float preDelayMs = 0.0f; // 0 .. 250
        // The SIZE and PRE-DELAY knobs alone, without what DISTANCE adds (negative: not given, the
        // sums above stand for them). Only a move of a knob glides or crosses; the steps motion
        // gives DISTANCE are taken as they come.
        float sizeSetting = -1.0f;
        float preDelaySetting = -1.0f;
        bool still = false;
        float wetGain = 0.0f;
        const float* wetPerSample = nullptr; // when given, the caller's gliding wet gain, one per sample
    };

    /** Sizes every buffer for the rate; nothing is allocated afterwards. */
    void prepare(double newSampleRate);
    void prepare(const kestil::StageSpec& setup) { prepare(setup.sampleRate); }

    /** Clears every buffer, index, state and phase; the rate and the lengths stay. */
    void reset() noexcept;

    /** Clears the room when the kind differs from the one used last: the room goes on in a second,
        already cleared memory, and the one it leaves is cleared a piece per block after. */
    void setKind(int kind) noexcept;

    /** Clears a piece of the memory a new kind left behind, as a block of `numSamples` does; for the
        blocks the room is not run in. */
    void clearLeftMemory(int numSamples) noexcept;

    /** Reads the sends and adds the wet signal to the outputs. The wet gain is the caller's per-sample
        glide when given, else it moves from the previous block's value to this one across the block,
        so level changes never step. */
    void process(const float* sendLeft, const float* sendRight, float* outLeft, float* outRight,
                 int numSamples, const Params& params) noexcept;

    static int clampKind(int kind) noexcept
    {
        return kind < 0 ? 0 : (kind >= numKinds ? numKinds - 1 : kind);
    }

    double getSampleRate() const noexcept { return sampleRate; }

    /** True when nothing in the room's buffers and filters is above `level`. At `quietMark` this is
        known from the writes; at any other level the buffers are scanned. */
    bool holdsOnlyBelow(float level) const noexcept;
    /** The level the writes are tracked against: the chain's silence. */
    static constexpr float quietMark = 1.0e-6f;

private:
    /** process() built for AVX2 and for any x86-64, from one body: the same samples either way. */
    void processAvx2(const float* sendLeft, const float* sendRight, float* outLeft, float* outRight,
                     int numSamples, const Params& params) noexcept;
    void processPlain(const float* sendLeft, const float* sendRight, float* outLeft, float* outRight,
                      int numSamples, const Params& params) noexcept;
    void processBody(const float* sendLeft, const float* sendRight, float* outLeft, float* outRight,
                     int numSamples, const Params& params) noexcept;

    /** Where a buffer lies in the room's memory, from the start of the half in use. */
    struct Region
    {
        size_t offset = 0;
        size_t length = 0;
        size_t size() const noexcept { return length; }
    };
    float* memoryOf(const Region& r) noexcept { return memory.data() + inUse + r.offset; }
    const float* memoryOf(const Region& r) const noexcept { return memory.data() + inUse + r.offset; }
    /** Everything but the buffers back to the start; the buffers' runs of quiet writes full. */
    void resetState() noexcept;

    struct Allpass
    {
        Region buffer;
        int index = 0;
        int length = 1;
    };

    double sampleRate = 44100.0;
    // Every buffer twice: the half in use starts at `inUse`, the other one is cleared up to
    // `leftClearedTo` (a half's length: clear). A new kind swaps the halves, so the block it comes
    // in does not clear half a megabyte at once.
    std::vector<float> memory;
    size_t halfLength = 0;
    size_t inUse = 0;
    size_t leftClearedTo = 0;
    size_t clearPerSample = 1;
    Region preDelay;
    int preDelayIndex = 0;
    std::array<Allpass, 4> diffuser;
    std::array<Region, 8> line;
    std::array<int, 8> lineIndex{};
    std::array<float, 8> lineDamp{};
    double lfoPhase = 0.0;  // the first modulation's phase, 0 .. 1
    double lfoPhase2 = 0.0; // the second one's, turning 1.53 times as fast
    float sizeNow = 0.0f;
    std::array<float, 8> settledGain{}; // each line's loss at its length without the wobble
    float gainScale = -1.0f;            // the size scale settledGain was computed for
    float gainLoss = 0.0f;              // and the loss per sample

    // A setting that moves glides instead of stepping at the block: the size's target ahead of its
    // own pole, the decay as a loss per second, the damping's coefficient. Each lands exactly, and a
    // setting at rest takes the very path it always took. They start on the first block's values.
    kestil::SmoothedGain sizeSteps;
    kestil::SmoothedGain decayLoss;
    kestil::SmoothedGain dampGlide;
    bool glidesPrimed = false;
    bool wasStill = false;
    // A new pre-delay crosses from the old tap (`preFrom`) to the new one while `preCrossAt` runs
    // from 0 to 1: moving a single read would jump through the sound.
    int preNow = 0;
    int preFrom = 0;
    float preCrossAt = 1.0f;
    float lastPreSetting = 0.0f;
    bool prePending = false; // the knob moved and its tap is still to be crossed to
    std::array<float, 12> springIn{};
    std::array<float, 12> springOut{};
    float springLow = 0.0f;
    float springBand = 0.0f;
    Region shimmerBuffer;
    int shimmerIndex = 0;
    double shimmerPhase = 0.0;
    float shimmerFeed = 0.0f;
    float shimmerLowCut = 0.0f;

    // How many of the latest writes into each buffer were at or below quietMark in a row, up to the
    // buffer's length. Each buffer is written in order, one sample per sample, so it holds exactly
    // its latest writes: a run as long as the buffer means it holds nothing above the mark, and
    // whether the room is silent is known without reading it.
    int preQuiet = 0;
    std::array<int, 4> diffuserQuiet{};
    std::array<int, 8> lineQuiet{};
    int shimmerQuiet = 0;

    int lastKind = kestil::spacetype::hall;
    float lastWet = 0.0f; // wet gain reached at the end of the previous block
};

} // namespace orvo
