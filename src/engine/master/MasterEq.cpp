/*
 * Filters the master in place through up to five stereo biquads (low cut, low shelf, mid bell,
 * high shelf, high cut) run in series. process() works in 32-sample stretches: it smooths the
 * settings toward their targets, updateBands turns them into normalized coefficients, and then
 * either runs the active bands with fixed coefficients or, when a coefficient or a band's presence
 * changed, glides them across the stretch. The on switch fades a mix value that scales the gains
 * and pulls the cuts back to their open ends, so switching fades instead of stepping. prepare()
 * must run before process(), since every fade time is counted in samples at the stored rate.
 */
#include "engine/master/MasterEq.h"

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

namespace orvo::kestil
{
namespace
{
// Positions in the bands array; updateBands indexes by these, and the series runs in array order,
// low cut first.
enum BandIndex
{
    lowCutBand = 0,
    lowShelfBand,
    midBand,
    highShelfBand,
    highCutBand
};

struct Coefficients
{
    double b0, b1, b2, a0, a1, a2;
};

// updateBands passes alpha = sin(w0)/1.4142, a Q of about 0.707, which gives a flat passband with
// no resonant bump; the same holds for lowPass.
Coefficients highPass(double w0, double alpha)
{
    const double cs = std::cos(w0);
    return {(1.0 + cs) * 0.5, -(1.0 + cs), (1.0 + cs) * 0.5, 1.0 + alpha, -2.0 * cs, 1.0 - alpha};
}

Coefficients lowPass(double w0, double alpha)
{
    const double cs = std::cos(w0);
    return {(1.0 - cs) * 0.5, 1.0 - cs, (1.0 - cs) * 0.5, 1.0 + alpha, -2.0 * cs, 1.0 - alpha};
}

// a is the amplitude for half the gain (10^(dB/40)), so the shelf's full gain is a squared: +6 dB
// gives a ≈ 1.41 and a gain of about 2.
Coefficients lowShelf(double w0, double gainDb)
{
    const double a = std::pow(10.0, gainDb / 40.0);
    const double cs = std::cos(w0);
    const double beta = 2.0 * std::sqrt(a) * std::sin(w0) * 0.5 * std::sqrt(2.0);
    return {a * ((a + 1.0) - (a - 1.0) * cs + beta), 2.0 * a * ((a - 1.0) - (a + 1.0) * cs),
            a * ((a + 1.0) - (a - 1.0) * cs - beta), (a + 1.0) + (a - 1.0) * cs + beta,
            -2.0 * ((a - 1.0) + (a + 1.0) * cs),     (a + 1.0) + (a - 1.0) * cs - beta};
}

Coefficients highShelf(double w0, double gainDb)
{
    const double a = std::pow(10.0, gainDb / 40.0);
    const double cs = std::cos(w0);
    const double beta = 2.0 * std::sqrt(a) * std::sin(w0) * 0.5 * std::sqrt(2.0);
    return {a * ((a + 1.0) + (a - 1.0) * cs + beta), -2.0 * a * ((a - 1.0) + (a + 1.0) * cs),
            a * ((a + 1.0) + (a - 1.0) * cs - beta), (a + 1.0) - (a - 1.0) * cs + beta,
            2.0 * ((a - 1.0) - (a + 1.0) * cs),      (a + 1.0) - (a - 1.0) * cs - beta};
}

// alpha = sin(w0)/1.8 is a Q of 0.9; a scales the zeros and 1/a the poles, so 0 dB gives a = 1 and
// an exact pass-through.
Coefficients bell(double w0, double gainDb)
{
    const double a = std::pow(10.0, gainDb / 40.0);
    const double cs = std::cos(w0);
    const double alpha = std::sin(w0) / 1.8;
    return {1.0 + alpha * a, -2.0 * cs, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cs, 1.0 - alpha / a};
}
} // namespace

// Zeros both channels' history, so a band coming back in starts from silence rather than from
// stale state.
void MasterEq::Band::clearState() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
        x1[ch] = x2[ch] = y1[ch] = y2[ch] = 0.0f;
}

