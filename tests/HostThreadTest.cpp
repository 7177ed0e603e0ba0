// Hosts call program changes and state restores from their own threads while holding their own
// locks, and run callbacks on our message thread that take those same locks. Neither call may wait
// for the message thread, or the host freezes.
#include "MessagePump.h"
#include "ProcessorFixture.h"

#include "processor/ScalaFile.h"
#include "sound/FactoryBank.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

using namespace orvo::kestil;

namespace
{
int programNamed(const juce::String& name)
{
    const auto& bank = getFactoryPresets();
    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].name == name)
            return (int)i;
    return -1;
}

/** What happened when a host thread made its calls under its own lock while the message thread
    ran a host callback that wanted the same lock. */
struct HostRun
{
    bool hostFinished = false;
    bool callbackGotLock = false;
};

/** The host thread takes `hostLock`, waits until the message thread is inside the callback, makes
    its calls and lets go. The callback gives up after a few seconds, so that a plug-in that waits
    for the message thread shows as a failure instead of hanging the tests. */
HostRun runUnderHostLock(const std::function<void()>& hostCalls)
{
    std::timed_mutex hostLock;
    std::atomic<bool> holding{false}, inCallback{false}, done{false};
    HostRun result;

    std::thread host(
        [&]
        {
            const std::lock_guard<std::timed_mutex> guard(hostLock);
            holding = true;
            while (!inCallback)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            hostCalls();
            done = true;
        });

    while (!holding)
        std::this_thread::yield();
    bool got = false;
    juce::MessageManager::callAsync(
        [&]
        {
            inCallback = true;
            got = hostLock.try_lock_for(std::chrono::seconds(4));
            if (got)
                hostLock.unlock();
        });

    const auto end = juce::Time::getMillisecondCounter() + 15000;
    while (juce::Time::getMillisecondCounter() < end && !(done && inCallback))
        pumpMessages(5);
    result.hostFinished = done;
    host.join();
    // Let the posted callback run if it has not yet; it must not outlive this frame's locals.
    while (!inCallback)
        pumpMessages(5);
    result.callbackGotLock = got;
    return result;
}
} // namespace

TEST(HostThread, ProgramChangeUnderAHostLockNeitherWaitsNorIsLost)
{
    OrvoKestilProcessor p;
    const int program = programNamed("Test Tone");
    ASSERT_GE(program, 0);
    const auto expected = [&]
    {
        OrvoKestilProcessor reference;
        reference.loadFactoryPreset(program);
        return reference.getCurrentValues();
    }();
    p.setStepLock(2, 3, 5, 0.5f);

    juce::String nameAfterCall;
    const auto run = runUnderHostLock(
        [&]
        {
            p.setCurrentProgram(program);
            nameAfterCall = p.getMaterial().name;
        });

    EXPECT_TRUE(run.hostFinished);
    EXPECT_TRUE(run.callbackGotLock) << "the program change waited for the message thread";
    // The sound is in force as soon as the call returns, as a host reads it back at once.
    EXPECT_EQ(nameAfterCall, "Test Tone");
    EXPECT_EQ(p.getCurrentProgram(), program);
    const auto now = p.getCurrentValues();
    for (int i = 0; i < kNumParams; ++i)
    {
        if (i == pid::hush)
            continue;
        EXPECT_NEAR(now[(size_t)i], expected[(size_t)i], 1.0e-5f) << getParamSpec(i).id;
    }
    EXPECT_EQ(p.getStepRatio(2, 3), 0);

    // The history catches up on the message thread: one named step that undoes the whole change.
    pumpMessages(300);
    EXPECT_TRUE(p.undoManager.getUndoDescription().contains("Test Tone"));
    ASSERT_TRUE(p.undoManager.undo());
    pumpMessages(300);
    EXPECT_EQ(p.getMaterial().name, "INIT");
}

TEST(HostThread, StateRestoreUnderAHostLockNeitherWaitsNorIsLost)
{
    OrvoKestilProcessor source;
    source.loadFactoryPreset(programNamed("Test Tone"));
    source.setStepLock(1, 4, -5, 0.25f);
    juce::MemoryBlock blob;
    source.getStateInformation(blob);

    OrvoKestilProcessor p;
    juce::MemoryBlock savedAfterRestore;
    const auto run = runUnderHostLock(
        [&]
        {
            p.setStateInformation(blob.getData(), (int)blob.getSize());
            p.getStateInformation(savedAfterRestore);
        });

    EXPECT_TRUE(run.hostFinished);
    EXPECT_TRUE(run.callbackGotLock) << "the state restore waited for the message thread";
    EXPECT_EQ(p.getMaterial().name, "Test Tone");
    EXPECT_EQ(p.getStepRatio(1, 4), -5);
    EXPECT_EQ(savedAfterRestore, blob);
    pumpMessages(300);
    EXPECT_FALSE(p.undoManager.canUndo());
}

