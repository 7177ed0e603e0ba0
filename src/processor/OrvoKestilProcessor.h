#pragma once

#include "engine/KestilEngine.h"
#include "engine/Scale.h"
#include "params/KestilParams.h"
#include "processor/HostClock.h"
#include "processor/MidiMap.h"
#include "processor/SoundChangeFade.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** The object the host creates: host parameters, state, undo, and the engine that renders. */
namespace orvo
{
class CallbackLink;
}

class OrvoKestilProcessor : public juce::AudioProcessor, private juce::ValueTree::Listener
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
    /** Worked out from the current settings whenever a host asks, so that it is never stale. */
    double getTailLengthSeconds() const override;
    bool hasEditor() const override { return true; }
    /** The window, made by the factory that whoever links the editor installs; none without one. */
    juce::AudioProcessorEditor* createEditor() override;
    using EditorFactory = juce::AudioProcessorEditor* (*)(OrvoKestilProcessor&);
    static EditorFactory editorFactory;
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;

    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram.load(); }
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
    /** Message thread: takes back the newest step, or brings back the next one (false when there is
        none). Every UNDO and REDO goes through here: what the parameters hold goes into its step
        first, and the step's values come back without leaving a step of their own behind, so the
        redo list stays as it was. */
    bool undo();
    bool redo();
    /** Message thread: what the parameter state holds pending goes into its tree (and the open
        undo step), as its own timer would. A value the history brought back that comes back from
        its parameter only a hair off is no change and is not written. */
    void flushParameterState();
    /** Applies a value set as one undo step named label; `hush` is never touched. While sound plays
        the output fades out around the change and back in, here and when the step is undone or redone. */
    void setValues(const ValueSet& newValues, const juce::String& label);
    /** Applies factory preset `index` as one undo step; out of range does nothing. */
    void loadFactoryPreset(int index);
    /** Records the swap from `old` to the current identity as an undo action. */
    void addMaterialStep(const Material& old);
    /** The preset name and program, read or written together from any thread. */
    Material getMaterial() const;
    void setMaterial(const Material& m);
    /** Applies a random roll as one undo step, keeping the sound before the series for compare. */
    void applyRandom(const ValueSet& newValues, const juce::String& label);
    /** The compare key: swaps between the sound before the rolls and the last roll (one undo step).
        Does nothing without a roll series. */
    void compareRandom();
    /** Sends the named reset parts back to their defaults as one undo step and returns the names
        of the parts reset, in list order (empty: nothing matched and nothing happened). The step is
        named "RESET  " and `title`, or the names when `title` is empty. With `clearLineLocks` the
        step locks of every reset line go in the same step, as the reset panel wants. */
    juce::StringArray resetParts(const juce::StringArray& partNames, const juce::String& title = {},
                                 bool clearLineLocks = false);

    /** The folder of the user's own presets (not created here). */
    static juce::File getUserPresetFolder();
    /** Writes the current sound as a preset file (its extension forced); the name follows the file. */
    bool saveUserPreset(const juce::File& file);
    /** Applies a preset file as one undo step; a file that is not one of ours changes nothing. */
    bool loadUserPreset(const juce::File& file);
    /** A preset file read through the guarded reader; an invalid tree when it is not one of ours. */
    juce::ValueTree readPresetFile(const juce::File& file) const;

    // Auditioning (Audition.cpp) ---------------------------------------------------------------
    /** A visit of the preset browser. Each sound heard is loaded at once, with the fade of any
        preset, in place of the sound heard before it, so that the visit leaves one undo step
        ("PRESET  " and the sound kept), or none when it is called off. */
    void beginAudition();
    /** Plays factory preset `index` in place of the last sound heard; false when out of range. */
    bool auditionFactoryPreset(int index);
    /** Plays a user's preset file in place of the last sound heard; a refused file changes nothing
        and returns false. */
    bool auditionUserPreset(const juce::File& file);
    /** Ends the visit with the last sound heard; its step stays as the visit's one step. */
    void keepAudition();
    /** Ends the visit with the sound it began with: the last sound heard is undone and the random
        series of before comes back. A step someone else made since is left alone. */
    void cancelAudition();
    bool isAuditioning() const noexcept { return audition.open; }

    /** The timer's work: MIDI left by the audio thread, and values due to a host that learns them
        in shares. A renderer without a running message loop calls it at the timer's cadence in
        rendered time. */
    void runTimerWork();

    // MIDI -------------------------------------------------------------------------------------
    /** Carries out what the audio thread left in the MIDI map: learn reports, programs, actions. */
    void runMidi();
    /** The name of a MIDI target: an action, a parameter in capitals, or empty. */
    juce::String describeMidiTarget(int target) const;

    /** The state tree as saved: parameters, step locks, preset name and version. Any thread: it is
        made from the values in force and the step locks' copy, never from the parameter state's
        tree, whose writes go through the message thread's undo history. */
    juce::ValueTree makeStateTree();

    // Step locks -------------------------------------------------------------------------------
    void setStepLock(int line, int step, int offset, float level);
    void clearStepLocks(int line);
    int getStepRatio(int line, int step) const;
    float getStepLevel(int line, int step) const;
    /** Hands every step lock to the engine. Every edit of the locks does so for its step at once. */
    void pushStepLocks();
    static juce::String lockId(int line, int step, char kind);

    /** A history label: visible text, U+001F and the wall-clock time in milliseconds. */
    static juce::String historyLabel(const juce::String& visible);

    /** A history label read back: what the history shows, and the time it was made (0: none). */
    struct HistoryName
    {
        juce::String label;
        juce::int64 timeMs = 0;
    };
    /** The text before the first U+001F (the whole name without one; "CHANGE" when that is empty)
        and the time after it; a missing, unreadable or non-positive time reads as 0. */
    static HistoryName parseHistoryLabel(const juce::String& name);

    // The player's scale (ScaleState.cpp) --------------------------------------------------------
    /** Loads a Scala file as SCALE's places, one undo step named "SCALE  " and its name. A refused
        file changes nothing: the reason ("line 7: ...") is reported and returned; empty when loaded. */
    juce::String loadScale(const juce::File& file);
    /** The same for a scale already read (the renderer reads its file before anything is set). */
    void loadScale(const orvo::kestil::Scale& scale);
    /** The scale in force; not loaded (twelve-tone equal temperament) when the sound has none. */
    orvo::kestil::Scale getScale() const;
    bool hasScale() const;
    /** Writes BASE.scl and BASE.kbm: the field's LATTICE keys for a Scala-aware instrument (see
        sound/TuningExport). Reports the result; returns why it failed, empty when written. */
    juce::String exportTuning(const juce::File& base);
    /** The values the engine plays from the next block (no round trip through a host's 0 .. 1). */
    ValueSet getValuesInForce() const;
    /** Brings the engine's SCALE table up to the scale the sound holds (after a load, an undo, a
        restore); does nothing when it already is. Any thread. */
    void pushScale();

    // Status messages --------------------------------------------------------------------------
    /** Hears the short texts the processor reports (MIDI learn, program changes, MIDI actions).
        Called on the message thread. */
    struct StatusListener
    {
        virtual ~StatusListener() = default;
        virtual void statusReported(const juce::String& text) = 0;
    };
    /** Adds a listener once; it must be removed before it is destroyed. */
    void addStatusListener(StatusListener* listener);
    void removeStatusListener(StatusListener* listener);

    // Members, in the order they are built -----------------------------------------------------
    const juce::Identifier stateType{"ORVO_KESTIL"};
    double sampleRate = 44100.0;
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
    std::atomic<int> currentProgram{0};
    std::unique_ptr<orvo::MidiMap> midiMap;
    bool randomRequested = false;
    /** The host's transport, carried on between the positions it renews (audio thread). */
    orvo::kestil::HostClock hostClock;
    /** The host's tempo at the last block, for the length of the echo's repeats. */
    std::atomic<double> hostBpm{120.0};
    /** Set by a plug-in wrapper whose hosts learn values only from the plug-in's own messages and
        take few of them per block (LV2): every value is then announced at prepare and after a
        restore, a share per rendered block. */
    bool announcesValuesInShares = false;

