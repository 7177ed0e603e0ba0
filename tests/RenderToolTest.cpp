/*
 * Tests the offline render tool in three layers: option parsing (`parseRenderOptions`,
 * `findFactoryPreset`), file checks (`loadRenderInputs`), and the host loop (`runHost`), with MIDI
 * file timing checked alone through `midiFileToSeconds`. The host tests drive a `ProbeProcessor`,
 * which records each block's size, transport position and MIDI, and logs the order of state,
 * program and parameter changes. The `HostHooks` callbacks (strike, sink, userPreset, timer) let
 * each test watch or refuse a step. Together they pin down the order state, then preset, then
 * `--set`, then prepare, then blocks, and how samples, notes, strikes and timer ticks map onto
 * blocks.
 */
#include "HostRun.h"
#include "RenderOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace orvo::kestil::render;

namespace
{

// Turns a command line into arguments the way a shell would for these tests: spaces split tokens
// unless inside double quotes. For example, `--user-preset "my sound.orvokestil"` gives two
// tokens, the second without its quotes.
juce::StringArray split(const char* text)
{
    juce::StringArray args;
    // The quote characters are kept in the tokens here and are stripped by `unquoted()` below.
    // Otherwise a quoted name with a space would reach the parser still wrapped in quotes.
    args.addTokens(text, " ", "\"");
    args.removeEmptyStrings();
    args.trim();
    for (auto& a : args)
        a = a.unquoted();
    return args;
}

/** Records what a host hands it, block by block. */
class ProbeProcessor : public juce::AudioProcessor
{
public:
    // What one `processBlock` call saw. A `ppq` of -1 and a `bpm` of 0 mean the play head gave no
    // position.
    struct Block
    {
        int samples = 0;
        double ppq = -1.0;
        double bpm = 0.0;
        bool playing = false;
        std::vector<std::pair<int, int>> notes; // sample offset, note number
    };

    /** Called on each block after the probe's own samples, with the block's number. */
    std::function<void(juce::AudioBuffer<float>&, size_t)> paint;

    // The single parameter spans 1 to 8000 with a default of 110, so the tests can tell whether a
    // `--set root=220` has landed yet at each hook.
    ProbeProcessor()
        : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
    {
        addParameter(root = new juce::AudioParameterFloat(
                         juce::ParameterID{"root", 1}, "Root",
                         juce::NormalisableRange<float>(1.0f, 8000.0f, 0.0f, 0.3f), 110.0f));
    }

    const juce::String getName() const override { return "Probe"; }
    // Remembers the rate and block size the host prepared with, and the root value at that moment.
    // This shows whether settings were applied before preparation.
    void prepareToPlay(double rate, int block) override
    {
        preparedRate = rate;
        preparedBlock = block;
        rootAtPrepare = root->get();
    }
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    // Each block records its transport and MIDI, silences the buffer, then writes 0.5 into channel
    // 0 sample 0. Without the `paint` hook, the host's measured peak is therefore 0.5.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        Block b;
        b.samples = buffer.getNumSamples();
        // Only filled in when the host supplies a play head that reports a position. Otherwise the
        // block keeps the -1 and 0 defaults.
        if (auto* head = getPlayHead())
            if (auto pos = head->getPosition())
            {
                b.ppq = pos->getPpqPosition().orFallback(-1.0);
                b.bpm = pos->getBpm().orFallback(0.0);
                b.playing = pos->getIsPlaying();
            }
        // Each MIDI event is stored as (offset within this block, note number), so tests can check
        // how the host split events across blocks.
        for (const auto meta : midi)
            b.notes.emplace_back(meta.samplePosition, meta.getMessage().getNoteNumber());
        blocks.push_back(b);
        buffer.clear();
        buffer.setSample(0, 0, 0.5f);
        // The index passed is that of the block just recorded, counting from 0, so a test can
        // alter specific blocks.
        if (paint)
            paint(buffer, blocks.size() - 1);
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    // Logs "program" and the root value at that moment, so tests can order a factory preset
    // against the state restore and `--set`.
    void setCurrentProgram(int index) override
    {
        program = index;
        log.push_back("program");
        rootAtProgram = root->get();
    }
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    // Only the byte count is kept. The log entry and the root value show when the restore ran
    // relative to presets and `--set`.
    void setStateInformation(const void*, int size) override
    {
        restoredBytes = size;
        log.push_back("state");
        rootAtRestore = root->get();
    }

