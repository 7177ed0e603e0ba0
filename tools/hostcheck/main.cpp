// kestil-hostcheck: loads the built plug-in bundles the way a host does, through JUCE's own hosting
// classes, and checks what a host relies on: parameters, buses, latency, clean output at the usual
// rates and block sizes, and a state that restores.
//
//   kestil-hostcheck --params PARAMS.tsv [--vst3 BUNDLE.vst3] [--lv2 BUNDLE.lv2] [--seed N]
//   kestil-hostcheck --editor [--vst3 BUNDLE.vst3] [--lv2 BUNDLE.lv2]     (needs a display)
//
// PARAMS.tsv is the output of `kestil-render --list-params`. Exit status 0 when every check passed,
// 1 when one failed, 2 for bad arguments.

#include "BareDisplay.h"
#include "EditorCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <map>
#include <iostream>

namespace
{

/** One row of the expected parameter table. */
struct ExpectedParam
{
    juce::String id;
    juce::String name;
    juce::String kind;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    /** The value at the middle of a skewed range; outside the range for a linear one. */
    float centre = 0.0f;

    /** Number of values a stepped parameter takes; 0 for a continuous one. */
    int getNumSteps() const
    {
        if (kind == "float")
            return 0;
        return std::max(2, (int)std::lround(maxValue - minValue) + 1);
    }
};

bool readExpected(const juce::File& file, std::vector<ExpectedParam>& rows, juce::String& error)
{
    if (!file.existsAsFile())
    {
        error = "no such parameter list " + file.getFullPathName();
        return false;
    }
    juce::StringArray lines;
    file.readLines(lines);
    lines.removeEmptyStrings();
    for (const auto& line : lines)
    {
        juce::StringArray fields;
        fields.addTokens(line, "\t", "");
        if (fields.size() < 8 || fields[0].getIntValue() != (int)rows.size())
        {
            error = "parameter list line " + juce::String((int)rows.size() + 1) + " is malformed: " + line;
            return false;
        }
        rows.push_back({fields[1], fields[2], fields[3], fields[4].getFloatValue(), fields[5].getFloatValue(),
                        fields[7].getFloatValue()});
    }
    if (rows.empty())
    {
        error = "the parameter list " + file.getFullPathName() + " is empty";
        return false;
    }
    return true;
}

/** Prints each result and counts the failures of one format. */
class Report
{
public:
    explicit Report(juce::String formatName) : format(std::move(formatName)) {}

    void check(bool passed, const juce::String& what)
    {
        ++checks;
        if (!passed)
            ++failures;
        std::cout << "[" << format << "] " << (passed ? "ok    " : "FAIL  ") << what << std::endl;
    }

    int checks = 0;
    int failures = 0;

private:
    juce::String format;
};

/** A host transport that plays from 0 at 120 BPM, advanced by the caller. */
class PlayingHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        info.setTimeInSamples(sample);
        info.setTimeInSeconds((double)sample / rate);
        info.setPpqPosition((double)sample / rate * 2.0);
        info.setTimeSignature(TimeSignature{4, 4});
        info.setIsPlaying(true);
        return info;
    }

    double rate = 48000.0;
    juce::int64 sample = 0;
};

int expectedLatency(double rate)
{
    return std::max(1, (int)std::lround(0.0015 * rate));
}

/** The plug-in URI that an LV2 bundle's manifest declares for its lv2:Plugin. */
juce::String findLv2Uri(const juce::File& bundle)
{
    const auto text = bundle.getChildFile("manifest.ttl").loadFileAsString();
    const int plugin = text.indexOf("a lv2:Plugin");
    if (plugin < 0)
        return {};
    const int open = text.substring(0, plugin).lastIndexOfChar('<');
    const int close = text.indexOfChar(open, '>');
    if (open < 0 || close < 0 || close > plugin)
        return {};
    return text.substring(open + 1, close);
}

std::unique_ptr<juce::PluginDescription> describe(juce::AudioPluginFormat& format, const juce::File& bundle,
                                                  juce::String& error)
{
    if (!bundle.exists())
    {
        error = "no such bundle " + bundle.getFullPathName();
        return nullptr;
    }
    juce::OwnedArray<juce::PluginDescription> found;
    if (format.getName() == juce::LV2PluginFormat::getFormatName())
    {
        // LV2 hosts find bundles through folders that hold them, then address a plug-in by its URI.
        const auto uri = findLv2Uri(bundle);
        if (uri.isEmpty())
        {
            error = "no lv2:Plugin declared in " + bundle.getChildFile("manifest.ttl").getFullPathName();
            return nullptr;
        }
        format.searchPathsForPlugins(juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()),
                                     false, false);
        format.findAllTypesForFile(found, uri);
    }
    else
    {
        format.findAllTypesForFile(found, bundle.getFullPathName());
    }
    if (found.size() != 1)
    {
        error =
            "expected one plug-in in " + bundle.getFullPathName() + ", found " + juce::String(found.size());
        return nullptr;
    }
    return std::make_unique<juce::PluginDescription>(*found[0]);
}

