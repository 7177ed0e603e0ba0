#pragma once

#include "engine/SmoothedGain.h"
#include "engine/master/StageSpec.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace orvo::kestil
{

/**
    TARNISH on the dry bus: a soft push into the curve, a lift of up to 40 % and a fine grain of noise
    that follows the lines' loudness. A moved amount glides sample by sample and fades the stage in
    and out around 0, rather than switching it.
*/
class Tarnish
{
public:
    void prepare(const StageSpec& setup) noexcept;
    void reset() noexcept { primed = false; }

    /** `tarnish` is the effective TARNISH (0 .. 1); `airFollower` the loudness the AIR bed follows
        (0 .. 1). Draws one number from `rng` per sample and channel, left then right, unless skipped;
        without a generator the push and lift still act but there is no grain. `setting` is the
        TARNISH knob itself: a move of the knob glides, while the steps motion adds are taken as
        they come, as they always were (without a knob, every move glides). */
    void process(juce::AudioBuffer<float>& dry, int numSamples, float tarnish, float airFollower,
                 juce::Random* rng, float setting = std::numeric_limits<float>::quiet_NaN()) noexcept;

    /** Below this the stage leaves the bus untouched and draws nothing. */
    static constexpr float threshold = 0.001f;

private:
    void glide(float* left, float* right, int n, float airFollower, juce::Random* rng) noexcept;

    SmoothedGain amount, presence;
    bool primed = false;
    float lastSetting = 0.0f;
};

} // namespace orvo::kestil