    juce::AudioParameterFloat* root = nullptr;
    std::vector<Block> blocks;
    double preparedRate = 0.0;
    int preparedBlock = 0;
    int restoredBytes = 0;
    float rootAtRestore = 0.0f, rootAtPrepare = 0.0f, rootAtProgram = 0.0f;
    int program = -1;
    std::vector<std::string> log;
};

} // namespace

// One parse of every option, then two reparses into the same `RenderOptions`. The last one shows
// that options not given fall back to their defaults rather than keeping earlier values.
TEST(RenderToolOptions, ReadsEveryOption)
{
    RenderOptions o;
    juce::String error;
    ASSERT_TRUE(
        parseRenderOptions(split("--out x.wav --seconds 2.5 --rate 44100 --block 256 --bpm 90 --playing "
                                 "--set root=220 --set a_source=2 --state s.bin --save-state t.bin "
                                 "--midi m.mid --strike 1.5:0.8 --strike 0:1"),
                           o, error))
        << error;
    EXPECT_EQ(o.outPath, "x.wav");
    EXPECT_DOUBLE_EQ(o.seconds, 2.5);
    EXPECT_DOUBLE_EQ(o.sampleRate, 44100.0);
    EXPECT_EQ(o.blockSize, 256);
    EXPECT_DOUBLE_EQ(o.bpm, 90.0);
    EXPECT_TRUE(o.playing);
    ASSERT_EQ(o.settings.size(), 2u);
    // `--set` names a parameter by id, and the parser stores its index: `root` is 0 and `a_source`
    // is 13 in the parameter list.
    EXPECT_EQ(o.settings[0].index, 0);
    EXPECT_FLOAT_EQ(o.settings[0].value, 220.0f);
    EXPECT_EQ(o.settings[1].index, 13);
    EXPECT_EQ(o.statePath, "s.bin");
    EXPECT_EQ(o.saveStatePath, "t.bin");
    EXPECT_EQ(o.midiPath, "m.mid");
    ASSERT_EQ(o.strikes.size(), 2u);
    EXPECT_DOUBLE_EQ(o.strikes[0].seconds, 1.5);
    EXPECT_FLOAT_EQ(o.strikes[0].velocity, 0.8f);
    // The total is seconds times rate: 2.5 × 44100 = 110250.
    EXPECT_EQ(o.getTotalSamples(), 110250);

    EXPECT_EQ(o.presetIndex, -1);
    EXPECT_TRUE(o.userPresetPath.isEmpty());

    // A quoted path with a space survives `split` and parsing as a single value.
    ASSERT_TRUE(parseRenderOptions(split("--out y.wav --user-preset \"my sound.orvokestil\""), o, error));
    EXPECT_EQ(o.userPresetPath, "my sound.orvokestil");

    ASSERT_TRUE(parseRenderOptions(split("--out y.wav"), o, error));
    EXPECT_DOUBLE_EQ(o.seconds, 10.0);
    EXPECT_DOUBLE_EQ(o.sampleRate, 48000.0);
    EXPECT_EQ(o.blockSize, 512);
    EXPECT_DOUBLE_EQ(o.bpm, 120.0);
    EXPECT_FALSE(o.playing);
}

