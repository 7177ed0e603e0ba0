#include "engine/sources/PulseSource.h"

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

void PulseSource::render(PulseState& s, const SourceBlock& b, RandomStream& random) noexcept
{
    const double dropsPerSecond = rate(b.c1, b.density);
    const double clockStep = dropsPerSecond / b.sampleRate;
    const float mask = b.c3;
    const int longest = (int)(0.2 * b.sampleRate);
    int dropLength = std::min((int)(b.sampleRate / dropsPerSecond * duty(b.c2)), longest);
    if (dropLength < 2)
        dropLength = 2;
    const double invRate = 1.0 / b.sampleRate;

    for (int i = 0; i < b.count; ++i)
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

        float out = 0.0f;
        if (s.index < s.length)
        {
            // A raised cosine: cos(2 pi x) is the sine a quarter cycle on.
            const double window = 0.5 - 0.5 * sinCycles((double)s.index / s.length + 0.25);
            out = (float)(sinWrapped(s.tonePhase) * window);
            s.tonePhase = advancePhase(s.tonePhase, b.frequency[i] * invRate);
            ++s.index;
        }
        b.left[i] = b.right[i] = out;
    }
}

} // namespace orvo::kestil
