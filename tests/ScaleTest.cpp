// The player's scale: the Scala reader, the SCALE set's places and texts, and the scale as part of
// the sound (undo, host state, user presets, the randomizer).
#include "ProcessorFixture.h"

#include "engine/Field.h"
#include "processor/ScalaFile.h"
#include "processor/UserFolder.h"
#include "sound/Randomizer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvo::kestil;

namespace
{
// Passes the text as pointer and length rather than as a C string, so a case holding a zero byte
// reaches the reader whole; "test.scl" stands in as the file name when a case gives none.
orvo::ScalaReading read(const std::string& text, const juce::String& name = "test.scl")
{
    return orvo::readScala(text.data(), text.size(), name);
}

// Writes into the user music folder, replacing any file of that name, and hands the file back so a
// test can load it, delete it or read it as a file.
juce::File writeScale(const juce::String& name, const std::string& text)
{
    auto file = orvo::getUserMusicFolder().getChildFile(name);
    file.replaceWithData(text.data(), text.size());
    return file;
}

// Undo step names can carry more after a 0x1f character; only the part before it is compared, and
// a name without one is kept as it is.
juce::String visibleName(const juce::String& historyName)
{
    return historyName.upToFirstOccurrenceOf(juce::String::charToString((juce::juce_wchar)0x1f), false,
                                             false);
}

// 9/8, a cents degree and a tritave period: the places wrap after three.
const std::string tritaveScale =
    "! tri.scl\n!\nThree steps to the tritave\n 3\n!\n 9/8\n 701.955 fifth\n 3/1\n";
} // namespace

TEST(ScalaReader, ReadsGoodFilesAsWritten)
{
    struct Case
    {
        std::string text;
        const char* description;
        std::vector<double> ratios;
    };
    // Each case pairs a file with the description and the degree ratios it must yield; a cents
    // degree c becomes 2^(c / 1200), so 701.955 gives about 1.5 and +1200. gives exactly 2.
    const std::vector<Case> cases{
        {tritaveScale, "Three steps to the tritave", {1.125, std::exp2(701.955 / 1200.0), 3.0}},
        // CR LF, a whole number, leading tabs, a comment between degrees, text after the value.
        {"!x\r\nCRLF scale\r\n2\r\n\t5/4 third\r\n! between\r\n2\r\n", "CRLF scale", {1.25, 2.0}},
        // Not ascending: read as written. Cents with a sign and a bare period.
        {"down\n3\n+1200.\n3/2\n100.0\n", "down", {2.0, 1.5, std::exp2(100.0 / 1200.0)}},
        // An empty description, blank lines after the last degree, a UTF-8 description.
        {"\n1\n2/1\n\n\n", "", {2.0}},
        {"\xC3\xA9"
         "chelle \xE2\x80\x94 Tonleiter\n1\n3/1\n",
         "\xC3\xA9"
         "chelle \xE2\x80\x94 Tonleiter",
         {3.0}},
        // No degrees at all: only 1/1.
        {"unison\n0\n", "unison", {}},
    };
    for (const auto& c : cases)
    {
        const auto r = read(c.text);
        // An assert, not an expect: with no scale there is nothing below to index, and the
        // reader's error is printed with the text.
        ASSERT_TRUE(r.scale.has_value()) << c.text << " -> " << r.error;
        EXPECT_EQ(r.scale->description, juce::String::fromUTF8(c.description));
        ASSERT_EQ(r.scale->degrees.size(), c.ratios.size()) << c.text;
        for (size_t i = 0; i < c.ratios.size(); ++i)
            EXPECT_NEAR(r.scale->degrees[i].ratio, c.ratios[i], 1e-12) << c.text << " degree " << i + 1;
        // The whole file is kept as written, line endings included, so a saved state can store it
        // and read it back later.
        EXPECT_EQ(r.scale->text, juce::String::fromUTF8(c.text.data(), (int)c.text.size()));
    }
}

