#pragma once

#include <array>
#include <cstdint>

namespace orvo::kestil
{

/** Envelope stages the firing rules set; the envelope itself knows the others. */
namespace envstage
{
constexpr int idle = 0;
constexpr int attack = 1;
constexpr int release = 4;
} // namespace envstage

/** One line's voice state. */
struct Line
{
    // Two envelope generators: the amplitude envelope and the filter envelope.
    std::array<int, 2> envStage{envstage::idle, envstage::idle};
    std::array<float, 2> envLevel{0.0f, 0.0f};

    float strikeVelocity = 1.0f;
    bool held = false;
    bool lastOn = false;
    int lastPlay = -1;
    int stepOffset = 0;
    int gate = -1;
    std::array<int32_t, 8> pendingFollow{};
    int64_t lastStep = -1;

    // Source state.
    uint32_t noiseRegister = 0xACE1u;
};

} // namespace orvo::kestil
