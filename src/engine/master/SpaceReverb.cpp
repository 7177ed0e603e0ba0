#include "engine/master/SpaceReverb.h"

#include "engine/OnePole.h"

#include "engine/SoftCurve.h"

#include <algorithm>
#include <cmath>

namespace orvo
{
namespace
{
constexpr double twoPi = 6.283185307179586;

/** Reads a circular buffer `delay` samples behind `writeIndex`, between samples. */
float readBehind(const std::vector<float>& buffer, int writeIndex, float delay) noexcept
{
    const int size = (int)buffer.size();
    float pos = (float)writeIndex - delay;
    while (pos < 0.0f)
        pos += (float)size;
    int i0 = (int)pos;
    const float frac = pos - (float)i0;
    if (i0 >= size)
        i0 -= size;
    const int i1 = i0 + 1 >= size ? 0 : i0 + 1;
    return buffer[(size_t)i0] + (buffer[(size_t)i1] - buffer[(size_t)i0]) * frac;
}
} // namespace

void SpaceReverb::prepare(double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    preDelay.assign((size_t)(0.26 * sampleRate) + 8, 0.0f);

    static constexpr double diffuserMs[4] = {4.77, 3.59, 12.73, 9.31};
    for (size_t d = 0; d < diffuser.size(); ++d)
    {
        diffuser[d].length = std::max(1, (int)std::lround(diffuserMs[d] * sampleRate / 1000.0));
        diffuser[d].buffer.assign((size_t)diffuser[d].length, 0.0f);
    }

    for (size_t m = 0; m < line.size(); ++m)
        line[m].assign((size_t)(2.2 * lineMs[m] * sampleRate / 1000.0) + 64, 0.0f);

    shimmerBuffer.assign((size_t)(0.1 * sampleRate) + 8, 0.0f);
    lastWet = 0.0f;
    reset();
}

void SpaceReverb::reset() noexcept
{
    std::fill(preDelay.begin(), preDelay.end(), 0.0f);
    preDelayIndex = 0;
    for (auto& d : diffuser)
    {
        std::fill(d.buffer.begin(), d.buffer.end(), 0.0f);
        d.index = 0;
    }
    for (auto& l : line)
        std::fill(l.begin(), l.end(), 0.0f);
    lineIndex.fill(0);
    lineDamp.fill(0.0f);
    lfoPhase = 0.0;
    sizeNow = 0.0f;
    springIn.fill(0.0f);
    springOut.fill(0.0f);
    springLow = springBand = 0.0f;
    std::fill(shimmerBuffer.begin(), shimmerBuffer.end(), 0.0f);
    shimmerIndex = 0;
    shimmerPhase = 0.0;
    shimmerFeed = 0.0f;
    shimmerLowCut = 0.0f;
}

void SpaceReverb::setKind(int kind) noexcept
{
    kind = clampKind(kind);
    if (kind != lastKind)
    {
        lastKind = kind;
        reset();
    }
}

void SpaceReverb::process(const float* sendLeft, const float* sendRight, float* outLeft, float* outRight,
                          int numSamples, const Params& p) noexcept
{
    if (numSamples <= 0 || preDelay.empty())
        return;

    const int kind = clampKind(p.kind);
    setKind(kind);
    const Shape& shape = shapes[(size_t)kind];
    const double sr = sampleRate;
    const bool still = p.still;

    // Per-block settings.
    const float sizeTarget = std::clamp(p.size, 0.0f, 1.0f);
    const int preLength = (int)preDelay.size();
    const float preMs = std::clamp(p.preDelayMs, 0.0f, 250.0f);
    const int preSamples = std::clamp((int)(preMs * sr / 1000.0), 0, preLength - 2);

    float decay = std::min(p.decay, shape.maxDecay);
    if (!(p.decay >= 0.2f)) // also catches NaN
        decay = 0.2f;

    const float dampFactor =
        still ? 1.0f
              : 1.0f - 0.85f * std::clamp(std::clamp(p.damp, 0.0f, 1.0f) * shape.dampScale, 0.0f, 1.0f);
    const double lfoStep = (kind == kestil::spacetype::cloud ? 0.17 : 0.31) / sr;
    const bool springing = kind == kestil::spacetype::spring && !still;
    const bool shimmering = kind == kestil::spacetype::shimmer && !still;
    const bool springOutput = kind == kestil::spacetype::spring;

    const float sizeGlide = orvo::onePoleCoefficient(2.0, sr);
    const float springLowFactor = orvo::onePoleCoefficient(4200.0, sr);
    const float springCutFactor = orvo::onePoleCoefficient(180.0, sr);
    const float shimmerCutFactor = orvo::onePoleCoefficient(300.0, sr);

    const float g = shape.diffusion;
    const float modDepth = shape.modDepth;
    const float msToSamples = (float)(sr / 1000.0);
    // gain = 10^(-3 L / (sr T)) = exp(lossPerSample * L)
    const float lossPerSample = (float)(-3.0 * std::log(10.0) / (sr * decay));
    const float wetStart = lastWet;
    const float wetStep = (p.wetGain - lastWet) / (float)numSamples;
    const float* const wetPerSample = p.wetPerSample;
    lastWet = wetPerSample != nullptr ? wetPerSample[numSamples - 1] : p.wetGain;

    std::array<float, 8> lineMsScaled{};
    std::array<float, 8> cloudDepth{};
    std::array<float, 8> lineMax{};
    for (size_t m = 0; m < 8; ++m)
    {
        lineMsScaled[m] = (float)lineMs[m] * msToSamples;
        cloudDepth[m] = (0.6f + 0.08f * (float)m) * modDepth;
        lineMax[m] = (float)line[m].size() - 4.0f;
    }

    const int shimmerLength = (int)shimmerBuffer.size();
    const float grainWidth = (float)(0.045 * sr);
    const double grainStep = 1.0 / (0.045 * sr);

    for (int i = 0; i < numSamples; ++i)
    {
        sizeNow += (sizeTarget - sizeNow) * sizeGlide;
        const float scale = std::min(2.2f, (float)(sizeNow * shape.sizeRange + shape.sizeBase));

        float x = still ? 0.0f : 0.5f * (sendLeft[i] + sendRight[i]);
        if (!std::isfinite(x)) // one bad sample must not poison the room for good
            x = 0.0f;

        if (springing)
        {
            for (size_t a = 0; a < 12; ++a)
            {
                const float y = -0.62f * x + springIn[a] + 0.62f * springOut[a];
                springIn[a] = x;
                springOut[a] = y;
                x = y;
            }
        }

        if (shimmering)
        {
            shimmerBuffer[(size_t)shimmerIndex] = shimmerFeed;
            float z = 0.0f;
            for (int grain = 0; grain < 2; ++grain)
            {
                double q = shimmerPhase + 0.5 * grain;
                q -= std::floor(q);
                const float delay = (float)((1.0 - q) * grainWidth + 2.0);
                const float window = 1.0f - std::abs(2.0f * (float)q - 1.0f);
                z += window * readBehind(shimmerBuffer, shimmerIndex, delay);
            }
            if (++shimmerIndex >= shimmerLength)
                shimmerIndex = 0;
            shimmerPhase += grainStep;
            if (shimmerPhase >= 1.0)
                shimmerPhase -= 1.0;
            shimmerLowCut += (z - shimmerLowCut) * shimmerCutFactor;
            z = (z - shimmerLowCut) * 0.55f;
            x += kestil::softCurve(z);
        }

        // Pre-delay: with 0 samples the sample just written is read straight back.
        preDelay[(size_t)preDelayIndex] = x;
        int readIndex = preDelayIndex - preSamples;
        if (readIndex < 0)
            readIndex += preLength;
        float e = preDelay[(size_t)readIndex];
        if (++preDelayIndex >= preLength)
            preDelayIndex = 0;

        for (auto& d : diffuser)
        {
            const float v = d.buffer[(size_t)d.index];
            const float y = -g * e + v;
            d.buffer[(size_t)d.index] = e + g * y;
            if (++d.index >= d.length)
                d.index = 0;
            e = y;
        }

        const float phase = (float)(twoPi * lfoPhase);
        const float m1 = std::sin(phase);
        const float m2 = std::sin(1.53f * phase + 1.1f);
        lfoPhase += lfoStep;
        if (lfoPhase >= 1.0)
            lfoPhase -= 1.0;

        std::array<float, 8> o;
        for (size_t m = 0; m < 8; ++m)
        {
            float length = lineMsScaled[m] * scale;
            if (kind == kestil::spacetype::cloud)
                length += cloudDepth[m] * ((m & 1) ? m1 : m2);
            else if (m == 0)
                length += modDepth * m1;
            else if (m == 5)
                length += modDepth * m2;
            length = std::clamp(length, 2.0f, lineMax[m]);
            // A held tail is read at whole samples: reading between samples would low-pass it on
            // every pass, and the "frozen" room would slowly lose its highs and its level.
            if (still)
                length = std::round(length);

            const float r = readBehind(line[m], lineIndex[m], length);
            lineDamp[m] += (r - lineDamp[m]) * dampFactor;
            const float gain = still ? 1.0f : std::exp(lossPerSample * length);
            o[m] = lineDamp[m] * gain;
        }

        // 8 x 8 Hadamard in three butterfly stages (natural order), then 1/sqrt(8).
        std::array<float, 8> h = o;
        for (size_t span = 1; span < 8; span <<= 1)
            for (size_t base = 0; base < 8; base += span << 1)
                for (size_t k = base; k < base + span; ++k)
                {
                    const float a = h[k];
                    const float b = h[k + span];
                    h[k] = a + b;
                    h[k + span] = a - b;
                }

        constexpr float norm = 0.35355338f;
        const float inject = 0.35f * e;
        for (size_t m = 0; m < 8; ++m)
        {
            auto& buffer = line[m];
            buffer[(size_t)lineIndex[m]] = norm * h[m] + ((m & 1) ? -inject : inject);
            if (++lineIndex[m] >= (int)buffer.size())
                lineIndex[m] = 0;
        }

        float left = 0.3f * (o[0] + o[2] + o[4] + o[6]);
        float right = 0.3f * (o[1] + o[3] + o[5] + o[7]);

        if (springOutput)
        {
            const float mid = 0.5f * (left + right);
            const float side = 0.5f * (left - right);
            springLow += (mid - springLow) * springLowFactor;
            springBand += (springLow - springBand) * springCutFactor;
            const float band = (springLow - springBand) * 1.4f;
            left = band + 0.5f * side;
            right = band - 0.5f * side;
        }

        shimmerFeed = 0.5f * (left + right);
        const float wet = wetPerSample != nullptr ? wetPerSample[i] : wetStart + wetStep * (float)(i + 1);
        outLeft[i] += left * wet;
        outRight[i] += right * wet;
    }
}

} // namespace orvo
