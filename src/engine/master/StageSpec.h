#pragma once

namespace orvo::kestil
{

/** Sample rate and largest block a stage is prepared for, as juce::dsp::ProcessSpec. */
struct StageSpec
{
    double sampleRate = 44100.0;
    int maxBlock = 512;
};

} // namespace orvo::kestil
