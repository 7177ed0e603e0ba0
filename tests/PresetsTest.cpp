/*
 * Tests how the processor makes a preset load, a random roll or a compare press into one undoable
 * step, and how user preset files are saved and read back. Shaped builds a processor whose values,
 * one step lock and name differ from the defaults, all inside a single "setup" transaction, and
 * keeps a snapshot of its values. Tests compare against that snapshot after an undo or a refused
 * load. flush must run after each change and before values are read, so the tree holds what was
 * set. PresetFiles gives each test its own scratch folder under a random name.
 */
#include "ProcessorFixture.h"

#include "processor/UserFolder.h"
#include "sound/FactoryBank.h"

#include <gtest/gtest.h>

using namespace orvo::kestil;

namespace
{
constexpr int aCutoff = lineParam(0, slot::cutoff);

// The allowed error grows with the parameter's span: one millionth of max minus min, plus a floor
// of 1e-5. For a span of 0 to 1000 that is 0.001 + 0.00001 = 0.00101.
float tolerance(int index)
{
    const auto& s = getParamSpec(index);
    return 1e-6f * (s.maxValue - s.minValue) + 1e-5f;
}

// ASSERT stops at the first parameter that differs and names it by id, after the `what` label.
void expectValues(const ValueSet& actual, const ValueSet& expected, const char* what)
{
    for (int i = 0; i < kNumParams; ++i)
        ASSERT_NEAR(actual[(size_t)i], expected[(size_t)i], tolerance(i))
            << what << ": " << getParamSpec(i).id;
}

/** Lets the host-parameter state write pending values into its tree, and so into the open step. */
void flush(OrvoKestilProcessor& p)
{
    p.state.copyState();
}

// Undo descriptions can carry extra text after a 0x1f character. Only the part before the first
// 0x1f is kept for comparison. A description without one comes back whole.
juce::String visibleName(const juce::String& historyName)
{
    return historyName.upToFirstOccurrenceOf(juce::String::charToString((juce::juce_wchar)0x1f), false,
                                             false);
}

/** A processor whose sound differs from the defaults in values, a lock and its name, as one step. */
struct Shaped
{
    Shaped()
    {
        // Every setup change goes into the one "setup" transaction, so a single undo of any later
        // step lands back here and the undo description reads "setup".
        p.undoManager.beginNewTransaction("setup");
        setParam(p, pid::root, 330.0f);
        setParam(p, aCutoff, 800.0f);
        setParam(p, lineParam(4, slot::on), 1.0f);
        // Hush at 1 marks a value that preset loads and rolls keep. A user file's hush is not
        // applied to it either.
        setParam(p, pid::hush, 1.0f);
        p.setStepLock(1, 3, 4, 0.5f);
        p.presetName = "BEFORE";
        p.currentProgram = 0;
        flush(p);
        // Taken after flush, so the snapshot holds the values just set rather than pending ones.
        before = p.getCurrentValues();
    }

    OrvoKestilProcessor p;
    ValueSet before{};
};

// Defaults with root and spread changed. Hush stays at its default, so tests that expect hush at 1
// after a roll show that rolling leaves hush alone.
ValueSet someRoll(float root)
{
    auto v = getDefaultValues();
    v[pid::root] = root;
    v[pid::spread] = 0.5f;
    return v;
}

/** A scratch folder inside the sandboxed music folder, removed afterwards. */
class PresetFiles : public ::testing::Test
{
protected:
    // The destructor also runs after a failed ASSERT, so the scratch folder is always removed.
    ~PresetFiles() override { folder.deleteRecursively(); }

    juce::File write(const juce::String& name, const juce::String& text)
    {
        folder.createDirectory();
        auto file = folder.getChildFile(name);
        EXPECT_TRUE(file.replaceWithText(text));
        return file;
    }

    // The random hex suffix keeps repeated or parallel runs from sharing a folder.
    juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("kestil-presets-" + juce::String::toHexString(juce::Random().nextInt64()));
};
} // namespace

