#include "engine/sources/ParticleSource.h"

#include "engine/RatioSets.h"
#include "engine/WideLoops.h"
#include "params/CharacterCurves.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvo::kestil
{

double ParticleSource::grainsPerSecond(float c1, float density) noexcept
{
    return character::grainRate(c1) * std::exp2(3.0 * density);
}

int ParticleSource::lengthSamples(float c2, double sampleRate) noexcept
{
    const double seconds = character::grainSeconds(c2);
    return std::max(8, (int)(seconds * sampleRate));
}

namespace
{
typedef double Doubles2 __attribute__((vector_size(16)));
typedef double Doubles4 __attribute__((vector_size(32)));
typedef float Floats4 __attribute__((vector_size(16)));

/** Fixes a new grain's turns: its tone and window by one sample (from the inline sine; a cosine
    is the sine a quarter cycle on, in cycles) and by four (the one-sample turn squared twice). */
KESTIL_LOOP_BODY void setTurns(Grain& g) noexcept
{
    g.windowCycles = 1.0 / g.length;
    double turns[4];
    sinCycles4({g.increment + 0.25, g.increment, g.windowCycles + 0.25, g.windowCycles}, turns);
    g.toneCos = turns[0];
    g.toneSin = turns[1];
    g.winCos = turns[2];
    g.winSin = turns[3];
    g.toneCos4 = g.toneCos * g.toneCos - g.toneSin * g.toneSin;
    g.toneSin4 = 2.0 * g.toneSin * g.toneCos;
    g.toneSin4 = 2.0 * g.toneSin4 * g.toneCos4;
    g.toneCos4 = 2.0 * g.toneCos4 * g.toneCos4 - 1.0;
    g.winCos4 = g.winCos * g.winCos - g.winSin * g.winSin;
    g.winSin4 = 2.0 * g.winSin * g.winCos;
    g.winSin4 = 2.0 * g.winSin4 * g.winCos4;
    g.winCos4 = 2.0 * g.winCos4 * g.winCos4 - 1.0;
}

/** The sines a grain's stretch starts from: its tone and window, each as sine and cosine. */
KESTIL_LOOP_BODY void seedsOf(const Grain& g, double (&seeds)[4]) noexcept
{
    const double windowAt = g.windowCycles * g.age;
    sinCycles4({g.phase, g.phase + 0.25, windowAt, windowAt + 0.25}, seeds);
}

/** Adds samples [from, to) of a grain into the buffers. The sine and the Hann window are run as
    rotations seeded once per stretch (from `seeds`, seedsOf the grain as it stands at `from`), so a
    grain costs a few multiply-adds per sample. `Pack` holds
    two of the four lanes (SSE2) or all four (AVX2); each lane computes the same either way. */
template <typename Pack>
KESTIL_LOOP_BODY void renderGrain(Grain& g, int from, int to, float* left, float* right,
                                  const double (&seeds)[4]) noexcept
{
    const int n = std::min(to - from, g.length - g.age);
    if (!g.active || n <= 0)
        return;
    const double toneCos = g.toneCos, toneSin = g.toneSin, winCos = g.winCos, winSin = g.winSin;

    // Four phasors a sample apart, each turning four samples at a time: four short chains of
    // multiply-adds instead of one long one, which the processor runs side by side.
    constexpr int lanes = 4;
    double s[lanes], c[lanes], ws[lanes], wc[lanes];
    s[0] = seeds[0];
    c[0] = seeds[1];
    ws[0] = seeds[2];
    wc[0] = seeds[3];
    for (int k = 1; k < lanes; ++k)
    {
        s[k] = s[k - 1] * toneCos + c[k - 1] * toneSin;
        c[k] = c[k - 1] * toneCos - s[k - 1] * toneSin;
        ws[k] = ws[k - 1] * winCos + wc[k - 1] * winSin;
        wc[k] = wc[k - 1] * winCos - ws[k - 1] * winSin;
    }
    const double toneCos4 = g.toneCos4, toneSin4 = g.toneSin4, winCos4 = g.winCos4, winSin4 = g.winSin4;
    const double gl = g.gainLeft, gr = g.gainRight;

    // The four lanes as packs of doubles, element by element the same arithmetic as one lane at a
    // time, written as vectors because the compiler, short of registers, would not.
    constexpr int width = (int)(sizeof(Pack) / sizeof(double));
    constexpr int packs = lanes / width;
    Pack vs[packs], vc[packs], vws[packs], vwc[packs];
    static_assert(sizeof(vs) == sizeof(s));
    std::memcpy(vs, s, sizeof(vs));
    std::memcpy(vc, c, sizeof(vc));
    std::memcpy(vws, ws, sizeof(vws));
    std::memcpy(vwc, wc, sizeof(vwc));
    const Pack half = Pack{} + 0.5;
    const int end = from + n;
    int i = from;
    for (; i + lanes <= end; i += lanes)
    {
        for (int h = 0; h < packs; ++h)
        {
            const Pack v = vs[h] * (half - half * vwc[h]);
            const Pack l = v * gl, r = v * gr;
            if constexpr (width == 4)
            {
                // Four samples rounded to floats and added at once, each as one at a time would be.
                Floats4 outL, outR;
                std::memcpy(&outL, left + i, sizeof(outL));
                std::memcpy(&outR, right + i, sizeof(outR));
                outL += __builtin_convertvector(l, Floats4);
                outR += __builtin_convertvector(r, Floats4);
                std::memcpy(left + i, &outL, sizeof(outL));
                std::memcpy(right + i, &outR, sizeof(outR));
            }
            else
                for (int k = 0; k < width; ++k)
                {
                    left[i + width * h + k] += (float)l[k];
                    right[i + width * h + k] += (float)r[k];
                }
            const Pack s1 = vs[h] * toneCos4 + vc[h] * toneSin4;
            vc[h] = vc[h] * toneCos4 - vs[h] * toneSin4;
            vs[h] = s1;
            const Pack ws1 = vws[h] * winCos4 + vwc[h] * winSin4;
            vwc[h] = vwc[h] * winCos4 - vws[h] * winSin4;
            vws[h] = ws1;
        }
    }
    std::memcpy(s, vs, sizeof(vs));
    std::memcpy(wc, vwc, sizeof(vwc));
    for (int k = 0; i < end; ++i, ++k)
    {
        const double v = s[k] * (0.5 - 0.5 * wc[k]);
        left[i] += (float)(v * gl);
        right[i] += (float)(v * gr);
    }
    g.phase = wrapPhase(g.phase + g.increment * n);
    g.age += n;
    if (g.age >= g.length)
        g.active = false;
}

template <typename Pack>
KESTIL_LOOP_BODY int renderBody(std::array<Grain, kGrainSlots>& grains, const SourceBlock& b,
                                const ParticleField& field, RandomStream& random) noexcept
{
    const double perSecond = ParticleSource::grainsPerSecond(b.c1, b.density);
    const float birthChance = (float)(perSecond / b.sampleRate);
    const int length = ParticleSource::lengthSamples(b.c2, b.sampleRate);
    const float scatter = std::clamp(b.c3, 0.0f, 1.0f);
    const int scatterPlaces = character::scatterPlaces(scatter);
    const double amplitudeScale = 0.7 / std::sqrt(std::max(1.0, length * perSecond / b.sampleRate));
    const double topFrequency = 0.45 * b.sampleRate;
    const double invRate = 1.0 / b.sampleRate;

    std::fill(b.left, b.left + b.count, 0.0f);
    std::fill(b.right, b.right + b.count, 0.0f);

    // Each slot is rendered lazily up to its cursor; a slot is free at sample i once its grain
    // has ended by then, exactly as if every grain were stepped sample by sample.
    std::array<int, kGrainSlots> cursor{};
    // A grain is rendered from where it stood at the chunk's start or from its birth, so its
    // seeds are known before any of it is rendered: worked out together, the sines' long chains
    // overlap instead of each one holding up its grain.
    alignas(32) double seeds[kGrainSlots][4];
    for (size_t slot = 0; slot < grains.size(); ++slot)
        if (grains[slot].active)
            seedsOf(grains[slot], seeds[slot]);
    std::array<bool, kGrainSlots> bornHere{};
    double birthSeeds[4];
    {
        Grain newborn;
        newborn.phase = 0.0;
        newborn.age = 0;
        newborn.windowCycles = 1.0;
        seedsOf(newborn, birthSeeds);
    }
    const auto freeAt = [&](size_t slot, int i)
    {
        const Grain& g = grains[slot];
        return !g.active || cursor[slot] + (g.length - g.age) <= i;
    };

    int born = 0;
    for (int i = 0; i < b.count; ++i)
    {
        if (!(random.uniform() < birthChance))
            continue;
        size_t slot = 0;
        while (slot < grains.size() && !freeAt(slot, i))
            ++slot;
        if (slot == grains.size())
            continue;

        const int offset = random.below((uint32_t)(2 * scatterPlaces + 1)) - scatterPlaces;
        const int place = std::max(1, field.place + offset);
        const double ratio = getBentRatio(field.ratioSet, place, field.spread, field.scale);
        const double frequency =
            field.locked ? b.frequency[i] * ratio / field.placeRatio : ratio * field.unlockedScale;
        if (!(frequency < topFrequency))
            continue;

        Grain& g = grains[slot];
        // the ending grain's last samples
        renderGrain<Pack>(g, cursor[slot], i, b.left, b.right, bornHere[slot] ? birthSeeds : seeds[slot]);
        const float pan = scatter * random.bipolar();
        const double amplitude = (0.55 + 0.45 * random.uniform()) * amplitudeScale;
        g.active = true;
        g.phase = 0.0;
        g.increment = frequency * invRate;
        g.age = 0;
        g.length = length;
        g.gainLeft = (float)(amplitude * (pan <= 0.0f ? 1.0f : 1.0f - pan));
        g.gainRight = (float)(amplitude * (pan >= 0.0f ? 1.0f : 1.0f + pan));
        setTurns(g);
        cursor[slot] = i;
        bornHere[slot] = true;
        ++born;
    }

    for (size_t slot = 0; slot < grains.size(); ++slot)
        if (grains[slot].active)
            renderGrain<Pack>(grains[slot], cursor[slot], b.count, b.left, b.right,
                              bornHere[slot] ? birthSeeds : seeds[slot]);
    return born;
}

KESTIL_AVX2 int renderAvx2(std::array<Grain, kGrainSlots>& grains, const SourceBlock& b,
                           const ParticleField& field, RandomStream& random) noexcept
{
    return renderBody<Doubles4>(grains, b, field, random);
}

int renderPlain(std::array<Grain, kGrainSlots>& grains, const SourceBlock& b, const ParticleField& field,
                RandomStream& random) noexcept
{
    return renderBody<Doubles2>(grains, b, field, random);
}
} // namespace

int ParticleSource::render(std::array<Grain, kGrainSlots>& grains, const SourceBlock& b,
                           const ParticleField& field, RandomStream& random) noexcept
{
    return loopWidth() == LoopWidth::avx2 ? renderAvx2(grains, b, field, random)
                                          : renderPlain(grains, b, field, random);
}

} // namespace orvo::kestil