// A preset argument must be either an exact, case-sensitive name or a plain decimal index in
// 0..66. Near misses are rejected: a trailing space, lower case, a fraction, a sign, an exponent,
// empty, or out of range.
TEST(RenderToolOptions, PicksAFactoryPresetByItsExactNameOrItsIndex)
{
    const struct
    {
        juce::String arg;
        int index;
    } cases[] = {
        {"INIT", 0},
        {"Still Surface", 1},
        {"0", 0},
        {"66", 66},
        {"8", 8},
        {"Lattice Walk", 66},
        {juce::CharPointer_UTF8("Moir\xc3\xa9"), 8},
        {"67", -1},
        {"-1", -1},
        {"1.5", -1},
        {"still surface", -1},
        {"Still Surface ", -1},
        {"", -1},
        {"1e1", -1},
        {"+3", -1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(findFactoryPreset(c.arg), c.index) << c.arg;
        RenderOptions o;
        juce::String error;
        // Each argument is also passed through the full parser, which must accept exactly the
        // cases the lookup accepts. On refusal, the message names the valid index range.
        const bool parsed =
            parseRenderOptions(juce::StringArray{"--out", "x.wav", "--preset", c.arg}, o, error);
        EXPECT_EQ(parsed, c.index >= 0) << c.arg;
        if (parsed)
        {
            EXPECT_EQ(o.presetIndex, c.index);
        }
        else
        {
            EXPECT_TRUE(error.contains("no factory preset") && error.contains("0 .. 66")) << error;
        }
    }
}

// Each bad command line must fail with a message containing the given phrase, and on a single
// line. The cases cover malformed numbers, values that must be positive or whole, missing values,
// unknown options and parameter ids, strike format and range, strikes past the render's end, list
// options mixed with others, and the two preset options together.
TEST(RenderToolOptions, RefusesBadArguments)
{
    const struct
    {
        const char* args;
        const char* inMessage;
    } cases[] = {
        {"--out x.wav --set nosuch=1", "unknown parameter id"},
        {"--out x.wav --set root=abc", "not a number"},
        {"--out x.wav --set root=", "not a number"},
        {"--out x.wav --set root", "ID=VALUE"},
        {"--out x.wav --set root=nan", "not a number"},
        {"--out x.wav --seconds 1x", "not a number"},
        {"--out x.wav --seconds 0", "above zero"},
        {"--out x.wav --seconds -1", "above zero"},
        {"--out x.wav --rate 0", "above zero"},
        {"--out x.wav --rate -48000", "above zero"},
        {"--out x.wav --block 0", "above zero"},
        {"--out x.wav --block -64", "above zero"},
        {"--out x.wav --block 1.5", "whole number"},
        {"--out x.wav --bpm 0", "above zero"},
        {"--out x.wav --frobnicate", "unknown option"},
        {"--out x.wav --seconds", "needs a value"},
        {"--seconds 1", "--out"},
        {"--out x.wav --strike 1", "SECONDS:VELOCITY"},
        {"--out x.wav --strike 1:loud", "SECONDS:VELOCITY"},
        {"--out x.wav --strike 1:1.5", "outside 0 .. 1"},
        {"--out x.wav --strike -1:0.5", "negative"},
        {"--out x.wav --seconds 1 --strike 1:0.5", "past the end"},
        {"--list-params --out x.wav", "no other options"},
        {"--list-presets --seconds 2", "no other options"},
        {"--list-presets --list-params", "cannot be combined"},
        {"--out x.wav --preset 67", "no factory preset"},
        {"--out x.wav --preset", "needs a value"},
        {"--out x.wav --user-preset", "needs a value"},
        {"--out x.wav --preset 1 --user-preset p.orvokestil", "cannot be combined"},
    };
    for (const auto& c : cases)
    {
        RenderOptions o;
        juce::String error;
        // A fresh `RenderOptions` per case keeps one failure from affecting the next.
        EXPECT_FALSE(parseRenderOptions(split(c.args), o, error)) << c.args;
        EXPECT_TRUE(error.contains(c.inMessage)) << c.args << " -> " << error;
        EXPECT_FALSE(error.containsChar('\n')) << c.args;
    }
}

// `loadRenderInputs` must reject each missing or malformed input with a specific message: state,
// MIDI, output folder, save-state folder and user preset. It is then shown accepting a real saved
// state and a preset file.
TEST(RenderToolOptions, ChecksFilesBeforeAnythingIsWritten)
{
    const juce::TemporaryFile notState(".bin"), notMidi(".mid"), folder;
    ASSERT_TRUE(notState.getFile().replaceWithText("hello"));
    ASSERT_TRUE(notMidi.getFile().replaceWithText("MThd but not really"));
    ASSERT_TRUE(folder.getFile().createDirectory());
    // Well-formed XML whose root element is not the plugin's, so it must be refused as "not a
    // preset file" even though it parses.
    const juce::TemporaryFile otherXml(".orvokestil");
    ASSERT_TRUE(otherXml.getFile().replaceWithText("<?xml version=\"1.0\"?>\n<MIDI_MAP/>\n"));
    // A path inside the temporary folder that is never created. It stands for a missing file, and
    // its child stands for a file in a missing folder.
    const auto missing = folder.getFile().getChildFile("missing");
    const auto out = folder.getFile().getChildFile("out.wav").getFullPathName();

    const struct
    {
        juce::String state, midi, outPath, saveState, inMessage, userPreset;
    } cases[] = {
        {missing.getFullPathName(), {}, out, {}, "no such file", {}},
        {notState.getFile().getFullPathName(), {}, out, {}, "not a saved state", {}},
        {{}, missing.getFullPathName(), out, {}, "no such file", {}},
        {{}, notMidi.getFile().getFullPathName(), out, {}, "not a standard MIDI file", {}},
        {{}, {}, missing.getChildFile("out.wav").getFullPathName(), {}, "does not exist", {}},
        {{}, {}, folder.getFile().getFullPathName(), {}, "is a folder", {}},
        {{}, {}, out, missing.getChildFile("s.bin").getFullPathName(), "does not exist", {}},
        {{}, {}, out, {}, "no such file", missing.getFullPathName()},
        {{}, {}, out, {}, "no such file", folder.getFile().getFullPathName()},
        {{}, {}, out, {}, "not a preset file", notState.getFile().getFullPathName()},
        {{}, {}, out, {}, "not a preset file", otherXml.getFile().getFullPathName()},
    };
    for (const auto& c : cases)
    {
        RenderOptions o;
        o.outPath = c.outPath;
        o.statePath = c.state;
        o.midiPath = c.midi;
        o.saveStatePath = c.saveState;
        o.userPresetPath = c.userPreset;
        RenderInputs inputs;
        juce::String error;
        EXPECT_FALSE(loadRenderInputs(o, inputs, error)) << c.inMessage;
        EXPECT_TRUE(error.contains(c.inMessage)) << error;
    }

    // A real saved state passes.
    juce::MemoryBlock blob;
    // A state written the way a processor saves it, with `ORVO_KESTIL` as the root element, is
    // what the check accepts.
    juce::AudioProcessor::copyXmlToBinary(juce::XmlElement("ORVO_KESTIL"), blob);
    const juce::TemporaryFile state(".bin");
    ASSERT_TRUE(state.getFile().replaceWithData(blob.getData(), blob.getSize()));
    RenderOptions o;
    o.outPath = out;
    o.statePath = state.getFile().getFullPathName();
    RenderInputs inputs;
    juce::String error;
    EXPECT_TRUE(loadRenderInputs(o, inputs, error)) << error;
    EXPECT_EQ(inputs.state.getSize(), blob.getSize());
    // With no `--user-preset`, the loaded preset stays an empty `File`.
    EXPECT_EQ(inputs.userPreset, juce::File());

    // So does a preset file, which is then named by its full path.
    const juce::TemporaryFile preset(".orvokestil");
    ASSERT_TRUE(
        preset.getFile().replaceWithText("<?xml version=\"1.0\"?>\n<ORVO_KESTIL presetName=\"x\"/>\n"));
    o.userPresetPath = preset.getFile().getFullPathName();
    // `o` and `inputs` are reused, so the state path is still set and a preset file is checked
    // alongside it.
    EXPECT_TRUE(loadRenderInputs(o, inputs, error)) << error;
    EXPECT_EQ(inputs.userPreset, preset.getFile());
}

TEST(RenderToolMidi, TimesFollowTheFileTempoElseTheGivenOne)
{
    for (const bool withTempo : {true, false})
    {
        juce::MidiMessageSequence track;
        if (withTempo)
            track.addEvent(juce::MidiMessage::tempoMetaEvent(1000000), 0.0); // 60 BPM
        track.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 960.0);
        track.addEvent(juce::MidiMessage::noteOff(1, 60), 1920.0);
        track.addEvent(juce::MidiMessage::endOfTrack(), 1920.0);
        juce::MidiFile file;
        file.setTicksPerQuarterNote(960);
        file.addTrack(track);

        // Through bytes, as the renderer reads it.
        juce::MemoryOutputStream out;
        ASSERT_TRUE(file.writeTo(out));
        juce::MemoryInputStream in(out.getData(), out.getDataSize(), false);
        juce::MidiFile read;
        ASSERT_TRUE(read.readFrom(in));

        // The tempo and end-of-track meta events are dropped, leaving only the note-on and
        // note-off.
        const auto events = midiFileToSeconds(read, 120.0);
        ASSERT_EQ(events.getNumEvents(), 2) << "meta events are dropped";
        const double beat = withTempo ? 1.0 : 0.5;
        EXPECT_NEAR(events.getEventPointer(0)->message.getTimeStamp(), beat, 1e-9);
        EXPECT_TRUE(events.getEventPointer(0)->message.isNoteOn());
        EXPECT_NEAR(events.getEventPointer(1)->message.getTimeStamp(), 2.0 * beat, 1e-9);
    }
}

