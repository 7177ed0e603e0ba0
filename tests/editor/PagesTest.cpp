/*
 * Tests for the editor's pages. Some call the pages' static layout functions at the full page size
 * and at a cramped size, and some call the free functions that write the notes and warnings under
 * section titles. Others check the lattice's marks and axis. The remaining tests open a live
 * editor through the fixture, set parameters on the processor and run the editor's timer once,
 * because that tick is when pages refresh their visibility, alpha and labels. Mouse tests press,
 * drag or click and then pump the message loop, so queued work such as undo naming, menus and page
 * switches has landed before anything is asserted.
 */
#include "EditorFixture.h"

#include "params/HelpTexts.h"
#include "editor/pages/FieldPage.h"
#include "editor/pages/Lattice.h"
#include "editor/pages/LinePage.h"
#include "editor/pages/MotionPage.h"
#include "editor/pages/PoolPage.h"
#include "editor/pages/SpacePage.h"
#include "engine/RatioSets.h"
#include "params/ValueText.h"

#include <set>

using namespace orvo::kestil;
using namespace orvo::kestil::ui;
using R = juce::Rectangle<int>;

namespace
{
// The size the window gives a page; the live tests expect placed sections to equal the layouts
// computed at exactly these numbers.
constexpr int pageW = 952, pageH = 552;

// Recursive walk that gathers the parameter index of every control currently on screen.
void collectShowing(juce::Component& c, std::set<int>& found)
{
    // isShowing is false for anything under a hidden parent, so returning here prunes the whole
    // hidden subtree.
    if (!c.isShowing())
        return;
    // Only a non-negative index is recorded; the set drops the repeats that come from visiting the
    // same control on many pages and lines.
    if (const int index = paramIndexOf(c); index >= 0)
        found.insert(index);
    for (auto* child : c.getChildren())
        collectShowing(*child, found);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Layouts at the page's own size, as the page formulas compute them, and at a cramped size where
// the min() limits take over.

TEST(PageLayout, PoolPage)
{
    // Expected rectangles for one window size, in page coordinates.
    struct Case
    {
        int w, h;
        R pool, surface, still, lines, keyboard, firstStrip, lastStrip;
    };
    // The full size shows the formulas: the keyboard takes the bottom 44 px (y 508 = 552 - 44),
    // and the pool is the square left above it less an 8 px gap (500). The surface and LINES split
    // the right column with an 8 px gap (242 + 8 + 250 = 500). STILL ends where the strips end
    // (362 + 70 = 12 + 420). At 300 x 200 the pool shrinks to 148, the surface takes all of it,
    // and LINES and every strip get height 0.
    const Case cases[] = {
        {pageW,
         pageH,
         {0, 0, 500, 500},
         {508, 0, 444, 242},
         {362, 10, 70, 22},
         {508, 250, 444, 250},
         {0, 508, 952, 44},
         {12, 40, 420, 34},
         {12, 210, 420, 34}},
        // No room for LINES: the strips collapse instead of spilling out.
        {300,
         200,
         {0, 0, 148, 148},
         {156, 0, 144, 148},
         {62, 10, 70, 22},
         {156, 148, 144, 0},
         {0, 156, 300, 44},
         {12, 40, 120, 0},
         {12, 40, 120, 0}},
    };
    // SCOPED_TRACE tags any failure with the width, so the two cases can be told apart.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.w);
        const auto l = PoolPage::layout(c.w, c.h);
        EXPECT_EQ(l.pool, c.pool);
        EXPECT_EQ(l.surface, c.surface);
        EXPECT_EQ(l.still, c.still);
        EXPECT_EQ(l.lines, c.lines);
        EXPECT_EQ(l.keyboard, c.keyboard);
        EXPECT_EQ(l.strips[0], c.firstStrip);
        // Checking the first strip and index 5 pins both the start and the spacing: at full size
        // the strips step 34 px from y 40 to y 210.
        EXPECT_EQ(l.strips[5], c.lastStrip);
    }
}

TEST(PageLayout, FieldMotionSpaceAndLinePages)
{
    // The sections sit 8 px apart. The top row is 260 + 8 + 280 + 8 + 396 = 952, the lattice
    // starts at 156 + 8, and the 48 px keyboard fills the bottom (504 + 48 = 552).
    const auto f = FieldPage::layout(pageW, pageH);
    const std::pair<R, R> field[] = {{f.root, {0, 0, 260, 156}},   {f.ratioSet, {268, 0, 280, 156}},
                                     {f.keys, {556, 0, 396, 156}}, {f.lattice, {0, 164, 952, 174}},
                                     {f.bowl, {0, 346, 952, 150}}, {f.keyboard, {0, 504, 952, 48}}};
    // Structured bindings over got/want pairs keep each expectation on the line of its rectangle.
    for (const auto& [got, want] : field)
        EXPECT_EQ(got, want);

    const auto m = MotionPage::layout(pageW, pageH);
    // The slot rectangles are absolute: row 0 at y 223 and row 5 at y 403 put the matrix rows 36
    // px apart.
    const std::pair<R, R> motion[] = {
        {m.move1, {0, 0, 472, 150}},          {m.move2, {480, 0, 472, 150}},
        {m.matrix, {0, 158, 952, 302}},       {m.stir, {0, 468, 952, 84}},
        {m.slots[0][0], {16, 223, 150, 26}},  {m.slots[0][1], {176, 223, 200, 26}},
        {m.slots[0][2], {396, 223, 360, 26}}, {m.slots[5][2], {396, 403, 360, 26}}};
    for (const auto& [got, want] : motion)
        EXPECT_EQ(got, want);

    const auto s = SpacePage::layout(pageW, pageH);
    const std::pair<R, R> space[] = {{s.sub, {0, 0, 264, 172}},       {s.air, {272, 0, 272, 172}},
                                     {s.eq, {552, 0, 400, 172}},      {s.echo, {0, 180, 472, 172}},
                                     {s.space, {480, 180, 472, 172}}, {s.out, {0, 360, 300, 192}},
                                     {s.brk, {308, 360, 644, 192}}};
    for (const auto& [got, want] : space)
        EXPECT_EQ(got, want);

    // The six lamps and tabs share the strip row; the last tab is one pixel wider so it reaches x
    // 952.
    const auto l = LinePage::layout(pageW, pageH);
    const std::pair<R, R> line[] = {
        {l.strip, {0, 0, 952, 34}},       {l.lamps[0], {4, 6, 22, 22}},   {l.lamps[5], {802, 6, 22, 22}},
        {l.tabs[0], {0, 0, 153, 34}},     {l.tabs[5], {798, 0, 154, 34}}, // the last tab ends with the page
        {l.source, {0, 42, 472, 156}},    {l.place, {480, 42, 472, 156}}, {l.shape, {0, 206, 472, 172}},
        {l.filter, {480, 206, 472, 172}}, {l.time, {0, 386, 724, 166}},   {l.sends, {732, 386, 220, 166}}};
    for (const auto& [got, want] : line)
        EXPECT_EQ(got, want);

    // timeKeyboard takes the TIME section's own size, here the 724 x 166 of the layout. Both
    // results stay inside their area: 172 + 520 = 692 ≤ 724, and at 400 x 100 the keyboard shrinks
    // to 224 x 22, ending at 382 and 86.
    EXPECT_EQ(LinePage::timeKeyboard(724, 166), R(172, 73, 520, 70));
    EXPECT_EQ(LinePage::timeKeyboard(400, 100), R(158, 64, 224, 22));
}

// The pages put their sections where the layouts say, at the size the window gives them.
TEST_F(EditorTest, PagesPlaceTheirSectionsByTheirLayouts)
{
    auto& ed = openEditor();
    // A reference dynamic_cast throws if page 0 is some other page type, which fails the test
    // rather than reading a wrong object.
    auto& pool = dynamic_cast<PoolPage&>(ed.getPage(0));
    const auto pl = PoolPage::layout(pageW, pageH);
    EXPECT_EQ(pool.getSurface().getBounds(), pl.surface);
    EXPECT_EQ(pool.getLines().getBounds(), pl.lines);
    EXPECT_EQ(pool.getStrip(2).getBounds(), pl.strips[2]);

    auto& space = dynamic_cast<SpacePage&>(ed.getPage(4));
    const auto sl = SpacePage::layout(pageW, pageH);
    // getSection numbers the sections in its own order, with EQ last although EQ stands in the top
    // row. Titles and bounds are checked together so a swapped index shows.
    const R order[] = {sl.sub, sl.air, sl.echo, sl.space, sl.out, sl.brk, sl.eq};
    const char* titles[] = {"SUB", "AIR", "ECHO", "SPACE", "OUT", "BREAK", "EQ"};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(space.getSection(i).getTitle(), titles[i]);
        EXPECT_EQ(space.getSection(i).getBounds(), order[i]);
    }

