#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace orvo::kestil::ui
{

/** The on-screen keyboard on the processor's shared keyboard state, drawn in the current skin. */
class Keyboard : public juce::MidiKeyboardComponent
{
public:
    Keyboard(juce::MidiKeyboardState& keyState, float widthOfKey, int lowestNote, int highestNote,
             int firstVisible);

    /** "C3" for 60: middle C is C3 here, as the instrument's KEYS texts say. */
    static juce::String noteName(int note);

    /** Widens the keys (never below the width given) so that the range fills the keyboard's width. */
    void resized() override;

protected:
    void drawWhiteNote(int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                       juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote(int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                       juce::Colour fillColour) override;

private:
    const float narrowestKey;
    bool fitting = false;
};

} // namespace orvo::kestil::ui