TEST(Presets, AFactoryPresetIsOneStepThatUndoesValuesLocksAndName)
{
    Shaped s;
    auto& p = s.p;
    p.loadFactoryPreset(0);
    flush(p);
    auto expected = getDefaultValues();
    expected[pid::hush] = 1.0f; // never touched
    expectValues(p.getCurrentValues(), expected, "after load");
    EXPECT_EQ(p.getStepRatio(1, 3), 0);
    EXPECT_EQ(p.presetName, getFactoryPresets()[0].name);
    EXPECT_EQ(visibleName(p.undoManager.getUndoDescription()), "PRESET  " + getFactoryPresets()[0].name);

    // One undo restores the values, the lock and the name together.
    ASSERT_TRUE(p.undoManager.undo());
    expectValues(p.getCurrentValues(), s.before, "after undo");
    EXPECT_EQ(p.getStepRatio(1, 3), 4);
    EXPECT_FLOAT_EQ(p.getStepLevel(1, 3), 0.5f);
    EXPECT_EQ(p.presetName, "BEFORE");
    EXPECT_EQ(p.undoManager.getUndoDescription(), "setup");

    ASSERT_TRUE(p.undoManager.redo());
    expectValues(p.getCurrentValues(), expected, "after redo");
    EXPECT_EQ(p.presetName, getFactoryPresets()[0].name);
}

TEST(Presets, RandomRollsAreStepsAndTheCompareKeySwapsWithTheSoundBefore)
{
    Shaped s;
    auto& p = s.p;
    p.compareRandom(); // no series yet: nothing
    EXPECT_FALSE(p.showingPreRandom);
    EXPECT_EQ(p.undoManager.getUndoDescription(), "setup");

    const auto first = someRoll(200.0f), second = someRoll(250.0f);
    p.applyRandom(first, "LINES");
    flush(p);
    EXPECT_EQ(visibleName(p.undoManager.getUndoDescription()), "RANDOM  LINES");
    p.applyRandom(second, "LINES 60%");
    flush(p);
    ASSERT_TRUE(p.preRandom.has_value());
    expectValues(*p.preRandom, s.before, "the series keeps the sound before its first roll");
    // The roll carries hush at its default, yet the processor keeps it at 1.
    EXPECT_NEAR(p.getCurrentValues()[pid::hush], 1.0f, 1e-6f);

    // The first compare shows the sound from before the series as a step of its own, "ORIGINAL".
    // The second compare returns to the latest roll as "BACK TO RANDOM".
    p.compareRandom();
    flush(p);
    EXPECT_TRUE(p.showingPreRandom);
    EXPECT_EQ(visibleName(p.undoManager.getUndoDescription()), "ORIGINAL");
    expectValues(p.getCurrentValues(), s.before, "ORIGINAL");

    p.compareRandom();
    flush(p);
    EXPECT_FALSE(p.showingPreRandom);
    EXPECT_EQ(visibleName(p.undoManager.getUndoDescription()), "BACK TO RANDOM");
    auto expected = second;
    expected[pid::hush] = 1.0f;
    expectValues(p.getCurrentValues(), expected, "BACK TO RANDOM");

    // Each roll and each compare was one step: four undos lead back to the setup.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(p.undoManager.undo());
    expectValues(p.getCurrentValues(), s.before, "undone");
    EXPECT_EQ(p.undoManager.getUndoDescription(), "setup");
}

