#include "sound/FactoryBank.h"

#include "engine/RatioSets.h"

#include "params/KestilParams.h"

#include <cmath>

namespace orvo::kestil
{

Builder::Builder(std::vector<FactoryPreset>& bankToFill, const juce::String& name,
                 const juce::String& category)
    : bank(bankToFill)
{
    preset.name = name;
    preset.category = category;
}

Builder::~Builder()
{
    bank.push_back(std::move(preset));
}

Builder& Builder::v(int index, float value)
{
    preset.pairs.emplace_back(index, value);
    return *this;
}

Builder& Builder::ln(int line, std::initializer_list<std::pair<int, float>> slotValues)
{
    for (const auto& [slotIndex, value] : slotValues)
        preset.pairs.emplace_back(lineParam(line, slotIndex), value);
    return *this;
}

namespace
{
enum Line : int
{
    A,
    B,
    C,
    D,
    E,
    F
};

// Short names for the choice lists: the bank writes thousands of them.
namespace src = sourcetype;
namespace plays = playmode;
namespace sets = ratioset;
namespace keyModes = keysmode;
namespace flt = filtertype;
namespace curves = envcurve;
namespace sync = syncdiv;
namespace echoes = echotype;
namespace spaces = spacetype;
namespace waves = movewave;
namespace mats = matsource;
namespace bodies = bowlbody;
namespace tgt = mattarget;

// The motion targets of one line.
constexpr float lvl(int line)
{
    return (float)mattarget::lineTarget(line, linetarget::level);
}
constexpr float cut(int line)
{
    return (float)mattarget::lineTarget(line, linetarget::cutoff);
}
constexpr float chr(int line)
{
    return (float)mattarget::lineTarget(line, linetarget::character);
}
constexpr float pit(int line)
{
    return (float)mattarget::lineTarget(line, linetarget::pitch);
}

// The modulator ratios of FM and RING, in the order CHARACTER 1 picks them.
namespace mods
{
enum : int
{
    x1_4,
    x1_2,
    x1,
    xRoot2,
    x3_2,
    xPhi,
    xRoot3,
    x2,
    x5_2,
    xE,
    x3,
    xPi,
    x7_2,
    x4,
    x5,
    x6,
    x7
};
}

// CHARACTER values written as what they mean: each is the inverse of the knob's value text.
float modRatio(int index)
{
    return (float)index / 16.0f;
}
float pulseRate(double dropsPerSecond)
{
    return (float)(std::log(dropsPerSecond / 0.1) / std::log(40000.0));
}
float pulseDuty(double share)
{
    return (float)(std::log(share / 0.002) / std::log(500.0));
}
float bandQ(double q)
{
    return (float)(std::log(q / 0.7) / std::log(400.0 / 0.7));
}
float noiseKind(int kind)
{
    return ((float)kind + 0.5f) / 6.0f;
}
float noiseBright(double hz)
{
    return (float)(std::log(hz / 200.0) / std::log(100.0));
}
float noiseDensity(double perSecond)
{
    return (float)(std::log(perSecond) / std::log(5000.0));
}
float registerBits(int bits)
{
    return (float)(bits - 3) / 20.0f;
}
float grainRate(double perSecond)
{
    return (float)(std::log(perSecond / 0.2) / std::log(10000.0));
}
float grainLength(double ms)
{
    return (float)(std::log(ms / 0.5) / std::log(400.0));
}
float scatter(int places)
{
    return (float)places / 8.0f;
}

namespace kinds
{
enum : int
{
    white,
    pink,
    brown,
    crackle,
    binary,
    velvet
};
}

void addSinePresets(std::vector<FactoryPreset>& b)
{
    using namespace slot;

    Builder(b, "Still Surface", "SINE")
        .v(pid::root, 220)
        .v(pid::surfDistance, 0.3f)
        .v(pid::spaceMix, 0.35f)
        .v(pid::spaceDecay, 9)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {twin, 1},
                {beat, 0.12f},
                {level, 0.55f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {ratio, 3},
                {twin, 1},
                {beat, 0.21f},
                {level, 0.35f},
                {pan, 0.3f}});

    // A choir of high harmonics over a low root, each beating at its own slow rate.
    Builder(b, "Ten Thousand", "SINE")
        .v(pid::root, 55)
        .v(pid::ratioSet, sets::harmonic)
        .v(pid::spaceMix, 0.4f)
        .v(pid::spaceDecay, 10)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {ratio, 8},
                {beat, 0.13f},
                {level, 0.3f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {ratio, 9},
                {beat, 0.21f},
                {level, 0.26f}})
        .ln(C, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {ratio, 10},
                {octave, 0},
                {twin, 1},
                {beat, 0.34f},
                {level, 0.24f},
                {attack, 2.5f}})
        .ln(D, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {ratio, 11},
                {octave, 0},
                {twin, 1},
                {beat, 0.55f},
                {level, 0.2f},
                {attack, 3}})
        .ln(E, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {ratio, 12},
                {octave, 0},
                {beat, 0.89f},
                {level, 0.18f}});

    // Two pure tones a fifth apart, each split into a slow left-right beat, in a bright plate.
    Builder(b, "Cold Pair", "SINE")
        .v(pid::root, 330)
        .v(pid::spaceType, spaces::plate)
        .v(pid::spaceDamp, 0.1f)
        .v(pid::spaceMix, 0.3f)
        .v(pid::outTilt, 0.3f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {split, 1},
                {beat, 0.07f},
                {charB, 0},
                {level, 0.45f},
                {pan, -0.5f},
                {attack, 1.5f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {beat, 0.11f},
                {charB, 0},
                {level, 0.35f},
                {pan, 0.5f},
                {attack, 1.5f}});

    // High drifting sines feeding an octave-climbing shimmer room.
    Builder(b, "Silvering", "SINE")
        .v(pid::root, 220)
        .v(pid::spaceType, spaces::shimmer)
        .v(pid::spaceMix, 0.45f)
        .v(pid::spaceDecay, 12)
        .v(pid::spaceDamp, 0.2f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {octave, 1},
                {beat, 0.4f},
                {charA, 0.3f},
                {charB, 0},
                {level, 0.35f},
                {attack, 1.5f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {ratio, 3},
                {octave, 1},
                {beat, 0.6f},
                {charA, 0.3f},
                {level, 0.25f},
                {attack, 2}})
        .ln(C, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {ratio, 5},
                {twin, 1},
                {beat, 0.9f},
                {split, 1},
                {charB, 0},
                {level, 0.15f},
                {attack, 2.5f}});

    // The undertone series hung from a high root, warm and slow, with a throb on its second voice.
    Builder(b, "Undertone Ritual", "SINE")
        .v(pid::root, 440)
        .v(pid::ratioSet, sets::undertone)
        .v(pid::subOn, 1)
        .v(pid::subLevel, 0.25f)
        .v(pid::spaceMix, 0.4f)
        .v(pid::spaceDecay, 10)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {ratio, 2},
                {charB, 0.4f},
                {level, 0.3f},
                {attack, 1.5f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {ratio, 3},
                {charB, 0.4f},
                {level, 0.3f},
                {attack, 2}})
        .ln(C, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {ratio, 4},
                {octave, 0},
                {charB, 0.5f},
                {level, 0.35f},
                {attack, 2.5f},
                {twin, 1}})
        .ln(D, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {ratio, 5},
                {octave, 0},
                {level, 0.3f},
                {attack, 3}})
        .v(pid::mat2Src, mats::move2)
        .v(pid::mat2Dst, lvl(B))
        .v(pid::mat2Amt, 0.4f);

    // One plain sine at 1 kHz: no twin, no warmth, no room.
    Builder(b, "Test Tone", "SINE")
        .v(pid::spaceOn, 0)
        .v(pid::surfDistance, 0)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {lock, 1},
                {hz, 1000},
                {twin, 0},
                {charB, 0},
                {level, 0.5f},
                {pan, 0},
                {attack, 0.005f},
                {release, 0.05f}});
}