std::unique_ptr<juce::AudioPluginInstance> create(juce::AudioPluginFormatManager& manager,
                                                  const juce::PluginDescription& description, double rate,
                                                  int block, juce::String& error)
{
    return manager.createPluginInstance(description, rate, block, error);
}

/** Parameters a wrapper adds for its host (bypass, program, MIDI controllers), which are not ours. */
bool isWrapperParameter(juce::AudioPluginInstance& instance, juce::AudioProcessorParameter* parameter)
{
    if (parameter == instance.getBypassParameter())
        return true;
    const auto name = parameter->getName(1024);
    return name == "Program" || name.startsWith("MIDI CC ");
}

/** The hosted parameter behind each row of the table. A format that keeps our identifiers (LV2: a
    URI ending in ":id") is matched by them, since its host may list parameters in another order; a
    format that does not (VST3: numeric ids) is matched by position. Rows not found are null. */
std::vector<juce::AudioProcessorParameter*>
mapParameters(juce::AudioPluginInstance& instance, const std::vector<ExpectedParam>& expected, bool& byId)
{
    const auto& parameters = instance.getParameters();
    std::map<juce::String, juce::AudioProcessorParameter*> byKey;
    for (auto* parameter : parameters)
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
            byKey[hosted->getParameterID().fromLastOccurrenceOf(":", false, false)] = parameter;

    byId = std::all_of(expected.begin(), expected.end(),
                       [&](const ExpectedParam& row) { return byKey.count(row.id) > 0; });
    std::vector<juce::AudioProcessorParameter*> result;
    for (size_t i = 0; i < expected.size(); ++i)
        result.push_back(byId                         ? byKey[expected[i].id]
                         : (int)i < parameters.size() ? parameters[(int)i]
                                                      : nullptr);
    return result;
}

void checkParameters(juce::AudioPluginInstance& instance, const std::vector<ExpectedParam>& expected,
                     Report& report)
{
    bool byId = false;
    const auto mapped = mapParameters(instance, expected, byId);
    const int count = (int)expected.size();
    int mismatches = 0;
    juce::String firstMismatch;
    for (int i = 0; i < count; ++i)
    {
        const auto name =
            mapped[(size_t)i] != nullptr ? mapped[(size_t)i]->getName(1024) : juce::String("(missing)");
        if (name != expected[(size_t)i].name)
        {
            if (mismatches++ == 0)
                firstMismatch = "; first " + expected[(size_t)i].id + ": \"" + name + "\", expected \"" +
                                expected[(size_t)i].name + "\"";
        }
    }
    report.check(mismatches == 0, juce::String(count) + " parameters named as in the table, matched by " +
                                      (byId ? "identifier" : "position") + " (" + juce::String(mismatches) +
                                      " mismatches" + firstMismatch + ")");

    int foreign = 0, extra = 0;
    juce::String firstForeign;
    for (auto* parameter : instance.getParameters())
    {
        if (std::find(mapped.begin(), mapped.end(), parameter) != mapped.end())
            continue;
        ++extra;
        if (!isWrapperParameter(instance, parameter))
            if (foreign++ == 0)
                firstForeign = ", first \"" + parameter->getName(1024) + "\"";
    }
    report.check(foreign == 0, "no parameters beyond the table except the wrapper's own (" +
                                   juce::String(extra) + " wrapper parameters, " + juce::String(foreign) +
                                   " unexpected" + firstForeign + ")");
}

/** Whole numbers, choices and switches reach the host as stepped controls with their step count,
    and every value starts at its default. */
void checkStepsAndDefaults(juce::AudioPluginInstance& instance, const std::vector<ExpectedParam>& expected,
                           Report& report)
{
    bool byId = false;
    const auto mapped = mapParameters(instance, expected, byId);
    int stepped = 0, wrong = 0, offDefault = 0;
    juce::String firstWrong, firstOff;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        auto* parameter = mapped[i];
        if (parameter == nullptr)
            continue;
        const auto& row = expected[i];
        const int steps = row.getNumSteps();
        if (steps > 0)
        {
            ++stepped;
            if (!parameter->isDiscrete() || parameter->getNumSteps() != steps)
                if (wrong++ == 0)
                    firstWrong =
                        "; first " + row.id + ": " + (parameter->isDiscrete() ? "" : "continuous, ") +
                        juce::String(parameter->getNumSteps()) + " steps, expected " + juce::String(steps);
        }
        if (std::abs(parameter->getValue() - parameter->getDefaultValue()) > 1.0e-4f)
            if (offDefault++ == 0)
                firstOff = "; first " + row.id + ": " + juce::String(parameter->getValue(), 4) +
                           ", default " + juce::String(parameter->getDefaultValue(), 4);
    }
    report.check(stepped > 0 && wrong == 0, juce::String(stepped) +
                                                " stepped parameters reach the host stepped (" +
                                                juce::String(wrong) + " do not" + firstWrong + ")");
    report.check(offDefault == 0, "a fresh instance shows every default (" + juce::String(offDefault) +
                                      " elsewhere" + firstOff + ")");
}

