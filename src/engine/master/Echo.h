#pragma once

#include "engine/SmoothedGain.h"
#include "engine/master/StageSpec.h"
#include "params/ChoiceLists.h"

#include <vector>

namespace orvo::kestil
{

/** ECHO: a stereo delay in the song's tempo with four characters and a ping pong. */
class Echo
{
public:
    struct Settings
    {
        int kind = echotype::digital; // an `echo_type` item
        int division = 11;            // a sync choice
        float feedback = 0.4f;        // 0 .. 1.05
        float tone = 0.55f;           // 0 .. 1
        float wow = 0.05f;            // 0 .. 1
        bool pingPong = true;
        double tempo = 120.0; // beats per minute
    };

    /** Sizes both lines to 4 s (plus a margin) and clears everything. */
    void prepare(const StageSpec& setup);
    /** Empties the lines at once (only as far as they were written). */
    void reset() noexcept;

    /** Reads the echo sends and adds the wet signal, scaled by mix, to the outputs. */
    void process(const float* sendLeft, const float* sendRight, float* outLeft, float* outRight,
                 int numSamples, const Settings& settings, float mix) noexcept
    {
        run(sendLeft, sendRight, outLeft, outRight, numSamples, settings, nullptr, mix);
    }

    /** The same with a mix for every sample, for a level that glides. */
    void process(const float* sendLeft, const float* sendRight, float* outLeft, float* outRight,
                 int numSamples, const Settings& settings, const float* mixPerSample) noexcept
    {
        run(sendLeft, sendRight, outLeft, outRight, numSamples, settings, mixPerSample, 0.0f);
    }

    int getLineLength() const noexcept { return lineLength; }
    /** True when nothing in the lines or the filters is above `level`. At `quietMark` and above this
        is known from the writes; below it the written part of the lines is scanned. */
    bool holdsOnlyBelow(float level) const noexcept;
    /** The level the writes are tracked against: the chain's silence. */
    static constexpr float quietMark = 1.0e-6f;

    /** True when a block of `kind` would find lines written by another kind still to be emptied.
        They are emptied a piece per block (a 4 s line is too long to clear in one), and until they
        are empty nothing is read, written or heard: the caller holds the new kind's fade at silence
        meanwhile, so it starts from empty lines as if they had been cleared at once. */
    bool holdsOldLines(int kind) const noexcept;
    /** Line samples (per line) emptied per sample of a block while old lines are cleared: a
        64-sample block clears 16384 of them, and a full 4 s line is empty after about 16 ms. */
    static constexpr int clearPerSample = 256;
    /** The delay in use (after its glide), in samples. */
    double getDelaySamples() const noexcept { return delay; }

private:
    void run(const float* sendLeft, const float* sendRight, float* outLeft, float* outRight, int numSamples,
             const Settings& settings, const float* mixPerSample, float mix) noexcept;
    /** run() built for AVX2 and for any x86-64, from one body: the same samples either way. */
    void runAvx2(const float* sendLeft, const float* sendRight, float* outLeft, float* outRight,
                 int numSamples, const Settings& settings, const float* mixPerSample, float mix) noexcept;
    void runPlain(const float* sendLeft, const float* sendRight, float* outLeft, float* outRight,
                  int numSamples, const Settings& settings, const float* mixPerSample, float mix) noexcept;
    void runBody(const float* sendLeft, const float* sendRight, float* outLeft, float* outRight,
                 int numSamples, const Settings& settings, const float* mixPerSample, float mix) noexcept;
    void clearState() noexcept;
    /** Empties up to `count` samples of each line from the part still to be cleared. */
    void clearPiece(size_t count) noexcept;
    bool clearing() const noexcept { return clearTo > clearFrom; }
    /** Where a read between samples falls: the four neighbours and the fraction, shared by both lines. */
    struct Tap
    {
        int jm = 0, j = 0, j1 = 0, j2 = 0;
        float t = 0.0f;
    };
    Tap tapAt(double position) const noexcept;
    static float read(const std::vector<float>& line, const Tap& tap) noexcept;
    /** n reads from the taps following `first` sample by sample (a held delay), into both outputs. */
    void readHeld(Tap first, int n, float* outLeft, float* outRight) const noexcept;

    double rate = 44100.0;
    int lineLength = 16;
    std::vector<float> lineLeft, lineRight;
    int writeIndex = 0;
    // Everything outside [0, written) and [clearFrom, clearTo) is zero. Writes start at index 0
    // after a clear, so `written` (samples written since, up to the line's length) is how far the
    // lines hold anything; `quietRun` counts the latest writes at or below `quietMark` in a row.
    int written = 0;
    int quietRun = 0;
    int clearFrom = 0, clearTo = 0;
    double delay = 0.0;
    double wowPhase = 0.0, flutterPhase = 0.0;
    float toneLow[2] = {0.0f, 0.0f};
    float darkLow[2] = {0.0f, 0.0f};
    float lowCut[2] = {0.0f, 0.0f};
    double reversePhase = 0.0;
    int lastKind = echotype::tape;
    // FEEDBACK, TONE and WOW as they glide after a move; sample by sample only while they do.
    SmoothedGain feedbackGlide, toneGlide, wowGlide;
    // A new time: TAPE glides there through three poles, so its pitch bends without a corner where
    // the glide starts (each pole's distance to `timeTarget`, in samples); DIGITAL and BUCKET cross
    // from the old tap (`crossFrom`) to the new one while `crossAt` runs from 0 to 1; REVERSE
    // crosses from grains of the old length (`crossFrom`, at `crossFromPhase`) to new ones.
    double timePoles[3] = {0.0, 0.0, 0.0};
    double timeTarget = 0.0;
    double crossFrom = 0.0;
    double crossAt = 1.0;
    double crossFromPhase = 0.0;
    bool primed = false;
};

} // namespace orvo::kestil