void addInterferencePresets(std::vector<FactoryPreset>& b)
{
    using namespace slot;

    // Each ear hears its own tone; the beat happens inside the head (theta and a fifth above).
    Builder(b, "Inside The Head", "INTERFERENCE")
        .v(pid::root, 200)
        .v(pid::spaceOn, 0)
        .v(pid::surfDistance, 0)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {split, 1},
                {beat, 6},
                {charB, 0},
                {level, 0.5f},
                {pan, 0},
                {attack, 1}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {beat, 4.5f},
                {charB, 0},
                {level, 0.3f},
                {pan, 0},
                {attack, 1.5f}});

    // Four voices on one pitch, a few cents apart, each with its own twin: patterns over patterns.
    Builder(b, juce::String::fromUTF8(u8"Moir\u00e9"), "INTERFERENCE")
        .v(pid::root, 440)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {beat, 0.3f},
                {split, 1},
                {level, 0.3f},
                {pan, -0.6f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {ratio, 1},
                {detune, 2.3f},
                {beat, 0.47f},
                {level, 0.3f},
                {pan, 0.6f}})
        .ln(C, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {ratio, 1},
                {octave, 0},
                {detune, -3.1f},
                {twin, 1},
                {beat, 0.61f},
                {split, 1},
                {level, 0.25f},
                {pan, -0.2f}})
        .ln(D, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {octave, 0},
                {detune, 5.2f},
                {twin, 1},
                {beat, 0.83f},
                {level, 0.25f},
                {pan, 0.2f}})
        .v(pid::mat2Src, mats::move2)
        .v(pid::mat2Dst, tgt::beat)
        .v(pid::mat2Amt, 0.3f);

    // Two tones glide past each other on opposite slopes; the beat slows to nothing and returns.
    Builder(b, "Slow Cross", "INTERFERENCE")
        .v(pid::root, 165)
        .v(pid::spaceMix, 0.3f)
        .v(pid::spaceDecay, 7)
        .v(pid::move1Wave, waves::tri)
        .v(pid::move1Rate, 0.02f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {twin, 0},
                {level, 0.4f},
                {pan, -0.3f},
                {attack, 1}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {ratio, 1},
                {twin, 0},
                {level, 0.4f},
                {pan, 0.3f},
                {attack, 1}})
        .v(pid::mat2Src, mats::move1)
        .v(pid::mat2Dst, pit(A))
        .v(pid::mat2Amt, 0.06f)
        .v(pid::mat3Src, mats::move1)
        .v(pid::mat3Dst, pit(B))
        .v(pid::mat3Amt, -0.06f);

    // Two struck rings in three against five, their twins rippling as they fade.
    Builder(b, "Two Ripples", "INTERFERENCE")
        .v(pid::root, 196)
        .v(pid::echoOn, 1)
        .v(pid::echoMix, 0.22f)
        .v(pid::spaceMix, 0.35f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::euclid},
                {sustain, 0},
                {attack, 0},
                {decay, 4},
                {release, 4},
                {rate, sync::n4},
                {steps, 8},
                {pulses, 3},
                {beat, 3},
                {split, 1},
                {charC, 0.2f},
                {level, 0.45f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::euclid},
                {sustain, 0},
                {attack, 0},
                {decay, 5},
                {release, 5},
                {rate, sync::n4},
                {steps, 5},
                {pulses, 2},
                {rotate, 1},
                {beat, 2.2f},
                {charC, 0.2f},
                {level, 0.35f}});

    // The textbook pair: 440 Hz against 443 Hz, and its octave beating half as fast.
    Builder(b, "Beat Frequency", "INTERFERENCE")
        .v(pid::root, 440)
        .v(pid::spaceMix, 0.15f)
        .v(pid::mat1Amt, 0)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {beat, 3},
                {charB, 0},
                {level, 0.5f},
                {pan, 0},
                {attack, 0.3f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {ratio, 8},
                {beat, 1.5f},
                {split, 0},
                {charB, 0},
                {level, 0.2f},
                {pan, 0},
                {attack, 0.3f}});
}

void addClickPresets(std::vector<FactoryPreset>& b)
{
    using namespace slot;

    // Three unsynced streams of pitched water drops, some of which never land.
    Builder(b, "Drops", "CLICK")
        .v(pid::echoOn, 1)
        .v(pid::echoMix, 0.25f)
        .v(pid::spaceMix, 0.3f)
        .ln(A, {{on, 1},
                {source, src::pulse},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {octave, 3},
                {charA, pulseRate(2.5)},
                {charB, pulseDuty(0.1)},
                {charC, 0.3f},
                {level, 0.5f}})
        .ln(B, {{on, 1},
                {source, src::pulse},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {ratio, 5},
                {octave, 3},
                {charA, pulseRate(1.7)},
                {charB, pulseDuty(0.07)},
                {charC, 0.4f},
                {level, 0.45f}})
        .ln(C, {{on, 1},
                {source, src::pulse},
                {play, plays::drone},
                {sustain, 1},
                {ratio, 3},
                {octave, 4},
                {charA, pulseRate(3.3)},
                {charB, pulseDuty(0.12)},
                {charC, 0.5f},
                {level, 0.35f}});

    // A slow mover sweeps the drop rate from a few drops into a buzzing tone and back.
    Builder(b, "Pulse Into Tone", "CLICK")
        .v(pid::move1Wave, waves::sine)
        .v(pid::move1Rate, 0.03f)
        .v(pid::spaceMix, 0.25f)
        .ln(A, {{on, 1},
                {source, src::pulse},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {octave, 2},
                {charA, 0.5f},
                {charB, 0.75f},
                {level, 0.45f},
                {pan, -0.2f}})
        .ln(B, {{on, 1},
                {source, src::pulse},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {octave, 1},
                {charA, 0.45f},
                {charB, 0.7f},
                {level, 0.35f},
                {pan, 0.2f}})
        .v(pid::mat2Src, mats::move1)
        .v(pid::mat2Dst, chr(A))
        .v(pid::mat2Amt, 0.9f)
        .v(pid::mat3Src, mats::move1)
        .v(pid::mat3Dst, chr(B))
        .v(pid::mat3Amt, 0.7f);

    // A fast train of drops with nearly half of them masked: a pulse that stumbles.
    Builder(b, "Masked Train", "CLICK")
        .v(pid::echoOn, 1)
        .v(pid::echoType, echoes::bucket)
        .v(pid::echoMix, 0.2f)
        .v(pid::echoDiv, sync::n8)
        .ln(A, {{on, 1},
                {source, src::pulse},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {octave, 1},
                {charA, pulseRate(12)},
                {charB, pulseDuty(0.25)},
                {charC, 0.45f},
                {level, 0.5f}})
        .ln(B, {{on, 1},
                {source, src::pulse},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {ratio, 5},
                {octave, 0},
                {charA, pulseRate(8)},
                {charB, pulseDuty(0.3)},
                {charC, 0.6f},
                {level, 0.4f},
                {filter, flt::lp12},
                {cutoff, 1200}});

    // Four sixteen-step rings of clicks and short blips, interlocked by their rotations.
    Builder(b, "Sixteen Points", "CLICK")
        .v(pid::echoOn, 1)
        .v(pid::echoMix, 0.15f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::euclid},
                {sustain, 0},
                {attack, 0},
                {decay, 0.12f},
                {release, 0.1f},
                {charC, 0.6f},
                {curve, curves::punch},
                {octave, 2},
                {pulses, 5},
                {level, 0.5f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::euclid},
                {sustain, 0},
                {attack, 0},
                {decay, 0.1f},
                {release, 0.1f},
                {charC, 0.6f},
                {curve, curves::punch},
                {octave, 2},
                {pulses, 3},
                {rotate, 2},
                {level, 0.4f}})
        .ln(C, {{on, 1},
                {source, src::pulse},
                {play, plays::euclid},
                {sustain, 0},
                {pulses, 7},
                {rotate, 1},
                {octave, 3}})
        .ln(D, {{on, 1},
                {source, src::fm},
                {play, plays::euclid},
                {sustain, 0},
                {rate, sync::n16},
                {steps, 16},
                {pulses, 2},
                {rotate, 6},
                {decay, 0.3f},
                {release, 0.3f}});

    // Clicks a few samples long, high and dry: the smallest sound a drop can make.
    Builder(b, "Micro Click", "CLICK")
        .v(pid::spaceMix, 0.15f)
        .ln(A, {{on, 1},
                {source, src::pulse},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {octave, 4},
                {charA, pulseRate(6)},
                {charB, 0},
                {charC, 0.3f},
                {level, 1},
                {filter, flt::hp12},
                {cutoff, 2000}})
        .ln(B, {{on, 1},
                {source, src::pulse},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {ratio, 5},
                {octave, 4},
                {charA, pulseRate(9.5)},
                {charB, pulseDuty(0.01)},
                {charC, 0.4f},
                {level, 0.9f},
                {pan, 0.5f}});
}

