// Inputs found by the fuzzers (fuzz/): each one once broke the instrument.
#include "ProcessorFixture.h"
#include "processor/SafeXml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace orvo::kestil;

// A host that misplaces events (before the block, or at or past its end) still gets its notes
// taken in, whether the block is rendered whole or in chunks; a lost note-off would hang a note.
TEST(HostileInput, EventsOutsideTheBlockCountAtAnyBlockSize)
{
    struct Case
    {
        int blockSize;
        int onAt, offAt;
    };
    const Case cases[] = {
        {256, 0, 256},   // whole block, note-off at the end
        {1024, 0, 1024}, // longer than prepared: rendered in chunks
        {1024, 0, 1500}, // far past the end
        {1024, -1, 2000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "block " << c.blockSize << " on " << c.onAt << " off " << c.offAt);
        OrvoKestilProcessor p;
        p.prepareToPlay(48000.0, 256);

        juce::MidiBuffer on;
        on.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), c.onAt);
        renderBlock(p, c.blockSize, on);
        EXPECT_EQ(p.engine.heldCount.load(), 1);

        juce::MidiBuffer off;
        off.addEvent(juce::MidiMessage::noteOff(1, 60), c.offAt);
        renderBlock(p, c.blockSize, off);
        EXPECT_EQ(p.engine.heldCount.load(), 0);
    }
}

namespace
{
juce::MemoryBlock fromBase64(const char* text)
{
    juce::MemoryOutputStream out;
    juce::Base64::convertFromBase64(out, text);
    return out.getMemoryBlock();
}

juce::File writeTemp(const juce::String& name, const juce::MemoryBlock& bytes)
{
    const auto file =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("kestil-hostile-" + juce::String::toHexString(juce::Random().nextInt64()))
            .getChildFile(name);
    file.getParentDirectory().createDirectory();
    file.replaceWithData(bytes.getData(), bytes.getSize());
    return file;
}

juce::MemoryBlock textBytes(const char* text)
{
    return juce::MemoryBlock(text, std::strlen(text));
}
} // namespace

// Files the parser once read past its buffer on (malformed UTF-8) or looped on for ever (a
// processing instruction followed by text inside an element): both are refused as a whole, by
// the preset loader and by the MIDI map alike.
TEST(HostileInput, MalformedXmlFilesAreRefused)
{
    const juce::MemoryBlock files[] = {
        fromBase64(
            // The MIDI map file the fuzzer made.
            "PD94bWwgdmVyTnNpb249IjEuMCIgZW5jb2RpIj3//////////////////////////////////////////////////////"
            "25nVU5LIGNoYW5uZWw9IjEwIiBj09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PTKSzT0"
            "9PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT02M9IjI4IiBhY3Rpb249IjAiPz44AQAADQogI"
            "DxMSU5LIGNoYW5uZWw9IjE1IiBjYz0iMTI3Ig0K"),
        textBytes(
            "<ORVO_KESTIL presetName=\"x\"><PARAM id=\"root\" value=\"1\"/>\n<?xml version=\"1.0\"?>\nt\n"
            "</ORVO_KESTIL>"),
        textBytes("<MIDI_MAP><LINK channel=\"1\" cc=\"7\" action=\"0\"/><?x?>t</MIDI_MAP>"),
    };
    for (const auto& bytes : files)
    {
        OrvoKestilProcessor p;
        const auto before = p.getCurrentValues();
        const auto preset = writeTemp("broken.orvokestil", bytes);
        EXPECT_FALSE(p.loadUserPreset(preset));
        EXPECT_EQ(p.getCurrentValues(), before);
        EXPECT_EQ(p.presetName, "INIT");

        orvo::MidiMap map({p.params.begin(), p.params.end()}, preset.getParentDirectory());
        map.defaultFile().getParentDirectory().createDirectory();
        map.defaultFile().replaceWithData(bytes.getData(), bytes.getSize());
        map.loadDefault();
        EXPECT_TRUE(map.getLinks().empty());
        preset.getParentDirectory().deleteRecursively();
    }
}