TEST(ScalaReader, RefusesWithOneMessageNamingTheLine)
{
    // One degree past the 1024 limit, each line a valid 2/1, so only the count can be refused.
    std::string tooMany = "many\n1025\n";
    for (int i = 0; i < 1025; ++i)
        tooMany += "2/1\n";
    // A valid scale followed by 64 kB of comment characters: refused for size alone, with no line
    // number.
    const std::string tooLarge = "big\n1\n2/1\n" + std::string(64 * 1024, '!');
    const std::vector<std::pair<std::string, const char*>> cases{
        {"", "line 1: the description line is missing"},
        {"! only a comment\n", "line 2: the description line is missing"},
        {"desc\n", "line 2: the number of notes is missing"},
        {"desc\n\n9/8\n", "line 2: the number of notes is missing"},
        {"desc\nabc\n", "line 2: \"abc\" is not a number of notes"},
        {"desc\n-2\n", "line 2: \"-2\" is not a number of notes"},
        {"desc\n3\n9/8\n5/4\n", "line 2: says 3 degrees, the file holds 2"},
        {"desc\n1\n9/8\n5/4\n", "line 2: the file holds more than the 1 degrees it says"},
        {"desc\n1\n0/1\n", "line 3: \"0/1\" is zero or divides by zero"},
        {"desc\n1\n3/0\n", "line 3: \"3/0\" is zero or divides by zero"},
        {"desc\n1\n0\n", "line 3: \"0\" is zero or divides by zero"},
        {"desc\n1\n-3/2\n", "line 3: \"-3/2\" is negative"},
        {"desc\n1\nabc\n", "line 3: \"abc\" is neither a ratio nor cents"},
        {"desc\n1\n3/2x\n", "line 3: \"3/2x\" is neither a ratio nor cents"},
        {"desc\n1\n1.2.3\n", "line 3: \"1.2.3\" is neither a ratio nor cents"},
        {"desc\n1\n3/4\n", "line 3: \"3/4\" is not above 1/1"},
        {"desc\n1\n1/1\n", "line 3: \"1/1\" is not above 1/1"},
        {"desc\n1\n-5.0\n", "line 3: \"-5.0\" is not above 1/1"},
        {"desc\n1\n0.\n", "line 3: \"0.\" is not above 1/1"},
        // Above zero cents, yet too close to 1/1 for a ratio to tell them apart.
        {"desc\n1\n0.0000000000001\n", "line 3: \"0.0000000000001\" is not above 1/1"},
        {"desc\n1\n99999999999999999/2\n", "line 3: \"99999999999999999/2\" is too large"},
        {"desc\n2\n9/8\n\n2/1\n", "line 4: no degree on this line"},
        // A word is quoted short and printable, however long or strange the line.
        {"desc\n1\n2/" + std::string(5000, 's') + "\n",
         "line 3: \"2/ssssssssssssssssssssss...\" is neither a ratio nor cents"},
        {"desc\n" + std::string(300, 'n') + "\n",
         "line 2: \"nnnnnnnnnnnnnnnnnnnnnnnn...\" is not a number of notes"},
        {"desc\n1\n3/\x07"
         "2\n",
         "line 3: \"3/?2\" is neither a ratio nor cents"},
        {"! a\n! b\ndesc\n2\n9/8\n! c\n2/0\n", "line 7: \"2/0\" is zero or divides by zero"},
        {tooMany, "line 2: more than 1024 degrees"},
        {tooLarge, "the file is over 64 kB"},
        {"desc\n1\n\xFF\xFE 2/1\n", "line 3: the text is not UTF-8 or ASCII"},
        {std::string("desc\n1\n2/1\0\n", 12), "line 3: the text is not UTF-8 or ASCII"},
    };
    for (const auto& [text, message] : cases)
    {
        // Long texts are cut to 60 characters in the failure output; the error is compared whole.
        const auto r = read(text);
        EXPECT_FALSE(r.scale.has_value()) << text.substr(0, 60);
        EXPECT_EQ(r.error, juce::String(message)) << text.substr(0, 60);
    }
    // Exactly 1024 degrees is fine.
    std::string most = "most\n1024\n";
    for (int i = 0; i < 1024; ++i)
        most += "2/1\n";
    EXPECT_TRUE(read(most).scale.has_value());
}