void addGlitchPresets(std::vector<FactoryPreset>& b)
{
    using namespace slot;

    // Binary register noise clocked at the line's pitch: short registers ring, long ones hiss.
    Builder(b, "Shift Register", "GLITCH")
        .v(pid::spaceMix, 0.2f)
        .ln(A, {{on, 1},
                {source, src::noise},
                {play, plays::euclid},
                {sustain, 0},
                {attack, 0},
                {decay, 0.2f},
                {release, 0.2f},
                {curve, curves::punch},
                {pulses, 7},
                {charA, noiseKind(kinds::binary)},
                {charB, registerBits(4)},
                {level, 0.5f}})
        .ln(B, {{on, 1},
                {source, src::noise},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.5f},
                {octave, 3},
                {charA, noiseKind(kinds::binary)},
                {charB, registerBits(11)},
                {charC, 0.3f},
                {level, 0.12f}})
        .ln(C, {{on, 1},
                {source, src::noise},
                {play, plays::follow},
                {sustain, 0},
                {attack, 0},
                {decay, 0.15f},
                {rotate, 1},
                {charA, noiseKind(kinds::binary)},
                {charB, registerBits(3)},
                {level, 0.4f}});

    // A rain of grains through a four-bit, six-kilohertz converter.
    Builder(b, "Bit Rain", "GLITCH")
        .v(pid::breakOn, 1)
        .v(pid::breakBits, 4)
        .v(pid::breakRate, 6000)
        .v(pid::spaceMix, 0.12f)
        .v(pid::surfDistance, 0)
        .ln(F, {{on, 1},
                {source, src::particle},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {charA, grainRate(40)},
                {charB, grainLength(8)},
                {charC, scatter(4)},
                {level, 0.8f}})
        .ln(A, {{on, 1},
                {source, src::particle},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {octave, 2},
                {charA, grainRate(15)},
                {charB, grainLength(20)},
                {charC, scatter(3)},
                {level, 0.7f}});

    // Two-tone beeps in broken rhythm, caught and repeated by the stutter.
    Builder(b, "Error Code", "GLITCH")
        .v(pid::ratioSet, sets::harmonic)
        .v(pid::breakOn, 1)
        .v(pid::breakBits, 8)
        .v(pid::breakStutter, 0.5f)
        .v(pid::breakSlice, sync::n32)
        .ln(A, {{on, 1},
                {source, src::fm},
                {play, plays::euclid},
                {sustain, 0},
                {attack, 0},
                {decay, 0.08f},
                {curve, curves::punch},
                {ratio, 8},
                {charA, modRatio(mods::x1)},
                {charB, 0.375f},
                {charC, 0},
                {pulses, 9},
                {prob, 0.8f},
                {release, 0.08f},
                {level, 0.6f}})
        .ln(B, {{on, 1},
                {source, src::fm},
                {play, plays::follow},
                {sustain, 0},
                {attack, 0},
                {decay, 0.06f},
                {curve, curves::punch},
                {ratio, 12},
                {octave, 0},
                {charA, modRatio(mods::x1)},
                {charB, 0.3f},
                {rotate, 1},
                {rate, sync::n16},
                {release, 0.06f},
                {level, 0.5f}});

    // A warm chord whose level drops out at random, with stuttered repeats where it breaks.
    Builder(b, "Dropout", "GLITCH")
        .v(pid::move2Wave, waves::random)
        .v(pid::move2Sync, 0)
        .v(pid::move2Rate, 5)
        .v(pid::breakOn, 1)
        .v(pid::breakStutter, 0.3f)
        .v(pid::breakSlice, sync::n16)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.2f},
                {charB, 0.3f},
                {level, 0.45f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.2f},
                {level, 0.35f}})
        .ln(E,
            {{on, 1}, {source, src::band}, {play, plays::drone}, {sustain, 1}, {attack, 0.2f}, {level, 0.2f}})
        .v(pid::mat2Src, mats::move2)
        .v(pid::mat2Dst, lvl(A))
        .v(pid::mat2Amt, 1)
        .v(pid::mat3Src, mats::move2)
        .v(pid::mat3Dst, lvl(B))
        .v(pid::mat3Amt, 1)
        .v(pid::mat4Src, mats::move2)
        .v(pid::mat4Dst, lvl(E))
        .v(pid::mat4Amt, 1);

    // Ring-modulated golden tones folded and thrown between the ears.
    Builder(b, "Cracked Mirror", "GLITCH")
        .v(pid::root, 220)
        .v(pid::breakOn, 1)
        .v(pid::breakFold, 0.35f)
        .v(pid::breakFeedback, 0.4f)
        .v(pid::breakTime, 7)
        .v(pid::echoOn, 1)
        .v(pid::echoMix, 0.3f)
        .v(pid::echoDiv, sync::n8d)
        .ln(A, {{on, 1},
                {source, src::ring},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.5f},
                {charA, modRatio(mods::xPhi)},
                {charB, 0.7f},
                {level, 0.4f}})
        .ln(B, {{on, 1},
                {source, src::ring},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1},
                {charA, modRatio(mods::xRoot2)},
                {charB, 0.8f},
                {charC, 1},
                {level, 0.35f}})
        .ln(C, {{on, 1},
                {source, src::noise},
                {play, plays::drone},
                {sustain, 1},
                {charA, noiseKind(kinds::crackle)},
                {charB, noiseDensity(12)},
                {level, 0.25f}});

    // Every beat may catch its last sixty-fourth and loop it into a buzz.
    Builder(b, "Micro Loop", "GLITCH")
        .v(pid::breakOn, 1)
        .v(pid::breakStutter, 0.7f)
        .v(pid::breakSlice, sync::n64)
        .v(pid::move2Wave, waves::random)
        .v(pid::move2Sync, 0)
        .v(pid::move2Rate, 7)
        .ln(A, {{on, 1},
                {source, src::fm},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.1f},
                {charA, modRatio(mods::x3_2)},
                {charB, 0.3f},
                {level, 0.45f}})
        .ln(F, {{on, 1},
                {source, src::particle},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {charA, grainRate(30)},
                {level, 0.4f}})
        .v(pid::mat2Src, mats::move2)
        .v(pid::mat2Dst, chr(A))
        .v(pid::mat2Amt, 0.5f);

    // A short tune through a cheap sampler that keeps catching on the same slice.
    Builder(b, "Stuck Sample", "GLITCH")
        .v(pid::ratioSet, sets::harmonic)
        .v(pid::breakOn, 1)
        .v(pid::breakStutter, 0.8f)
        .v(pid::breakSlice, sync::n16)
        .v(pid::breakRate, 11025)
        .v(pid::breakBits, 12)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::euclid},
                {sustain, 0},
                {attack, 0},
                {decay, 0.25f},
                {release, 0.2f},
                {ratio, 4},
                {rate, sync::n8},
                {steps, 8},
                {pulses, 5},
                {charB, 0.5f},
                {level, 0.5f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::follow},
                {sustain, 0},
                {attack, 0},
                {decay, 0.2f},
                {release, 0.2f},
                {ratio, 5},
                {rate, sync::n16},
                {rotate, 1},
                {level, 0.4f}})
        .ln(C, {{on, 1},
                {source, src::sine},
                {play, plays::follow},
                {sustain, 0},
                {attack, 0},
                {decay, 0.2f},
                {ratio, 6},
                {octave, 0},
                {rotate, 3},
                {level, 0.35f}});
}

