/*
 * Tests pictures of the editor in two ways: snapshot::capture on the window in this process,
 * checked by sampling pixels against the skin palette, and the separate command-line tool, run as
 * a child process. Scratch gives each tool run a fresh temporary folder that is deleted with it.
 * runTool collects the tool's output and exit code, and boundsRows turns the tool's tab-separated
 * bounds file into rows of cells through splitTabs. A Probe component records the ground colour at
 * each paint, which shows whether a skin switch reaches nested components.
 */
#include "EditorFixture.h"

using namespace orvo::kestil;

namespace
{
juce::Colour at(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y);
}

/** Records the ground colour every time it is painted. */
struct Probe : juce::Component
{
    // Reads the palette at paint time, so painted shows which skin the last repaint used.
    void paint(juce::Graphics& g) override
    {
        painted = palette().background;
        g.fillAll(painted);
    }
    juce::Colour painted;
};

// Splits on every tab and keeps empty cells: "a\t\tb" gives "a", "", "b", and a row with no tab
// gives one cell.
juce::StringArray splitTabs(const juce::String& row)
{
    juce::StringArray cells;
    int start = 0;
    for (int tab = row.indexOfChar('\t'); tab >= 0; tab = row.indexOfChar(start, '\t'))
    {
        cells.add(row.substring(start, tab));
        start = tab + 1;
    }
    cells.add(row.substring(start));
    return cells;
}

/** A folder of its own for one run of the tool, gone with the test. */
struct Scratch
{
    // getNonexistentChildFile picks a name under the temp directory that is not yet taken, so a
    // folder left from an earlier run is not reused.
    explicit Scratch(const char* name)
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile(name, "", false))
    {
        folder.createDirectory();
    }
    // Deleting recursively removes whatever the tool wrote, along with the folder itself.
    ~Scratch() { folder.deleteRecursively(); }
    juce::File file(const char* name) const { return folder.getChildFile(name); }

    const juce::File folder;
};

/** The bounds file's rows, each split into its cells. */
std::vector<juce::StringArray> boundsRows(const juce::File& tsv)
{
    juce::StringArray lines;
    // Trailing line breaks are trimmed first so the file's final newline adds no empty row, which
    // would fail the ten-cell check.
    lines.addLines(tsv.loadFileAsString().trimCharactersAtEnd("\r\n"));
    std::vector<juce::StringArray> rows;
    for (const auto& line : lines)
        rows.push_back(splitTabs(line));
    return rows;
}

// Runs the tool at KESTIL_SNAPSHOT_TOOL with args and returns its stdout and stderr together;
// exitCode is -1 and the output empty if the tool cannot start.
juce::String runTool(const juce::StringArray& args, int& exitCode)
{
    juce::ChildProcess tool;
    juce::StringArray command{KESTIL_SNAPSHOT_TOOL};
    command.addArray(args);
    if (!tool.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        exitCode = -1;
        return {};
    }
    // The output is read until the tool closes it, and then a wait of up to 60 s collects the exit
    // code.
    const auto output = tool.readAllProcessOutput();
    tool.waitForProcessToFinish(60000);
    exitCode = (int)tool.getExitCode();
    return output;
}
} // namespace

// The ground of the surface is the palette's first entry; SPACE alone adds its glow and scan lines.
TEST_F(EditorTest, SurfaceGroundGlowAndScanLinesFollowTheSkin)
{
    auto& ed = openEditor();
    for (const auto skin : {Skin::space, Skin::orvo})
    {
        SCOPED_TRACE((int)skin);
        ed.applySkin(skin);
        pump(50);
        const auto image = snapshot::capture(ed);
        ASSERT_EQ(image.getWidth(), 1000);
        const auto ground = getPalette(skin).background;
        const bool space = skin == Skin::space;

        // Top right, far from the glow, on a row without a scan line.
        EXPECT_EQ(at(image, 998, 1), ground);
        // Rows 0, 3, 6 ... carry a faint line in SPACE.
        EXPECT_EQ(at(image, 990, 3) != at(image, 990, 4), space);
        // The glow sits low on the left.
        EXPECT_EQ(at(image, 5, 400) != ground, space);
        // The glow must do more than differ from the ground: it must raise green by more than 6
        // steps.
        EXPECT_EQ(at(image, 5, 400).getGreen() > ground.getGreen() + 6, space);
    }
}

