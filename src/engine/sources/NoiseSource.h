#pragma once

#include "engine/sources/RandomStream.h"
#include "engine/sources/SourceBlock.h"
#include "engine/sources/SourceState.h"
#include "params/CharacterCurves.h"

#include <array>
#include <cstdint>

namespace orvo::kestil
{

/** Feedback masks of the binary register for lengths 3 .. 23 bits; each gives a maximal-length
    sequence. */
using character::kMaxRegisterBits;
using character::kMinRegisterBits;
constexpr uint32_t lfsrMasks[kMaxRegisterBits - kMinRegisterBits + 1] = {
    6,    12,    20,    48,    96,     184,    272,    576,     1280,    2089,   4109,
    8213, 24576, 53256, 73728, 132096, 262179, 589824, 1310720, 3145728, 4325376};

/** The noise kinds KIND chooses from. */
namespace noisekind = character::noisekind;

/** Per-chunk constants of one noise colour: the brightness pole and the event chance. */
struct NoiseShape
{
    float pole = 0.0f;        // one-pole low-pass of WHITE, PINK and BROWN
    float eventChance = 0.0f; // events per sample of CRACKLE and VELVET
};

/** NOISE: six kinds of noise, DETAIL (brightness, event density or register length) and WIDTH
    (how far the right channel is its own noise). Twins do not apply. */
struct NoiseSource
{
    static int kindFor(float c1) noexcept;
    static int registerBits(float detail) noexcept;
    static NoiseShape shape(float detail, double sampleRate) noexcept;

    /** One step of the seven-pole pink filter fed with white w; `scale` sets the output level. */
    static float pinkStep(std::array<float, 7>& b, float w, float scale) noexcept
    {
        b[0] = 0.99886f * b[0] + 0.0555179f * w;
        b[1] = 0.99332f * b[1] + 0.0750759f * w;
        b[2] = 0.969f * b[2] + 0.153852f * w;
        b[3] = 0.8665f * b[3] + 0.3104856f * w;
        b[4] = 0.55f * b[4] + 0.5329522f * w;
        b[5] = -0.7616f * b[5] - 0.016898f * w;
        const float x = (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362f * w) * scale;
        b[6] = 0.115926f * w;
        return x;
    }

    /** One noise sample of a kind (0 .. 5) for the left or the right channel. */
    static float noiseSample(NoiseState& state, const NoiseShape& shape, int kind, bool right,
                             RandomStream& random) noexcept;

    /** Steps the binary register once (a Galois step to the right); returns the bit shifted out. */
    static bool stepRegister(uint32_t& reg, int bits) noexcept;

    static void render(NoiseState& state, uint32_t& reg, const SourceBlock& block,
                       RandomStream& random) noexcept;
};

} // namespace orvo::kestil