// Non-finite samples are counted and left out of the peak. A huge finite value still counts as the
// peak.
TEST(RenderToolHost, CountsSamplesThatAreNotFiniteAndPeaksTheRest)
{
    // Blocks of 13 samples, so each block has a ragged end past the scan's groups of eight.
    ProbeProcessor probe;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    probe.paint = [&](juce::AudioBuffer<float>& b, size_t block)
    {
        const int last = b.getNumSamples() - 1;
        // The render is 40 samples in blocks of 13, giving four blocks (13, 13, 13, 1). One NaN
        // per block makes 4, and block 0's +inf and -inf make 6.
        b.setSample(1, last, nan); // every block, at its very end
        if (block == 0)
        {
            b.setSample(0, 7, inf);
            b.setSample(1, 8, -inf);
            b.setSample(0, 9, 3.0e38f); // huge, but a number
        }
        if (block == 2)
            b.setSample(0, 12, -0.9f);
    };
    RenderOptions o;
    o.sampleRate = 48000.0;
    o.blockSize = 13;
    // 40 / 48000 s times 48000 Hz gives exactly 40 samples.
    o.seconds = 40.0 / 48000.0; // 13 + 13 + 13 + 1
    RenderInputs inputs;
    RenderResult result;
    juce::String error;
    ASSERT_TRUE(runHost(probe, o, inputs, HostHooks{}, result, error)) << error;
    ASSERT_EQ(probe.blocks.size(), 4u);
    EXPECT_EQ(result.nonFiniteSamples, 4 + 2);
    EXPECT_EQ(result.peak, 3.0e38f);

    // Without the huge sample, the loudest finite sample is the peak, wherever it sits.
    ProbeProcessor quieter;
    quieter.paint = [&](juce::AudioBuffer<float>& b, size_t block)
    {
        if (block == 2)
            b.setSample(0, 12, -0.9f);
        b.setSample(1, b.getNumSamples() - 1, nan);
    };
    RenderResult second;
    ASSERT_TRUE(runHost(quieter, o, inputs, HostHooks{}, second, error)) << error;
    EXPECT_EQ(second.nonFiniteSamples, 4);
    // The peak is taken as a magnitude: the -0.9 sample beats each block's own 0.5.
    EXPECT_FLOAT_EQ(second.peak, 0.9f);
}

