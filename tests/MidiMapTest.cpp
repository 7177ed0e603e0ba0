/*
 * Exercises the processor's MIDI map from the host's side. Controller and program-change messages
 * go through processBlock on a 64-sample block, which only records links and pending work in
 * atomics. runMidi then carries out that work: status reports to listeners, preset loads and
 * writes of the default map file. Other tests parse maps with fromTree, write them with toTree,
 * read the file at construction, restore it from host state and clear links. The fixture deletes
 * that file before and after each test, so each test starts with no links.
 */
#include "AllocationCounter.h"
#include "ProcessorFixture.h"

#include "processor/UserFolder.h"
#include "sound/FactoryBank.h"

#include <gtest/gtest.h>

using namespace orvo::kestil;

namespace
{
constexpr int aCutoff = lineParam(0, slot::cutoff);
constexpr int aOn = lineParam(0, slot::on);
constexpr int aSource = lineParam(0, slot::source);
constexpr int aCurve = lineParam(0, slot::curve);
// Action targets sit far above every parameter index. They follow the action numbers used by
// actionLink: 0 is RANDOM, 1 is NEXT PRESET and 2 is PREVIOUS PRESET, as the expectations below
// bear out.
constexpr int randomTarget = 100000, nextTarget = 100001, previousTarget = 100002;

// Names the parameter by its string id, as the map file does, in the property order channel, cc,
// param that toTree is checked to write.
juce::ValueTree link(int channel, int cc, const juce::String& param)
{
    return juce::ValueTree("LINK", {{"channel", channel}, {"cc", cc}, {"param", param}});
}

// Carries an action number instead of a parameter id; fromTree drops numbers with no action, such
// as 7.
juce::ValueTree actionLink(int channel, int cc, int action)
{
    return juce::ValueTree("LINK", {{"channel", channel}, {"cc", cc}, {"action", action}});
}

// fromTree only accepts a root of this type; a tree with any other root type leaves the links as
// they are.
juce::ValueTree mapOf(std::initializer_list<juce::ValueTree> links)
{
    juce::ValueTree tree("MIDI_MAP");
    for (const auto& l : links)
        tree.appendChild(l, nullptr);
    return tree;
}

// Converts the host-side 0..1 value back into the parameter's own units, so tests can compare
// roots in Hz and switches as 0 or 1.
float realValue(OrvoKestilProcessor& p, int index)
{
    auto* param = p.params[(size_t)index];
    return param->convertFrom0to1(param->getValue());
}

/** A processor with a fresh, empty default map, reporting into `statuses`. */
class MidiMapTest : public ::testing::Test, private OrvoKestilProcessor::StatusListener
{
protected:
    MidiMapTest()
    {
        // A new processor reads this file while it is constructed, so a file left by an earlier
        // test would give it links.
        mapFile().deleteFile();
        p = std::make_unique<OrvoKestilProcessor>();
        // The block size matches the 64-sample blocks rendered by send.
        p->prepareToPlay(48000.0, 64);
        p->addStatusListener(this);
    }

    ~MidiMapTest() override
    {
        // The listener is removed before the processor goes, so no report reaches a half-destroyed
        // fixture.
        p->removeStatusListener(this);
        p.reset();
        mapFile().deleteFile();
    }

    static juce::File mapFile()
    {
        // This is the file the processor reads at construction and that saveDefault writes, unless
        // setMusicFolder has pointed it elsewhere.
        return orvo::getUserMusicFolder().getChildFile("Quendrel/ORVO KESTIL/MIDI Map.xml");
    }

    void send(const juce::MidiMessage& message)
    {
        juce::MidiBuffer midi;
        // Offset 3 puts the event inside the block, so it goes through processBlock's MIDI pass as
        // host input would.
        midi.addEvent(message, 3);
        renderBlock(*p, 64, midi);
    }

    void cc(int channel, int number, int value)
    {
        send(juce::MidiMessage::controllerEvent(channel, number, value));
    }