// A host's save and restore on its own thread leave the undo history to the message thread: the save
// does not write values still pending in the parameter state through it, and the restore's clearing
// of it waits for the host step.
TEST(HostThread, SaveAndRestoreLeaveTheHistoryToTheMessageThread)
{
    OrvoKestilProcessor source;
    source.loadFactoryPreset(programNamed("Test Tone"));
    juce::MemoryBlock blob;
    source.getStateInformation(blob);

    OrvoKestilProcessor p;
    const int pendingParam = lineParam(1, slot::cutoff);
    p.undoManager.beginNewTransaction("ONE");
    setParam(p, lineParam(0, slot::cutoff), 2000.0f);
    p.state.copyState(); // as the parameter state's timer would: the step is in the history
    p.undoManager.beginNewTransaction("TWO");
    setParam(p, pendingParam, 3000.0f); // not yet written into the history
    const auto units = p.undoManager.getNumberOfUnitsTakenUpByStoredCommands();
    const auto steps = p.undoManager.getUndoDescriptions();
    ASSERT_EQ(steps.size(), 1);

    juce::MemoryBlock saved;
    std::thread([&] { p.getStateInformation(saved); }).join();
    EXPECT_EQ(p.undoManager.getNumberOfUnitsTakenUpByStoredCommands(), units)
        << "the save wrote into the history from the host's thread";
    EXPECT_EQ(p.undoManager.getUndoDescriptions(), steps);
    // The save holds the value in force, pending or not.
    const auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int)saved.getSize());
    ASSERT_NE(xml, nullptr);
    const auto* child = xml->getChildByAttribute("id", getParamSpec(pendingParam).id);
    ASSERT_NE(child, nullptr);
    EXPECT_NEAR(child->getDoubleAttribute("value"), 3000.0, 0.5);

    std::thread([&] { p.setStateInformation(blob.getData(), (int)blob.getSize()); }).join();
    EXPECT_EQ(p.undoManager.getUndoDescriptions(), steps)
        << "the restore cleared the history from the host's thread";
    EXPECT_EQ(p.getMaterial().name, "Test Tone");

    // The message thread catches up: the history is cleared, and nothing the restore set comes back
    // in it as a step of its own.
    pumpMessages(700);
    EXPECT_FALSE(p.undoManager.canUndo());
    juce::MemoryBlock savedAfter;
    p.getStateInformation(savedAfter);
    EXPECT_EQ(savedAfter, blob);
}

// The scale is part of the sound a host saves and restores from its own thread: it goes into the
// save, is in force from the restore on, and the tree (and so its undo) holds it once the message
// thread has caught up.
TEST(HostThread, SaveAndRestoreCarryTheScale)
{
    const std::string text = "! tri.scl\n!\nThree steps to the tritave\n 3\n!\n 9/8\n 701.955\n 3/1\n";
    const auto reading = orvo::readScala(text.data(), text.size(), "tri.scl");
    ASSERT_TRUE(reading.scale.has_value());

    OrvoKestilProcessor source;
    source.loadScale(*reading.scale);
    juce::MemoryBlock withScale, withoutScale;
    std::thread([&] { source.getStateInformation(withScale); }).join();
    OrvoKestilProcessor().getStateInformation(withoutScale);

    OrvoKestilProcessor p;
    p.prepareToPlay(48000.0, 512);
    std::thread([&] { p.setStateInformation(withScale.getData(), (int)withScale.getSize()); }).join();
    EXPECT_EQ(p.getScale().fileName, "tri.scl") << "in force before the message thread runs";
    EXPECT_EQ(p.getScale().text, juce::String(text));
    for (int block = 0; block < 20; ++block) // through the sound change's fade
        renderBlock(p, 512);
    EXPECT_DOUBLE_EQ(p.engine.scalePlaces.ratio[3], 3.0) << "the engine plays it";

    pumpMessages(300);
    EXPECT_EQ(p.state.state.getChildWithName("SCALE")["text"].toString(), juce::String(text));
    p.loadScale(orvo::kestil::Scale{});
    EXPECT_FALSE(p.hasScale());
    ASSERT_TRUE(p.undoManager.undo());
    p.runTimerWork();
    EXPECT_EQ(p.getScale().fileName, "tri.scl") << "the step before the new scale is the restored one";
    juce::MemoryBlock again;
    std::thread([&] { p.getStateInformation(again); }).join();
    EXPECT_EQ(again, withScale);

    // A state without a scale leaves none, in force and in the tree.
    std::thread([&] { p.setStateInformation(withoutScale.getData(), (int)withoutScale.getSize()); }).join();
    EXPECT_FALSE(p.hasScale());
    pumpMessages(300);
    EXPECT_FALSE(p.state.state.getChildWithName("SCALE").isValid());
    for (int block = 0; block < 20; ++block)
        renderBlock(p, 512);
    EXPECT_DOUBLE_EQ(p.engine.scalePlaces.ratio[12], 2.0);
}

