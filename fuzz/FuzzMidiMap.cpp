// The machine-wide MIDI map file: any bytes in it give a map of valid links, or none.
#include "FuzzSupport.h"

#include <cstdlib>

namespace
{
void writeSeeds(const juce::File& dir)
{
    dir.createDirectory();
    auto p = fuzzing::makeProcessor();
    auto save = [&](const char* name)
    {
        const auto xml = p->midiMap->toTree().createXml();
        xml->writeTo(dir.getChildFile(name));
    };
    save("empty");
    auto& map = *p->midiMap;
    map.links[(size_t)orvo::MidiMap::slotOf(1, 74)].store(1 + 0);
    map.links[(size_t)orvo::MidiMap::slotOf(2, 7)].store(1 + orvo::kestil::kNumParams - 1);
    map.links[(size_t)orvo::MidiMap::slotOf(16, 127)].store(1 + orvo::MidiMap::actionTarget + 2);
    map.links[(size_t)orvo::MidiMap::slotOf(10, 64)].store(1 + orvo::MidiMap::actionTarget);
    save("links");
    // As large as a map gets: every controller of every channel learned.
    for (int slot = 0; slot < orvo::MidiMap::numSlots; ++slot)
    {
        const int k = slot % (orvo::kestil::kNumParams + orvo::MidiMap::numActions);
        map.links[(size_t)slot].store(1 + (k < orvo::kestil::kNumParams
                                               ? k
                                               : orvo::MidiMap::actionTarget + k - orvo::kestil::kNumParams));
    }
    save("full");
}

void checkLinks(const orvo::MidiMap& map)
{
    for (const auto& link : map.links)
    {
        const int v = link.load();
        const bool parameter = v >= 1 && v <= orvo::kestil::kNumParams;
        const bool action =
            v > orvo::MidiMap::actionTarget && v <= orvo::MidiMap::actionTarget + orvo::MidiMap::numActions;
        fuzzing::require(v == 0 || parameter || action, "a link points at nothing");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzzing::initialise(writeSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto p = fuzzing::makeProcessor();
    auto& map = *p->midiMap;

    // The file as the instrument finds it when it starts.
    const auto file = map.defaultFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithData(data, size);
    map.loadDefault();
    checkLinks(map);

    // Whatever was taken in is written out and read back as the same map.
    std::array<int, orvo::MidiMap::numSlots> loaded{};
    for (size_t i = 0; i < loaded.size(); ++i)
        loaded[i] = map.links[i].load();
    fuzzing::require(map.saveDefault(), "the map file cannot be written back");
    map.loadDefault();
    for (size_t i = 0; i < loaded.size(); ++i)
        fuzzing::require(map.links[i].load() == loaded[i], "the map does not read back as written");

    // Move every controller through the links, as a controller sweep would.
    juce::MidiBuffer midi;
    for (int channel = 1; channel <= 16; channel += 5)
        for (int cc = 0; cc < 128; cc += 3)
            midi.addEvent(juce::MidiMessage::controllerEvent(channel, cc, (cc * 37) & 0x7f), cc);
    fuzzing::renderAndCheck(*p, midi, 256);
    p->runMidi();
    fuzzing::checkValues(*p);
    return 0;
}