    int linkAt(int channel, int number) const
    {
        // A slot holds 0 when empty and target + 1 otherwise, so target 0 can still be stored.
        // slotOf(3, 74) is (3 − 1) × 128 + 74 = 330.
        return p->midiMap->links[(size_t)orvo::MidiMap::slotOf(channel, number)].load();
    }

    void statusReported(const juce::String& text) override { statuses.add(text); }

    std::unique_ptr<OrvoKestilProcessor> p;
    juce::StringArray statuses;
};
} // namespace

TEST_F(MidiMapTest, LearningLinksTheNextControllerReportsItAndSavesTheMap)
{
    // Learning consumes the message that completes it: the cutoff must read the same afterwards.
    const float cutoffBefore = realValue(*p, aCutoff);
    p->midiMap->learnTarget = aCutoff;
    cc(3, 74, 10);

    EXPECT_EQ(linkAt(3, 74), aCutoff + 1);
    EXPECT_EQ(orvo::MidiMap::slotOf(3, 74), 330);
    EXPECT_EQ(p->midiMap->learnTarget.load(), -1);
    EXPECT_FLOAT_EQ(realValue(*p, aCutoff), cutoffBefore) << "the learning message moves nothing";
    // processBlock only records the link; the file and the status wait for runMidi.
    EXPECT_FALSE(mapFile().exists()) << "the audio thread writes no file";

    // runMidi carries out the pending work the way the processor's timer would.
    p->runMidi();
    EXPECT_EQ(statuses, juce::StringArray{"MIDI  |  A CUTOFF  <  CC 74, CHANNEL 3"});
    const auto xml = juce::parseXML(mapFile());
    ASSERT_NE(xml, nullptr);
    const auto saved = juce::ValueTree::fromXml(*xml);
    ASSERT_EQ(saved.getNumChildren(), 1);
    const auto child = saved.getChild(0);
    EXPECT_TRUE(child.hasType("LINK"));
    EXPECT_EQ((int)child["channel"], 3);
    EXPECT_EQ((int)child["cc"], 74);
    EXPECT_EQ(child["param"].toString(), "a_cutoff");

    // A second tick reports nothing more; from now on the controller moves the cutoff.
    p->runMidi();
    EXPECT_EQ(statuses.size(), 1);
    cc(3, 74, 127);
    // Once linked, a continuous parameter takes value / 127 as its normalized value: 127 gives 1
    // and 64 gives about 0.504.
    EXPECT_FLOAT_EQ(p->params[aCutoff]->getValue(), 1.0f);
    cc(3, 74, 64);
    EXPECT_NEAR(p->params[aCutoff]->getValue(), 64.0f / 127.0f, 1e-6f);
}

TEST_F(MidiMapTest, LearningATargetAgainMovesItsLinkAndASlotHoldsOneTarget)
{
    // Each learn resets learnTarget to −1, so it is set again before every learn.
    p->midiMap->learnTarget = aCutoff;
    cc(1, 20, 0);
    p->midiMap->learnTarget = aCutoff;
    cc(16, 127, 0);
    // Learning a target that is already linked moves its link: the slot on channel 1, CC 20 is
    // emptied.
    EXPECT_EQ(linkAt(1, 20), 0);
    EXPECT_EQ(linkAt(16, 127), aCutoff + 1);

    // Learning an action onto an occupied slot replaces the parameter held there; a slot keeps one
    // target.
    p->midiMap->learnTarget = randomTarget;
    cc(16, 127, 0);
    const auto links = p->midiMap->getLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].channel, 16);
    EXPECT_EQ(links[0].cc, 127);
    EXPECT_EQ(links[0].target, randomTarget);

    p->runMidi();
    EXPECT_EQ(statuses.getReference(0), "MIDI  |  RANDOM  <  CC 127, CHANNEL 16");
    // The learning message is not treated as a rising edge, so no roll is requested.
    EXPECT_FALSE(p->randomRequested) << "the learning message triggers nothing";
}