void addDirtPresets(std::vector<FactoryPreset>& b)
{
    using namespace slot;

    // Warm driven sines on worn tape: wow, hiss and a soft push.
    Builder(b, "Oxide", "DIRT")
        .v(pid::echoOn, 1)
        .v(pid::echoType, echoes::tape)
        .v(pid::echoMix, 0.3f)
        .v(pid::echoWow, 0.6f)
        .v(pid::echoFeedback, 0.45f)
        .v(pid::surfTarnish, 0.55f)
        .v(pid::airOn, 1)
        .v(pid::airLevel, 0.06f)
        .v(pid::airColour, 0.3f)
        .v(pid::outTilt, -0.2f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.5f},
                {charA, 0.4f},
                {charB, 0.8f},
                {filter, flt::lp24},
                {cutoff, 1800},
                {drive, 0.5f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1},
                {charA, 0.4f},
                {charB, 0.6f},
                {filter, flt::lp24},
                {cutoff, 2200},
                {drive, 0.4f}});

    // A bowl sung by the lines while the break's loop feeds it back into a howl.
    Builder(b, "Howl In The Bowl", "DIRT")
        .v(pid::root, 147)
        .v(pid::bowlOn, 1)
        .v(pid::bowlBody, bodies::bowl)
        .v(pid::bowlSing, 0.8f)
        .v(pid::bowlBow, 0.3f)
        .v(pid::bowlDamp, 6)
        .v(pid::bowlLevel, 0.6f)
        .v(pid::aBowlSend + A, 1)
        .v(pid::aBowlSend + B, 0.8f)
        .v(pid::breakOn, 1)
        .v(pid::breakFeedback, 1.05f)
        .v(pid::breakTime, 12)
        .v(pid::breakFold, 0.15f)
        .v(pid::breakMix, 0.7f)
        .v(pid::surfTarnish, 0.3f)
        .ln(A,
            {{on, 1}, {source, src::sine}, {play, plays::drone}, {sustain, 1}, {attack, 1}, {level, 0.25f}})
        .ln(B, {{on, 1},
                {source, src::fm},
                {play, plays::drone},
                {sustain, 1},
                {attack, 2},
                {charB, 0.2f},
                {level, 0.15f}});

    // An FM bell played through a sample rate of two and a half kilohertz.
    Builder(b, "Low Rate Bell", "DIRT")
        .v(pid::ratioSet, sets::bell)
        .v(pid::root, 220)
        .v(pid::breakOn, 1)
        .v(pid::breakRate, 2500)
        .v(pid::breakBits, 10)
        .v(pid::breakMix, 0.9f)
        .ln(D, {{on, 1},
                {source, src::fm},
                {play, plays::euclid},
                {sustain, 0},
                {attack, 0},
                {decay, 2.5f},
                {ratio, 2},
                {charA, modRatio(mods::xRoot2)},
                {charB, 0.5f},
                {level, 0.6f}})
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::follow},
                {sustain, 0},
                {attack, 0},
                {decay, 3},
                {follow, D},
                {ratio, 5},
                {rate, sync::n4},
                {level, 0.3f}});

    // Dust and grains exciting a loop a millisecond long that rings like a struck wire.
    Builder(b, "Feedback Wire", "DIRT")
        .v(pid::breakOn, 1)
        .v(pid::breakFeedback, 0.97f)
        .v(pid::breakTime, 1.3f)
        .v(pid::breakFold, 0.2f)
        .v(pid::spaceMix, 0.25f)
        .ln(A, {{on, 1},
                {source, src::noise},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {charA, noiseKind(kinds::crackle)},
                {charB, noiseDensity(6)},
                {level, 0.9f}})
        .ln(F, {{on, 1},
                {source, src::particle},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {charA, grainRate(4)},
                {charB, grainLength(2)},
                {level, 0.7f}});
}

void addBowlPresets(std::vector<FactoryPreset>& b)
{
    using namespace slot;

    Builder(b, "Singing Bowl", "BOWL")
        .v(pid::root, 196)
        .v(pid::spaceType, 0)
        .v(pid::spaceMix, 0.35f)
        .v(pid::bowlOn, 1)
        .v(pid::bowlBody, 1)
        .v(pid::bowlRatio, 1)
        .v(pid::bowlDamp, 9)
        .v(pid::bowlBow, 0.8f)
        .v(pid::bowlDoublet, 0.7f)
        .v(pid::bowlBright, 0.6f)
        .v(pid::bowlHammer, 0.2f)
        .v(pid::bowlLevel, 0.7f)
        .v(pid::aBowlSend, 0.9f)
        .ln(A, {{on, 1}, {source, 0}, {play, 0}, {sustain, 1}, {level, 0.08f}, {attack, 3}, {twin, 0}})
        .v(pid::mat2Src, 1)
        .v(pid::mat2Dst, 8)
        .v(pid::mat2Amt, 0.5f)
        .v(pid::move1Wave, 0)
        .v(pid::move1Rate, 0.06f);

    // A bronze bell struck hard in an uneven rhythm; the lines only lift the hammer.
    Builder(b, "Struck Bronze", "BOWL")
        .v(pid::root, 147)
        .v(pid::bowlOn, 1)
        .v(pid::bowlBody, bodies::bell)
        .v(pid::bowlDamp, 7)
        .v(pid::bowlBright, 0.55f)
        .v(pid::bowlDoublet, 0.5f)
        .v(pid::bowlHammer, 0.75f)
        .v(pid::bowlPosition, 0.35f)
        .v(pid::bowlLevel, 0.3f)
        .v(pid::aBowlSend + A, 1)
        .v(pid::aBowlSend + B, 0.6f)
        .v(pid::spaceMix, 0.3f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::euclid},
                {sustain, 0},
                {attack, 0},
                {decay, 0.3f},
                {rate, sync::n2},
                {steps, 4},
                {pulses, 3},
                {level, 0.15f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::euclid},
                {sustain, 0},
                {attack, 0},
                {decay, 0.3f},
                {rate, sync::n4},
                {steps, 7},
                {pulses, 2},
                {rotate, 3},
                {level, 0.1f}});

    // A body tuned to the field itself, struck by drops and sung by a low drone.
    Builder(b, "The Field Answers", "BOWL")
        .v(pid::root, 131)
        .v(pid::bowlOn, 1)
        .v(pid::bowlBody, bodies::field)
        .v(pid::bowlModes, 12)
        .v(pid::bowlDamp, 10)
        .v(pid::bowlSing, 0.02f)
        .v(pid::bowlBow, 0.1f)
        .v(pid::bowlHammer, 0.8f)
        .v(pid::bowlLevel, 0.3f)
        .v(pid::aBowlSend + A, 0.7f)
        .v(pid::aBowlSend + C, 0.3f)
        .v(pid::echoOn, 1)
        .v(pid::echoMix, 0.15f)
        .ln(A,
            {{on, 1}, {source, src::sine}, {play, plays::drone}, {sustain, 1}, {attack, 1}, {level, 0.15f}})
        .ln(C, {{on, 1},
                {source, src::pulse},
                {play, plays::euclid},
                {sustain, 0},
                {rate, sync::n8},
                {steps, 8},
                {pulses, 3},
                {level, 0.25f}});

    // A gong struck slowly far below the surface: dark, distant, its pitch rising as it settles.
    Builder(b, "Gong Under Water", "BOWL")
        .v(pid::bowlOn, 1)
        .v(pid::bowlBody, bodies::gong)
        .v(pid::bowlTuned, 0)
        .v(pid::bowlHz, 90)
        .v(pid::bowlDamp, 12)
        .v(pid::bowlBright, 0.3f)
        .v(pid::bowlHammer, 0.5f)
        .v(pid::bowlLevel, 0.08f)
        .v(pid::aBowlSend + A, 1)
        .v(pid::surfDistance, 0.7f)
        .v(pid::spaceDamp, 0.8f)
        .v(pid::eqOn, 1)
        .v(pid::eqHighCut, 1800)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::euclid},
                {sustain, 0},
                {attack, 0},
                {decay, 0.5f},
                {rate, sync::bars2},
                {steps, 1},
                {pulses, 1},
                {level, 0.3f}})
        .ln(F, {{on, 1},
                {source, src::particle},
                {play, plays::drone},
                {sustain, 1},
                {octave, 1},
                {charA, grainRate(6)},
                {charB, grainLength(30)},
                {filter, flt::lp12},
                {cutoff, 700},
                {level, 0.3f}});

    // A wine glass rubbed round its rim: bowed, bright, swelling with the hand.
    Builder(b, "Glass Rim", "BOWL")
        .v(pid::root, 440)
        .v(pid::bowlOn, 1)
        .v(pid::bowlBody, bodies::glass)
        .v(pid::bowlBow, 0.9f)
        .v(pid::bowlBright, 0.7f)
        .v(pid::bowlDamp, 5)
        .v(pid::bowlDoublet, 0.4f)
        .v(pid::bowlLevel, 0.8f)
        .v(pid::aBowlSend + A, 1)
        .v(pid::move1Wave, waves::sine)
        .v(pid::move1Rate, 0.1f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1},
                {twin, 0},
                {level, 0.05f}})
        .v(pid::mat2Src, mats::move1)
        .v(pid::mat2Dst, lvl(A))
        .v(pid::mat2Amt, 0.5f);
}

