/*
 * Turns the render tool's command-line arguments into RenderOptions, then reads and checks the
 * files those options name into RenderInputs. parseRenderOptions runs first and checks only the
 * text: numbers, ranges, parameter ids, preset names and which options may be combined.
 * loadRenderInputs runs after it and touches the disk: it checks that output folders exist,
 * validates the state XML, converts a MIDI file to timestamps in seconds, checks the user preset's
 * root tag and reads the Scala tuning. Every failure leaves a message in `error` and returns
 * false; relative paths are resolved against the current working directory.
 */
#include "RenderOptions.h"

#include "params/KestilParams.h"
#include "processor/SafeXml.h"
#include "processor/ScalaFile.h"
#include "sound/FactoryBank.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>

namespace orvo::kestil::render
{
namespace
{
// Sanity limits: beyond these a render is a typing mistake, and a huge block or rate would allocate
// more than the machine has.
constexpr double kMinRate = 1000.0;
// With kMaxSeconds, this bounds a render to about 6.6e10 samples, well inside juce::int64.
constexpr double kMaxRate = 768000.0;
// --block is accepted only as a whole number from 1 up to this.
constexpr int kMaxBlock = 65536;
// One day of audio.
constexpr double kMaxSeconds = 86400.0;
constexpr double kMaxBpm = 999.0;

/** The whole text as a finite number; "1e3" and "-0.5" pass, "12abc", "nan" and "" do not. */
bool parseNumber(const juce::String& text, double& result)
{
    // Surrounding whitespace is allowed, so " 2.5 " parses as 2.5.
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;
    const char* begin = trimmed.toRawUTF8();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // end == begin catches text with no number at all, *end catches trailing characters, and
    // isfinite rejects "inf" and overflowing text such as "1e999".
    if (end == begin || *end != '\0' || !std::isfinite(value))
        return false;
    result = value;
    return true;
}

int findParamIndex(const juce::String& id)
{
    // Linear search over the parameter table; -1 when no spec has this exact id.
    for (int i = 0; i < kNumParams; ++i)
        if (getParamSpec(i).id == id)
            return i;
    return -1;
}

bool parseSetting(const juce::String& text, ParamSetting& setting, juce::String& error)
{
    const int eq = text.indexOfChar('=');
    // eq <= 0 rejects both a missing '=' and an empty id as in "=5".
    if (eq <= 0)
    {
        error = "--set needs ID=VALUE, got \"" + text + "\"";
        return false;
    }
    // The id is trimmed here; the value text is trimmed later by parseNumber.
    const auto id = text.substring(0, eq).trim();
    const auto valueText = text.substring(eq + 1);
    const int index = findParamIndex(id);
    if (index < 0)
    {
        error = "--set: unknown parameter id \"" + id + "\" (see --list-params)";
        return false;
    }
    double value = 0.0;
    if (!parseNumber(valueText, value))
    {
        error = "--set " + id + ": \"" + valueText + "\" is not a number";
        return false;
    }
    // No range check here: the value is in real units and goes unchanged to setParameterAsHost.
    setting.index = index;
    setting.value = (float)value;
    return true;
}

bool parseStrike(const juce::String& text, Strike& strike, juce::String& error)
{
    // Splits at the first colon; "1.5:0.8" is 1.5 s at velocity 0.8.
    const int colon = text.indexOfChar(':');
    double seconds = 0.0, velocity = 0.0;
    // colon <= 0 rejects a missing colon and an empty time such as ":0.8".
    if (colon <= 0 || !parseNumber(text.substring(0, colon), seconds) ||
        !parseNumber(text.substring(colon + 1), velocity))
    {
        error = "--strike needs SECONDS:VELOCITY as numbers, got \"" + text + "\"";
        return false;
    }
    if (seconds < 0.0)
    {
        error = "--strike: time " + text.substring(0, colon) + " is negative";
        return false;
    }
    // A negative velocity is the engine's "no strike" and would be silently lost.
    if (velocity < 0.0 || velocity > 1.0)
    {
        error = "--strike: velocity " + text.substring(colon + 1) + " is outside 0 .. 1";
        return false;
    }
    strike.seconds = seconds;
    strike.velocity = (float)velocity;
    return true;
}

bool checkFolderFor(const juce::String& option, const juce::String& path, juce::String& error)
{
    // getChildFile keeps an absolute path as it is and joins a relative one to the working
    // directory.
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    if (file.isDirectory())
    {
        error = option + ": " + path + " is a folder";
        return false;
    }
    // Only the folder has to exist; the file itself is created later by whatever writes it.
    if (!file.getParentDirectory().isDirectory())
    {
        error = option + ": folder " + file.getParentDirectory().getFullPathName() + " does not exist";
        return false;
    }
    return true;
}

bool readWholeFile(const juce::String& option, const juce::String& path, juce::MemoryBlock& data,
                   juce::String& error)
{
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    // existsAsFile is false for folders too, so a folder path is reported as no such file.
    if (!file.existsAsFile())
    {
        error = option + ": no such file " + path;
        return false;
    }
    if (!file.loadFileAsData(data))
    {
        error = option + ": cannot read " + path;
        return false;
    }
    return true;
}
} // namespace

juce::int64 RenderOptions::getTotalSamples() const
{
    // At least one sample, so even a tiny --seconds renders something; 10 s at 48000 Hz gives
    // 480000.
    return std::max<juce::int64>(1, (juce::int64)std::llround(seconds * sampleRate));
}

bool parseRenderOptions(const juce::StringArray& args, RenderOptions& options, juce::String& error)
{
    // Starts from the defaults on each call, so nothing from a previous parse remains.
    options = RenderOptions{};
    // The four listing and info flags leave this false; every other option, --playing included,
    // sets it.
    bool hasOtherOptions = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (arg == "--list-params")
        {
            options.listParams = true;
            continue;
        }
        if (arg == "--list-presets")
        {
            options.listPresets = true;
            continue;
        }
        if (arg == "--help" || arg == "-h")
        {
            options.help = true;
            continue;
        }
        if (arg == "--version")
        {
            options.version = true;
            continue;
        }
        hasOtherOptions = true;
        if (arg == "--playing")
        {
            options.playing = true;
            continue;
        }

        static const juce::StringArray withValue{"--out",    "--seconds",      "--rate",   "--block",
                                                 "--bpm",    "--set",          "--state",  "--save-state",
                                                 "--midi",   "--strike",       "--preset", "--user-preset",
                                                 "--tuning", "--export-tuning"};
        if (!withValue.contains(arg))
        {
            error = "unknown option \"" + arg + "\" (see --help)";
            return false;
        }
        // The next argument is taken as the value even if it begins with "--", so "--out
        // --seconds" names a file called "--seconds".
        if (i + 1 >= args.size())
        {
            error = arg + " needs a value";
            return false;
        }
        const auto value = args[++i];

        // Rejects zero and negatives before the range test, so a lowest of 0.0 still means
        // strictly above zero.
        auto number = [&](double& result, double lowest, double highest, bool integral)
        {
            double v = 0.0;
            if (!parseNumber(value, v))
            {
                error = arg + ": \"" + value + "\" is not a number";
                return false;
            }
            if (v <= 0.0)
            {
                error = arg + " must be above zero, got " + value;
                return false;
            }
            // For --block only: "512.0" passes, "512.5" does not.
            if (integral && v != std::floor(v))
            {
                error = arg + " must be a whole number, got " + value;
                return false;
            }
            if (v < lowest || v > highest)
            {
                error = arg + " must be within " + juce::String(lowest) + " .. " + juce::String(highest) +
                        ", got " + value;
                return false;
            }
            result = v;
            return true;
        };

        // Path options keep their raw text; a repeated option overwrites, while --set and --strike
        // accumulate.
        if (arg == "--out")
            options.outPath = value;
        else if (arg == "--state")
            options.statePath = value;
        else if (arg == "--save-state")
            options.saveStatePath = value;
        else if (arg == "--midi")
            options.midiPath = value;
        else if (arg == "--user-preset")
            options.userPresetPath = value;
        else if (arg == "--tuning")
            options.tuningPath = value;
        else if (arg == "--export-tuning")
            options.exportTuningBase = value;
        else if (arg == "--preset")
        {
            // Stores the found index, so a later --preset replaces an earlier one.
            options.presetIndex = findFactoryPreset(value);
            if (options.presetIndex < 0)
            {
                error = "--preset: no factory preset \"" + value + "\" (a name as listed, or an index 0 .. " +
                        juce::String((int)getFactoryPresets().size() - 1) + ")";
                return false;
            }
        }
        else if (arg == "--seconds")
        {
            if (!number(options.seconds, 0.0, kMaxSeconds, false))
                return false;
        }
        else if (arg == "--rate")
        {
            if (!number(options.sampleRate, kMinRate, kMaxRate, false))
                return false;
        }
        else if (arg == "--block")
        {
            double block = 0.0;
            if (!number(block, 1.0, (double)kMaxBlock, true))
                return false;
            // Exact, because the value was checked as a whole number no larger than kMaxBlock.
            options.blockSize = (int)block;
        }
        else if (arg == "--bpm")
        {
            if (!number(options.bpm, 0.0, kMaxBpm, false))
                return false;
        }
        else if (arg == "--set")
        {
            ParamSetting setting;
            if (!parseSetting(value, setting, error))
                return false;
            options.settings.push_back(setting);
        }
        else if (arg == "--strike")
        {
            Strike strike;
            if (!parseStrike(value, strike, error))
                return false;
            options.strikes.push_back(strike);
        }
        // Checked after the assignment, so an all-whitespace file name fails even though it was
        // stored.
        if ((arg == "--out" || arg == "--state" || arg == "--save-state" || arg == "--midi" ||
             arg == "--user-preset" || arg == "--tuning" || arg == "--export-tuning") &&
            value.trim().isEmpty())
        {
            error = arg + " needs a file name";
            return false;
        }
    }