// Both a switch and a two-item choice flip on each rise through 64 and ignore other moves.
TEST_F(MidiMapTest, TwoStateParametersToggleOnRisingEdgesOnly)
{
    struct Case
    {
        int index;
        const char* what;
    };
    for (const auto& c : {Case{aOn, "switch"}, Case{aCurve, "two-item choice"}})
    {
        // fromTree with saving off replaces the whole map for each case without touching the file.
        p->midiMap->fromTree(mapOf({link(2, 9, getParamSpec(c.index).id)}), false);
        const float start = realValue(*p, c.index);
        // Both parameters hold 0 or 1 in real units, so the other state is 1 − start.
        const float other = 1.0f - start;
        // 0, 100, 120, 20, 90: only 100 and 90 rise through 64.
        const std::pair<int, float> steps[] = {
            {0, start}, {100, other}, {120, other}, {20, other}, {90, start}};
        for (const auto& [value, expected] : steps)
        {
            cc(2, 9, value);
            EXPECT_FLOAT_EQ(realValue(*p, c.index), expected) << c.what << " after " << value;
        }
    }
}

// Parameters with more than two states take the controller value across their whole range instead
// of toggling.
TEST_F(MidiMapTest, MultiStateParametersFollowTheControllerValue)
{
    p->midiMap->fromTree(mapOf({link(1, 30, "a_source"), link(1, 31, "a_ratio")}), false);
    cc(1, 30, 127);
    // 127 selects the last of the source's items.
    EXPECT_EQ(p->params[aSource]->getCurrentValueAsText(), "PARTICLE");
    cc(1, 30, 64); // 64/127 of seven items lands on the fourth
    EXPECT_NEAR(p->params[aSource]->getValue(), 3.0f / 6.0f, 1e-6f);
    cc(1, 30, 0);
    EXPECT_FLOAT_EQ(realValue(*p, aSource), 0.0f);

    cc(1, 31, 127);
    // At 127 the ratio reaches its top value of 16.
    EXPECT_FLOAT_EQ(realValue(*p, lineParam(0, slot::ratio)), 16.0f);
}

TEST_F(MidiMapTest, ActionsFireOnRisingEdgesAndPresetKeysWrap)
{
    // Preset wrapping is checked against the size of the factory bank, whatever that size is.
    const int n = (int)getFactoryPresets().size();
    p->midiMap->fromTree(mapOf({actionLink(1, 1, 0), actionLink(1, 2, 1), actionLink(1, 3, 2)}), false);

    cc(1, 1, 127);
    p->runMidi();
    EXPECT_TRUE(p->randomRequested);
    p->randomRequested = false;
    // 120 stays above the threshold after 127, so it is no new edge and sets no request.
    cc(1, 1, 120); // held, no new edge
    p->runMidi();
    EXPECT_FALSE(p->randomRequested);

    // Starts on the last preset so that NEXT has to wrap around.
    p->loadFactoryPreset(n - 1);
    cc(1, 2, 127);
    p->runMidi();
    EXPECT_EQ(p->currentProgram, 0) << "NEXT from the last preset wraps to the first";
    EXPECT_EQ(statuses.getReference(statuses.size() - 1),
              "MIDI  |  " + getFactoryPresets()[0].name.toUpperCase());

    cc(1, 3, 127);
    p->runMidi();
    EXPECT_EQ(p->currentProgram, n - 1) << "PREVIOUS from the first preset wraps to the last";
    EXPECT_EQ(p->presetName, getFactoryPresets()[(size_t)(n - 1)].name);

    // Within one tick the last action wins: PREVIOUS then RANDOM leaves only the roll request.
    cc(1, 3, 0);
    cc(1, 1, 0);
    cc(1, 3, 127);
    cc(1, 1, 127);
    // Taken before runMidi: PREVIOUS must leave the program alone because RANDOM came after it.
    const int programBefore = p->currentProgram;
    p->runMidi();
    EXPECT_TRUE(p->randomRequested);
    EXPECT_EQ(p->currentProgram, programBefore);
}