void checkBuses(juce::AudioPluginInstance& instance, Report& report)
{
    const int inputs = instance.getTotalNumInputChannels();
    const int outputs = instance.getTotalNumOutputChannels();
    const int mainOut = instance.getBusCount(false) > 0 ? instance.getChannelCountOfBus(false, 0) : 0;
    report.check(inputs == 0 && outputs == 2 && mainOut == 2,
                 "stereo output, no input (inputs " + juce::String(inputs) + ", outputs " +
                     juce::String(outputs) + ", main output bus " + juce::String(mainOut) + ")");
}

/** Lets the plug-in's queued messages (latency changes, parameter echoes) reach this host. */
void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

/** Plays two notes through one rate / block configuration, cycling through `blocks` for the block
    sizes; returns the number of samples that are not finite numbers and the peak of the others. */
juce::int64 play(juce::AudioPluginInstance& instance, double rate, int prepared,
                 const std::vector<int>& blocks, int totalSamples, float& peak)
{
    PlayingHead head;
    head.rate = rate;
    instance.setPlayHead(&head);
    instance.setRateAndBufferSizeDetails(rate, prepared);
    instance.prepareToPlay(rate, prepared);

    const int channels = std::max(2, instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(channels, prepared);
    juce::MidiBuffer midi;
    juce::int64 bad = 0;
    peak = 0.0f;
    const int noteOffAt = totalSamples / 2;

    size_t next = 0;
    for (int start = 0; start < totalSamples;)
    {
        const int block = std::min(blocks[next++ % blocks.size()], totalSamples - start);
        midi.clear();
        if (start == 0)
        {
            midi.addEvent(juce::MidiMessage::noteOn(1, 48, (juce::uint8)100), 0);
            midi.addEvent(juce::MidiMessage::noteOn(1, 55, (juce::uint8)90), 0);
        }
        if (start <= noteOffAt && noteOffAt < start + block)
        {
            midi.addEvent(juce::MidiMessage::noteOff(1, 48), noteOffAt - start);
            midi.addEvent(juce::MidiMessage::noteOff(1, 55), noteOffAt - start);
        }
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), channels, block);
        view.clear();
        head.sample = start;
        instance.processBlock(view, midi);
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* data = view.getReadPointer(ch);
            for (int i = 0; i < block; ++i)
            {
                if (!std::isfinite(data[i]))
                    ++bad;
                else
                    peak = std::max(peak, std::abs(data[i]));
            }
        }
        start += block;
    }
    instance.releaseResources();
    instance.setPlayHead(nullptr);
    return bad;
}

void checkLatencyAndProcessing(juce::AudioPluginInstance& instance, Report& report)
{
    struct Config
    {
        const char* what;
        int prepared;
        std::vector<int> blocks;
    };
    // Plug-in formats forbid blocks longer than the prepared size (the wrappers' own buffers are
    // sized by it), so the uneven case stays within it, as hosts do at loop points and on automation.
    const Config configs[] = {{"blocks of 1", 1, {1}},
                              {"blocks of 64", 64, {64}},
                              {"blocks of 512", 512, {512}},
                              {"blocks of 1000", 1000, {1000}},
                              {"uneven blocks up to 512", 512, {512, 17, 1, 300, 511, 32, 33, 128}}};
    const double rates[] = {44100.0, 48000.0, 96000.0};

    for (const double rate : rates)
    {
        float peak = 0.0f;
        play(instance, rate, 512, {512}, 512, peak);
        // The wrappers hand a new latency to the host through the plug-in's message thread, which a
        // busy machine may not run within one pump: wait for it as a host would, up to a second.
        int latency = instance.getLatencySamples();
        for (int waited = 0; latency != expectedLatency(rate) && waited < 1000; waited += 20)
        {
            pumpMessages();
            latency = instance.getLatencySamples();
        }
        report.check(latency == expectedLatency(rate), "latency at " + juce::String((int)rate) + " Hz is " +
                                                           juce::String(latency) + " samples (expected " +
                                                           juce::String(expectedLatency(rate)) + ")");

        for (const auto& c : configs)
        {
            // Single-sample blocks are slow through a wrapper: a short stretch shows enough.
            const int total = c.prepared == 1 ? 4096 : (int)(rate * 0.5);
            const auto bad = play(instance, rate, c.prepared, c.blocks, total, peak);
            report.check(bad == 0, "finite output at " + juce::String((int)rate) + " Hz, " + c.what + " (" +
                                       juce::String(bad) + " bad samples, peak " + juce::String(peak, 4) +
                                       ")");
        }
    }
}

