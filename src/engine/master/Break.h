#pragma once

#include "engine/master/StageSpec.h"

#include "engine/OnePole.h"
#include "engine/SmoothedGain.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace orvo::kestil
{

/** BREAK: feedback loop, fold, bits, rate reduction and a tempo-synced stutter on the dry mix. */
class Break
{
public:
    struct Settings
    {
        bool on = false;
        float feedback = 0.0f;   // 0 .. 1.2
        float timeMs = 30.0f;    // 0.05 .. 2000
        float fold = 0.0f;       // 0 .. 1
        float bits = 24.0f;      // 1 .. 24
        float rateHz = 48000.0f; // 200 .. 48000
        float stutter = 0.0f;    // 0 .. 1, chance per beat
        int slice = 4;           // a sync choice
        float mix = 1.0f;        // 0 .. 1
    };

    /** One block: the dry bus is broken in place and the sends get the broken difference. */
    struct Buses
    {
        float* dry[2] = {nullptr, nullptr};
        float* echoSend[2] = {nullptr, nullptr};
        float* spaceSend[2] = {nullptr, nullptr};
        int numSamples = 0;
        double startBeat = 0.0;
        double beatsPerSample = 0.0;
    };

    static constexpr int seed = 46314;

    /** Sizes the 2.1 s feedback lines, the 8.5 s stutter buffers and the block copy. */
    void prepare(const StageSpec& setup);
    void reset() noexcept;

    void process(const Buses& buses, const Settings& settings) noexcept;

    float getMix() const noexcept { return mix.getCurrent(); }
    bool isStuttering() const noexcept { return stutterLeft > 0; }
    /** True when nothing in the feedback lines, the stutter buffers or the filters is above `level`.
        At `quietMark` and above this is known from the writes; below it the written part is scanned. */
    bool holdsOnlyBelow(float level) const noexcept;
    /** The level the writes are tracked against: the chain's silence. */
    static constexpr float quietMark = 1.0e-6f;

private:
    void processAvx2(const Buses& buses, const Settings& settings) noexcept;
    void processPlain(const Buses& buses, const Settings& settings) noexcept;
    void processBody(const Buses& buses, const Settings& settings) noexcept;
    struct Channel
    {
        std::vector<float> delayLine;
        std::vector<float> stutterBuffer;
        float held = 0.0f;
        float low = 0.0f;
        orvo::DcBlocker dc;
    };

    double rate = 48000.0;
    int maxBlock = 0;
    double delayTime = -1.0;
    double holdPhase = 0.0;
    int delayLength = 4;
    int stutterLength = 1;
    int delayWrite = 0;
    int stutterWrite = 0;
    // Both buffers are written from index 0 after a reset, one sample per sample: the first
    // `...Written` samples (up to the length) are all they hold, and the latest `...QuietRun` writes
    // were at or below `quietMark` in a row (both channels).
    int delayWritten = 0, stutterWritten = 0;
    int delayQuietRun = 0, stutterQuietRun = 0;
    int sliceLength = 16;
    int sliceStart = 0;
    int sliceOffset = 0;
    int stutterLeft = 0;
    juce::int64 lastBeat = -1;
    juce::Random rng{seed};
    Channel channels[2];
    SmoothedGain mix; // the wet share, gliding per sample
    // A moved FEEDBACK glides, and its loop fades in as it leaves 0 (and out as it reaches 0); a
    // new FEEDBACK TIME crosses from the old tap (at `crossFrom`) to the new one while `crossAt`
    // runs from 0 to 1.
    SmoothedGain feedback, feedbackShare;
    bool feedbackPrimed = false;
    double crossFrom = 0.0;
    double crossAt = 1.0;
    std::vector<float> mixRamp;
    std::vector<float> clean[2];
};

} // namespace orvo::kestil
