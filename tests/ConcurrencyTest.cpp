// The audio thread renders while the message thread rewrites the whole sound in every way the
// editor and the host can. Run under ThreadSanitizer, this is where a plain cross-thread store shows.
#include "MessagePump.h"
#include "ProcessorFixture.h"

#include "processor/ScalaFile.h"
#include "processor/WindowSurface.h"
#include "sound/FactoryBank.h"
#include "sound/Randomizer.h"
#include "sound/ResetParts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace orvo::kestil;

namespace
{
constexpr int kBlock = 256;
constexpr int kMessageRounds = 24;
constexpr int kMaxBlocks = 4000; // the audio thread stops here even if the message side stalls

/** A state blob that differs from the defaults: another preset, a lock, a MIDI link to a cutoff. */
juce::MemoryBlock makeStoredState(int preset)
{
    OrvoKestilProcessor other;
    other.loadFactoryPreset(preset);
    other.setStepLock(1, 4, -5, 0.25f);
    other.midiMap->links[(size_t)orvo::MidiMap::slotOf(1, 20)].store(lineParam(0, slot::cutoff) + 1);
    juce::MemoryBlock blob;
    other.getStateInformation(blob);
    return blob;
}

/** What the audio thread plays: notes, a mapped controller sweep and now and then a program change. */
juce::MidiBuffer blockMidi(int block)
{
    juce::MidiBuffer midi;
    const int note = 48 + (block * 7) % 24;
    if (block % 8 == 0)
        midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)100), 0);
    if (block % 8 == 5)
        midi.addEvent(juce::MidiMessage::noteOff(1, note), kBlock / 2);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, (block * 5) % 128), 10);
    if (block % 97 == 0)
        midi.addEvent(juce::MidiMessage::programChange(1, block % 5), 20);
    return midi;
}

struct AudioSide
{
    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<int> badSamples{0};
};

void renderUntilStopped(OrvoKestilProcessor& p, AudioSide& side)
{
    juce::AudioBuffer<float> buffer(2, kBlock);
    for (int block = 0; block < kMaxBlocks && !side.stop.load(); ++block)
    {
        auto midi = blockMidi(block);
        p.processBlock(buffer, midi);
        int bad = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                if (!std::isfinite(buffer.getSample(ch, i)))
                    ++bad;
        side.badSamples.fetch_add(bad);
        side.blocks.fetch_add(1);
        side.started.store(true);
    }
    side.started.store(true);
}
} // namespace

TEST(Concurrency, RenderingSurvivesEveryWholeSoundChangeFromTheMessageThread)
{
    OrvoKestilProcessor p;
    TestPlayHead head;
    head.playing = true;
    p.setPlayHead(&head);
    p.prepareToPlay(48000.0, kBlock);

    const int numPresets = (int)getFactoryPresets().size();
    ASSERT_GT(numPresets, 2);
    const auto storedA = makeStoredState(1);
    const auto storedB = makeStoredState(numPresets - 1);

    juce::StringArray randomParts, resetParts;
    for (const auto& part : getRandomParts())
        randomParts.add(part.name);
    for (const auto& part : getResetParts())
        resetParts.add(part.name);
    ASSERT_FALSE(randomParts.isEmpty());
    ASSERT_FALSE(resetParts.isEmpty());

    AudioSide side;
    std::thread audio([&] { renderUntilStopped(p, side); });
    while (!side.started.load())
        std::this_thread::yield();

    const int blocksBefore = side.blocks.load();
    juce::Random random(7331);
    for (int round = 0; round < kMessageRounds; ++round)
    {
        const auto& stored = round % 2 == 0 ? storedA : storedB;
        p.setStateInformation(stored.getData(), (int)stored.getSize());

        p.loadFactoryPreset(round % numPresets);
        p.setCurrentProgram((round * 3 + 1) % numPresets);

        juce::String description;
        const auto rolled = randomizeParts(p.getCurrentValues(), randomParts, 0.8f, random, description);
        p.applyRandom(rolled, description);
        if (round % 3 == 0)
            p.compareRandom();

        p.resetParts({resetParts[round % resetParts.size()]}, {}, true);

        p.setStepLock(round % kNumLines, (round * 5) % KestilEngine::stepsPerRing, round % 25 - 12,
                      (float)(round % 4) / 4.0f);
        p.pushStepLocks();

        p.undoManager.undo();
        p.undoManager.undo();
        p.undoManager.redo();

        // The editor's side: a strike from the pool, a wake, and what it polls back.
        p.engine.pendingStrike.store(0.6f);
        p.engine.wakeRequest.store(true);
        float polled = p.engine.outputPeak.load() + p.engine.rootView.load();
        for (const auto& view : p.engine.lineView)
            polled += view.frequency.load() + view.peak.load() + view.activity.load();
        EXPECT_TRUE(std::isfinite(polled));
        WindowSurface(p).lineWhy(round %
                                 kNumLines); // reads the published views, as the editor's tooltip does

        // The processor's timer and the host-parameter state's flush run here, as between edits.
        p.runMidi();
        pumpMessages(2);
    }

    const int blocksDuring = side.blocks.load() - blocksBefore;
    side.stop.store(true);
    audio.join();

    EXPECT_GT(blocksDuring, 0) << "the audio thread must render while the message thread works";
    EXPECT_EQ(side.badSamples.load(), 0) << "the output went non-finite while the sound changed";

    // Once both threads are quiet, the blocks after the change's fade out render exactly what the
    // host parameters hold.
    p.loadFactoryPreset(2);
    for (int done = 0; done < 4800; done += kBlock)
        renderBlock(p, kBlock);
    const auto current = p.getCurrentValues();
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& row = getParamSpec(i);
        ASSERT_NEAR(p.engine.values[(size_t)i], current[(size_t)i],
                    1e-6f * (row.maxValue - row.minValue) + 1e-5f)
            << row.id;
    }
}

