#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace orvo::kestil::ui
{

/** The window's own settings (skin, size, the docks' ticks), one file per user. When the file cannot be
    made the window runs on defaults and stores nothing. */
class EditorSettings
{
public:
    EditorSettings();

    static juce::PropertiesFile::Options options();
    /** Where the settings live: the user's application-data folder, under "Quendrel". */
    static juce::File defaultFile();

    bool exists() const noexcept { return file != nullptr; }
    /** 1 = SPACE, anything else ORVO; `fallback` without settings. */
    int getSkin(int fallback) const;
    /** The stored window scale, clamped to 0.7 .. 1.75; 1 without settings. */
    double getScale() const;
    juce::String getText(const juce::String& key) const;

    /** Stores a value; written a few seconds later unless saveNow follows. */
    void set(const juce::String& key, const juce::var& value);
    void saveNow();

    static constexpr double minScale = 0.7;
    static constexpr double maxScale = 1.75;

private:
    std::unique_ptr<juce::PropertiesFile> file;
};

} // namespace orvo::kestil::ui