// A program change on any channel stores its number as pending. runMidi loads that factory preset,
// reports it and records an undoable step. A number at or past the end of the bank is taken from
// pending and dropped without any of these.
TEST_F(MidiMapTest, ProgramChangeLoadsAFactoryPresetAndDropsUnknownNumbers)
{
    const int n = (int)getFactoryPresets().size();
    setParam(*p, pid::root, 440.0f);
    send(juce::MidiMessage::programChange(5, n - 1));
    EXPECT_EQ(p->midiMap->pendingProgram.load(), n - 1);
    p->runMidi();
    EXPECT_EQ(p->currentProgram, n - 1);
    EXPECT_EQ(statuses, juce::StringArray{"MIDI  |  PROGRAM " + juce::String(n - 1) + "  |  " +
                                          getFactoryPresets()[(size_t)(n - 1)].name.toUpperCase()});
    EXPECT_TRUE(p->undoManager.canUndo());

    // With the history cleared, canUndo below shows only whether the dropped program recorded
    // anything.
    p->undoManager.clearUndoHistory();
    send(juce::MidiMessage::programChange(1, n));
    p->runMidi();
    // pendingProgram reads −1 when nothing is pending.
    EXPECT_EQ(p->midiMap->pendingProgram.load(), -1) << "taken, then dropped";
    EXPECT_EQ(statuses.size(), 1);
    EXPECT_FALSE(p->undoManager.canUndo());
}

// fromTree clamps channel to 1..16 and CC to 0..127. A child with neither property reads as
// channel 1, CC 0. The first and sixth children both land on that slot, and the later one wins.
TEST_F(MidiMapTest, FromTreeClampsSkipsAndLetsALaterLinkWin)
{
    auto tree = mapOf({link(0, -5, "root"),                          // clamped to channel 1, cc 0
                       link(99, 300, "a_cutoff"),                    // clamped to channel 16, cc 127
                       link(4, 10, "no_such_parameter"),             // dropped
                       actionLink(4, 11, 2),                         // PREVIOUS PRESET
                       actionLink(4, 12, 7),                         // no such action: dropped
                       juce::ValueTree("ODD", {{"param", "glide"}}), // any child type, channel 1 cc 0
                       link(5, 5, "spread")});
    p->midiMap->fromTree(tree, false);

    EXPECT_EQ(linkAt(1, 0), pid::glide + 1) << "the later child for slot 0 wins";
    EXPECT_EQ(linkAt(16, 127), aCutoff + 1);
    EXPECT_EQ(linkAt(4, 10), 0);
    EXPECT_EQ(linkAt(4, 11), previousTarget + 1);
    EXPECT_EQ(linkAt(4, 12), 0);
    EXPECT_EQ(linkAt(5, 5), pid::spread + 1);
    // Four slots stay filled: (1, 0), (16, 127), (4, 11) and (5, 5).
    EXPECT_EQ(p->midiMap->getLinks().size(), 4u);
    EXPECT_FALSE(mapFile().exists()) << "not saved when asked not to";

    // A tree of another type changes nothing and writes nothing.
    p->midiMap->fromTree(juce::ValueTree("ORVO_KESTIL"), true);
    EXPECT_EQ(p->midiMap->getLinks().size(), 4u);
    EXPECT_FALSE(mapFile().exists());

    // A map replaces every link; saving writes the default file.
    p->midiMap->fromTree(mapOf({actionLink(2, 2, 1)}), true);
    const auto links = p->midiMap->getLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].target, nextTarget);
    EXPECT_TRUE(mapFile().existsAsFile());
}

