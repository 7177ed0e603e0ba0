#include "sound/FactoryBank.h"
#include "sound/PresetSearch.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvo::kestil;

namespace
{
/** A preset folder with files at the top and in folders below, one name with an accent. */
class BrowserFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto* path : {"Moiré Night.orvokestil", "pads/Glass Ribbon.orvokestil",
                                 "live/gig 2026/Drone Ö.orvokestil", "pads/notes.txt"})
        {
            auto file = folder.getChildFile(juce::String::fromUTF8(path));
            ASSERT_TRUE(file.getParentDirectory().createDirectory());
            ASSERT_TRUE(file.replaceWithText("<ORVO_KESTIL/>"));
        }
        entries = listBrowserEntries(folder);
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::StringArray namesOf(const std::vector<int>& rows) const
    {
        juce::StringArray names;
        for (const int row : rows)
            names.add(entries[(size_t)row].name);
        return names;
    }

    juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("kestil-browse-" + juce::String::toHexString(juce::Random().nextInt64()));
    std::vector<BrowserEntry> entries;
};
} // namespace

TEST_F(BrowserFolder, EveryWordIsFoundInNameCategoryDescriptionOrFolder)
{
    Favourites favourites;
    favourites.toggle(entries[35], folder); // Hour
    const struct
    {
        const char* query;
        const char* filter;
        std::vector<const char*> found;    // all of these (UTF-8), and only these when `exact`
        std::vector<const char*> notFound; // none of these
        bool exact;
    } cases[] = {
        // Case and accents: either side may carry them.
        {"moire", "", {"Moiré", "Moiré Night"}, {}, true},
        {"MOIRÉ", "", {"Moiré", "Moiré Night"}, {}, true},
        {"Moire\xcc\x81", "", {"Moiré", "Moiré Night"}, {}, true}, // e and a combining acute
        // The category, and the description line of the bank ("A choir of high harmonics ...").
        {"interference",
         "",
         {"Inside The Head", "Moiré", "Slow Cross", "Two Ripples", "Beat Frequency"},
         {},
         true},
        {"choir", "", {"Ten Thousand"}, {}, true},
        // Every word must be there, in any order.
        {"cross slow", "", {"Moiré", "Slow Cross"}, {}, true}, // Moiré: "slow beats crossing"
        {"slow nothing-like-this", "", {}, {}, true},
        // A filter narrows; the search runs inside it.
        {"glass", "", {"Glass Rim", "Glass Harmonica", "Glass Beads", "Glass Ribbon"}, {}, false},
        {"glass", "MY PRESETS", {"Glass Ribbon"}, {}, true},
        {"glass", "BOWL", {"Glass Rim"}, {}, true},
        // Files by their name and their folder, accents folded there too.
        {"pads", "", {"Glass Ribbon"}, {}, true},
        {"gig live", "", {"Drone Ö"}, {}, true},
        {"drone o", "MY PRESETS", {"Drone Ö"}, {}, true},
        // No query: the whole filter, files by folder and then name.
        {"", "MY PRESETS", {"Moiré Night", "Drone Ö", "Glass Ribbon"}, {}, true},
        {"", "FAVOURITES", {"Hour"}, {}, true},
        {"  ",
         "SINE",
         {"Still Surface", "Ten Thousand", "Cold Pair", "Silvering", "Undertone Ritual", "Test Tone"},
         {},
         true},
        // Nothing at all.
        {"zzzz", "", {}, {}, true},
        {"moire", "FAVOURITES", {}, {}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String::fromUTF8(c.query) + " in \"" + c.filter + "\"");
        const auto names =
            namesOf(searchEntries(entries, c.filter, juce::String::fromUTF8(c.query), favourites, folder));
        juce::StringArray found;
        for (const auto* name : c.found)
            found.add(juce::String::fromUTF8(name));
        for (const auto& name : found)
            EXPECT_TRUE(names.contains(name)) << name << " missing from " << names.joinIntoString(", ");
        for (const auto* name : c.notFound)
            EXPECT_FALSE(names.contains(juce::String::fromUTF8(name))) << name;
        if (c.exact)
        {
            EXPECT_EQ(names, found) << names.joinIntoString(", ");
        }
    }
}

