#pragma once

#include "params/HelpTexts.h"
#include "params/KestilParams.h"
#include "processor/OrvoKestilProcessor.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace orvo::kestil
{

/**
    The window's surface: everything the editor reads of the running instrument and every request
    it makes besides moving parameters, in one place, so no page needs to know which part of the
    engine publishes what.

    How the editor uses it:
    - It builds one WindowSurface on its processor and keeps it for its own lifetime; the surface
      holds nothing but the reference, so several views may each have one.
    - Reading: once per timer tick (message thread) it calls read() and paints from the plain
      Readings it gets back. Each field is one relaxed atomic load, so a reading may mix two audio
      chunks but never shows a torn value, and reading never blocks the audio thread.
    - Writing: sounds change only through the host parameters (attachments, or beginChangeGesture /
      setValueNotifyingHost / endChangeGesture around a drag) and the processor's whole-sound
      operations (setValues, loadFactoryPreset, applyRandom, compareRandom, resetParts, the step
      locks). Everything else the window may ask of the running sound is a request below; each is a
      single atomic store that the audio thread takes up at its next block.
    - Messages: the processor reports short status texts (MIDI learn, program changes, actions) on
      the message thread to every StatusListener added here; a view removes itself before it goes.
    - History names are made with OrvoKestilProcessor::historyLabel and read back with
      OrvoKestilProcessor::parseHistoryLabel; no view decodes them on its own.
    - The editor's own state (skin, size, the random dock's and the reset panel's AMOUNT and ticks)
      belongs to no sound and no session: it lives in the editor settings file, see EditorSettings.h.
*/
class WindowSurface
{
public:
    explicit WindowSurface(OrvoKestilProcessor& processorToUse) noexcept : processor(processorToUse) {}

    /** What the engine publishes about one line. */
    struct LineReading
    {
        float frequency = 0.0f; // Hz, as it sounds now
        uint32_t strikes = 0;   // strikes so far; a change means the line was struck
        float twinBeat = 0.0f;  // Hz; 0 without a twin
        bool aboveHearing = false;
        float peak = 0.0f;     // falls by 0.9 per chunk
        float activity = 0.0f; // envelope output x on/off fade
        uint32_t grains = 0;   // grains born so far
    };

    /** One poll of everything the window shows that is not a parameter. */
    struct Readings
    {
        std::array<LineReading, kNumLines> lines{};
        float rootHz = 110.0f;        // the root as it sounds: keys, glide and motion included
        float keyRatio = 1.0f;        // what the keys multiply the root by
        float tarnish = 0.0f;         // effective TARNISH after motion
        float distance = 0.15f;       // effective DISTANCE after motion
        float move1 = 0.0f;           // MOVE 1's output, -1 .. 1
        float move2 = 0.0f;           // MOVE 2's output, -1 .. 1
        float outputPeak = 0.0f;      // the last block's output peak
        float ceilingActivity = 0.0f; // how hard the CEILING is holding the output down
        float subPeak = 0.0f;
        float subHz = 55.0f;
        float airPeak = 0.0f;
        bool bowlRinging = false;
        bool stillOn = false;      // the room is held
        bool hushLamp = false;     // the drones are hushed, by HUSH or by the host stopping
        bool hushedByStop = false; // ... and it was the host stopping
        int heldKeys = 0;          // keys held or sustained
        double beatPosition = 0.0; // the engine's beat clock
        int learnTarget = -1;      // the armed MIDI learn target, -1 when not learning
    };

    Readings read() const noexcept;

    /** A line's published values in the form the line warnings take. */
    ui::LineWhyView lineWhyView(int line) const noexcept;

    /** The first reason why a line that is on makes no sound (see lineWhy), from the current
        parameter values and what the engine publishes. */
    juce::String lineWhy(int line) const;

    // Requests ---------------------------------------------------------------------------------
    /** Strikes every line that is on, as a click on the pool does; velocity is clamped to 0 .. 1. */
    void strikePool(float velocity) noexcept;

    /** Wakes drones hushed by the host stopping (HUSH itself is a parameter). */
    void wake() noexcept;

    /** Arms MIDI learn for a parameter index or a MIDI action target; the next controller that
        arrives is linked to it. Anything else cancels learning. */
    void armLearn(int target) noexcept;
    void cancelLearn() noexcept;

    // Messages ---------------------------------------------------------------------------------
    void addStatusListener(OrvoKestilProcessor::StatusListener* listener);
    void removeStatusListener(OrvoKestilProcessor::StatusListener* listener);

private:
    OrvoKestilProcessor& processor;
};

} // namespace orvo::kestil