// A damaged project state: a parameter given twice, a value that is no number, one far out of
// range, one past what a float holds. What is restored is the same in the parameters and in the
// saved tree, within range, and saves and restores to itself.
TEST(HostileInput, DamagedStateRestoresConsistently)
{
    OrvoKestilProcessor source;
    auto xml = source.makeStateTree().createXml();
    auto text = xml->toString();
    const auto rotate = getParamSpec(lineParam(2, slot::rotate)).id;
    const auto root = getParamSpec(pid::root).id;
    text = text.replace("id=\"" + rotate + "\" value=\"0.0\"",
                        "id=\"" + rotate + "\" value=\"0source\" value=\"6.0\"")
               .replace("<PARAM id=\"" + root + "\"",
                        "<PARAM id=\"" + root + "\" value=\"1e300\"/><PARAM id=\"" + root + "\"");
    const auto cutoff = getParamSpec(lineParam(0, slot::cutoff)).id;
    text = text.replace("<PARAM id=\"" + cutoff + "\" value=\"", "<PARAM id=\"" + cutoff + "\" value=\"nan");
    ASSERT_TRUE(text.contains("0source"));
    ASSERT_TRUE(text.contains("1e300"));

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(text), blob);

    OrvoKestilProcessor p;
    p.setStateInformation(blob.getData(), (int)blob.getSize());
    const auto restored = p.getCurrentValues();
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& row = getParamSpec(i);
        SCOPED_TRACE(row.id);
        EXPECT_TRUE(std::isfinite(restored[(size_t)i]));
        EXPECT_GE(restored[(size_t)i], row.minValue);
        EXPECT_LE(restored[(size_t)i], row.maxValue);
        const float inTree = p.state.state.getChildWithProperty("id", row.id).getProperty("value");
        EXPECT_NEAR(inTree, restored[(size_t)i], 1.0e-5f * (row.maxValue - row.minValue));
    }
    EXPECT_FLOAT_EQ(restored[(size_t)pid::root], getParamSpec(pid::root).maxValue);

    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    OrvoKestilProcessor again;
    again.setStateInformation(saved.getData(), (int)saved.getSize());
    const auto second = again.getCurrentValues();
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_NEAR(second[(size_t)i], restored[(size_t)i],
                    1.0e-5f * (getParamSpec(i).maxValue - getParamSpec(i).minValue))
            << getParamSpec(i).id;
}

namespace
{
// What a damaged disk or a hostile project hands over: our own file, opened as usual, with forty
// thousand nested elements in it (JUCE's parser recursed once per level and ran out of stack).
juce::MemoryBlock deeplyNested(const juce::String& root)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" << root << ">";
    for (int i = 0; i < 40000; ++i)
        out << "<PARAM>";
    for (int i = 0; i < 40000; ++i)
        out << "</PARAM>";
    out << "</" << root << ">";
    return out.getMemoryBlock();
}

juce::MemoryBlock asBlob(const juce::MemoryBlock& text)
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt((int)text.getSize() + 1);
    out.write(text.getData(), text.getSize());
    out.writeByte(0);
    return out.getMemoryBlock();
}

void expectPlays(OrvoKestilProcessor& p)
{
    p.prepareToPlay(48000.0, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
    const auto out = renderBlock(p, 256, midi);
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(out.getSample(ch, i)));
}
} // namespace

// Every place that reads outside text: the host's state, a user preset file, and the MIDI map
// file every new instance reads from the music folder.
TEST(HostileInput, DeeplyNestedXmlIsRefusedEverywhere)
{
    {
        SCOPED_TRACE("host state");
        OrvoKestilProcessor p;
        setParam(p, pid::root, 220.0f);
        const auto before = p.getCurrentValues();
        const auto blob = asBlob(deeplyNested("ORVO_KESTIL"));
        p.setStateInformation(blob.getData(), (int)blob.getSize());
        EXPECT_EQ(p.getCurrentValues(), before);
        expectPlays(p);
    }
    {
        SCOPED_TRACE("user preset");
        OrvoKestilProcessor p;
        const auto before = p.getCurrentValues();
        const auto file = writeTemp("deep.orvokestil", deeplyNested("ORVO_KESTIL"));
        EXPECT_FALSE(p.loadUserPreset(file));
        EXPECT_EQ(p.getCurrentValues(), before);
        file.getParentDirectory().deleteRecursively();
        expectPlays(p);
    }
    {
        SCOPED_TRACE("MIDI map file");
        const auto mapFile = OrvoKestilProcessor().midiMap->defaultFile();
        ASSERT_TRUE(mapFile.getParentDirectory().createDirectory());
        const auto bytes = deeplyNested("MIDI_MAP");
        ASSERT_TRUE(mapFile.replaceWithData(bytes.getData(), bytes.getSize()));
        OrvoKestilProcessor p;
        EXPECT_TRUE(p.midiMap->getLinks().empty());
        expectPlays(p);
    }
}