TEST(ScalaReader, RefusesFilesThatHoldNoScale)
{
    // A linear keyboard map from note 5: its numbers would otherwise read as a scale of five degrees.
    const std::string map = "0\n5\n127\n60\n69\n440.0\n12\n";
    // On its own text the keyboard map reads as a scale (description "0", five degrees), so the
    // refusals below come from the file name's extension, matched in either case.
    ASSERT_TRUE(read(map).scale.has_value());
    const std::vector<std::pair<juce::File, const char*>> cases{
        {writeScale("pair.kbm", map), "a keyboard map (.kbm), not a scale (.scl)"},
        {writeScale("PAIR.KBM", map), "a keyboard map (.kbm), not a scale (.scl)"},
        {orvo::getUserMusicFolder().getChildFile("missing.scl"), "no such file"},
    };
    for (const auto& [file, message] : cases)
    {
        // Goes through the file, not the text, so the extension and a missing file are both
        // checked.
        const auto r = orvo::readScalaFile(file);
        EXPECT_FALSE(r.scale.has_value()) << file.getFileName();
        EXPECT_EQ(r.error, juce::String(message)) << file.getFileName();
    }
}

TEST(ScaleSet, PlacesRepeatByThePeriodAndShowDegreesAsWritten)
{
    const auto scale = *read(tritaveScale, "tri.scl").scale;
    // Places count from 1 at 1/1 and step three to a period of 3: place p lies (p - 1) / 3 periods
    // up at degree (p - 1) % 3, so place 5 is 3 x 9/8 = 27/8 and place 63 is 3^20 times the fifth.
    const auto places = scale.places();
    const double fifth = std::exp2(701.955 / 1200.0);
    // Places below 1 read as place 1 and places past 64 as place 64. Ratios written as fractions
    // stay fractions when multiplied by the period (27/8, 81/8); the cents degree shows as a
    // decimal (1.5, 5230176598.9).
    const std::vector<std::tuple<int, double, const char*>> cases{
        {1, 1.0, "1"},
        {2, 1.125, "9/8"},
        {3, fifth, "1.5"},
        {4, 3.0, "3"},
        {5, 3.375, "27/8"},
        {6, 3.0 * fifth, "4.5"},
        {7, 9.0, "9"},
        {8, 81.0 / 8.0, "81/8"},
        {0, 1.0, "1"},
        {64, std::pow(3.0, 21.0), "10460353203"},
        {99, std::pow(3.0, 21.0), "10460353203"},
        {63, std::pow(3.0, 20.0) * fifth, "5230176598.9"},
    };
    for (const auto& [place, ratio, text] : cases)
    {
        // The tolerance grows with the ratio, since places near the top reach 3^21, about 1.05e10.
        EXPECT_NEAR(getRatio(ratioset::scale, place, &places), ratio, 1e-9 * ratio) << place;
        EXPECT_EQ(getRatioText(ratioset::scale, place, &scale), juce::String(text)) << place;
    }
    EXPECT_EQ(scale.getName(), "tri");

    // No scale loaded: twelve-tone equal temperament, shown as the decimal sets are.
    const Scale none;
    // Place 13 is an octave, 2.0; place 8 is 2^(7/12) = 1.49830707...
    EXPECT_DOUBLE_EQ(getRatio(ratioset::scale, 13), 2.0);
    EXPECT_NEAR(getRatio(ratioset::scale, 8), 1.4983070768766815, 1e-15);
    // 2^(1/12) shown to three decimals; leaving out the scale gives the same text as passing an
    // empty one.
    EXPECT_EQ(getRatioText(ratioset::scale, 2, &none), "1.059");
    EXPECT_EQ(getRatioText(ratioset::scale, 2), "1.059");

    // LATTICE keys walk the scale: up the places, down their mirror image.
    EXPECT_DOUBLE_EQ(latticeKeyRatio(ratioset::scale, 61, &places), 1.125);
    // Key 60 stands on place 1: key 63 is three places up, place 4, the period 3.
    EXPECT_DOUBLE_EQ(latticeKeyRatio(ratioset::scale, 63, &places), 3.0);
    // Keys below 60 take the reciprocal of the place as far above: key 59 mirrors key 61's 9/8.
    EXPECT_DOUBLE_EQ(latticeKeyRatio(ratioset::scale, 59, &places), 1.0 / 1.125);
    // SPREAD bends them as any set.
    EXPECT_NEAR(getBentRatio(ratioset::scale, 4, 1.0f, &places), std::pow(3.0, 1.5), 1e-12);
}

