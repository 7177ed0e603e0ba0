#pragma once

#include "engine/master/StageSpec.h"

#include <array>

namespace orvo::kestil
{

/** The master EQ: low cut, low shelf, mid bell, high shelf and high cut, with fades on every change. */
class MasterEq
{
public:
    struct Settings
    {
        bool on = false;
        float lowCut = 20.0f;     // Hz, 20 = open
        float lowGain = 0.0f;     // dB, shelf at 120 Hz
        float midGain = 0.0f;     // dB
        float midFreq = 1000.0f;  // Hz
        float highGain = 0.0f;    // dB, shelf at 6 kHz
        float highCut = 20000.0f; // Hz, 20000 = open
    };

    static constexpr int updateInterval = 32;

    void prepare(const StageSpec& setup);
    void reset() noexcept;

    /** Filters both channels in place. Skipped once it has faded out while switched off. */
    void process(float* left, float* right, int numSamples, const Settings& settings) noexcept;

    float getMix() const noexcept { return mix; }

private:
    struct Band
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        bool active = false;
        // How much of the band is heard, 0 .. 1: a band coming in or leaving crosses with the
        // plain wire instead of switching.
        float share = 0.0f;
        float x1[2] = {0.0f, 0.0f}, x2[2] = {0.0f, 0.0f}, y1[2] = {0.0f, 0.0f}, y2[2] = {0.0f, 0.0f};

        void clearState() noexcept;
    };

    /** N bands in series over a stretch, both channels, every band at each sample: each band's
        filter waits on its own last output, and the others' work fills that wait. Each band
        computes what it would alone, band after band. */
    template <int N>
    static void runInSeries(Band* const* bands, float* left, float* right, int numSamples) noexcept;

    /** The coefficients of a band: b0, b1, b2, a1, a2. */
    using Set = std::array<float, 5>;
    /** The same while coefficients move: each band's glide in a straight line, sample by sample,
        from `from` to its own coefficients, which it reaches on the last sample; its share moves
        by `shareStep` per sample toward 1 when active, 0 when not. */
    static void glideInSeries(Band* const* bands, const Set* from, int count, float* left, float* right,
                              int numSamples, float shareStep) noexcept;

    void updateBands() noexcept;

    double sampleRate = 44100.0;
    float mix = 0.0f;
    // Smoothed low cut, low gain, mid gain, mid frequency, high gain, high cut.
    std::array<float, 6> smooth{20.0f, 0.0f, 0.0f, 1000.0f, 0.0f, 20000.0f};
    bool first = true;
    std::array<Band, 5> bands;
};

} // namespace orvo::kestil
