/*
 * Renders NOISE: the first CHARACTER picks the kind, DETAIL shapes it and WIDTH blends the right
 * channel from a copy of the left towards its own noise. Most kinds run per sample and keep
 * separate left and right state. The binary kind is driven by an LFSR clocked from the line's
 * pitch.
 */
#include "engine/sources/NoiseSource.h"

#include "params/CharacterCurves.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{

int NoiseSource::kindFor(float c1) noexcept
{
    return character::noiseKind(c1);
}

int NoiseSource::registerBits(float detail) noexcept
{
    return character::registerBits(detail);
}

NoiseShape NoiseSource::shape(float detail, double sampleRate) noexcept
{
    // The corner is kept below 0.45 of the sample rate so that the low-pass stays stable.
    const double corner = std::min(character::noiseCorner(detail), 0.45 * sampleRate);
    NoiseShape s;
    // A one-pole coefficient: at 48000 Hz a 1000 Hz corner gives exp(-0.131), about 0.877.
    s.pole = (float)std::exp(-kTwoPi * corner / sampleRate);
    s.eventChance = (float)(character::noiseEvents(detail) / sampleRate);
    return s;
}

float NoiseSource::noiseSample(NoiseState& s, const NoiseShape& shape, int kind, bool right,
                               RandomStream& random) noexcept
{
    const size_t ch = right ? 1 : 0;
    // One white value is drawn on every call, whatever the kind, so every kind consumes the random
    // stream at the same rate.
    const float w = random.bipolar();
    float x = 0.0f;
    switch (kind)
    {
    case noisekind::white:
        x = 0.6f * w;
        break;
    case noisekind::pink:
        x = pinkStep(s.pink[ch], w, 0.11f * 1.2f);
        break;
    case noisekind::brown:
        s.brown[ch] = (0.03f * w + s.brown[ch]) * 0.998f;
        x = 2.5f * s.brown[ch];
        break;
    case noisekind::crackle:
    {
        if (random.uniform() < shape.eventChance)
        {
            const float amplitude = 0.35f + 0.65f * random.uniform();
            s.crackle[ch] = random.coin() ? amplitude : -amplitude;
        }
        // A crackle event jumps to a random level and then decays by 0.55 per sample; it bypasses
        // the brightness filter below.
        const float out = s.crackle[ch];
        s.crackle[ch] = 0.55f * out;
        return out;
    }
    case noisekind::binary:
        return s.registerLevel;
    case noisekind::velvet:
        if (random.uniform() < shape.eventChance)
            return random.coin() ? 0.8f : -0.8f;
        return 0.0f;
    default:
        return 0.0f;
    }
    // Only WHITE, PINK and BROWN reach this point; each channel's own low-pass state smooths the
    // sample.
    s.bright[ch] += (x - s.bright[ch]) * (1.0f - shape.pole);
    return s.bright[ch];
}

bool NoiseSource::stepRegister(uint32_t& reg, int bits) noexcept
{
    const bool out = (reg & 1u) != 0;
    reg >>= 1;
    if (out)
        reg ^= lfsrMasks[bits - kMinRegisterBits];
    reg &= (1u << bits) - 1u;
    // An all-zero register would stay at zero forever, so it is forced back to 1.
    if (reg == 0)
        reg = 1;
    return out;
}

void NoiseSource::render(NoiseState& s, uint32_t& reg, const SourceBlock& b, RandomStream& random) noexcept
{
    const int kind = kindFor(b.c1);
    const float detail = b.c2;
    const float width = b.c3;

    if (kind == noisekind::binary)
    {
        const int bits = registerBits(detail);
        // The register clocks eight times per cycle of pitch: at 440 Hz and 48000 Hz the phase
        // grows by about 0.073, giving a step roughly every 14 samples.
        const double clockPerHz = 8.0 / b.sampleRate;
        for (int i = 0; i < b.count; ++i)
        {
            s.registerPhase += b.frequency[i] * clockPerHz;
            if (s.registerPhase >= 1.0)
            {
                bool lastOut = false;
                // At high pitches several steps can fall within one sample; only the last bit
                // shifted out sets the level.
                while (s.registerPhase >= 1.0)
                {
                    s.registerPhase -= 1.0;
                    lastOut = stepRegister(reg, bits);
                }
                s.registerLevel = lastOut ? 0.45f : -0.45f;
            }
            const float l = s.registerLevel;
            random.nextBits(); // the right channel takes the second of two draws
            // A WIDTH of 0 copies the left channel, and a WIDTH of 1 gives independent noise at
            // the same ±0.45 scale.
            const float r = l + (0.45f * random.bipolar() - l) * width;
            b.left[i] = l;
            b.right[i] = r;
        }
        return;
    }

    const NoiseShape sh = shape(detail, b.sampleRate);
    for (int i = 0; i < b.count; ++i)
    {
        const float l = noiseSample(s, sh, kind, false, random);
        const float r = noiseSample(s, sh, kind, true, random);
        b.left[i] = l;
        // Both channels are always computed, so the right channel's state keeps running even when
        // WIDTH is 0.
        b.right[i] = l + (r - l) * width;
    }
}

} // namespace orvo::kestil
