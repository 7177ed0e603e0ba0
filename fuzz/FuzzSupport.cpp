/*
 * Sets up one JUCE session per process, with a fresh temporary folder standing in as the user
 * music folder, and offers the checks the fuzz targets share. A target calls initialise from its
 * libFuzzer init hook, builds processors through makeProcessor, and after each render or restore
 * calls the check helpers. Each helper ends the process through require on the first broken
 * invariant.
 */
#include "FuzzSupport.h"

#include "processor/UserFolder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fuzzing
{
namespace
{
struct Session
{
    Session()
    {
        // A random 64-bit suffix in hex gives each process its own folder, so runs side by side do
        // not read each other's map or presets.
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("kestil-fuzz-" + juce::String::toHexString(juce::Random().nextInt64()));
        folder.createDirectory();
        // Set before any processor is built, so everything a processor writes to the music folder
        // lands here.
        orvo::setUserMusicFolder(folder);
        // The handler reaches the same never-deleted session, so the folder is still known when it
        // is removed at exit.
        std::atexit([] { session().folder.deleteRecursively(); });
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder;

    // Never destroyed: JUCE's own statics go first at exit, and shutting JUCE down after them
    // frees what is already gone.
    static Session& session()
    {
        static auto* s = new Session;
        return *s;
    }
};

Session& session()
{
    return Session::session();
}
} // namespace

void startJuce()
{
    session();
}

juce::File musicFolder()
{
    return session().folder;
}

std::unique_ptr<OrvoKestilProcessor> makeProcessor(double sampleRate, int blockSize)
{
    // The session must exist before the processor is constructed.
    startJuce();
    auto p = std::make_unique<OrvoKestilProcessor>();
    p->setRateAndBufferSizeDetails(sampleRate, blockSize);
    p->prepareToPlay(sampleRate, blockSize);
    return p;
}

void require(bool ok, const char* what)
{
    if (ok)
        return;
    std::fprintf(stderr, "fuzz: broken invariant: %s\n", what);
    std::abort();
}

void checkValues(OrvoKestilProcessor& p)
{
    const auto v = p.getCurrentValues();
    for (int i = 0; i < orvo::kestil::kNumParams; ++i)
    {
        const auto& row = orvo::kestil::getParamSpec(i);
        const float x = v[(size_t)i];
        // Example: a range of 0 to 1 allows 1e-4 either side; a range of 0 to 20000 allows 2.0.
        const float slack = 1.0e-4f * std::max(1.0f, row.maxValue - row.minValue);
        require(std::isfinite(x), "parameter is not a finite number");
        require(x >= row.minValue - slack && x <= row.maxValue + slack, "parameter out of its range");
    }
}

void checkStepLocks(OrvoKestilProcessor& p)
{
    for (int line = 0; line < orvo::kestil::kNumLines; ++line)
        for (int step = 0; step < orvo::kestil::KestilEngine::stepsPerRing; ++step)
        {
            const int ratio = p.getStepRatio(line, step);
            const float level = p.getStepLevel(line, step);
            require(ratio >= -12 && ratio <= 12, "step ratio lock out of range");
            require(std::isfinite(level) && level >= 0.0f && level <= 1.0f, "step level lock out of range");
        }
}

void renderAndCheck(OrvoKestilProcessor& p, juce::MidiBuffer& midi, int numSamples)
{
    // Two channels, cleared, so every sample checked below is one the processor wrote or left at
    // zero.
    juce::AudioBuffer<float> buffer(2, numSamples);
    buffer.clear();
    p.processBlock(buffer, midi);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < numSamples; ++i)
            require(std::isfinite(buffer.getSample(c, i)), "output sample is not a finite number");
}

void playChord(OrvoKestilProcessor& p, int numSamples)
{
    juce::MidiBuffer midi;
    for (int note : {48, 55, 64})
        midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)100), 0);
    renderAndCheck(p, midi, numSamples);
}

int initialise(void (*writeSeeds)(const juce::File& dir))
{
    startJuce();
    // With the variable set, the seeds are written and the process exits, so no fuzzing happens in
    // that run.
    if (const char* dir = std::getenv("KESTIL_FUZZ_WRITE_SEEDS"))
    {
        writeSeeds(juce::File(juce::String(dir)));
        std::exit(0);
    }
    return 0;
}

} // namespace fuzzing
