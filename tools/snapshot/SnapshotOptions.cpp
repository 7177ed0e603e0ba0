/*
 * Turns the snapshot tool's arguments into SnapshotOptions, one option at a time, and checks each
 * value as it is read. Every option except help takes exactly one value. Names and numbers are
 * validated here, so an error is caught before any window is built. Factory presets are looked up
 * through the render tool's parser, and parameter ids through the parameter table.
 */
#include "SnapshotOptions.h"

#include "RenderOptions.h"
#include "params/KestilParams.h"

#include <cmath>
#include <cstdlib>

namespace orvo::kestil::snapshot
{

namespace
{
bool parseNumber(const juce::String& text, double& result)
{
    // The whole text must be one finite number: "", "1.5x", "inf" and "nan" are rejected, and
    // `result` is left unchanged on failure. Leading spaces pass because strtod skips them.
    const auto utf8 = text.toStdString();
    if (utf8.empty())
        return false;
    char* end = nullptr;
    const double value = std::strtod(utf8.c_str(), &end);
    if (end == utf8.c_str() || *end != '\0' || !std::isfinite(value))
        return false;
    result = value;
    return true;
}

int findParamIndex(const juce::String& id)
{
    // Exact, case-sensitive match on the parameter id; -1 when none matches.
    for (int i = 0; i < kNumParams; ++i)
        if (getParamSpec(i).id == id)
            return i;
    return -1;
}
} // namespace

juce::String getSnapshotUsage()
{
    return "usage: kestil-snapshot --out FILE.png [--page POOL|LINE|FIELD|MOVE|SPACE] [--line A..F]\n"
           "                       [--skin SPACE|ORVO] [--scale S] [--preset NAME|INDEX] [--state FILE]\n"
           "                       [--set ID=VALUE]... [--change ID=VALUE]... [--undo N]\n"
           "                       [--open random|reset|history|thanks|browser]... [--browse TEXT]\n"
           "                       [--play SECONDS] [--settle MS] [--bounds FILE.tsv] [--tabs N]\n"
           "Writes the window as a PNG at 1000 S x 640 S pixels (S from 0.7 to 1.75).\n"
           "--change makes one named undo step each, as a knob turn would; --undo then undoes N of them.\n"
           "--bounds writes one row per component, depth first: path, x, y, width, height (surface\n"
           "coordinates), visible, style, midiTarget, orvoParam, tooltip (first 80 characters).\n"
           "--browse opens the preset browser and types TEXT into its search.\n"
           "--tabs presses Tab N times (0 to 400) before the picture: the focus ring shows where it stops.\n";
}

bool parseSnapshotOptions(const juce::StringArray& args, SnapshotOptions& options, juce::String& error)
{
    static const juce::StringArray pages{"POOL", "LINE", "FIELD", "MOVE", "SPACE"};
    static const juce::StringArray panels{"random", "reset", "history", "thanks", "browser"};

    for (int i = 0; i < args.size(); ++i)
    {
        const auto arg = args[i];
        // Help returns at once, so later arguments and the required --out are not checked.
        if (arg == "--help" || arg == "-h")
        {
            options.help = true;
            return true;
        }
        static const juce::StringArray withValue{
            "--out",  "--page", "--line",   "--skin",   "--scale", "--preset", "--state", "--set",
            "--open", "--play", "--settle", "--bounds", "--tabs",  "--change", "--undo",  "--browse"};
        if (!withValue.contains(arg))
        {
            error = "unknown argument \"" + arg + "\" (see --help)";
            return false;
        }
        if (i + 1 >= args.size())
        {
            error = arg + " needs a value";
            return false;
        }
        // The value is consumed here, so the loop resumes after it.
        const auto value = args[++i];
        double number = 0.0;

        if (arg == "--out" || arg == "--bounds" || arg == "--state")
        {
            if (value.isEmpty())
            {
                error = arg + " needs a file name";
                return false;
            }
            (arg == "--out"      ? options.outPath
             : arg == "--bounds" ? options.boundsPath
                                 : options.statePath) = value;
        }
        else if (arg == "--page")
        {
            // Case-insensitive; the result is the position in pages, so POOL is 0 and SPACE is 4.
            options.page = pages.indexOf(value.toUpperCase());
            if (options.page < 0)
            {
                error = "--page: \"" + value + "\" is not one of POOL, LINE, FIELD, MOVE, SPACE";
                return false;
            }
        }
        else if (arg == "--line")
        {
            const auto letter = value.toUpperCase();
            if (letter.length() != 1 || letter[0] < 'A' || letter[0] > 'F')
            {
                error = "--line: \"" + value + "\" is not a line A .. F";
                return false;
            }
            // A gives 0 and F gives 5.
            options.line = (int)(letter[0] - 'A');
        }
        else if (arg == "--skin")
        {
            const auto skin = value.toUpperCase();
            if (skin != "SPACE" && skin != "ORVO")
            {
                error = "--skin: \"" + value + "\" is not SPACE or ORVO";
                return false;
            }
            options.skin = skin == "SPACE" ? 1 : 0;
        }
        else if (arg == "--scale")
        {
            if (!parseNumber(value, number) || number < 0.7 || number > 1.75)
            {
                error = "--scale: \"" + value + "\" is not a scale from 0.7 to 1.75";
                return false;
            }
            options.scale = number;
        }
        else if (arg == "--preset")
        {
            options.presetIndex = render::findFactoryPreset(value);
            if (options.presetIndex < 0)
            {
                error = "--preset: no factory preset \"" + value + "\"";
                return false;
            }
        }
        else if (arg == "--set" || arg == "--change")
        {
            const int eq = value.indexOfChar('=');
            // eq > 0 needs a non-empty id before '=': "=3" and text without '=' both give -1. The
            // id is trimmed, the value is not, so a trailing space fails parseNumber.
            const int index = eq > 0 ? findParamIndex(value.substring(0, eq).trim()) : -1;
            if (index < 0 || !parseNumber(value.substring(eq + 1), number))
            {
                error = arg + ": \"" + value + "\" is not ID=VALUE with a known parameter id";
                return false;
            }
            (arg == "--set" ? options.sets : options.changes).emplace_back(index, (float)number);
        }
        else if (arg == "--undo")
        {
            // Whole numbers only: "3.0" passes as 3, "2.5" fails.
            if (!parseNumber(value, number) || number < 0.0 || number > 1000.0 ||
                number != std::floor(number))
            {
                error = "--undo: \"" + value + "\" is not a whole number of steps from 0 to 1000";
                return false;
            }
            options.undos = (int)number;
        }
        else if (arg == "--open")
        {
            if (!panels.contains(value))
            {
                error = "--open: \"" + value + "\" is not random, reset, history, thanks or browser";
                return false;
            }
            // Repeats are kept, whereas --browse adds the browser only if it is not already
            // listed.
            options.open.add(value);
        }
        else if (arg == "--browse")
        {
            options.browse = value;
            options.open.addIfNotAlreadyThere("browser");
        }
        else if (arg == "--play")
        {
            if (!parseNumber(value, number) || number < 0.0 || number > 600.0)
            {
                error = "--play: \"" + value + "\" is not a number of seconds from 0 to 600";
                return false;
            }
            options.playSeconds = number;
        }
        else if (arg == "--settle")
        {
            if (!parseNumber(value, number) || number < 0.0 || number > 60000.0 ||
                number != std::floor(number))
            {
                error = "--settle: \"" + value + "\" is not a whole number of milliseconds from 0 to 60000";
                return false;
            }
            options.settleMs = (int)number;
        }
        else if (arg == "--tabs")
        {
            if (!parseNumber(value, number) || number < 0.0 || number > 400.0 || number != std::floor(number))
            {
                error = "--tabs: \"" + value + "\" is not a whole number from 0 to 400";
                return false;
            }
            options.tabs = (int)number;
        }
    }
    // Checked after the loop because --out may appear anywhere among the arguments.
    if (options.outPath.isEmpty())
    {
        error = "--out FILE.png is required";
        return false;
    }
    return true;
}

} // namespace orvo::kestil::snapshot