// Checks the host contract with the transport both stopped and playing. It covers preparation, the
// order of state and `--set`, the block split, per-block transport and play position, MIDI offsets
// within blocks, strikes merged per block, and that every sample reaches the sink.
TEST(RenderToolHost, DrivesBlocksTransportMidiAndStrikesAsAHost)
{
    for (const bool playing : {false, true})
    {
        ProbeProcessor probe;
        RenderOptions o;
        o.sampleRate = 48000.0;
        o.blockSize = 512;
        // 1280 samples at 512 per block gives blocks of 512, 512 and 256.
        o.seconds = 1280.0 / 48000.0; // two whole blocks and a half
        o.bpm = 90.0;
        o.playing = playing;
        o.settings.push_back({0, 220.0f});
        // Sample 600 falls in block 1, which spans samples 512 to 1023.
        o.strikes.push_back({600.0 / 48000.0, 0.4f}); // in block 1
        o.strikes.push_back({700.0 / 48000.0, 0.7f}); // also block 1: the louder wins

        RenderInputs inputs;
        inputs.state.append("VC2!", 4);
        // At sample 100 this lands in block 0 at offset 100. The note at 1100 lands in block 2
        // (1024..1279) at offset 76.
        inputs.midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 100.0 / 48000.0);
        inputs.midi.addEvent(juce::MidiMessage::noteOn(1, 62, (juce::uint8)100), 1100.0 / 48000.0);

        std::vector<std::pair<size_t, float>> strikes; // block about to run, velocity
        int sunkSamples = 0;
        RenderResult result;
        juce::String error;
        HostHooks hooks;
        // Records how many blocks had run when the strike fired. A value of 1 means the strike
        // came just before block 1.
        hooks.strike = [&](float v) { strikes.emplace_back(probe.blocks.size(), v); };
        hooks.sink = [&](const juce::AudioBuffer<float>& b, int n)
        {
            EXPECT_EQ(b.getNumChannels(), 2);
            sunkSamples += n;
            return true;
        };
        ASSERT_TRUE(runHost(probe, o, inputs, hooks, result, error)) << error;

        EXPECT_EQ(probe.preparedRate, 48000.0);
        EXPECT_EQ(probe.preparedBlock, 512);
        EXPECT_EQ(probe.restoredBytes, 4);
        // The state is restored while root still has its default of 110, and `--set` has moved it
        // to 220 by the time `prepareToPlay` runs.
        EXPECT_NEAR(probe.rootAtRestore, 110.0f, 0.01f) << "the state comes before --set";
        EXPECT_NEAR(probe.rootAtPrepare, 220.0f, 0.01f);

        ASSERT_EQ(probe.blocks.size(), 3u);
        EXPECT_EQ(probe.blocks[0].samples, 512);
        EXPECT_EQ(probe.blocks[2].samples, 256);
        EXPECT_EQ(sunkSamples, 1280);
        EXPECT_EQ(result.samples, 1280);
        EXPECT_FLOAT_EQ(result.peak, 0.5f);
        EXPECT_EQ(result.nonFiniteSamples, 0);

        for (size_t b = 0; b < 3; ++b)
        {
            EXPECT_EQ(probe.blocks[b].playing, playing);
            EXPECT_DOUBLE_EQ(probe.blocks[b].bpm, 90.0);
            // While playing, the position in quarter notes is elapsed seconds × bpm / 60. Block 1
            // starts at 512 / 48000 s, and × 1.5 at 90 BPM that is 0.016 quarters. When stopped,
            // the position stays at 0.
            const double ppq = playing ? 512.0 * (double)b / 48000.0 * 1.5 : 0.0;
            EXPECT_NEAR(probe.blocks[b].ppq, ppq, 1e-12) << "block " << b;
        }
        ASSERT_EQ(probe.blocks[0].notes.size(), 1u);
        EXPECT_EQ(probe.blocks[0].notes[0], std::make_pair(100, 60));
        EXPECT_TRUE(probe.blocks[1].notes.empty());
        ASSERT_EQ(probe.blocks[2].notes.size(), 1u);
        EXPECT_EQ(probe.blocks[2].notes[0], std::make_pair(1100 - 1024, 62));

        // Two strikes in the same block produce one strike call with the louder velocity.
        ASSERT_EQ(strikes.size(), 1u);
        EXPECT_EQ(strikes[0].first, 1u);
        EXPECT_FLOAT_EQ(strikes[0].second, 0.7f);
    }
}

