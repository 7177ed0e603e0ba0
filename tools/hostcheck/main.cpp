// kestil-hostcheck: loads the built plug-in bundles the way a host does, through JUCE's own hosting
// classes, and checks what a host relies on: parameters, buses, latency, clean output at the usual
// rates and block sizes, and a state that restores.
//
//   kestil-hostcheck --params PARAMS.tsv [--vst3 BUNDLE.vst3] [--lv2 BUNDLE.lv2]
//
// PARAMS.tsv is the output of `kestil-render --list-params`. Exit status 0 when every check passed,
// 1 when one failed, 2 for bad arguments.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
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
        if (fields.size() < 6 || fields[0].getIntValue() != (int)rows.size())
        {
            error = "parameter list line " + juce::String((int)rows.size() + 1) + " is malformed: " + line;
            return false;
        }
        rows.push_back(
            {fields[1], fields[2], fields[3], fields[4].getFloatValue(), fields[5].getFloatValue()});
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
        pumpMessages();
        const int latency = instance.getLatencySamples();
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

/** A normalised value for parameter i that differs from `current` and that the parameter can hold
    exactly (a stepped parameter only holds its steps). */
float pickValue(const ExpectedParam& row, int i, float current)
{
    const int steps = row.getNumSteps();
    if (steps > 0)
    {
        const int now = (int)std::lround(current * (float)(steps - 1));
        int step = (i * 7 + 3) % steps;
        if (step == now)
            step = (step + 1) % steps;
        return (float)step / (float)(steps - 1);
    }
    float v = 0.1f + 0.8f * (float)((i * 37) % 100) / 100.0f;
    if (std::abs(v - current) < 0.1f)
        v = current < 0.5f ? current + 0.3f : current - 0.3f;
    return v;
}

void checkState(juce::AudioPluginFormatManager& manager, const juce::PluginDescription& description,
                const std::vector<ExpectedParam>& expected, Report& report)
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

    std::vector<float> defaults, wanted, got;
    for (int i = 0; i < count; ++i)
    {
        auto* parameter = sourceParams[(size_t)i];
        defaults.push_back(parameter->getValue());
        wanted.push_back(pickValue(expected[(size_t)i], i, defaults.back()));
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(wanted.back());
        parameter->endChangeGesture();
    }

    // A host hands automation to the plug-in with the next block.
    source->setRateAndBufferSizeDetails(48000.0, 512);
    source->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(std::max(2, source->getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;
    source->processBlock(buffer, midi);
    source->releaseResources();
    pumpMessages();

    juce::MemoryBlock blob;
    source->getStateInformation(blob);
    report.check(blob.getSize() > 0,
                 "state saved through the wrapper (" + juce::String((int)blob.getSize()) + " bytes)");

    restored->setStateInformation(blob.getData(), (int)blob.getSize());
    restored->setRateAndBufferSizeDetails(48000.0, 512);
    restored->prepareToPlay(48000.0, 512);
    restored->processBlock(buffer, midi);
    restored->releaseResources();
    pumpMessages();

    int differ = 0, unchanged = 0;
    juce::String firstDiffer;
    for (int i = 0; i < count; ++i)
    {
        const float value = restoredParams[(size_t)i]->getValue();
        if (std::abs(value - wanted[(size_t)i]) > 1.0e-4f)
            if (differ++ == 0)
                firstDiffer = "; first " + expected[(size_t)i].id + ": " + juce::String(value, 6) +
                              ", expected " + juce::String(wanted[(size_t)i], 6);
        if (std::abs(value - defaults[(size_t)i]) <= 1.0e-4f)
            ++unchanged;
    }
    report.check(differ == 0 && unchanged == 0,
                 "a fresh instance restores all " + juce::String(count) + " values (" + juce::String(differ) +
                     " differ" + firstDiffer + "; " + juce::String(unchanged) + " still at their default)");
}

int checkBundle(juce::AudioPluginFormatManager& manager, juce::AudioPluginFormat& format,
                const juce::File& bundle, const std::vector<ExpectedParam>& expected, int& failures)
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
            checkBuses(*instance, report);
            checkLatencyAndProcessing(*instance, report);
            instance.reset();
            checkState(manager, *description, expected, report);
        }
    }
    failures += report.failures;
    return report.checks;
}

int run(const juce::StringArray& args)
{
    juce::String paramsPath, vst3Path, lv2Path;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if ((arg == "--params" || arg == "--vst3" || arg == "--lv2") && i + 1 < args.size())
        {
            const auto value = args[++i];
            (arg == "--params" ? paramsPath : arg == "--vst3" ? vst3Path : lv2Path) = value;
        }
        else
        {
            std::cerr << "kestil-hostcheck: bad argument \"" << arg
                      << "\"; usage: kestil-hostcheck --params PARAMS.tsv [--vst3 BUNDLE] [--lv2 BUNDLE]"
                      << std::endl;
            return 2;
        }
    }
    if (paramsPath.isEmpty() || (vst3Path.isEmpty() && lv2Path.isEmpty()))
    {
        std::cerr << "kestil-hostcheck: needs --params and at least one of --vst3, --lv2" << std::endl;
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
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
        checks += checkBundle(manager, *vst3, cwd.getChildFile(vst3Path), expected, failures);
    if (lv2Path.isNotEmpty())
        checks += checkBundle(manager, *lv2, cwd.getChildFile(lv2Path), expected, failures);

    std::cout << (checks - failures) << " passed, " << failures << " failed" << std::endl;
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Hosted plug-ins expect a message thread; this one runs every check synchronously on it.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    return run(args);
}
