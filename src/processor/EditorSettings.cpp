#include "processor/EditorSettings.h"

namespace orvo::kestil
{

namespace
{
/** The whole number at the start of a stored text (blanks, a sign, digits), held at +-1000 so that
    however many digits a hand-edited file carries, nothing overflows; no digits read as 0. */
int readPercent(const juce::String& text)
{
    auto t = text.trimStart();
    const bool negative = t.startsWithChar('-');
    if (negative || t.startsWithChar('+'))
        t = t.substring(1);
    int value = 0;
    for (auto c : t)
    {
        if (!juce::CharacterFunctions::isDigit(c))
            break;
        value = juce::jmin(1000, value * 10 + (int)(c - '0'));
    }
    return negative ? -value : value;
}
} // namespace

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
    choices.amountPercent = juce::jlimit(0, 100, readPercent(text.upToFirstOccurrenceOf("|", false, false)));
    choices.words = juce::StringArray::fromTokens(text.fromFirstOccurrenceOf("|", false, false), " ", "");
    choices.words.removeEmptyStrings();
    return choices;
}

} // namespace orvo::kestil