// Links come out ordered by slot, not by input order. (1, 3) is slot 3, (1, 64) is slot 64 and (2,
// 0) is slot 128. The file starts with JUCE's XML declaration and a CRLF.
TEST_F(MidiMapTest, TheMapFileListsLinksInSlotOrderAsJuceWritesXml)
{
    p->midiMap->fromTree(mapOf({link(2, 0, "root"), actionLink(1, 64, 0), link(1, 3, "a_on")}), true);
    const auto text = mapFile().loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;

    const auto tree = p->midiMap->toTree();
    ASSERT_EQ(tree.getNumChildren(), 3);
    const auto first = tree.getChild(0), second = tree.getChild(1), third = tree.getChild(2);
    EXPECT_EQ(first.getPropertyName(0).toString(), "channel");
    EXPECT_EQ(first.getPropertyName(1).toString(), "cc");
    EXPECT_EQ(first.getPropertyName(2).toString(), "param");
    EXPECT_EQ(first["param"].toString(), "a_on");
    EXPECT_EQ((int)second["cc"], 64);
    EXPECT_EQ((int)second["action"], 0);
    // An action link writes an action number and no param property.
    EXPECT_FALSE(second.hasProperty("param"));
    EXPECT_EQ((int)third["channel"], 2);
    EXPECT_EQ(third["param"].toString(), "root");
}

TEST_F(MidiMapTest, ANewInstanceReadsTheDefaultFileWithoutRewritingIt)
{
    mapFile().getParentDirectory().createDirectory();
    // An extra child the reader ignores shows whether the file was written back.
    ASSERT_TRUE(mapFile().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                          "<MIDI_MAP><LINK channel=\"7\" cc=\"21\" "
                                          "param=\"bowl_level\"/><LINK param=\"unknown\"/></MIDI_MAP>\n"));
    const auto before = mapFile().loadFileAsString();

    OrvoKestilProcessor other;
    const auto links = other.midiMap->getLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].channel, 7);
    EXPECT_EQ(links[0].cc, 21);
    EXPECT_EQ(links[0].target, (int)pid::bowlLevel);
    // An unchanged file shows that reading at construction did not save.
    EXPECT_EQ(mapFile().loadFileAsString(), before);

    // An empty file, a file that is not XML and a file with the wrong root all leave a new
    // instance with no links.
    for (const char* broken :
         {"", "not xml at all <", "<SOMETHING_ELSE><LINK param=\"root\"/></SOMETHING_ELSE>"})
    {
        ASSERT_TRUE(mapFile().replaceWithText(broken));
        OrvoKestilProcessor fresh;
        EXPECT_TRUE(fresh.midiMap->getLinks().empty()) << broken;
    }
}

TEST_F(MidiMapTest, TheHostStateCarriesTheMapAndARestoreMakesItTheDefault)
{
    // The map travels in the host state beside the parameters. Restoring applies it and also
    // writes it as the default file.
    p->midiMap->fromTree(mapOf({link(3, 74, "a_cutoff"), actionLink(1, 5, 1)}), false);
    setParam(*p, pid::root, 330.0f);
    juce::MemoryBlock blob;
    p->getStateInformation(blob);
    // Clearing without saving leaves no default file, so the instance below starts with no links
    // and any links it has come from the blob.
    p->midiMap->fromTree(mapOf({}), false);

    OrvoKestilProcessor other;
    EXPECT_TRUE(other.midiMap->getLinks().empty());
    other.setStateInformation(blob.getData(), (int)blob.getSize());
    const auto links = other.midiMap->getLinks();
    ASSERT_EQ(links.size(), 2u);
    // NEXT on (1, 5) is slot 5, ahead of the cutoff on (3, 74) at slot 330.
    EXPECT_EQ(links[0].target, nextTarget);
    EXPECT_EQ(links[1].target, aCutoff);
    EXPECT_NEAR(realValue(other, pid::root), 330.0f, 0.01f);
    const auto xml = juce::parseXML(mapFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getNumChildElements(), 2);

    // Another root type with a map inside: only the map changes.
    OrvoKestilProcessor third;
    third.presetName = "KEEP";
    juce::ValueTree tree("SOMETHING_ELSE");
    tree.appendChild(juce::ValueTree("PARAM", {{"id", "root"}, {"value", 50.0}}), nullptr);
    tree.appendChild(mapOf({link(9, 9, "glide")}), nullptr);
    juce::MemoryBlock foreignBlob;
    juce::AudioProcessor::copyXmlToBinary(*tree.createXml(), foreignBlob);
    third.setStateInformation(foreignBlob.getData(), (int)foreignBlob.getSize());
    EXPECT_EQ(third.presetName, "KEEP");
    EXPECT_NEAR(realValue(third, pid::root), 110.0f, 0.01f);
    ASSERT_EQ(third.midiMap->getLinks().size(), 1u);
    EXPECT_EQ(third.midiMap->getLinks()[0].target, (int)pid::glide);
    EXPECT_EQ(juce::parseXML(mapFile())->getNumChildElements(), 1);
}