// Coefficients and history are copied into locals, because writes through left and right could
// alias the band members as far as the compiler knows; only the history is written back
// afterwards.
template <int N>
void MasterEq::runInSeries(Band* const* bands, float* left, float* right, int numSamples) noexcept
{
    float b0[N], b1[N], b2[N], a1[N], a2[N];
    float x1[N][2], x2[N][2], y1[N][2], y2[N][2];
    for (int k = 0; k < N; ++k)
    {
        const Band& band = *bands[k];
        b0[k] = band.b0;
        b1[k] = band.b1;
        b2[k] = band.b2;
        a1[k] = band.a1;
        a2[k] = band.a2;
        for (int ch = 0; ch < 2; ++ch)
        {
            x1[k][ch] = band.x1[ch];
            x2[k][ch] = band.x2[ch];
            y1[k][ch] = band.y1[ch];
            y2[k][ch] = band.y2[ch];
        }
    }
    for (int i = 0; i < numSamples; ++i)
    {
        float x[2] = {left[i], right[i]};
        for (int k = 0; k < N; ++k)
            for (int ch = 0; ch < 2; ++ch)
            {
                const float in = x[ch];
                // Direct form I; a1 and a2 were already divided by a0 in updateBands and enter
                // with a minus sign.
                const float out = b0[k] * in + b1[k] * x1[k][ch] + b2[k] * x2[k][ch] - a1[k] * y1[k][ch] -
                                  a2[k] * y2[k][ch];
                x2[k][ch] = x1[k][ch];
                x1[k][ch] = in;
                y2[k][ch] = y1[k][ch];
                y1[k][ch] = out;
                x[ch] = out;
            }
        left[i] = x[0];
        right[i] = x[1];
    }
    for (int k = 0; k < N; ++k)
    {
        Band& band = *bands[k];
        for (int ch = 0; ch < 2; ++ch)
        {
            band.x1[ch] = x1[k][ch];
            band.x2[ch] = x2[k][ch];
            band.y1[ch] = y1[k][ch];
            band.y2[ch] = y2[k][ch];
        }
    }
}

// Runs band after band over the whole stretch; this matches a sample-by-sample loop, because each
// band only reads the previous band's finished output.
void MasterEq::glideInSeries(Band* const* bands, const Set* from, int count, float* left, float* right,
                             int numSamples, float shareStep) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        Band& band = *bands[k];
        const Set to{band.b0, band.b1, band.b2, band.a1, band.a2};
        const float part = 1.0f / (float)numSamples;
        const float shareTarget = band.active ? 1.0f : 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            // The last sample takes the band's own coefficients exactly.
            const float t = i + 1 == numSamples ? 1.0f : (float)(i + 1) * part;
            // Share moves linearly at shareStep per sample and stops on its target; the smoothstep
            // below turns share 0.25 into heard = 0.0625 × 2.5 ≈ 0.156.
            band.share = band.share < shareTarget ? std::min(shareTarget, band.share + shareStep)
                                                  : std::max(shareTarget, band.share - shareStep);
            // Eased at both ends of the cross.
            const float heard = band.share * band.share * (3.0f - 2.0f * band.share);
            float c[5];
            for (size_t j = 0; j < 5; ++j)
                c[j] = from[k][j] + t * (to[j] - from[k][j]);
            for (int ch = 0; ch < 2; ++ch)
            {
                float* const x = ch == 0 ? left : right;
                const float in = x[i];
                const float out = c[0] * in + c[1] * band.x1[ch] + c[2] * band.x2[ch] - c[3] * band.y1[ch] -
                                  c[4] * band.y2[ch];
                band.x2[ch] = band.x1[ch];
                band.x1[ch] = in;
                band.y2[ch] = band.y1[ch];
                band.y1[ch] = out;
                // The filter's history always advances, even while the band is barely heard, so it
                // is current when the band is fully in; a fully heard band writes its output
                // unchanged.
                x[i] = heard < 1.0f ? in + heard * (out - in) : out;
            }
        }
    }
}

