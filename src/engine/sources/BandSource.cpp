/*
 * Renders band-passed noise for a source. White noise, blended toward pink by c2, runs through a
 * trapezoidal state-variable band-pass at the chunk frequency. c1 sets the Q, and c3 mixes back
 * 0.3·c3 of the unfiltered noise. With twin set, a second voice at the frequency plus twinOffset
 * draws its own noise and keeps its own pink and filter state.
 */
#include "engine/sources/BandSource.h"

#include "engine/sources/NoiseSource.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{
namespace
{
/** Trapezoidal state-variable band-pass, coefficients in double, state kept as float. */
struct BandFilter
{
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;

    BandFilter(double frequency, double damping, double sampleRate) noexcept
    {
        // Capping the cutoff at 0.45 of the rate keeps tan away from its pole.
        const double g =
            std::tan(juce::MathConstants<double>::pi * std::min(0.45 * sampleRate, frequency) / sampleRate);
        a1 = 1.0 / (1.0 + g * (g + damping));
        a2 = g * a1;
        a3 = g * a2;
    }

    double process(std::array<float, 2>& state, double x) const noexcept
    {
        const double ic1 = state[0];
        const double ic2 = state[1];
        const double d = x - ic2;
        const double band = a1 * ic1 + a2 * d;
        const double low = ic2 + a2 * ic1 + a3 * d;
        state[0] = (float)(2.0 * band - ic1);
        state[1] = (float)(2.0 * low - ic2);
        return band;
    }
};
} // namespace

double BandSource::q(float c1) noexcept
{
    return character::bandQ(c1);
}

double BandSource::makeup(double qValue, double frequency, double sampleRate) noexcept
{
    // The makeup grows with Q and with the distance below Nyquist, capped at 40. For example, Q 10
    // at 48 kHz and 240 Hz gives 0.35·sqrt(1000), about 11.1.
    return std::min(40.0, 0.35 * std::sqrt(qValue * (sampleRate * 0.5) / std::max(frequency, 20.0)));
}

void BandSource::render(SourceState& state, const SourceBlock& b, RandomStream& random) noexcept
{
    const double qValue = q(b.c1);
    const double damping = 1.0 / qValue;
    const double colour = b.c2;
    const double air = 0.3 * b.c3;
    const double mainFrequency = b.chunkFrequency;
    const double twinFrequency = b.chunkFrequency + b.twinOffset;
    const BandFilter mainFilter(mainFrequency, damping, b.sampleRate);
    const BandFilter twinFilter(twinFrequency, damping, b.sampleRate);
    // Multiplying by damping (1/Q) brings the band output's centre peak of Q down to 1 before the
    // makeup is applied.
    const double mainGain = damping * makeup(qValue, mainFrequency, b.sampleRate);
    const double twinGain = damping * makeup(qValue, twinFrequency, b.sampleRate);
    auto& pinkLeft = state.noise.pink[0];
    auto& pinkRight = state.noise.pink[1];

    for (int i = 0; i < b.count; ++i)
    {
        const float w = random.bipolar();
        const double x = w * (1.0 - colour) + NoiseSource::pinkStep(pinkLeft, w, 0.275f) * colour;
        const double main = mainFilter.process(state.main.band, x) * mainGain + air * x;
        double twin = 0.0;
        if (b.twin)
        {
            // The twin draws a second number only while it is on, so turning it on changes which
            // numbers the main voice receives.
            const float tw = random.bipolar();
            const double tx = tw * (1.0 - colour) + NoiseSource::pinkStep(pinkRight, tw, 0.275f) * colour;
            twin = twinFilter.process(state.twin.band, tx) * twinGain + air * tx;
        }
        writeVoices(b, i, main, twin);
    }
}

} // namespace orvo::kestil
