/*
 * Builds the preset browser's list and filters it. listBrowserEntries puts the factory bank first,
 * numbered by program, then every preset file found recursively under the user folder, in a fixed
 * order. Search folds both the query and the entry text to lower-case unaccented form, and
 * requires every query word to occur as a substring. Favourites stores one string key per starred
 * entry, made by keyOf from the factory name or the file path. searchEntries combines the chosen
 * filter, the favourites and the query into row indices.
 */
#include "sound/PresetSearch.h"

#include "sound/FactoryBank.h"

#include <algorithm>

namespace orvo::kestil
{

namespace
{
// What each letter from U+00C0 to U+017F reads as without its accent, in lower case. Empty: not a
// letter (the multiplication and division signs), kept as it is.
const char* const plainLatin[] = {
    "a", "a", "a",  "a",  "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",  // U+00C0
    "d", "n", "o",  "o",  "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss", // U+00D0
    "a", "a", "a",  "a",  "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",  // U+00E0
    "d", "n", "o",  "o",  "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y",  // U+00F0
    "a", "a", "a",  "a",  "a", "a", "c",  "c", "c", "c", "c", "c", "c", "c", "d",  "d",  // U+0100
    "d", "d", "e",  "e",  "e", "e", "e",  "e", "e", "e", "e", "e", "g", "g", "g",  "g",  // U+0110
    "g", "g", "g",  "g",  "h", "h", "h",  "h", "i", "i", "i", "i", "i", "i", "i",  "i",  // U+0120
    "i", "i", "ij", "ij", "j", "j", "k",  "k", "k", "l", "l", "l", "l", "l", "l",  "l",  // U+0130
    "l", "l", "l",  "n",  "n", "n", "n",  "n", "n", "n", "n", "n", "o", "o", "o",  "o",  // U+0140
    "o", "o", "oe", "oe", "r", "r", "r",  "r", "r", "r", "s", "s", "s", "s", "s",  "s",  // U+0150
    "s", "s", "t",  "t",  "t", "t", "t",  "t", "u", "u", "u", "u", "u", "u", "u",  "u",  // U+0160
    "u", "u", "u",  "u",  "w", "w", "y",  "y", "y", "z", "z", "z", "z", "z", "z",  "s",  // U+0170
};

// The table covers 0xC0 .. 0x17F, which is 192 code points, or twelve rows of sixteen; these
// bounds must match the table's length.
constexpr juce::juce_wchar firstAccented = 0xC0;
constexpr juce::juce_wchar lastAccented = 0x17F;

/** What a factory preset or a file is searched by, folded once. */
juce::String searchedText(const BrowserEntry& entry)
{
    // Factory entries are also searched by their description. Files are searched only by name and
    // relative folder, never by their full path.
    const auto text = entry.isFactory() ? entry.name + " " + entry.category + " " + entry.description
                                        : entry.name + " " + entry.folder;
    return foldForSearch(text);
}

// Every favourite key starts with one of these two prefixes, and fromText drops any line that
// starts with neither.
const char* const factoryPrefix = "factory:";
const char* const filePrefix = "file:";
} // namespace

std::vector<BrowserEntry> listBrowserEntries(const juce::File& userFolder)
{
    std::vector<BrowserEntry> entries;
    const auto& bank = getFactoryPresets();
    for (size_t i = 0; i < bank.size(); ++i)
    {
        BrowserEntry e;
        // program is the bank index, which makes isFactory true; files keep the default -1.
        e.program = (int)i;
        e.name = bank[i].name;
        e.category = bank[i].category;
        e.description = bank[i].description;
        entries.push_back(std::move(e));
    }

    std::vector<BrowserEntry> files;
    if (userFolder.isDirectory())
        for (const auto& file : userFolder.findChildFiles(juce::File::findFiles, true, "*.orvokestil"))
        {
            BrowserEntry e;
            e.file = file;
            e.name = file.getFileNameWithoutExtension();
            e.category = myPresetsFilter;
            const auto parent = file.getParentDirectory();
            // Files directly in the user folder keep an empty folder. Deeper ones get a relative
            // path with forward slashes, such as "pads/soft", on every platform.
            if (parent != userFolder)
                e.folder = parent.getRelativePathFrom(userFolder).replaceCharacter('\\', '/');
            files.push_back(std::move(e));
        }
    std::sort(files.begin(), files.end(),
              [](const BrowserEntry& a, const BrowserEntry& b)
              {
                  if (const int f = a.folder.compareIgnoreCase(b.folder); f != 0)
                      return f < 0;
                  if (const int n = a.name.compareIgnoreCase(b.name); n != 0)
                      return n < 0;
                  // The full path breaks ties between entries whose folder and name compare equal
                  // ignoring case, such as "Bell" and "bell" in one folder, so the order stays
                  // fixed.
                  return a.file.getFullPathName() < b.file.getFullPathName();
              });
    // Factory entries are never sorted, so they keep program order ahead of all files.
    entries.insert(entries.end(), files.begin(), files.end());
    return entries;
}

juce::String foldForSearch(const juce::String& text)
{
    juce::String folded;
    // This is only a capacity hint; the result can still grow past it, since some table entries
    // are two letters long.
    folded.preallocateBytes(text.getNumBytesAsUTF8() + 8);
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c >= 0x300 && c <= 0x36F)
            continue; // a combining mark: the letter before it stands alone
        // A character in the table's range is replaced by its table text. An empty entry falls
        // through and is lower-cased like any other character.
        if (c >= firstAccented && c <= lastAccented)
        {
            // c minus 0xC0 indexes the table; for example, 0x100 gives index 64, the first entry
            // of the U+0100 row.
            const char* plain = plainLatin[c - firstAccented];
            if (*plain != 0)
            {
                folded << plain;
                continue;
            }
        }
        // Every other character, including ASCII and non-Latin scripts, is only lower-cased.
        folded << juce::String::charToString(juce::CharacterFunctions::toLowerCase(c));
    }
    return folded;
}

