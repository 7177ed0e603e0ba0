// The audio callback under a host's full load: every factory sound, MIDI and automation, blocks of any
// length. processBlock must not allocate (nor lock: the only lock on the audio path is the keyboard
// state's, taken inside MidiKeyboardState::processNextMidiBuffer; everything else the engine reads
// is a plain or atomic value, so an allocation-free callback is also one that calls into no
// allocator lock), and a long silence must leave no denormal numbers behind.

#include "AllocationCounter.h"
#include "ProcessorFixture.h"
#include "sound/FactoryBank.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>

using namespace orvo::kestil;

namespace
{

constexpr float kCeiling = 0.9661f;

/** Notes, pedal, wheels, pressure, ALL NOTES OFF, program change and other controllers. */
void fillRandomMidi(juce::MidiBuffer& midi, juce::Random& random, int block)
{
    midi.clear();
    for (int e = random.nextInt(6); e > 0; --e)
    {
        const int note = 30 + random.nextInt(70);
        juce::MidiMessage m;
        switch (random.nextInt(10))
        {
        case 9:
        {
            // SysEx of any length, as hosts pass on from controllers (a copy of one over eight bytes
            // would allocate).
            juce::uint8 body[40];
            const int length = 1 + random.nextInt((int)sizeof(body));
            for (int i = 0; i < length; ++i)
                body[i] = (juce::uint8)random.nextInt(128);
            m = juce::MidiMessage::createSysExMessage(body, length);
            break;
        }
        case 0:
        case 1:
            m = juce::MidiMessage::noteOn(1, note, (juce::uint8)(1 + random.nextInt(127)));
            break;
        case 2:
            m = juce::MidiMessage::noteOff(1, note);
            break;
        case 3:
            m = juce::MidiMessage::controllerEvent(1, 64, random.nextBool() ? 127 : 0);
            break;
        case 4:
            m = juce::MidiMessage::pitchWheel(1, random.nextInt(16384));
            break;
        case 5:
            m = juce::MidiMessage::channelPressureChange(1, random.nextInt(128));
            break;
        case 6:
            m = juce::MidiMessage::allNotesOff(1);
            break;
        case 7:
            m = juce::MidiMessage::programChange(1, random.nextInt(128));
            break;
        default:
            m = juce::MidiMessage::controllerEvent(1, 1 + random.nextInt(100), random.nextInt(128));
        }
        midi.addEvent(m, random.nextInt(block));
    }
}

/** A host's automation between two blocks: a handful of parameters to any value, ends included. */
void automate(OrvoKestilProcessor& p, juce::Random& random, int count)
{
    for (int i = 0; i < count; ++i)
    {
        auto* param = p.params[(size_t)random.nextInt(kNumParams)];
        const int roll = random.nextInt(8);
        param->setValueNotifyingHost(roll == 0 ? 0.0f : roll == 1 ? 1.0f : random.nextFloat());
    }
}

bool isDenormal(float x)
{
    return x != 0.0f && std::abs(x) < FLT_MIN;
}

} // namespace

TEST(RealTime, EveryPresetRendersWithoutAllocatingUnderMidiAndAutomation)
{
    OrvoKestilProcessor p;
    TestPlayHead head;
    p.setPlayHead(&head);
    p.setRateAndBufferSizeDetails(48000.0, 512);
    p.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    juce::Random random(0x5EED);

    const int numPresets = p.getNumPrograms();
    ASSERT_EQ(numPresets, (int)getFactoryPresets().size());
    for (int preset = 0; preset < numPresets; ++preset)
    {
        p.loadFactoryPreset(preset);
        long allocations = 0;
        for (int block : {512, 512, 100, 1, 33, 512, 511, 64})
        {
            automate(p, random, 24);
            fillRandomMidi(midi, random, block);
            head.playing = random.nextInt(4) != 0;
            head.ppq += random.nextInt(5) == 0 ? 17.0 : 0.01;
            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, block);
            alloc::Scope scope;
            p.processBlock(view, midi);
            allocations += scope.count();
        }
        EXPECT_EQ(allocations, 0) << "preset " << preset << " " << getFactoryPresets()[(size_t)preset].name;
    }
    p.setPlayHead(nullptr);
}

