#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace orvo::kestil
{

/**
    The editor's own state: the skin, the window's scale, and the random dock's and the reset
    panel's AMOUNT and ticks. It describes the person at the window, not a sound, so it is kept in
    neither the session nor a preset: one properties file per user, shared by every instance.

    The editor opens the file with getEditorSettingsOptions() when it is built (no file: defaults,
    nothing stored), reads "skin" and "scale" at once, reads a panel's choices when the panel opens
    and writes them when it closes. Values are stored under the keys below; a panel's choices are
    one line of text, see DockChoices.
*/
namespace settingskey
{
inline constexpr const char* skin = "skin";     // int: 1 = SPACE, anything else ORVO
inline constexpr const char* scale = "scale";   // double: the window's scale
inline constexpr const char* random = "random"; // the random dock's DockChoices text
inline constexpr const char* reset = "reset";   // the reset panel's DockChoices text (amount unused)
inline constexpr const char* scaleFolder =
    "scaleFolder"; // the folder a scale was last loaded from or exported to
inline constexpr const char* favourites = "favourites"; // the starred presets, see Favourites
} // namespace settingskey

/** Where the settings file lives and how it is written: XML, saved 3 s after a change. */
juce::PropertiesFile::Options getEditorSettingsOptions();

/** A panel's choices: AMOUNT as a whole percent and the ticked names in chip order. */
struct DockChoices
{
    int amountPercent = 60;
    juce::StringArray words{"FIELD", "LINES", "SHAPE", "FILTER"};

    /** "60|FIELD LINES SHAPE FILTER": the percent, "|", the names joined with single blanks. */
    juce::String toText() const;

    /** Reads toText()'s form back: the whole number before the first "|" clamped to 0 .. 100, the
        names after it split at blanks (empty ones dropped). A text without "|" is no choice. */
    static std::optional<DockChoices> fromText(const juce::String& text);
};

} // namespace orvo::kestil