TEST(ScaleLoad, IsOneNamedStepThatUndoesAndRedoesWithTheEngine)
{
    OrvoKestilProcessor p;
    p.prepareToPlay(48000.0, 512);
    // Opens a step named "before" so the test can see below that the load added exactly one step
    // on top of it.
    p.undoManager.beginNewTransaction("before");
    setParam(p, pid::ratioSet, (float)ratioset::scale);
    p.state.copyState(); // the value reaches the open step
    EXPECT_FALSE(p.hasScale());

    const auto file = writeScale("tri.scl", tritaveScale);
    // An empty string means the scale was taken.
    EXPECT_EQ(p.loadScale(file), "");
    EXPECT_TRUE(p.hasScale());
    EXPECT_EQ(p.getScale().description, "Three steps to the tritave");
    // Two spaces between "SCALE" and the file's name without its extension.
    EXPECT_EQ(visibleName(p.undoManager.getUndoDescription()), "SCALE  tri");
    renderBlock(p, 512);
    // The engine's ratio array starts at place 1, so index 3 is place 4, the tritave's period of
    // 3.
    EXPECT_DOUBLE_EQ(p.engine.scalePlaces.ratio[3], 3.0) << "the engine plays the scale from the next block";

    ASSERT_TRUE(p.undoManager.undo());
    // Timer work and a fresh block run before the engine is checked, after undo and after redo
    // alike.
    p.runTimerWork();
    renderBlock(p, 512);
    EXPECT_FALSE(p.hasScale());
    // Index 12 is place 13, the equal-tempered octave.
    EXPECT_DOUBLE_EQ(p.engine.scalePlaces.ratio[12], 2.0) << "undone: equal temperament again";
    EXPECT_EQ(p.undoManager.getUndoDescription(), "before");

    ASSERT_TRUE(p.undoManager.redo());
    p.runTimerWork();
    renderBlock(p, 512);
    EXPECT_EQ(p.getScale().fileName, "tri.scl");
    EXPECT_DOUBLE_EQ(p.engine.scalePlaces.ratio[3], 3.0);
}

TEST(ScaleLoad, ARefusedFileChangesNothing)
{
    OrvoKestilProcessor p;
    // A good scale is loaded first so the refused load has something it must leave in place.
    ASSERT_EQ(p.loadScale(writeScale("tri.scl", tritaveScale)), "");
    juce::MemoryBlock before;
    p.getStateInformation(before);
    const auto step = p.undoManager.getUndoDescription();

    // Collects every status text the processor reports while it is attached.
    struct Listener : OrvoKestilProcessor::StatusListener
    {
        void statusReported(const juce::String& text) override { reports.add(text); }
        juce::StringArray reports;
    } listener;
    p.addStatusListener(&listener);
    const auto error = p.loadScale(writeScale("bad.scl", "bad\n2\n9/8\n-2/1\n"));
    p.removeStatusListener(&listener);
    p.runTimerWork();

    EXPECT_EQ(error, "line 4: \"-2/1\" is negative");
    ASSERT_EQ(listener.reports.size(), 1);
    // The report joins a heading, the file name and the reader's error with "  |  ".
    EXPECT_EQ(listener.reports[0], "SCALE NOT LOADED  |  bad.scl  |  line 4: \"-2/1\" is negative");
    EXPECT_EQ(p.getScale().fileName, "tri.scl");
    EXPECT_EQ(p.undoManager.getUndoDescription(), step);
    juce::MemoryBlock after;
    p.getStateInformation(after);
    // Byte for byte the same state, so nothing of the refused file was stored.
    EXPECT_EQ(after, before);
    EXPECT_NE(p.loadScale(orvo::getUserMusicFolder().getChildFile("missing.scl")), "");
    EXPECT_EQ(p.getScale().fileName, "tri.scl");
}