// A host that hands over a longer block than it prepared for (some do at loop ends and offline
// bounces) gets it rendered in pieces. Through the VST3 wrapper this cannot be tried: the wrapper's
// own buffers are sized by the prepared length, so the case is checked on the processor here.
TEST(RealTime, BlocksLongerThanPreparedRenderFiniteAndUnderTheCeiling)
{
    OrvoKestilProcessor p;
    TestPlayHead head;
    head.playing = true;
    p.setPlayHead(&head);
    p.setRateAndBufferSizeDetails(44100.0, 64);
    p.prepareToPlay(44100.0, 64);
    juce::Random random(0xB10C);
    juce::MidiBuffer midi;

    for (int preset = 0; preset < p.getNumPrograms(); ++preset)
    {
        p.loadFactoryPreset(preset);
        for (int block : {4096, 65, 1000})
        {
            midi.clear();
            midi.addEvent(juce::MidiMessage::noteOn(1, 40 + random.nextInt(40), (juce::uint8)127), block / 3);
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 127), block - 1);
            const auto out = renderBlock(p, block, midi);
            head.ppq += block / 44100.0 * 2.0;
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax(out.getReadPointer(ch), block);
                bool finite = true;
                for (int i = 0; i < block; ++i)
                    finite = finite && std::isfinite(out.getSample(ch, i));
                ASSERT_TRUE(finite) << "preset " << preset << ", block " << block;
                EXPECT_LE(std::max(-range.getStart(), range.getEnd()), kCeiling)
                    << "preset " << preset << ", block " << block;
            }
        }
    }
    p.setPlayHead(nullptr);
}

// Every parameter of the instrument moved on every call, with calls of a single sample: the engine
// then recomputes its coefficients per sample, which once let the bowl's resonators run away into
// NaN. The output stays finite and under the ceiling.
TEST(RealTime, SingleSampleBlocksUnderFullAutomationStayFinite)
{
    OrvoKestilProcessor p;
    p.setRateAndBufferSizeDetails(44100.0, 1);
    p.prepareToPlay(44100.0, 1);
    juce::Random random(7);
    long bad = 0;
    for (int call = 0; call < 600; ++call)
    {
        for (auto* param : p.params)
        {
            const int roll = random.nextInt(10);
            param->setValueNotifyingHost(roll == 0 ? 0.0f : roll == 1 ? 1.0f : random.nextFloat());
        }
        for (int k = 0; k < 4; ++k)
        {
            const auto out = renderBlock(p, 1);
            for (int ch = 0; ch < 2; ++ch)
                bad +=
                    std::isfinite(out.getSample(ch, 0)) && std::abs(out.getSample(ch, 0)) <= kCeiling ? 0 : 1;
        }
    }
    EXPECT_EQ(bad, 0);
}

/** A play head that notes whether denormals were being flushed when the callback read it. */
struct FlushProbe : TestPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        flushedWhileRead = juce::FloatVectorOperations::areDenormalsDisabled();
        return TestPlayHead::getPosition();
    }
    mutable bool flushedWhileRead = false;
};

// Denormals are flushed for the whole callback (the transport is read inside it, after the flush
// is switched on and before the engine runs) and the caller's mode comes back afterwards. Without
// the flush a long decaying tail would end in ever-smaller numbers that are slow to compute; with
// it, forty seconds of silence after a loud sound leave no denormal in anything the engine hands on.
TEST(RealTime, DenormalsAreFlushedDuringTheCallbackAndTheSilenceHoldsNone)
{
    OrvoKestilProcessor p;
    FlushProbe probe;
    p.setPlayHead(&probe);
    p.setRateAndBufferSizeDetails(48000.0, 512);
    p.prepareToPlay(48000.0, 512);
    setParam(p, pid::spaceOn, 1.0f);
    setParam(p, pid::echoOn, 1.0f);
    for (int line = 0; line < kNumLines; ++line)
        setParam(p, lineParam(line, slot::on), 1.0f);

    juce::FloatVectorOperations::disableDenormalisedNumberSupport(false);
    juce::MidiBuffer midi;
    for (int note : {36, 48, 55, 60, 67})
        midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)127), 0);
    float loudPeak = 0.0f;
    for (int i = 0; i < 94; ++i) // about a second of sound
    {
        probe.flushedWhileRead = false;
        const auto out = renderBlock(p, 512, i == 0 ? midi : juce::MidiBuffer{});
        loudPeak = std::max(loudPeak, out.getMagnitude(0, 512));
        ASSERT_TRUE(probe.flushedWhileRead) << "block " << i;
        ASSERT_FALSE(juce::FloatVectorOperations::areDenormalsDisabled()) << "block " << i;
    }
    ASSERT_GT(loudPeak, 0.01f) << "the loud stretch made no sound";

    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    setParam(p, pid::hush, 1.0f);
    long denormals = 0;
    for (int i = 0; i < 94 * 40; ++i) // forty seconds of silence
    {
        const auto out = renderBlock(p, 512, i == 0 ? off : juce::MidiBuffer{});
        for (const auto* bus : std::array<const juce::AudioBuffer<float>*, 4>{
                 &out, &p.engine.dryBus, &p.engine.echoBus, &p.engine.spaceBus})
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 512; ++s)
                    denormals += isDenormal(bus->getSample(ch, s)) ? 1 : 0;
    }
    EXPECT_EQ(denormals, 0);
    p.setPlayHead(nullptr);
}