TEST(Presets, APresetLoadStartsANewRandomSeries)
{
    Shaped s;
    auto& p = s.p;
    p.applyRandom(someRoll(200.0f), "A");
    p.loadFactoryPreset(0);
    // A preset load ends the series, so there is nothing left to compare against until the next
    // roll.
    EXPECT_FALSE(p.preRandom.has_value());
    const auto atPreset = p.getCurrentValues();
    p.applyRandom(someRoll(300.0f), "B");
    ASSERT_TRUE(p.preRandom.has_value());
    expectValues(*p.preRandom, atPreset, "new series");

    // Rolling while the original is shown starts the series over from the original as it is now.
    p.compareRandom();
    // Changes made while the original is shown become the base of the next series.
    setParam(p, pid::glide, 5.0f);
    const auto touched = p.getCurrentValues();
    p.applyRandom(someRoll(400.0f), "C");
    expectValues(*p.preRandom, touched, "rolled from the original");
    EXPECT_FALSE(p.showingPreRandom);
}

TEST(Presets, TheUserPresetFolderLivesInTheMusicFolderAndIsNotCreated)
{
    const auto folder = OrvoKestilProcessor::getUserPresetFolder();
    // The path is fixed below the user music folder.
    EXPECT_EQ(folder, orvo::getUserMusicFolder().getChildFile("Quendrel/ORVO KESTIL/Presets"));
    // Asking for the folder does not create it on disk.
    EXPECT_FALSE(folder.exists());
}

TEST_F(PresetFiles, ASavedPresetLoadsBackAsOneStepWithItsLocks)
{
    Shaped s;
    juce::ValueTree map("MIDI_MAP");
    // A MIDI link is set so the test can show that the map stays out of the preset file.
    map.appendChild(juce::ValueTree("LINK", {{"channel", 1}, {"cc", 2}, {"param", "root"}}), nullptr);
    s.p.midiMap->fromTree(map, false);
    // Another extension is replaced; a missing parent folder is created.
    ASSERT_TRUE(s.p.saveUserPreset(folder.getChildFile("deep/My Sound.txt")));
    const auto file = folder.getChildFile("deep/My Sound.orvokestil");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_FALSE(folder.getChildFile("deep/My Sound.txt").exists());
    EXPECT_EQ(s.p.presetName, "My Sound");
    EXPECT_EQ(s.p.undoManager.getUndoDescription(), "setup") << "saving is no step";

    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_FALSE(text.contains("MIDI_MAP"));
    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "ORVO_KESTIL");
    EXPECT_EQ(xml->getStringAttribute("presetName"), "My Sound");
    EXPECT_EQ(xml->getStringAttribute("version"), "1.0.0");

    OrvoKestilProcessor q;
    q.undoManager.beginNewTransaction("mine");
    setParam(q, pid::glide, 4.0f);
    q.setStepLock(5, 0, -2, 1.0f);
    q.currentProgram = 0;
    flush(q);
    const auto mine = q.getCurrentValues();

    ASSERT_TRUE(q.loadUserPreset(file));
    flush(q);
    auto expected = s.before;
    expected[pid::hush] = 0.0f; // the file's hush is not applied
    expectValues(q.getCurrentValues(), expected, "loaded");
    EXPECT_EQ(q.getStepRatio(1, 3), 4);
    EXPECT_FLOAT_EQ(q.getStepLevel(1, 3), 0.5f);
    EXPECT_EQ(q.getStepRatio(5, 0), 0) << "the old locks are gone";
    EXPECT_EQ(q.presetName, "My Sound");
    EXPECT_FALSE(q.preRandom.has_value());
    EXPECT_EQ(visibleName(q.undoManager.getUndoDescription()), "PRESET  My Sound");

    ASSERT_TRUE(q.undoManager.undo());
    expectValues(q.getCurrentValues(), mine, "undone");
    EXPECT_EQ(q.getStepRatio(5, 0), -2);
    EXPECT_EQ(q.getStepRatio(1, 3), 0);
    // "INIT" is q's name before the load, because q's name was never set.
    EXPECT_EQ(q.presetName, "INIT");
    EXPECT_EQ(q.undoManager.getUndoDescription(), "mine");
}

