#include "ProcessorFixture.h"
#include "sound/FactoryBank.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

class StepLocks : public ::testing::Test
{
protected:
    // Looked up afresh on each call, so it reflects the tree after the latest edit; until a first
    // lock is set it returns an invalid tree.
    juce::ValueTree locks() const { return p.state.state.getChildWithName("LOCKS"); }
    OrvoKestilProcessor p;
};

TEST_F(StepLocks, SetStoresBothLocksAndThePushReachesTheEngine)
{
    EXPECT_FALSE(locks().isValid());
    // The first lock creates the LOCKS child.
    p.setStepLock(0, 5, 3, 0.5f);
    ASSERT_TRUE(locks().isValid());
    EXPECT_EQ((int)locks()["a5r"], 3);
    EXPECT_FLOAT_EQ((float)locks()["a5v"], 0.5f);
    EXPECT_EQ(p.getStepRatio(0, 5), 3);
    EXPECT_FLOAT_EQ(p.getStepLevel(0, 5), 0.5f);

    EXPECT_EQ(p.engine.stepLockRatio[0][5].load(), 3);
    EXPECT_FLOAT_EQ(p.engine.stepLockLevel[0][5].load(), 0.5f);

    // Ratio 0 with level 1.0 is the unlocked state: both properties leave the tree, while the
    // engine tables hold 0 and 1.0 in their place.
    p.setStepLock(0, 5, 0, 1.0f);
    EXPECT_FALSE(locks().hasProperty("a5r"));
    EXPECT_FALSE(locks().hasProperty("a5v"));
    EXPECT_EQ(p.engine.stepLockRatio[0][5].load(), 0);
    EXPECT_FLOAT_EQ(p.engine.stepLockLevel[0][5].load(), 1.0f);
}

TEST_F(StepLocks, ValuesAreLimited)
{
    // Ratio 40 is held to 12 and level 2.0 to 1.0, and a level of 1.0 is unlocked, so no "c0v" is
    // stored; below, -40 is held to -12 and -1.0 to 0.0, which is stored.
    p.setStepLock(2, 0, 40, 2.0f);
    EXPECT_EQ((int)locks()["c0r"], 12);
    EXPECT_FALSE(locks().hasProperty("c0v"));
    p.setStepLock(2, 1, -40, -1.0f);
    EXPECT_EQ((int)locks()["c1r"], -12);
    EXPECT_FLOAT_EQ((float)locks()["c1v"], 0.0f);
    // 0.9989 is kept as a level, but 0.999 already counts as full level and removes the property.
    p.setStepLock(5, 31, 1, 0.9989f);
    EXPECT_TRUE(locks().hasProperty("f31v"));
    p.setStepLock(5, 31, 1, 0.999f);
    EXPECT_FALSE(locks().hasProperty("f31v"));
    // Steps and lines outside the rings are not addressable.
    p.setStepLock(6, 0, 3, 0.5f);
    p.setStepLock(0, 32, 3, 0.5f);
    // Out-of-range lines and steps read back as ratio 0.
    EXPECT_EQ(p.getStepRatio(6, 0), 0);
    EXPECT_EQ(p.getStepRatio(0, 32), 0);
}

TEST_F(StepLocks, ClearRemovesOneLineAllLinesOrNothing)
{
    // Locks step 3 on all six lines with ratio 2 and level 0.5.
    for (int line = 0; line < 6; ++line)
        p.setStepLock(line, 3, 2, 0.5f);
    // A line index from 0 to 5 clears that line, one outside that range such as 9 clears nothing,
    // and -1 clears every line.
    p.clearStepLocks(3);
    EXPECT_EQ(p.getStepRatio(3, 3), 0);
    EXPECT_EQ(p.getStepRatio(2, 3), 2);
    p.clearStepLocks(9);
    EXPECT_EQ(p.getStepRatio(0, 3), 2);
    p.clearStepLocks(-1);
    for (int line = 0; line < 6; ++line)
    {
        EXPECT_EQ(p.getStepRatio(line, 3), 0);
        EXPECT_FLOAT_EQ(p.getStepLevel(line, 3), 1.0f);
    }
    // Clearing every line leaves the LOCKS child in place.
    EXPECT_TRUE(locks().isValid());
}

