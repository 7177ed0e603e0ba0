// The preset browser's visits as the processor carries them out: every sound heard in place of the
// last, one step for the sound kept, and nothing at all when the visit is called off.
#include "ProcessorFixture.h"

#include "processor/UserFolder.h"
#include "sound/FactoryBank.h"

#include <gtest/gtest.h>

using namespace orvo::kestil;

namespace
{
constexpr int moire = 8, hour = 35;

juce::String visibleName(const juce::String& historyName)
{
    return historyName.upToFirstOccurrenceOf(juce::String::charToString((juce::juce_wchar)0x1f), false,
                                             false);
}

/** The whole sound as the host would save it; properties compare in any order. */
juce::ValueTree stateOf(OrvoKestilProcessor& p)
{
    return p.makeStateTree();
}

::testing::AssertionResult sameState(const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.isEquivalentTo(b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.toXmlString() << "\n differs from\n" << b.toXmlString();
}

/** Two seconds of a state, played by a processor of its own from the start. */
juce::AudioBuffer<float> renderState(const juce::MemoryBlock& blob)
{
    OrvoKestilProcessor p;
    p.setPlayConfigDetails(0, 2, 48000.0, 512);
    p.prepareToPlay(48000.0, 512);
    p.setStateInformation(blob.getData(), (int)blob.getSize());
    juce::AudioBuffer<float> out(2, 512 * 188);
    for (int start = 0; start < out.getNumSamples(); start += 512)
    {
        const auto block = renderBlock(p, 512);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom(ch, start, block, ch, 0, 512);
    }
    return out;
}

/** A sound of the player's own before the browser opens: moved values, a step lock, a scale and a
    roll series under way, and a preset file of theirs that differs from it. */
struct Before
{
    Before()
    {
        p.setPlayConfigDetails(0, 2, 48000.0, 512);
        p.prepareToPlay(48000.0, 512);
        p.undoManager.beginNewTransaction("setup");
        setParam(p, pid::root, 330.0f);
        setParam(p, lineParam(0, slot::cutoff), 900.0f);
        setParam(p, pid::hush, 0.0f);
        p.setStepLock(1, 3, 4, 0.5f);
        p.state.copyState();
        auto scale = orvo::getUserMusicFolder().getChildFile("three.scl");
        scale.replaceWithText("! three.scl\nThree steps\n3\n9/8\n3/2\n2/1\n");
        EXPECT_EQ(p.loadScale(scale), "");
        auto rolled = p.getCurrentValues();
        rolled[(size_t)pid::spread] = 0.4f;
        p.applyRandom(rolled, "SPREAD");
        p.state.copyState();

        file = OrvoKestilProcessor::getUserPresetFolder().getChildFile("Mine.orvokestil");
        OrvoKestilProcessor other;
        setParam(other, pid::root, 98.0f);
        other.setStepLock(4, 0, -3, 1.0f);
        EXPECT_TRUE(other.saveUserPreset(file));

        values = p.getCurrentValues();
        p.getStateInformation(blob);
        tree = stateOf(p);
        steps = p.undoManager.getUndoDescriptions();
    }

    OrvoKestilProcessor p;
    juce::File file;
    ValueSet values{};
    juce::MemoryBlock blob;
    juce::ValueTree tree;
    juce::StringArray steps;
};
} // namespace

TEST(Audition, AVisitIsOneStepNamedAfterTheSoundKept)
{
    Before b;
    auto& p = b.p;
    p.beginAudition();
    ASSERT_TRUE(p.auditionFactoryPreset(moire));
    EXPECT_EQ(p.presetName, juce::String::fromUTF8("Moir\xc3\xa9")) << "heard at once";
    ASSERT_TRUE(p.auditionUserPreset(b.file));
    EXPECT_EQ(p.presetName, "Mine");
    EXPECT_EQ(p.getStepRatio(4, 0), -3);
    ASSERT_TRUE(p.auditionFactoryPreset(hour));
    p.keepAudition();
    EXPECT_FALSE(p.isAuditioning());

    auto expected = getFactoryValues(getFactoryPresets()[hour]);
    expected[pid::hush] = b.values[pid::hush];
    const auto now = p.getCurrentValues();
    for (int i = 0; i < kNumParams; ++i)
        ASSERT_NEAR(now[(size_t)i], expected[(size_t)i], 1e-4f * (1.0f + std::abs(expected[(size_t)i])))
            << getParamSpec(i).id;
    EXPECT_EQ(p.getStepRatio(4, 0), 0) << "the file's locks went with it";
    EXPECT_EQ(p.presetName, "Hour");

    // Three sounds heard, one step: the one kept, on top of what was there before.
    const auto steps = p.undoManager.getUndoDescriptions();
    ASSERT_EQ(steps.size(), b.steps.size() + 1);
    EXPECT_EQ(visibleName(steps[0]), "PRESET  Hour");
    EXPECT_EQ(steps[1], b.steps[0]);

    // One undo brings back the sound before the visit.
    ASSERT_TRUE(p.undoManager.undo());
    p.runTimerWork(); // the scale follows an undo on the timer
    const auto undone = p.getCurrentValues();
    for (int i = 0; i < kNumParams; ++i)
        ASSERT_NEAR(undone[(size_t)i], b.values[(size_t)i], 1e-4f * (1.0f + std::abs(b.values[(size_t)i])))
            << getParamSpec(i).id;
    EXPECT_EQ(p.getStepRatio(1, 3), 4);
    EXPECT_TRUE(p.hasScale());
    EXPECT_EQ(p.presetName, "INIT");
    ASSERT_TRUE(p.undoManager.redo());
    EXPECT_EQ(p.presetName, "Hour");
}

TEST(Audition, CallingItOffBringsBackTheSoundExactly)
{
    Before b;
    auto& p = b.p;
    const auto roll = p.preRandom;
    ASSERT_TRUE(roll.has_value());

    p.beginAudition();
    ASSERT_TRUE(p.auditionFactoryPreset(moire));
    ASSERT_TRUE(p.auditionUserPreset(b.file)); // a file without a scale: the scale goes too
    ASSERT_FALSE(p.hasScale());
    ASSERT_TRUE(p.auditionFactoryPreset(hour));
    EXPECT_FALSE(p.preRandom.has_value()) << "a preset ends the roll series";
    p.cancelAudition();
    p.state.copyState();

    EXPECT_TRUE(sameState(stateOf(p), b.tree)) << "values, step locks, scale and name";
    EXPECT_TRUE(p.hasScale());
    EXPECT_EQ(p.undoManager.getUndoDescriptions(), b.steps) << "no step left behind";
    ASSERT_TRUE(p.preRandom.has_value()) << "the roll series comes back, ORIGINAL still works";
    EXPECT_EQ(*p.preRandom, *roll);
    EXPECT_FALSE(p.showingPreRandom);

    // What a listener hears: the state before the visit and after it, each played from the start.
    juce::MemoryBlock after;
    p.getStateInformation(after);
    const auto heardBefore = renderState(b.blob);
    const auto heardAfter = renderState(after);
    ASSERT_GT(heardBefore.getMagnitude(0, heardBefore.getNumSamples()), 0.01f) << "something to hear";
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < heardBefore.getNumSamples(); ++i)
            ASSERT_EQ(heardBefore.getSample(ch, i), heardAfter.getSample(ch, i))
                << "channel " << ch << " sample " << i;
}

