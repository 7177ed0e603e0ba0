/*
 * Parses the arguments, printing an error with exit status 2 or the usage with status 0. Otherwise
 * it prepares the display, starts JUCE's GUI, runs the snapshot and returns its status.
 */
#include "BareDisplay.h"
#include "SnapshotRun.h"

#include <iostream>

int main(int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    orvo::kestil::snapshot::SnapshotOptions options;
    juce::String error;
    if (!orvo::kestil::snapshot::parseSnapshotOptions(args, options, error))
    {
        std::cerr << "kestil-snapshot: " << error << std::endl;
        return 2;
    }
    if (options.help)
    {
        std::cout << orvo::kestil::snapshot::getSnapshotUsage();
        return 0;
    }

    // Called before JUCE's GUI initialiser is constructed, keeping that order.
    orvo::kestil::snapshot::prepareBareDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    const int status = orvo::kestil::snapshot::runSnapshot(options, error);
    if (status != 0)
        std::cerr << "kestil-snapshot: " << error << std::endl;
    return status;
}