    // Help and version return before every combination check below, even when other options were
    // given.
    if (options.help || options.version)
        return true;
    if (options.listParams && options.listPresets)
    {
        error = "--list-params and --list-presets cannot be combined";
        return false;
    }
    // A listing mode must stand alone: "--list-params --rate 44100" fails.
    if (options.listParams || options.listPresets)
    {
        if (hasOtherOptions)
        {
            error = juce::String(options.listParams ? "--list-params" : "--list-presets") +
                    " takes no other options";
            return false;
        }
        return true;
    }
    // A user preset replaces every value, so a factory preset before it would be silently lost.
    if (options.presetIndex >= 0 && options.userPresetPath.isNotEmpty())
    {
        error = "--preset and --user-preset cannot be combined";
        return false;
    }
    // --export-tuning alone is a complete run, with nothing rendered.
    if (options.outPath.isEmpty() && options.exportTuningBase.isEmpty())
    {
        error = "--out FILE.wav (or --export-tuning BASE) is required";
        return false;
    }
    // Uses the rounded sample count, not the raw --seconds, so a strike must fall before the last
    // rendered sample's time plus one sample.
    const double length = (double)options.getTotalSamples() / options.sampleRate;
    for (const auto& strike : options.strikes)
        if (strike.seconds >= length)
        {
            error = "--strike at " + juce::String(strike.seconds) + " s is past the end of the " +
                    juce::String(options.seconds) + " s render";
            return false;
        }
    return true;
}