/** The normalised value a parameter holds once a host has set it to `normalised`: a stepped
    parameter takes its nearest step, a switch exactly 0 or 1. */
float heldValue(const ExpectedParam& row, float normalised)
{
    const int steps = row.getNumSteps();
    if (steps <= 0)
        return normalised;
    return (float)std::lround(normalised * (float)(steps - 1)) / (float)(steps - 1);
}

/** A random normalised value as a host may send it: anywhere for a continuous parameter or a switch
    (0.68, 0.3), and between the steps of a whole number or a choice. There it stays on the side of a
    step where truncating and rounding agree, since JUCE's LV2 host truncates what it sends for an
    integer property while the plug-in rounds. */
float anyValue(const ExpectedParam& row, juce::Random& random)
{
    if (row.kind == "float" || row.kind == "bool" || row.getNumSteps() <= 0)
        return random.nextFloat();
    const int lo = (int)std::lround(row.minValue), hi = (int)std::lround(row.maxValue);
    const int step = lo + random.nextInt(hi - lo + 1);
    const float frac = 0.45f * random.nextFloat();
    const float real = juce::jlimit(row.minValue, row.maxValue, (float)step + (step < 0 ? -frac : frac));
    return (real - row.minValue) / (row.maxValue - row.minValue);
}

/** Sets every parameter as a host does, inside a gesture. */
void setAll(const std::vector<juce::AudioProcessorParameter*>& parameters, const std::vector<float>& values)
{
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        parameters[i]->beginChangeGesture();
        parameters[i]->setValueNotifyingHost(values[i]);
        parameters[i]->endChangeGesture();
    }
}

/** Hands the automation to the plug-in with a block, as a host does, and lets its replies arrive:
    an LV2 plug-in reports all its values over a few blocks and timer ticks, as a running host sees. */
