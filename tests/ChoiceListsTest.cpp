/*
 * Ties every choice row in the parameter table to the name list in code that gives its items.
 * listUses pairs each list with every row that shows it. The first test requires each such row to
 * be a Choice holding exactly those items in that order, and every Choice row to appear in some
 * list. The second test pins chosen item constants to their texts, since saved states store
 * positions.
 */
#include "params/ChoiceLists.h"
#include "params/KestilParams.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace orvo::kestil;

namespace
{
// One list by its name, its item texts in order, and the parameter rows that must show exactly
// those items.
struct ListUse
{
    const char* list;
    std::vector<const char*> names;
    std::vector<int> rows;
};

// Copies the raw name pointers of a fixed-size name array into a vector so that every list has one
// shape.
template <size_t N> std::vector<const char*> namesOf(const std::array<const char*, N>& names)
{
    return {names.begin(), names.end()};
}

// Returns the same slot on each line, kNumLines rows, in line order.
std::vector<int> onEveryLine(int s)
{
    std::vector<int> rows;
    for (int line = 0; line < kNumLines; ++line)
        rows.push_back(lineParam(line, s));
    return rows;
}

// Rows spaced three apart, for example first 10 and count 3 give 10, 13, 16; used for the six
// matrix source and destination slots.
std::vector<int> everyThird(int first, int count)
{
    std::vector<int> rows;
    for (int k = 0; k < count; ++k)
        rows.push_back(first + 3 * k);
    return rows;
}

// The motion target list is the fixed mattarget names followed by one name per line letter and
// line target. Letters form the outer loop, so all targets of A come before those of B.
std::vector<const char*> motionTargetNames()
{
    // Static so the juce::Strings outlive the raw UTF-8 pointers handed out below; a local would
    // leave them dangling.
    static std::vector<juce::String> built;
    std::vector<const char*> names = namesOf(mattarget::names);
    // Built on the first call only; later calls reuse the same strings, so earlier pointers stay
    // valid.
    if (built.empty())
        for (const char* letter : lineletter::names)
            for (const char* what : linetarget::names)
                built.push_back(juce::String(letter) + what);
    for (const auto& n : built)
        names.push_back(n.toRawUTF8());
    return names;
}

// Every list and every row that shows it.
std::vector<ListUse> listUses()
{
    // The sync division list shows on every line's rate and on the echo, both move divisions and
    // the break slice.
    auto syncRows = onEveryLine(slot::rate);
    syncRows.insert(syncRows.end(), {pid::echoDiv, pid::move1Div, pid::move2Div, pid::breakSlice});
    return {
        {"ratioset", namesOf(ratioset::names), {pid::ratioSet}},
        {"keysmode", namesOf(keysmode::names), {pid::keysMode}},
        {"sourcetype", namesOf(sourcetype::names), onEveryLine(slot::source)},
        {"envcurve", namesOf(envcurve::names), onEveryLine(slot::curve)},
        {"filtertype", namesOf(filtertype::names), onEveryLine(slot::filter)},
        {"playmode", namesOf(playmode::names), onEveryLine(slot::play)},
        {"syncdiv", namesOf(syncdiv::names), syncRows},
        {"lineletter", namesOf(lineletter::names), onEveryLine(slot::follow)},
        {"suboctave", namesOf(suboctave::names), {pid::subOctave}},
        {"subfollow", namesOf(subfollow::names), {pid::subFollow}},
        {"echotype", namesOf(echotype::names), {pid::echoType}},
        {"spacetype", namesOf(spacetype::names), {pid::spaceType}},
        {"movewave", namesOf(movewave::names), {pid::move1Wave, pid::move2Wave}},
        {"matsource", namesOf(matsource::names), everyThird(pid::mat1Src, 6)},
        {"mattarget", motionTargetNames(), everyThird(pid::mat1Dst, 6)},
        {"stirtarget", namesOf(stirtarget::names), {pid::stirX, pid::stirY}},
        {"bowlbody", namesOf(bowlbody::names), {pid::bowlBody}},
    };
}
} // namespace

