/*
 * Builds the two RandomDock setups, one for random rolls and one for resets, and works out how
 * tall a dock must be for its chips. The random dock takes its chips from the random parts and
 * uses fixed quick groups over their names. The reset panel takes both its chips and its quick
 * groups from the reset parts, and it replaces the default wording with RESET and CANCEL text.
 */
#include "editor/panels/DockSetups.h"

#include "sound/Randomizer.h"
#include "sound/ResetParts.h"

namespace orvo::kestil::ui
{

std::unique_ptr<RandomDock> makeRandomDock()
{
    std::vector<RandomDock::Chip> chips;
    juce::StringArray all;
    for (const auto& part : getRandomParts())
    {
        chips.push_back({part.name, part.help});
        all.add(part.name);
    }
    // These four names serve both as the TONE quick group and as the parts ticked when the dock
    // opens.
    const juce::StringArray tone{"FIELD", "LINES", "SHAPE", "FILTER"};
    std::vector<RandomDock::Quick> quicks{
        {"TONE", tone},
        {"TIME", {"TIME"}},
        {"ROOM", {"SURFACE", "SUB", "ECHO", "SPACE", "AIR"}},
        {"ALL", all},
    };
    return std::make_unique<RandomDock>(std::move(chips), std::move(quicks), tone, RandomDock::Words{});
}

std::unique_ptr<RandomDock> makeResetPanel()
{
    std::vector<RandomDock::Chip> chips;
    for (const auto& part : getResetParts())
        chips.push_back({part.name, part.help});
    // SOUND ONLY, ALL BUT OUT and EVERYTHING, as the reset parts define them.
    std::vector<RandomDock::Quick> quicks;
    for (const auto& group : getResetGroups())
        quicks.push_back({group.name, group.parts});

    RandomDock::Words words;
    words.title = "RESET";
    words.action = "RESET";
    words.close = "CANCEL";
    words.actionTip = "RESET (RETURN): what is ticked goes back to the start, as one undo step";
    words.closeTip = "CANCEL (ESC): nothing changes. The RESET key opens it again";
    words.hint = "EVERYTHING ELSE STAYS (AND THE MIDI MAP, MY PRESETS, SKIN, SIZE). UNDO TAKES IT BACK.";
    words.showAmount = false;
    // The parts of the first reset group start ticked, so there must be at least one reset group.
    return std::make_unique<RandomDock>(std::move(chips), std::move(quicks), getResetGroups()[0].parts,
                                        std::move(words));
}

int dockHeight(int numChips)
{
    // This is a ceiling division by seven: 14 chips give 20 / 7 = 2 rows, 15 give 3, and 0 still
    // gets one row. So 14 chips make a dock 146 + 60 = 206 tall.
    const int rows = juce::jmax(1, (numChips + 6) / 7);
    // The header band, the chip rows, the quick row, the caption's row and the bottom row.
    return 146 + 30 * rows;
}

} // namespace orvo::kestil::ui
