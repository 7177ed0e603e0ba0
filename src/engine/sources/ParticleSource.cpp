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
    double s = sinCycles(g.phase), c = sinCycles(g.phase + 0.25);
    const double windowAt = windowCycles * g.age;
    double ws = sinCycles(windowAt), wc = sinCycles(windowAt + 0.25);
    const double gl = g.gainLeft, gr = g.gainRight;

    for (int i = from; i < from + n; ++i)
    {
        const double v = s * (0.5 - 0.5 * wc);
        left[i] += (float)(v * gl);
        right[i] += (float)(v * gr);
        const double s1 = s * toneCos + c * toneSin;
        c = c * toneCos - s * toneSin;
        s = s1;
        const double ws1 = ws * winCos + wc * winSin;
        wc = wc * winCos - ws * winSin;
        ws = ws1;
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