namespace
{
/** Holds the message thread inside one of the processor's callbacks until another thread has begun
    destroying it, then notes whether the destruction finished while the callback still ran. */
struct CallbackHold : OrvoKestilProcessor::StatusListener, juce::ValueTree::Listener
{
    std::atomic<bool> inside{false}, destroying{false}, destroyed{false};
    bool destroyedUnderneath = false;

    void hold()
    {
        if (inside.exchange(true))
            return;
        const auto end = juce::Time::getMillisecondCounter() + 3000;
        while (!destroying && juce::Time::getMillisecondCounter() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Long enough for an unguarded destructor to run to its end.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        destroyedUnderneath = destroyed;
    }
    void statusReported(const juce::String&) override { hold(); }
    // Only the host step after a restore writes the tree's own properties; a parameter's child
    // changes when the parameter state writes its pending values in.
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier&) override
    {
        if (tree.getParent().isValid() == onParameters)
            hold();
    }
    bool onParameters = false;
};
} // namespace

// A host may destroy the plug-in on its own thread (an LV2 host's cleanup does) while the message
// thread runs the processor's timer work, a host step or the parameter state's flush of pending
// values: the destructor waits for the callback, and none starts after it.
TEST(HostThread, DestroyedOnAHostThreadWhileItsCallbacksRun)
{
    juce::MemoryBlock blob;
    OrvoKestilProcessor().getStateInformation(blob);

    enum Work
    {
        timerWork,
        hostStep,
        parameterFlush
    };
    for (int round = 0; round < 18; ++round)
    {
        const auto work = (Work)(round % 3);
        SCOPED_TRACE(work == timerWork ? "timer work" : work == hostStep ? "host step" : "parameter flush");
        CallbackHold hold;
        auto* p = new OrvoKestilProcessor();
        if (work == parameterFlush)
        {
            // A host's automation, pending until the parameter state writes it into its tree.
            hold.onParameters = true;
            p->state.state.addListener(&hold);
            std::thread([&] { p->getParameters()[pid::root]->setValueNotifyingHost(0.25f); }).join();
        }
        else if (work == timerWork)
        {
            // A controller learned on the audio thread: the timer reports it.
            p->addStatusListener(&hold);
            p->midiMap->links[(size_t)orvo::MidiMap::slotOf(1, 21)].store(pid::root + 1);
            p->midiMap->learnedSlot.store(orvo::MidiMap::slotOf(1, 21) + 1);
        }
        else
        {
            // A restore on a host's thread: the host step brings the tree in line.
            p->state.state.addListener(&hold);
            std::thread([&] { p->setStateInformation(blob.getData(), (int)blob.getSize()); }).join();
        }

        std::thread host(
            [&]
            {
                const auto end = juce::Time::getMillisecondCounter() + 3000;
                while (!hold.inside && juce::Time::getMillisecondCounter() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                hold.destroying = true;
                delete p;
                hold.destroyed = true;
            });
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (!hold.destroyed && juce::Time::getMillisecondCounter() < end)
            pumpMessages(5);
        host.join();
        EXPECT_TRUE(hold.inside) << "the callback never ran";
        EXPECT_FALSE(hold.destroyedUnderneath) << "the processor was destroyed under its own callback";
        // Whatever the destroyed processor had posted finds nothing.
        pumpMessages(30);
    }
}
