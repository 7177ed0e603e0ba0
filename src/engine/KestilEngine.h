#pragma once

#include "engine/Field.h"
#include "engine/Line.h"
#include "engine/MasterFeed.h"
#include "engine/ScaleShare.h"
#include "engine/Motion.h"
#include "engine/master/Bowl.h"
#include "engine/master/MasterChain.h"
#include "engine/master/SubAir.h"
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
    std::atomic<uint32_t> strikes{0};
    std::atomic<float> twinBeat{0.0f};     // Hz; 0 without a twin
    std::atomic<bool> aboveHearing{false}; // the line is fading out near the top of hearing
    std::atomic<float> peak{0.0f};         // falls by 0.9 per chunk
    std::atomic<float> activity{0.0f};     // envelope output x on/off fade
    std::atomic<uint32_t> grains{0};       // grains born so far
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
    /** Each pole of a gain's glide (line level, pan and sends): moves are 99 % done in about 20 ms. */
    static constexpr double gainTimeConstant = 0.003;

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

    /** A whole new sound was taken while the output is silent: the root goes straight to the new
        sound's root at the next chunk instead of gliding there from the old one, which would sweep
        the new lines through the old sound's pitches as the output comes back. The bowl starts from
        rest: what the old sound left ringing in it (at any level its settings let it build, far
        above what the new one's could) would ring on under the new sound and outlast its tail. */
    void takeNewSound() noexcept
    {
        rootJump = true;
        bowl.reset();
    }

    /** Audio thread, at the head of a block: keeps a SCALE table published since the last one. */
    void fetchScale() noexcept { scaleWaiting = scaleShare.takeNew(waitingScale, scaleSeen) || scaleWaiting; }
    /** Audio thread: puts a fetched table in force (with the block's values), forgetting every
        pitch worked out from the old one. */
    void takeScale() noexcept;
    /** Puts a table in force at once (tests and tools that drive the engine themselves). */
    void setScalePlaces(const ScalePlaces& places) noexcept;

    /** True while the drones are silenced by HUSH or by a stopped transport. */
    bool isHushActive() const noexcept;

    // Field and firing (EngineField.cpp, Firing.cpp) -------------------------------------------
    /** Once per chunk and line, after the skip test and before the sample loop: SINE DRIFT, the
        line's frequency and its in-chunk glide, the above-hearing fade, the twin's offset, the
        envelope and filter coefficients; publishes frequency, twin beat and above-hearing flag.
        Leaves line.frequency at the chunk's start frequency. See LineChunk. */
    LineChunk prepareLineChunk(int line, int count) noexcept;

    /** The firing pass at the head of renderChunk: FOLLOW countdowns, on/play changes, DRONE
        hush and wake, EUCLID steps over [beatPosition, beatPosition + count x beatsPerSample). */
    void runFiring(int count, double beatsPerSample) noexcept;

    /** Effective surface values after motion, as the field and the firing read them. */
    float effectiveSpread() const noexcept { return motion.spread(); }
    float effectiveBeat() const noexcept { return motion.beat(); }
    float effectiveDensity() const noexcept { return motion.density(); }

    /** Bowl, sub and air for one chunk, after the lines (RenderMaster.cpp). The feed carries the
        lines' bowl input, bow drive and the lowest sounding line; empty means none of them. */
    void renderSubAirBowl(int start, int count, const MasterFeed& feed = {}) noexcept;

    /** Lines A .. F for one chunk into the three buses (RenderLines.cpp); leaves the bowl input,
        the bow drive and the lowest sounding line in lineFeed. */
    void renderLines(int start, int count) noexcept;
    /** renderLines built for AVX2 and for any x86-64 (engine/WideLoops.h). */
    void renderLinesAvx2(int start, int count) noexcept;
    void renderLinesPlain(int start, int count) noexcept;
    void renderLinesBody(int start, int count) noexcept;
    /** A line between its source and its filter: what the rest of its chunk needs. */
    struct LineWork
    {
        int line;
        LineChunk chunk;
        bool on;
        float levelParam;
        float bowlSend;
        float left[chunkLength];
        float right[chunkLength];
        float gain[chunkLength];
    };
    std::array<LineWork, kNumLines> lineWork{};
    /** A line's chunk up to its source's output, in w (RenderLines.cpp). */
    void startLine(int line, int count, LineWork& w) noexcept;
    /** The filters of the started lines, side by side, then each line's gains, peak and sends in
        line order into the buses. */
    void finishLines(LineWork* work, int started, int count, float* const* dry, float* const* echo,
                     float* const* space) noexcept;
    MasterFeed lineFeed;
    std::array<float, chunkLength> bowlInput{};
    bool bowlInputUsed = false; // a line added into bowlInput since it was last cleared
    float fadePerSample = 0.0f; // a line's on/off fade step: 20 ms from silent to full
    // Whether anything was added into the buses: by the lines in this chunk, by anything in this
    // block. Buses nothing was added into hold the zeros they were cleared to and need no look.
    bool linesWritten = false;
    bool busesWritten = false;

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

    // SCALE's places: published by the processor, in force from the block that takes them.
    ScaleShare scaleShare;
    ScalePlaces scalePlaces = equalTemperedPlaces();
    ScalePlaces waitingScale{};
    bool scaleWaiting = false;
    uint32_t scaleSeen = 0;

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
    bool rootJump = false;
    /** What the root's target was last worked out from, and the target: most chunks reuse it. */
    struct RootMemo
    {
        float root = -1.0f, fine = 0.0f, bendRange = 0.0f, keyRatio = 0.0f, bend = 0.0f;
        double motionFactor = 0.0;
        double target = 110.0;
    } rootMemo;
    Motion motion; // movers, matrix and the effective surface values of the current chunk

    juce::AudioBuffer<float> dryBus, echoBus, spaceBus;
    MasterChain master;
    Bowl bowl;
    Bowl::Ratios bowlFieldRatios{};
    // What the bowl's ratios were last worked out from (set, place): they hold for most chunks.
    int bowlFieldSet = -1, bowlTunedSet = -1, bowlTunedPlace = 0;
    double bowlTunedRatio = 1.0;
    Sub sub;
    Air air;

private:
    void resetLines();
    void glideRoot(int count) noexcept;
};

} // namespace orvo::kestil