// A restored map that yields no usable link neither rewrites the default file nor empties the
// links the new instance has already read from it.
TEST_F(MidiMapTest, ARestoredMapWithoutLinksKeepsTheDefaultFileAndTheLinksInForce)
{
    // Links learned since the project was saved: in the default file and in this instance.
    p->midiMap->fromTree(mapOf({link(2, 30, "a_cutoff"), actionLink(4, 7, 2)}), true);
    const auto before = mapFile().loadFileAsString();
    ASSERT_TRUE(before.contains("a_cutoff"));

    struct Case
    {
        const char* what;
        juce::ValueTree map;
    };
    const Case cases[] = {
        {"a map without links", mapOf({})},
        {"a map whose links all name nothing", mapOf({link(1, 1, "no_such_param"), actionLink(1, 2, 7)})},
    };
    for (const auto& c : cases)
    {
        juce::ValueTree state("ORVO_KESTIL");
        state.appendChild(c.map.createCopy(), nullptr);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary(*state.createXml(), blob);

        OrvoKestilProcessor restored;
        restored.setStateInformation(blob.getData(), (int)blob.getSize());
        EXPECT_EQ(mapFile().loadFileAsString(), before) << c.what;
        const auto links = restored.midiMap->getLinks();
        ASSERT_EQ(links.size(), 2u) << c.what;
        EXPECT_EQ(links[0].target, aCutoff) << c.what;
        // Cutoff on (2, 30) is slot 158, ahead of PREVIOUS on (4, 7) at slot 391.
        EXPECT_EQ(links[1].target, previousTarget) << c.what;
    }
}

// Parameters give their uppercase name and actions give their labels. Any other number, below 0,
// at kNumParams or past the last action, gives an empty string.
TEST_F(MidiMapTest, DescribingTargets)
{
    const std::pair<int, const char*> cases[] = {{aCutoff, "A CUTOFF"},
                                                 {pid::root, "ROOT"},
                                                 {randomTarget, "RANDOM"},
                                                 {nextTarget, "NEXT PRESET"},
                                                 {previousTarget, "PREVIOUS PRESET"},
                                                 {100003, ""},
                                                 {-1, ""},
                                                 {kNumParams, ""}};
    for (const auto& [target, text] : cases)
        EXPECT_EQ(p->describeMidiTarget(target), text) << target;
}

