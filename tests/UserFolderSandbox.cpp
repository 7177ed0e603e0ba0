// Every test in this binary sees a fresh, empty music folder of its own, so that nothing a test
// writes (MIDI map, presets) lands among the user's files and nothing there leaks into a test.
#include "processor/UserFolder.h"

#include <gtest/gtest.h>

namespace
{
class UserFolderSandbox : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Test processes may run side by side: each takes a folder no other can pick.
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("kestil-music-" + juce::String::toHexString(juce::Random().nextInt64()));
        folder.createDirectory();
        orvo::setUserMusicFolder(folder);
    }

    void TearDown() override
    {
        orvo::setUserMusicFolder({});
        folder.deleteRecursively();
    }

private:
    juce::File folder;
};

[[maybe_unused]] auto* const sandbox = ::testing::AddGlobalTestEnvironment(new UserFolderSandbox);
} // namespace
