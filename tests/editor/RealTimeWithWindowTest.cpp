/*
 * Checks that the processor's audio callback allocates nothing while the editor is busy on the
 * test thread. A worker thread calls processBlock block by block, each call inside an alloc::Scope
 * whose count is added to an atomic total. Meanwhile the test thread drives the window and pumps
 * its message loop until the worker sets done. The totals are read only after join, so the worker
 * has finished writing them.
 */
#include "AllocationCounter.h"
#include "EditorFixture.h"

#include <atomic>
#include <thread>

using namespace orvo::kestil;

// With the window open, its timer ticking and a player turning knobs, the audio callback still
// allocates nothing: the window's work stays on the message thread.
TEST_F(EditorTest, AudioPathStaysAllocationFreeWithTheWindowOpen)
{
    auto& ed = openEditor();
    auto* section =
        ed.getPage(0).keep(std::make_unique<ui::Section>(*processor, "LINE A", "", lineParam(0, slot::on)));
    section->setBounds(0, 0, 600, 200);
    for (int s : {slot::cutoff, slot::reso, slot::level, slot::attack})
        section->addKnob(lineParam(0, s), getParamSpec(lineParam(0, s)).name);
    processor->loadFactoryPreset(1);

    std::atomic<bool> done{false};
    std::atomic<long> allocations{0};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            // The buffer and MIDI storage are made before any Scope opens, and ensureSize reserves
            // MIDI room up front, so their allocations are never counted.
            juce::AudioBuffer<float> buffer(2, 512);
            juce::MidiBuffer midi;
            midi.ensureSize(1024);
            for (int b = 0; b < 300; ++b)
            {
                buffer.clear();
                // The Scope lasts to the end of this iteration, so the count read right after
                // processBlock covers that call.
                alloc::Scope scope;
                processor->processBlock(buffer, midi);
                allocations += scope.count();
                ++blocks;
                // The 3 ms pause stretches 300 blocks over at least 0.9 s, which gives the message
                // loop many rounds against live audio.
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
            done = true;
        });

    juce::Random random(7);
    while (!done)
    {
        // Cutoff lands between 200 and 8200, and seed 7 gives the same sequence on every run.
        setValue(lineParam(0, slot::cutoff), 200.0f + 8000.0f * random.nextFloat());
        processor->engine.pendingStrike.store(0.7f);
        ed.say("TURNING  |  " + juce::String(blocks.load()));
        pump(40);
    }
    audio.join();
    EXPECT_EQ(blocks.load(), 300);
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_FALSE(ed.getStatusText().isEmpty());
}

// The panels' work is whole-sound steps on the message thread: rolls, compares, resets and walks
// through the history while audio runs leave the callback allocation-free as well.
TEST_F(EditorTest, AudioPathStaysAllocationFreeWhileThePanelsWork)
{
    auto& ed = openEditor();
    ed.toggleHistory();
    ed.toggleRandomDock();
    processor->loadFactoryPreset(1);

    std::atomic<bool> done{false};
    std::atomic<long> allocations{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 512);
            juce::MidiBuffer midi;
            midi.ensureSize(1024);
            for (int b = 0; b < 200; ++b)
            {
                buffer.clear();
                alloc::Scope scope;
                processor->processBlock(buffer, midi);
                allocations += scope.count();
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
            done = true;
        });

    int round = 0;
    while (!done)
    {
        switch (round++ % 4)
        {
        case 0:
            if (auto* dock = ed.getRandomDock())
                dock->roll();
            break;
        case 1:
            if (auto* dock = ed.getRandomDock())
                dock->onOriginal();
            break;
        case 2:
            ed.getHistoryPanel()->clickRow(ed.getHistoryPanel()->getNumRows() - 1);
            break;
        default:
            ed.getHistoryPanel()->clickRow(0);
            break;
        }
        flush();
        pump(30);
    }
    audio.join();
    // More than 8 rounds means at least 9, so each of the four actions ran at least twice before
    // the worker finished.
    EXPECT_GT(round, 8);
    EXPECT_EQ(allocations.load(), 0);
}
