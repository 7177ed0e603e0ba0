// Raw MIDI from a host: any byte stream, at any block size, plays or is ignored.
#include "FuzzSupport.h"

#include <cstdlib>

namespace
{
/** Seeds: block-size byte, then events of (position byte, length byte, bytes). */
void writeSeeds(const juce::File& dir)
{
    dir.createDirectory();
    auto write = [&](const char* name, std::initializer_list<int> bytes)
    {
        juce::MemoryBlock block;
        for (int b : bytes)
        {
            const auto c = (uint8_t)b;
            block.append(&c, 1);
        }
        dir.getChildFile(name).replaceWithData(block.getData(), block.getSize());
    };
    write("notes", {3, 0, 3, 0x90, 60, 100, 10, 3, 0x90, 64, 90, 200, 3, 0x80, 60, 0, 255, 3, 0x80, 64, 0});
    write("controllers",
          {1, 0, 3, 0xb0, 74, 0, 4, 3, 0xb0, 74, 127, 8, 3, 0xb0, 1, 64, 9, 2, 0xc0, 2, 12, 3, 0xe0, 0, 64});
    write("sysex-pressure",
          {7, 0, 6, 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7, 5, 2, 0xd0, 100, 6, 3, 0xa0, 60, 80, 7, 1, 0xf8});
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzzing::initialise(writeSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto p = fuzzing::makeProcessor(48000.0, 256);
    fuzzing::Bytes in{data, size};

    // Blocks from a single sample up to past the prepared size, split into chunks inside.
    static constexpr int blockSizes[] = {1, 17, 64, 256, 300, 512, 1024, 2048};
    const uint8_t config = in.next();
    const int blockSize = blockSizes[config & 7];
    if (config & 0x80)
        p->midiMap->learnTarget.store(config & 0x40 ? orvo::MidiMap::actionTarget + (config & 1)
                                                    : config & 0x3f);

    for (int block = 0; block < 6 && !in.empty(); ++block)
    {
        juce::MidiBuffer midi;
        while (!in.empty())
        {
            // 255 ends the block; a position may lie outside the block, as a careless host sends it.
            const uint8_t position = in.next();
            if (position == 255)
                break;
            const int length = in.next() % 9;
            uint8_t bytes[8] = {};
            for (int i = 0; i < length; ++i)
                bytes[i] = in.next();
            const int samplePosition = position < 250    ? position * blockSize / 250
                                       : position == 250 ? -1
                                                         : blockSize + position - 252;
            midi.addEvent(bytes, length, samplePosition);
        }
        fuzzing::renderAndCheck(*p, midi, blockSize);
        p->runMidi(); // what the timer does between blocks
    }

    fuzzing::checkValues(*p);
    return 0;
}
