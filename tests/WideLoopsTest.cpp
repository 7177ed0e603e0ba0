#include "engine/KestilEngine.h"
#include "engine/WideLoops.h"
#include "params/KestilParams.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace orvo::kestil;

namespace
{
float& lineValue(ValueSet& v, int line, int s)
{
    return v[(size_t)lineParam(line, s)];
}

/** 1.5 s of the engine in blocks of 512, both channels one after the other. */
std::vector<float> render(const ValueSet& values)
{
    KestilEngine engine;
    engine.prepare(48000.0, 512);
    engine.values = values;
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    KestilEngine::Transport transport;
    transport.isPlaying = true;
    std::vector<float> out;
    for (int block = 0; block < 140; ++block)
    {
        engine.process(buffer, midi, transport);
        for (int ch = 0; ch < 2; ++ch)
            out.insert(out.end(), buffer.getReadPointer(ch), buffer.getReadPointer(ch) + 512);
    }
    return out;
}

/** Restores what the processor offers, whatever a test limited. */
struct WidthGuard
{
    ~WidthGuard() { limitLoopWidth(LoopWidth::avx2); }
};
} // namespace

// The AVX2 loops must give the very samples the plain ones give: a sound renders the same on every
// machine. Each case leans on the loops that have both versions: the sources (sine twins with
// warmth and a glide, FM, RING, PULSE, the grains), and the room in the kinds whose paths differ.
TEST(WideLoops, GiveTheSameSamplesAsThePlainLoops)
{
    if (widestLoopsOffered() == LoopWidth::plain)
        GTEST_SKIP() << "this processor has no AVX2";
    const WidthGuard guard;

    const std::pair<const char*, std::function<void(ValueSet&)>> sounds[] = {
        {"defaults", [](ValueSet&) {}},
        {"warm sine twins gliding",
         [](ValueSet& v)
         {
             for (int l = 0; l < 2; ++l)
             {
                 lineValue(v, l, slot::on) = 1.0f;
                 lineValue(v, l, slot::source) = (float)sourcetype::sine;
                 lineValue(v, l, slot::twin) = 1.0f;
                 lineValue(v, l, slot::charA) = 1.0f; // drift: a new pitch every chunk
                 lineValue(v, l, slot::charB) = 0.8f; // warmth
             }
             lineValue(v, 1, slot::split) = 1.0f;
         }},
        {"fm with feedback, ring and pulse twins",
         [](ValueSet& v)
         {
             const int sources[] = {sourcetype::fm, sourcetype::ring, sourcetype::pulse};
             for (int l = 0; l < 3; ++l)
             {
                 lineValue(v, l, slot::on) = 1.0f;
                 lineValue(v, l, slot::source) = (float)sources[l];
                 lineValue(v, l, slot::twin) = 1.0f;
                 lineValue(v, l, slot::charA) = 0.7f;
                 lineValue(v, l, slot::charB) = 0.6f;
                 lineValue(v, l, slot::charC) = 0.6f; // FM feedback, RING from the line above
             }
         }},
        {"grains in a shimmer",
         [](ValueSet& v)
         {
             lineValue(v, 2, slot::on) = 1.0f;
             lineValue(v, 2, slot::source) = (float)sourcetype::particle;
             lineValue(v, 2, slot::charA) = 1.0f;
             lineValue(v, 2, slot::charC) = 1.0f;
             v[pid::spaceOn] = 1.0f;
             v[pid::spaceType] = (float)spacetype::shimmer;
             v[pid::spaceMix] = 0.7f;
         }},
        {"cloud room",
         [](ValueSet& v)
         {
             v[pid::spaceOn] = 1.0f;
             v[pid::spaceType] = (float)spacetype::cloud;
             v[pid::spaceMix] = 1.0f;
         }},
        {"spring room",
         [](ValueSet& v)
         {
             v[pid::spaceOn] = 1.0f;
             v[pid::spaceType] = (float)spacetype::spring;
             v[pid::spaceMix] = 1.0f;
         }},
        {"broken: feedback, fold, bits, rate and stutter",
         [](ValueSet& v)
         {
             v[pid::breakOn] = 1.0f;
             v[pid::breakFeedback] = 0.7f;
             v[pid::breakFold] = 0.5f;
             v[pid::breakBits] = 8.0f;
             v[pid::breakRate] = 8000.0f;
             v[pid::breakStutter] = 0.5f;
         }},
    };
    for (const auto& [name, shape] : sounds)
    {
        auto values = getDefaultValues();
        shape(values);
        limitLoopWidth(LoopWidth::plain);
        ASSERT_EQ(loopWidth(), LoopWidth::plain);
        const auto plain = render(values);
        limitLoopWidth(LoopWidth::avx2);
        ASSERT_EQ(loopWidth(), LoopWidth::avx2);
        const auto wide = render(values);

        float loudest = 0.0f;
        size_t differ = 0;
        for (size_t i = 0; i < plain.size(); ++i)
        {
            loudest = std::max(loudest, std::abs(plain[i]));
            differ += plain[i] != wide[i] ? 1 : 0;
        }
        EXPECT_GT(loudest, 0.001f) << name;
        EXPECT_EQ(differ, 0u) << name;
    }
}
