#pragma once

#include "processor/OrvoKestilProcessor.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fuzzing
{

/** JUCE's message machinery and a private music folder, set up once per process: nothing a run
    writes (MIDI map, presets) lands among the user's own files. */
void startJuce();

/** Starts JUCE; with KESTIL_FUZZ_WRITE_SEEDS set, writes the seed corpus there and exits instead. */
int initialise(void (*writeSeeds)(const juce::File& dir));

/** The private music folder of this process. */
juce::File musicFolder();

/** A processor prepared as a host prepares it. */
std::unique_ptr<OrvoKestilProcessor> makeProcessor(double sampleRate = 48000.0, int blockSize = 256);

/** Stops the run with a message when an invariant is broken (the fuzzer records the input). */
void require(bool ok, const char* what);

/** Every parameter is a finite number within its row's range. */
void checkValues(OrvoKestilProcessor& p);

/** Every step lock reads within the ranges an edit allows. */
void checkStepLocks(OrvoKestilProcessor& p);

/** Renders a block with the given events and checks that every sample is a finite number. */
void renderAndCheck(OrvoKestilProcessor& p, juce::MidiBuffer& midi, int numSamples);

/** Renders a block holding a short chord, so that a state's sound is actually played. */
void playChord(OrvoKestilProcessor& p, int numSamples = 256);

/** Cursor over the fuzzer's bytes; reads past the end give zeros. */
struct Bytes
{
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    bool empty() const { return pos >= size; }
    uint8_t next() { return pos < size ? data[pos++] : 0; }
};

} // namespace fuzzing
