#include "editor/pages/Keyboard.h"

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"
#include "editor/look/TextStyles.h"

namespace orvo::kestil::ui
{

Keyboard::Keyboard(juce::MidiKeyboardState& keyState, float widthOfKey, int lowestNote, int highestNote,
                   int firstVisible)
    : juce::MidiKeyboardComponent(keyState, horizontalKeyboard), narrowestKey(widthOfKey)
{
    setKeyWidth(widthOfKey);
    setAvailableRange(lowestNote, highestNote);
    setLowestVisibleKey(firstVisible);
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    // The keys paint their own ground; JUCE's separators and shadow would draw over the skin.
    setColour(whiteNoteColourId, juce::Colours::transparentBlack);
    setColour(keySeparatorLineColourId, juce::Colours::transparentBlack);
    setColour(shadowColourId, juce::Colours::transparentBlack);
}

juce::String Keyboard::noteName(int note)
{
    return juce::MidiMessage::getMidiNoteName(note, true, true, 3);
}

void Keyboard::resized()
{
    // setKeyWidth lays the keys out again through this very function; the flag keeps that one level deep.
    if (!fitting && getWidth() > 0 && getKeyWidth() > 0.0f)
    {
        const float keysAcross = getTotalKeyboardWidth() / getKeyWidth();
        if (keysAcross > 0.0f)
        {
            fitting = true;
            // A hair under the exact width, or rounding leaves the last key a fraction outside and
            // the keyboard scrolls.
            setKeyWidth(juce::jmax(narrowestKey, ((float)getWidth() - 0.05f) / keysAcross));
            fitting = false;
        }
    }
    juce::MidiKeyboardComponent::resized();
}

void Keyboard::drawWhiteNote(int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                             bool isOver, juce::Colour, juce::Colour)
{
    const auto& p = palette();
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    juce::Colour colour;
    if (isDown)
        colour = p.accent;
    else if (isOver)
    {
        const auto e = p.edge;
        colour = juce::Colour((juce::uint8)(e.getRed() / 1.3f), (juce::uint8)(e.getGreen() / 1.3f),
                              (juce::uint8)(e.getBlue() / 1.3f), e.getAlpha());
    }
    else
        colour = p.raised.brighter(p.glow ? 0.16f : 0.12f);
    g.setColour(colour);
    // Drawn 4 px above the key so that only its lower corners are round.
    g.fillRoundedRectangle(x + 1.0f, y - 4.0f, juce::jmax(w - 2.0f, 0.0f), h + 4.0f, 3.0f);

    if (note % 12 == 0 && !isDown)
    {
        const float th = juce::jmin(h, 14.0f);
        g.setColour(p.dimText);
        g.setFont(type::mark());
        g.drawText(noteName(note),
                   juce::Rectangle<float>(x + 1.0f, y + h - th, juce::jmax(w - 2.0f, 0.0f), th),
                   juce::Justification::centred, false);
    }
}

void Keyboard::drawBlackNote(int, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                             juce::Colour)
{
    const auto& p = palette();
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    g.setColour(p.background);
    g.fillRoundedRectangle(x - 1.5f, y - 4.0f, w + 3.0f, h + 4.0f, 3.0f);
    g.setColour(isDown ? p.accent : (isOver ? p.well.brighter(0.15f) : p.well));
    g.fillRoundedRectangle(x, y - 4.0f, w, h + 4.0f, 3.0f);
}

} // namespace orvo::kestil::ui
