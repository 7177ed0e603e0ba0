// What a host reads back after it hands the instrument a new sound: a switch it had left between its
// steps reads exactly the restored 0 or 1, never the host's own old number.
#include "ProcessorFixture.h"

#include "sound/FactoryBank.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace orvo::kestil;

namespace
{
std::vector<int> switches()
{
    std::vector<int> result;
    for (int i = 0; i < kNumParams; ++i)
        if (getParamSpec(i).kind == ParamKind::Bool && i != pid::hush)
            result.push_back(i);
    return result;
}

/** Sets every switch to a normalised value between its steps, on for odd `salt` + index. */
void setBetweenSteps(OrvoKestilProcessor& p, int salt)
{
    const float offs[] = {0.3f, 0.12f, 0.49f};
    const float ons[] = {0.68f, 0.51f, 0.93f};
    for (const int i : switches())
    {
        const bool on = ((i + salt) % 2) != 0;
        const float v = on ? ons[(size_t)(i % 3)] : offs[(size_t)(i % 3)];
        p.params[(size_t)i]->setValueNotifyingHost(v);
    }
}

/** Records what a host is told for each parameter, as a wrapper listens. */
struct HostEar : juce::AudioProcessorListener
{
    std::map<int, float> told;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        told[index] = value;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

TEST(HostValues, RestoredSwitchesReadExactlyZeroOrOne)
{
    OrvoKestilProcessor source;
    setBetweenSteps(source, 0);
    juce::MemoryBlock blob;
    source.getStateInformation(blob);

    // The same meaning (on stays on) and the opposite one, each left between steps by the host.
    for (const int salt : {0, 1})
    {
        OrvoKestilProcessor p;
        setBetweenSteps(p, salt + 2);
        HostEar ear;
        p.addListener(&ear);
        p.setStateInformation(blob.getData(), (int)blob.getSize());
        p.removeListener(&ear);
        for (const int i : switches())
        {
            const float want = (i % 2) != 0 ? 1.0f : 0.0f;
            EXPECT_EQ(p.params[(size_t)i]->getValue(), want) << getParamSpec(i).id << ", salt " << salt;
            ASSERT_EQ(ear.told.count(i), 1u) << getParamSpec(i).id << " was not announced";
            EXPECT_EQ(ear.told[i], want) << getParamSpec(i).id;
        }
    }
}

TEST(HostValues, ProgramChangeSetsSwitchesExactly)
{
    OrvoKestilProcessor reference;
    const int program = 1 % (int)getFactoryPresets().size();
    reference.loadFactoryPreset(program);

    OrvoKestilProcessor p;
    setBetweenSteps(p, 0);
    p.setCurrentProgram(program);
    for (const int i : switches())
        EXPECT_EQ(p.params[(size_t)i]->getValue(), reference.params[(size_t)i]->getValue())
            << getParamSpec(i).id;
}
