#include "engine/master/Bowl.h"

#include "engine/OnePole.h"
#include "engine/Draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace orvo::kestil
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr int chunkLength = 32;
// Far above any state a strike, bow or song can build, even at the longest ring and lowest mode.
constexpr float runaway = 1.0e5f;
// How long a partial takes to fade in or out as it crosses the edge of hearing or of the band:
// switched at once, its ringing would stop (or start from what it held) in a single step.
constexpr double partialFadeSeconds = 0.005;
typedef float Floats4 __attribute__((vector_size(16)));

/** Four partials side by side: their gains, resonator coefficients, pans and states. */
struct PartialPack
{
    Floats4 strikeGain{}, bowGain{}, singGain{}, coef{}, coef2{}, r2{}, panL{}, panR{};
    Floats4 y1{}, y2{}, d1{}, d2{};
    Floats4 share{}, shareStep{}; // while a partial fades: its share before the chunk, and per sample
    int first = 0;                // the pack's first partial
};

/** A chunk's excitations, one value per sample each. */
struct Excitation
{
    const float* strike;
    const float* bow;
    const float* sing;
    int n;
    float mixPartner;
};

/** Adds each sample's lanes into out one by one, pack by pack in partial order, as summing one
    partial at a time would round. Four samples go at once: their lanes are turned so that one
    vector holds one lane of four samples, and the adds run across samples instead of along a
    single sample's chain. */
template <int P> void sumLanes(const Floats4 (&lanes)[P][chunkLength], int n, float* out) noexcept
{
    int s = 0;
    for (; s + 4 <= n; s += 4)
    {
        Floats4 sum;
        std::memcpy(&sum, out + s, sizeof(sum));
        for (int q = 0; q < P; ++q)
        {
            const Floats4 a = lanes[q][s], b = lanes[q][s + 1], c = lanes[q][s + 2], d = lanes[q][s + 3];
            const Floats4 ab01 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
            const Floats4 ab23 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
            const Floats4 cd01 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
            const Floats4 cd23 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
            sum += __builtin_shufflevector(ab01, cd01, 0, 1, 4, 5);
            sum += __builtin_shufflevector(ab01, cd01, 2, 3, 6, 7);
            sum += __builtin_shufflevector(ab23, cd23, 0, 1, 4, 5);
            sum += __builtin_shufflevector(ab23, cd23, 2, 3, 6, 7);
        }
        std::memcpy(out + s, &sum, sizeof(sum));
    }
    for (; s < n; ++s)
    {
        float sum = out[s];
        for (int q = 0; q < P; ++q)
        {
            const Floats4 l = lanes[q][s];
            sum = ((sum + l[0]) + l[1] + l[2]) + l[3];
        }
        out[s] = sum;
    }
}

/** Rings P packs through the chunk, all of them at each sample: each resonator waits on its own
    last output, and side by side the packs fill that wait with each other's work. The lanes are
    summed into the outputs after (sumLanes). */
template <int P, bool Fading>
void ringPacks(PartialPack* packs, const Excitation& e, float* outL, float* outR) noexcept
{
    const Floats4 low = Floats4{} - runaway;
    const Floats4 high = Floats4{} + runaway;
    const Floats4 mix = Floats4{} + e.mixPartner;
    PartialPack p[P];
    for (int q = 0; q < P; ++q)
        p[q] = packs[q];
    Floats4 lanesL[P][chunkLength], lanesR[P][chunkLength];
    for (int s = 0; s < e.n; ++s)
    {
        for (int q = 0; q < P; ++q)
        {
            const Floats4 u =
                p[q].strikeGain * e.strike[s] + p[q].bowGain * e.bow[s] + p[q].singGain * e.sing[s];
            // Coefficients that jump every few samples (a host automating the bowl on tiny blocks)
            // can pump energy into a two-pole resonator; a runaway is held finite here and
            // silenced after the chunk, instead of growing into inf and NaN.
            Floats4 y = u + p[q].coef * p[q].y1 - p[q].r2 * p[q].y2;
            y = y < low ? low : y;
            y = high < y ? high : y;
            Floats4 d = u + p[q].coef2 * p[q].d1 - p[q].r2 * p[q].d2;
            d = d < low ? low : d;
            d = high < d ? high : d;
            p[q].y2 = p[q].y1;
            p[q].y1 = y;
            p[q].d2 = p[q].d1;
            p[q].d1 = d;
            Floats4 out = y + mix * (d - y);
            if constexpr (Fading)
                out *= p[q].share + p[q].shareStep * (float)(s + 1);
            lanesL[q][s] = out * p[q].panL;
            lanesR[q][s] = out * p[q].panR;
        }
    }
    for (int q = 0; q < P; ++q)
        packs[q] = p[q];
    sumLanes<P>(lanesL, e.n, outL);
    sumLanes<P>(lanesR, e.n, outR);
}