// Places a Probe at three depths (on the content, on page 0, inside a Section on page 0) and
// checks that each repaints with the new ground after a skin change.
TEST_F(EditorTest, SkinSwitchRepaintsEveryDescendant)
{
    auto& ed = openEditor();
    Probe onContent, inPage, inSection;
    auto* section = ed.getPage(0).keep(std::make_unique<ui::Section>(*processor, "PROBE"));
    section->setBounds(0, 0, 300, 200);
    ed.getContent().addAndMakeVisible(onContent);
    onContent.setBounds(2, 600, 10, 10);
    ed.getPage(0).addAndMakeVisible(inPage);
    inPage.setBounds(400, 300, 10, 10);
    section->addAndMakeVisible(inSection);
    inSection.setBounds(100, 100, 10, 10);
    // The first long pump gives every probe its first paint, and the assert confirms that the
    // editor opened in SPACE.
    pump(300);
    for (auto* probe : {&onContent, &inPage, &inSection})
        ASSERT_EQ(probe->painted, getPalette(Skin::space).background);

    ed.applySkin(Skin::orvo);
    pump(300);
    for (auto* probe : {&onContent, &inPage, &inSection})
        EXPECT_EQ(probe->painted, getPalette(Skin::orvo).background);

    // The probes are locals, so they are detached from their parents before the test returns.
    ed.getContent().removeChildComponent(&onContent);
    ed.getPage(0).removeChildComponent(&inPage);
    section->removeChildComponent(&inSection);
}

TEST_F(EditorTest, WindowIsCapturedAtItsScaledSize)
{
    for (const double scale : {0.7, 1.0, 1.75})
    {
        SCOPED_TRACE(scale);
        // The scale is stored before opening so the editor opens at it, and closeEditor lets the
        // next round open afresh: 0.7 gives 700 × 448 and 1.75 gives 1750 × 1120.
        storeSetting("scale", scale);
        auto& ed = openEditor();
        const auto image = snapshot::capture(ed);
        EXPECT_EQ(image.getWidth(), juce::roundToInt(1000 * scale));
        EXPECT_EQ(image.getHeight(), juce::roundToInt(640 * scale));
        // The scaled surface fills the window: its ground reaches the far corner.
        EXPECT_EQ(image.getPixelAt(image.getWidth() - 30, (int)(1.5 * scale)), palette().background);
        closeEditor();
    }
}

// Every malformed command must exit with 2, print exactly one line that starts with the tool's
// name, and leave the scratch folder empty. The cases cover a missing --out, unknown names, bad
// numbers, options without a value, an unknown option, a missing state file and an output folder
// that does not exist.
TEST(SnapshotTool, BadArgumentsSayOneLineExitTwoAndWriteNothing)
{
    const Scratch scratch("kestil-snapshot-args");
    const auto& folder = scratch.folder;
    ASSERT_TRUE(folder.isDirectory());
    const auto out = folder.getChildFile("x.png").getFullPathName();
    const juce::StringArray cases[] = {
        {},
        {"--page", "POOL"},
        {"--out", out, "--page", "MIXER"},
        {"--out", out, "--line", "G"},
        {"--out", out, "--skin", "DARK"},
        {"--out", out, "--scale", "3"},
        {"--out", out, "--scale", "big"},
        {"--out", out, "--preset", "No Such Sound"},
        {"--out", out, "--set", "nosuch=1"},
        {"--out", out, "--set", "root"},
        {"--out", out, "--open", "mixer"},
        {"--out", out, "--browse"},
        {"--out", out, "--change", "nosuch=1"},
        {"--out", out, "--undo", "-1"},
        {"--out", out, "--undo", "1.5"},
        {"--out", out, "--play", "-1"},
        {"--out", out, "--settle", "0.5"},
        {"--out", out, "--tabs", "2.5"},
        {"--out", out, "--state", folder.getChildFile("missing.bin").getFullPathName()},
        {"--out", out, "--bounds"},
        {"--out", out, "--frobnicate"},
        {"--out", folder.getChildFile("no/such/folder/x.png").getFullPathName()},
    };
    for (const auto& args : cases)
    {
        SCOPED_TRACE(args.joinIntoString(" "));
        int code = 0;
        const auto output = runTool(args, code);
        EXPECT_EQ(code, 2);
        // Trimming drops the closing newline, so a one-line message counts as one line.
        EXPECT_EQ(juce::StringArray::fromLines(output.trim()).size(), 1) << output;
        EXPECT_TRUE(output.startsWith("kestil-snapshot: ")) << output;
        // Files and directories both count, so even an empty folder made for the output fails the
        // check.
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    }
}