void addBellPresets(std::vector<FactoryPreset>& b)
{
    using namespace slot;

    // A small FM bell on the bell's own partials, quick to speak and quick to fade.
    Builder(b, "Quick Bell", "BELLS")
        .v(pid::ratioSet, sets::bell)
        .v(pid::root, 330)
        .v(pid::echoOn, 1)
        .v(pid::echoMix, 0.2f)
        .ln(A, {{on, 1},
                {source, src::fm},
                {play, plays::euclid},
                {sustain, 0},
                {attack, 0},
                {decay, 1.2f},
                {curve, curves::punch},
                {ratio, 2},
                {charA, modRatio(mods::x7_2)},
                {charB, 0.44f},
                {release, 1.2f},
                {rate, sync::n8},
                {steps, 8},
                {pulses, 5},
                {level, 0.45f}})
        .ln(B, {{on, 1},
                {source, src::fm},
                {play, plays::follow},
                {sustain, 0},
                {attack, 0},
                {decay, 0.8f},
                {release, 0.8f},
                {ratio, 5},
                {charA, modRatio(mods::x7_2)},
                {charB, 0.3f},
                {rotate, 2},
                {level, 0.25f}});

    // The modes of a struck bowl as four pure sines, each dying at its own pace in a bright plate.
    Builder(b, "Cold Bowl", "BELLS")
        .v(pid::ratioSet, sets::bowl)
        .v(pid::root, 262)
        .v(pid::spaceType, spaces::plate)
        .v(pid::spaceDamp, 0.1f)
        .v(pid::outTilt, 0.25f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::euclid},
                {sustain, 0},
                {attack, 0},
                {decay, 9},
                {release, 9},
                {rate, sync::bar1},
                {steps, 3},
                {pulses, 2},
                {level, 0.4f},
                {charB, 0}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::follow},
                {sustain, 0},
                {attack, 0},
                {decay, 6},
                {release, 6},
                {ratio, 2},
                {level, 0.25f},
                {charB, 0}})
        .ln(C, {{on, 1},
                {source, src::sine},
                {play, plays::follow},
                {sustain, 0},
                {decay, 4},
                {release, 4},
                {ratio, 3},
                {octave, 0},
                {level, 0.18f},
                {charB, 0}})
        .ln(D, {{on, 1},
                {source, src::sine},
                {play, plays::follow},
                {sustain, 0},
                {decay, 2.5f},
                {release, 2.5f},
                {ratio, 4},
                {octave, 0},
                {level, 0.12f},
                {charB, 0}});

    // A tower bell counting the hour: hum, prime, tierce and nominal struck together, long and low.
    Builder(b, "Hour", "BELLS")
        .v(pid::ratioSet, sets::bell)
        .v(pid::root, 110)
        .v(pid::spaceMix, 0.4f)
        .v(pid::spaceDecay, 12)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::euclid},
                {sustain, 0},
                {attack, 0},
                {decay, 10},
                {release, 10},
                {ratio, 2},
                {rate, sync::bar1},
                {steps, 2},
                {pulses, 1},
                {beat, 0.7f},
                {level, 0.4f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::follow},
                {sustain, 0},
                {attack, 0},
                {decay, 14},
                {release, 14},
                {ratio, 1},
                {beat, 0.3f},
                {level, 0.35f}})
        .ln(C, {{on, 1},
                {source, src::sine},
                {play, plays::follow},
                {sustain, 0},
                {decay, 7},
                {release, 7},
                {ratio, 3},
                {octave, 0},
                {level, 0.25f}})
        .ln(D, {{on, 1},
                {source, src::fm},
                {play, plays::follow},
                {sustain, 0},
                {decay, 5},
                {release, 5},
                {ratio, 5},
                {octave, 0},
                {charA, modRatio(mods::x2)},
                {charB, 0.2f},
                {level, 0.2f}});

    // A higher bell whose nominal leads; its tierce and quint answer, a short clang on top.
    Builder(b, "Nominal", "BELLS")
        .v(pid::ratioSet, sets::bell)
        .v(pid::root, 196)
        .v(pid::spaceType, spaces::plate)
        .v(pid::spaceMix, 0.3f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::euclid},
                {sustain, 0},
                {attack, 0},
                {decay, 4},
                {release, 4},
                {ratio, 5},
                {rate, sync::n2},
                {steps, 4},
                {pulses, 3},
                {level, 0.45f},
                {charB, 0.1f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::follow},
                {sustain, 0},
                {attack, 0},
                {decay, 3},
                {release, 3},
                {ratio, 3},
                {twin, 1},
                {beat, 1.1f},
                {level, 0.25f}})
        .ln(C, {{on, 1},
                {source, src::sine},
                {play, plays::follow},
                {sustain, 0},
                {decay, 2.5f},
                {release, 2.5f},
                {ratio, 4},
                {octave, 0},
                {level, 0.2f}})
        .ln(D, {{on, 1},
                {source, src::fm},
                {play, plays::follow},
                {sustain, 0},
                {decay, 0.4f},
                {release, 0.4f},
                {ratio, 8},
                {octave, 0},
                {charA, modRatio(mods::xPi)},
                {charB, 0.4f},
                {level, 0.12f}});

    // Wet-finger tones on spinning glass: a soft major chord that wobbles and swells.
    Builder(b, "Glass Harmonica", "BELLS")
        .v(pid::root, 523)
        .v(pid::move1Wave, waves::sine)
        .v(pid::move1Rate, 0.15f)
        .v(pid::bowlOn, 1)
        .v(pid::bowlBody, bodies::glass)
        .v(pid::bowlBow, 0.4f)
        .v(pid::bowlLevel, 0.12f)
        .v(pid::mat1Amt, 0.02f)
        .v(pid::aBowlSend + A, 0.4f)
        .v(pid::aBowlSend + B, 0.4f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1.2f},
                {beat, 0.9f},
                {charB, 0.1f},
                {level, 0.3f},
                {release, 4}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1.2f},
                {ratio, 3},
                {beat, 1.3f},
                {level, 0.25f},
                {release, 4}})
        .ln(C, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1.2f},
                {ratio, 5},
                {octave, 0},
                {twin, 1},
                {beat, 1.7f},
                {charB, 0.1f},
                {level, 0.2f}})
        .v(pid::mat2Src, mats::move1)
        .v(pid::mat2Dst, lvl(A))
        .v(pid::mat2Amt, 0.3f);
}

void addMetalPresets(std::vector<FactoryPreset>& b)
{
    using namespace slot;

    // A free bar struck by a mallet: the bar's inharmonic modes, the upper ones short.
    Builder(b, "Free Bar", "METAL")
        .v(pid::ratioSet, sets::bar)
        .v(pid::root, 262)
        .v(pid::spaceMix, 0.25f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::euclid},
                {sustain, 0},
                {attack, 0},
                {decay, 2.5f},
                {release, 2.5f},
                {charC, 0.3f},
                {twin, 0},
                {rate, sync::n8},
                {steps, 8},
                {pulses, 3},
                {level, 0.45f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::follow},
                {sustain, 0},
                {attack, 0},
                {decay, 1.2f},
                {release, 1.2f},
                {ratio, 2},
                {twin, 0},
                {level, 0.25f}})
        .ln(C, {{on, 1},
                {source, src::sine},
                {play, plays::follow},
                {sustain, 0},
                {decay, 0.5f},
                {release, 0.5f},
                {ratio, 3},
                {octave, 0},
                {charB, 0},
                {level, 0.15f}});

    // Ring and FM tones at irrational ratios on the prime set: a clangorous alloy.
    Builder(b, "Amalgam", "METAL")
        .v(pid::ratioSet, sets::prime)
        .v(pid::root, 98)
        .v(pid::spaceMix, 0.35f)
        .ln(A, {{on, 1},
                {source, src::ring},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1},
                {charA, modRatio(mods::xPi)},
                {charB, 0.6f},
                {level, 0.35f}})
        .ln(B, {{on, 1},
                {source, src::ring},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1.5f},
                {charA, modRatio(mods::xE)},
                {charB, 0.8f},
                {charC, 0.5f},
                {level, 0.25f}})
        .ln(D, {{on, 1},
                {source, src::fm},
                {play, plays::drone},
                {sustain, 1},
                {attack, 2},
                {ratio, 3},
                {octave, 0},
                {charA, modRatio(mods::xRoot3)},
                {charB, 0.4f},
                {charC, 0.3f},
                {level, 0.2f}})
        .v(pid::mat2Src, mats::move1)
        .v(pid::mat2Dst, chr(A))
        .v(pid::mat2Amt, 0.3f);

    // A bowed gong, struck again every few seconds, the hall holding its roar.
    Builder(b, "Gong Slow", "METAL")
        .v(pid::root, 98)
        .v(pid::bowlOn, 1)
        .v(pid::bowlBody, bodies::gong)
        .v(pid::bowlBow, 0.6f)
        .v(pid::bowlHammer, 0.5f)
        .v(pid::bowlDamp, 20)
        .v(pid::bowlBright, 0.4f)
        .v(pid::bowlLevel, 0.2f)
        .v(pid::aBowlSend + A, 0.8f)
        .v(pid::aBowlSend + B, 1)
        .v(pid::spaceDecay, 14)
        .v(pid::spaceMix, 0.35f)
        .ln(A,
            {{on, 1}, {source, src::sine}, {play, plays::drone}, {sustain, 1}, {attack, 2}, {level, 0.08f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::euclid},
                {sustain, 0},
                {attack, 0},
                {decay, 1},
                {rate, sync::bars2},
                {steps, 2},
                {pulses, 1},
                {level, 0.1f}});

    // A thin, tense drone: FM with feedback at a high ratio, shivering at four beats a second.
    Builder(b, "Wire", "METAL")
        .v(pid::root, 220)
        .v(pid::move2Sync, 0)
        .v(pid::move2Rate, 0.3f)
        .ln(A, {{on, 1},
                {source, src::fm},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.5f},
                {octave, 1},
                {charA, modRatio(mods::x7)},
                {charB, 0.25f},
                {charC, 0.5f},
                {filter, flt::lp12},
                {cutoff, 6000},
                {reso, 0.3f},
                {level, 0.35f}})
        .ln(B, {{on, 1},
                {source, src::fm},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.8f},
                {ratio, 8},
                {octave, 1},
                {beat, 4},
                {charA, modRatio(mods::x5)},
                {charB, 0.15f},
                {level, 0.2f}})
        .ln(E, {{on, 1},
                {source, src::band},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1},
                {ratio, 5},
                {charA, bandQ(400)},
                {level, 0.25f}})
        .v(pid::mat2Src, mats::move2)
        .v(pid::mat2Dst, cut(A))
        .v(pid::mat2Amt, 0.3f);
}