TEST_F(StepLocks, UndoAndRedoFollowTheEdits)
{
    // Naming a new transaction after the edit closes the "lock" one, so the undo below reverts
    // just this lock.
    p.undoManager.beginNewTransaction("lock");
    p.setStepLock(1, 4, -2, 0.3f);
    p.undoManager.beginNewTransaction("other");
    EXPECT_TRUE(p.undoManager.undo());
    EXPECT_EQ(p.getStepRatio(1, 4), 0);
    // Copies the tree into the engine explicitly, so the check holds whether or not the undo
    // pushed on its own.
    p.pushStepLocks();
    EXPECT_EQ(p.engine.stepLockRatio[1][4].load(), 0);
    EXPECT_TRUE(p.undoManager.redo());
    EXPECT_EQ(p.getStepRatio(1, 4), -2);
    EXPECT_FLOAT_EQ(p.getStepLevel(1, 4), 0.3f);
}

TEST_F(StepLocks, PrepareAndTheTimerPushTheTables)
{
    p.setStepLock(4, 9, 7, 0.7f);
    // prepareToPlay copies the locks stored in the tree into the engine.
    p.prepareToPlay(48000.0, 256);
    EXPECT_EQ(p.engine.stepLockRatio[4][9].load(), 7);

    // A later edit reaches the engine straight away, without another prepareToPlay.
    p.setStepLock(4, 9, -1, 0.7f);
    EXPECT_EQ(p.engine.stepLockRatio[4][9].load(), -1);
}

// The engine plays the locks of the sound it is given: a whole-sound change brings its locks along
// at once (while the output fades around it), not on the next timer tick, or the first notes of the
// new sound would play at the old locked places.
TEST_F(StepLocks, ASoundChangeBringsItsLocksToTheEngineAtOnce)
{
    // A random hex suffix keeps the temp file name unique per run; the file is deleted at the end.
    const auto lockedFile =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("kestil-locks-" + juce::String::toHexString(juce::Random().nextInt64()) +
                          ".orvokestil");
    {
        OrvoKestilProcessor other;
        other.setStepLock(2, 6, 9, 0.4f);
        ASSERT_TRUE(other.saveUserPreset(lockedFile));
    }
    // Compares with ==, so levels must reach the engine exactly as stored.
    const auto engineHolds = [&](int line, int step, int ratio, float level)
    {
        return p.engine.stepLockRatio[(size_t)line][(size_t)step].load() == ratio &&
               p.engine.stepLockLevel[(size_t)line][(size_t)step].load() == level;
    };

    struct Case
    {
        const char* what;
        std::function<void()> change;
        int line, step, ratio;
        float level;
    };
    const Case cases[] = {
        {"a factory preset", [&] { p.loadFactoryPreset(1); }, 1, 3, 0, 1.0f},
        {"its undo", [&] { p.undoManager.undo(); }, 1, 3, 5, 0.5f},
        {"its redo", [&] { p.undoManager.redo(); }, 1, 3, 0, 1.0f},
        {"a user preset", [&] { p.loadUserPreset(lockedFile); }, 2, 6, 9, 0.4f},
        {"a reset of the line", [&] { p.resetParts({"LINE C"}, {}, true); }, 2, 6, 0, 1.0f},
        {"a lock set", [&] { p.setStepLock(1, 3, 5, 0.5f); }, 1, 3, 5, 0.5f},
        {"a host's program change on its own thread",
         [&] { std::thread([&] { p.setCurrentProgram(2); }).join(); }, 1, 3, 0, 1.0f},
    };
    p.setStepLock(1, 3, 5, 0.5f);
    p.pushStepLocks();
    // Starts a transaction after the set-up lock, so the first preset load is the step that undo
    // and redo cross.
    p.undoManager.beginNewTransaction();
    for (const auto& c : cases)
    {
        c.change();
        EXPECT_TRUE(engineHolds(c.line, c.step, c.ratio, c.level)) << c.what;
    }
    lockedFile.deleteFile();
}

TEST_F(StepLocks, StoredValuesOfOtherTypesAreReadAsNumbers)
{
    p.setStepLock(0, 0, 1, 0.5f);
    // Strings written straight into the tree, without undo, still read back as numbers.
    locks().setProperty("a0r", "4", nullptr);
    locks().setProperty("a0v", "0.25", nullptr);
    EXPECT_EQ(p.getStepRatio(0, 0), 4);
    EXPECT_FLOAT_EQ(p.getStepLevel(0, 0), 0.25f);
}
