#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE needs its message machinery for the processor's timer, the undo manager and the
// host-parameter state; one instance lives for the whole run.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