constexpr std::array<Bowl::Ratios, 9> tables{{
    {0.5, 1.0, 1.183, 1.506, 2.0, 2.514, 2.662, 3.011, 4.166, 5.433, 6.796, 8.215, 9.65, 11.1, 12.6, 14.2},
    {1.0, 2.71, 5.15, 8.18, 11.9, 16.2, 21.1, 26.6, 32.6, 39.2, 46.4, 54.1, 62.4, 71.2, 80.6, 90.5},
    {1.0, 2.32, 4.25, 6.63, 9.38, 12.5, 16.0, 19.8, 24.0, 28.5, 33.3, 38.4, 43.9, 49.6, 55.7, 62.1},
    {1.0, 2.756, 5.404, 8.933, 13.344, 18.64, 24.81, 31.87, 39.81, 48.62, 58.32, 68.9, 80.36, 92.69, 105.9,
     120.0},
    {0.36, 1.0, 1.66, 2.48, 3.46, 4.61, 5.92, 7.4, 9.04, 10.84, 12.8, 14.93, 17.21, 19.66, 22.27, 25.04},
    {1.0, 2.5, 4.0, 5.0, 6.5, 8.5, 9.0, 10.0, 12.5, 13.0, 16.0, 17.0, 18.5, 20.0, 22.5, 25.0},
    {1.0, 1.52, 2.0, 2.31, 2.89, 3.2, 3.71, 4.13, 4.58, 5.09, 5.47, 6.02, 6.51, 7.12, 7.67, 8.33},
    {1.0, 1.593, 2.136, 2.296, 2.653, 2.918, 3.156, 3.501, 3.6, 3.652, 4.06, 4.154, 4.229, 4.601, 4.832,
     4.903},
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
}};
} // namespace

const Bowl::Ratios& Bowl::partials(int body) noexcept
{
    return tables[(size_t)std::clamp(body, 0, (int)tables.size() - 1)];
}

void Bowl::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    fadeStepLength = -1;
    level.prepare(sampleRate, 0.003);
    reset();
}

void Bowl::reset() noexcept
{
    levelPrimed = false;
    slots.fill({});
    partial.fill({});
    partialHz.fill(0.0f);
    coefficientsValid = false;
    sharesPrimed = false;
    fade = gain = gongGlide = bowNoise = 0.0f;
    ringing.store(false, std::memory_order_relaxed);
}

bool Bowl::strike(const ValueSet& values, int line, float velocity) noexcept
{
    if (line < 0 || line >= kNumLines || !isOn(values[pid::bowlOn]) ||
        !isOn(values[(size_t)lineParam(line, slot::on)]))
        return false;
    const float send = values[(size_t)(pid::aBowlSend + line)];
    if (!(send > 0.0f))
        return false;
    if ((int)std::lrint(values[pid::bowlBody]) == bowlbody::gong)
        gongGlide = 1.0f;
    return queueStrike(send * velocity * values[(size_t)lineParam(line, slot::level)] * 2.0f);
}

bool Bowl::queueStrike(float amplitude) noexcept
{
    for (auto& s : slots)
        if (s.countdown == 0)
        {
            s.amplitude = amplitude;
            s.length = 0;
            s.countdown = -1;
            return true;
        }
    return false;
}

