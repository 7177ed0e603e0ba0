#pragma once

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo::kestil
{

/** Every standard widget of the window drawn in the current skin, and the drawing pieces the
    instrument's own controls share. Paint routines read the skin each time, so a skin change shows
    after one repaint. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    /** Pushes the current palette into JUCE's colour table (construction and every skin change). */
    void applyColours();

    /** The corner radius of a field: chips and pills are capsules in ORVO, a tall field (a view) is not. */
    static float fieldRadius(juce::Rectangle<float> area);
    /** The outline of a field, to keep what is drawn in it inside. */
    static juce::Path fieldShape(juce::Rectangle<float> area);
    /** A recessed field: the ground of chips, segmented rows and the preset group. */
    static void drawField(juce::Graphics& g, juce::Rectangle<float> area, bool highlighted);
    /** A panel (sections, docks) with an optional title at its top left. */
    static void drawPanel(juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius,
                          const juce::String& title);
    /** The header tabs' names. */
    static juce::Font tabFont();
    /** A chevron pointing left or right, centred in `area`, drawn as the header icons are. */
    static void drawChevron(juce::Graphics& g, juce::Rectangle<float> area, bool left, juce::Colour colour);
    /** The layout of a tooltip text, at most maxWidth wide. */
    static juce::TextLayout tooltipLayout(const juce::String& text, float maxWidth);

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool highlighted, bool down) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    int getPopupMenuBorderSize() override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float startAngle, float endAngle, juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds(const juce::String& text, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;
};

/** The header key that opens the skin and size menu: a circle, its right half filled. */
class SkinButton : public juce::Button
{
public:
    SkinButton();
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;
};

/** True when the component or one of its ancestors is disabled. */
bool isDisabledHere(const juce::Component& component);

} // namespace orvo::kestil