bool matchesSearch(const BrowserEntry& entry, const juce::String& query)
{
    juce::StringArray words;
    // The query is folded before it is split, so its words compare like the folded entry text.
    words.addTokens(foldForSearch(query), true);
    words.removeEmptyStrings();
    // A query made only of white space leaves no words, so it matches every entry.
    if (words.isEmpty())
        return true;
    const auto searched = searchedText(entry);
    // These are plain substring tests: "bel" matches "bells", and word order does not matter.
    return std::all_of(words.begin(), words.end(),
                       [&](const juce::String& word) { return searched.contains(word); });
}

Favourites Favourites::fromText(const juce::String& text)
{
    Favourites f;
    juce::StringArray lines;
    lines.addLines(text);
    for (const auto& line : lines)
        if (line.startsWith(factoryPrefix) || line.startsWith(filePrefix))
            f.keys.addIfNotAlreadyThere(line);
    return f;
}

juce::String Favourites::toText() const
{
    // Writes one key per line with no trailing newline, which fromText reads back unchanged.
    return keys.joinIntoString("\n");
}

juce::String Favourites::keyOf(const BrowserEntry& entry, const juce::File& userFolder)
{
    // Factory keys use only the name, so two factory presets with the same name share one star.
    if (entry.isFactory())
        return factoryPrefix + entry.name;
    // A file inside the user folder gets a relative key, such as "file:pads/soft.orvokestil",
    // which still matches after the whole folder moves. Any other file keeps its absolute path.
    const auto path = entry.file.isAChildOf(userFolder)
                          ? entry.file.getRelativePathFrom(userFolder).replaceCharacter('\\', '/')
                          : entry.file.getFullPathName();
    return filePrefix + path;
}

bool Favourites::contains(const BrowserEntry& entry, const juce::File& userFolder) const
{
    return keys.contains(keyOf(entry, userFolder));
}

bool Favourites::toggle(const BrowserEntry& entry, const juce::File& userFolder)
{
    const auto key = keyOf(entry, userFolder);
    if (keys.contains(key))
    {
        keys.removeString(key);
        return false;
    }
    keys.add(key);
    return true;
}

std::vector<BrowserEntry> Favourites::goneFiles(const std::vector<BrowserEntry>& present,
                                                const juce::File& userFolder) const
{
    std::vector<BrowserEntry> gone;
    for (const auto& key : keys)
    {
        // Factory keys are skipped, so a starred name missing from the bank is never shown.
        if (!key.startsWith(filePrefix))
            continue;
        // Each file key is checked against the recomputed key of every present entry, so the cost
        // grows with the number of starred files times the number of entries.
        const auto found = std::find_if(present.begin(), present.end(),
                                        [&](const BrowserEntry& e)
                                        { return !e.isFactory() && keyOf(e, userFolder) == key; });
        if (found != present.end())
            continue;
        const auto path = key.substring(juce::String(filePrefix).length());
        BrowserEntry e;
        // Relative keys are resolved against the current user folder; absolute ones are used as
        // they are.
        e.file = juce::File::isAbsolutePath(path) ? juce::File(path) : userFolder.getChildFile(path);
        e.name = e.file.getFileNameWithoutExtension();
        e.category = myPresetsFilter;
        const auto parent = e.file.getParentDirectory();
        // folder is filled only when the path still lies inside the user folder, matching how
        // listBrowserEntries names folders.
        if (parent != userFolder && e.file.isAChildOf(userFolder))
            e.folder = parent.getRelativePathFrom(userFolder).replaceCharacter('\\', '/');
        // Marking the entry gone makes searchEntries hide it under every filter except FAVOURITES.
        e.gone = true;
        gone.push_back(std::move(e));
    }
    return gone;
}

std::vector<int> searchEntries(const std::vector<BrowserEntry>& entries, const juce::String& filter,
                               const juce::String& query, const Favourites& favourites,
                               const juce::File& userFolder)
{
    std::vector<int> rows;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        // The FAVOURITES test comes first, so gone entries can pass there; every other filter
        // rejects them before looking at the category. A bank category such as "PADS" shows only
        // factory entries whose category matches it exactly, with case.
        const bool inFilter = filter == favouritesFilter  ? favourites.contains(e, userFolder)
                              : e.gone                    ? false
                              : filter.isEmpty()          ? true
                              : filter == myPresetsFilter ? !e.isFactory()
                                                          : e.isFactory() && e.category == filter;
        // The query is applied after the filter, and the rows keep entry order.
        if (inFilter && matchesSearch(e, query))
            rows.push_back((int)i);
    }
    return rows;
}

} // namespace orvo::kestil
