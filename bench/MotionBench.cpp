/*
 * Times the modulation update for one chunk, and the Tarnish and Distance stages on 512-sample
 * blocks. BM_FillOnly times the input refill alone, so it can be subtracted from the other two.
 * busyMatrix gives Motion its heaviest settings. Tarnish and Distance get a fresh sine on every
 * iteration because the same dry buffer is handed back to them each time.
 */
#include "engine/Motion.h"
#include "engine/master/Distance.h"
#include "engine/master/Tarnish.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace orvo::kestil;

namespace
{
// Both movers on their liveliest waves and all six slots routed: the chunk's worst case.
ValueSet busyMatrix()
{
    // Mover 1 runs unsynced on wave 5 at rate 20; mover 2 runs on wave 0 with sync on.
    auto v = getDefaultValues();
    v[pid::move1Wave] = 5.0f; // DRIFT
    v[pid::move1Rate] = 20.0f;
    v[pid::move1Sync] = 0.0f;
    v[pid::move2Wave] = 0.0f; // SINE
    v[pid::move2Sync] = 1.0f;
    const int targets[6] = {1, 2, 3, 8 + 1, 8 + 4 * 3 + 2, 8 + 4 * 5 + 3};
    // Matrix slots sit three parameters apart: source, destination, amount. Slot k gets source 1 +
    // k % 6 (1 to 6 across the six slots), a destination from targets, and amount 0.3.
    for (int k = 0; k < 6; ++k)
    {
        v[(size_t)(pid::mat1Src + 3 * k)] = (float)(1 + k % 6);
        v[(size_t)(pid::mat1Dst + 3 * k)] = (float)targets[k];
        v[(size_t)(pid::mat1Amt + 3 * k)] = 0.3f;
    }
    return v;
}

void BM_MotionChunk(benchmark::State& state)
{
    const auto values = busyMatrix();
    const MotionGestures gestures{0.7f, 0.4f, 0.2f, -0.3f};
    Motion motion;
    // A fixed seed gives the same random draws on every run.
    juce::Random rng(24301);
    for (auto _ : state)
    {
        // Each call stands for one 32-sample chunk, which is why 32 items are counted per
        // iteration.
        motion.update(values, gestures, 120.0, 48000.0, 32, rng);
        benchmark::DoNotOptimize(motion.rootFactor());
    }
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_MotionChunk);

void fillSine(juce::AudioBuffer<float>& b, int n)
{
    // Amplitude 0.6 at 0.03 rad per sample; the right channel leads the left by one sample.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample(ch, i, 0.6f * std::sin(0.03f * (float)(i + ch)));
}

void BM_TarnishBlock(benchmark::State& state)
{
    const int n = (int)state.range(0);
    juce::AudioBuffer<float> dry(2, n);
    Tarnish stage;
    stage.prepare({48000.0, n});
    juce::Random rng(24301);
    for (auto _ : state)
    {
        fillSine(dry, n);
        stage.process(dry, n, 0.6f, 0.8f, &rng);
        benchmark::DoNotOptimize(dry.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TarnishBlock)->Arg(512);

void BM_DistanceBlock(benchmark::State& state)
{
    const int n = (int)state.range(0);
    juce::AudioBuffer<float> dry(2, n), send(2, n);
    // The send is cleared once, before timing, and never again; only dry is refilled each block.
    send.clear();
    Distance stage;
    stage.prepare({48000.0, n});
    for (auto _ : state)
    {
        fillSine(dry, n);
        stage.process(dry, send, n, 0.7f);
        benchmark::DoNotOptimize(dry.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DistanceBlock)->Arg(512);

// The same fill without a stage, to subtract from the two above.
void BM_FillOnly(benchmark::State& state)
{
    const int n = (int)state.range(0);
    juce::AudioBuffer<float> dry(2, n);
    for (auto _ : state)
    {
        fillSine(dry, n);
        benchmark::DoNotOptimize(dry.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FillOnly)->Arg(512);
} // namespace
