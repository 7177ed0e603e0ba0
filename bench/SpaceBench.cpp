/*
 * Times three space stages on 512-sample blocks at 48 kHz: the room in each of its kinds, the bowl
 * with all 16 partials, and SUB with AIR. The bowl and SUB/AIR cases are driven in 32-sample
 * chunks, using pointers offset into block-long buffers. Every case prepares one stage instance
 * once and reuses it across all iterations.
 */
#include "engine/master/Bowl.h"
#include "engine/master/SpaceReverb.h"
#include "engine/master/SubAir.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// One 512-sample block of the room per kind, fed with a steady tone.
void BM_SpaceReverb(benchmark::State& state)
{
    orvo::SpaceReverb room;
    room.prepare(sampleRate);
    // Only kind varies between cases; size, decay, damping, pre-delay and wet gain stay fixed.
    orvo::SpaceReverb::Params p;
    p.kind = (int)state.range(0);
    p.size = 0.8f;
    p.decay = 6.0f;
    p.damp = 0.4f;
    p.preDelayMs = 25.0f;
    p.wetGain = 0.5f;
    std::vector<float> in(blockSize), outL(blockSize), outR(blockSize);
    // The input is filled once and never refilled, since the outputs are separate buffers; the
    // same buffer feeds both input channels.
    for (int i = 0; i < blockSize; ++i)
        in[(size_t)i] = 0.2f * std::sin(0.03f * (float)i);
    for (auto _ : state)
    {
        room.process(in.data(), in.data(), outL.data(), outR.data(), blockSize, p);
        benchmark::DoNotOptimize(outL.data());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_SpaceReverb)->DenseRange(0, orvo::SpaceReverb::numKinds - 1)->ArgName("kind");

// The bowl with all 16 partials ringing and bowed, rendered in 32-sample chunks.
void BM_Bowl16Modes(benchmark::State& state)
{
    using namespace orvo::kestil;
    Bowl bowl;
    bowl.prepare(sampleRate);
    auto values = getDefaultValues();
    values[pid::bowlOn] = 1.0f;
    values[pid::bowlModes] = 16.0f;
    values[pid::bowlBody] = 5.0f; // PLATE: all 16 partials stay under the band edge at 220 Hz
    values[pid::bowlBow] = 0.5f;
    values[pid::bowlSing] = 0.5f;
    juce::Random rng(24301);
    // sing holds a constant 0.1 for every chunk. l, r, sl and sr are passed per chunk at the
    // matching offset.
    std::vector<float> sing(blockSize, 0.1f), l(blockSize), r(blockSize), sl(blockSize), sr(blockSize);
    Bowl::ChunkInput input;
    input.bowDrive = 1.0f;
    for (auto _ : state)
    {
        for (int start = 0; start < blockSize; start += 32)
        {
            input.sing = sing.data() + start;
            // A strike is queued before the first chunk of every block, so there is one strike per
            // 512 samples.
            if (start == 0)
                bowl.queueStrike(0.5f);
            bowl.process(values, input, rng, l.data() + start, r.data() + start, sl.data() + start,
                         sr.data() + start, 32);
        }
        benchmark::DoNotOptimize(l.data());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_Bowl16Modes);

// SUB and AIR together, in 32-sample chunks, over a dry bus that already sounds.
void BM_SubAir(benchmark::State& state)
{
    using namespace orvo::kestil;
    Sub sub;
    Air air;
    sub.prepare(sampleRate);
    air.prepare(sampleRate);
    auto values = getDefaultValues();
    values[pid::subOn] = 1.0f;
    values[pid::subDrive] = 0.5f;
    values[pid::airOn] = 1.0f;
    juce::Random rng(24301);
    // l and r start at a steady 0.1, so the stages run over a dry bus that already has a signal.
    std::vector<float> l(blockSize, 0.1f), r(blockSize, 0.1f), sl(blockSize), sr(blockSize);
    Sub::ChunkInput input;
    input.rootHz = 110.0;
    for (auto _ : state)
    {
        for (int start = 0; start < blockSize; start += 32)
        {
            // On each chunk, sub runs first and air second, both on the same l and r.
            sub.process(values, input, l.data() + start, r.data() + start, 32);
            air.process(values, 0.0f, rng, l.data() + start, r.data() + start, sl.data() + start,
                        sr.data() + start, 32);
        }
        benchmark::DoNotOptimize(l.data());
        // Each iteration ends by restoring 0.1, so every block starts from the same level whatever
        // the stages wrote. The refill is part of the timing.
        std::fill(l.begin(), l.end(), 0.1f);
        std::fill(r.begin(), r.end(), 0.1f);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_SubAir);
} // namespace
