/*
 * Maps each of the 16 × 128 channel/controller pairs to a parameter or an action through a flat
 * array of atomic slots, where each slot holds target + 1 and 0 means unlinked. On the audio
 * thread, handleMidi decodes controller and program-change messages, moves linked parameters at
 * once, completes an armed learn and leaves learned slots, actions and programs in atomic fields.
 * On the message thread, the links become a MIDI_MAP tree of LINK children and back, kept in one
 * XML file. readLinks checks a tree into a scratch array before fromTree or restore copy it over
 * the live slots.
 */
#include "processor/MidiMap.h"

#include "processor/SafeXml.h"

#include <algorithm>

namespace orvo
{

MidiMap::MidiMap(std::vector<juce::RangedAudioParameter*> parameters, const juce::File& folder)
    : params(std::move(parameters)), musicFolder(folder)
{
    for (auto& link : links)
        link.store(0, std::memory_order_relaxed);
    // readLinks turns a saved parameter ID back into its index through this map; with a duplicate
    // ID, emplace keeps the first.
    for (size_t i = 0; i < params.size(); ++i)
        indexOfId.emplace(params[i]->getParameterID(), (int)i);
}

juce::String MidiMap::getMidiActionName(int action)
{
    switch (action)
    {
    case 0:
        return "RANDOM";
    case 1:
        return "NEXT PRESET";
    case 2:
        return "PREVIOUS PRESET";
    default:
        return {};
    }
}

void MidiMap::handleMidi(const juce::MidiBuffer& midi) noexcept
{
    for (const auto meta : midi)
        handleMessage(meta.data, meta.numBytes);
}

void MidiMap::handleMessage(const juce::uint8* data, int numBytes) noexcept
{
    // Neither a controller nor a program change fits in fewer than two bytes.
    if (data == nullptr || numBytes < 2)
        return;
    // The channel comes from the low nibble and counts from 1, so status 0xB3 is a controller on
    // channel 4.
    const int status = data[0] & 0xf0;
    const int channel = (data[0] & 0x0f) + 1;
    // The 0x7f masks keep the channel's slot within numSlots; a program change is only posted
    // here, for runMidi to load.
    if (status == 0xb0 && numBytes >= 3)
        handleController(slotOf(channel, data[1] & 0x7f), data[2] & 0x7f);
    else if (status == 0xc0)
        pendingProgram.store(data[1] & 0x7f);
}

void MidiMap::handleController(int slot, int value) noexcept
{
    // Per slot, switches and actions fire only when the value crosses to 64 or above: 0 then 127
    // fires, 127 then 100 does not.
    const int previous = lastValues[(size_t)slot];
    lastValues[(size_t)slot] = (uint8_t)value;
    const bool risingEdge = value >= 64 && previous < 64;

    // Disarm first, so that an editor arming another target meanwhile is not overwritten.
    int target = learnTarget.load();
    if (target >= 0 && learnTarget.compare_exchange_strong(target, -1))
    {
        // Other slots on the same target are cleared, so a learn leaves each target on one
        // controller.
        for (auto& link : links)
            if (link.load(std::memory_order_relaxed) == target + 1)
                link.store(0, std::memory_order_relaxed);
        // The learning message only makes the link; its value is not applied.
        links[(size_t)slot].store(target + 1);
        learnedSlot.store(slot + 1);
        return;
    }

    const int link = links[(size_t)slot].load(std::memory_order_relaxed);
    if (link <= 0)
        return;

    // Links up to actionTarget are parameter indices plus one; an index past params is ignored.
    if (link <= actionTarget)
    {
        const int index = link - 1;
        if (index >= (int)params.size())
            return;
        auto* param = params[(size_t)index];
        // Continuous parameters follow value / 127; booleans and two-step parameters flip on a
        // rising edge.
        if (!param->isBoolean() && param->getNumSteps() != 2)
            param->setValueNotifyingHost((float)value / 127.0f);
        else if (risingEdge)
            param->setValueNotifyingHost(param->getValue() >= 0.5f ? 0.0f : 1.0f);
        return;
    }

    // Link actionTarget + 2 posts action 1, NEXT PRESET.
    if (risingEdge)
        pendingAction.store(link - actionTarget - 1);
}

std::vector<MidiMap::Link> MidiMap::getLinks() const
{
    std::vector<Link> result;
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const int link = links[(size_t)slot].load();
        // Slot 300 reads back as channel 3, controller 44.
        if (link > 0)
            result.push_back({slot / 128 + 1, slot % 128, link - 1});
    }
    return result;
}

