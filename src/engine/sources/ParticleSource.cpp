#include "engine/sources/ParticleSource.h"

#include "engine/RatioSets.h"
#include "params/CharacterCurves.h"

#include <algorithm>
#include <cmath>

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

/** Adds samples [from, to) of a grain into the buffers. The sine and the Hann window are run as
    rotations seeded once per stretch, so a grain costs a few multiply-adds per sample. */
void renderGrain(Grain& g, int from, int to, float* left, float* right) noexcept
{
    const int n = std::min(to - from, g.length - g.age);
    if (!g.active || n <= 0)
        return;
    // Seeds from the inline sine (a cosine is the sine a quarter cycle on), in cycles.
    const double windowCycles = 1.0 / g.length;
    const double toneCos = sinCycles(g.increment + 0.25), toneSin = sinCycles(g.increment);
    const double winCos = sinCycles(windowCycles + 0.25), winSin = sinCycles(windowCycles);
    const double windowAt = windowCycles * g.age;

    // Four phasors a sample apart, each turning four samples at a time: four short chains of
    // multiply-adds instead of one long one, which the processor runs side by side.
    constexpr int lanes = 4;
    double s[lanes], c[lanes], ws[lanes], wc[lanes];
    s[0] = sinCycles(g.phase);
    c[0] = sinCycles(g.phase + 0.25);
    ws[0] = sinCycles(windowAt);
    wc[0] = sinCycles(windowAt + 0.25);
    for (int k = 1; k < lanes; ++k)
    {
        s[k] = s[k - 1] * toneCos + c[k - 1] * toneSin;
        c[k] = c[k - 1] * toneCos - s[k - 1] * toneSin;
        ws[k] = ws[k - 1] * winCos + wc[k - 1] * winSin;
        wc[k] = wc[k - 1] * winCos - ws[k - 1] * winSin;
    }
    // The turn by four samples, as the one-sample turn squared twice.
    double toneCos4 = toneCos * toneCos - toneSin * toneSin, toneSin4 = 2.0 * toneSin * toneCos;
    toneSin4 = 2.0 * toneSin4 * toneCos4;
    toneCos4 = 2.0 * toneCos4 * toneCos4 - 1.0;
    double winCos4 = winCos * winCos - winSin * winSin, winSin4 = 2.0 * winSin * winCos;
    winSin4 = 2.0 * winSin4 * winCos4;
    winCos4 = 2.0 * winCos4 * winCos4 - 1.0;
    const double gl = g.gainLeft, gr = g.gainRight;

    // The four lanes as two pairs of doubles, element by element the same arithmetic as one lane
    // at a time, written as vectors because the compiler, short of registers, would not.
    Doubles2 vs[2], vc[2], vws[2], vwc[2];
    for (int h = 0; h < 2; ++h)
    {
        vs[h] = Doubles2{s[2 * h], s[2 * h + 1]};
        vc[h] = Doubles2{c[2 * h], c[2 * h + 1]};
        vws[h] = Doubles2{ws[2 * h], ws[2 * h + 1]};
        vwc[h] = Doubles2{wc[2 * h], wc[2 * h + 1]};
    }
    const Doubles2 half = {0.5, 0.5};
    const int end = from + n;
    int i = from;
    for (; i + lanes <= end; i += lanes)
    {
        for (int h = 0; h < 2; ++h)
        {
            const Doubles2 v = vs[h] * (half - half * vwc[h]);
            const Doubles2 l = v * gl, r = v * gr;
            left[i + 2 * h] += (float)l[0];
            left[i + 2 * h + 1] += (float)l[1];
            right[i + 2 * h] += (float)r[0];
            right[i + 2 * h + 1] += (float)r[1];
            const Doubles2 s1 = vs[h] * toneCos4 + vc[h] * toneSin4;
            vc[h] = vc[h] * toneCos4 - vs[h] * toneSin4;
            vs[h] = s1;
            const Doubles2 ws1 = vws[h] * winCos4 + vwc[h] * winSin4;
            vwc[h] = vwc[h] * winCos4 - vws[h] * winSin4;
            vws[h] = ws1;
        }
    }
    for (int h = 0; h < 2; ++h)
        for (int k = 0; k < 2; ++k)
        {
            s[2 * h + k] = vs[h][k];
            wc[2 * h + k] = vwc[h][k];
        }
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
} // namespace

int ParticleSource::render(std::array<Grain, kGrainSlots>& grains, const SourceBlock& b,
                           const ParticleField& field, RandomStream& random) noexcept
{
    const double perSecond = grainsPerSecond(b.c1, b.density);
    const float birthChance = (float)(perSecond / b.sampleRate);
    const int length = lengthSamples(b.c2, b.sampleRate);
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
        const double ratio = getBentRatio(field.ratioSet, place, field.spread);
        const double frequency =
            field.locked ? b.frequency[i] * ratio / field.placeRatio : ratio * field.unlockedScale;
        if (!(frequency < topFrequency))
            continue;

        Grain& g = grains[slot];
        renderGrain(g, cursor[slot], i, b.left, b.right); // the ending grain's last samples
        const float pan = scatter * random.bipolar();
        const double amplitude = (0.55 + 0.45 * random.uniform()) * amplitudeScale;
        g.active = true;
        g.phase = 0.0;
        g.increment = frequency * invRate;
        g.age = 0;
        g.length = length;
        g.gainLeft = (float)(amplitude * (pan <= 0.0f ? 1.0f : 1.0f - pan));
        g.gainRight = (float)(amplitude * (pan >= 0.0f ? 1.0f : 1.0f + pan));
        cursor[slot] = i;
        ++born;
    }

    for (size_t slot = 0; slot < grains.size(); ++slot)
        if (grains[slot].active)
            renderGrain(grains[slot], cursor[slot], b.count, b.left, b.right);
    return born;
}

} // namespace orvo::kestil
