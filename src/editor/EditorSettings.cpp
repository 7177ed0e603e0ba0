/*
 * Keeps the window's per-user settings in one properties file, or in none. The constructor opens
 * the file only when its folder exists or can be made, and is writable. Without a file every
 * getter returns its default and every setter does nothing, so callers never need to check first.
 */
#include "editor/EditorSettings.h"

#include "processor/EditorSettings.h"

#include <cmath>

namespace orvo::kestil::ui
{

juce::PropertiesFile::Options EditorSettings::options()
{
    return getEditorSettingsOptions();
}

juce::File EditorSettings::defaultFile()
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE would put the folder straight into the home folder here; settings belong in ~/.config.
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Quendrel")
        .getChildFile("ORVO KESTIL.settings");
#else
    return options().getDefaultFile();
#endif
}

EditorSettings::EditorSettings()
{
    const auto o = options();
    const auto where = defaultFile();
    // createDirectory also succeeds when the folder already exists.
    if (where == juce::File() || !where.getParentDirectory().createDirectory())
        return;
    // An existing file must itself be writable; a new one needs a writable folder.
    if (where.existsAsFile() ? !where.hasWriteAccess() : !where.getParentDirectory().hasWriteAccess())
        return;
    file = std::make_unique<juce::PropertiesFile>(where, o);
}

int EditorSettings::getSkin(int fallback) const
{
    // With a file, a missing key reads as 1 (SPACE); `fallback` is used only when there is no
    // file.
    return file != nullptr ? file->getIntValue(settingskey::skin, 1) : fallback;
}

double EditorSettings::getScale() const
{
    const double s = file != nullptr ? file->getDoubleValue(settingskey::scale, 1.0) : 1.0;
    // NaN or infinity from a hand-edited file becomes 1; 3.0 clamps to 1.75.
    return std::isfinite(s) ? juce::jlimit(minScale, maxScale, s) : 1.0;
}

juce::String EditorSettings::getText(const juce::String& key) const
{
    return file != nullptr ? file->getValue(key) : juce::String();
}

void EditorSettings::set(const juce::String& key, const juce::var& value)
{
    if (file != nullptr)
        file->setValue(key, value);
}

void EditorSettings::saveNow()
{
    if (file != nullptr)
        file->saveIfNeeded();
}

} // namespace orvo::kestil::ui
