// Host-state blobs: whatever a host (or a damaged project file) hands back must restore cleanly
// or change nothing, and the instrument must play afterwards.
#include "FuzzSupport.h"
#include "processor/SafeXml.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
/** Wraps text in the host-state framing (magic number, length, text, terminator), so that the
    fuzzer reaches the XML and the tree behind the framing, not only the framing itself. */
juce::MemoryBlock frame(const uint8_t* text, size_t size)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt((int)size);
    out.write(text, size);
    out.writeByte(0);
    out.flush();
    return block;
}

void writeSeeds(const juce::File& dir)
{
    dir.createDirectory();
    auto p = fuzzing::makeProcessor();
    auto save = [&](const char* name, uint8_t mode)
    {
        juce::MemoryBlock blob;
        p->getStateInformation(blob);
        juce::MemoryBlock seed(&mode, 1);
        seed.append(blob.getData(), blob.getSize());
        dir.getChildFile(name).replaceWithData(seed.getData(), seed.getSize());
    };
    save("default", 0);
    p->loadFactoryPreset(std::min(3, p->getNumPrograms() - 1));
    p->setStepLock(0, 2, 7, 0.5f);
    p->setStepLock(3, 31, -12, 0.0f);
    p->midiMap->fromTree(
        juce::ValueTree::fromXml("<MIDI_MAP><LINK channel=\"1\" cc=\"74\" param=\"" +
                                 orvo::kestil::getParamSpec(0).id +
                                 "\"/><LINK channel=\"16\" cc=\"1\" action=\"0\"/></MIDI_MAP>"),
        false);
    save("preset-locks-map", 1);

    // A state as large as the instrument writes: every controller of every channel learned.
    auto& map = *p->midiMap;
    for (int slot = 0; slot < orvo::MidiMap::numSlots; ++slot)
        map.links[(size_t)slot].store(1 + slot % orvo::kestil::kNumParams);
    save("full-map", 0);

    // The same as bare text, for the dictionary's names to work on; and text nested just past
    // what is read, so that mutations start at the edge of the depth guard.
    auto text = [&](const char* name, const juce::String& xml)
    {
        juce::MemoryBlock seed;
        seed.append("\x02", 1);
        seed.append(xml.toRawUTF8(), xml.getNumBytesAsUTF8());
        dir.getChildFile(name).replaceWithData(seed.getData(), seed.getSize());
    };
    p->loadFactoryPreset(0);
    text("text", p->makeStateTree().createXml()->toString());
    text("nested", "<ORVO_KESTIL>" + juce::String::repeatedString("<PARAM>", orvo::maxXmlDepth + 1) +
                       juce::String::repeatedString("</PARAM>", orvo::maxXmlDepth + 1) + "</ORVO_KESTIL>");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzzing::initialise(writeSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One processor for the whole run: building one costs many times what a restore does. Each
    // input starts from the same place (the default state restored, the engine prepared afresh),
    // so that an input that fails here fails the same way when replayed alone. Most inputs are
    // refused whole and leave that place as it was; only after one that was taken in is it
    // restored.
    static auto reused = fuzzing::makeProcessor();
    static const juce::MemoryBlock baseline = []
    {
        juce::MemoryBlock blob;
        reused->getStateInformation(blob);
        return blob;
    }();
    static bool moved = true;
    if (size < 1)
        return 0;
    auto& p = *reused;
    if (moved)
    {
        p.setStateInformation(baseline.getData(), (int)baseline.getSize());
        p.prepareToPlay(48000.0, 256);
        moved = false;
    }

    // First byte: bit 1 frames the rest as text; the other bits are free.
    const auto blob = (data[0] & 2) != 0 ? frame(data + 1, size - 1) : juce::MemoryBlock(data + 1, size - 1);
    const auto before = p.getCurrentValues();
    const bool readable = orvo::parseXmlBlob(blob.getData(), (int)blob.getSize()) != nullptr;
    p.setStateInformation(blob.getData(), (int)blob.getSize());
    if (!readable)
    {
        fuzzing::require(p.getCurrentValues() == before, "a refused state changed the sound");
        return 0;
    }
    moved = true;

    fuzzing::checkValues(p);
    fuzzing::checkStepLocks(p);
    fuzzing::playChord(p);

    // What was restored saves and restores to itself: nothing was half taken in.
    const auto restored = p.getCurrentValues();
    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    p.setStateInformation(saved.getData(), (int)saved.getSize());
    const auto after = p.getCurrentValues();
    for (int i = 0; i < orvo::kestil::kNumParams; ++i)
    {
        // Within float rounding: a value goes through the normalised range on each restore.
        const auto& row = orvo::kestil::getParamSpec(i);
        const float slack = 1.0e-5f * (row.maxValue - row.minValue);
        if (std::abs(after[(size_t)i] - restored[(size_t)i]) > slack)
        {
            std::fprintf(stderr, "%s: %.9g then %.9g\n", row.id.toRawUTF8(), (double)restored[(size_t)i],
                         (double)after[(size_t)i]);
            fuzzing::require(false, "a saved state does not restore to itself");
        }
    }
    return 0;
}
