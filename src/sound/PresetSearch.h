#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace orvo::kestil
{

/** The filter that shows the player's own files, and the one that shows the starred sounds. */
inline constexpr const char* myPresetsFilter = "MY PRESETS";
inline constexpr const char* favouritesFilter = "FAVOURITES";

/** One sound the preset browser offers: a factory preset or one of the player's files. */
struct BrowserEntry
{
    int program = -1; // the factory program; -1 for a file
    juce::File file;  // the player's file
    juce::String name, category, description;
    juce::String folder; // a file's folder below the preset folder, "a/b"; empty at the top
    bool gone = false;   // a starred file that is no longer there

    bool isFactory() const noexcept { return program >= 0; }
};

/** The factory bank in program order, then every preset file in `userFolder` and the folders below
    it, ordered by folder and then by name (case-insensitively), so the list does not depend on the
    order the file system gives. */
std::vector<BrowserEntry> listBrowserEntries(const juce::File& userFolder);

/** Text as the search compares it: lower case, the accents and marks of Latin letters taken off
    ("Moiré" -> "moire", "Straße" -> "strasse"). */
juce::String foldForSearch(const juce::String& text);

/** True when every word of `query` (split at white space) occurs in the entry: a factory preset's
    name, category or description, a file's name or folder. An empty query matches everything. */
bool matchesSearch(const BrowserEntry& entry, const juce::String& query);

/** The starred sounds, kept in the window's settings as one key a line: "factory:" and a factory
    name, or "file:" and a file's path below the preset folder (its full path when it lies
    elsewhere). A name, not a program, so a bank that grows keeps them. */
class Favourites
{
public:
    static Favourites fromText(const juce::String& text);
    juce::String toText() const;

    /** The key an entry is remembered by; `userFolder` is the preset folder. */
    static juce::String keyOf(const BrowserEntry& entry, const juce::File& userFolder);

    bool contains(const BrowserEntry& entry, const juce::File& userFolder) const;
    /** Stars or unstars an entry; returns whether it is starred now. */
    bool toggle(const BrowserEntry& entry, const juce::File& userFolder);

    /** The starred files that `present` lacks, as entries marked gone, in the order starred. A
        starred factory name the bank no longer has is not listed: nothing of the player's is lost. */
    std::vector<BrowserEntry> goneFiles(const std::vector<BrowserEntry>& present,
                                        const juce::File& userFolder) const;

    int size() const noexcept { return keys.size(); }

private:
    juce::StringArray keys;
};

/** The rows a browser shows, as indices into `entries` in list order: those in `filter` ("" for
    all, a bank category, MY PRESETS or FAVOURITES) that match `query`. Gone files show only
    among the FAVOURITES. */
std::vector<int> searchEntries(const std::vector<BrowserEntry>& entries, const juce::String& filter,
                               const juce::String& query, const Favourites& favourites,
                               const juce::File& userFolder);

} // namespace orvo::kestil
