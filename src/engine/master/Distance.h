#pragma once

#include "engine/SmoothedGain.h"
#include "engine/master/StageSpec.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace orvo::kestil
{

/**
    DISTANCE: the farther the listener stands, the more of the dry mix goes to the room and the darker
    and quieter the direct sound gets. Keeps one low-pass state per channel across blocks.
*/
class Distance
{
public:
    void prepare(const StageSpec& setup) noexcept;
    void reset() noexcept;

    /** `distance` is the effective DISTANCE (0 .. 1). Adds 0.8 x distance of the dry bus to the space
        send, then darkens the dry bus in place. `setting` is the DISTANCE knob itself: a move of the
        knob glides, while the steps motion adds are taken as they come, as they always were
        (without a knob, every move glides). */
    void process(juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& spaceSend, int numSamples,
                 float distance, float setting = std::numeric_limits<float>::quiet_NaN()) noexcept;

    /** Corner of the darkening low-pass at a distance, in Hz (20 kHz near, 2.4 kHz at 1). */
    static double cornerHz(double distance, double sampleRate) noexcept;

private:
    /** A moved distance, sample by sample: the send, the corner and the level follow its glide,
        and the darkening fades in and out around 0 instead of switching. */
    void glide(float* left, float* right, float* sendLeft, float* sendRight, int n) noexcept;

    double sampleRate = 44100.0;
    float low[2] = {0.0f, 0.0f};
    SmoothedGain amount, presence;
    bool primed = false;
    float lastSetting = 0.0f;
};

} // namespace orvo::kestil