void addHumPresets(std::vector<FactoryPreset>& b)
{
    using namespace slot;

    // Mains hum: 50 Hz with its 100 and 150 Hz partials, a faint wobble, no room.
    Builder(b, "Fifty Hertz", "HUM")
        .v(pid::spaceOn, 0)
        .v(pid::surfDistance, 0)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.3f},
                {lock, 1},
                {hz, 50},
                {twin, 0},
                {charB, 0.9f},
                {level, 0.7f},
                {pan, 0}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.3f},
                {lock, 1},
                {hz, 100},
                {beat, 0.2f},
                {split, 0},
                {level, 0.15f},
                {pan, 0}});

    // A substation at 60 Hz: hum, a buzzing second partial that swells with the load, arcing ticks.
    Builder(b, "Station", "HUM")
        .v(pid::spaceType, spaces::room)
        .v(pid::spaceMix, 0.2f)
        .v(pid::airOn, 1)
        .v(pid::airLevel, 0.08f)
        .v(pid::airColour, 0.6f)
        .v(pid::move1Wave, waves::random)
        .v(pid::move1Rate, 0.7f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.2f},
                {lock, 1},
                {hz, 60},
                {twin, 0},
                {charB, 0.7f},
                {level, 0.6f}})
        .ln(B, {{on, 1},
                {source, src::fm},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.2f},
                {lock, 1},
                {hz, 120},
                {twin, 0},
                {charA, modRatio(mods::x1)},
                {charB, 0.3f},
                {level, 0.2f}})
        .ln(C, {{on, 1},
                {source, src::noise},
                {play, plays::drone},
                {sustain, 1},
                {charA, noiseKind(kinds::crackle)},
                {charB, noiseDensity(3)},
                {filter, flt::hp12},
                {cutoff, 2000},
                {level, 0.3f}})
        .v(pid::mat2Src, mats::move1)
        .v(pid::mat2Dst, lvl(B))
        .v(pid::mat2Amt, 0.4f);

    // The whine and buzz of a coil: a wandering high tone over ring-modulated 100 Hz and a tick.
    Builder(b, "Coil", "HUM")
        .v(pid::spaceMix, 0.15f)
        .v(pid::move2Sync, 0)
        .v(pid::move2Rate, 0.5f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.3f},
                {lock, 1},
                {hz, 3150},
                {twin, 0},
                {charA, 0.6f},
                {charB, 0},
                {level, 0.08f}})
        .ln(B, {{on, 1},
                {source, src::ring},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.2f},
                {lock, 1},
                {hz, 100},
                {twin, 0},
                {charA, modRatio(mods::x1_2)},
                {charB, 1},
                {level, 0.45f}})
        .ln(C, {{on, 1},
                {source, src::pulse},
                {play, plays::drone},
                {sustain, 1},
                {lock, 1},
                {hz, 200},
                {charA, pulseRate(100)},
                {charB, pulseDuty(0.05)},
                {level, 0.15f}})
        .v(pid::mat2Src, mats::move2)
        .v(pid::mat2Dst, pit(A))
        .v(pid::mat2Amt, 0.01f);
}

void addNoisePresets(std::vector<FactoryPreset>& b)
{
    using namespace slot;

    // Pink noise and a low sine pushed into the soft curve, with the grain the macro adds.
    Builder(b, "Tarnish", "NOISE")
        .v(pid::surfTarnish, 0.85f)
        .v(pid::airOn, 1)
        .v(pid::airLevel, 0.08f)
        .ln(A, {{on, 1},
                {source, src::noise},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.5f},
                {charA, noiseKind(kinds::pink)},
                {charB, 0.6f},
                {charC, 0.8f},
                {level, 0.35f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.5f},
                {ratio, 1},
                {octave, -1},
                {charB, 0.5f},
                {level, 0.4f}});

    // Sparse velvet impulses over a brown floor, both kept low and soft.
    Builder(b, "Velvet Floor", "NOISE")
        .v(pid::spaceMix, 0.3f)
        .ln(A, {{on, 1},
                {source, src::noise},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.3f},
                {charA, noiseKind(kinds::velvet)},
                {charB, noiseDensity(1500)},
                {charC, 0.7f},
                {filter, flt::lp24},
                {cutoff, 500},
                {track, 0},
                {level, 0.5f}})
        .ln(B, {{on, 1},
                {source, src::noise},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.5f},
                {charA, noiseKind(kinds::brown)},
                {charB, noiseBright(400)},
                {charC, 0.6f},
                {level, 0.45f}})
        .ln(C, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1},
                {ratio, 1},
                {octave, -1},
                {level, 0.2f}});

    // Three crackles, sparse pops to fine fizz, spread across a cloud.
    Builder(b, "Crackle Field", "NOISE")
        .v(pid::spaceType, spaces::cloud)
        .v(pid::spaceMix, 0.35f)
        .ln(A, {{on, 1},
                {source, src::noise},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {charA, noiseKind(kinds::crackle)},
                {charB, noiseDensity(60)},
                {charC, 1},
                {level, 0.9f},
                {pan, -0.4f}})
        .ln(B, {{on, 1},
                {source, src::noise},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {charA, noiseKind(kinds::crackle)},
                {charB, noiseDensity(300)},
                {filter, flt::hp12},
                {cutoff, 1500},
                {level, 0.6f},
                {pan, 0.4f}})
        .ln(C, {{on, 1},
                {source, src::noise},
                {play, plays::drone},
                {sustain, 1},
                {charA, noiseKind(kinds::crackle)},
                {charB, noiseDensity(12)},
                {filter, flt::lp12},
                {cutoff, 800},
                {level, 1}});

    // Noise bands that breathe in and out against each other, with a breathing air bed.
    Builder(b, "Breath Band", "NOISE")
        .v(pid::airOn, 1)
        .v(pid::airLevel, 0.08f)
        .v(pid::airBreath, 0.12f)
        .v(pid::move1Wave, waves::sine)
        .v(pid::move1Rate, 0.12f)
        .ln(E, {{on, 1},
                {source, src::band},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.5f},
                {ratio, 1},
                {octave, 3},
                {charA, bandQ(6)},
                {charB, 0.6f},
                {charC, 0.3f},
                {level, 0.5f}})
        .ln(A, {{on, 1},
                {source, src::band},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.5f},
                {ratio, 5},
                {octave, 2},
                {twin, 0},
                {charA, bandQ(12)},
                {charB, 0.4f},
                {level, 0.4f}})
        .v(pid::mat2Src, mats::move1)
        .v(pid::mat2Dst, lvl(E))
        .v(pid::mat2Amt, 0.8f)
        .v(pid::mat3Src, mats::move1)
        .v(pid::mat3Dst, lvl(A))
        .v(pid::mat3Amt, -0.8f);

    // A high soft hiss with sparse bright flakes settling into a cloud.
    Builder(b, "Snow", "NOISE")
        .v(pid::spaceType, spaces::cloud)
        .v(pid::spaceMix, 0.5f)
        .v(pid::spaceDecay, 8)
        .v(pid::outTilt, 0.2f)
        .ln(A, {{on, 1},
                {source, src::noise},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1},
                {charA, noiseKind(kinds::white)},
                {charB, noiseBright(10000)},
                {charC, 1},
                {filter, flt::hp24},
                {cutoff, 3000},
                {track, 0},
                {level, 0.25f}})
        .ln(B, {{on, 1},
                {source, src::noise},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.5f},
                {charA, noiseKind(kinds::velvet)},
                {charB, noiseDensity(70)},
                {charC, 1},
                {filter, flt::hp12},
                {cutoff, 4000},
                {track, 0},
                {level, 0.35f}});

    // Full white noise and short white bursts in a small bright room.
    Builder(b, "White Room", "NOISE")
        .v(pid::spaceType, spaces::room)
        .v(pid::spaceSize, 0.5f)
        .v(pid::spaceDecay, 1.2f)
        .v(pid::spaceMix, 0.5f)
        .ln(A, {{on, 1},
                {source, src::noise},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.5f},
                {charA, noiseKind(kinds::white)},
                {charB, 1},
                {charC, 1},
                {level, 0.25f}})
        .ln(B, {{on, 1},
                {source, src::noise},
                {play, plays::euclid},
                {sustain, 0},
                {attack, 0},
                {decay, 0.15f},
                {release, 0.15f},
                {charA, noiseKind(kinds::white)},
                {charB, 1},
                {rate, sync::n4},
                {steps, 8},
                {pulses, 3},
                {level, 0.6f},
                {spaceSend, 1}});
}