int findFactoryPreset(const juce::String& text)
{
    const auto& bank = getFactoryPresets();
    // Exact names are tried before indices, so a preset whose name is made of digits is found by
    // name first.
    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].name == text)
            return (int)i;
    // Plain digits only: "-1", "1.5", "1e1" and " 3" are not indices.
    if (text.isEmpty() || !text.containsOnly("0123456789") || text.length() > 6)
        return -1;
    const int index = text.getIntValue();
    // An index beyond the bank gives -1, the same as an unknown name.
    return index < (int)bank.size() ? index : -1;
}

juce::MidiMessageSequence midiFileToSeconds(const juce::MidiFile& file, double fallbackBpm)
{
    juce::MidiMessageSequence tempos;
    file.findAllTempoEvents(tempos);
    // A positive format is ticks per quarter note; zero or negative is a frame-based (SMPTE)
    // clock.
    const short format = file.getTimeFormat();

    // The file's own tempo map (or its frame-based clock) decides when it has one; a file with
    // neither plays at the tempo the render was given.
    juce::MidiFile timed(file);
    const bool useFileClock = tempos.getNumEvents() > 0 || format <= 0;
    if (useFileClock)
        timed.convertTimestampTicksToSeconds();
    // For example, at 120 BPM and 480 ticks per quarter: 60 / (120 × 480) ≈ 0.00104 s per tick.
    // The tempo is clamped to at least 1 BPM.
    const double secondsPerTick = format > 0 ? 60.0 / (std::max(1.0, fallbackBpm) * format) : 0.0;

    juce::MidiMessageSequence result;
    for (int t = 0; t < timed.getNumTracks(); ++t)
    {
        const auto* track = timed.getTrack(t);
        for (const auto* holder : *track)
        {
            // Meta events, tempo changes included, are dropped; their effect is already in the
            // timestamps.
            if (holder->message.isMetaEvent())
                continue;
            auto message = holder->message;
            if (!useFileClock)
                message.setTimeStamp(message.getTimeStamp() * secondsPerTick);
            // Every track is merged into one sequence, which runHost reads in time order.
            result.addEvent(message);
        }
    }
    return result;
}