juce::ValueTree MidiMap::toTree() const
{
    juce::ValueTree tree("MIDI_MAP");
    for (const auto& link : getLinks())
    {
        juce::ValueTree child("LINK");
        child.setProperty("channel", link.channel, nullptr);
        child.setProperty("cc", link.cc, nullptr);
        // A parameter is saved by its ID; any other target is saved as its number counted from
        // actionTarget.
        if (link.target >= 0 && link.target < (int)params.size())
            child.setProperty("param", params[(size_t)link.target]->getParameterID(), nullptr);
        else
            child.setProperty("action", link.target - actionTarget, nullptr);
        tree.appendChild(child, nullptr);
    }
    return tree;
}

int MidiMap::findParameter(const juce::String& id) const
{
    const auto found = indexOfId.find(id);
    return found != indexOfId.end() ? found->second : -1;
}

bool MidiMap::readLinks(const juce::ValueTree& tree, Slots& slots) const
{
    if (!tree.hasType("MIDI_MAP"))
        return false;

    // Every slot is cleared first, so a link absent from the tree ends up unlinked.
    slots.fill(0);

    // A number that is not one ("abc") would read as 0 and land the link on channel 1, controller 0
    // or the first action: such a link is dropped instead.
    auto number = [](const juce::ValueTree& child, const juce::Identifier& name, double fallback)
    { return child.hasProperty(name) ? readFiniteNumber(child[name]) : std::optional<double>(fallback); };
    for (const auto& child : tree)
    {
        // A missing channel or cc falls back to 1 or 0; one present but not finite is empty,
        // dropping the link.
        const auto channelNumber = number(child, "channel", 1.0);
        const auto ccNumber = number(child, "cc", 0.0);
        if (!channelNumber.has_value() || !ccNumber.has_value())
            continue;
        // Out-of-range values are clamped, not dropped: channel 20 becomes 16, cc 200 becomes 127.
        const int channel = (int)juce::jlimit(1.0, 16.0, *channelNumber);
        const int cc = (int)juce::jlimit(0.0, 127.0, *ccNumber);
        int target = -1;
        if (child.hasProperty("action"))
        {
            // Only the three actions exist; anything else could neither run nor be named, and a
            // wild number would overflow the target arithmetic.
            const auto action = readFiniteNumber(child["action"]);
            if (!action.has_value() || *action < 0.0 || *action >= (double)numActions)
                continue;
            target = actionTarget + (int)*action;
        }
        else
        {
            target = findParameter(child.getProperty("param").toString());
            if (target < 0)
                continue;
        }
        // A later LINK on the same channel and controller overwrites an earlier one.
        slots[(size_t)slotOf(channel, cc)] = target + 1;
    }
    return true;
}

void MidiMap::fromTree(const juce::ValueTree& tree, bool save)
{
    Slots slots;
    // A MIDI_MAP tree with no links still replaces the map, clearing every slot.
    if (!readLinks(tree, slots))
        return;
    for (size_t i = 0; i < slots.size(); ++i)
        links[i].store(slots[i]);
    if (save)
        saveDefault();
}

void MidiMap::restore(const juce::ValueTree& tree)
{
    Slots slots;
    // Unlike fromTree, an empty map is ignored here.
    if (!readLinks(tree, slots) || std::all_of(slots.begin(), slots.end(), [](int32_t s) { return s == 0; }))
        return;
    for (size_t i = 0; i < slots.size(); ++i)
        links[i].store(slots[i]);
    saveDefault();
}

juce::File MidiMap::defaultFile() const
{
    return musicFolder.getChildFile("Quendrel").getChildFile(productName).getChildFile("MIDI Map.xml");
}

void MidiMap::loadDefault()
{
    const auto file = defaultFile();
    if (!file.existsAsFile())
        return;
    if (const auto xml = parseXmlFile(file))
        fromTree(juce::ValueTree::fromXml(*xml), false);
}

bool MidiMap::saveDefault() const
{
    const auto file = defaultFile();
    // Nothing is written when the folder cannot be made.
    if (!file.getParentDirectory().createDirectory())
        return false;
    const auto xml = toTree().createXml();
    return xml != nullptr && xml->writeTo(file);
}

void MidiMap::clearLinks(int target)
{
    for (auto& link : links)
        if (target < 0 || link.load() == target + 1)
            link.store(0);
    saveDefault();
}

} // namespace orvo
