#pragma once

#include "engine/SmoothedGain.h"
#include "params/KestilParams.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace orvo::kestil
{

/** A mono sine one or two octaves under the lowest sounding line, or under the root. */
class Sub
{
public:
    /** What the line renderer found for this chunk. */
    struct ChunkInput
    {
        double rootHz = 110.0;     // glided root
        bool hasLine = false;      // a lowest sounding line exists
        double lineHz = 0.0;       // its current frequency
        float lineEnvelope = 0.0f; // its envelope output x its on/off fade
    };

    void prepare(double newSampleRate) noexcept;
    void reset() noexcept;

    /** Renders into both dry channels; longer spans are cut into chunks of 32 samples, and the
        frequency glides to its target across each chunk. */
    void process(const ValueSet& values, const ChunkInput& input, float* dryLeft, float* dryRight,
                 int numSamples) noexcept;

    double getFrequency() const noexcept { return frequency; }
    float getFade() const noexcept { return fade; }
    /** After a chunk: true when the sub rested (off and faded out) and added nothing. */
    bool restedLastChunk() const noexcept { return !levelPrimed; }

    std::atomic<float> peakView{0.0f};
    std::atomic<float> frequencyView{55.0f};

private:
    void processChunk(const ValueSet& values, const ChunkInput& input, float* dryLeft, float* dryRight,
                      int n) noexcept;

    double sampleRate = 44100.0;
    double phase = 0.0;
    double frequency = 55.0;
    float fade = 0.0f;
    SmoothedGain level; // SUB LEVEL; jumps only while the sub is silent
    // SUB DRIVE, and how much of its curve is heard: a drive leaving 0 fades its curve in.
    SmoothedGain drive, driveShare;
    bool levelPrimed = false;
};

/** A breathing bed of band-limited stereo noise that follows the loudness of the dry bus. */
class Air
{
public:
    void prepare(double newSampleRate) noexcept;
    void reset() noexcept;

    /** Follows the dry bus as it stands (lines, bowl and sub already in), then adds the noise
        into the dry bus and half of it into the space bus. tarnish is the effective TARNISH. */
    void process(const ValueSet& values, float tarnish, juce::Random& rng, float* dryLeft, float* dryRight,
                 float* spaceLeft, float* spaceRight, int numSamples, bool dryIsSilent = false) noexcept;

    float getFollower() const noexcept { return follower; }
    float getFade() const noexcept { return fade; }
    /** After a chunk: true when the air rested (off and faded out) and added nothing. */
    bool restedLastChunk() const noexcept { return !levelPrimed; }

    std::atomic<float> peakView{0.0f};

private:
    void processChunk(const ValueSet& values, float tarnish, juce::Random& rng, float* dryLeft,
                      float* dryRight, float* spaceLeft, float* spaceRight, int n, bool dryIsSilent) noexcept;

    double sampleRate = 44100.0;
    float fade = 0.0f;
    float follower = 0.0f;
    int followerLength = -1; // the chunk length followerFall was computed for (-1: not yet)
    float followerFall = 1.0f;
    SmoothedGain level; // AIR LEVEL with TARNISH's lift; jumps only while the air is silent
    bool levelPrimed = false;
    double breathPhase = 0.0;
    std::array<std::array<float, 7>, 2> pink{};
    std::array<float, 2> colour{};
    std::array<float, 2> lowCut{};
};

} // namespace orvo::kestil
