/*
 * Tests how the processor saves and restores its state through the host blob: the framed XML it
 * writes, what a restore brings back, and how it treats missing, out-of-range and malformed input.
 * Helpers read a blob back into a ValueTree and build blobs by hand from XML text, so single
 * fields can be corrupted. Each test builds its own processors, so no state is shared between
 * tests.
 */
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

using namespace orvo::kestil;

namespace
{
juce::MemoryBlock saveState(OrvoKestilProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// Gives an invalid tree when the blob does not parse, so the checks that follow fail instead of
// dereferencing null.
juce::ValueTree treeOf(const juce::MemoryBlock& blob)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), (int)blob.getSize());
    return xml ? juce::ValueTree::fromXml(*xml) : juce::ValueTree();
}

// Writes the same framing the processor's saves carry: header value, XML byte count, UTF-8 XML,
// trailing zero byte. JUCE's MemoryOutputStream writes ints little-endian, matching what the tests
// read back.
juce::MemoryBlock blobFromText(const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    // Same header value that the fresh-state test finds at the start of a real save.
    out.writeInt(0x21324356);
    out.writeInt((int)xml.getNumBytesAsUTF8());
    out.write(xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    // The trailing zero is counted outside the length field, as in the processor's own blobs.
    out.writeByte(0);
    out.flush();
    return block;
}

// Sets a parameter, a line's switch, the space type and the name, so the restore tests can check
// that these are overwritten.
void changeSomething(OrvoKestilProcessor& p)
{
    setParam(p, pid::root, 440.0f);
    setParam(p, lineParam(3, slot::on), 1.0f);
    setParam(p, pid::spaceType, 4.0f);
    p.presetName = "SOMETHING";
}
} // namespace

TEST(HostState, FreshStateHoldsDefaultsNameVersionAndAnEmptyMap)
{
    OrvoKestilProcessor p;
    const auto blob = saveState(p);
    const auto* bytes = static_cast<const uint8_t*>(blob.getData());
    ASSERT_GT(blob.getSize(), 9u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes), 0x21324356u);
    // Header (4 + 4 bytes) and trailing zero (1 byte) sit outside the counted XML, e.g. 100 bytes
    // of XML give a 109-byte blob.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), (uint32_t)blob.getSize() - 9u);
    EXPECT_EQ(bytes[blob.getSize() - 1], 0);

    const auto tree = treeOf(blob);
    EXPECT_TRUE(tree.hasType("ORVO_KESTIL"));
    EXPECT_EQ(tree["presetName"].toString(), "INIT");
    EXPECT_EQ(tree["version"].toString(), "1.0.0");
    int paramChildren = 0;
    for (const auto& child : tree)
        paramChildren += child.hasType("PARAM") ? 1 : 0;
    EXPECT_EQ(paramChildren, kNumParams);
    // With no step locks set, the save writes no LOCKS child at all.
    EXPECT_FALSE(tree.getChildWithName("LOCKS").isValid());
    const auto map = tree.getChildWithName("MIDI_MAP");
    ASSERT_TRUE(map.isValid());
    EXPECT_EQ(map.getNumChildren(), 0);
    // The MIDI map is written after every PARAM child, as the last child.
    EXPECT_EQ(tree.indexOf(map), tree.getNumChildren() - 1);
}

TEST(HostState, RestoreBringsBackEveryValueNameAndLocksAndClearsUndo)
{
    OrvoKestilProcessor source;
    changeSomething(source);
    source.setStepLock(2, 7, -5, 0.25f);
    source.presetName = "DEEP WATER";
    const auto blob = saveState(source);

    OrvoKestilProcessor target;
    // An undo step made before the restore must be gone afterwards, which the canUndo check below
    // proves.
    target.undoManager.beginNewTransaction("x");
    setParam(target, pid::glide, 3.0f);
    target.setStateInformation(blob.getData(), (int)blob.getSize());

    const auto restored = target.getCurrentValues();
    const auto expected = source.getCurrentValues();
    // Tolerance scales with each parameter's range: a range of 0 to 10 allows 1e-5 + 1e-5 = 2e-5.
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_NEAR(restored[(size_t)i], expected[(size_t)i],
                    1e-6f * (getParamSpec(i).maxValue - getParamSpec(i).minValue) + 1e-5f)
            << getParamSpec(i).id;
    EXPECT_EQ(target.presetName, "DEEP WATER");
    EXPECT_FALSE(target.undoManager.canUndo());
    EXPECT_EQ(target.getStepRatio(2, 7), -5);
    EXPECT_EQ(target.engine.stepLockRatio[2][7].load(), -5);
    EXPECT_FLOAT_EQ(target.engine.stepLockLevel[2][7].load(), 0.25f);
}

TEST(HostState, RestoringTheInitialStateBringsBackTheDefaults)
{
    OrvoKestilProcessor fresh;
    const auto blob = saveState(fresh);
    OrvoKestilProcessor p;
    changeSomething(p);
    p.setStateInformation(blob.getData(), (int)blob.getSize());
    const auto v = p.getCurrentValues();
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_NEAR(v[(size_t)i], getParamSpec(i).defaultValue,
                    1e-6f * (getParamSpec(i).maxValue - getParamSpec(i).minValue) + 1e-5f)
            << getParamSpec(i).id;
    EXPECT_EQ(p.presetName, "INIT");
}