    auto& line = dynamic_cast<LinePage&>(ed.getPage(1));
    const auto ll = LinePage::layout(pageW, pageH);
    // Every line has its own panel, and each panel's TIME section stands at the same layout
    // rectangle; only the tab lamps differ per line.
    for (int L = 0; L < kNumLines; ++L)
    {
        EXPECT_EQ(line.getPanel(L).time->getBounds(), ll.time);
        EXPECT_EQ(line.getTabLamp(L).getBounds(), ll.lamps[(size_t)L]);
    }
}

// ---------------------------------------------------------------------------------------------
// Texts under the section titles.

TEST(PageTexts, WarningsAndNotesFollowTheirSettings)
{
    const auto defaults = getDefaultValues();
    // Builds a full value vector from the defaults with a few entries replaced, so each case
    // states only what it changes.
    auto with = [&](std::initializer_list<std::pair<int, float>> changes)
    {
        auto v = defaults;
        for (const auto& [i, x] : changes)
            v[(size_t)i] = x;
        return v;
    };
    // Zero sends on every line, the base for the warnings that ask whether any line feeds the bowl
    // or the echo.
    std::vector<std::pair<int, float>> noBowlSends, noEchoSends;
    for (int L = 0; L < kNumLines; ++L)
    {
        noBowlSends.push_back({pid::aBowlSend + L, 0.0f});
        noEchoSends.push_back({lineParam(L, slot::echoSend), 0.0f});
    }
    // Same as with, but takes a vector, because the send lists are built at run time and cannot be
    // an initializer_list.
    auto withList = [&](std::vector<std::pair<int, float>> changes)
    {
        auto v = defaults;
        for (const auto& [i, x] : changes)
            v[(size_t)i] = x;
        return v;
    };
    // Concatenates two change lists; the arguments are taken by value, so the shared send lists
    // stay untouched.
    auto plus = [](std::vector<std::pair<int, float>> a, std::vector<std::pair<int, float>> b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    const char* const noBowl = "NO LIT LINE SENDS TO IT (LINE page > SENDS > BOWL)";
    // One expectation: the text a function gave for a set of values, the text wanted, and a name
    // printed on failure.
    struct Case
    {
        const char* what;
        juce::String got, want;
    };
    // The cases mark the thresholds the functions keep. Spread between 0.0005 and 0.002 in size
    // turns the ratio note on, for either sign. Bowl level 0 wins over the missing-sends warning.
    // A send counts only from a line whose on is set. Keys mode 7 falls through to the
    // set-as-keyboard text. Tarnish or distance above 0 silences the AIR and SPACE warnings. EQ
    // gains of 0.01 and -0.04 still count as flat. Bits 24 at 48000 count as untouched.
    const Case cases[] = {
        {"spread tiny", ratioSetNote(with({{pid::spread, 0.0005f}})), ""},
        {"spread bent", ratioSetNote(with({{pid::spread, 0.002f}})),
         "SPREAD BENDS THE SET: ITS RATIOS ARE NOT EXACT NOW"},
        {"spread bent down", ratioSetNote(with({{pid::spread, -0.002f}})),
         "SPREAD BENDS THE SET: ITS RATIOS ARE NOT EXACT NOW"},
        {"no bowl sends", bowlWarning(withList(noBowlSends)), noBowl},
        {"no bowl sends, level 0", bowlWarning(withList(plus(noBowlSends, {{pid::bowlLevel, 0.0f}}))),
         "LEVEL 0"},
        {"only an unlit line sends",
         bowlWarning(
             withList(plus(noBowlSends, {{pid::aBowlSend + 2, 0.5f}, {lineParam(2, slot::on), 0.0f}}))),
         noBowl},
        {"a lit line sends",
         bowlWarning(
             withList(plus(noBowlSends, {{pid::aBowlSend + 2, 0.5f}, {lineParam(2, slot::on), 1.0f}}))),
         ""},
        {"bowl note plain", bowlNote(with({{pid::bowlBow, 0.0f}, {pid::bowlSing, 0.0f}})),
         "STRUCK BY EVERY HIT; EACH LINE'S BOWL SEND IS ON ITS LINE PAGE"},
        {"bowl note bowed and sung", bowlNote(with({{pid::bowlBow, 0.3f}, {pid::bowlSing, 0.2f}})),
         "STRUCK BY EVERY HIT, BOWED, SUNG INTO; EACH LINE'S BOWL SEND IS ON ITS LINE PAGE"},
        {"keys ROOT", keysNote(with({{pid::keysMode, 0.0f}})),
         "C3 PLAYS THE ROOT ITSELF; EVERY LINE KEEPS ITS RATIO"},
        {"keys OFF", keysNote(with({{pid::keysMode, 3.0f}})),
         "THE KEYS LEAVE THE FIELD ALONE; LINES ON PLAY KEYS STILL PLAY"},
        {"keys outside the list", keysNote(with({{pid::keysMode, 7.0f}})),
         "C3 = THE 1ST RATIO, C#3 THE 2ND ...: THE SET IS THE KEYBOARD"},
        {"echo no sends", echoWarning(withList(noEchoSends)), "NO LINE SENDS TO IT (LINE page > SENDS)"},
        {"echo mix 0", echoWarning(withList(plus(noEchoSends, {{pid::echoMix, 0.0f}}))), "MIX 0"},
        {"air silent but tarnished", airWarning(with({{pid::airLevel, 0.0f}, {pid::surfTarnish, 0.2f}})), ""},
        {"air silent", airWarning(with({{pid::airLevel, 0.0f}, {pid::surfTarnish, 0.0f}})), "LEVEL 0"},
        {"space dry but distant", spaceWarning(with({{pid::spaceMix, 0.0f}, {pid::surfDistance, 0.3f}})), ""},
        {"space dry", spaceWarning(with({{pid::spaceMix, 0.0f}, {pid::surfDistance, 0.0f}})), "MIX 0"},
        {"still", spaceNote(with({{pid::still, 1.0f}})), "STILL: THE TAIL IS HELD (POOL page, or ESC)"},
        {"volume 0", outWarning(with({{pid::outLevel, 0.0f}})), "VOLUME 0"},
        {"ceiling working", outNote(0.6f), "THE CEILING IS HOLDING THE PEAKS (-0.3 dBFS): IT IS ALWAYS ON"},
        {"ceiling resting", outNote(0.5f), "THE CEILING (-0.3 dBFS) IS ALWAYS ON AFTER THE VOLUME"},
        {"break untouched",
         breakWarning(with({{pid::breakMix, 0.5f},
                            {pid::breakFeedback, 0.0f},
                            {pid::breakFold, 0.0f},
                            {pid::breakBits, 24.0f},
                            {pid::breakRate, 48000.0f},
                            {pid::breakStutter, 0.0f}})),
         "NOTHING TURNED: FEEDBACK, FOLD, BITS, RATE OR STUTTER"},
        {"break crushed",
         breakWarning(with({{pid::breakMix, 0.5f},
                            {pid::breakFeedback, 0.0f},
                            {pid::breakFold, 0.0f},
                            {pid::breakBits, 8.0f},
                            {pid::breakRate, 48000.0f},
                            {pid::breakStutter, 0.0f}})),
         ""},
        {"eq flat",
         eqWarning(with({{pid::eqLowCut, 20.0f},
                         {pid::eqLow, 0.01f},
                         {pid::eqMid, -0.04f},
                         {pid::eqHigh, 0.0f},
                         {pid::eqHighCut, 20000.0f}})),
         "FLAT: NOTHING TURNED"},
        {"eq turned",
         eqWarning(with({{pid::eqLowCut, 20.0f},
                         {pid::eqLow, 0.0f},
                         {pid::eqMid, 2.0f},
                         {pid::eqHigh, 0.0f},
                         {pid::eqHighCut, 20000.0f}})),
         ""},
        {"place free", placeNote(with({{lineParam(1, slot::lock), 0.0f}}), 1), ""},
        {"place locked",
         placeNote(with({{lineParam(1, slot::lock), 1.0f}, {lineParam(1, slot::hz), 110.0f}}), 1),
         "LOCKED AT " + hzText(110.0f) + ": THE ROOT AND THE KEYS DON'T MOVE IT"},
        {"follow", timeNote(with({{lineParam(4, slot::play), 3.0f}, {lineParam(4, slot::follow), 2.0f}}), 4),
         "FOLLOW: IT FIRES WHEN C FIRES, ROTATE STEPS LATER"},
        {"drone", timeNote(with({{lineParam(0, slot::play), 0.0f}}), 0),
         "DRONE: IT SOUNDS ALL THE TIME (HUSH LETS IT GO)"},
    };
    // The streamed name tells which case failed, since every case shares one EXPECT.
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

// The live sections ask the same functions about the processor's own values.
TEST_F(EditorTest, BowlSectionWarnsAboutSendsThenLevel)
{
    auto& ed = openEditor();
    auto& field = dynamic_cast<FieldPage&>(ed.getPage(2));
    // With every line's bowl send at 0 the warning names the sends. Setting the level to 0
    // afterwards replaces that text with LEVEL 0.
    for (int L = 0; L < kNumLines; ++L)
        setValue(pid::aBowlSend + L, 0.0f);
    // warningFunction is called directly, so no timer tick is needed between setValue and the
    // check.
    EXPECT_EQ(field.getBowl().warningFunction(), "NO LIT LINE SENDS TO IT (LINE page > SENDS > BOWL)");
    setValue(pid::bowlLevel, 0.0f);
    EXPECT_EQ(field.getBowl().warningFunction(), "LEVEL 0");

    // The two spreads straddle the threshold the pure cases found, here read through the live
    // section's note function.
    for (const auto& [spread, shows] : {std::pair{0.0005f, false}, std::pair{0.002f, true}})
    {
        setValue(pid::spread, spread);
        EXPECT_EQ(field.getRatioSet().noteFunction().isNotEmpty(), shows) << spread;
    }
}

// Turning TUNED off shows HZ in RATIO's place at the next tick, and back.
TEST_F(EditorTest, BowlRatioAndHzSwapWithinOneTick)
{
    auto& ed = openEditor();
    ed.showPage(2);
    auto& field = dynamic_cast<FieldPage&>(ed.getPage(2));
    // One tick before the loop settles the section's first state, so each later tick answers only
    // the TUNED change just made.
    ed.runTimerOnce();
    // The order true, false, true checks the swap in both directions.
    for (const bool tuned : {true, false, true})
    {
        SCOPED_TRACE(tuned);
        setValue(pid::bowlTuned, tuned ? 1.0f : 0.0f);
        ed.runTimerOnce();
        auto& shown = tuned ? field.getBowlRatio() : field.getBowlHz();
        auto& hidden = tuned ? field.getBowlHz() : field.getBowlRatio();
        EXPECT_TRUE(shown.isVisible());
        EXPECT_FALSE(hidden.isVisible());
        // The knobs close up: the shown one takes the first place, right after the row start.
        EXPECT_EQ(shown.getX(), 8);
        // Knob index 2 starts where the shown knob ends, so the hidden one leaves no gap in the
        // row.
        EXPECT_EQ(field.getBowl().getKnobs()[2]->getX(), 8 + shown.getWidth());
    }
}

// ---------------------------------------------------------------------------------------------
// The field display.

TEST(LatticeMarks, LabelsOfOneRowKeepApartAndTheSetEndsAtHearing)
{
    // Sweeps every ratio set over roots from 20 Hz to 1.5 kHz, three spreads and two widths, so
    // label spacing holds at both extremes.
    for (int set = 0; set < ratioset::count; ++set)
        for (const float root : {20.0f, 55.0f, 110.0f, 440.0f, 1500.0f})
            for (const float spread : {-1.0f, 0.0f, 0.6f})
                for (const int width : {300, 952})
                {
                    // Starting at -1000 lets the first label of each row pass the 30 px check.
                    int last[2] = {-1000, -1000};
                    int labelled = 0;
                    for (const auto& m : Lattice::marks(set, spread, root, width))
                    {
                        // Marks alternate rows by place parity, which gives neighbouring labels
                        // two rows to spread into.
                        EXPECT_EQ(m.row, m.place % 2);
                        if (!m.labelled)
                            continue;
                        ++labelled;
                        EXPECT_GE(m.x - last[m.row], 30) << set << " " << root << " " << m.place;
                        last[m.row] = m.x;
                    }
                    // At least one label appears for every set, root, spread and width combination
                    // tried.
                    EXPECT_GE(labelled, 1);
                }

    struct Case
    {
        int set;
        float spread, root;
        size_t marks;
    };
    // Marks stop at 20 kHz. At root 4500, ratios 1 to 4 stay at or below 18 kHz and 5 would give
    // 22.5 kHz, so 4 marks are kept. At root 25000 even the first mark is out, so there are none.
    const Case cases[] = {
        {ratioset::harmonic, 0.0f, 4500.0f, 4},  // 4 x 4500 = 18 kHz, 5 x 4500 = 22.5 kHz
        {ratioset::harmonic, 1.0f, 2000.0f, 4},  // bent: 4^1.5 x 2000 = 16 kHz, 5^1.5 x 2000 = 22.4 kHz
        {ratioset::harmonic, 0.0f, 1000.0f, 16}, // all sixteen fit
        {ratioset::harmonic, 0.0f, 25000.0f, 0},
    };
    for (const auto& c : cases)
    {
        const auto marks = Lattice::marks(c.set, c.spread, c.root, 952);
        EXPECT_EQ(marks.size(), c.marks) << c.root;
        for (const auto& m : marks)
            EXPECT_LE(std::pow(getRatio(c.set, m.place), 1.0 + 0.5 * c.spread) * c.root, 20000.0);
    }

    // The axis: 16 Hz at the left margin, 20 kHz at the right one, anything outside sits at its end.
    EXPECT_EQ(Lattice::xOf(16.0f, 952), 24);
    // Frequencies below 16 Hz clamp to the left margin; with 24 px margins a width of 952 puts 20
    // kHz at 952 - 24 = 928.
    EXPECT_EQ(Lattice::xOf(5.0f, 952), 24);
    EXPECT_EQ(Lattice::xOf(20000.0f, 952), 928);
    // A set number past the known sets gives an empty description.
    EXPECT_EQ(Lattice::describeSet(99), "");
}

// ---------------------------------------------------------------------------------------------
// POOL -> LINE.

TEST_F(EditorTest, ClickingALineStripOpensThatLineOnTheLinePage)
{
    auto& ed = openEditor();
    auto& pool = dynamic_cast<PoolPage&>(ed.getPage(0));
    auto& line = dynamic_cast<LinePage&>(ed.getPage(1));
    // The lines come in the order 3, 0, 5, so each click moves away from a different current line.
    for (const int L : {3, 0, 5})
    {
        ed.showPage(0);
        auto& strip = pool.getStrip(L);
        // x 200 at mid-height is on the strip body, away from its lamp.
        click(strip, {200.0f, (float)strip.getHeight() / 2.0f});
        EXPECT_EQ(ed.getPageIndex(), 1);
        EXPECT_EQ(line.getLine(), L);
        for (int other = 0; other < kNumLines; ++other)
            EXPECT_EQ(line.getPanel(other).source->isVisible(), other == L);
    }

    // A right-click on the strip opens nothing and stays; on its lamp it opens the MIDI menu.
    ed.showPage(0);
    auto& strip = pool.getStrip(2);
    click(strip, {200.0f, (float)strip.getHeight() / 2.0f}, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ(ed.getPageIndex(), 0);
    // dismissAllActiveMenus returns whether a menu was open, so false here means the right-click
    // opened none.
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus());
    const bool wasOn = value(lineParam(2, slot::on)) >= 0.5f;
    // A left click on the lamp flips the line's on parameter; the message loop is pumped before
    // comparing.
    clickCentre(strip.getLamp());
    pump(50);
    EXPECT_NE(value(lineParam(2, slot::on)) >= 0.5f, wasOn);
    click(strip.getLamp(), {11.0f, 11.0f}, juce::ModifierKeys::rightButtonModifier);
    pump(50);
    EXPECT_EQ(ed.getPageIndex(), 0);
    // True here shows the lamp's right-click opened a menu. The call also closes that menu, so it
    // does not stay open past this test.
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F(EditorTest, LineTabsChooseTheLine)
{
    auto& ed = openEditor();
    ed.showPage(1);
    auto& line = dynamic_cast<LinePage&>(ed.getPage(1));
    const int tw = pageW / 6;
    for (const int L : {4, 1})
    {
        click(line, {(float)(tw * L + 60), 17.0f});
        EXPECT_EQ(line.getLine(), L);
    }
    click(line, {(float)(tw * 3 + 60), 17.0f}, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ(line.getLine(), 1);
}

// ---------------------------------------------------------------------------------------------
// LINE page: TIME per play mode, opacities, the ring.

TEST_F(EditorTest, TimeSectionShowsWhatThePlayModeUses)
{
    auto& ed = openEditor();
    ed.showPage(1);
    auto& page = dynamic_cast<LinePage&>(ed.getPage(1));
    page.showLine(2);
    auto& panel = page.getPanel(2);
    struct Case
    {
        int play;
        bool steps, pulses, rotate, chance, rate, follow, keyboard;
    };
    // The modes come in the order 1, 3, 2, 0, so every case switches away from another mode. Only
    // mode 1 shows the keyboard, only 3 shows FOLLOW, and 0 shows none of these controls.
    const Case cases[] = {
        {1, false, false, false, false, false, false, true},
        {3, false, false, true, true, true, true, false},
        {2, true, true, true, true, true, false, false},
        {0, false, false, false, false, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.play);
        setValue(lineParam(2, slot::play), (float)c.play);
        ed.runTimerOnce();
        EXPECT_EQ(panel.knob(lineParam(2, slot::steps))->isVisible(), c.steps);
        EXPECT_EQ(panel.knob(lineParam(2, slot::pulses))->isVisible(), c.pulses);
        EXPECT_EQ(panel.knob(lineParam(2, slot::rotate))->isVisible(), c.rotate);
        EXPECT_EQ(panel.knob(lineParam(2, slot::prob))->isVisible(), c.chance);
        EXPECT_EQ(panel.rate->isVisible(), c.rate);
        EXPECT_EQ(panel.follow->isVisible(), c.follow);
        EXPECT_EQ(panel.keyboard->isVisible(), c.keyboard);
        if (c.keyboard)
        {
            // The keyboard's bounds come from timeKeyboard at the TIME section's current size, the
            // same function the layout test checks.
            EXPECT_EQ(panel.keyboard->getBounds(),
                      LinePage::timeKeyboard(panel.time->getWidth(), panel.time->getHeight()));
        }
    }
}

TEST_F(EditorTest, LockAndFilterDimTheKnobsTheyOverrule)
{
    auto& ed = openEditor();
    ed.showPage(1);
    auto& page = dynamic_cast<LinePage&>(ed.getPage(1));
    page.showLine(1);
    auto& panel = page.getPanel(1);
    // Reads one knob's alpha; 0.42 is the dimmed value and 1 is full.
    auto alpha = [&](int s) { return panel.knob(lineParam(1, s))->getAlpha(); };
    struct Case
    {
        float lock, twin, filter;
        float place, octave, hz, beat, cutoff, env;
    };
    // With lock, twin and filter all off, the ratio and octave knobs are full and the rest dimmed;
    // with all on it is the reverse. The three are switched together, so this test does not tell
    // which one dims which knob.
    const Case cases[] = {
        {0, 0, 0, 1, 1, 0.42f, 0.42f, 0.42f, 0.42f},
        {1, 1, 1, 0.42f, 0.42f, 1, 1, 1, 1},
    };
    for (const auto& c : cases)
    {
        setValue(lineParam(1, slot::lock), c.lock);
        setValue(lineParam(1, slot::twin), c.twin);
        setValue(lineParam(1, slot::filter), c.filter);
        ed.runTimerOnce();
        EXPECT_NEAR(alpha(slot::ratio), c.place, 0.005f);
        EXPECT_NEAR(alpha(slot::octave), c.octave, 0.005f);
        EXPECT_NEAR(alpha(slot::hz), c.hz, 0.005f);
        EXPECT_NEAR(alpha(slot::beat), c.beat, 0.005f);
        EXPECT_NEAR(alpha(slot::cutoff), c.cutoff, 0.005f);
        EXPECT_NEAR(alpha(slot::env), c.env, 0.005f);
    }
}

TEST_F(EditorTest, RingDragLocksAStepAsOneUndoStep)
{
    // Set before the editor opens, so the ring is built for mode 2 with 16 steps.
    setValue(lineParam(0, slot::play), 2.0f);
    setValue(lineParam(0, slot::steps), 16.0f);
    auto& ed = openEditor();
    ed.showPage(1);
    auto& page = dynamic_cast<LinePage&>(ed.getPage(1));
    page.showLine(0);
    ed.runTimerOnce();
    auto& ring = *page.getPanel(0).ringView;
    // A ring wider than 60 px keeps the 16 step points far enough apart for the 10 px offset below
    // to stay nearest its own step.
    ASSERT_GT(ring.getWidth(), 60);

    struct Case
    {
        int step;
        float dy; // screen pixels, down positive
        bool shift;
        int offset;
        float level;
    };
    // Vertical drags read 10 px per step. Up 25 px is 2.5 steps, which rounds to 2. Down 35 px is
    // -3.5, which rounds to -4. Up 400 px would be 40 steps but stops at 12. With shift the drag
    // sets the level instead: 60 px of the 120 px range gives 0.5, and the ratio stays 0.
    const Case cases[] = {
        {4, -25.0f, false, 2, 1.0f},    // 25 px up: 2.5 steps, rounded to even
        {7, 35.0f, false, -4, 1.0f},    // down lowers
        {9, 60.0f, true, 0, 0.5f},      // shift: the level, 120 px for the whole range
        {12, -400.0f, false, 12, 1.0f}, // the lock limit holds
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.step);
        const int before = undoSteps();
        // 10 px outwards from the step: the steps of a small ring sit closer than that to each other.
        const auto point = RingView::stepPoint(c.step, 16, ring.getWidth(), ring.getHeight());
        // (w - 16) / 2 + 8 equals w / 2, the ring's middle, which is used to push the press point
        // outward along the step's radius.
        const juce::Point<float> centre((float)(ring.getWidth() - 16) / 2.0f + 8.0f,
                                        (float)(ring.getHeight() - 16) / 2.0f + 8.0f);
        const auto at = point + (point - centre) * (10.0f / point.getDistanceFrom(centre));
        const auto buttons = c.shift ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier |
                                                          juce::ModifierKeys::shiftModifier)
                                     : juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
        press(ring, at, buttons);
        // The drag is sent in two moves, yet the result must still be a single undo step.
        move(ring, at + juce::Point<float>(0.0f, c.dy / 2.0f), buttons);
        move(ring, at + juce::Point<float>(0.0f, c.dy), buttons);
        release(ring, at + juce::Point<float>(0.0f, c.dy));
        pump(400); // the window's late naming has passed

        EXPECT_EQ(processor->getStepRatio(0, c.step), c.offset);
        EXPECT_NEAR(processor->getStepLevel(0, c.step), c.level, 0.01f);
        ASSERT_EQ(undoSteps(), before + 1);
        // Step numbers in the undo name are one-based, so step 4 is named STEP 5.
        EXPECT_EQ(visibleLabel(processor->undoManager.getUndoDescription()),
                  "LOCK  A STEP " + juce::String(c.step + 1));
    }

    // Undo takes the last lock away, and only it.
    processor->undoManager.undo();
    // Undo removed only the last drag, at step 12. Step 7 keeps its -4, and step 4 keeps its 2,
    // which the end of this test relies on.
    EXPECT_EQ(processor->getStepRatio(0, 12), 0);
    EXPECT_EQ(processor->getStepRatio(0, 7), -4);

    // A double-click lets a step go: both locks, one step.
    processor->setStepLock(0, 7, -4, 0.6f);
    const int before = undoSteps();
    const auto at = RingView::stepPoint(7, 16, ring.getWidth(), ring.getHeight());
    click(ring, at);
    click(ring, at);
    pump(400);
    EXPECT_EQ(processor->getStepRatio(0, 7), 0);
    EXPECT_FLOAT_EQ(processor->getStepLevel(0, 7), 1.0f);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(visibleLabel(processor->undoManager.getUndoDescription()), "UNLOCK  A STEP 8");

    // Far from every step, or outside EUCLID, a press changes nothing.
    const int steps = undoSteps();
    // The ring's centre is far from every step point, so this drag must add no undo step.
    const auto centre = ring.getLocalBounds().toFloat().getCentre();
    press(ring, centre, juce::ModifierKeys::leftButtonModifier);
    move(ring, centre.translated(0, -40), juce::ModifierKeys::leftButtonModifier);
    release(ring, centre.translated(0, -40));
    pump(400);
    EXPECT_EQ(undoSteps(), steps);
    setValue(lineParam(0, slot::play), 0.0f);
    ed.runTimerOnce();
    pump(400); // the play change reaches the history on the parameter state's timer
    // The count is taken after the play change has reached the history, so only the drag is
    // measured.
    const int afterPlay = undoSteps();
    const auto p4 = RingView::stepPoint(4, 16, ring.getWidth(), ring.getHeight());
    press(ring, p4, juce::ModifierKeys::leftButtonModifier);
    move(ring, p4.translated(0, -40), juce::ModifierKeys::leftButtonModifier);
    release(ring, p4.translated(0, -40));
    pump(400);
    EXPECT_EQ(undoSteps(), afterPlay);
    // Outside the ring's mode the drag leaves step 4 at the 2 set by the first case.
    EXPECT_EQ(processor->getStepRatio(0, 4), 2);
}

// ---------------------------------------------------------------------------------------------
// MOVE page.

TEST_F(EditorTest, SyncDimsRateAndTheViewsFillTheirRings)
{
    auto& ed = openEditor();
    ed.showPage(3);
    auto& move = dynamic_cast<MotionPage&>(ed.getPage(3));
    // Sync dims the rate control to 0.42 but leaves its slider enabled, so it can still be turned.
    for (const auto& [sync, alpha] : {std::pair{1.0f, 0.42f}, std::pair{0.0f, 1.0f}})
    {
        setValue(pid::move1Sync, sync);
        ed.runTimerOnce();
        EXPECT_NEAR(move.getRate(0).getAlpha(), alpha, 0.005f);
        EXPECT_TRUE(move.getRate(0).slider.isEnabled());
    }
    // Each tick writes one value from the engine at the write index and advances the index modulo
    // ringSize.
    const int start = move.getView(1).getWriteIndex();
    processor->engine.move2View.store(0.75f);
    ed.runTimerOnce();
    EXPECT_EQ(move.getView(1).getWriteIndex(), (start + 1) % MoveView::ringSize);
    EXPECT_FLOAT_EQ(move.getView(1).valueAt(start), 0.75f);

    // The matrix amount: a horizontal slider on its parameter that a double-click sets to 0.
    auto& slot = move.getSlot(3);
    // Slot 3 is the fourth matrix slot, so its amount slider is bound to mat4Amt.
    EXPECT_EQ(paramIndexOf(slot.amount), pid::mat4Amt);
    setValue(pid::mat4Amt, 0.5f);
    pump(50);
    const auto centre = slot.amount.getLocalBounds().toFloat().getCentre();
    click(slot.amount, centre);
    click(slot.amount, centre);
    pump(50);
    EXPECT_FLOAT_EQ(value(pid::mat4Amt), 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Every parameter has a control somewhere in the window.

TEST_F(EditorTest, EveryParameterIsReachableFromSomePage)
{
    auto& ed = openEditor();
    std::set<int> found;
    // Every play mode is visited so that each mode's TIME controls show at least once. TUNED
    // alternates 0, 1, 0, 1, so both the RATIO and the HZ bowl knobs come round.
    for (int play = 0; play < 4; ++play)
    {
        for (int L = 0; L < kNumLines; ++L)
            setValue(lineParam(L, slot::play), (float)play);
        // The BOWL shows RATIO or HZ by TUNED: both settings come round.
        setValue(pid::bowlTuned, (float)(play % 2));
        for (int page = 0; page < OrvoKestilEditor::numPages; ++page)
        {
            ed.showPage(page);
            for (int L = 0; L < kNumLines; ++L)
            {
                // Every page is asked for every line, because the LINE page shows one line's panel
                // at a time.
                ed.getPage(page).showLine(L);
                // The tick makes the page apply the current mode and line before the visible
                // controls are gathered.
                ed.runTimerOnce();
                collectShowing(ed.getContent(), found);
            }
        }
    }
    std::vector<int> missing;
    for (int i = 0; i < kNumParams; ++i)
        if (found.count(i) == 0)
            missing.push_back(i);
    // Printing the missing indices names the parameters with no visible control.
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

// Labels that follow other settings: the CHARACTER knobs name what they do for the source, PLACE
// shows its ratio, ROOT its frequency.
TEST_F(EditorTest, KnobLabelsFollowSourceSetAndRoot)
{
    auto& ed = openEditor();
    ed.showPage(1);
    auto& page = dynamic_cast<LinePage&>(ed.getPage(1));
    page.showLine(3);
    auto& panel = page.getPanel(3);
    struct Case
    {
        int source, set, place;
    };
    // Three sources, each with a different ratio set and place, so labels that failed to follow
    // one of them would show.
    for (const auto& c :
         {Case{0, ratioset::just, 3}, Case{3, ratioset::bell, 5}, Case{6, ratioset::prime, 2}})
    {
        SCOPED_TRACE(c.source);
        setValue(lineParam(3, slot::source), (float)c.source);
        setValue(pid::ratioSet, (float)c.set);
        setValue(lineParam(3, slot::ratio), (float)c.place);
        ed.runTimerOnce();
        for (int k = 0; k < 3; ++k)
        {
            auto* knob = panel.knob(lineParam(3, slot::charA + k));
            EXPECT_EQ(knob->getShownLabel(), getCharacterName((float)c.source, k));
            EXPECT_EQ(knob->getTooltip(), getCharacterHelp((float)c.source, k));
        }
        // The PLACE knob's label is "x" and the set's ratio text for its place.
        EXPECT_EQ(panel.knob(lineParam(3, slot::ratio))->getShownLabel(), "x" + getRatioText(c.set, c.place));
    }

    ed.showPage(2);
    setValue(pid::root, 55.0f);
    ed.runTimerOnce();
    auto& field = dynamic_cast<FieldPage&>(ed.getPage(2));
    // The first knob of the first field section shows the root as a frequency, after two spaces.
    EXPECT_EQ(field.getSections()[0]->getKnobs()[0]->getShownLabel(), "ROOT  " + hzText(55.0f));
}

TEST_F(EditorTest, FieldLoadsAScaleShowsItAndExportsTheField)
{
    auto& ed = openEditor();
    ed.showPage(2);
    auto& field = dynamic_cast<FieldPage&>(ed.getPage(2));
    EXPECT_TRUE(field.getLoadScaleKey().isShowing());
    EXPECT_TRUE(field.getExportKey().isShowing());
    // LOAD sits beside the chip in the RATIO SET header, inside the section.
    const auto load = field.getLoadScaleKey().getBoundsInParent();
    // LOAD stands at least 90 px from the section's left, beside the chip, and ends 12 px or more
    // inside the section's right edge.
    EXPECT_GE(load.getX(), 90);
    EXPECT_LE(load.getRight(), field.getRatioSet().getWidth() - 12);

    const auto folder = home.getChildFile("scales");
    folder.createDirectory();
    const auto file = folder.getChildFile("tri.scl");
    // A Scala file: a comment line, a description, the note count, then pitches as ratios or
    // cents. The last pitch, 3/1, is the period.
    file.replaceWithText("! tri.scl\nThree steps to the tritave\n 3\n 9/8\n 701.955\n 3/1\n");
    setValue(pid::ratioSet, (float)ratioset::scale);
    setValue(lineParam(3, slot::ratio), 5.0f);
    field.loadScaleFile(file);
    ed.runTimerOnce();
    EXPECT_EQ(processor->getScale().fileName, "tri.scl");
    EXPECT_EQ(ed.getStatusText(), "SCALE  |  TRI");
    const auto scale = processor->getScale();
    EXPECT_EQ(Lattice::describeSet(ratioset::scale, &scale),
              "SCALE tri: Three steps to the tritave (3 notes)");
    EXPECT_EQ(field.getScaleFolder(), folder) << "the folder is remembered";
    ed.showPage(1);
    auto& page = dynamic_cast<LinePage&>(ed.getPage(1));
    page.showLine(3);
    ed.runTimerOnce();
    // 27/8 is 3/1 times 9/8, the first step of the file one period up.
    EXPECT_EQ(page.getPanel(3).knob(lineParam(3, slot::ratio))->getShownLabel(), "x27/8")
        << "past the period";

    // A refused file changes nothing and says why.
    const auto bad = folder.getChildFile("bad.scl");
    // The third line holds 0/1, which the loader refuses with the reason and line number in the
    // status text.
    bad.replaceWithText("bad\n1\n0/1\n");
    field.loadScaleFile(bad);
    ed.runTimerOnce();
    // The refused load leaves the earlier scale in place.
    EXPECT_EQ(processor->getScale().fileName, "tri.scl");
    EXPECT_EQ(ed.getStatusText(),
              "SCALE NOT LOADED  |  bad.scl  |  line 3: \"0/1\" is zero or divides by zero");

    // Given a base name without extension, the export writes both the .scl and the .kbm beside
    // each other and reports both names.
    field.exportTuningTo(folder.getChildFile("mine"));
    EXPECT_TRUE(folder.getChildFile("mine.scl").existsAsFile());
    EXPECT_TRUE(folder.getChildFile("mine.kbm").existsAsFile());
    EXPECT_EQ(ed.getStatusText(), "TUNING  |  mine.scl + mine.kbm");
}
