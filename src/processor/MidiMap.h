#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

namespace orvo
{

/** Learned links from MIDI controllers (any channel) to parameters or to the three actions.

    The audio thread applies the links and completes a pending learn; whatever needs the message
    thread (saving, preset loads, reports) is left in the atomic fields for the processor's timer.
    The links are machine-wide: one default file shared by every instance. */
class MidiMap
{
public:
    static constexpr int numSlots = 16 * 128;
    /** Targets from here on are actions: RANDOM, NEXT PRESET, PREVIOUS PRESET. */
    static constexpr int actionTarget = 100000;
    static constexpr int numActions = 3;

    /** One link as the editor and the map file see it. */
    struct Link
    {
        int channel = 1; // 1 .. 16
        int cc = 0;      // 0 .. 127
        int target = 0;  // parameter index, or actionTarget + action
    };

    /** `musicFolder` is the user's music folder; the default file lives below it. */
    MidiMap(std::vector<juce::RangedAudioParameter*> parameters, const juce::File& musicFolder);

    /** The name of action 0 .. 2; empty for any other number. */
    static juce::String getMidiActionName(int action);

    /** The slot of a controller on channel 1 .. 16. */
    static int slotOf(int channel, int controller) noexcept { return (channel - 1) * 128 + controller; }

    // Audio thread -----------------------------------------------------------------------------
    /** Runs every event of a block through the map; the buffer is left as it is. */
    void handleMidi(const juce::MidiBuffer& midi) noexcept;
    /** One raw MIDI message. */
    void handleMessage(const juce::uint8* data, int numBytes) noexcept;

    // Message thread ---------------------------------------------------------------------------
    std::vector<Link> getLinks() const;
    juce::ValueTree toTree() const;
    /** Replaces every link from a "MIDI_MAP" tree; any other tree changes nothing. */
    void fromTree(const juce::ValueTree& tree, bool save);
    /** A map restored with a host's state. One with links replaces these and becomes the default
        file; one without any (a project saved before anything was learned) changes nothing, so the
        links learned since stay with this instance and the next ones. */
    void restore(const juce::ValueTree& tree);
    /** Reads the default file, if it exists and parses, without writing it back. */
    void loadDefault();
    /** Writes the default file; nothing is written when its folder cannot be made. */
    bool saveDefault() const;
    /** Forgets the links of one target (all links for -1) and saves the default file. */
    void clearLinks(int target);

    juce::File defaultFile() const;
    void setMusicFolder(const juce::File& folder) { musicFolder = folder; }

    // Members ----------------------------------------------------------------------------------
    std::vector<juce::RangedAudioParameter*> params;
    std::map<juce::String, int> indexOfId; // a full map names a parameter for each of 2048 links
    juce::String productName{"ORVO KESTIL"};
    std::array<std::atomic<int32_t>, numSlots> links{}; // 0 = none, else target + 1
    std::array<uint8_t, numSlots> lastValues{};         // audio thread only
    std::atomic<int32_t> learnTarget{-1};               // armed target, -1 = not learning
    std::atomic<int32_t> learnedSlot{0};                // slot + 1 of a link just learned
    std::atomic<int32_t> pendingAction{-1};             // action waiting for the timer
    std::atomic<int32_t> pendingProgram{-1};            // program change waiting for the timer

private:
    using Slots = std::array<int32_t, numSlots>;
    /** The links of a "MIDI_MAP" tree as the slots hold them; false for any other tree. */
    bool readLinks(const juce::ValueTree& tree, Slots& slots) const;
    void handleController(int slot, int value) noexcept;
    int findParameter(const juce::String& id) const;

    juce::File musicFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiMap)
};

} // namespace orvo
