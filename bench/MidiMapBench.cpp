#include "processor/MidiMap.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
/** A map over a handful of free-standing parameters: no processor, no files. */
struct MapRig
{
    MapRig()
    {
        for (int i = 0; i < 8; ++i)
        {
            const juce::String id = "p" + juce::String(i);
            if (i % 2 == 0)
                owned.push_back(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{id, 1}, id,
                                                                            0.0f, 1.0f, 0.5f));
            else
                owned.push_back(
                    std::make_unique<juce::AudioParameterBool>(juce::ParameterID{id, 1}, id, false));
        }
        std::vector<juce::RangedAudioParameter*> params;
        for (auto& p : owned)
            params.push_back(p.get());
        map = std::make_unique<orvo::MidiMap>(params, juce::File());
        for (int i = 0; i < 8; ++i)
            map->links[(size_t)orvo::MidiMap::slotOf(1, 20 + i)] = i + 1;
        map->links[(size_t)orvo::MidiMap::slotOf(1, 30)] = orvo::MidiMap::actionTarget + 1;
    }

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> owned;
    std::unique_ptr<orvo::MidiMap> map;
};
} // namespace

// A dense block: 128 events, most of them moves of learned controllers as a busy control surface
// sends them, the rest notes and unlearned controllers that pass through. Two blocks alternate so
// that the switches see rising edges.
static void BM_MidiMapBlock(benchmark::State& state)
{
    MapRig rig;
    juce::MidiBuffer blocks[2];
    for (int b = 0; b < 2; ++b)
        for (int e = 0; e < 128; ++e)
        {
            if (e % 8 == 7)
                blocks[b].addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), e);
            else
                blocks[b].addEvent(juce::MidiMessage::controllerEvent(1, 20 + e % 12, b == 0 ? e : 127 - e),
                                   e);
        }
    int which = 0;
    for (auto _ : state)
    {
        rig.map->handleMidi(blocks[which]);
        which ^= 1;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(BM_MidiMapBlock);