TEST_F(PresetFiles, AFileThatIsNotOursChangesNothing)
{
    const std::pair<const char*, const char*> cases[] = {
        {"text.orvokestil", "this is not xml <"},
        {"empty.orvokestil", ""},
        {"other.orvokestil",
         "<?xml version=\"1.0\"?><SOMETHING><PARAM id=\"root\" value=\"500\"/></SOMETHING>"},
    };
    for (const auto& [name, text] : cases)
    {
        Shaped s;
        // With an empty history, canUndo staying false shows that a refused file recorded no step.
        s.p.undoManager.clearUndoHistory();
        EXPECT_FALSE(s.p.loadUserPreset(write(name, text))) << name;
        flush(s.p);
        expectValues(s.p.getCurrentValues(), s.before, name);
        EXPECT_EQ(s.p.presetName, "BEFORE") << name;
        EXPECT_EQ(s.p.getStepRatio(1, 3), 4) << name;
        EXPECT_FALSE(s.p.undoManager.canUndo()) << name;
    }
    Shaped s;
    // A file that does not exist is refused and the name is kept.
    EXPECT_FALSE(s.p.loadUserPreset(folder.getChildFile("missing.orvokestil")));
    EXPECT_EQ(s.p.presetName, "BEFORE");
}

TEST_F(PresetFiles, UnknownIdsAreSkippedAndMissingParametersTakeTheirDefaults)
{
    const auto file = write("Odd One.orvokestil",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                            "<ORVO_KESTIL presetName=\"NOT THIS NAME\" version=\"9\">"
                            "<PARAM id=\"root\" value=\"220\"/>"
                            "<PARAM id=\"no_such_thing\" value=\"3\"/>"
                            "<PARAM id=\"glide\"/>"                    // no value: skipped
                            "<OTHER id=\"spread\" value=\"0.5\"/>"     // any element with id and value
                            "<PARAM id=\"fine\" value=\"nan\"/>"       // not a finite number: default
                            "<PARAM id=\"a_detune\" value=\"1e999\"/>" // nor is this
                            "<PARAM id=\"a_cutoff\" value=\"99999\"/>" // limited by the parameter
                            "<LOCKS a5r=\"40\" a6v=\"7\" b1r=\"-3\" z99r=\"5\"/>"
                            "</ORVO_KESTIL>");
    Shaped s;
    ASSERT_TRUE(s.p.loadUserPreset(file));
    flush(s.p);
    auto expected = getDefaultValues();
    expected[pid::root] = 220.0f;
    expected[pid::spread] = 0.5f;
    expected[aCutoff] = 20000.0f;
    expected[pid::hush] = 1.0f;
    expectValues(s.p.getCurrentValues(), expected, "odd file");
    // The name comes from the file name, not from the presetName attribute inside the file.
    EXPECT_EQ(s.p.presetName, "Odd One");
    EXPECT_EQ(s.p.currentProgram, 0);

    // Locks are read back within the ranges an edit allows.
    s.p.pushStepLocks();
    EXPECT_EQ(s.p.getStepRatio(0, 5), 12);
    EXPECT_FLOAT_EQ(s.p.getStepLevel(0, 6), 1.0f);
    EXPECT_EQ(s.p.getStepRatio(1, 1), -3);
    EXPECT_EQ(s.p.engine.stepLockRatio[0][5].load(), 12);
    EXPECT_FLOAT_EQ(s.p.engine.stepLockLevel[0][6].load(), 1.0f);
}

TEST_F(PresetFiles, SavingIntoAPlaceThatCannotHoldAFolderWritesNothing)
{
    // A plain file stands where the parent folder would have to be created. The save fails and the
    // file's text is untouched.
    const auto blocker = write("blocker", "a file where a folder should be");
    OrvoKestilProcessor p;
    EXPECT_FALSE(p.saveUserPreset(blocker.getChildFile("Sound.orvokestil")));
    EXPECT_TRUE(blocker.existsAsFile());
    EXPECT_EQ(blocker.loadFileAsString(), "a file where a folder should be");
}