float Bowl::getPartialFrequency(int i) const noexcept
{
    if (i < 0 || i >= maxPartials || !partial[(size_t)i].active)
        return 0.0f;
    return partialHz[(size_t)i];
}

void Bowl::process(const ValueSet& values, const ChunkInput& input, juce::Random& rng, float* dryLeft,
                   float* dryRight, float* spaceLeft, float* spaceRight, int numSamples) noexcept
{
    for (int offset = 0; offset < numSamples; offset += chunkLength)
        processChunk(values, input, rng, dryLeft, dryRight, spaceLeft, spaceRight, offset,
                     std::min(chunkLength, numSamples - offset));
}

void Bowl::processChunk(const ValueSet& values, const ChunkInput& input, juce::Random& rng, float* dryLeft,
                        float* dryRight, float* spaceLeft, float* spaceRight, int offset, int n) noexcept
{
    const double sr = sampleRate;
    const bool on = isOn(values[pid::bowlOn]);

    // 1. On/off fade; an off bowl that has faded out keeps its state frozen.
    if (n != fadeStepLength) // a division, and chunks are nearly always the same length
    {
        fadeStepLength = n;
        fadeStep = std::min(1.0f, (float)(n / (0.02 * sr)));
    }
    fade += ((on ? 1.0f : 0.0f) - fade) * fadeStep;
    const float gainStart = gain;
    gain = 0.5f * fade;
    level.setTarget(values[pid::bowlLevel]);
    if (!levelPrimed)
    {
        level.reset(level.getTarget());
        levelPrimed = true;
    }
    if (!on && fade <= 0.0001f)
    {
        levelPrimed = false;
        ringing.store(false, std::memory_order_relaxed);
        return;
    }

    // 2. Fundamental.
    const double f0 =
        isOn(values[pid::bowlTuned]) ? input.rootHz * input.tunedRatio : (double)values[pid::bowlHz];

    // 3. Modes, body and the GONG glide.
    const int modes = std::clamp((int)std::lrint(values[pid::bowlModes]), 1, maxPartials);
    const int body = (int)std::lrint(values[pid::bowlBody]);
    const Ratios& t =
        (body == bowlbody::field && input.fieldRatios != nullptr) ? *input.fieldRatios : partials(body);
    const double gamma = body == bowlbody::gong ? 1.0 - 0.03 * gongGlide : 1.0;

    // 4. Queued strikes start with the hammer's pulse length.
    int pulse = (int)(0.006 * sr * std::pow(0.025, (double)std::clamp(values[pid::bowlHammer], 0.0f, 1.0f)));
    if (pulse < 3)
        pulse = 2;
    for (auto& s : slots)
        if (s.countdown == -1)
            s.length = s.countdown = pulse;

    // 5. Coefficients, once per chunk.
    const double ringTime = values[pid::bowlDamp];
    const double brightExp = 1.6 * values[pid::bowlBright] + 0.3;
    const float doublet = values[pid::bowlDoublet];
    const double position = 0.12 + 0.38 * values[pid::bowlPosition];
    const float spread = values[pid::bowlSpread];
    const double nyquistLimit = 0.45 * sr;

    // The powers, exponentials and sines below are most of a chunk's cost and mostly give what
    // they gave last time: they run again only when one of their inputs moved.
    std::array<double, coefficientInputs> key{};
    std::copy(t.begin(), t.end(), key.begin());
    key[maxPartials + 0] = f0;
    key[maxPartials + 1] = gamma;
    key[maxPartials + 2] = (double)modes;
    key[maxPartials + 3] = ringTime;
    key[maxPartials + 4] = brightExp;
    key[maxPartials + 5] = (double)doublet;
    key[maxPartials + 6] = position;
    key[maxPartials + 7] = (double)spread;
    key[maxPartials + 8] = sr;
    const bool unchanged = coefficientsValid && key == coefficientKey;
    coefficientKey = key;
    coefficientsValid = true;
    for (int i = 0; i < maxPartials && !unchanged; ++i)
    {
        auto& p = partial[(size_t)i];
        const double fi = t[(size_t)i] * f0 * gamma;
        if (i >= modes)
        {
            p.y1 = p.y2 = p.d1 = p.d2 = 0.0f;
            p.active = p.wanted = false;
            p.share = 0.0f;
            partialHz[(size_t)i] = 0.0f;
            continue;
        }
        if (!(fi > 15.0 && fi < nyquistLimit))
        {
            // A partial leaving hearing or the band fades out on the coefficients it rang with.
            p.wanted = false;
            partialHz[(size_t)i] = 0.0f;
            continue;
        }
        const double ti =
            std::max(0.01, ringTime * std::pow(t[0] / std::max(t[(size_t)i], 1.0e-6), brightExp));
        const double r = std::exp(-6.9 / (ti * sr));
        const double theta = 2.0 * pi * fi / sr;
        const double f2 = std::min(fi * (1.0 + 0.004 * doublet * (i + 1)), nyquistLimit);
        const double theta2 = 2.0 * pi * f2 / sr;
        const double pos = std::abs(std::sin((i + 1) * pi * position)) / std::sqrt((double)(i + 1));
        const double sinTheta = std::sin(theta);

        p.coef = (float)(2.0 * r * std::cos(theta));
        p.r2 = (float)(r * r);
        p.coef2 = (float)(2.0 * r * std::cos(theta2));
        p.position = (float)pos;
        p.strikeGain = (float)(pos * sinTheta);
        p.bowGain = (float)(pos * sinTheta * std::sqrt(2.0 * (1.0 - r)));
        p.singGain = (float)(pos * 2.0 * (1.0 - r));
        float pan = (0.7f * (float)i / (float)modes + 0.3f) * spread;
        if ((i & 1) == 0)
            pan = -pan;
        pan = std::clamp(pan, -1.0f, 1.0f);
        p.panLeft = std::sqrt((1.0f - pan) * 0.5f);
        p.panRight = std::sqrt((1.0f + pan) * 0.5f);
        if (!p.active)
        {
            // A partial coming in starts from rest and fades in.
            p.y1 = p.y2 = p.d1 = p.d2 = 0.0f;
            p.share = 0.0f;
        }
        p.active = p.wanted = true;
        partialHz[(size_t)i] = (float)fi;
    }

    // Each ringing partial's share moves toward 1 while it is wanted, toward 0 while it is not; a
    // fresh bowl starts with every share where it belongs.
    const float shareMove = (float)(n / (partialFadeSeconds * sr));
    std::array<float, maxPartials> shareFrom{};
    bool fading = false;
    for (int i = 0; i < maxPartials; ++i)
    {
        auto& p = partial[(size_t)i];
        if (!p.active)
            continue;
        const float target = p.wanted ? 1.0f : 0.0f;
        if (!sharesPrimed)
            p.share = target;
        shareFrom[(size_t)i] = p.share;
        p.share =
            p.share < target ? std::min(target, p.share + shareMove) : std::max(target, p.share - shareMove);
        fading = fading || p.share != shareFrom[(size_t)i];
    }
    sharesPrimed = true;

    // 6. Excitations for the chunk, then each partial runs through the whole chunk.
    float strikeIn[chunkLength];
    float bowIn[chunkLength];
    float singIn[chunkLength];
    float outL[chunkLength] = {};
    float outR[chunkLength] = {};

    const float bowCoef = orvo::onePoleCoefficient(2500.0, sr);
    const float bowScale = std::min(1.0f, std::max(0.0f, input.bowDrive)) * values[pid::bowlBow] * 3.0f;
    const float sing = values[pid::bowlSing];
    for (int s = 0; s < n; ++s)
    {
        float e = 0.0f;
        for (auto& slot : slots)
            if (slot.countdown > 0)
            {
                e += slot.amplitude * (float)std::sin(pi * ((double)(slot.length - slot.countdown) + 0.5) /
                                                      (double)slot.length);
                --slot.countdown;
            }
        strikeIn[s] = e;

        bowNoise += (signedDraw(rng) - bowNoise) * bowCoef;
        bowIn[s] = bowNoise * bowScale;
        singIn[s] = input.sing != nullptr ? input.sing[offset + s] * sing : 0.0f;
    }

    const float mixPartner = 0.5f * std::clamp(doublet, 0.0f, 1.0f);
    // The partials four at a time, each lane the same arithmetic as one partial alone. A silent
    // lane (a partial not sounding) runs on zeros and keeps its own state untouched.
    std::array<PartialPack, maxPartials / 4> packs;
    int packCount = 0;
    for (int first = 0; first < maxPartials; first += 4)
    {
        PartialPack& pack = packs[(size_t)packCount];
        pack = PartialPack{};
        pack.first = first;
        bool any = false;
        for (int k = 0; k < 4; ++k)
        {
            const auto& p = partial[(size_t)(first + k)];
            if (!p.active)
                continue;
            any = true;
            pack.strikeGain[k] = p.strikeGain;
            pack.bowGain[k] = p.bowGain;
            pack.singGain[k] = p.singGain;
            pack.coef[k] = p.coef;
            pack.coef2[k] = p.coef2;
            pack.r2[k] = p.r2;
            pack.panL[k] = p.panLeft;
            pack.panR[k] = p.panRight;
            pack.y1[k] = p.y1;
            pack.y2[k] = p.y2;
            pack.d1[k] = p.d1;
            pack.d2[k] = p.d2;
            pack.share[k] = shareFrom[(size_t)(first + k)];
            pack.shareStep[k] = (p.share - shareFrom[(size_t)(first + k)]) / (float)n;
        }
        if (any)
            ++packCount;
    }
    const Excitation excitation{strikeIn, bowIn, singIn, n, mixPartner};
    const auto ring = [&](auto fadingNow)
    {
        switch (packCount)
        {
        case 1:
            ringPacks<1, fadingNow.value>(packs.data(), excitation, outL, outR);
            break;
        case 2:
            ringPacks<2, fadingNow.value>(packs.data(), excitation, outL, outR);
            break;
        case 3:
            ringPacks<3, fadingNow.value>(packs.data(), excitation, outL, outR);
            break;
        case 4:
            ringPacks<4, fadingNow.value>(packs.data(), excitation, outL, outR);
            break;
        default:
            break;
        }
    };
    if (fading)
        ring(std::true_type{});
    else
        ring(std::false_type{});
    for (int q = 0; q < packCount; ++q)
        for (int k = 0; k < 4; ++k)
        {
            const PartialPack& pack = packs[(size_t)q];
            auto& p = partial[(size_t)(pack.first + k)];
            if (!p.active)
                continue;
            const bool ranAway = std::max(std::abs(pack.y1[k]), std::abs(pack.d1[k])) >= runaway;
            p.y1 = ranAway ? 0.0f : pack.y1[k];
            p.y2 = ranAway ? 0.0f : pack.y2[k];
            p.d1 = ranAway ? 0.0f : pack.d1[k];
            p.d2 = ranAway ? 0.0f : pack.d2[k];
            if (!p.wanted && p.share <= 0.0f)
            {
                // Faded out: it rests until it is wanted again.
                p.active = false;
                p.y1 = p.y2 = p.d1 = p.d2 = 0.0f;
            }
        }

    // The level and the fade move across the chunk instead of stepping at its start.
    const float space = values[pid::bowlSpace];
    const float gainStep = (gain - gainStart) / (float)n;
    bool heard = false;
    for (int s = 0; s < n; ++s)
    {
        const float g = (gainStart + gainStep * (float)(s + 1)) * level.next();
        const float l = outL[s] * g;
        const float r = outR[s] * g;
        const int k = offset + s;
        dryLeft[k] += l;
        dryRight[k] += r;
        spaceLeft[k] += l * space;
        spaceRight[k] += r * space;
        heard = heard || std::abs(l) > 1.0e-6f || std::abs(r) > 1.0e-6f;
    }
    level.land();
    ringing.store(heard, std::memory_order_relaxed);

    // 7. A struck gong starts flat and rises to pitch.
    gongGlide *= (float)std::exp(-n / (0.4 * sr));
}

} // namespace orvo::kestil