TEST(ChoiceLists, EveryChoiceRowShowsItsListInOrder)
{
    std::set<int> covered;
    // A list shown on several rows checks each row separately, and every row it checks is recorded
    // as covered.
    for (const auto& use : listUses())
    {
        for (int row : use.rows)
        {
            const auto& param = getParamSpec(row);
            // ASSERT stops this row before its items are indexed if the kind or count is wrong.
            ASSERT_EQ(param.kind, ParamKind::Choice) << use.list << " " << param.id;
            ASSERT_EQ(param.choices.size(), (int)use.names.size()) << use.list << " " << param.id;
            for (int i = 0; i < param.choices.size(); ++i)
                EXPECT_EQ(param.choices[i], juce::String(use.names[(size_t)i]))
                    << use.list << " " << param.id;
            covered.insert(row);
        }
    }
    // A choice row without a list here would have its items named nowhere in the code.
    for (int i = 0; i < kNumParams; ++i)
    {
        // Any Choice row that no entry of listUses names fails here by its id.
        if (getParamSpec(i).kind == ParamKind::Choice)
        {
            EXPECT_EQ(covered.count(i), 1u) << getParamSpec(i).id;
        }
    }
}

// Saved states store positions, so an item that moved would silently change old sounds. The
// names the code reasons with must stay on the texts they stood on.
TEST(ChoiceLists, ItemsKeepTheirPositions)
{
    struct Item
    {
        int row;
        int item;
        const char* text;
    };
    // Entries cover first, middle and last items and the built line targets, whose index comes
    // from mattarget::lineTarget(line, target).
    const Item items[] = {
        {pid::ratioSet, ratioset::just, "JUST"},
        {pid::ratioSet, ratioset::golden, "GOLDEN"},
        {pid::ratioSet, ratioset::scale, "SCALE"},
        {pid::keysMode, keysmode::lattice, "LATTICE"},
        {pid::keysMode, keysmode::off, "OFF"},
        {lineParam(2, slot::source), sourcetype::pulse, "PULSE"},
        {lineParam(2, slot::source), sourcetype::particle, "PARTICLE"},
        {lineParam(0, slot::curve), envcurve::punch, "PUNCH"},
        {lineParam(1, slot::filter), filtertype::lp24, "LP 24"},
        {lineParam(1, slot::filter), filtertype::hp24, "HP 24"},
        {lineParam(3, slot::play), playmode::euclid, "EUCLID"},
        {lineParam(3, slot::play), playmode::follow, "FOLLOW"},
        {lineParam(0, slot::rate), syncdiv::n16, "1/16"},
        {pid::echoDiv, syncdiv::n4d, "1/4D"},
        {pid::move1Div, syncdiv::bars4, "4 BARS"},
        {lineParam(5, slot::follow), lineletter::f, "F"},
        {pid::subOctave, suboctave::down2, "-2"},
        {pid::subFollow, subfollow::root, "ROOT"},
        {pid::echoType, echotype::reverse, "REVERSE"},
        {pid::spaceType, spacetype::shimmer, "SHIMMER"},
        {pid::move2Wave, movewave::drift, "DRIFT"},
        {pid::mat4Src, matsource::modWheel, "MOD WHEEL"},
        {pid::mat2Dst, mattarget::space, "SPACE"},
        {pid::mat2Dst, mattarget::lineTarget(0, linetarget::level), "A LEVEL"},
        {pid::mat2Dst, mattarget::lineTarget(3, linetarget::character), "D CHARACTER"},
        {pid::mat2Dst, mattarget::lineTarget(5, linetarget::pitch), "F PITCH"},
        {pid::stirY, stirtarget::root, "ROOT"},
        {pid::bowlBody, bowlbody::gong, "GONG"},
        {pid::bowlBody, bowlbody::field, "FIELD"},
    };
    for (const auto& it : items)
    {
        const auto& param = getParamSpec(it.row);
        // Guards the index so that a shrunken list fails cleanly instead of reading past its
        // items.
        ASSERT_LT(it.item, param.choices.size()) << param.id;
        EXPECT_EQ(param.choices[it.item], it.text) << param.id;
    }
    // The built motion target list must be exactly as long as mattarget::count claims.
    EXPECT_EQ(mattarget::count, getParamSpec(pid::mat1Dst).choices.size());
}