// A sink that fails on its first buffer makes `runHost` fail with a message after that single
// block.
TEST(RenderToolHost, StopsWhenTheOutputCannotBeWritten)
{
    ProbeProcessor probe;
    RenderOptions o;
    o.seconds = 1.0;
    RenderResult result;
    juce::String error;
    HostHooks hooks;
    hooks.sink = [](const juce::AudioBuffer<float>&, int) { return false; };
    EXPECT_FALSE(runHost(probe, o, {}, hooks, result, error));
    EXPECT_EQ(probe.blocks.size(), 1u);
    EXPECT_FALSE(error.isEmpty());
}

// For both a factory preset and a user preset file: the preset is applied after the state and
// before `--set`, and `prepareToPlay` sees the `--set` value. A factory preset goes through
// `setCurrentProgram`, and a user preset through the `userPreset` hook with the file as given.
TEST(RenderToolHost, AppliesThePresetsAfterTheStateAndBeforeTheSettings)
{
    for (const bool factory : {true, false})
    {
        ProbeProcessor probe;
        RenderOptions o;
        o.seconds = 0.01;
        o.settings.push_back({0, 220.0f});
        RenderInputs inputs;
        inputs.state.append("VC2!", 4);
        if (factory)
            o.presetIndex = 5;
        else
            inputs.userPreset = juce::File::getCurrentWorkingDirectory().getChildFile("mine.orvokestil");

        juce::File loaded;
        float rootAtUserPreset = 0.0f;
        HostHooks hooks;
        hooks.userPreset = [&](const juce::File& f)
        {
            loaded = f;
            probe.log.push_back("user");
            rootAtUserPreset = probe.root->get();
            return true;
        };
        RenderResult result;
        juce::String error;
        ASSERT_TRUE(runHost(probe, o, inputs, hooks, result, error)) << error;
        // The hook appends "user" to the probe's own log, so both paths can be ordered in one
        // list.
        EXPECT_EQ(probe.log, (std::vector<std::string>{"state", factory ? "program" : "user"}));
        EXPECT_EQ(probe.program, factory ? 5 : -1);
        EXPECT_NEAR(factory ? probe.rootAtProgram : rootAtUserPreset, 110.0f, 0.01f) << "--set comes later";
        EXPECT_NEAR(probe.rootAtPrepare, 220.0f, 0.01f);
        // With a factory preset the hook never runs, so both sides stay empty `File`s.
        EXPECT_EQ(loaded, inputs.userPreset);
    }
}

