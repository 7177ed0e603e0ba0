#include "engine/sources/SineSource.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{

void SineSource::strike(SourceState& state, float click) noexcept
{
    if (!(click > 0.01f))
        return;
    state.main.carrierPhase = 0.0;
    state.twin.carrierPhase = 0.0;
    state.clickAmount = click;
}

namespace
{
// The partials come from Chebyshev polynomials of the sine itself, so WARMTH adds the octave
// and the twelfth without a second oscillator; the divisor keeps the peak level.
inline double warm(double s, double warmth, double norm) noexcept
{
    if (warmth <= 0.0)
        return s;
    return (s + warmth * (0.25 * (2.0 * s * s - 1.0) + 0.12 * (4.0 * s * s * s - 3.0 * s))) * norm;
}
} // namespace

void SineSource::render(SourceState& state, const SourceBlock& b) noexcept
{
    const double warmth = b.c2;
    const double norm = warmth > 0.0 ? 1.0 / (1.0 + 0.37 * warmth) : 1.0;
    const double invRate = 1.0 / b.sampleRate;
    auto& mainVoice = state.main;
    auto& twinVoice = state.twin;

    // The phases run first (each sample hangs on the one before); the sines then have no carried
    // state and vectorise.
    constexpr int maxCount = 64;
    double mainPhase[maxCount];
    double twinPhase[maxCount];
    for (int start = 0; start < b.count; start += maxCount)
    {
        const int n = std::min(maxCount, b.count - start);
        for (int i = 0; i < n; ++i)
        {
            const double f = b.frequency[start + i];
            mainPhase[i] = mainVoice.carrierPhase;
            mainVoice.carrierPhase = advancePhase(mainVoice.carrierPhase, f * invRate);
        }
        if (b.twin)
        {
            for (int i = 0; i < n; ++i)
            {
                const double f = b.frequency[start + i];
                twinPhase[i] = twinVoice.carrierPhase;
                twinVoice.carrierPhase = advancePhase(twinVoice.carrierPhase, (f + b.twinOffset) * invRate);
            }
            for (int i = 0; i < n; ++i)
                twinPhase[i] = warm(sinWrapped(twinPhase[i]), warmth, norm);
        }
        for (int i = 0; i < n; ++i)
            mainPhase[i] = warm(sinWrapped(mainPhase[i]), warmth, norm);
        for (int i = 0; i < n; ++i)
            writeVoices(b, start + i, mainPhase[i], b.twin ? twinPhase[i] : 0.0);
    }

    // The click rides on top of the tone; it dies away in well under a millisecond.
    float& click = state.clickAmount;
    for (int i = 0; i < b.count && click > 0.0001f; ++i)
    {
        b.left[i] += 0.7f * click;
        b.right[i] += 0.7f * click;
        click *= 0.92f;
    }
}

} // namespace orvo::kestil
