// kestil-soak: plays the instrument for a long time the way a busy session does, and checks that it
// stays well: every factory preset in turn under random automation, MIDI and transport changes, and
// after each preset HUSH with ALL NOTES OFF, after which the output must die away. Memory must not
// grow.
//
//   kestil-soak [--play-seconds S] [--rounds N] [--hush-every K] [--rate HZ] [--seed N]
//
// Each round plays every preset for S seconds (default 1); after every K-th preset (default each)
// it listens to that preset die away. The
// output is never written anywhere: only its figures are printed. Exit status 0 when everything held,
// 1 when a check failed, 2 for bad arguments.

#include "processor/OrvoKestilProcessor.h"
#include "sound/FactoryBank.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>

using namespace orvo::kestil;

namespace
{

constexpr float kCeiling = 0.9661f;
// Silence, for the hush check: below -60 dBFS.
constexpr float kSilence = 0.001f;

struct Options
{
    double playSeconds = 1.0;
    int rounds = 1;
    int hushEvery = 1;
    double rate = 48000.0;
    int seed = 1;
};

/** Resident memory of this process in kB, from the kernel's own account. */
long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

class WanderingHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setPpqPosition(ppq);
        info.setIsPlaying(playing);
        return info;
    }

    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = true;
};

/** What the whole run saw. */
struct Figures
{
    juce::int64 samples = 0;
    juce::int64 notFinite = 0;
    juce::int64 above = 0;
    float peak = 0.0f;
    int hushChecks = 0;
    juce::StringArray stuck;
};

class Soak
{
public:
    explicit Soak(const Options& o) : options(o), random(o.seed)
    {
        processor.setPlayHead(&head);
        processor.setRateAndBufferSizeDetails(options.rate, maxBlock);
        processor.prepareToPlay(options.rate, maxBlock);
        buffer.setSize(2, maxBlock);
        midi.ensureSize(8192);
    }

    ~Soak() { processor.setPlayHead(nullptr); }

    /** Renders n samples in blocks of changing length; returns the peak of the stretch. */
    float render(juce::int64 n, bool busy)
    {
        float stretchPeak = 0.0f;
        while (n > 0)
        {
            const int block = (int)std::min<juce::int64>(n, 1 + random.nextInt(maxBlock));
            midi.clear();
            if (busy)
            {
                automate();
                addMidi(block);
                wander(block);
            }
            else if (head.playing)
                head.ppq += block / options.rate * head.bpm / 60.0;
            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, block);
            processor.processBlock(view, midi);
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* data = view.getReadPointer(ch);
                for (int i = 0; i < block; ++i)
                {
                    if (!std::isfinite(data[i]))
                    {
                        ++figures.notFinite;
                        continue;
                    }
                    const float a = std::abs(data[i]);
                    figures.above += a > kCeiling ? 1 : 0;
                    stretchPeak = std::max(stretchPeak, a);
                }
            }
            figures.peak = std::max(figures.peak, stretchPeak);
            figures.samples += block;
            n -= block;
        }
        return stretchPeak;
    }

    /** The preset alone, as its author made it: HUSH and ALL NOTES OFF must bring it to silence
        within its longest release and the longest tail the instrument declares. */
    void hushCheck(int preset)
    {
        processor.loadFactoryPreset(preset);
        const auto v = processor.getCurrentValues();
        double longestRelease = 0.0;
        for (int line = 0; line < kNumLines; ++line)
        {
            longestRelease = std::max(longestRelease, (double)v[(size_t)lineParam(line, slot::release)]);
            // Rhythmic lines fire on the clock and play on through HUSH by design: they are neither
            // a held note nor a drone.
            const int play = (int)std::lrint(v[(size_t)lineParam(line, slot::play)]);
            if (play == 2 || play == 3)
                setValue(lineParam(line, slot::on), 0.0f);
        }
        // A break fed back at 1 or more is an oscillator of its own, made to howl on without input.
        if (isOn(v[pid::breakOn]) && v[pid::breakFeedback] >= 1.0f)
        {
            selfSustaining.addIfNotAlreadyThere(getFactoryPresets()[(size_t)preset].name);
            return;
        }
        head.playing = true;
        midi.clear();
        for (int note : {36, 43, 48, 55, 60, 64, 72})
        {
            midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)110), 0);
        }
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 1);
        processBlockWith(midi);
        render((juce::int64)(options.rate * 0.5), false);

        setValue(pid::hush, 1.0f);
        midi.clear();
        midi.addEvent(juce::MidiMessage::allNotesOff(1), 0);
        processBlockWith(midi);
        // The longest release, then the longest of the tails: the one the processor declares, the
        // space's decay, and the echo's repeats down to -60 dB.
        double tail = processor.getTailLengthSeconds();
        if (isOn(v[pid::spaceOn]))
            tail = std::max(tail, (double)v[pid::spaceDecay] + 2.0);
        const float feedback = std::clamp(v[pid::echoFeedback], 0.0f, 0.999f);
        if (isOn(v[pid::echoOn]) && feedback > 0.0f)
        {
            const double period = getSyncBeats((int)std::lrint(v[pid::echoDiv])) * 60.0 / head.bpm;
            tail = std::max(tail, period * std::log(0.001) / std::log((double)feedback) + 2.0);
        }
        const double window = longestRelease + tail;
        render((juce::int64)(options.rate * window), false);
        const float last = render((juce::int64)(options.rate * 0.5), false);
        ++figures.hushChecks;
        if (last > kSilence)
            figures.stuck.add(getFactoryPresets()[(size_t)preset].name + " (" + juce::String(last, 4) +
                              " after " + juce::String(window, 1) + " s)");
        setValue(pid::hush, 0.0f);
        midi.clear();
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 0), 0);
        processBlockWith(midi);
    }

    Figures figures;
    OrvoKestilProcessor processor;
    juce::StringArray selfSustaining;

