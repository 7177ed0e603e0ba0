#pragma once

#include "engine/SineCycles.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace orvo::kestil
{

/** What a source sees of its line for one chunk. The renderer fills it once per chunk; the
    sources derive their own per-chunk constants from it before their sample loops. */
struct SourceBlock
{
    int count = 0;
    double sampleRate = 44100.0;
    double chunkFrequency = 110.0;     // the line's frequency at the end of the chunk
    const double* frequency = nullptr; // running frequency, one per sample
    const float* envelope = nullptr;   // envelope output, one per sample
    float* left = nullptr;
    float* right = nullptr;

    bool twin = false;       // a twin voice sounds (only sources that have one look)
    bool split = false;      // main voice left, twin right
    double twinOffset = 0.0; // the twin's distance in Hz above the running frequency

    float c1 = 0.0f; // CHARACTER 1 with motion, clamped to 0 .. 1
    float c2 = 0.0f;
    const float* c2Run = nullptr; // CHARACTER 2 per sample while a move of it glides (SINE), else null
    float c3 = 0.0f;
    float density = 0.0f; // surface DENSITY, -1 .. +1
};

/** Advances a phase in [0, 1) by an increment in [0, 1): the same value as wrapPhase(phase + step),
    without floor's long chain on every sample. */
KESTIL_LOOP_BODY double advancePhase(double phase, double step) noexcept
{
    const double next = phase + step;
    if (next >= 1.0 && next < 2.0)
        return next - 1.0;
    return next >= 0.0 && next < 1.0 ? next : wrapPhase(next);
}

/** Writes one sample of a voice pair: main left and twin right when split, else both in the
    middle; a lone voice is mono. */
inline void writeVoices(const SourceBlock& b, int i, double main, double twin) noexcept
{
    if (!b.twin)
    {
        b.left[i] = b.right[i] = (float)main;
    }
    else if (b.split)
    {
        b.left[i] = (float)(0.8 * main);
        b.right[i] = (float)(0.8 * twin);
    }
    else
    {
        b.left[i] = b.right[i] = (float)(0.5 * (main + twin));
    }
}

} // namespace orvo::kestil