void playOneBlock(juce::AudioPluginInstance& instance)
{
    instance.setRateAndBufferSizeDetails(48000.0, 512);
    instance.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(std::max(2, instance.getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 8; ++i)
    {
        buffer.clear();
        instance.processBlock(buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(110);
    }
    instance.releaseResources();
    pumpMessages();
}

float toReal(const ExpectedParam& row, float normalised)
{
    const float span = row.maxValue - row.minValue;
    if (row.centre > row.minValue && row.centre < row.maxValue && normalised > 0.0f)
    {
        const double skew = std::log(0.5) / std::log((row.centre - row.minValue) / span);
        return row.minValue + span * (float)std::exp(std::log((double)normalised) / skew);
    }
    return row.minValue + span * normalised;
}

/** Compares what the host reads after a restore with what was saved: exactly, to float precision. */
void compareRestored(const std::vector<juce::AudioProcessorParameter*>& parameters,
                     const std::vector<ExpectedParam>& expected, const std::vector<float>& wanted,
                     const std::vector<float>& before, const juce::String& what, Report& report)
{
    int differ = 0, unchanged = 0, switches = 0;
    juce::String firstDiffer;
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const float value = parameters[i]->getValue();
        if (expected[i].getNumSteps() == 2)
            ++switches;
        // A continuous value travels in real units as a float: at the far end of a strongly skewed
        // range one step of a float moves the normalised value by more than 1e-5.
        const bool same = std::abs(value - wanted[i]) <= 1.0e-5f ||
                          (expected[i].getNumSteps() == 0 &&
                           std::abs(toReal(expected[i], value) - toReal(expected[i], wanted[i])) <=
                               1.0e-6f * (expected[i].maxValue - expected[i].minValue));
        // The first few, so that a failure shows whether it is one kind of parameter.
        if (!same && differ++ < 4)
            firstDiffer += (differ == 1 ? "; " : ", ") + expected[i].id + ": " + juce::String(value, 6) +
                           ", expected " + juce::String(wanted[i], 6);
        // Only a value that missed counts as kept: a drawn value may land within the tolerance of
        // the one before, and then arriving at it is also staying at it.
        if (!same && std::abs(wanted[i] - before[i]) > 1.0e-5f && std::abs(value - before[i]) <= 1.0e-5f)
            ++unchanged;
    }
    report.check(differ == 0 && unchanged == 0,
                 what + " restores all " + juce::String((int)parameters.size()) + " values exactly (" +
                     juce::String(switches) + " switches; " + juce::String(differ) + " differ" + firstDiffer +
                     "; " + juce::String(unchanged) + " kept the value before the restore)");
}

void checkState(juce::AudioPluginFormatManager& manager, const juce::PluginDescription& description,
                const std::vector<ExpectedParam>& expected, juce::int64 seed, Report& report)
{
    juce::String error;
    auto source = create(manager, description, 48000.0, 512, error);
    auto restored = create(manager, description, 48000.0, 512, error);
    if (source == nullptr || restored == nullptr)
    {
        report.check(false, "two fresh instances for the state round trip: " + error);
        return;
    }
    const int count = (int)expected.size();
    bool byId = false;
    const auto sourceParams = mapParameters(*source, expected, byId);
    const auto restoredParams = mapParameters(*restored, expected, byId);
    const auto isNull = [](const juce::AudioProcessorParameter* p) { return p == nullptr; };
    if (std::any_of(sourceParams.begin(), sourceParams.end(), isNull) ||
        std::any_of(restoredParams.begin(), restoredParams.end(), isNull))
    {
        report.check(false, "state round trip needs all " + juce::String(count) + " parameters");
        return;
    }

    // Random values on every parameter, switches and steps included at values between their steps.
    juce::Random random(seed);
    std::vector<float> drawn, wanted, other;
    for (int i = 0; i < count; ++i)
    {
        drawn.push_back(anyValue(expected[(size_t)i], random));
        wanted.push_back(heldValue(expected[(size_t)i], drawn.back()));
        other.push_back(anyValue(expected[(size_t)i], random));
    }
    setAll(sourceParams, drawn);
    playOneBlock(*source);

    juce::MemoryBlock blob;
    source->getStateInformation(blob);
    report.check(blob.getSize() > 0, "state saved through the wrapper (" + juce::String((int)blob.getSize()) +
                                         " bytes, seed " + juce::String(seed) + ")");

    // A fresh instance, and the saving instance itself after new random values, as a host that
    // reverts a project does.
    std::vector<float> before;
    for (auto* parameter : restoredParams)
        before.push_back(parameter->getValue());
    restored->setStateInformation(blob.getData(), (int)blob.getSize());
    playOneBlock(*restored);
    compareRestored(restoredParams, expected, wanted, before, "a fresh instance", report);

    setAll(sourceParams, other);
    playOneBlock(*source);
    before.clear();
    for (auto* parameter : sourceParams)
        before.push_back(parameter->getValue());
    source->setStateInformation(blob.getData(), (int)blob.getSize());
    playOneBlock(*source);
    compareRestored(sourceParams, expected, wanted, before, "the same instance after new random values",
                    report);
}

// ---------------------------------------------------------------------------------------------
// The stress run: every rate a host offers, odd and changing block sizes, repeated prepares,
// every program, automation of every parameter on every block, random MIDI and a transport that
// starts, stops and jumps. Seeded, so that a failure repeats.

constexpr float kCeiling = 0.9661f;

/** A host transport that starts, stops, jumps and changes tempo when the caller says. */
class WanderingHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setTimeInSamples(sample);
        info.setTimeInSeconds((double)sample / rate);
        info.setPpqPosition(ppq);
        info.setTimeSignature(TimeSignature{4, 4});
        info.setIsPlaying(playing);
        return info;
    }

    void advance(int samples)
    {
        if (!playing)
            return;
        sample += samples;
        ppq += (double)samples / rate * bpm / 60.0;
    }

    void wander(juce::Random& random)
    {
        const int roll = random.nextInt(100);
        if (roll < 4)
            playing = !playing;
        else if (roll < 7)
        {
            ppq = random.nextDouble() * 256.0;
            sample = (juce::int64)(ppq * 60.0 / bpm * rate);
        }
        else if (roll < 9)
            bpm = 30.0 + random.nextDouble() * 270.0;
    }

    double rate = 48000.0;
    double bpm = 120.0;
    double ppq = 0.0;
    juce::int64 sample = 0;
    bool playing = true;
};

/** Notes, pedal, wheels, pressure, ALL NOTES/SOUND OFF, program changes and other controllers. */
void addRandomMidi(juce::MidiBuffer& midi, juce::Random& random, int block)
{
    // About one event per 200 samples; short blocks get one now and then.
    int events = random.nextInt(2 + block / 200);
    if (block < 64 && random.nextInt(64) >= block)
        events = 0;
    for (int e = 0; e < events; ++e)
    {
        const int channel = 1 + random.nextInt(2);
        const int note = 24 + random.nextInt(84);
        juce::MidiMessage message;
        switch (random.nextInt(12))
        {
        case 0:
        case 1:
        case 2:
            message = juce::MidiMessage::noteOn(channel, note, (juce::uint8)(1 + random.nextInt(127)));
            break;
        case 3:
        case 4:
            message = juce::MidiMessage::noteOff(channel, note);
            break;
        case 5:
            message = juce::MidiMessage::controllerEvent(channel, 64, random.nextBool() ? 127 : 0);
            break;
        case 6:
            message = juce::MidiMessage::controllerEvent(channel, 1, random.nextInt(128));
            break;
        case 7:
            message = juce::MidiMessage::channelPressureChange(channel, random.nextInt(128));
            break;
        case 8:
            message = juce::MidiMessage::pitchWheel(channel, random.nextInt(16384));
            break;
        case 9:
            message = juce::MidiMessage::allNotesOff(channel);
            break;
        case 10:
            message = random.nextBool() ? juce::MidiMessage::programChange(channel, random.nextInt(128))
                                        : juce::MidiMessage::allSoundOff(channel);
            break;
        default:
            message =
                juce::MidiMessage::controllerEvent(channel, 2 + random.nextInt(118), random.nextInt(128));
        }
        midi.addEvent(message, random.nextInt(block));
    }
}