TEST(ScaleState, ASessionReopensWithItsScaleWhereTheFileIsGone)
{
    // Prepares at 48 kHz and keeps the left channel of 40 blocks of 512, 20480 samples in all.
    auto play = [](OrvoKestilProcessor& p)
    {
        p.prepareToPlay(48000.0, 512);
        std::vector<float> samples;
        for (int b = 0; b < 40; ++b)
        {
            const auto block = renderBlock(p, 512);
            samples.insert(samples.end(), block.getReadPointer(0), block.getReadPointer(0) + 512);
        }
        return samples;
    };

    juce::MemoryBlock blob;
    std::vector<float> first;
    {
        OrvoKestilProcessor p;
        setParam(p, pid::ratioSet, (float)ratioset::scale);
        // Place 5 lies one period above 9/8: 27/8.
        setParam(p, lineParam(0, slot::ratio), 5.0f); // past the period: 27/8
        setParam(p, lineParam(1, slot::ratio), 3.0f); // the cents degree
        const auto file = writeScale("gone.scl", tritaveScale);
        ASSERT_EQ(p.loadScale(file), "");
        // The file is deleted before the state is saved, so the reopened session can only use the
        // scale text stored in the state.
        ASSERT_TRUE(file.deleteFile());
        p.getStateInformation(blob);
        first = play(p);
    }
    OrvoKestilProcessor fresh;
    fresh.setStateInformation(blob.getData(), (int)blob.getSize());
    EXPECT_EQ(fresh.getScale().fileName, "gone.scl");
    EXPECT_EQ(fresh.getScale().description, "Three steps to the tritave");
    const auto second = play(fresh);
    ASSERT_EQ(second.size(), first.size());
    // Equal samples show the stored scale tunes the lines as the loaded file did.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin())) << "the same render";

    // Without the scale the same values play equal temperament: the render differs.
    OrvoKestilProcessor without;
    without.setStateInformation(blob.getData(), (int)blob.getSize());
    // An empty Scale clears the loaded one.
    without.loadScale(Scale{});
    EXPECT_FALSE(std::equal(first.begin(), first.end(), play(without).begin()));

    // A state whose stored scale is damaged keeps no part of it.
    auto text = juce::String::fromUTF8((const char*)blob.getData() + 8, (int)blob.getSize() - 9);
    // 0/8 is a zero degree, which the reader refuses, so the stored scale can no longer be read.
    text = text.replace("9/8", "0/8");
    juce::MemoryBlock damaged;
    juce::MemoryOutputStream out(damaged, false);
    out.writeInt(0x21324356);
    out.writeInt((int)text.getNumBytesAsUTF8());
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte(0);
    out.flush();
    OrvoKestilProcessor broken;
    broken.setStateInformation(damaged.getData(), (int)damaged.getSize());
    // The set choice still reads SCALE: only the scale itself is dropped.
    EXPECT_FLOAT_EQ(broken.getCurrentValues()[pid::ratioSet], (float)ratioset::scale)
        << "the rest is restored";
    EXPECT_FALSE(broken.hasScale());
}

TEST(ScaleState, UserPresetsCarryTheScaleAndOneWithoutLeavesNone)
{
    const auto folder = orvo::getUserMusicFolder();
    OrvoKestilProcessor p;
    ASSERT_EQ(p.loadScale(writeScale("tri.scl", tritaveScale)), "");
    ASSERT_TRUE(p.saveUserPreset(folder.getChildFile("With.orvokestil")));
    // Clearing before the second save gives a preset that holds no scale.
    p.loadScale(Scale{});
    ASSERT_TRUE(p.saveUserPreset(folder.getChildFile("Without.orvokestil")));

    OrvoKestilProcessor q;
    ASSERT_TRUE(q.loadUserPreset(folder.getChildFile("With.orvokestil")));
    EXPECT_EQ(q.getScale().fileName, "tri.scl");
    // The preset carries the file's text unchanged, not just its name.
    EXPECT_EQ(q.getScale().text, juce::String(tritaveScale));
    ASSERT_TRUE(q.loadUserPreset(folder.getChildFile("Without.orvokestil")));
    EXPECT_FALSE(q.hasScale());
    // Undoing the scaleless preset's load brings back the scale the earlier preset brought.
    ASSERT_TRUE(q.undoManager.undo()) << "the preset step takes its scale along";
    q.runTimerWork();
    EXPECT_EQ(q.getScale().fileName, "tri.scl");
}

TEST(ScaleState, RandomRollsPickScaleOnlyWhenOneIsLoaded)
{
    const auto places = read(tritaveScale).scale->places();
    // A fixed seed makes the 600 rolls the same on every run.
    juce::Random random(77);
    int withoutScale = 0, withScale = 0;
    for (int i = 0; i < 600; ++i)
    {
        // Without scale places the randomizer is given nothing to play in SCALE and must never
        // pick it.
        withoutScale +=
            asIndex(drawRandomTargets(getDefaultValues(), random)[pid::ratioSet]) == ratioset::scale;
        withScale +=
            asIndex(drawRandomTargets(getDefaultValues(), random, &places)[pid::ratioSet]) == ratioset::scale;
    }
    EXPECT_EQ(withoutScale, 0);
    // With a scale loaded SCALE must be picked now and then: more than 20 times in 600 rolls.
    EXPECT_GT(withScale, 20);
}
