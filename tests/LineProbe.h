#pragma once

#include "SignalTools.h"

#include "engine/KestilEngine.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

/** An engine with one line (or a few) sounding on its own, and what its dry, echo and space
    buses received. */
struct LineProbe
{
    static constexpr double rate = 48000.0;
    static constexpr int block = 512;

    LineProbe()
    {
        engine.prepare(rate, block);
        for (int l = 0; l < orvo::kestil::kNumLines; ++l)
            set(l, orvo::kestil::slot::on, 0.0f);
        // The master stages that work on the buses in place stay out of the way, so the buses
        // hold exactly what the lines put there.
        value(orvo::kestil::pid::surfDistance) = 0.0f;
        value(orvo::kestil::pid::surfTarnish) = 0.0f;
        value(orvo::kestil::pid::breakOn) = 0.0f;
    }

    float& value(int index) { return engine.values[(size_t)index]; }
    void set(int line, int slot, float v) { engine.values[(size_t)orvo::kestil::lineParam(line, slot)] = v; }

    /** Turns a line on as a held drone with a quick attack, leaving its other settings as they are. */
    void sound(int line, int sourceIndex = -1)
    {
        using namespace orvo::kestil;
        set(line, slot::on, 1.0f);
        set(line, slot::play, 0.0f);
        set(line, slot::attack, 0.005f);
        set(line, slot::sustain, 1.0f);
        if (sourceIndex >= 0)
            set(line, slot::source, (float)sourceIndex);
        engine.strikeLine(line, 1.0f, -1);
    }

    /** Renders n samples and keeps the buses' contents. */
    void run(int n)
    {
        dry[0].clear(), dry[1].clear(), echo[0].clear(), echo[1].clear(), space[0].clear(), space[1].clear();
        juce::AudioBuffer<float> buffer(2, block);
        const orvo::kestil::KestilEngine::Transport transport;
        for (int done = 0; done < n;)
        {
            const int count = std::min(block, n - done);
            buffer.setSize(2, count, false, false, true);
            engine.process(buffer, {}, transport);
            for (int ch = 0; ch < 2; ++ch)
            {
                append(dry[ch], engine.dryBus, ch, count);
                append(echo[ch], engine.echoBus, ch, count);
                append(space[ch], engine.spaceBus, ch, count);
                append(out[ch], buffer, ch, count);
            }
            done += count;
        }
    }

    static void append(std::vector<float>& to, const juce::AudioBuffer<float>& from, int ch, int count)
    {
        const float* p = from.getReadPointer(ch);
        to.insert(to.end(), p, p + count);
    }

    orvo::kestil::KestilEngine engine;
    std::vector<float> dry[2], echo[2], space[2], out[2];
};

inline double rms(const std::vector<float>& x, size_t from = 0, size_t to = 0)
{
    to = to == 0 ? x.size() : std::min(to, x.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double)x[i] * x[i];
    return to > from ? std::sqrt(sum / (double)(to - from)) : 0.0;
}

inline float peakOf(const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max(p, std::abs(v));
    return p;
}

inline bool allFinite(const std::vector<float>& x)
{
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

/** Magnitude spectrum (Hann window, power-of-two length, averaged over consecutive segments). */
struct Spectrum
{
    Spectrum(const std::vector<float>& x, size_t from, size_t length, double sampleRate, int segments = 1)
        : binHz(sampleRate / (double)length), magnitude(length / 2, 0.0)
    {
        for (int s = 0; s < segments; ++s)
        {
            std::vector<std::complex<double>> a(length);
            for (size_t i = 0; i < length; ++i)
            {
                const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * (double)i / (double)length);
                a[i] = w * x[from + (size_t)s * length + i];
            }
            signaltools::fft(a);
            for (size_t k = 0; k < length / 2; ++k)
                magnitude[k] += std::abs(a[k]) / segments;
        }
    }

    /** The strongest frequency in [lowHz, highHz], refined between bins. */
    double peakHz(double lowHz = 10.0, double highHz = 20000.0) const
    {
        const size_t lo = std::max<size_t>(1, (size_t)(lowHz / binHz));
        const size_t hi = std::min(magnitude.size() - 2, (size_t)(highHz / binHz));
        size_t best = lo;
        for (size_t k = lo; k <= hi; ++k)
            if (magnitude[k] > magnitude[best])
                best = k;
        const double a = std::log(magnitude[best - 1] + 1e-30), b = std::log(magnitude[best] + 1e-30),
                     c = std::log(magnitude[best + 1] + 1e-30);
        const double denom = a - 2.0 * b + c;
        const double shift = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
        return ((double)best + shift) * binHz;
    }

    /** Largest magnitude within +-widthHz of hz. */
    double at(double hz, double widthHz = 5.0) const
    {
        double m = 0.0;
        const size_t lo = (size_t)std::max(0.0, (hz - widthHz) / binHz);
        const size_t hi = std::min(magnitude.size() - 1, (size_t)((hz + widthHz) / binHz));
        for (size_t k = lo; k <= hi; ++k)
            m = std::max(m, magnitude[k]);
        return m;
    }

    /** Summed power between two frequencies. */
    double power(double lowHz, double highHz) const
    {
        double p = 0.0;
        for (size_t k = (size_t)(lowHz / binHz); k < magnitude.size() && (double)k * binHz < highHz; ++k)
            p += magnitude[k] * magnitude[k];
        return p;
    }

    double binHz;
    std::vector<double> magnitude;
};
