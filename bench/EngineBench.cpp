// The whole engine, one host block at a time: the default sound and the stress sound.
#include "engine/KestilEngine.h"
#include "params/KestilParams.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

using namespace orvo::kestil;

namespace
{
ValueSet stressSound()
{
    auto values = getDefaultValues();
    std::ifstream in(KESTIL_STRESS_SOUND);
    std::string line;
    while (std::getline(in, line))
    {
        const auto eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos)
            continue;
        const juce::String id(line.substr(0, eq));
        const float value = std::stof(line.substr(eq + 1));
        for (int i = 0; i < kNumParams; ++i)
            if (getParamSpec(i).id == id)
                values[(size_t)i] = clampToRange(i, value);
    }
    return values;
}

void renderEngine(benchmark::State& state, const ValueSet& values, double warmUpSeconds = 2.0)
{
    const int block = (int)state.range(0);
    KestilEngine engine;
    engine.prepare(48000.0, block);
    engine.values = values;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    KestilEngine::Transport transport;
    transport.isPlaying = true;
    // As the processor runs it: inside the audio callback denormals are flushed to zero.
    const juce::ScopedNoDenormals noDenormals;
    // Let every line, the bowl and the rooms fill up (or, for silence, ring out) before measuring.
    for (int i = 0; i < (int)(48000.0 * warmUpSeconds) / block; ++i)
        engine.process(buffer, midi, transport);
    for (auto _ : state)
    {
        engine.process(buffer, midi, transport);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[0]);
    }
    state.SetItemsProcessed(state.iterations() * block);
    // Share of one core that real time at 48 kHz takes.
    state.counters["realtime_x"] =
        benchmark::Counter((double)block / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_EngineDefaults(benchmark::State& state)
{
    renderEngine(state, getDefaultValues());
}
void BM_EngineStress(benchmark::State& state)
{
    renderEngine(state, stressSound());
}

/** The default sound with every line off: after its tails have rung out (the master chain rests
    once input and output have stayed below -120 dBFS for 9 s), a block should cost next to nothing. */
void BM_EngineSilence(benchmark::State& state)
{
    auto values = getDefaultValues();
    for (int l = 0; l < kNumLines; ++l)
        values[(size_t)lineParam(l, slot::on)] = 0.0f;
    renderEngine(state, values, 20.0);
}
} // namespace

BENCHMARK(BM_EngineDefaults)->Arg(512)->Arg(64);
BENCHMARK(BM_EngineStress)->Arg(512)->Arg(64);
BENCHMARK(BM_EngineSilence)->Arg(512)->Arg(64);
