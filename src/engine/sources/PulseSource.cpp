#include "engine/sources/PulseSource.h"

#include "engine/WideLoops.h"
#include "params/CharacterCurves.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{

double PulseSource::rate(float c1, float density) noexcept
{
    return character::pulseRate(c1) * std::exp2(2.0 * density);
}

double PulseSource::duty(float c2) noexcept
{
    return character::pulseDuty(c2);
}

namespace
{
/** The drops' samples from what the clock left for them: a sine at each sample's tone phase under
    a raised cosine over the drop (cos(2 pi x) is the sine a quarter cycle on). No sample depends
    on another here, so they run side by side. */
KESTIL_LOOP_BODY void dropSamples(const double* tone, const double* index, const double* length, int n,
                                  float* __restrict left, float* __restrict right) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // A drop is at least two samples long; the 1 only keeps the silent samples' place finite.
        const double window = 0.5 - 0.5 * sinCycles(index[i] / std::max(length[i], 1.0) + 0.25);
        const float out = length[i] > 0.0 ? (float)(sinWrapped(tone[i]) * window) : 0.0f;
        left[i] = right[i] = out;
    }
}

KESTIL_LOOP_BODY void renderBody(PulseState& s, const SourceBlock& b, RandomStream& random) noexcept
{
    const double dropsPerSecond = PulseSource::rate(b.c1, b.density);
    const double clockStep = dropsPerSecond / b.sampleRate;
    const float mask = b.c3;
    const int longest = (int)(0.2 * b.sampleRate);
    int dropLength = std::min((int)(b.sampleRate / dropsPerSecond * PulseSource::duty(b.c2)), longest);
    if (dropLength < 2)
        dropLength = 2;
    const double invRate = 1.0 / b.sampleRate;

    // The clock and the drop in progress run sample by sample; each sample of a drop keeps its tone
    // phase and its place in the drop for the sines after (a length of 0 marks silence).
    constexpr int most = 64;
    double tone[most], index[most], length[most];
    for (int start = 0; start < b.count; start += most)
    {
        const int n = std::min(most, b.count - start);
        bool sounding = false;
        for (int k = 0; k < n; ++k)
        {
            s.clockPhase += clockStep;
            if (s.clockPhase >= 1.0)
            {
                s.clockPhase -= std::floor(s.clockPhase);
                if (random.uniform() >= mask)
                {
                    s.length = dropLength;
                    s.index = 0;
                    s.tonePhase = 0.0;
                }
            }
            tone[k] = 0.0;
            index[k] = 0.0;
            length[k] = 0.0;
            if (s.index < s.length)
            {
                tone[k] = s.tonePhase;
                index[k] = (double)s.index;
                length[k] = (double)s.length;
                s.tonePhase = advancePhase(s.tonePhase, b.frequency[start + k] * invRate);
                ++s.index;
                sounding = true;
            }
        }
        if (sounding)
            dropSamples(tone, index, length, n, b.left + start, b.right + start);
        else
        {
            std::fill(b.left + start, b.left + start + n, 0.0f);
            std::fill(b.right + start, b.right + start + n, 0.0f);
        }
    }
}

KESTIL_AVX2 void renderAvx2(PulseState& s, const SourceBlock& b, RandomStream& random) noexcept
{
    renderBody(s, b, random);
}

void renderPlain(PulseState& s, const SourceBlock& b, RandomStream& random) noexcept
{
    renderBody(s, b, random);
}
} // namespace

void PulseSource::render(PulseState& s, const SourceBlock& b, RandomStream& random) noexcept
{
    if (loopWidth() == LoopWidth::avx2)
        renderAvx2(s, b, random);
    else
        renderPlain(s, b, random);
}

} // namespace orvo::kestil