// The rate is stored before reset(), since the 30 ms fade, the 20 ms smoothing and the 5 ms cross
// are all derived from it.
void MasterEq::prepare(const StageSpec& setup)
{
    sampleRate = setup.sampleRate;
    reset();
}

// Back to the switched-off, open state: mix 0, open settings, and pass-through bands with no share
// and no history; first makes the next settings land without a glide.
void MasterEq::reset() noexcept
{
    mix = 0.0f;
    smooth = {20.0f, 0.0f, 0.0f, 1000.0f, 0.0f, 20000.0f};
    first = true;
    for (auto& band : bands)
    {
        band = Band{};
    }
}

void MasterEq::updateBands() noexcept
{
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    // Frequencies are capped at 0.45 of the rate so that w0 stays below the Nyquist edge; at 48
    // kHz the cap is 21.6 kHz.
    const double limit = 0.45 * sampleRate;
    auto omega = [&](double f) { return twoPi * std::min(f, limit) / sampleRate; };

    // The cuts fade with mix toward their open ends: a 120 Hz low cut at mix 0.5 sits at 70 Hz, so
    // switching sweeps the cut rather than stepping it.
    const double lowCut = ((double)smooth[0] - 20.0) * mix + 20.0;
    const double highCut = ((double)smooth[5] - 20000.0) * mix + 20000.0;

    // Dividing by a0 here leaves the filter loops with five coefficients and no division.
    auto set = [](Band& band, bool active, const Coefficients& c)
    {
        if (!active)
        {
            // A band leaving keeps its last coefficients while process() crosses it out.
            band.active = false;
            return;
        }
        band.active = true;
        band.b0 = (float)(c.b0 / c.a0);
        band.b1 = (float)(c.b1 / c.a0);
        band.b2 = (float)(c.b2 / c.a0);
        band.a1 = (float)(c.a1 / c.a0);
        band.a2 = (float)(c.a2 / c.a0);
    };
    auto inactive = [&](Band& band) { set(band, false, Coefficients{}); };

    // The smoothed value only approaches 20 Hz asymptotically, so the band leaves once it is
    // within half a hertz of open.
    if (lowCut > 20.5)
    {
        const double w0 = omega(std::max(10.0, lowCut));
        set(bands[lowCutBand], true, highPass(w0, std::sin(w0) / 1.4142));
    }
    else
        inactive(bands[lowCutBand]);

    // Gains under 0.01 dB count as flat and the band leaves; the gains already carry mix, so bands
    // drop out as the EQ fades off.
    if (std::abs(smooth[1]) > 0.01f)
        set(bands[lowShelfBand], true, lowShelf(omega(120.0), smooth[1]));
    else
        inactive(bands[lowShelfBand]);

    if (std::abs(smooth[2]) > 0.01f)
        set(bands[midBand], true, bell(omega(std::max(10.0, (double)smooth[3])), smooth[2]));
    else
        inactive(bands[midBand]);

    if (std::abs(smooth[4]) > 0.01f)
        set(bands[highShelfBand], true, highShelf(omega(6000.0), smooth[4]));
    else
        inactive(bands[highShelfBand]);

    // Whether the cut is open is judged on its own frequency, before the limit to the rate,
    // so an open high cut stays out of the way at 44.1 kHz too.
    if (highCut < 19900.0)
    {
        const double w0 = omega(std::max(10.0, highCut));
        set(bands[highCutBand], true, lowPass(w0, std::sin(w0) / 1.4142));
    }
    else
        inactive(bands[highCutBand]);
}

