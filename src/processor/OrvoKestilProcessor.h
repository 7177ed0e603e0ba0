#pragma once

#include "engine/KestilEngine.h"
#include "params/KestilParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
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
    /** Applies a value set as one undo step named label; `hush` is never touched. */
    void setValues(const ValueSet& newValues, const juce::String& label);
    /** Applies factory preset `index` as one undo step; out of range does nothing. */
    void loadFactoryPreset(int index);
    /** Records the swap from `old` to the current identity as an undo action. */
    void addMaterialStep(const Material& old);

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
    bool randomRequested = false;

private:
    void timerCallback() override;
    void takeSnapshot() noexcept;
    juce::ValueTree getLocks() const;

    juce::MidiBuffer chunkMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvoKestilProcessor)
};