// A state far larger than any the instrument writes (here our own, padded past the limit with
// white space a parser would happily skip) is refused whole and changes nothing.
TEST(HostileInput, OversizedStateIsRefused)
{
    OrvoKestilProcessor source;
    setParam(source, pid::root, 220.0f);
    const auto text = source.makeStateTree().createXml()->toString();
    const int firstParam = text.indexOf("<PARAM");
    const auto padded = text.substring(0, firstParam) +
                        juce::String::repeatedString(" ", (int)orvo::maxXmlBytes) +
                        text.substring(firstParam);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(text), blob);
    const auto big = asBlob(juce::MemoryBlock(padded.toRawUTF8(), padded.getNumBytesAsUTF8()));

    OrvoKestilProcessor p;
    const auto before = p.getCurrentValues();
    p.setStateInformation(big.getData(), (int)big.getSize());
    EXPECT_EQ(p.getCurrentValues(), before);
    // The same state, unpadded, is taken: the limit is what refused it.
    p.setStateInformation(blob.getData(), (int)blob.getSize());
    EXPECT_FLOAT_EQ(p.getCurrentValues()[(size_t)pid::root], 220.0f);
}

// A value that is no number leaves its parameter where it is: in a restored state, where it was
// before; in a user preset, at its default, as a parameter the file lacks.
TEST(HostileInput, ParameterValueThatIsNoNumberIsLeftAlone)
{
    const auto rootId = getParamSpec(pid::root).id;
    const float rootDefault = getParamSpec(pid::root).defaultValue;
    struct Case
    {
        const char* value;
        bool isNumber;
        float number;
    };
    const Case cases[] = {
        {"abc", false, 0.0f},    {"", false, 0.0f},
        {"12abc", false, 0.0f},  {"nan", false, 0.0f},
        {"inf", false, 0.0f},    {"0x40", false, 0.0f},
        {" 330 ", true, 330.0f}, {"1e9", true, getParamSpec(pid::root).maxValue},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        OrvoKestilProcessor source;
        auto text = source.makeStateTree().createXml()->toString();
        const auto pattern = "<PARAM id=\"" + rootId + "\" value=\"";
        const int at = text.indexOf(pattern) + pattern.length();
        ASSERT_GE(at, pattern.length());
        text = text.substring(0, at) + c.value + text.substring(text.indexOfChar(at, '"'));
        const auto bytes = juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());

        OrvoKestilProcessor restored;
        setParam(restored, pid::root, 220.0f);
        const auto blob = asBlob(bytes);
        restored.setStateInformation(blob.getData(), (int)blob.getSize());
        EXPECT_FLOAT_EQ(restored.getCurrentValues()[(size_t)pid::root], c.isNumber ? c.number : 220.0f);

        OrvoKestilProcessor loaded;
        setParam(loaded, pid::root, 220.0f);
        const auto file = writeTemp("value.orvokestil", bytes);
        EXPECT_TRUE(loaded.loadUserPreset(file));
        EXPECT_FLOAT_EQ(loaded.getCurrentValues()[(size_t)pid::root], c.isNumber ? c.number : rootDefault);
        file.getParentDirectory().deleteRecursively();
    }
}

// A MIDI map link whose channel, controller or action is no number is dropped, not moved to
// channel 1, controller 0 or the first action.
TEST(HostileInput, MidiMapLinkThatIsNoNumberIsDropped)
{
    OrvoKestilProcessor p;
    const auto param = getParamSpec(pid::root).id;
    const juce::String links[] = {
        "<LINK channel=\"abc\" cc=\"7\" param=\"" + param + "\"/>",
        "<LINK channel=\"2\" cc=\"x7\" param=\"" + param + "\"/>",
        "<LINK channel=\"2\" cc=\"7\" action=\"first\"/>",
        "<LINK channel=\"2\" cc=\"8\" action=\"\"/>",
    };
    for (const auto& link : links)
    {
        SCOPED_TRACE(link);
        p.midiMap->fromTree(juce::ValueTree::fromXml("<MIDI_MAP>" + link + "</MIDI_MAP>"), false);
        EXPECT_TRUE(p.midiMap->getLinks().empty());
    }
    // The same links with numbers are taken, so it is the value that dropped them.
    p.midiMap->fromTree(
        juce::ValueTree::fromXml("<MIDI_MAP><LINK channel=\"2\" cc=\"7\" param=\"" + param +
                                 "\"/><LINK channel=\"3\" cc=\"8\" action=\"0\"/></MIDI_MAP>"),
        false);
    EXPECT_EQ(p.midiMap->getLinks().size(), 2u);
}
