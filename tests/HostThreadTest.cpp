// Hosts call program changes and state restores from their own threads while holding their own
// locks, and run callbacks on our message thread that take those same locks. Neither call may wait
// for the message thread, or the host freezes.
#include "MessagePump.h"
#include "ProcessorFixture.h"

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