TEST(Audition, ARefusedFileAndAStepOfSomeoneElseAreLeftAlone)
{
    Before b;
    auto& p = b.p;
    const auto bad = OrvoKestilProcessor::getUserPresetFolder().getChildFile("Broken.orvokestil");
    ASSERT_TRUE(bad.replaceWithText("<ORVO_KESTIL><PARAM id="));

    p.beginAudition();
    ASSERT_TRUE(p.auditionFactoryPreset(moire));
    const auto moireValues = p.getCurrentValues();
    EXPECT_FALSE(p.auditionUserPreset(bad));
    EXPECT_EQ(p.presetName, juce::String::fromUTF8("Moir\xc3\xa9")) << "the sound heard plays on";
    EXPECT_EQ(p.getCurrentValues(), moireValues);

    // The player takes Moiré back with UNDO and turns a knob while the browser is open: calling the
    // visit off then has nothing of its own to undo.
    ASSERT_TRUE(p.undoManager.undo());
    p.undoManager.beginNewTransaction("mine");
    setParam(p, pid::root, 200.0f);
    p.state.copyState();
    p.cancelAudition();
    EXPECT_EQ(p.undoManager.getUndoDescription(), "mine");
    EXPECT_NEAR(p.getCurrentValues()[pid::root], 200.0f, 0.01f);
}
