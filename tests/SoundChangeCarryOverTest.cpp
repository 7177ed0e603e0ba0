// What a new sound must not inherit from the one before it. The long soak found two ways the old
// sound rang on under a new one after HUSH, past the tail the new one declares: a bowl that went on
// ringing with what the old sound had put into it, and a line whose curve was switched while it
// released and that then never fell silent. Each case here is the shortest way there.
#include "ProcessorFixture.h"

#include "sound/FactoryBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace orvo::kestil;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

int programNamed(const juce::String& name)
{
    const auto& bank = getFactoryPresets();
    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].name == name)
            return (int)i;
    ADD_FAILURE() << "no preset " << name;
    return 0;
}

/** Renders `seconds` and returns the loudest sample; `midi` goes with the first block. */
float play(OrvoKestilProcessor& p, double seconds, juce::MidiBuffer midi = {})
{
    float peak = 0.0f;
    for (int done = 0; done < (int)(seconds * rate); done += block)
    {
        const auto buffer = renderBlock(p, block, midi);
        midi.clear();
        peak = std::max({peak, buffer.getMagnitude(0, 0, block), buffer.getMagnitude(1, 0, block)});
    }
    return peak;
}

juce::MidiBuffer event(const juce::MidiMessage& m)
{
    juce::MidiBuffer midi;
    midi.addEvent(m, 0);
    return midi;
}

void prepare(OrvoKestilProcessor& p)
{
    p.setRateAndBufferSizeDetails(rate, block);
    p.prepareToPlay(rate, block);
}

float dB(float level)
{
    return 20.0f * std::log10(level + 1.0e-12f);
}

/** "Singing Bowl" without its room, so that only the bowl can carry anything over. */
ValueSet dryBowl()
{
    auto v = getFactoryValues(getFactoryPresets()[(size_t)programNamed("Singing Bowl")]);
    v[pid::spaceOn] = 0.0f;
    return v;
}

/** One line played from the keys, nothing after it: what it sounds is the line alone. */
ValueSet keyLine(int curve)
{
    auto v = getDefaultValues();
    for (int line = 0; line < kNumLines; ++line)
        v[(size_t)lineParam(line, slot::on)] = 0.0f;
    v[(size_t)lineParam(0, slot::on)] = 1.0f;
    v[(size_t)lineParam(0, slot::play)] = (float)playmode::keys;
    v[(size_t)lineParam(0, slot::curve)] = (float)curve;
    v[(size_t)lineParam(0, slot::attack)] = 0.01f;
    v[(size_t)lineParam(0, slot::sustain)] = 0.8f;
    v[(size_t)lineParam(0, slot::release)] = 2.0f;
    for (int id : {pid::subOn, pid::airOn, pid::echoOn, pid::spaceOn, pid::bowlOn, pid::breakOn})
        v[(size_t)id] = 0.0f;
    return v;
}
} // namespace

TEST(SoundChangeCarryOver, ANewBowlStartsFromRest)
{
    // The bowl, bowed and sung by its drone with the longest ring, is hushed; once the drone's
    // release is over only the bowl rings. The new sound (the same bowl with its own ring) plays
    // nothing under HUSH, so nothing may be heard once its fade has come back in.
    OrvoKestilProcessor p;
    auto ringing = dryBowl();
    ringing[pid::bowlDamp] = 60.0f;
    p.setValues(ringing, "RINGING");
    prepare(p);
    ASSERT_GT(play(p, 3.0), 0.1f) << "the bowl sounds";
    setParam(p, pid::hush, 1.0f);
    const auto release = (double)ringing[(size_t)lineParam(0, slot::release)];
    play(p, release * 2.0 + 1.0); // SMOOTH falls by e^-6.9 over its time, to silence in 1.7 of them
    ASSERT_GT(dB(play(p, 0.5)), -40.0f) << "the hushed bowl still rings on its own";

    p.setValues(dryBowl(), "NEW");
    // The fade out, the change, the fade back in, and the output stage's filters settling (the
    // old sound's last milliseconds fall by more than 50 dB per 100 ms there).
    play(p, 0.3);
    EXPECT_LT(dB(play(p, 1.0)), -100.0f) << "the old bowl under the new sound";
}

TEST(SoundChangeCarryOver, ACurveSwitchedWhileALineReleasesLeavesNothingSounding)
{
    // A note played on PUNCH, held on SMOOTH and let go: SMOOTH releases it to silence while PUNCH,
    // not running, still holds the level it stopped at. Back on PUNCH the released note must stay
    // silent, and a new sound that runs the line on SMOOTH must not find it sounding either.
    OrvoKestilProcessor p;
    p.setValues(keyLine(envcurve::punch), "PUNCH");
    prepare(p);
    ASSERT_GT(play(p, 0.5, event(juce::MidiMessage::noteOn(1, 60, (juce::uint8)110))), 0.1f);
    setParam(p, lineParam(0, slot::curve), (float)envcurve::smooth);
    play(p, 0.5);
    play(p, 4.0, event(juce::MidiMessage::noteOff(1, 60)));
    ASSERT_LT(dB(play(p, 0.5)), -100.0f) << "the note has died away";

    setParam(p, lineParam(0, slot::curve), (float)envcurve::punch);
    EXPECT_LT(dB(play(p, 0.1)), -100.0f) << "the released note came back on PUNCH";

    p.setValues(keyLine(envcurve::smooth), "SMOOTH");
    setParam(p, pid::hush, 1.0f);
    play(p, 0.1, event(juce::MidiMessage::allNotesOff(1)));
    const double tail = p.getTailLengthSeconds();
    play(p, tail);
    EXPECT_LT(dB(play(p, 0.5)), -100.0f) << "the line after HUSH and the " << tail << " s tail";
}