void addParticlePresets(std::vector<FactoryPreset>& b)
{
    using namespace slot;

    // Short grains scattered over the just set like beads on a roof, echoing side to side.
    Builder(b, "Bead Rain", "PARTICLE")
        .v(pid::echoOn, 1)
        .v(pid::echoMix, 0.2f)
        .ln(F, {{on, 1},
                {source, src::particle},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {octave, 2},
                {charA, grainRate(35)},
                {charB, grainLength(12)},
                {charC, scatter(4)},
                {level, 0.5f}})
        .ln(E, {{on, 1},
                {source, src::particle},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {ratio, 5},
                {octave, 3},
                {charA, grainRate(20)},
                {charB, grainLength(6)},
                {charC, scatter(6)},
                {level, 0.35f}});

    // A haze of grains under a millisecond, high and quiet.
    Builder(b, "Fine Dust", "PARTICLE")
        .v(pid::spaceMix, 0.3f)
        .ln(F, {{on, 1},
                {source, src::particle},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.2f},
                {octave, 4},
                {charA, grainRate(400)},
                {charB, grainLength(0.6)},
                {charC, scatter(6)},
                {filter, flt::hp12},
                {cutoff, 3000},
                {track, 0},
                {level, 0.4f}});

    // Long, dense, low grains humming like a swarm, a sub under them and density on a mover.
    Builder(b, "Swarm Low", "PARTICLE")
        .v(pid::root, 55)
        .v(pid::subOn, 1)
        .v(pid::subLevel, 0.2f)
        .ln(F, {{on, 1},
                {source, src::particle},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0.5f},
                {octave, 1},
                {charA, grainRate(150)},
                {charB, grainLength(60)},
                {charC, scatter(3)},
                {filter, flt::lp24},
                {cutoff, 900},
                {level, 0.5f}})
        .ln(E, {{on, 1},
                {source, src::particle},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1},
                {octave, 0},
                {charA, grainRate(90)},
                {charB, grainLength(90)},
                {charC, scatter(2)},
                {level, 0.4f}})
        .v(pid::mat2Src, mats::move1)
        .v(pid::mat2Dst, tgt::density)
        .v(pid::mat2Amt, 0.3f);

    // High ringing grains, each a tiny glass bead, singing into a glass body.
    Builder(b, "Glass Beads", "PARTICLE")
        .v(pid::spaceType, spaces::plate)
        .v(pid::spaceMix, 0.35f)
        .v(pid::bowlOn, 1)
        .v(pid::bowlBody, bodies::glass)
        .v(pid::bowlSing, 0.5f)
        .v(pid::bowlLevel, 0.15f)
        .v(pid::aBowlSend + F, 0.5f)
        .ln(F, {{on, 1},
                {source, src::particle},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {octave, 3},
                {charA, grainRate(12)},
                {charB, grainLength(40)},
                {charC, scatter(5)},
                {level, 0.5f}});

    // A dense spray of tiny grains through a crushed converter and the tarnish: static.
    Builder(b, "Static Grain", "PARTICLE")
        .v(pid::breakOn, 1)
        .v(pid::breakBits, 6)
        .v(pid::breakRate, 8000)
        .v(pid::surfTarnish, 0.5f)
        .ln(F, {{on, 1},
                {source, src::particle},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {charA, grainRate(2000)},
                {charB, grainLength(1)},
                {charC, scatter(8)},
                {level, 0.5f}});
}

void addFloorPresets(std::vector<FactoryPreset>& b)
{
    using namespace slot;

    // A low fifth that rises and sinks like a swell under a boat, the sub beneath it.
    Builder(b, "Heave", "FLOOR")
        .v(pid::root, 41.2f)
        .v(pid::subOn, 1)
        .v(pid::subLevel, 0.35f)
        .v(pid::subDrive, 0.2f)
        .v(pid::move1Wave, waves::sine)
        .v(pid::move1Rate, 0.07f)
        .v(pid::mat1Amt, 0)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1},
                {octave, 1},
                {charB, 0.5f},
                {level, 0.55f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1.5f},
                {octave, 1},
                {charB, 0.4f},
                {level, 0.35f}})
        .v(pid::mat2Src, mats::move1)
        .v(pid::mat2Dst, lvl(A))
        .v(pid::mat2Amt, 0.7f)
        .v(pid::mat3Src, mats::move1)
        .v(pid::mat3Dst, lvl(B))
        .v(pid::mat3Amt, -0.5f)
        .v(pid::mat4Src, mats::move1)
        .v(pid::mat4Dst, tgt::distance)
        .v(pid::mat4Amt, 0.2f);

    // Heard from below the surface: muffled drones, a wide low rumble and slow bubbles.
    Builder(b, "Under The Pool", "FLOOR")
        .v(pid::root, 55)
        .v(pid::surfDistance, 0.75f)
        .v(pid::subOn, 1)
        .v(pid::subLevel, 0.3f)
        .v(pid::spaceDamp, 0.8f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1},
                {octave, 1},
                {beat, 0.15f},
                {level, 0.45f}})
        .ln(B, {{on, 1},
                {source, src::band},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1},
                {ratio, 1},
                {octave, 1},
                {twin, 0},
                {charA, 0},
                {charB, 1},
                {level, 0.4f}})
        .ln(F, {{on, 1},
                {source, src::particle},
                {play, plays::drone},
                {sustain, 1},
                {attack, 0},
                {octave, 2},
                {charA, grainRate(8)},
                {charB, grainLength(25)},
                {charC, scatter(5)},
                {filter, flt::lp12},
                {cutoff, 700},
                {track, 0},
                {level, 0.45f}});

    // A deep root, a brown current whose colour drifts, and a long dark cloud.
    Builder(b, "Deep Water", "FLOOR")
        .v(pid::root, 36.7f)
        .v(pid::eqOn, 1)
        .v(pid::eqLowCut, 28)
        .v(pid::subOn, 1)
        .v(pid::subLevel, 0.4f)
        .v(pid::spaceType, spaces::cloud)
        .v(pid::spaceDecay, 14)
        .v(pid::spaceDamp, 0.7f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1.5f},
                {octave, 1},
                {charB, 0.3f},
                {level, 0.5f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 2},
                {octave, 1},
                {beat, 0.2f},
                {level, 0.3f}})
        .ln(C, {{on, 1},
                {source, src::noise},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1},
                {charA, noiseKind(kinds::brown)},
                {charB, 0.3f},
                {filter, flt::lp24},
                {cutoff, 300},
                {track, 0},
                {level, 0.5f}})
        .v(pid::mat2Src, mats::move1)
        .v(pid::mat2Dst, cut(C))
        .v(pid::mat2Amt, 0.3f);
}

