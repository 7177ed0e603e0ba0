/*
 * Implements the editor's window surface over a single processor reference. read() copies each
 * value the engine publishes into a plain Readings struct, using one relaxed atomic load per
 * field. The line-warning helpers check the line index before they touch the engine's arrays. Each
 * request validates or clamps its argument, then stores one atomic for the audio thread to pick
 * up. Nothing is cached between calls, so every read shows whatever the engine last published.
 */
#include "processor/WindowSurface.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{
namespace
{
template <typename T> T relaxed(const std::atomic<T>& value) noexcept
{
    return value.load(std::memory_order_relaxed);
}
} // namespace

WindowSurface::Readings WindowSurface::read() const noexcept
{
    const auto& engine = processor.engine;
    Readings r;
    // The loop runs over the Readings array, which holds kNumLines entries, so engine.lineView
    // must hold at least that many.
    for (size_t i = 0; i < r.lines.size(); ++i)
    {
        const auto& view = engine.lineView[i];
        auto& line = r.lines[i];
        line.frequency = relaxed(view.frequency);
        line.strikes = relaxed(view.strikes);
        line.twinBeat = relaxed(view.twinBeat);
        line.aboveHearing = relaxed(view.aboveHearing);
        line.peak = relaxed(view.peak);
        line.activity = relaxed(view.activity);
        line.grains = relaxed(view.grains);
    }
    r.rootHz = relaxed(engine.rootView);
    r.keyRatio = relaxed(engine.keyRatioView);
    r.tarnish = relaxed(engine.tarnishView);
    r.distance = relaxed(engine.distanceView);
    r.move1 = relaxed(engine.move1View);
    r.move2 = relaxed(engine.move2View);
    r.outputPeak = relaxed(engine.outputPeak);
    r.ceilingActivity = relaxed(engine.ceilingActivity);
    r.subPeak = relaxed(engine.sub.peakView);
    r.subHz = relaxed(engine.sub.frequencyView);
    r.airPeak = relaxed(engine.air.peakView);
    r.bowlRinging = relaxed(engine.bowl.ringing);
    r.stillOn = relaxed(engine.stillOn);
    r.hushLamp = relaxed(engine.hushLamp);
    r.hushedByStop = relaxed(engine.hushedByStopView);
    r.heldKeys = relaxed(engine.heldCount);
    r.beatPosition = relaxed(engine.positionView);
    // A processor without a MIDI map reads as -1, the same "not learning" value that armLearn and
    // cancelLearn store.
    r.learnTarget = processor.midiMap != nullptr ? (int)relaxed(processor.midiMap->learnTarget) : -1;
    return r;
}

ui::LineWhyView WindowSurface::lineWhyView(int line) const noexcept
{
    ui::LineWhyView view;
    // An index outside 0 .. kNumLines-1 returns a default-constructed view instead of reading
    // engine.lineView out of range.
    if (line < 0 || line >= kNumLines)
        return view;
    const auto& published = processor.engine.lineView[(size_t)line];
    view.aboveHearing = relaxed(published.aboveHearing);
    view.activity = relaxed(published.activity);
    view.heldCount = relaxed(processor.engine.heldCount);
    return view;
}

juce::String WindowSurface::lineWhy(int line) const
{
    if (line < 0 || line >= kNumLines)
        return {};
    // Uses the same range check as lineWhyView, so an out-of-range line yields an empty string
    // rather than a warning built from a default view.
    return ui::lineWhy(processor.getCurrentValues(), line, lineWhyView(line));
}

void WindowSurface::strikePool(float velocity) noexcept
{
    // A NaN would never pass the engine's "is a strike waiting" test; a silent click is better.
    const float v = std::isfinite(velocity) ? std::clamp(velocity, 0.0f, 1.0f) : 0.0f;
    processor.engine.pendingStrike.store(v);
}

void WindowSurface::wake() noexcept
{
    processor.engine.wakeRequest.store(true);
}

void WindowSurface::armLearn(int target) noexcept
{
    if (processor.midiMap == nullptr)
        return;
    // Two ranges are accepted: parameter indices 0 .. kNumParams-1, and the numActions targets
    // starting at MidiMap::actionTarget. Any other value, such as -5, stores -1 and so cancels
    // learning.
    const bool known = (target >= 0 && target < kNumParams) ||
                       (target >= orvo::MidiMap::actionTarget &&
                        target < orvo::MidiMap::actionTarget + orvo::MidiMap::numActions);
    processor.midiMap->learnTarget.store(known ? target : -1);
}

void WindowSurface::cancelLearn() noexcept
{
    if (processor.midiMap != nullptr)
        processor.midiMap->learnTarget.store(-1);
}

// Both listener calls only forward to the processor, which holds the list; the surface keeps no
// record of what it added.
void WindowSurface::addStatusListener(OrvoKestilProcessor::StatusListener* listener)
{
    processor.addStatusListener(listener);
}

void WindowSurface::removeStatusListener(OrvoKestilProcessor::StatusListener* listener)
{
    processor.removeStatusListener(listener);
}

} // namespace orvo::kestil
