#pragma once

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"

/** The text styles the window's paint code shares, by what the text is: `g.setFont(type::body())`.
    A size used by one element alone stays a number where that element is drawn. */
namespace orvo::kestil::type
{

/** A size in the body face, or in the heading face (which the skin chooses, see heading()). */
struct TextStyle
{
    float size;
    bool isHeading = false;

    juce::Font operator()() const { return isHeading ? heading(size) : font(size); }
};

/** A panel's or section's title: the display face in SPACE, a larger body face in ORVO. */
inline juce::Font title()
{
    return palette().glow ? heading(11.0f) : font(13.5f);
}

/** Names in a list to pick from: menu items, the browser's sounds, what is typed to find them. */
inline constexpr TextStyle item{15.0f};
/** What a panel says in its body: a tooltip, a history step, an empty list's message. */
inline constexpr TextStyle panelText{13.5f};
/** A sentence that describes a sound: a roll's caption, a preset's description. */
inline constexpr TextStyle description{13.0f};
/** The text on a control (a pill's or key's label, a chip's choice), and what measures a control that
    is as wide as its text. */
inline constexpr TextStyle control{12.5f};
/** The ordinary text beside the controls: a knob's or amount's value, a line's readings, a view's
    one-line description. */
inline constexpr TextStyle body{12.5f};
/** Secondary text in the dim colour: a panel's hint line or count, a row's time, the pool's caption. */
inline constexpr TextStyle caption{12.0f};
/** A small label naming a column or a kind: column heads, a preset's category, a line tab's source,
    a view's state word. */
inline constexpr TextStyle label{11.5f};
/** A line's name where the line is chosen or listed ("LINE A", a strip's letter). */
inline constexpr TextStyle lineName{12.0f, true};

// The three smallest ask for less than the readable floor that font() keeps, so they all draw at
// that floor for now.
/** A message of one line: the window's status, a section's note or warning, a line's reason. */
inline constexpr TextStyle note{11.0f};
/** A line's letter marking it inside a picture (the pool's rim, the field's lines). */
inline constexpr TextStyle lineMark{11.0f, true};
/** The marks inside a picture or on a control: scale numbers, key names, a learned controller. */
inline constexpr TextStyle mark{10.5f};

} // namespace orvo::kestil::type
