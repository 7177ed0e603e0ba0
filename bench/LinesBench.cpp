// The cost of the lines: one line of each source, the dense worst case of PARTICLE, and the six
// lines as the instrument starts. Each iteration renders one 512-sample block at 48 kHz in
// 32-sample chunks, as the engine does.

#include "engine/KestilEngine.h"

#include <benchmark/benchmark.h>

using namespace orvo::kestil;

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchBlock = 512;

void renderBlocks(benchmark::State& state, KestilEngine& engine)
{
    for (auto _ : state)
    {
        for (auto* bus : {&engine.dryBus, &engine.echoBus, &engine.spaceBus})
            bus->clear();
        for (int start = 0; start < benchBlock; start += KestilEngine::chunkLength)
            engine.renderLines(start, KestilEngine::chunkLength);
        benchmark::DoNotOptimize(engine.dryBus.getReadPointer(0)[benchBlock - 1]);
    }
    state.SetItemsProcessed(state.iterations() * benchBlock);
}

void sound(KestilEngine& engine, int line)
{
    engine.values[(size_t)lineParam(line, slot::on)] = 1.0f;
    engine.values[(size_t)lineParam(line, slot::play)] = 0.0f;
    engine.values[(size_t)lineParam(line, slot::sustain)] = 1.0f;
    engine.values[(size_t)lineParam(line, slot::attack)] = 0.01f;
    engine.strikeLine(line, 1.0f, -1);
}

/** Line A alone with the given source (twin on where the source has one), filter LP 24. */
void BM_OneLine(benchmark::State& state)
{
    KestilEngine engine;
    engine.prepare(benchRate, benchBlock);
    for (int l = 0; l < kNumLines; ++l)
        engine.values[(size_t)lineParam(l, slot::on)] = 0.0f;
    engine.values[(size_t)lineParam(0, slot::source)] = (float)state.range(0);
    engine.values[(size_t)lineParam(0, slot::filter)] = 1.0f;
    engine.values[(size_t)lineParam(0, slot::charA)] = 0.5f;
    engine.values[(size_t)lineParam(0, slot::charB)] = 0.5f;
    engine.values[(size_t)lineParam(0, slot::charC)] = 0.5f;
    sound(engine, 0);
    renderBlocks(state, engine);
}
BENCHMARK(BM_OneLine)->DenseRange(0, 6)->ArgName("source");

/** PARTICLE at full density and length: all 48 grains sound all the time. */
void BM_ParticleDense(benchmark::State& state)
{
    KestilEngine engine;
    engine.prepare(benchRate, benchBlock);
    for (int l = 0; l < kNumLines; ++l)
        engine.values[(size_t)lineParam(l, slot::on)] = 0.0f;
    engine.values[(size_t)lineParam(0, slot::source)] = 6.0f;
    engine.values[(size_t)lineParam(0, slot::charA)] = 1.0f;
    engine.values[(size_t)lineParam(0, slot::charB)] = 1.0f;
    engine.values[(size_t)lineParam(0, slot::charC)] = 1.0f;
    engine.values[pid::surfDensity] = 1.0f;
    sound(engine, 0);
    renderBlocks(state, engine);
}
BENCHMARK(BM_ParticleDense);

/** The six lines with their default settings, all sounding. */
void BM_SixDefaultLines(benchmark::State& state)
{
    KestilEngine engine;
    engine.prepare(benchRate, benchBlock);
    for (int l = 0; l < kNumLines; ++l)
        sound(engine, l);
    renderBlocks(state, engine);
}
BENCHMARK(BM_SixDefaultLines);
} // namespace
