/*
 * Times one frame of the pool simulation, step and render together, under the heaviest input it is
 * given. BusyPool owns the PoolSim and its PoolInput. It sets colours and per-line levels once,
 * then warms the water with 120 frames. Each advance raises the grain and strike counters of the
 * sounding lines before stepping and rendering, so those counters only ever grow.
 */
#include "editor/pool/PoolSim.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace orvo::kestil::ui;

namespace
{
PoolColours spaceColours()
{
    PoolColours c;
    // Six line colours as RGB triples in 0 to 1.
    c.lines = {{{0.20f, 0.95f, 0.72f},
                {0.30f, 0.66f, 1.00f},
                {1.00f, 0.62f, 0.22f},
                {1.00f, 0.32f, 0.58f},
                {0.62f, 0.42f, 1.00f},
                {0.78f, 1.00f, 0.32f}}};
    c.well = {0.008f, 0.020f, 0.016f};
    c.text = {0.910f, 0.933f, 0.902f};
    c.accent = {0.373f, 0.847f, 0.706f};
    c.glow = true;
    return c;
}

/** Every line sounding, beating and throwing grains, strikes every few frames, grain noise on:
    the most a frame can ask of the water. */
struct BusyPool
{
    std::unique_ptr<PoolSim> sim = std::make_unique<PoolSim>();
    PoolInput in;
    int frame = 0;

    explicit BusyPool(bool allLines)
    {
        sim->setColours(spaceColours());
        const float hz[6] = {55.0f, 110.0f, 165.0f, 220.0f, 330.0f, 440.0f};
        for (int i = 0; i < 6; ++i)
        {
            auto& l = in.lines[(size_t)i];
            const bool sounding = allLines || i == 0;
            l.on = sounding ? 1.0f : 0.0f;
            l.level = sounding ? 0.7f : 0.0f;
            l.activity = sounding ? 1.0f : 0.0f;
            l.peak = sounding ? 0.35f : 0.0f;
            l.frequency = hz[i];
            l.ratio = (float)(i + 2);
            l.twinBeat = allLines ? 0.5f + (float)i : 0.0f;
        }
        in.outputPeak = 0.6f;
        in.move1 = 0.4f;
        in.distance = 0.3f;
        in.tarnish = allLines ? 0.4f : 0.0f;
        in.subPeak = 0.2f;
        in.airPeak = 0.05f;
        in.ratioSet = 5.0f;
        // 120 frames before timing, so the water already carries the motion that grains and
        // strikes set off.
        for (int i = 0; i < 120; ++i)
            advance();
    }

    void advance()
    {
        ++frame;
        for (int i = 0; i < 6; ++i)
        {
            auto& l = in.lines[(size_t)i];
            // Lines that are off get no new grains or strikes.
            if (l.on < 0.5f)
                continue;
            l.grains += 10;
            if ((frame + i * 3) % 12 == 0)
                l.strikes += 1;
        }
        sim->step(in);
        sim->render(in);
    }
};

void BM_PoolFrame(benchmark::State& state)
{
    BusyPool pool(state.range(0) != 0);
    for (auto _ : state)
    {
        pool.advance();
        // Reads one element of the rendered image so the render is not optimised away.
        benchmark::DoNotOptimize(pool.sim->image()[128 * 256 + 128]);
    }
    // One item per frame, reported in milliseconds over seven repetitions, with aggregates only.
    state.SetItemsProcessed(state.iterations());
}
// 1: six sounding lines (the budget case); 0: one line.
BENCHMARK(BM_PoolFrame)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
} // namespace
