#pragma once

#include "engine/Line.h"
#include "engine/master/MasterChain.h"
#include "params/KestilParams.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

namespace orvo::kestil
{

/** Per-line values the editor polls. Each is one atomic word. */
struct LineView
{
    std::atomic<float> frequency{0.0f};
    std::atomic<float> level{0.0f};
    std::atomic<uint32_t> strikes{0};
};

/** The sound engine: MIDI, transport and parameter values in, one stereo block out. */
class KestilEngine
{
public:
    struct Transport
    {
        double bpm = 120.0;
        double ppqPosition = 0.0;
        bool isPlaying = false;
    };

    static constexpr int chunkLength = 32;
    static constexpr int stepsPerRing = 32;

    KestilEngine();

    /** Sizes every buffer for the rate and the largest block, and drops every sound in progress. */
    void prepare(double newSampleRate, int newMaxBlock);

    /** Renders one block of at most maxBlock samples into channels 0 and 1; clears the others. */
    void process(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, const Transport& transport);

    void renderChunk(int start, int count, double beatsPerSample) noexcept;
    void handleMidi(const juce::MidiMessage& message) noexcept;
    void noteOff(int note) noexcept;
    void keysChanged() noexcept;
    void strikeLine(int line, float velocity, int gateSamples) noexcept;

    /** True while the drones are silenced by HUSH or by a stopped transport. */
    bool isHushActive() const noexcept;

    /** Latency of the output stage, in samples. */
    int getLatencySamples() const noexcept { return master.getLatencySamples(); }

    // Frame state ------------------------------------------------------------------------------
    double sampleRate = 44100.0;
    int maxBlock = 512;
    ValueSet values{};

    std::array<LineView, kNumLines> lineView;
    std::atomic<float> rootView{110.0f};
    std::atomic<float> keyRatioView{1.0f};
    std::atomic<float> tarnishView{0.0f};
    std::atomic<float> distanceView{0.15f};
    std::atomic<float> outputPeak{0.0f};
    std::atomic<float> move1View{0.0f};
    std::atomic<float> move2View{0.0f};
    std::atomic<float> ceilingActivity{0.0f};
    std::atomic<bool> stillOn{false};
    std::atomic<bool> hushLamp{false};
    std::atomic<bool> hushedByStopView{false};
    std::atomic<int> heldCount{0};
    std::atomic<double> positionView{0.0};

    std::array<Line, kNumLines> lines;
    juce::Random rng{24301};

    // Written by the message thread while the audio thread may read: relaxed atomics of the
    // table's width, so a chunk may see a mix of old and new entries but never a torn one.
    std::array<std::array<std::atomic<int32_t>, stepsPerRing>, kNumLines> stepLockRatio;
    std::array<std::array<std::atomic<float>, stepsPerRing>, kNumLines> stepLockLevel;

    std::vector<int> heldNotes;
    bool sustainDown = false;
    std::vector<int> sustainedNotes;
    float keyRatio = 1.0f;
    float keyRatioTarget = 1.0f;
    float velocity = 1.0f;
    float modWheel = 0.0f;
    float pressure = 0.0f;
    float bend = 0.0f;
    float keyPosition = 0.0f;
    int lastNote = 60;

    std::atomic<float> pendingStrike{-1.0f};
    double beatPosition = 0.0;
    double tempo = 120.0;
    bool wasPlaying = false;
    bool hushedByStop = false;
    bool lastHush = false;
    std::atomic<bool> wakeRequest{false};
    double rootHz = 110.0;

    juce::AudioBuffer<float> dryBus, echoBus, spaceBus;
    MasterChain master;

private:
    void resetLines();
    void glideRoot(int count) noexcept;
};

} // namespace orvo::kestil