private:
    static constexpr int maxBlock = 1024;

    void setValue(int index, float real)
    {
        auto* p = processor.params[(size_t)index];
        p->setValueNotifyingHost(p->convertTo0to1(real));
    }

    void processBlockWith(juce::MidiBuffer& events)
    {
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, 64);
        processor.processBlock(view, events);
        figures.samples += 64;
    }

    /** A host moving a few controls between blocks, to any value, ends included; never HUSH, which
        the hush check owns. */
    void automate()
    {
        for (int k = random.nextInt(6); k > 0; --k)
        {
            const int index = random.nextInt(kNumParams);
            if (index == pid::hush)
                continue;
            const int roll = random.nextInt(8);
            processor.params[(size_t)index]->setValueNotifyingHost(roll == 0   ? 0.0f
                                                                   : roll == 1 ? 1.0f
                                                                               : random.nextFloat());
        }
    }

    void addMidi(int block)
    {
        for (int e = random.nextInt(2 + block / 256); e > 0; --e)
        {
            const int note = 28 + random.nextInt(72);
            juce::MidiMessage m;
            switch (random.nextInt(10))
            {
            case 0:
            case 1:
            case 2:
                m = juce::MidiMessage::noteOn(1, note, (juce::uint8)(1 + random.nextInt(127)));
                break;
            case 3:
            case 4:
                m = juce::MidiMessage::noteOff(1, note);
                break;
            case 5:
                m = juce::MidiMessage::controllerEvent(1, 64, random.nextBool() ? 127 : 0);
                break;
            case 6:
                m = juce::MidiMessage::pitchWheel(1, random.nextInt(16384));
                break;
            case 7:
                m = juce::MidiMessage::channelPressureChange(1, random.nextInt(128));
                break;
            case 8:
                m = juce::MidiMessage::controllerEvent(1, 1, random.nextInt(128));
                break;
            default:
                m = juce::MidiMessage::allNotesOff(1);
            }
            midi.addEvent(m, random.nextInt(block));
        }
    }

    void wander(int block)
    {
        const int roll = random.nextInt(400);
        if (roll == 0)
            head.playing = !head.playing;
        else if (roll == 1)
            head.ppq = random.nextDouble() * 512.0;
        else if (roll == 2)
            head.bpm = 40.0 + random.nextDouble() * 200.0;
        if (head.playing)
            head.ppq += block / options.rate * head.bpm / 60.0;
    }

    Options options;
    juce::Random random;
    WanderingHead head;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

