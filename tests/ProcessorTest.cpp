/*
 * Checks the plugin processor from the host's side: what it reports about itself, which bus
 * layouts it accepts, what prepareToPlay derives from rate and block size, and how programs are
 * handled. It also checks how processBlock splits oversized blocks into chunks, reads transport
 * from the play head, merges incoming and on-screen keyboard notes, and runs without allocating.
 * Each test builds a fresh processor. Within a test, state carries from block to block, so the
 * order of blocks matters wherever notes are held across them.
 */
#include "AllocationCounter.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace orvo::kestil;

TEST(Processor, DescribesItselfToTheHost)
{
    OrvoKestilProcessor p;
    EXPECT_EQ(p.getName(), "ORVO KESTIL");
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_FALSE(p.isMidiEffect());
    // The 12-second tail tells the host how long output can continue after input stops.
    EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), 12.0);
    EXPECT_EQ(p.getTotalNumInputChannels(), 0);
    EXPECT_EQ(p.getTotalNumOutputChannels(), 2);
    EXPECT_TRUE(p.hasEditor());
}

// Only a single stereo output bus is accepted; mono and 5.1 are both refused.
TEST(Processor, OnlyStereoOutputIsAccepted)
{
    OrvoKestilProcessor p;
    juce::AudioProcessor::BusesLayout stereo, mono, surround;
    stereo.outputBuses.add(juce::AudioChannelSet::stereo());
    mono.outputBuses.add(juce::AudioChannelSet::mono());
    surround.outputBuses.add(juce::AudioChannelSet::create5point1());
    EXPECT_TRUE(p.isBusesLayoutSupported(stereo));
    EXPECT_FALSE(p.isBusesLayoutSupported(mono));
    EXPECT_FALSE(p.isBusesLayoutSupported(surround));
}

TEST(Processor, PrepareSetsRateChunkAndLatency)
{
    struct Case
    {
        double rate;
        int block;
        double expectedRate;
        int expectedChunk;
        int expectedLatency;
    };
    // Rates at or below zero fall back to 44100, and blocks below 32 are raised to 32 (16 and 0
    // both give 32); the engine's maximum block follows the chunk. Latency grows with the rate: 66
    // at 44.1 kHz, 72 at 48 kHz, 144 at 96 kHz, and a 200 Hz rate still reports 1 sample.
    const Case cases[] = {
        {48000.0, 512, 48000.0, 512, 72}, {44100.0, 16, 44100.0, 32, 66},      {0.0, 256, 44100.0, 256, 66},
        {-5.0, 0, 44100.0, 32, 66},       {96000.0, 4096, 96000.0, 4096, 144}, {200.0, 64, 200.0, 64, 1},
    };
    for (const auto& c : cases)
    {
        OrvoKestilProcessor p;
        p.prepareToPlay(c.rate, c.block);
        EXPECT_DOUBLE_EQ(p.sampleRate, c.expectedRate) << c.rate;
        EXPECT_EQ(p.chunkSize, c.expectedChunk) << c.block;
        EXPECT_EQ(p.engine.maxBlock, c.expectedChunk);
        EXPECT_EQ(p.getLatencySamples(), c.expectedLatency) << c.rate;
    }
}

TEST(Processor, ProgramsServeTheBankAndIgnoreOutOfRange)
{
    OrvoKestilProcessor p;
    ASSERT_GE(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getProgramName(0), "INIT");
    EXPECT_EQ(p.getProgramName(-1), "");
    EXPECT_EQ(p.getProgramName(p.getNumPrograms()), "");

    // Out-of-range program indices must be ignored, so the root of 300 survives both calls.
    setParam(p, pid::root, 300.0f);
    p.setCurrentProgram(p.getNumPrograms());
    p.setCurrentProgram(-1);
    EXPECT_NEAR(p.getCurrentValues()[pid::root], 300.0f, 0.01f);

    // Loading program 0 resets root to 110 but leaves hush at 1.
    setParam(p, pid::hush, 1.0f);
    p.setCurrentProgram(0);
    EXPECT_NEAR(p.getCurrentValues()[pid::root], 110.0f, 0.01f);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.presetName, "INIT");
    EXPECT_FLOAT_EQ(p.getCurrentValues()[pid::hush], 1.0f) << "presets never touch hush";
}

