#pragma once

#include <array>
#include <cstdint>

namespace orvo::kestil
{

/** One oscillator voice: the main voice and the twin each own one. */
struct VoiceState
{
    double carrierPhase = 0.0;
    double modulatorPhase = 0.0;
    float lastModulator = 0.0f;  // FM feedback
    std::array<float, 2> band{}; // BAND's state-variable filter
};

/** The PULSE source's drop clock and the drop in progress. */
struct PulseState
{
    double clockPhase = 1.0; // a fresh line drops at once
    double tonePhase = 0.0;
    int index = 0;
    int length = 0;
};

/** Left/right noise colouring. The binary register lives in the line itself. */
struct NoiseState
{
    std::array<std::array<float, 7>, 2> pink{};
    std::array<float, 2> brown{};
    std::array<float, 2> bright{};
    std::array<float, 2> crackle{};
    double registerPhase = 0.0;
    float registerLevel = 0.0f;
};

/** One PARTICLE grain slot. */
struct Grain
{
    bool active = false;
    double phase = 0.0;     // cycles
    double increment = 0.0; // cycles per sample
    int age = 0;
    int length = 0;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    // The turns of its tone and of its window by one sample and by four, fixed at its birth.
    double toneCos = 1.0, toneSin = 0.0, toneCos4 = 1.0, toneSin4 = 0.0;
    double windowCycles = 0.0, winCos = 1.0, winSin = 0.0, winCos4 = 1.0, winSin4 = 0.0;
};

constexpr int kGrainSlots = 48;

/** Everything the seven sources keep from one sample to the next. */
struct SourceState
{
    VoiceState main;
    VoiceState twin;
    PulseState pulse;
    NoiseState noise;
    std::array<Grain, kGrainSlots> grains{};
    float clickAmount = 0.0f;
};

} // namespace orvo::kestil
