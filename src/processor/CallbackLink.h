#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace orvo
{

/**
    The way the message thread's callbacks (a timer and an async update) reach their owner, revocable
    from any thread.

    A host may destroy the plug-in on its own thread while one of these callbacks runs on the
    message thread: `stopTimer()` and `cancelPendingUpdate()` do not wait for it. Every callback runs
    under the link's lock and only while the owner is still linked, so `revoke()` returns once none
    is running and none will start. The link itself (the timer and the async updater JUCE calls
    into) is deleted on the message thread, where its callbacks run.
*/
class CallbackLink : public std::enable_shared_from_this<CallbackLink>,
                     private juce::Timer,
                     private juce::AsyncUpdater
{
public:
    /** What the timer and the async update run on the message thread while the link holds. */
    CallbackLink(std::function<void()> onTimer, std::function<void()> onUpdate)
        : timerWork(std::move(onTimer)), updateWork(std::move(onUpdate))
    {
    }
    ~CallbackLink() override
    {
        stopTimer();
        cancelPendingUpdate();
    }

    void startTimer(int milliseconds) { juce::Timer::startTimer(milliseconds); }
    void triggerUpdate() { triggerAsyncUpdate(); }

    /** Any thread: no callback reaches the owner after this returns; one running is waited for. */
    void revoke()
    {
        stopTimer();
        cancelPendingUpdate();
        const juce::ScopedLock lock(callbackLock);
        linked = false;
    }

    /** Revokes the link and lets go of it; the last reference goes on the message thread when there
        is one. */
    static void release(std::shared_ptr<CallbackLink> link)
    {
        if (link == nullptr)
            return;
        link->revoke();
        if (juce::MessageManager::existsAndIsCurrentThread())
            return;
        // Without a message manager nothing is posted and the link goes here: nothing can call it.
        juce::MessageManager::callAsync([held = std::move(link)] {});
    }

private:
    void timerCallback() override
    {
        const auto keep = shared_from_this();
        const juce::ScopedLock lock(callbackLock);
        if (linked)
            timerWork();
    }

    void handleAsyncUpdate() override
    {
        const auto keep = shared_from_this();
        const juce::ScopedLock lock(callbackLock);
        if (linked)
            updateWork();
    }

    const std::function<void()> timerWork, updateWork;
    juce::CriticalSection callbackLock;
    bool linked = true;
};

} // namespace orvo