// When the `userPreset` hook refuses, `runHost` fails with a message naming the option, before any
// block is processed.
TEST(RenderToolHost, ARefusedUserPresetStopsBeforeAnyBlock)
{
    ProbeProcessor probe;
    RenderOptions o;
    RenderInputs inputs;
    inputs.userPreset = juce::File::getCurrentWorkingDirectory().getChildFile("bad.orvokestil");
    HostHooks hooks;
    hooks.userPreset = [](const juce::File&) { return false; };
    RenderResult result;
    juce::String error;
    EXPECT_FALSE(runHost(probe, o, inputs, hooks, result, error));
    EXPECT_TRUE(error.contains("--user-preset")) << error;
    EXPECT_TRUE(probe.blocks.empty());
}

TEST(RenderToolHost, RunsTheTimerWorkAtItsCadenceInRenderedTime)
{
    // A tick falls due every 4800 samples and runs before the first block that starts at or after
    // it; a block longer than the period carries one tick, as a busy message thread would.
    struct Case
    {
        int block;
        double seconds;
    };
    // The block sizes cover smaller than, equal to a divisor of, and larger than the 4800-sample
    // tick period. The 8192 case runs 2 s so that more than one tick is due.
    for (const Case& c : {Case{64, 1.0}, Case{512, 1.0}, Case{2048, 1.0}, Case{8192, 2.0}})
    {
        ProbeProcessor probe;
        RenderOptions o;
        o.sampleRate = 48000.0;
        o.blockSize = c.block;
        o.seconds = c.seconds;
        std::vector<juce::int64> ticks; // first sample of the block about to run
        HostHooks hooks;
        hooks.timer = [&] { ticks.push_back((juce::int64)probe.blocks.size() * c.block); };
        RenderResult result;
        juce::String error;
        ASSERT_TRUE(runHost(probe, o, {}, hooks, result, error)) << error;

        ASSERT_FALSE(ticks.empty()) << "block " << c.block;
        // Walks the ticks in order. Each must come at the first block starting at or after its due
        // point. The next due point is the first multiple of 4800 past that start. Example with
        // 8192-sample blocks: the tick at 8192 moves the due point from 4800 to 9600, and the tick
        // at 16384 moves it to 19200.
        juce::int64 due = 4800;
        for (const auto start : ticks)
        {
            EXPECT_GE(start, due) << "block " << c.block;
            EXPECT_LT(start - c.block, due) << "block " << c.block << ": the tick waited a block too long";
            due += 4800 * ((start - due) / 4800 + 1);
        }
        // This is the first sample of the final block. If a due point at or before it had no tick,
        // `due` would not have passed it.
        const juce::int64 lastStart = ((juce::int64)(c.seconds * 48000.0) - 1) / c.block * c.block;
        EXPECT_GT(due, lastStart) << "block " << c.block << ": no tick was left out at the end";
    }
}