void MasterEq::process(float* left, float* right, int numSamples, const Settings& s) noexcept
{
    // An empty block returns before mix moves, so it does not advance the fade.
    if (numSamples <= 0)
        return;

    const float on = s.on ? 1.0f : 0.0f;
    const float mixBefore = mix;
    // A per-block one-pole with a 30 ms time constant: 512 samples at 48 kHz move mix 512/1440 ≈
    // 36 % of the way, and blocks of 30 ms or more land on the target.
    mix += (on - mix) * (float)std::min(1.0, numSamples / (0.03 * sampleRate));
    // Once faded out while off, nothing runs, not even the smoothing; the bands and settings keep
    // what they held.
    if (mix <= 0.0001f && !s.on)
        return;

    const std::array<float, 6> target{s.lowCut,  s.lowGain * mix,  s.midGain * mix,
                                      s.midFreq, s.highGain * mix, s.highCut};
    // The settings move per stretch with a 20 ms time constant: at 48 kHz each stretch goes 32/960
    // ≈ 3.3 % of the way; on the first call they jump.
    const float step = first ? 1.0f : (float)std::min(1.0, updateInterval / (0.02 * sampleRate));
    // Settings found on a fresh start are taken as they are, without a glide from the plain wire.
    // So do the stretches of the EQ's own fade in and out, which step as they always have.
    bool stepping = first || mix != mixBefore;
    first = false;
    // A band crosses in or out over 5 ms.
    const float shareStep = (float)(1.0 / (0.005 * sampleRate));

    for (int start = 0; start < numSamples; start += updateInterval)
    {
        const int count = std::min(updateInterval, numSamples - start);
        for (size_t k = 0; k < smooth.size(); ++k)
            smooth[k] += (target[k] - smooth[k]) * step;
        // The coefficients before this stretch's update, which a glide starts from.
        Set before[5];
        for (size_t k = 0; k < bands.size(); ++k)
        {
            const Band& b = bands[k];
            before[k] = {b.b0, b.b1, b.b2, b.a1, b.a2};
        }
        updateBands();
        float* const l = left + start;
        float* const r = right + start;

        // New coefficients glide across the stretch and a band coming or going crosses with the
        // plain wire, so that neither a moved setting nor a band switching in or out steps; a band
        // that left is cleared once it is no longer heard.
        if (stepping)
            for (auto& b : bands)
                b.share = b.active ? 1.0f : 0.0f;
        bool moved = false;
        Band* running[5];
        Set from[5];
        int runningCount = 0;
        for (size_t k = 0; k < bands.size(); ++k)
        {
            Band& b = bands[k];
            // A band that is out and unwanted takes no part; a leaving band with share left still
            // runs so that it can fade.
            if (!b.active && b.share <= 0.0f)
                continue;
            const Set now{b.b0, b.b1, b.b2, b.a1, b.a2};
            // A band coming in starts on its own coefficients, from a clear state.
            from[runningCount] = b.share > 0.0f ? before[k] : now;
            // New coefficients, or a share not yet at its end, send the whole stretch through the
            // glide; while stepping, changes take effect at once instead.
            moved =
                moved || (!stepping && (now != from[runningCount] || b.share != (b.active ? 1.0f : 0.0f)));
            running[runningCount++] = &b;
        }
        // Stepping lasts past this stretch only while mix changed in this call.
        stepping = stepping && mix != mixBefore;
        if (moved)
        {
            glideInSeries(running, from, runningCount, l, r, count, shareStep);
            // An inactive band whose share has reached 0 is cleared, so a later return starts from
            // silence.
            for (auto& b : bands)
                if (!b.active && b.share <= 0.0f)
                    b.clearState();
            continue;
        }
        // With nothing crossing, every inactive band is already at share 0, so all of them can be
        // cleared.
        for (auto& b : bands)
            if (!b.active)
                b.clearState();
        Band* active[5];
        int activeCount = 0;
        for (auto& band : bands)
            if (band.active)
                active[activeCount++] = &band;
        // One template per band count gives the series loop fixed sizes; with no active band the
        // stretch passes through untouched.
        switch (activeCount)
        {
        case 1:
            runInSeries<1>(active, l, r, count);
            break;
        case 2:
            runInSeries<2>(active, l, r, count);
            break;
        case 3:
            runInSeries<3>(active, l, r, count);
            break;
        case 4:
            runInSeries<4>(active, l, r, count);
            break;
        case 5:
            runInSeries<5>(active, l, r, count);
            break;
        default:
            break;
        }
    }
}

} // namespace orvo::kestil
