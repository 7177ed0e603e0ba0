#include "ProcessorFixture.h"
#include "SignalTools.h"

#include "processor/HostClock.h"
#include "sound/FactoryBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace orvo::kestil;
using signaltools::rms;
using signaltools::toDb;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

/** What a host can say at the start of a block. */
struct Said
{
    bool renewed = true; // false: no position at all this block
    bool playing = true;
    double bpm = 120.0;
    long long frame = -1; // -1: no sample position
    double ppq = -1.0;    // < 0: no beat
};

HostClock::Position positionOf(const Said& s)
{
    if (!s.renewed)
        return {};
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying(s.playing);
    info.setBpm(s.bpm);
    if (s.frame >= 0)
        info.setTimeInSamples(s.frame);
    if (s.ppq >= 0.0)
        info.setPpqPosition(s.ppq);
    return info;
}

constexpr double beatsPerBlock = kBlock * 2.0 / kRate; // at 120 BPM

TEST(HostClock, CarriesOnWhatTheHostLastSaidAndFollowsWhatItRenews)
{
    const Said none{false};
    struct Case
    {
        const char* what;
        std::vector<Said> said;
        double bpm, ppq;
        bool playing;
    };
    const Case cases[] = {
        {"never told anything: standing at the start", {none, none}, 120.0, 0.0, false},
        {"a beat is taken exactly, however it jumps",
         {{true, true, 120.0, -1, 8.0}, {true, true, 90.0, -1, 3.25}},
         90.0,
         3.25,
         true},
        {"renewed once, then silent: carried on",
         {{true, true, 120.0, 0, 1.0}, none, none},
         120.0,
         1.0 + 2 * beatsPerBlock,
         true},
        {"samples only, following on: carried on",
         {{true, true, 120.0, 0}, {true, true, 120.0, kBlock}, {true, true, 120.0, 2 * kBlock}},
         120.0,
         2 * beatsPerBlock,
         true},
        {"samples only, the same ones again: carried on",
         {{true, true, 120.0, 0}, {true, true, 120.0, 0}, {true, true, 120.0, 0}},
         120.0,
         2 * beatsPerBlock,
         true},
        {"samples only, a locate: beat worked out at the tempo",
         {{true, true, 120.0, 0}, none, {true, true, 120.0, 96000}},
         120.0,
         4.0,
         true},
        {"a new tempo following on: carried on at the old one, on at the new",
         {{true, true, 120.0, 0}, {true, true, 60.0, kBlock}, none},
         60.0,
         beatsPerBlock + beatsPerBlock / 2.0,
         true},
        {"stopped, then silent: stays stopped where it was",
         {{true, true, 120.0, 0}, {true, false, 120.0, 24000}, none, none},
         120.0,
         1.0,
         false},
        {"starting from a stop: the beat of the samples it starts at",
         {{true, false, 120.0, 24000}, none, {true, true, 120.0, 24000}},
         120.0,
         1.0,
         true},
    };
    for (const auto& c : cases)
    {
        HostClock clock;
        KestilEngine::Transport t;
        for (const auto& s : c.said)
            t = clock.next(positionOf(s), kBlock, kRate);
        EXPECT_DOUBLE_EQ(t.bpm, c.bpm) << c.what;
        EXPECT_NEAR(t.ppqPosition, c.ppq, 1e-9) << c.what;
        EXPECT_EQ(t.isPlaying, c.playing) << c.what;
    }
}

/** A play head that says what the test put in it. */
struct ScriptedHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return positionOf(said); }
    Said said;
};

/** How a host renews its position, block by block. */
enum class Renewal
{
    everyBlockWithBeat,    // as a VST3 host and the renderer do
    everyBlockSamplesOnly, // an LV2 host that sends samples but no beat (Ardour exporting)
    nowAndThenSamplesOnly, // ... and only on changes, with nothing in between (Ardour playing)
    nowAndThenWithBeat,    // a host that sends the beat, but only on changes
    staleCopyOfTheFirst,   // the first position handed over again and again
};

/** `seconds` of a factory preset with the transport playing from 0 at 120 BPM. */
std::vector<float> playPreset(const juce::String& name, Renewal renewal, double seconds)
{
    const auto& bank = getFactoryPresets();
    int index = -1;
    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].name == name)
            index = (int)i;
    EXPECT_GE(index, 0) << name;

    OrvoKestilProcessor p;
    ScriptedHead head;
    p.setPlayHead(&head);
    p.setRateAndBufferSizeDetails(kRate, kBlock);
    p.prepareToPlay(kRate, kBlock);
    p.loadFactoryPreset(std::max(index, 0));

    std::vector<float> left;
    const int blocks = (int)(seconds * kRate / kBlock);
    for (int b = 0; b < blocks; ++b)
    {
        const long long frame = (long long)b * kBlock;
        const bool renews = b % 37 == 0; // an irregular stretch, across the rings' steps
        switch (renewal)
        {
        case Renewal::everyBlockWithBeat:
            head.said = {true, true, 120.0, frame, frame * 2.0 / kRate};
            break;
        case Renewal::everyBlockSamplesOnly:
            head.said = {true, true, 120.0, frame};
            break;
        case Renewal::nowAndThenSamplesOnly:
            head.said = {renews, true, 120.0, frame};
            break;
        case Renewal::nowAndThenWithBeat:
            head.said = {renews, true, 120.0, frame, frame * 2.0 / kRate};
            break;
        case Renewal::staleCopyOfTheFirst:
            head.said = {true, true, 120.0, 0, 0.0};
            break;
        }
        if (renewal == Renewal::staleCopyOfTheFirst)
            head.said.ppq = -1.0; // a beat given is taken as given; a stale one only without it
        const auto out = renderBlock(p, kBlock);
        left.insert(left.end(), out.getReadPointer(0), out.getReadPointer(0) + kBlock);
    }
    p.setPlayHead(nullptr);
    return left;
}

TEST(HostClock, APositionRenewedNowAndThenPlaysAsOneRenewedEveryBlock)
{
    // Rings of clicks, an echo in note values, a FOLLOW line behind a ring.
    for (const char* preset : {"Sixteen Points", "Masked Train", "Error Code"})
    {
        const auto reference = playPreset(preset, Renewal::everyBlockWithBeat, 4.0);
        const double level = toDb(rms(reference, 0, reference.size()));
        ASSERT_GT(level, -60.0) << preset;
        for (const auto renewal : {Renewal::everyBlockSamplesOnly, Renewal::nowAndThenSamplesOnly,
                                   Renewal::nowAndThenWithBeat, Renewal::staleCopyOfTheFirst})
        {
            SCOPED_TRACE(testing::Message() << preset << ", renewal " << (int)renewal);
            const auto got = playPreset(preset, renewal, 4.0);
            ASSERT_EQ(got.size(), reference.size());
            double worst = 0.0;
            for (size_t i = 0; i < got.size(); ++i)
                worst = std::max(worst, (double)std::abs(got[i] - reference[i]));
            // Both follow the same beat: any difference is rounding, far below hearing.
            EXPECT_LT(toDb(worst), -90.0);
            EXPECT_NEAR(toDb(rms(got, 0, got.size())), level, 0.01);
        }
    }
}

} // namespace
