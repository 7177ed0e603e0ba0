// kestil-render: plays the instrument offline, the way a host does, into a float WAV file.

#include "HostRun.h"
#include "RenderOptions.h"
#include "processor/OrvoKestilProcessor.h"
#include "sound/FactoryBank.h"
#include "sound/Randomizer.h"
#include "sound/TuningExport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <iostream>

namespace
{
using namespace orvo::kestil;

// Status 2 means the command line or its input files were rejected before anything was written;
// status 1 means a later step failed; 0 is success.
constexpr int kBadArguments = 2;
constexpr int kFailed = 1;

/** The shortest text that reads back as the same float. */
juce::String numberText(float value)
{
    // Tries 6 to 9 significant digits and keeps the first text that strtof reads back as the same
    // float; 9 digits are always enough for a float. For example, 0.1f already reads back exactly
    // as "0.1" at 6 digits.
    char text[32] = {};
    for (int digits = 6; digits <= 9; ++digits)
    {
        std::snprintf(text, sizeof(text), "%.*g", digits, (double)value);
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return text;
}

const char* kindName(ParamKind kind)
{
    switch (kind)
    {
    case ParamKind::Float:
        return "float";
    case ParamKind::Int:
        return "int";
    case ParamKind::Bool:
        return "bool";
    case ParamKind::Choice:
        return "choice";
    }
    // Reached only for a value outside the four enumerators, so the function always returns some
    // text.
    return "float";
}

void listParams()
{
    // One tab-separated row per parameter, in index order; the numbers go through numberText so a
    // reader parses back the exact floats.
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& row = getParamSpec(i);
        juce::StringArray fields{juce::String(i),
                                 row.id,
                                 row.name,
                                 kindName(row.kind),
                                 numberText(row.minValue),
                                 numberText(row.maxValue),
                                 numberText(row.defaultValue),
                                 numberText(row.centre),
                                 row.unit,
                                 row.choices.joinIntoString("|")};
        std::cout << fields.joinIntoString("\t") << '\n';
    }
}

void listPresets()
{
    const auto& bank = getFactoryPresets();
    // The index printed here is the plain-digit form that a preset option accepts.
    for (size_t i = 0; i < bank.size(); ++i)
        std::cout << juce::String((int)i) << '\t' << bank[i].name << '\t' << bank[i].category << '\n';
}

int fail(int status, const juce::String& message)
{
    // std::endl flushes the line; the status is returned so that callers can write `return
    // fail(...)`.
    std::cerr << "kestil-render: " << message << std::endl;
    return status;
}

int run(const juce::StringArray& args)
{
    render::RenderOptions options;
    juce::String error;
    if (!render::parseRenderOptions(args, options, error))
        return fail(kBadArguments, error);
    // The informational options are checked in a fixed order (help, version, parameter list,
    // preset list); the first one set wins, and none of them loads input files.
    if (options.help)
    {
        std::cout << render::getUsageText();
        return 0;
    }
    if (options.version)
    {
        std::cout << "kestil-render " << KESTIL_VERSION << '\n';
        return 0;
    }
    if (options.listParams)
    {
        listParams();
        return 0;
    }
    if (options.listPresets)
    {
        listPresets();
        return 0;
    }

    render::RenderInputs inputs;
    // Inputs are loaded and checked before the output is opened, so a bad input file ends with
    // status 2 and leaves no WAV behind.
    if (!render::loadRenderInputs(options, inputs, error))
        return fail(kBadArguments, error);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // Returns an empty string when --export-tuning is absent or the files were written, otherwise
    // the writer's reason prefixed with the option name; the base path is resolved against the
    // working directory.
    auto exportTuning = [&](OrvoKestilProcessor& p)
    {
        if (options.exportTuningBase.isEmpty())
            return juce::String();
        const auto why =
            writeTuningFiles(cwd.getChildFile(options.exportTuningBase), p.getValuesInForce(), p.getScale());
        return why.isEmpty() ? why : "--export-tuning: " + why;
    };
    auto loadTuning = [&](OrvoKestilProcessor& p)
    {
        // The hook holds the processor and inputs by reference, so both must outlive the host
        // call; the scale is loaded only when --tuning was given.
        return [&p, &inputs]
        {
            if (inputs.tuning.has_value())
                p.loadScale(*inputs.tuning);
        };
    };
    if (options.outPath.isEmpty())
    {
        // Only the pair: the sound is set up as for a render, and nothing is rendered.
        auto processor = std::make_unique<OrvoKestilProcessor>();
        render::HostHooks hooks;
        hooks.userPreset = [&](const juce::File& file) { return processor->loadUserPreset(file); };
        hooks.tuning = loadTuning(*processor);
        if (!render::applySound(*processor, options, inputs, hooks, error))
            return fail(kFailed, error);
        if (const auto why = exportTuning(*processor); why.isNotEmpty())
            return fail(kFailed, why);
        return 0;
    }
    const juce::File outFile = cwd.getChildFile(options.outPath);

    // The WAV is written beside its target and moved into place only once complete.
    juce::TemporaryFile temp(outFile);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr)
            return fail(kFailed, "cannot write " + outFile.getFullPathName());
        juce::WavAudioFormat wav;
        // Stereo, 32-bit samples at the requested rate, with no metadata.
        writer.reset(wav.createWriterFor(stream.get(), options.sampleRate, 2, 32, {}, 0));
        if (writer == nullptr)
            return fail(kFailed, "cannot create a WAV writer");
        stream.release(); // now owned by the writer
    }

    auto processor = std::make_unique<OrvoKestilProcessor>();
    render::RenderResult result;
    render::HostHooks hooks;
    // Each scheduled strike is handed to the engine by storing its velocity in pendingStrike.
    hooks.strike = [&](float velocity) { processor->engine.pendingStrike.store(velocity); };
    hooks.sink = [&](const juce::AudioBuffer<float>& block, int n)
    { return writer->writeFromAudioSampleBuffer(block, 0, n); };
    hooks.userPreset = [&](const juce::File& file) { return processor->loadUserPreset(file); };
    hooks.tuning = loadTuning(*processor);
    // A learned RANDOM is rolled as an open editor with its dock closed rolls it, from a fixed seed
    // so that the same command renders the same file.
    juce::Random rolls(5107);
    // Runs the processor's timer work, then serves at most one pending RANDOM request per tick: it
    // clears the flag and rerolls the four named parts at 0.6, passing the scale's places only
    // when a scale is loaded.
    hooks.timer = [&]
    {
        processor->runTimerWork();
        if (!processor->randomRequested)
            return;
        processor->randomRequested = false;
        juce::String description;
        const auto scale = processor->getScale();
        const auto places = scale.places();
        const auto rolled =
            randomizeParts(processor->getCurrentValues(), {"FIELD", "LINES", "SHAPE", "FILTER"}, 0.6f, rolls,
                           description, scale.isLoaded() ? &places : nullptr);
        processor->applyRandom(rolled, description);
    };
    const bool rendered = render::runHost(*processor, options, inputs, hooks, result, error);

    // The writer is flushed and destroyed before the result is checked, which closes the stream it
    // owns; only after that can the temporary file replace the target. On failure the temporary
    // file is discarded and the target is left untouched.
    const bool flushed = writer->flush();
    writer.reset();
    if (!rendered)
        return fail(kFailed, error);
    if (!flushed || !temp.overwriteTargetFileWithTemporary())
        return fail(kFailed, "cannot write " + outFile.getFullPathName());

    // The state is saved after the render, so it holds the sound as the render left it, including
    // any rolled RANDOM.
    if (options.saveStatePath.isNotEmpty())
    {
        juce::MemoryBlock blob;
        processor->getStateInformation(blob);
        const auto stateFile = cwd.getChildFile(options.saveStatePath);
        if (!stateFile.replaceWithData(blob.getData(), blob.getSize()))
            return fail(kFailed, "cannot write " + stateFile.getFullPathName());
    }

    if (const auto why = exportTuning(*processor); why.isNotEmpty())
        return fail(kFailed, why);

    const double seconds = (double)result.samples / options.sampleRate;
    // For example, 10 s rendered in 0.5 s of wall time prints 20.0x; zero wall time prints 0.0x. A
    // silent peak is shown as -200 dBFS instead of minus infinity.
    const double factor = result.wallSeconds > 0.0 ? seconds / result.wallSeconds : 0.0;
    const double peakDb = juce::Decibels::gainToDecibels((double)result.peak, -200.0);
    std::cout << juce::String::formatted("rendered %.3f s at %.0f Hz in %.3f s wall, %.1fx realtime, "
                                         "peak %.6f (%.2f dBFS)",
                                         seconds, options.sampleRate, result.wallSeconds, factor,
                                         (double)result.peak, peakDb)
              << std::endl;

    // The WAV has already been written and the summary printed; non-finite samples only turn the
    // exit status into 1.
    if (result.nonFiniteSamples > 0)
        return fail(kFailed, "the output holds " + juce::String(result.nonFiniteSamples) +
                                 " samples that are not finite numbers");
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // The processor's timer and parameter state need JUCE's message machinery.
    juce::ScopedJuceInitialiser_GUI juce;
    // argv[0] is skipped; each argument is read as UTF-8.
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    return run(args);
}