/** A normalised automation value; the ends come up often, since ranges break there. */
float randomNormalised(juce::Random& random)
{
    const int roll = random.nextInt(10);
    return roll == 0 ? 0.0f : roll == 1 ? 1.0f : random.nextFloat();
}

/** One prepare / play / release cycle. block 0 means a new size on every call, up to prepared. */
struct StressRun
{
    double rate;
    int prepared;
    int block;
    int samples;
};

std::vector<StressRun> makeStressRuns()
{
    const std::vector<int> allBlocks{1, 7, 32, 33, 64, 441, 512, 1024, 4096};
    // Every block size at the two common rates; at the others a share each, so that every size
    // meets at least one unusual rate, and the changing size everywhere.
    const std::vector<std::pair<double, std::vector<int>>> plan{
        {44100.0, allBlocks},     {48000.0, allBlocks},  {22050.0, {1, 64, 4096}},
        {88200.0, {7, 441, 512}}, {96000.0, {32, 1024}}, {192000.0, {33, 4096, 512}}};
    std::vector<StressRun> runs;
    for (const auto& [rate, blocks] : plan)
    {
        for (const int block : blocks)
        {
            // Single samples cost a whole wrapper call each: a short stretch shows enough there.
            const int samples = block == 1   ? 4000
                                : block < 32 ? 16000
                                             : std::max(8 * block, (int)(rate * 1.2));
            runs.push_back({rate, block, block, samples});
        }
        runs.push_back({rate, 1024, 0, (int)(rate * 1.0)});
    }
    return runs;
}

/** Lets queued work reach the host: a program change that came by MIDI is carried out on the
    plug-in's message thread, and a format that reports parameter changes only while processing (LV2) needs a
    quiet block or two to tell this host. */
