#include "processor/EditorSettings.h"

namespace orvo::kestil
{

juce::PropertiesFile::Options getEditorSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "ORVO KESTIL";
    options.folderName = "Quendrel";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    return options;
}

juce::String DockChoices::toText() const
{
    return juce::String(amountPercent) + "|" + words.joinIntoString(" ");
}

std::optional<DockChoices> DockChoices::fromText(const juce::String& text)
{
    if (!text.containsChar('|'))
        return std::nullopt;
    DockChoices choices;
    choices.amountPercent = juce::jlimit(0, 100, text.upToFirstOccurrenceOf("|", false, false).getIntValue());
    choices.words = juce::StringArray::fromTokens(text.fromFirstOccurrenceOf("|", false, false), " ", "");
    choices.words.removeEmptyStrings();
    return choices;
}

} // namespace orvo::kestil