TEST(Processor, BlocksLargerThanPreparedAreRenderedInChunksWithTheirMidi)
{
    OrvoKestilProcessor p;
    p.prepareToPlay(44100.0, 256);
    juce::MidiBuffer midi;
    // With chunks of 256, the events at 300, 700 and 900/999 fall into the second, third and
    // fourth chunks. The last chunk is only 232 samples long, yet 999 must still be delivered
    // inside it. Note 40 is released at 900, leaving 41 and 72 held.
    midi.addEvent(juce::MidiMessage::noteOn(1, 40, (juce::uint8)100), 300);
    midi.addEvent(juce::MidiMessage::noteOn(1, 41, (juce::uint8)100), 700);
    midi.addEvent(juce::MidiMessage::noteOff(1, 40), 900);
    midi.addEvent(juce::MidiMessage::noteOn(1, 72, (juce::uint8)100), 999);
    const auto out = renderBlock(p, 1000, midi);
    EXPECT_EQ(p.engine.heldNotes, (std::vector<int>{41, 72}));
    EXPECT_EQ(p.engine.lastNote, 72);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(out.getSample(ch, i)));
}

TEST(Processor, TransportComesFromThePlayHead)
{
    struct Case
    {
        const char* what;
        bool hasHead, hasPosition, playing;
        double bpm, ppq;
        double expectedTempo;
        bool expectedPlaying;
        double expectedEndPosition;
    };
    // 90 BPM, playing from 8: the engine follows the host's position through both chunks.
    const double at90 = 8.0 + 512.0 / (44100.0 * (60.0 / 90.0));
    // Without a play head or position, the engine keeps its default 120 BPM, counts itself stopped
    // and advances from 0 by 1024 / 44100 beats, which is two beats a second over 512 samples. A
    // reported tempo of 0 is raised to 20 BPM, so from 4 it advances by 512 × (20 / 60) / 44100
    // beats.
    const Case cases[] = {
        {"playing host", true, true, true, 90.0, 8.0, 90.0, true, at90},
        {"no play head", false, false, false, 0.0, 0.0, 120.0, false, 512.0 * 2.0 / 44100.0},
        {"no position", true, false, true, 90.0, 8.0, 120.0, false, 512.0 * 2.0 / 44100.0},
        {"tempo zero", true, true, true, 0.0, 4.0, 20.0, true, 4.0 + 512.0 * (20.0 / 60.0) / 44100.0},
    };
    for (const auto& c : cases)
    {
        OrvoKestilProcessor p;
        TestPlayHead head;
        head.hasPosition = c.hasPosition;
        head.playing = c.playing;
        head.bpm = c.bpm;
        head.ppq = c.ppq;
        p.setPlayHead(c.hasHead ? &head : nullptr);
        // Both calls are made so that the processor's stored rate and block size agree with those
        // passed to prepareToPlay.
        p.setRateAndBufferSizeDetails(44100.0, 256);
        p.prepareToPlay(44100.0, 256);
        renderBlock(p, 512);
        EXPECT_DOUBLE_EQ(p.engine.tempo, c.expectedTempo) << c.what;
        EXPECT_EQ(p.engine.wasPlaying, c.expectedPlaying) << c.what;
        EXPECT_NEAR(p.engine.positionView.load(), c.expectedEndPosition, 1e-9) << c.what;
        // The head lives on this loop's stack, so it is detached before it goes out of scope.
        p.setPlayHead(nullptr);
    }
}