void settle(juce::AudioPluginInstance& instance)
{
    // Longer than the plug-in's 100 ms timer, which carries out program changes that came by MIDI.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(250);
    instance.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(std::max(2, instance.getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 2; ++i)
    {
        buffer.clear();
        instance.processBlock(buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    instance.releaseResources();
}

void checkStress(juce::AudioPluginFormatManager& manager, const juce::PluginDescription& description,
                 const std::vector<ExpectedParam>& expected, Report& report)
{
    juce::String error;
    auto instance = create(manager, description, 48000.0, 512, error);
    if (instance == nullptr)
    {
        report.check(false, "an instance for the stress run: " + error);
        return;
    }
    bool byId = false;
    const auto mapped = mapParameters(*instance, expected, byId);
    if (std::any_of(mapped.begin(), mapped.end(), [](auto* p) { return p == nullptr; }))
    {
        report.check(false, "the stress run needs all " + juce::String((int)expected.size()) + " parameters");
        return;
    }

    juce::Random random(0x4b455354); // fixed: a failing run repeats exactly
    WanderingHead head;
    instance->setPlayHead(&head);
    const int numPrograms = instance->getNumPrograms();
    int program = 0, programsPlayed = 0;
    juce::int64 total = 0, bad = 0, over = 0, calls = 0;
    float peak = 0.0f;
    juce::String firstBad;

    const auto runs = makeStressRuns();
    juce::AudioBuffer<float> buffer(std::max(2, instance->getTotalNumOutputChannels()), 4096);
    juce::MidiBuffer midi;
    for (const auto& run : runs)
    {
        head.rate = run.rate;
        // Twice in a row, the first time at another size, as hosts do while they settle; every run
        // after the first also follows a release. (No setRateAndBufferSizeDetails first: JUCE's
        // VST3 host skips a prepare whose rate and size it already holds, and would leave the
        // plug-in prepared for the smaller size.)
        instance->prepareToPlay(run.rate, run.prepared == 4096 ? 512 : 4096);
        instance->prepareToPlay(run.rate, run.prepared);

        int sinceProgram = 1 << 30;
        for (int done = 0; done < run.samples;)
        {
            // A new program every ~8000 samples, in turn, from the message thread as a host does.
            if (sinceProgram >= 8000 && numPrograms > 0)
            {
                instance->setCurrentProgram(program);
                program = (program + 1) % numPrograms;
                ++programsPlayed;
                sinceProgram = 0;
                juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
            }
            const int block =
                std::min(run.block > 0 ? run.block : 1 + random.nextInt(run.prepared), run.samples - done);
            for (auto* parameter : mapped)
                parameter->setValue(randomNormalised(random));
            midi.clear();
            addRandomMidi(midi, random, block);
            head.wander(random);

            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), block);
            view.clear();
            instance->processBlock(view, midi);
            ++calls;
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* data = view.getReadPointer(ch);
                for (int i = 0; i < block; ++i)
                {
                    const bool finite = std::isfinite(data[i]);
                    const bool above = finite && std::abs(data[i]) > kCeiling;
                    if (finite)
                        peak = std::max(peak, std::abs(data[i]));
                    if ((!finite || above) && bad + over == 0)
                        firstBad = "; first " + juce::String(data[i]) + " at " + juce::String((int)run.rate) +
                                   " Hz, block " + juce::String(block) + ", program " +
                                   juce::String(instance->getCurrentProgram());
                    bad += finite ? 0 : 1;
                    over += above ? 1 : 0;
                }
            }
            head.advance(block);
            done += block;
            sinceProgram += block;
            total += block;
        }
        instance->releaseResources();
    }
    instance->setPlayHead(nullptr);
    report.check(bad == 0 && over == 0,
                 "stress: " + juce::String(runs.size()) + " runs at 6 rates, " + juce::String(calls) +
                     " blocks, " + juce::String(total) + " samples, " + juce::String(programsPlayed) +
                     " program loads; every sample finite and within " + juce::String(kCeiling, 4) + " (" +
                     juce::String(bad) + " not finite, " + juce::String(over) + " above, peak " +
                     juce::String(peak, 4) + firstBad + ")");
    report.check(programsPlayed >= numPrograms, "stress: every program played in turn (" +
                                                    juce::String(programsPlayed) + " loads of " +
                                                    juce::String(numPrograms) + ")");

    // The state after all that automation restores to the same values in a fresh instance. A
    // program change that came by MIDI changes the plug-in's values behind this host's back, and
    // JUCE's LV2 host never hears of it; so the host hands its values over once more, as a host
    // does when it writes automation back, and the plug-in's state then holds the host's values.
    // A stepped value goes over on its step, as a host's integer control writes it (JUCE's LV2 host
    // would otherwise truncate what lies between steps where the plug-in rounds).
    settle(*instance);
    for (size_t i = 0; i < mapped.size(); ++i)
        mapped[i]->setValue(heldValue(expected[i], mapped[i]->getValue()));
    settle(*instance);
    juce::MemoryBlock blob;
    instance->getStateInformation(blob);
    auto restored = create(manager, description, 48000.0, 512, error);
    if (restored == nullptr)
    {
        report.check(false, "a fresh instance for the stress state: " + error);
        return;
    }
    restored->setStateInformation(blob.getData(), (int)blob.getSize());
    settle(*restored);
    const auto restoredParams = mapParameters(*restored, expected, byId);
    int differ = 0;
    juce::String firstDiffer;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const float want = mapped[i]->getValue();
        const float got = restoredParams[i] != nullptr ? restoredParams[i]->getValue() : -1.0f;
        const int steps = expected[i].getNumSteps();
        const bool same =
            steps > 0 ? std::lround(want * (float)(steps - 1)) == std::lround(got * (float)(steps - 1))
                      : std::abs(want - got) <= 1.0e-4f;
        if (!same && differ++ == 0)
            firstDiffer = "; first " + expected[i].id + ": " + juce::String(got, 6) + ", expected " +
                          juce::String(want, 6);
    }
    report.check(differ == 0, "stress: the state saved afterwards restores all " +
                                  juce::String((int)expected.size()) + " values (" + juce::String(differ) +
                                  " differ" + firstDiffer + ")");
}

/** getText -> getValueForText through the wrapper: within one step for a stepped parameter, within
    1 % of the range for a continuous one. Lists every parameter whose text does not read back. */
void checkTextRoundTrip(juce::AudioPluginInstance& instance, const std::vector<ExpectedParam>& expected,
                        Report& report)
{
    bool byId = false;
    const auto mapped = mapParameters(instance, expected, byId);
    int tried = 0;
    juce::StringArray failing;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        auto* parameter = mapped[i];
        if (parameter == nullptr)
            continue;
        const auto& row = expected[i];
        const int steps = row.getNumSteps();
        std::vector<float> values;
        if (steps > 0)
            for (int k = 0; k < steps; k += std::max(1, steps / 16))
                values.push_back((float)k / (float)(steps - 1));
        else
            values = {0.0f, 0.013f, 0.1f, 0.25f, 0.5f, 0.618f, 0.9f, 0.987f, 1.0f};
        values.push_back(1.0f);
        for (const float v : values)
        {
            ++tried;
            const auto text = parameter->getText(v, 1024);
            const float back = parameter->getValueForText(text);
            const bool ok = steps > 0 ? std::abs(back - v) <= 1.0f / (float)(steps - 1) + 1.0e-5f
                                      : std::abs(toReal(row, back) - toReal(row, v)) <=
                                            0.01f * (row.maxValue - row.minValue);
            if (!ok)
            {
                failing.add(row.id + " (\"" + text + "\" at " + juce::String(v, 3) + " reads back as " +
                            juce::String(back, 3) + ")");
                break;
            }
        }
    }
    report.check(failing.isEmpty(), "text round trip of " + juce::String((int)expected.size()) +
                                        " parameters, " + juce::String(tried) + " values (" +
                                        juce::String(failing.size()) + " do not read back" +
                                        (failing.isEmpty() ? "" : ": " + failing.joinIntoString(", ")) + ")");
}