// Hosts save and restore from their own threads (Ardour saves from its GUI thread, which is not
// ours) while the window undoes, redoes and reads the history every 200 ms: the history belongs to
// the message thread alone, so neither call may touch it there.
TEST(Concurrency, HostThreadSavesAndRestoresWhileTheWindowWorksTheHistory)
{
    OrvoKestilProcessor p;
    p.prepareToPlay(48000.0, kBlock);
    const int numPresets = (int)getFactoryPresets().size();
    const auto storedA = makeStoredState(1);
    const auto storedB = makeStoredState(numPresets - 1);

    constexpr int kHostRounds = 400;
    std::atomic<bool> stop{false};
    std::atomic<int> hostRounds{0};
    std::thread host(
        [&]
        {
            juce::MemoryBlock saved;
            for (int round = 0; round < kHostRounds && !stop.load(); ++round)
            {
                p.getStateInformation(saved);
                const auto& blob = round % 2 == 0 ? storedA : storedB;
                p.setStateInformation(blob.getData(), (int)blob.getSize());
                hostRounds.fetch_add(1);
            }
        });

    const std::string scaleText = "! tri.scl\n!\nThree steps to the tritave\n 3\n!\n 9/8\n 701.955\n 3/1\n";
    const auto scale = orvo::readScala(scaleText.data(), scaleText.size(), "tri.scl").scale;
    ASSERT_TRUE(scale.has_value());

    auto* cutoff = p.params[(size_t)lineParam(0, slot::cutoff)];
    juce::Random random(2929);
    int historyRows = 0;
    for (int round = 0; round < 600 && hostRounds.load() < kHostRounds; ++round)
    {
        // A knob turned in the window: its own step, flushed into the tree as the parameter
        // state's timer does, and a step lock set in the same step.
        p.undoManager.beginNewTransaction(OrvoKestilProcessor::historyLabel("CUTOFF"));
        cutoff->beginChangeGesture();
        cutoff->setValueNotifyingHost(random.nextFloat());
        cutoff->endChangeGesture();
        p.state.copyState();
        p.setStepLock(round % kNumLines, round % KestilEngine::stepsPerRing, round % 7 - 3, 0.5f);
        // A scale loaded or taken away: its own step, in the tree the host's restores replace.
        if (round % 5 == 0)
            p.loadScale(round % 10 == 0 ? *scale : Scale{});

        p.undoManager.undo();
        if (round % 3 != 0)
            p.undoManager.redo();
        // What the history panel reads.
        historyRows +=
            p.undoManager.getUndoDescriptions().size() + p.undoManager.getRedoDescriptions().size();
        // The host steps the restores posted run here.
        pumpMessages(1);
    }
    stop.store(true);
    host.join();
    pumpMessages(20);

    EXPECT_GT(hostRounds.load(), 10) << "the host thread must save and restore while the window works";
    EXPECT_GT(historyRows, 0);

    // Quiet again: what is saved restores to itself.
    juce::MemoryBlock saved, again;
    p.getStateInformation(saved);
    OrvoKestilProcessor q;
    q.setStateInformation(saved.getData(), (int)saved.getSize());
    q.getStateInformation(again);
    EXPECT_EQ(saved, again);
}
