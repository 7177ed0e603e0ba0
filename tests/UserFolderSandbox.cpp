// Every test in this binary sees a fresh, empty music folder of its own, so that nothing a test
// writes (MIDI map, presets) lands among the user's files or leaks into the next test.
#include "processor/UserFolder.h"

#include <gtest/gtest.h>

namespace
{
class UserFolderSandbox : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        // Test processes may run side by side: each test takes a folder no other can pick.
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("kestil-music-" + juce::String::toHexString(juce::Random().nextInt64()));
        folder.createDirectory();
        orvo::setUserMusicFolder(folder);
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        orvo::setUserMusicFolder({});
        folder.deleteRecursively();
    }

private:
    juce::File folder;
};

class InstallSandbox : public ::testing::Environment
{
public:
    void SetUp() override { ::testing::UnitTest::GetInstance()->listeners().Append(new UserFolderSandbox); }
};

[[maybe_unused]] auto* const sandbox = ::testing::AddGlobalTestEnvironment(new InstallSandbox);
} // namespace