int checkBundle(juce::AudioPluginFormatManager& manager, juce::AudioPluginFormat& format,
                const juce::File& bundle, const std::vector<ExpectedParam>& expected, juce::int64 seed,
                int& failures)
{
    Report report(format.getName());
    juce::String error;
    auto description = describe(format, bundle, error);
    report.check(description != nullptr,
                 "found " + bundle.getFileName() + (error.isEmpty() ? "" : ": " + error));
    if (description != nullptr)
    {
        auto instance = create(manager, *description, 48000.0, 512, error);
        report.check(instance != nullptr, "created an instance" + (error.isEmpty() ? "" : ": " + error));
        if (instance != nullptr)
        {
            report.check(instance->getName() == "ORVO KESTIL", "named \"" + instance->getName() + "\"");
            checkParameters(*instance, expected, report);
            checkStepsAndDefaults(*instance, expected, report);
            checkBuses(*instance, report);
            checkLatencyAndProcessing(*instance, report);
            checkTextRoundTrip(*instance, expected, report);
            instance.reset();
            checkState(manager, *description, expected, seed, report);
            checkStress(manager, *description, expected, report);
        }
    }
    failures += report.failures;
    return report.checks;
}

int run(const juce::StringArray& args)
{
    juce::String paramsPath, vst3Path, lv2Path;
    // A new draw on every run; the seed is printed, and --seed repeats a failing one.
    auto seed = juce::Time::currentTimeMillis();
    bool editors = false;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (arg == "--editor")
            editors = true;
        else if ((arg == "--params" || arg == "--vst3" || arg == "--lv2") && i + 1 < args.size())
        {
            const auto value = args[++i];
            (arg == "--params" ? paramsPath : arg == "--vst3" ? vst3Path : lv2Path) = value;
        }
        else if (arg == "--seed" && i + 1 < args.size())
        {
            seed = args[++i].getLargeIntValue();
        }
        else
        {
            std::cerr
                << "kestil-hostcheck: bad argument \"" << arg
                << "\"; usage: kestil-hostcheck --params PARAMS.tsv [--vst3 BUNDLE] [--lv2 BUNDLE] [--seed N]"
                << std::endl;
            return 2;
        }
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (editors && (vst3Path.isNotEmpty() || lv2Path.isNotEmpty()))
    {
        // Build systems hand over bundle paths with "..": the formats want them resolved.
        const auto resolve = [&cwd](const juce::String& path)
        {
            if (path.isEmpty())
                return juce::File();
            char* real = realpath(cwd.getChildFile(path).getFullPathName().toRawUTF8(), nullptr);
            const auto file =
                real != nullptr ? juce::File(juce::String::fromUTF8(real)) : cwd.getChildFile(path);
            std::free(real);
            return file;
        };
        return checkEditors(resolve(vst3Path), resolve(lv2Path), describe);
    }
    if (paramsPath.isEmpty() || (vst3Path.isEmpty() && lv2Path.isEmpty()))
    {
        std::cerr << "kestil-hostcheck: needs --params and at least one of --vst3, --lv2" << std::endl;
        return 2;
    }

    std::vector<ExpectedParam> expected;
    juce::String error;
    if (!readExpected(cwd.getChildFile(paramsPath), expected, error))
    {
        std::cerr << "kestil-hostcheck: " << error << std::endl;
        return 2;
    }

    juce::AudioPluginFormatManager manager;
    auto* vst3 = new juce::VST3PluginFormat();
    auto* lv2 = new juce::LV2PluginFormat();
    manager.addFormat(vst3);
    manager.addFormat(lv2);

    int checks = 0, failures = 0;
    if (vst3Path.isNotEmpty())
        checks += checkBundle(manager, *vst3, cwd.getChildFile(vst3Path), expected, seed, failures);
    if (lv2Path.isNotEmpty())
        checks += checkBundle(manager, *lv2, cwd.getChildFile(lv2Path), expected, seed, failures);

    std::cout << (checks - failures) << " passed, " << failures << " failed" << std::endl;
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Hosted plug-ins expect a message thread; this one runs every check synchronously on it.
    orvo::kestil::snapshot::prepareBareDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    return run(args);
}