TEST(Processor, KeyboardStateFollowsIncomingNotes)
{
    OrvoKestilProcessor p;
    p.prepareToPlay(48000.0, 128);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)90), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8)90), 3);
    renderBlock(p, 128, midi);
    EXPECT_TRUE(p.keyboardState.isNoteOn(1, 60));
    EXPECT_TRUE(p.keyboardState.isNoteOn(1, 64));

    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage(0x90, 60, 0), 0); // velocity 0 is a note-off
    renderBlock(p, 128, off);
    EXPECT_FALSE(p.keyboardState.isNoteOn(1, 60));
    EXPECT_TRUE(p.keyboardState.isNoteOn(1, 64));

    juce::MidiBuffer allOff;
    // All-notes-off on channel 1 clears the remaining held note 64.
    allOff.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    renderBlock(p, 128, allOff);
    EXPECT_FALSE(p.keyboardState.isNoteOn(1, 64));
}

TEST(Processor, EditorKeyboardNotesReachTheEngine)
{
    OrvoKestilProcessor p;
    p.prepareToPlay(48000.0, 128);
    // A note pressed on the keyboard state, not passed in the MidiBuffer, must still reach the
    // engine during the next block.
    p.keyboardState.noteOn(1, 67, 0.8f);
    renderBlock(p, 128);
    EXPECT_EQ(p.engine.lastNote, 67);
}

// The on-screen keyboard's notes wait in the keyboard state until a block takes them: a block
// without samples (some hosts send them between others) must leave them there, or a note-on is lost
// and, worse, a note-off, which leaves the note hanging.
TEST(Processor, AZeroLengthBlockKeepsTheOnScreenKeyboardsNotes)
{
    OrvoKestilProcessor p;
    p.prepareToPlay(48000.0, 128);
    const auto holds = [&p](int note) {
        return std::find(p.engine.heldNotes.begin(), p.engine.heldNotes.end(), note) !=
               p.engine.heldNotes.end();
    };

    p.keyboardState.noteOn(1, 67, 0.8f);
    renderBlock(p, 0);
    renderBlock(p, 128);
    EXPECT_TRUE(holds(67)) << "the note-on was lost";

    p.keyboardState.noteOff(1, 67, 0.0f);
    renderBlock(p, 0);
    renderBlock(p, 128);
    EXPECT_FALSE(holds(67)) << "the note-off was lost: the note hangs";
}

TEST(Processor, ProcessBlockSendsNoMidiAndAllocatesNothing)
{
    OrvoKestilProcessor p;
    TestPlayHead head;
    head.playing = true;
    p.setPlayHead(&head);
    p.setRateAndBufferSizeDetails(48000.0, 256);
    p.prepareToPlay(48000.0, 256);

    juce::AudioBuffer<float> buffer(2, 1024);
    juce::MidiBuffer midi;
    // Capacity is reserved up front so that the buffer is not grown while a block is being
    // counted.
    midi.ensureSize(1024);
    auto fill = [&midi]
    {
        midi.clear();
        midi.addEvent(juce::MidiMessage::noteOn(1, 50, (juce::uint8)80), 10);
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 64), 300);
        midi.addEvent(juce::MidiMessage::noteOff(1, 50), 700);
        midi.addEvent(juce::MidiMessage::pitchWheel(1, 9000), 900);
    };
    fill();
    // The warm-up call runs outside any counting scope, so anything done only on the first block
    // is not counted. It also shows that the processor leaves the MIDI buffer empty.
    p.processBlock(buffer, midi); // warm-up
    EXPECT_TRUE(midi.isEmpty());

    // A length of 256 equals the prepared size, 1024 is split into chunks, and 100 is a partial
    // chunk. The view reuses the buffer's memory with a shorter length.
    for (int numSamples : {256, 1024, 100})
    {
        fill();
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, numSamples);
        // Only allocations made while the scope lives are counted, so just processBlock is
        // measured.
        alloc::Scope scope;
        p.processBlock(view, midi);
        EXPECT_EQ(scope.count(), 0) << numSamples;
    }
    p.setPlayHead(nullptr);
}