private:
    /** Bookkeeping of a program change or restore that a host made off the message thread: the undo
        history and the random series belong to that thread and are brought up to date there. */
    struct HostStep
    {
        juce::String label;
        Material old, now;
        bool restored = false;
    };

    void timerCallback();
    void runHostSteps();
    void postHostStep(HostStep step);
    /** The host's MIDI without SysEx (or anything else longer than a channel message), which the
        engine and the keyboard state would copy onto the heap. */
    juce::MidiBuffer& withoutSysEx(juce::MidiBuffer& midi) noexcept;
    void clearStepLocksUnrecorded();
    void pushStepLock(int line, int step);
    /** The parameters, step locks and stored properties as a state tree, without name and version. */
    juce::ValueTree stateFromValues() const;
    /** Message thread, after a restore: the parameter state's tree takes the values in force and
        the copies of the step locks, the scale and the root properties, and the undo history is
        cleared. No parameter is set from the tree. */
    void swapStateTree();
    /** Whether a parameter holding `inForce` holds `stored` as far as its range can: the value itself
        or what it becomes on its way into the parameter and back. */
    static bool holdsValue(const juce::RangedAudioParameter& param, float stored, float inForce);
    /** Message thread: the tree's step locks are made what the copy holds, unrecorded. */
    void syncTreeLocks();
    // The copies of the step locks and the scale follow every change of the tree's (all on the
    // message thread).
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree& child, int) override;
    /** Tells the host every parameter's value (a share on each timer tick when announced in shares). */
    void announceValues();
    void takeSnapshot() noexcept;
    void readSnapshot() noexcept;
    void takeNewSound() noexcept;
    juce::ValueTree getLocks() const;
    void report(const juce::String& text);
    void applyPresetTree(const juce::ValueTree& tree, const juce::String& name);
    /** Undoes the step of the last sound heard while it is still the newest step. */
    void withdrawAudition();

    struct AuditionVisit
    {
        bool open = false;
        juce::String step; // the history name of the last sound heard; empty before the first
        std::optional<ValueSet> preRandom;
        ValueSet lastRandom{};
        bool showingPreRandom = false;
    };
    AuditionVisit audition;

    juce::MidiBuffer chunkMidi, channelMidi;
    // How the timer and the host steps reach this processor on the message thread; revoked (and
    // waited for) first thing in the destructor, whatever thread that runs on.
    std::shared_ptr<orvo::CallbackLink> callbackLink;
    std::vector<StatusListener*> statusListeners;
    // Guards the preset identity, the copies of the step locks and the scale, the scale in force and
    // the stored properties. Nothing that calls
    // out of the instrument (to a host or a listener that may wait on a host) runs while it is held,
    // so a host that calls in while holding its own locks never waits on it for long.
    juce::CriticalSection soundLock;
    // What a save writes and the engine plays of the step locks: the tree's "LOCKS" child belongs to
    // the message thread and its undo history, this copy to whoever holds soundLock. Invalid while
    // the tree has no such child.
    juce::ValueTree savedLocks;
    // The same for the tree's "SCALE" child: what a save writes and the scale is read from.
    juce::ValueTree savedScale;
    // Properties of a restored state's root, saved back as they came.
    juce::NamedValueSet savedProperties;
    // Parameter indices in the order the parameter state's tree holds its children.
    std::vector<int> paramOrder;
    // Each parameter's value as the tree holds it (message thread writes, saves read). After an undo
    // the tree holds a value exactly and the parameter a hair off it, its range's round trip.
    std::array<std::atomic<float>, orvo::kestil::kNumParams> treeValues{};
    juce::HashMap<juce::String, int> indexOfId;
    // Set while the message thread brings the tree in line with the copies.
    bool syncingTreeLocks = false;
    // The values as last written into the parameter state's tree (message thread).
    ValueSet flushedValues{};
    juce::CriticalSection hostStepLock;
    std::vector<HostStep> hostSteps;
    /** The next parameter the timer announces to an LV2 host; kNumParams when none are due. */
    std::atomic<int> announceFrom{orvo::kestil::kNumParams};
    std::atomic<juce::uint32> blocksRendered{0};
    juce::uint32 blocksAtLastShare = 0;
    orvo::kestil::SoundChangeFade soundChange;
    // The scale as last read from the state tree, and the text and name it was read from.
    orvo::kestil::Scale scale;
    juce::String pushedScaleFile, pushedScaleText;

public:
    /** Any thread: a whole-sound change is about to be written (see SoundChangeFade). */
    void announceSoundChange() noexcept { soundChange.announce(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvoKestilProcessor)
};
