#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "engine/Scale.h"

#include <optional>

#include <vector>

namespace orvo::kestil::render
{

/** One `--set ID=VALUE`: a parameter index and its value in real units. */
struct ParamSetting
{
    int index = 0;
    float value = 0.0f;
};

/** One `--strike SECONDS:VELOCITY`: a pool strike asked for at a time. */
struct Strike
{
    double seconds = 0.0;
    float velocity = 0.0f;
};

/** What the command line asks for. Paths are kept as given; files are opened by loadRenderInputs. */
struct RenderOptions
{
    bool listParams = false;
    bool listPresets = false;
    bool help = false;
    bool version = false;
    juce::String outPath;
    double seconds = 10.0;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double bpm = 120.0;
    bool playing = false;
    std::vector<ParamSetting> settings;
    juce::String statePath;
    juce::String saveStatePath;
    juce::String midiPath;
    std::vector<Strike> strikes;
    int presetIndex = -1;          // a factory preset to apply before the --set values; -1 = none
    juce::String userPresetPath;   // a user preset file to apply before the --set values
    juce::String tuningPath;       // a Scala scale to load after the presets, before the --set values
    juce::String exportTuningBase; // writes BASE.scl and BASE.kbm for the sound as set

    /** Length of the render in samples: seconds × rate, to the nearest sample, at least 1. */
    juce::int64 getTotalSamples() const;
};

/** Reads the arguments after the program name. On failure returns false and sets `error` to one line;
    `options` may then be partly filled and must not be used. */
bool parseRenderOptions(const juce::StringArray& args, RenderOptions& options, juce::String& error);

/** The files a render reads, loaded and checked before anything is written. */
struct RenderInputs
{
    juce::MemoryBlock state;        // empty when no --state was given
    juce::MidiMessageSequence midi; // timestamps in seconds; no meta events
    juce::File userPreset;          // the checked --user-preset file, or none
    std::optional<Scale> tuning;    // the --tuning scale, read and checked
};

/** A factory preset named exactly, or given by its index as plain digits; -1 when neither. */
int findFactoryPreset(const juce::String& text);

/** Opens and checks --state, --midi and --user-preset and that the --out and --save-state folders exist.
    On failure returns false with a one-line `error`. */
bool loadRenderInputs(const RenderOptions& options, RenderInputs& inputs, juce::String& error);

/** A standard MIDI file's playable events with their times in seconds: the file's tempo map when it
    has one, else `fallbackBpm`. Meta events (tempo, names, end of track) are dropped. */
juce::MidiMessageSequence midiFileToSeconds(const juce::MidiFile& file, double fallbackBpm);

/** The usage text printed by --help. */
juce::String getUsageText();

} // namespace orvo::kestil::render