// processBlock has to learn, drive parameters, toggle, fire actions and take program changes
// without allocating. ensureSize and the warm-up block keep the buffer and first-use setup out of
// the measured blocks.
TEST_F(MidiMapTest, TheLearnPassAllocatesNothing)
{
    p->midiMap->fromTree(mapOf({link(1, 74, "a_cutoff"), link(1, 75, "a_on"), actionLink(1, 76, 0)}), false);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize(1024);
    auto fill = [&midi](int value)
    {
        midi.clear();
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 74, value), 0);
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 75, value), 10);
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 76, value), 20);
        midi.addEvent(juce::MidiMessage::controllerEvent(2, 1, value), 30);
        midi.addEvent(juce::MidiMessage::programChange(1, 0), 40);
    };
    // The warm-up leaves every controller low, so 100 in the first measured block is a rising
    // edge.
    fill(0);
    p->processBlock(buffer, midi); // warm-up

    for (int value : {100, 0, 127})
    {
        fill(value);
        if (value == 0)
            p->midiMap->learnTarget = pid::glide; // the CC on channel 2 completes a learn
        // The scope counts allocations made while it lives, here one processBlock call.
        alloc::Scope scope;
        p->processBlock(buffer, midi);
        EXPECT_EQ(scope.count(), 0) << value;
    }
    EXPECT_EQ(linkAt(1, 74), pid::glide + 1) << "the first controller of the block completed the learn";
    // Cutoff keeps the 100 from the first measured block; after the relink, CC 74 drives glide
    // instead.
    EXPECT_NEAR(p->params[aCutoff]->getValue(), 100.0f / 127.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p->params[pid::glide]->getValue(), 1.0f);
    // The last block's rise on CC 76 leaves RANDOM pending as action 0, because nothing calls
    // runMidi.
    EXPECT_EQ(p->midiMap->pendingAction.load(), 0);
}

// The work the processor's 100 ms timer does, called directly: waiting on the timer itself would
// fail on a loaded machine.
TEST_F(MidiMapTest, TheTimerCarriesOutPendingWork)
{
    // The learn is reported and saved only when runMidi runs.
    p->midiMap->learnTarget = pid::root;
    cc(1, 7, 0);
    EXPECT_TRUE(statuses.isEmpty()) << "the audio thread only marks the work";
    p->runMidi();
    EXPECT_EQ(statuses, juce::StringArray{"MIDI  |  ROOT  <  CC 7, CHANNEL 1"});
    EXPECT_TRUE(mapFile().existsAsFile());
}

TEST_F(MidiMapTest, ClearingForgetsLinksAndAnUnwritableFolderWritesNothing)
{
    // clearLinks removes every link to the given parameter and saves, although fromTree here wrote
    // nothing.
    p->midiMap->fromTree(mapOf({link(1, 1, "root"), link(1, 2, "glide"), actionLink(1, 3, 0)}), false);
    p->midiMap->clearLinks(pid::glide);
    EXPECT_EQ(linkAt(1, 2), 0);
    EXPECT_EQ(p->midiMap->getLinks().size(), 2u);
    ASSERT_NE(juce::parseXML(mapFile()), nullptr);
    EXPECT_EQ(juce::parseXML(mapFile())->getNumChildElements(), 2);

    // −1 clears every link and writes an empty map.
    p->midiMap->clearLinks(-1);
    EXPECT_TRUE(p->midiMap->getLinks().empty());
    EXPECT_EQ(juce::parseXML(mapFile())->getNumChildElements(), 0);

    // A file where the folder should be: learning still works and is reported, nothing is written.
    const auto blocker = orvo::getUserMusicFolder().getChildFile("blocker");
    ASSERT_TRUE(blocker.replaceWithText("x"));
    // The map folder now resolves below a plain file, so it cannot be created.
    p->midiMap->setMusicFolder(blocker);
    p->midiMap->learnTarget = pid::root;
    cc(2, 2, 0);
    // saveDefault reports failure with false.
    EXPECT_FALSE(p->midiMap->saveDefault());
    p->runMidi();
    EXPECT_EQ(statuses, juce::StringArray{"MIDI  |  ROOT  <  CC 2, CHANNEL 2"});
    EXPECT_EQ(blocker.loadFileAsString(), "x");
    blocker.deleteFile();
}