bool loadRenderInputs(const RenderOptions& options, RenderInputs& inputs, juce::String& error)
{
    inputs = RenderInputs{};
    // Output folders are checked before any input is read, so a wrong --out path fails without
    // loading anything.
    if (options.outPath.isNotEmpty() && !checkFolderFor("--out", options.outPath, error))
        return false;
    if (options.exportTuningBase.isNotEmpty() &&
        !checkFolderFor("--export-tuning", options.exportTuningBase, error))
        return false;
    if (options.saveStatePath.isNotEmpty() && !checkFolderFor("--save-state", options.saveStatePath, error))
        return false;

    if (options.statePath.isNotEmpty())
    {
        if (!readWholeFile("--state", options.statePath, inputs.state, error))
            return false;
        // The same guarded reader the instrument uses: JUCE's own would crash on deeply nested text.
        if (inputs.state.getSize() > (size_t)std::numeric_limits<int>::max() ||
            orvo::parseXmlBlob(inputs.state.getData(), (int)inputs.state.getSize()) == nullptr)
        {
            error = "--state: " + options.statePath + " is not a saved state";
            return false;
        }
    }

    if (options.midiPath.isNotEmpty())
    {
        juce::MemoryBlock data;
        if (!readWholeFile("--midi", options.midiPath, data, error))
            return false;
        // false: the stream reads the block in place without copying it.
        juce::MemoryInputStream stream(data, false);
        juce::MidiFile file;
        if (!file.readFrom(stream))
        {
            error = "--midi: " + options.midiPath + " is not a standard MIDI file";
            return false;
        }
        // Uses --bpm only when the file has neither a tempo map nor a frame-based clock.
        inputs.midi = midiFileToSeconds(file, options.bpm);
    }

    if (options.userPresetPath.isNotEmpty())
    {
        juce::MemoryBlock data;
        if (!readWholeFile("--user-preset", options.userPresetPath, data, error))
            return false;
        // The processor ignores a file it cannot take; here that is a mistake worth stopping for.
        const auto xml = orvo::parseXmlText(data.getData(), data.getSize());
        // Only the root tag is checked here; the hook decides whether the processor takes the
        // contents.
        if (xml == nullptr || !xml->hasTagName("ORVO_KESTIL"))
        {
            error = "--user-preset: " + options.userPresetPath + " is not a preset file";
            return false;
        }
        // The resolved file is stored, not the data, because the user preset hook is given a file.
        inputs.userPreset = juce::File::getCurrentWorkingDirectory().getChildFile(options.userPresetPath);
    }

    if (options.tuningPath.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(options.tuningPath);
        if (!file.existsAsFile())
        {
            error = "--tuning: no such file " + options.tuningPath;
            return false;
        }
        // The reader reports a failure through an empty scale and a message in reading.error.
        auto reading = orvo::readScalaFile(file);
        if (!reading.scale.has_value())
        {
            error = "--tuning: " + options.tuningPath + ", " + reading.error;
            return false;
        }
        inputs.tuning = std::move(reading.scale);
    }
    return true;
}

juce::String getUsageText()
{
    // Only builds the text; printing it and the exit status are up to the caller.
    return "usage: kestil-render --out FILE.wav [--seconds S] [--rate HZ] [--block N] [--bpm BPM]\n"
           "                     [--playing] [--set ID=VALUE]... [--state FILE] [--save-state FILE]\n"
           "                     [--midi FILE.mid] [--strike SECONDS:VELOCITY]...\n"
           "                     [--preset NAME|INDEX | --user-preset FILE] [--tuning FILE.scl]\n"
           "                     [--export-tuning BASE]\n"
           "       kestil-render --list-params | --list-presets | --version | --help\n"
           "\n"
           "Renders the instrument as a host would and writes a 32-bit float stereo WAV.\n"
           "Defaults: 10 s, 48000 Hz, blocks of 512, 120 BPM, transport stopped.\n"
           "  --set ID=VALUE     a parameter in real units (Hz, seconds, choice index, 0/1)\n"
           "  --state FILE       a saved host state to restore before rendering\n"
           "  --save-state FILE  writes the host state after rendering\n"
           "  --midi FILE.mid    plays the file's events at their times (its tempo, else --bpm)\n"
           "  --strike S:V       a pool strike of velocity V (0 .. 1) at S seconds\n"
           "  --preset P         a factory preset by its exact name or its index (0 .. 66)\n"
           "  --user-preset FILE a saved .orvokestil preset\n"
           "                     (either preset comes after --state and before the --set values)\n"
           "  --tuning FILE.scl  loads a Scala scale as the SCALE ratio set (after the presets)\n"
           "  --export-tuning B  writes B.scl and B.kbm: the field as a Scala-aware synth plays it\n"
           "                     (LATTICE keys); without --out nothing is rendered\n"
           "  --list-params      one line per parameter: index, id, name, kind, range, default, unit, "
           "choices\n"
           "  --list-presets     one line per factory preset: index, name, category (tab-separated)\n"
           "  --playing          runs the transport from position 0 at --bpm\n"
           "  --version          prints the program's name and version\n"
           "  --help, -h         prints this text\n"
           "Exit status: 0 done, 1 failed while rendering or writing, 2 bad arguments.\n";
}

} // namespace orvo::kestil::render
