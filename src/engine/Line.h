#pragma once

#include "engine/Envelope.h"
#include "engine/Field.h"
#include "engine/Filter.h"
#include "engine/SmoothedGain.h"
#include "engine/sources/SourceState.h"

#include <array>
#include <cstdint>

namespace orvo::kestil
{

/** One line's voice state. */
struct Line
{
    // The SMOOTH and PUNCH generators; envelope.output() is the line's envelope level.
    LineEnvelope envelope;
    // Left and right channel filters, set up with identical coefficients every chunk.
    std::array<orvo::Filter, 2> filters{};

    // The frequency glides within a chunk from previousFrequency to the chunk's target.
    double previousFrequency = 110.0;
    double frequency = 110.0;
    // SINE DRIFT wander, -1 .. +1.
    float driftValue = 0.0f;
    float driftTarget = 0.0f;

    float strikeVelocity = 1.0f;
    bool held = false;
    bool lastOn = false;
    int lastPlay = -1;
    int stepOffset = 0;
    PitchMemo pitchMemo;
    int gate = -1;
    std::array<int32_t, 8> pendingFollow{};
    int64_t lastStep = -1;

    // Source state.
    uint32_t noiseRegister = 0xACE1u;
    SourceState sources;
    float fade = 0.0f;       // 20 ms on/off fade, 0 .. 1
    float lastOutput = 0.0f; // mean of the last left and right sample, heard by RING on the line below

    // What a player or host moves while the line sounds glides per sample; a line coming back from
    // rest takes its gains as they are, since its own fade-in covers the jump.
    SmoothedGain level, panLeft, panRight, echoSend, spaceSend, bowlSend;
    // So do the filter's settings (the cutoff in octaves; the drive's shaping fades in as the drive
    // leaves 0) and SINE's WARMTH; they take new values every sample only while they glide.
    SmoothedGain cutoffOctaves, track, filterEnv, drive, driveShare, warmth;
    bool gainsPrimed = false;
};

} // namespace orvo::kestil
