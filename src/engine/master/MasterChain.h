#pragma once

#include "engine/SmoothedGain.h"
#include "engine/master/Break.h"
#include "engine/master/Distance.h"
#include "engine/master/Echo.h"
#include "engine/master/Limiter.h"
#include "engine/master/MasterEq.h"
#include "engine/master/SpaceReverb.h"
#include "engine/master/StageSpec.h"
#include "engine/master/Tarnish.h"
#include "engine/master/Tilt.h"
#include "engine/master/WidthVolumeDc.h"
#include "params/KestilParams.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo::kestil
{

/** Everything the master chain reads for one block. */
struct MasterBlock
{
    const ValueSet* values = nullptr;
    int numSamples = 0;
    double tempo = 120.0;
    double beatPosition = 0.0; // after the block
    double startBeat = 0.0;    // of the block's first sample
    // Effective surface values after motion. spaceMotion is the matrix's offset on the SPACE level.
    float tarnish = 0.0f;
    float distance = 0.0f;
    float spaceMotion = 0.0f;
    float airFollower = 0.0f;    // how loud the lines are (0 .. 1): TARNISH's grain follows it
    juce::Random* rng = nullptr; // the engine's generator; TARNISH's grain draws from it
    juce::AudioBuffer<float>* dry = nullptr;
    juce::AudioBuffer<float>* echoSend = nullptr;
    juce::AudioBuffer<float>* spaceSend = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
    bool busesSilent = false; // nothing was added into the buses since they were cleared
};

/** What the chain reports after a block. */
struct MasterResult
{
    float peakBeforeLimiter = 0.0f;
    float outputPeak = 0.0f;
    float ceilingActivity = 0.0f;
};

/** Everything after the lines: the stages run in a fixed order over a whole block. */
class MasterChain
{
public:
    void prepare(const StageSpec& setup);
    void reset();
    MasterResult process(const MasterBlock& block) noexcept;

    int getLatencySamples() const noexcept { return limiter.getLookahead(); }

    float getEchoMix() const noexcept { return echoMix.getCurrent(); }
    float getSpaceMix() const noexcept { return spaceMix.getCurrent(); }
    /** The kinds the echo and the room are running with: a new kind waits for its wet path to fade out. */
    int getEchoKind() const noexcept { return echoKind; }
    int getSpaceKind() const noexcept { return spaceKind; }

    /** The level under which the chain counts as silent: -120 dBFS. */
    static constexpr float quietLevel = 1.0e-6f;
    /** How long the chain's input and output stay under quietLevel before it rests: longer than any
        stage remembers (the echo's 4 s lines, BREAK's 8.5 s stutter buffer). */
    static constexpr double restAfterSeconds = 9.0;
    /** A resting chain writes silence and runs no stage until its input or its settings wake it. */
    bool isResting() const noexcept { return resting; }
    /** Off keeps the chain running through silence (the reference for a rested chain). */
    void allowRest(bool allowed) noexcept
    {
        restAllowed = allowed;
        resting = resting && allowed;
    }

    /** Each pole of the wet levels' glide, and of the fade around a change of kind. */
    static constexpr double wetTimeConstant = 0.008;
    static constexpr double kindFadeTimeConstant = 0.002;

private:
    /** process() built for AVX2 and for any x86-64, from one body: the same samples either way. */
    MasterResult processAvx2(const MasterBlock& block) noexcept;
    MasterResult processPlain(const MasterBlock& block) noexcept;
    MasterResult processBody(const MasterBlock& block) noexcept;
    StageSpec setup;
    // Wet levels as they duck the dry, the room's wet gain (held up by STILL), and the fades that
    // take a wet path out before its kind changes and the stage is cleared.
    SmoothedGain echoMix, spaceMix, spaceWet, echoKindFade, spaceKindFade;
    SmoothedGain spaceFeed; // the room's input closes as it goes to rest, so it rests on silence
    std::vector<float> echoGain, spaceGain, spaceWetGain, kindGain;
    int echoKind = -1; // -1 until the first block after a reset
    int spaceKind = -1;
    bool echoWasRunning = false, spaceWasRunning = false;
    float ceilingActivity = 0.0f;

    // Rest: which wet paths were meant to sound, and their kinds, when the chain went to rest.
    struct RestKey
    {
        bool echoWanted = false, spaceWanted = false, breakWanted = false;
        int echoKind = -1, spaceKind = -1;
        bool operator==(const RestKey& o) const noexcept
        {
            return echoWanted == o.echoWanted && spaceWanted == o.spaceWanted &&
                   breakWanted == o.breakWanted && echoKind == o.echoKind && spaceKind == o.spaceKind;
        }
    };
    bool restAllowed = true;
    bool resting = false;
    std::int64_t quietSamples = 0;
    RestKey restKey;

    Break breakStage;
    Tarnish tarnishStage;
    Distance distanceStage;
    Echo echo;
    orvo::SpaceReverb space;
    Tilt tilt;
    MasterEq eq;
    WidthVolumeDc output;
    Limiter limiter;
};

} // namespace orvo::kestil
