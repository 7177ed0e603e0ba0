#include "engine/master/SpaceReverb.h"

#include "engine/OnePole.h"

#include "engine/SoftCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvo
{
namespace
{
constexpr double twoPi = 6.283185307179586;

/** Reads a circular buffer `delay` samples behind `writeIndex`, between samples. */
float readBehind(const float* buffer, int size, int writeIndex, float delay) noexcept
{
    // The delay never reaches the buffer's length, so one wrap is enough.
    float pos = (float)writeIndex - delay;
    if (pos < 0.0f)
        pos += (float)size;
    int i0 = (int)pos;
    const float frac = pos - (float)i0;
    if (i0 >= size)
        i0 -= size;
    const int i1 = i0 + 1 >= size ? 0 : i0 + 1;
    return buffer[i0] + (buffer[i1] - buffer[i0]) * frac;
}

/** exp(y) for the small exponents of a line's wobble around its settled length (|y| < 0.1): the
    series to the fourth power is within 1e-8 of std::exp there. */
inline float expSmall(float y) noexcept
{
    return 1.0f + y * (1.0f + y * 0.5f * (1.0f + y * (1.0f / 3.0f) * (1.0f + y * 0.25f)));
}

// Four lines side by side in one register (SSE2 on x86-64, NEON on ARM). Written as vectors rather
// than left to the compiler: it ran the eight lines' index arithmetic and wobble one at a time.
// Every operation below is the scalar one element by element, so the room's output is unchanged.
typedef float Floats4 __attribute__((vector_size(16)));
typedef int Ints4 __attribute__((vector_size(16)));

inline Floats4 splat(float x) noexcept
{
    return Floats4{x, x, x, x};
}

inline Floats4 expSmall(Floats4 y) noexcept
{
    return 1.0f + y * (1.0f + y * 0.5f * (1.0f + y * (1.0f / 3.0f) * (1.0f + y * 0.25f)));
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
    gainScale = -1.0f;
    springIn.fill(0.0f);
    springOut.fill(0.0f);
    springLow = springBand = 0.0f;
    std::fill(shimmerBuffer.begin(), shimmerBuffer.end(), 0.0f);
    shimmerIndex = 0;
    shimmerPhase = 0.0;
    shimmerFeed = 0.0f;
    shimmerLowCut = 0.0f;
}

bool SpaceReverb::holdsOnlyBelow(float level) const noexcept
{
    const auto quiet = [level](const auto& values)
    {
        for (const float x : values)
            if (!(std::abs(x) <= level))
                return false;
        return true;
    };
    if (!quiet(preDelay) || !quiet(lineDamp) || !quiet(springIn) || !quiet(springOut) ||
        !quiet(shimmerBuffer))
        return false;
    for (const auto& d : diffuser)
        if (!quiet(d.buffer))
            return false;
    for (const auto& l : line)
        if (!quiet(l))
            return false;
    return std::abs(springLow) <= level && std::abs(springBand) <= level && std::abs(shimmerFeed) <= level &&
           std::abs(shimmerLowCut) <= level;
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

    // Each line's loss at its settled length changes only with the size and the decay; the wobble
    // around that length is a small factor on top (expSmall).
    if (lossPerSample != gainLoss)
    {
        gainLoss = lossPerSample;
        gainScale = -1.0f;
    }

    // The two LFOs turn as rotating phasors, set afresh from the phase at the start of every block
    // and whenever the phase wraps (the second one jumps there, as it always has).
    const double lfoTurn = twoPi * lfoStep;
    const double turnCos1 = std::cos(lfoTurn);
    const double turnSin1 = std::sin(lfoTurn);
    const double turnCos2 = std::cos(1.53 * lfoTurn);
    const double turnSin2 = std::sin(1.53 * lfoTurn);
    double sin1 = 0.0, cos1 = 1.0, sin2 = 0.0, cos2 = 1.0;
    const auto seedLfo = [&]
    {
        const double phase = twoPi * lfoPhase;
        sin1 = std::sin(phase);
        cos1 = std::cos(phase);
        sin2 = std::sin(1.53 * phase + 1.1);
        cos2 = std::cos(1.53 * phase + 1.1);
    };
    seedLfo();

    std::array<float, 8> lineMsScaled{};
    std::array<float, 8> wobble1{}; // depth of the first LFO on each line's length, in samples
    std::array<float, 8> wobble2{};
    for (size_t m = 0; m < 8; ++m)
    {
        lineMsScaled[m] = (float)lineMs[m] * msToSamples;
        if (kind == kestil::spacetype::cloud)
            ((m & 1) ? wobble1 : wobble2)[m] = (0.6f + 0.08f * (float)m) * modDepth;
    }
    if (kind != kestil::spacetype::cloud)
    {
        wobble1[0] = modDepth;
        wobble2[5] = modDepth;
    }

    // Lines 0-3 in the first register of each pair, 4-7 in the second. The state lives in locals:
    // as members, every write into a line could change them as far as the compiler knows.
    float* lineData[8];
    float lossGain[8];
    std::copy(settledGain.begin(), settledGain.end(), lossGain);
    Floats4 msScaled[2], wobbleA[2], wobbleB[2], maxLength[2], sizeF[2], damp[2], gainNow[2];
    Ints4 lineAt[2], sizeI[2];
    for (int h = 0; h < 2; ++h)
        for (int k = 0; k < 4; ++k)
        {
            const size_t m = (size_t)(4 * h + k);
            lineData[m] = line[m].data();
            msScaled[h][k] = lineMsScaled[m];
            wobbleA[h][k] = wobble1[m];
            wobbleB[h][k] = wobble2[m];
            maxLength[h][k] = (float)line[m].size() - 4.0f;
            sizeI[h][k] = (int)line[m].size();
            sizeF[h][k] = (float)sizeI[h][k];
            damp[h][k] = lineDamp[m];
            gainNow[h][k] = lossGain[m];
            lineAt[h][k] = lineIndex[m];
        }
    float size = sizeNow;
    float lossScale = gainScale;
    float* diffuserData[4];
    int diffuserAt[4], diffuserLength[4];
    for (size_t d = 0; d < 4; ++d)
    {
        diffuserData[d] = diffuser[d].buffer.data();
        diffuserAt[d] = diffuser[d].index;
        diffuserLength[d] = diffuser[d].length;
    }

    const int shimmerLength = (int)shimmerBuffer.size();
    const float grainWidth = (float)(0.045 * sr);
    const double grainStep = 1.0 / (0.045 * sr);

    for (int i = 0; i < numSamples; ++i)
    {
        size += (sizeTarget - size) * sizeGlide;
        const float scale = std::min(2.2f, (float)(size * shape.sizeRange + shape.sizeBase));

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
                z += window * readBehind(shimmerBuffer.data(), shimmerLength, shimmerIndex, delay);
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

        for (int d = 0; d < 4; ++d)
        {
            const float v = diffuserData[d][diffuserAt[d]];
            const float y = -g * e + v;
            diffuserData[d][diffuserAt[d]] = e + g * y;
            if (++diffuserAt[d] >= diffuserLength[d])
                diffuserAt[d] = 0;
            e = y;
        }

        const float m1 = (float)sin1;
        const float m2 = (float)sin2;
        lfoPhase += lfoStep;
        if (lfoPhase >= 1.0)
        {
            lfoPhase -= 1.0;
            seedLfo();
        }
        else
        {
            const double s1 = sin1 * turnCos1 + cos1 * turnSin1;
            cos1 = cos1 * turnCos1 - sin1 * turnSin1;
            sin1 = s1;
            const double s2 = sin2 * turnCos2 + cos2 * turnSin2;
            cos2 = cos2 * turnCos2 - sin2 * turnSin2;
            sin2 = s2;
        }

        if (scale != lossScale && !still)
        {
            lossScale = scale;
            for (size_t m = 0; m < 8; ++m)
                lossGain[m] = std::exp(lossPerSample * (lineMsScaled[m] * scale));
            for (int h = 0; h < 2; ++h)
                for (int k = 0; k < 4; ++k)
                    gainNow[h][k] = lossGain[4 * h + k];
        }

        Floats4 o[2];
        for (int h = 0; h < 2; ++h)
        {
            const Floats4 settled = msScaled[h] * scale;
            // One of the two wobbles is zero for every line (adding 0 leaves the length exact).
            Floats4 length = settled + wobbleA[h] * m1 + wobbleB[h] * m2;
            length = length < splat(2.0f) ? splat(2.0f) : (maxLength[h] < length ? maxLength[h] : length);
            // A held tail is read at whole samples: reading between samples would low-pass it on
            // every pass, and the "frozen" room would slowly lose its highs and its level.
            if (still)
                for (int k = 0; k < 4; ++k)
                    length[k] = std::round(length[k]);

            // The delay never reaches the line's length, so one wrap is enough.
            Floats4 pos = __builtin_convertvector(lineAt[h], Floats4) - length;
            pos = pos < splat(0.0f) ? pos + sizeF[h] : pos;
            Ints4 at0 = __builtin_convertvector(pos, Ints4);
            const Floats4 frac = pos - __builtin_convertvector(at0, Floats4);
            at0 = at0 >= sizeI[h] ? at0 - sizeI[h] : at0;
            Ints4 at1 = at0 + 1;
            at1 = at1 >= sizeI[h] ? Ints4{} : at1;

            // The indices go through memory once, rather than being pulled out of the registers
            // one lane at a time.
            alignas(16) int from0[4], from1[4];
            std::memcpy(from0, &at0, sizeof(from0));
            std::memcpy(from1, &at1, sizeof(from1));
            const float* const* const data = lineData + 4 * h;
            const Floats4 r0{data[0][from0[0]], data[1][from0[1]], data[2][from0[2]], data[3][from0[3]]};
            const Floats4 r1{data[0][from1[0]], data[1][from1[1]], data[2][from1[2]], data[3][from1[3]]};
            const Floats4 r = r0 + (r1 - r0) * frac;
            damp[h] += (r - damp[h]) * dampFactor;
            o[h] = still ? damp[h] : damp[h] * (gainNow[h] * expSmall(lossPerSample * (length - settled)));
        }

        // 8 x 8 Hadamard in three butterfly stages (natural order), then 1/sqrt(8). Subtracting is
        // adding the negation, so the signs ride in as factors of +-1 and nothing rounds otherwise.
        const Floats4 alternate{1.0f, -1.0f, 1.0f, -1.0f};
        const Floats4 pairs{1.0f, 1.0f, -1.0f, -1.0f};
        Floats4 b[2];
        for (int h = 0; h < 2; ++h)
        {
            const Floats4 a = __builtin_shufflevector(o[h], o[h], 0, 0, 2, 2) +
                              __builtin_shufflevector(o[h], o[h], 1, 1, 3, 3) * alternate;
            b[h] =
                __builtin_shufflevector(a, a, 0, 1, 0, 1) + __builtin_shufflevector(a, a, 2, 3, 2, 3) * pairs;
        }
        const Floats4 hadamard[2] = {b[0] + b[1], b[0] - b[1]};

        constexpr float norm = 0.35355338f;
        const Floats4 inject = (0.35f * e) * alternate;
        for (int h = 0; h < 2; ++h)
        {
            const Floats4 feed = norm * hadamard[h] + inject;
            for (int k = 0; k < 4; ++k)
                lineData[4 * h + k][lineAt[h][k]] = feed[k];
            lineAt[h] += 1;
            lineAt[h] = lineAt[h] >= sizeI[h] ? Ints4{} : lineAt[h];
        }

        float left = 0.3f * (o[0][0] + o[0][2] + o[1][0] + o[1][2]);
        float right = 0.3f * (o[0][1] + o[0][3] + o[1][1] + o[1][3]);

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
    for (int h = 0; h < 2; ++h)
        for (int k = 0; k < 4; ++k)
        {
            lineIndex[(size_t)(4 * h + k)] = lineAt[h][k];
            lineDamp[(size_t)(4 * h + k)] = damp[h][k];
        }
    std::copy(lossGain, lossGain + 8, settledGain.begin());
    for (size_t d = 0; d < 4; ++d)
        diffuser[d].index = diffuserAt[d];
    sizeNow = size;
    gainScale = lossScale;
}

} // namespace orvo