TEST(HostState, MissingPresetNameMeansInitAndUnknownOrMissingParamsAreHarmless)
{
    OrvoKestilProcessor p;
    p.presetName = "OLD";
    setParam(p, pid::glide, 2.0f);
    const auto blob = blobFromText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                   "<ORVO_KESTIL><PARAM id=\"root\" value=\"330\"/>"
                                   "<PARAM id=\"no_such_thing\" value=\"5\"/></ORVO_KESTIL>");
    p.setStateInformation(blob.getData(), (int)blob.getSize());
    EXPECT_EQ(p.presetName, "INIT");
    EXPECT_NEAR(p.getCurrentValues()[pid::root], 330.0f, 0.01f);
    // A parameter without a PARAM child keeps what it had.
    EXPECT_NEAR(p.getCurrentValues()[pid::glide], 2.0f, 1e-3f);
    // The restore leaves the existing PARAM child for glide in the tree rather than dropping it.
    EXPECT_TRUE(p.state.state.getChildWithProperty("id", "glide").isValid());
}

TEST(HostState, OutOfRangeValuesAreLimitedByTheParameter)
{
    OrvoKestilProcessor p;
    const auto blob = blobFromText("<ORVO_KESTIL><PARAM id=\"root\" value=\"1e9\"/>"
                                   "<PARAM id=\"a_source\" value=\"-40\"/></ORVO_KESTIL>");
    p.setStateInformation(blob.getData(), (int)blob.getSize());
    const auto v = p.getCurrentValues();
    // 1e9 ends up at the top of root's range and -40 at the bottom of the source slot's range.
    EXPECT_FLOAT_EQ(v[pid::root], 8000.0f);
    EXPECT_FLOAT_EQ(v[(size_t)lineParam(0, slot::source)], 0.0f);
}

TEST(HostState, MalformedBlobsChangeNothing)
{
    const juce::String goodXml = "<ORVO_KESTIL presetName=\"X\"><PARAM id=\"root\" value=\"330\"/></ORVO_KESTIL>";
    auto good = blobFromText(goodXml);

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // Header only: a magic value and a length field, but no XML after them.
    cases.push_back({"eight bytes", juce::MemoryBlock(good.getData(), 8)});
    {
        auto b = good;
        static_cast<char*>(b.getData())[0] = 'X';
        cases.push_back({"wrong magic", b});
    }
    {
        auto b = good;
        const int zero = 0;
        // Overwrites the length field at bytes 4 to 7 and leaves the XML in place.
        b.copyFrom(&zero, 4, 4);
        cases.push_back({"zero length", b});
    }
    {
        auto b = good;
        const int negative = -20;
        b.copyFrom(&negative, 4, 4);
        cases.push_back({"negative length", b});
    }
    cases.push_back({"not xml", blobFromText("this is not xml at all")});
    cases.push_back({"truncated xml", blobFromText(goodXml.substring(0, 30))});
    cases.push_back({"other root", blobFromText("<SOMETHING_ELSE><PARAM id=\"root\" value=\"330\"/></SOMETHING_ELSE>")});
    {
        juce::MemoryBlock noise(400);
        // A fixed seed keeps the noise the same on every run.
        juce::Random r(7);
        for (size_t i = 0; i < noise.getSize(); ++i)
            noise[i] = (char)r.nextInt(256);
        cases.push_back({"random bytes", noise});
    }

    for (const auto& c : cases)
    {
        OrvoKestilProcessor p;
        setParam(p, pid::glide, 2.5f);
        p.setStepLock(0, 1, 2, 0.5f);
        p.presetName = "KEEP";
        const auto before = p.getCurrentValues();
        p.setStateInformation(c.blob.getData(), (int)c.blob.getSize());
        EXPECT_EQ(p.presetName, "KEEP") << c.what;
        // The whole value vector must match, not only the parameters the blobs name.
        EXPECT_EQ(p.getCurrentValues(), before) << c.what;
        EXPECT_EQ(p.getStepRatio(0, 1), 2) << c.what;
    }
}

TEST(HostState, LengthPastTheEndIsCutToTheBytesPresent)
{
    auto blob = blobFromText("<ORVO_KESTIL presetName=\"LONG\"><PARAM id=\"root\" value=\"330\"/></ORVO_KESTIL>");
    // The length field claims about 1 GB while the blob holds far less; the complete XML is still
    // present, so the restore reads only the bytes that exist and loads them.
    const int huge = 1 << 30;
    blob.copyFrom(&huge, 4, 4);
    OrvoKestilProcessor p;
    p.setStateInformation(blob.getData(), (int)blob.getSize());
    EXPECT_EQ(p.presetName, "LONG");
    EXPECT_NEAR(p.getCurrentValues()[pid::root], 330.0f, 0.01f);
}