TEST(SnapshotTool, WritesThePictureAndTheBoundsOfEveryComponent)
{
    const Scratch scratch("kestil-snapshot-run");
    ASSERT_TRUE(scratch.folder.isDirectory());
    const auto png = scratch.file("orvo.png");
    const auto tsv = scratch.file("orvo.tsv");
    int code = 0;
    const auto output = runTool({"--out",    png.getFullPathName(),
                                 "--bounds", tsv.getFullPathName(),
                                 "--skin",   "ORVO",
                                 "--scale",  "0.7",
                                 "--page",   "FIELD",
                                 "--preset", "1",
                                 "--set",    "root=220",
                                 "--open",   "history",
                                 "--play",   "0.3",
                                 "--settle", "100"},
                                code);
    ASSERT_EQ(code, 0) << output;

    // At scale 0.7 the 1000 × 640 window becomes 700 × 448, and its top-right corner must show the
    // ORVO ground.
    const auto image = juce::ImageFileFormat::loadFrom(png);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 700);
    EXPECT_EQ(image.getHeight(), 448);
    EXPECT_EQ(image.getPixelAt(690, 1), getPalette(Skin::orvo).background);

    const auto rows = boundsRows(tsv);
    ASSERT_GT(rows.size(), 20u);
    bool hush = false, fieldShowing = false, poolHidden = false, history = false;
    for (const auto& cells : rows)
    {
        // Every row has ten cells. Cell 0 is a component path ending in its type and, after '#',
        // its name, and cell 9 holds the text these tests compare with tooltips.
        ASSERT_EQ(cells.size(), 10) << cells.joinIntoString("\t");
        if (cells[0].endsWith("HushKey#HUSH"))
        {
            hush = true;
            EXPECT_EQ(cells[2], "16");
            EXPECT_EQ(cells[3], "26");
            EXPECT_EQ(cells[7], "279");
            EXPECT_EQ(cells[8], "279");
            EXPECT_TRUE(cells[9].startsWith("HUSH: every DRONE"));
            EXPECT_LE(cells[9].length(), 80);
        }
        if (cells[0].endsWith("HistoryPanel"))
        {
            history = true;
            // joinIntoString with start 1 and count 5 joins cells 1 to 5; the last of these is the
            // 1 or 0 that cells[5] holds for showing and hidden pages below.
            EXPECT_EQ(cells.joinIntoString(",", 1, 5), "656,64,320,400,1");
        }
        if (cells[0].endsWith("Page#FIELD"))
            fieldShowing = cells[5] == "1";
        if (cells[0].endsWith("Page#POOL"))
            poolHidden = cells[5] == "0";
    }
    EXPECT_TRUE(hush);
    EXPECT_TRUE(fieldShowing);
    EXPECT_TRUE(poolHidden);
    EXPECT_TRUE(history);
}

// Opens the browser with "glass" typed in its search. Each row's name after the last '#' must
// equal its tooltip, the three Glass sounds must be listed, and "Hour" must not be.
TEST(SnapshotTool, BrowseOpensTheBrowserTypesTheSearchAndListsEachRowByName)
{
    const Scratch scratch("kestil-snapshot-browse");
    ASSERT_TRUE(scratch.folder.isDirectory());
    const auto png = scratch.file("browse.png");
    const auto tsv = scratch.file("browse.tsv");
    int code = 0;
    const auto output = runTool({"--out", png.getFullPathName(), "--bounds", tsv.getFullPathName(),
                                 "--browse", "glass", "--settle", "100"},
                                code);
    ASSERT_EQ(code, 0) << output;

    juce::StringArray tips;
    bool panel = false;
    for (const auto& cells : boundsRows(tsv))
    {
        ASSERT_EQ(cells.size(), 10) << cells.joinIntoString("\t");
        if (cells[0].endsWith("BrowserPanel"))
        {
            panel = true;
            EXPECT_EQ(cells.joinIntoString(",", 1, 5), "532,64,444,552,1")
                << "over the POOL page's right column";
        }
        if (cells[0].contains("BrowserPanel/") && cells[0].contains("Row#"))
        {
            // fromLastOccurrenceOf with false, false takes the text after the last '#', and the
            // match is case-sensitive.
            EXPECT_EQ(cells[0].fromLastOccurrenceOf("#", false, false), cells[9])
                << "the name is the tooltip";
            tips.add(cells[9]);
        }
    }
    EXPECT_TRUE(panel);
    for (const auto* name : {"Glass Rim", "Glass Harmonica", "Glass Beads"})
        EXPECT_TRUE(tips.contains(name)) << name << " in " << tips.joinIntoString(", ");
    EXPECT_FALSE(tips.contains("Hour"));
}