void addFieldPresets(std::vector<FactoryPreset>& b)
{
    using namespace slot;

    // Bell strikes and their answers bouncing through a small room and a ping-pong echo.
    Builder(b, "The Room Reflected", "FIELD")
        .v(pid::spaceType, spaces::room)
        .v(pid::spaceSize, 0.6f)
        .v(pid::spaceDecay, 1.8f)
        .v(pid::spaceMix, 0.45f)
        .v(pid::spacePre, 12)
        .v(pid::echoOn, 1)
        .v(pid::echoDiv, sync::n8d)
        .v(pid::echoFeedback, 0.35f)
        .v(pid::echoMix, 0.25f)
        .ln(A, {{on, 1},
                {source, src::fm},
                {play, plays::euclid},
                {sustain, 0},
                {attack, 0},
                {decay, 1.5f},
                {release, 1.5f},
                {rate, sync::n8},
                {steps, 8},
                {pulses, 3},
                {level, 0.4f},
                {spaceSend, 0.9f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::follow},
                {sustain, 0},
                {attack, 0},
                {decay, 1.2f},
                {release, 1.2f},
                {octave, 1},
                {rotate, 3},
                {rate, sync::n16},
                {level, 0.3f}})
        .ln(C, {{on, 1},
                {source, src::pulse},
                {play, plays::drone},
                {sustain, 1},
                {charA, pulseRate(1.3)},
                {charB, pulseDuty(0.05)},
                {level, 0.2f}});

    // Everything far away across the water: soft drones, a bowl humming on the far side.
    Builder(b, "Far Shore Of The Pool", "FIELD")
        .v(pid::surfDistance, 0.85f)
        .v(pid::spaceDecay, 11)
        .v(pid::bowlOn, 1)
        .v(pid::bowlBody, bodies::bowl)
        .v(pid::bowlSing, 0.1f)
        .v(pid::bowlLevel, 0.1f)
        .v(pid::aBowlSend + C, 1)
        .v(pid::aBowlSend + A, 0.3f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1},
                {beat, 0.1f},
                {level, 0.45f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1.5f},
                {ratio, 3},
                {beat, 0.17f},
                {level, 0.3f}})
        .ln(E, {{on, 1},
                {source, src::band},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1.5f},
                {charA, bandQ(30)},
                {level, 0.2f}})
        .ln(C, {{on, 1},
                {source, src::pulse},
                {play, plays::euclid},
                {sustain, 0},
                {rate, sync::n4},
                {steps, 7},
                {pulses, 2},
                {level, 0.25f}});

    // A septimal chord, warm and filtered dark, settling as the light goes.
    Builder(b, "Septimal Dusk", "FIELD")
        .v(pid::ratioSet, sets::septimal)
        .v(pid::root, 98)
        .v(pid::outTilt, -0.3f)
        .v(pid::spaceDecay, 8)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 2},
                {charB, 0.4f},
                {level, 0.4f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 2.5f},
                {ratio, 3},
                {charB, 0.4f},
                {level, 0.3f}})
        .ln(C, {{on, 1},
                {source, src::pulse},
                {play, plays::drone},
                {sustain, 1},
                {attack, 3},
                {ratio, 9},
                {octave, 0},
                {charA, pulseRate(1000)},
                {charB, 0.9f},
                {filter, flt::lp12},
                {cutoff, 900},
                {level, 0.2f}})
        .ln(D, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 3.5f},
                {ratio, 6},
                {octave, 0},
                {charB, 0.3f},
                {level, 0.25f}});

    // The tritave scale's steps, no octaves at all, in a deep distant night cloud.
    Builder(b, "Tritave Night", "FIELD")
        .v(pid::ratioSet, sets::tritave)
        .v(pid::root, 82.4f)
        .v(pid::spaceType, spaces::cloud)
        .v(pid::spaceDecay, 16)
        .v(pid::outTilt, -0.4f)
        .v(pid::surfDistance, 0.4f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1.5f},
                {beat, 0.1f},
                {level, 0.4f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 2},
                {ratio, 7},
                {beat, 0.13f},
                {level, 0.3f}})
        .ln(C, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 2.5f},
                {ratio, 10},
                {octave, 0},
                {level, 0.25f}})
        .ln(D, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 3},
                {ratio, 14},
                {octave, 0},
                {charB, 0.2f},
                {level, 0.2f}})
        .ln(E, {{on, 1},
                {source, src::band},
                {play, plays::drone},
                {sustain, 1},
                {ratio, 16},
                {octave, 0},
                {charA, bandQ(60)},
                {level, 0.15f}});

    // Golden-ratio tones laid on in long coats of tape echo and a twenty-second cloud.
    Builder(b, "Long Glaze", "FIELD")
        .v(pid::ratioSet, sets::golden)
        .v(pid::root, 130.8f)
        .v(pid::echoOn, 1)
        .v(pid::echoType, echoes::tape)
        .v(pid::echoDiv, sync::bar1)
        .v(pid::echoFeedback, 0.6f)
        .v(pid::echoMix, 0.3f)
        .v(pid::spaceType, spaces::cloud)
        .v(pid::spaceDecay, 20)
        .v(pid::spaceMix, 0.45f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 1.5f},
                {split, 1},
                {beat, 0.08f},
                {level, 0.4f},
                {echoSend, 0.3f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 2.5f},
                {ratio, 3},
                {beat, 0.11f},
                {level, 0.3f},
                {echoSend, 0.4f}})
        .ln(C, {{on, 1},
                {source, src::sine},
                {play, plays::drone},
                {sustain, 1},
                {attack, 3.5f},
                {ratio, 5},
                {octave, 1},
                {twin, 1},
                {split, 1},
                {beat, 0.07f},
                {level, 0.2f}});
}

void addKeysPresets(std::vector<FactoryPreset>& b)
{
    using namespace slot;

    Builder(b, "Struck Field", "KEYS")
        .v(pid::keysMode, 1)
        .v(pid::root, 220)
        .ln(A, {{on, 1}, {source, 0}, {play, 0}, {sustain, 1}, {level, 0.2f}})
        .ln(B, {{on, 1},
                {source, 0},
                {play, 1},
                {sustain, 0},
                {attack, 0},
                {ratio, 5},
                {sustain, 0},
                {decay, 3.5f},
                {attack, 0},
                {charC, 0.3f},
                {level, 0.4f}})
        .ln(D, {{on, 1}, {source, 2}, {play, 1}, {sustain, 0}, {attack, 0}, {decay, 4}, {level, 0.3f}})
        .ln(E, {{on, 1},
                {source, 1},
                {play, 1},
                {sustain, 0},
                {attack, 0},
                {charA, 0.3863816f},
                {decay, 1},
                {attack, 0},
                {level, 0.3f}})
        .ln(F, {{on, 1},
                {source, 6},
                {play, 1},
                {sustain, 0},
                {attack, 0},
                {decay, 2},
                {attack, 0},
                {level, 0.3f}});

    // Keys move the root under two held voices; velocity opens the upper one, the sub follows.
    Builder(b, "Root Under The Hand", "KEYS")
        .v(pid::keysMode, keyModes::root)
        .v(pid::glide, 0.12f)
        .v(pid::subOn, 1)
        .v(pid::subLevel, 0.25f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::keys},
                {sustain, 1},
                {attack, 0.02f},
                {release, 1.5f},
                {beat, 0.4f},
                {level, 0.45f}})
        .ln(B, {{on, 1},
                {source, src::fm},
                {play, plays::keys},
                {sustain, 0.6f},
                {attack, 0.01f},
                {decay, 1.5f},
                {release, 1.2f},
                {octave, 1},
                {twin, 0},
                {charA, modRatio(mods::x2)},
                {charB, 0.3f},
                {filter, flt::lp12},
                {cutoff, 1500},
                {level, 0.3f}})
        .v(pid::mat2Src, mats::velocity)
        .v(pid::mat2Dst, cut(B))
        .v(pid::mat2Amt, 0.4f)
        .v(pid::mat3Src, mats::modWheel)
        .v(pid::mat3Dst, chr(B))
        .v(pid::mat3Amt, 0.5f);

    // Each key walks the just lattice: held tones and a struck bell move to the key's place.
    Builder(b, "Lattice Walk", "KEYS")
        .v(pid::keysMode, keyModes::lattice)
        .v(pid::glide, 0.12f)
        .v(pid::root, 165)
        .v(pid::echoOn, 1)
        .v(pid::echoMix, 0.2f)
        .ln(A, {{on, 1},
                {source, src::sine},
                {play, plays::keys},
                {sustain, 1},
                {attack, 0.05f},
                {release, 2},
                {level, 0.4f}})
        .ln(B, {{on, 1},
                {source, src::sine},
                {play, plays::keys},
                {sustain, 1},
                {attack, 0.1f},
                {release, 2},
                {level, 0.25f}})
        .ln(D, {{on, 1},
                {source, src::fm},
                {play, plays::keys},
                {sustain, 0},
                {attack, 0},
                {decay, 2},
                {charA, modRatio(mods::x3)},
                {charB, 0.3f},
                {level, 0.25f}});
}
} // namespace

const std::vector<FactoryPreset>& getFactoryPresets()
{
    static const std::vector<FactoryPreset> bank = []
    {
        std::vector<FactoryPreset> b;
        b.reserve(67);
        Builder(b, "INIT", "INIT");
        addSinePresets(b);
        addInterferencePresets(b);
        addClickPresets(b);
        addGlitchPresets(b);
        addDirtPresets(b);
        addBowlPresets(b);
        addBellPresets(b);
        addMetalPresets(b);
        addHumPresets(b);
        addNoisePresets(b);
        addParticlePresets(b);
        addFloorPresets(b);
        addFieldPresets(b);
        addKeysPresets(b);
        return b;
    }();
    return bank;
}

} // namespace orvo::kestil