bool parse(const juce::StringArray& args, Options& o)
{
    for (int i = 0; i < args.size(); ++i)
    {
        if (i + 1 >= args.size())
            return false;
        const auto& a = args[i];
        const auto value = args[++i];
        if (a == "--play-seconds")
            o.playSeconds = value.getDoubleValue();
        else if (a == "--rounds")
            o.rounds = value.getIntValue();
        else if (a == "--hush-every")
            o.hushEvery = value.getIntValue();
        else if (a == "--rate")
            o.rate = value.getDoubleValue();
        else if (a == "--seed")
            o.seed = value.getIntValue();
        else
            return false;
    }
    return o.playSeconds > 0.0 && o.rounds > 0 && o.hushEvery > 0 && o.rate >= 8000.0 && o.rate <= 384000.0;
}

} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    Options options;
    if (!parse(args, options))
    {
        std::cerr
            << "usage: kestil-soak [--play-seconds S] [--rounds N] [--hush-every K] [--rate HZ] [--seed N]"
            << std::endl;
        return 2;
    }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    Soak soak(options);
    const int presets = soak.processor.getNumPrograms();
    long rssStart = -1, rssAfterFirstRound = -1;
    for (int round = 0; round < options.rounds; ++round)
    {
        for (int preset = 0; preset < presets; ++preset)
        {
            soak.processor.loadFactoryPreset(preset);
            soak.render((juce::int64)(options.rate * options.playSeconds), true);
            if (preset % options.hushEvery == 0)
                soak.hushCheck(preset);
            // The first preset settles every lazy allocation (the undo history fills up to its
            // limit, MIDI buffers grow to their use): memory is measured from there.
            if (round == 0 && preset == 0)
                rssStart = residentKilobytes();
        }
        if (round == 0)
            rssAfterFirstRound = residentKilobytes();
        soak.processor.undoManager.clearUndoHistory();
    }
    const long rssEnd = residentKilobytes();
    const double wall = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    const auto& f = soak.figures;
    const double audio = (double)f.samples / options.rate;

    // Memory: what the run holds at the end against what it held once everything was warmed up.
    // A leak of even a few bytes per block would add megabytes over these millions of blocks.
    const long growth = rssEnd - std::max(rssStart, rssAfterFirstRound);
    const bool memoryFlat = rssStart > 0 && growth <= 4096;

    std::cout << "audio " << juce::String(audio / 60.0, 2) << " min (" << f.samples << " samples at "
              << options.rate << " Hz), wall " << juce::String(wall, 1) << " s, "
              << juce::String(audio / wall, 1) << "x real time" << std::endl;
    std::cout << "peak " << juce::String(f.peak, 5) << ", not finite " << f.notFinite << ", above "
              << kCeiling << " " << f.above << std::endl;
    std::cout << "hush checks " << f.hushChecks << ", stuck " << f.stuck.size()
              << (f.stuck.isEmpty() ? "" : ": " + f.stuck.joinIntoString(", ")) << std::endl;
    std::cout << "not hush-checked, self-sustaining by design: "
              << (soak.selfSustaining.isEmpty() ? juce::String("none")
                                                : soak.selfSustaining.joinIntoString(", "))
              << std::endl;
    std::cout << "RSS kB: start " << rssStart << ", after first round " << rssAfterFirstRound << ", end "
              << rssEnd << " (growth " << growth << ")" << std::endl;
    const bool ok = f.notFinite == 0 && f.above == 0 && f.stuck.isEmpty() && memoryFlat;
    const int passed = (f.notFinite == 0) + (f.above == 0) + f.stuck.isEmpty() + memoryFlat;
    std::cout << passed << " passed, " << (4 - passed) << " failed" << std::endl;
    return ok ? 0 : 1;
}