TEST(PresetSearch, FoldingTakesOffAccentsAndCaseAndNothingElse)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Moiré", "moire"},
        {"ÀÉÎÕÜ Ñ Ç", "aeiou n c"},
        {"Straße", "strasse"},
        {"Œuvre Ærø", "oeuvre aero"},
        {"Łódź Šárka", "lodz sarka"},
        {"2 × 3 ÷ 1", "2 × 3 ÷ 1"},
        {"FM / RING 7:4", "fm / ring 7:4"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(foldForSearch(juce::String::fromUTF8(in)), juce::String::fromUTF8(out)) << in;
}

TEST_F(BrowserFolder, FavouritesKeepFactoryNamesAndFilesAndShowAMissingFileAsGone)
{
    const auto& hour = entries[35];
    const auto file = *std::find_if(entries.begin(), entries.end(),
                                    [](const BrowserEntry& e) { return e.name == "Glass Ribbon"; });
    Favourites favourites;
    EXPECT_TRUE(favourites.toggle(hour, folder));
    EXPECT_TRUE(favourites.toggle(file, folder));
    EXPECT_EQ(favourites.toText(), "factory:Hour\nfile:pads/Glass Ribbon.orvokestil");

    // Read back as the next session reads the settings; lines that are no key are dropped.
    auto again = Favourites::fromText(favourites.toText() + "\nnonsense\nfactory:Hour");
    EXPECT_EQ(again.size(), 2);
    EXPECT_TRUE(again.contains(hour, folder));
    EXPECT_TRUE(again.contains(file, folder));
    EXPECT_FALSE(again.contains(entries[0], folder));

    // The file goes: it is still a favourite, listed as gone, and only among the favourites.
    ASSERT_TRUE(file.file.deleteFile());
    auto now = listBrowserEntries(folder);
    const auto gone = again.goneFiles(now, folder);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_TRUE(gone[0].gone);
    EXPECT_EQ(gone[0].name, "Glass Ribbon");
    EXPECT_EQ(gone[0].folder, "pads");
    now.insert(now.end(), gone.begin(), gone.end());
    entries = now;
    EXPECT_EQ(namesOf(searchEntries(now, favouritesFilter, "", again, folder)),
              juce::StringArray({"Hour", "Glass Ribbon"}));
    EXPECT_EQ(namesOf(searchEntries(now, "", "glass ribbon", again, folder)), juce::StringArray());

    // Unstarring a gone file forgets it.
    EXPECT_FALSE(again.toggle(gone[0], folder));
    EXPECT_TRUE(again.goneFiles(now, folder).empty());
}

TEST(PresetSearch, EveryFactoryPresetCarriesTheDescriptionLineOfItsFile)
{
    for (const auto& preset : getFactoryPresets())
        EXPECT_GE(preset.description.length(), 20) << preset.name;
    EXPECT_TRUE(getFactoryPresets()[2].description.startsWith("A choir of high harmonics"))
        << getFactoryPresets()[2].name;

    // Only a comment before the first value describes; later ones are the designer's notes.
    juce::StringArray problems;
    const auto bank = parseFactoryBank("name=X\ncategory=C\n#  Low and slow.  \n# more\nroot=55 # low\n"
                                       "name=Y\ncategory=C\nroot=55\n# a note\n",
                                       problems);
    ASSERT_EQ(bank.size(), 2u);
    EXPECT_TRUE(problems.isEmpty()) << problems.joinIntoString("\n");
    EXPECT_EQ(bank[0].description, "Low and slow.");
    EXPECT_EQ(bank[1].description, "");
}
