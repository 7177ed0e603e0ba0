#pragma once

// Small measuring tools for tests that look at rendered audio.

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace signaltools
{

/** In-place radix-2 FFT; the size must be a power of two. */
inline void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> wl = std::polar(1.0, -2.0 * M_PI / (double)len);
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w(1.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

/** Magnitude spectrum of x (zero-padded to a power of two, Hann window); bin k is k * sr / size. */
inline std::vector<double> magnitudeSpectrum(const std::vector<float>& x, size_t& fftSize)
{
    size_t n = 1;
    while (n < x.size())
        n <<= 1;
    fftSize = n;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * (double)i / (double)(x.size() - 1));
        a[i] = x[i] * w;
    }
    fft(a);
    std::vector<double> mag(n / 2);
    for (size_t k = 0; k < n / 2; ++k)
        mag[k] = std::abs(a[k]);
    return mag;
}

/** Largest magnitude within +-tolerance (relative) around hz. */
inline double peakNear(const std::vector<double>& mag, size_t fftSize, double sr, double hz, double tolerance)
{
    const double binHz = sr / (double)fftSize;
    const auto lo = (size_t)std::max(0.0, std::floor(hz * (1.0 - tolerance) / binHz));
    const auto hi = std::min(mag.size() - 1, (size_t)std::ceil(hz * (1.0 + tolerance) / binHz));
    double best = 0.0;
    for (size_t k = lo; k <= hi; ++k)
        best = std::max(best, mag[k]);
    return best;
}

/** Root mean square of x[from, from + count). */
inline double rms(const std::vector<float>& x, size_t from, size_t count)
{
    double sum = 0.0;
    const size_t end = std::min(x.size(), from + count);
    for (size_t i = from; i < end; ++i)
        sum += (double)x[i] * x[i];
    return end > from ? std::sqrt(sum / (double)(end - from)) : 0.0;
}

inline double toDb(double v)
{
    return 20.0 * std::log10(std::max(v, 1.0e-30));
}

/** Largest step between neighbouring samples. */
inline double largestStep(const std::vector<float>& x, size_t from, size_t to)
{
    double best = 0.0;
    for (size_t i = std::max<size_t>(from, 1); i < std::min(to, x.size()); ++i)
        best = std::max(best, (double)std::abs(x[i] - x[i - 1]));
    return best;
}

/** x[from, from + count) with everything below cutoffHz removed: tapered at both ends over `taper`
    samples (so a steady tone leaks nothing into the high band), brick-wall filtered in one transform. */
inline std::vector<double> highBand(const std::vector<float>& x, size_t from, size_t count, double sr,
                                    double cutoffHz, size_t taper)
{
    size_t n = 1;
    while (n < count)
        n <<= 1;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < count && from + i < x.size(); ++i)
    {
        double w = 1.0;
        if (i < taper)
            w = 0.5 - 0.5 * std::cos(M_PI * (double)i / (double)taper);
        else if (count - 1 - i < taper)
            w = 0.5 - 0.5 * std::cos(M_PI * (double)(count - 1 - i) / (double)taper);
        a[i] = x[from + i] * w;
    }
    fft(a);
    const auto cutoffBin = (size_t)std::ceil(cutoffHz * (double)n / sr);
    for (size_t k = 0; k < n; ++k)
        if (std::min(k, n - k) < cutoffBin)
            a[k] = 0.0;
    // The inverse transform through the forward one: conj(fft(conj(a))) / n.
    for (auto& v : a)
        v = std::conj(v);
    fft(a);
    std::vector<double> y(count);
    for (size_t i = 0; i < count; ++i)
        y[i] = a[i].real() / (double)n;
    return y;
}

/** Mean power of y in consecutive windows of `window` samples, in dB. */
inline std::vector<double> windowPowerDb(const std::vector<double>& y, size_t window)
{
    std::vector<double> db;
    for (size_t i = 0; i + window <= y.size(); i += window)
    {
        double sum = 0.0;
        for (size_t k = i; k < i + window; ++k)
            sum += y[k] * y[k];
        db.push_back(10.0 * std::log10(std::max(sum / (double)window, 1.0e-30)));
    }
    return db;
}

/** Seconds the level takes to fall 60 dB, from a straight-line fit of the RMS envelope (in dB,
    windows of `window` samples, after its loudest window) between topDb and topDb - span below that peak. */
inline double decayTime(const std::vector<float>& x, double sr, size_t window, double topDb, double span)
{
    std::vector<double> t, db;
    double ref = -1.0e9;
    size_t peakAt = 0;
    for (size_t i = 0; i + window <= x.size(); i += window)
        if (toDb(rms(x, i, window)) > ref)
        {
            ref = toDb(rms(x, i, window));
            peakAt = i;
        }
    for (size_t i = peakAt; i + window <= x.size(); i += window)
    {
        const double level = toDb(rms(x, i, window)) - ref;
        if (level <= topDb && level >= topDb - span)
        {
            t.push_back((double)(i + window / 2) / sr);
            db.push_back(level);
        }
        if (level < topDb - span)
            break;
    }
    if (t.size() < 3)
        return 0.0;
    double mt = 0, md = 0;
    for (size_t i = 0; i < t.size(); ++i)
    {
        mt += t[i];
        md += db[i];
    }
    mt /= (double)t.size();
    md /= (double)t.size();
    double num = 0, den = 0;
    for (size_t i = 0; i < t.size(); ++i)
    {
        num += (t[i] - mt) * (db[i] - md);
        den += (t[i] - mt) * (t[i] - mt);
    }
    const double slope = num / den; // dB per second, negative
    return slope < 0.0 ? -60.0 / slope : 1.0e9;
}

} // namespace signaltools
