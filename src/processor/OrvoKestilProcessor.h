#pragma once

#include "engine/KestilEngine.h"
#include "params/KestilParams.h"
#include "processor/MidiMap.h"
#include "processor/SoundChangeFade.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

/** The object the host creates: host parameters, state, undo, and the engine that renders. */
class OrvoKestilProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    using ValueSet = orvo::kestil::ValueSet;

    /** The identity of a sound, for undo: a preset name and a factory program. */
    struct Material
    {
        juce::String name;
        int program = 0;
    };

    OrvoKestilProcessor();
    ~OrvoKestilProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    // AudioProcessor ---------------------------------------------------------------------------
    const juce::String getName() const override { return "ORVO KESTIL"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 12.0; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;

    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    void prepareToPlay(double newSampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    // Whole-sound operations -------------------------------------------------------------------
    /** The value set read back from the host parameters. */
    ValueSet getCurrentValues() const;
    /** Applies a value set as one undo step named label; `hush` is never touched. While sound plays
        the output fades out around the change and back in, here and when the step is undone or redone. */
    void setValues(const ValueSet& newValues, const juce::String& label);
    /** Applies factory preset `index` as one undo step; out of range does nothing. */
    void loadFactoryPreset(int index);
    /** Records the swap from `old` to the current identity as an undo action. */
    void addMaterialStep(const Material& old);
    /** Applies a random roll as one undo step, keeping the sound before the series for compare. */
    void applyRandom(const ValueSet& newValues, const juce::String& label);
    /** The compare key: swaps between the sound before the rolls and the last roll (one undo step).
        Does nothing without a roll series. */
    void compareRandom();

    /** The folder of the user's own presets (not created here). */
    static juce::File getUserPresetFolder();
    /** Writes the current sound as a preset file (its extension forced); the name follows the file. */
    bool saveUserPreset(const juce::File& file);
    /** Applies a preset file as one undo step; a file that is not one of ours changes nothing. */
    bool loadUserPreset(const juce::File& file);

    /** The timer's work: MIDI left by the audio thread, then the step locks. A renderer without a
        running message loop calls it at the timer's cadence in rendered time. */
    void runTimerWork();

    // MIDI -------------------------------------------------------------------------------------
    /** Carries out what the audio thread left in the MIDI map: learn reports, programs, actions. */
    void runMidi();
    /** The name of a MIDI target: an action, a parameter in capitals, or empty. */
    juce::String describeMidiTarget(int target) const;

    /** The state tree as saved: parameters, step locks, preset name and version. */
    juce::ValueTree makeStateTree();

    // Step locks -------------------------------------------------------------------------------
    void setStepLock(int line, int step, int offset, float level);
    void clearStepLocks(int line);
    int getStepRatio(int line, int step) const;
    float getStepLevel(int line, int step) const;
    void pushStepLocks();
    static juce::String lockId(int line, int step, char kind);

    /** A history label: visible text, U+001F and the wall-clock time in milliseconds. */
    static juce::String historyLabel(const juce::String& visible);

    // Members, in the order they are built -----------------------------------------------------
    double sampleRate = 44100.0;
    std::function<void(const juce::String&)> onStatus;
    juce::UndoManager undoManager{30000, 50};
    juce::AudioProcessorValueTreeState state;
    std::array<juce::RangedAudioParameter*, orvo::kestil::kNumParams> params{};
    std::array<std::atomic<float>*, orvo::kestil::kNumParams> rawValues{};
    ValueSet values{};
    orvo::kestil::KestilEngine engine;
    juce::MidiKeyboardState keyboardState;
    int chunkSize = 512;
    juce::String presetName{"INIT"};
    std::optional<ValueSet> preRandom;
    ValueSet lastRandom{};
    bool showingPreRandom = false;
    int currentProgram = 0;
    std::unique_ptr<orvo::MidiMap> midiMap;
    bool randomRequested = false;

private:
    void timerCallback() override;
    void takeSnapshot() noexcept;
    void readSnapshot() noexcept;
    void takeNewSound() noexcept;
    juce::ValueTree getLocks() const;
    void report(const juce::String& text);

    juce::MidiBuffer chunkMidi;
    orvo::kestil::SoundChangeFade soundChange;

public:
    /** Message thread: a whole-sound change is about to be written (see SoundChangeFade). */
    void announceSoundChange() noexcept { soundChange.announce(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvoKestilProcessor)
};
