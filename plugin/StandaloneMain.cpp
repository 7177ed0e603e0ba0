// The Standalone app's entry point: JUCE's own app, after the few options a shell user expects. They are
// answered before anything opens a display, so that they work in a terminal without one.

#include <juce_events/juce_events.h>

#include <cstring>
#include <iostream>

juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
const char* const kUsage =
    "usage: orvo-kestil [--help | --version]\n"
    "\n"
    "ORVO KESTIL, the drone and texture instrument, as a program of its own: it plays through the\n"
    "sound card and takes notes from the MIDI inputs chosen in its Options (audio and MIDI settings).\n"
    "The same instrument loads in hosts as VST3 and LV2; kestil-render plays it without a window.\n"
    "  --version   prints the program's name and version\n"
    "  --help, -h  prints this text\n"
    "Exit status: 0 done, 2 an unknown option.\n";
}

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            std::cout << kUsage;
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0)
        {
            std::cout << "orvo-kestil " << JucePlugin_VersionString << '\n';
            return 0;
        }
        // Anything else that looks like an option is a mistake; plain words are left to the app.
        if (argv[i][0] == '-')
        {
            std::cerr << "orvo-kestil: unknown option \"" << argv[i] << "\" (see --help)\n";
            return 2;
        }
    }
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
