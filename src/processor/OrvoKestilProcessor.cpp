#include "processor/OrvoKestilProcessor.h"

#include "engine/TailLength.h"
#include "processor/CallbackLink.h"
#include "params/ValueText.h"
#include "processor/UserFolder.h"
#include "sound/FactoryBank.h"

#include <cmath>
#include <map>

using namespace orvo::kestil;

namespace
{
juce::NormalisableRange<float> makeRange(const ParamSpec& s)
{
    juce::NormalisableRange<float> range(s.minValue, s.maxValue);
    range.skew = (float)getSkew(s);
    return range;
}

/** A whole-number parameter that tells hosts it moves in steps (STEPS, PULSES, OCTAVE, ...):
    without this a host draws and automates it as a continuous control. */
class SteppedIntParameter : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;
    bool isDiscrete() const override { return true; }
};

std::unique_ptr<juce::RangedAudioParameter> makeParameter(int index)
{
    const auto& s = getParamSpec(index);
    const juce::ParameterID pid{s.id, 1};
    switch (s.kind)
    {
    case ParamKind::Int:
        return std::make_unique<SteppedIntParameter>(pid, s.name, (int)s.minValue, (int)s.maxValue,
                                                     (int)s.defaultValue,
                                                     juce::AudioParameterIntAttributes().withLabel(s.unit));
    case ParamKind::Bool:
        return std::make_unique<juce::AudioParameterBool>(pid, s.name, s.defaultValue >= 0.5f);
    case ParamKind::Choice:
        return std::make_unique<juce::AudioParameterChoice>(pid, s.name, s.choices, (int)s.defaultValue);
    case ParamKind::Float:
    default:
        // The row lives as long as the program, so the text functions may hold it by reference.
        return std::make_unique<juce::AudioParameterFloat>(
            pid, s.name, makeRange(s), s.defaultValue,
            juce::AudioParameterFloatAttributes()
                .withLabel(s.unit)
                .withStringFromValueFunction([&s](float v, int) { return valueToText(s, v); })
                .withValueFromStringFunction([&s](const juce::String& t) { return textToValue(s, t); }));
    }
}

/** Undoable swap of the sound's identity (preset name and program). */
class NameSwap : public juce::UndoableAction
{
public:
    NameSwap(OrvoKestilProcessor& p, OrvoKestilProcessor::Material oldOne,
             OrvoKestilProcessor::Material newOne)
        : processor(p), oldMaterial(std::move(oldOne)), newMaterial(std::move(newOne))
    {
    }

    bool perform() override
    {
        // The processor already holds the new identity when the swap is first recorded.
        if (firstPerform)
        {
            firstPerform = false;
            return true;
        }
        apply(newMaterial);
        return true;
    }

    bool undo() override
    {
        apply(oldMaterial);
        return true;
    }

    int getSizeInUnits() override { return 10; }

private:
    void apply(const OrvoKestilProcessor::Material& m) { processor.setMaterial(m); }

    OrvoKestilProcessor& processor;
    OrvoKestilProcessor::Material oldMaterial, newMaterial;
    bool firstPerform = true;
};

/** Brackets the values of a whole-sound step. Undo runs a transaction backwards and redo forwards, so
    with one at each end the first action of either announces the change before any value moves. */
class SoundChangeMark : public juce::UndoableAction
{
public:
    explicit SoundChangeMark(OrvoKestilProcessor& p) : processor(p) {}

    bool perform() override
    {
        processor.announceSoundChange();
        return true;
    }

    bool undo() override
    {
        processor.announceSoundChange();
        return true;
    }

    int getSizeInUnits() override { return 1; }

private:
    OrvoKestilProcessor& processor;
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout OrvoKestilProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int i = 0; i < kNumParams; ++i)
        layout.add(makeParameter(i));
    return layout;
}

OrvoKestilProcessor::OrvoKestilProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      state(*this, &undoManager, stateType, createLayout())
{
    // The parameter state writes its values into its tree on a timer of its own, which stopTimer()
    // does not wait for: a host that destroys the plug-in on its own thread (LV2 does) would free
    // the state under that callback. Its timer stops here and the same flush runs on ours, which
    // the destructor revokes and waits for. (The timer is a private base: only this cast reaches it.)
    ((juce::Timer&)state).stopTimer();
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& id = getParamSpec(i).id;
        rawValues[(size_t)i] = state.getRawParameterValue(id);
        params[(size_t)i] = state.getParameter(id);
        jassert(rawValues[(size_t)i] != nullptr && params[(size_t)i] != nullptr);
    }
    // A save keeps the order the parameter state writes its children in, so that what a restore
    // reads saves back as the same bytes.
    for (int i = 0; i < kNumParams; ++i)
        indexOfId.set(getParamSpec(i).id, i);
    for (const auto& child : state.state)
        if (const auto id = child["id"].toString(); child.hasType("PARAM") && indexOfId.contains(id))
        {
            paramOrder.push_back(indexOfId[id]);
            treeValues[(size_t)indexOfId[id]].store((float)child["value"]);
        }
    jassert((int)paramOrder.size() == kNumParams);
    state.state.addListener(this);
    values = getDefaultValues();
    engine.values = values;
    chunkMidi.ensureSize(4096);
    channelMidi.ensureSize(4096);
    soundChange.prepare(sampleRate, chunkSize);
    midiMap = std::make_unique<orvo::MidiMap>(
        std::vector<juce::RangedAudioParameter*>(params.begin(), params.end()), orvo::getUserMusicFolder());
    midiMap->loadDefault();
    callbackLink =
        std::make_shared<orvo::CallbackLink>([this] { timerCallback(); }, [this] { runHostSteps(); });
    callbackLink->startTimer(100);
}

OrvoKestilProcessor::~OrvoKestilProcessor()
{
    // A host may destroy the plug-in on its own thread while the message thread is inside the timer
    // or a host step: this returns once none runs, and none starts after it.
    orvo::CallbackLink::release(std::move(callbackLink));
    state.state.removeListener(this);
}

OrvoKestilProcessor::EditorFactory OrvoKestilProcessor::editorFactory = nullptr;

juce::AudioProcessorEditor* OrvoKestilProcessor::createEditor()
{
    return editorFactory != nullptr ? editorFactory(*this) : nullptr;
}

bool OrvoKestilProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    return layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

int OrvoKestilProcessor::getNumPrograms()
{
    return (int)getFactoryPresets().size();
}

void OrvoKestilProcessor::setCurrentProgram(int index)
{
    // Hosts call this from their own threads while holding their own locks (Ardour does, and its
    // message-thread callbacks take the same locks): waiting here for the message thread would
    // freeze the host. The load works from any thread.
    loadFactoryPreset(index);
}

const juce::String OrvoKestilProcessor::getProgramName(int index)
{
    const auto& bank = getFactoryPresets();
    if (index < 0 || index >= (int)bank.size())
        return {};
    return bank[(size_t)index].name;
}

double OrvoKestilProcessor::getTailLengthSeconds() const
{
    ValueSet v{};
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = rawValues[i]->load(std::memory_order_relaxed);
    return getTailSeconds(v, hostBpm.load(std::memory_order_relaxed));
}

void OrvoKestilProcessor::readSnapshot() noexcept
{
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = rawValues[i]->load(std::memory_order_relaxed);
}

void OrvoKestilProcessor::takeSnapshot() noexcept
{
    readSnapshot();
    engine.values = values;
}

void OrvoKestilProcessor::prepareToPlay(double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    chunkSize = std::max(32, samplesPerBlock);
    takeSnapshot();
    engine.prepare(sampleRate, chunkSize);
    pushStepLocks();
    pushScale();
    engine.fetchScale();
    engine.takeScale();
    setLatencySamples(engine.getLatencySamples());
    keyboardState.reset();
    channelMidi.ensureSize(4096);
    // Some hosts learn parameter values only from the plug-in's own messages: without them they
    // show and store zeros where the values in force are.
    if (announcesValuesInShares)
        announceValues();
    chunkMidi.ensureSize(4096);
    soundChange.prepare(sampleRate, chunkSize);
}

void OrvoKestilProcessor::takeNewSound() noexcept
{
    engine.values = values;
    engine.takeScale();
    engine.takeNewSound();
}

juce::MidiBuffer& OrvoKestilProcessor::withoutSysEx(juce::MidiBuffer& midi) noexcept
{
    const auto isLong = [](const juce::MidiMessageMetadata& m)
    { return m.numBytes > 3 || m.data[0] == 0xf0 || m.data[0] == 0xf7; };
    bool any = false;
    for (const auto meta : midi)
        any = any || isLong(meta);
    if (!any)
        return midi;
    channelMidi.clear();
    for (const auto meta : midi)
        if (!isLong(meta))
            channelMidi.addEvent(meta.data, meta.numBytes, meta.samplePosition);
    return channelMidi;
}

void OrvoKestilProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& hostMidi)
{
    juce::ScopedNoDenormals noDenormals;
    blocksRendered.fetch_add(1, std::memory_order_relaxed);

    // A block without samples takes nothing: the on-screen keyboard's notes wait in its state for
    // the next one (taken now, they would be dropped with this block's MIDI).
    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0)
        return;

    // During a whole-sound change the engine keeps the values it had until the output is silent.
    readSnapshot();
    engine.fetchScale();
    if (soundChange.admitSnapshot())
    {
        engine.values = values;
        engine.takeScale();
    }

    auto& midi = withoutSysEx(hostMidi);
    midiMap->handleMidi(midi);
    keyboardState.processNextMidiBuffer(midi, 0, numSamples, true);

    const double hostRate = getSampleRate() > 0.0 ? getSampleRate() : sampleRate;
    auto* head = getPlayHead();
    auto transport =
        hostClock.next(head != nullptr ? head->getPosition() : HostClock::Position{}, numSamples, hostRate);
    if (transport.bpm > 0.0)
        hostBpm.store(transport.bpm, std::memory_order_relaxed);

    buffer.clear();

    if (numSamples > 0 && buffer.getNumChannels() >= 2)
    {
        const double secondsPerBeat = transport.bpm > 20.0 ? 60.0 / transport.bpm : 3.0;
        auto* const* channels = buffer.getArrayOfWritePointers();
        for (int offset = 0, n = 0; offset < numSamples; offset += n)
        {
            n = std::min(chunkSize, numSamples - offset);
            if (soundChange.isChanging())
                n = std::min(n, SoundChangeFade::pieceLength);
            juce::AudioBuffer<float> view(channels, 2, offset, n);
            if (offset == 0 && n == numSamples)
            {
                engine.process(view, midi, transport);
                if (soundChange.apply(channels[0], channels[1], n))
                    takeNewSound();
                break;
            }
            chunkMidi.clear();
            // An event a host placed before or past the block counts in the first or last chunk,
            // as it does when the block is rendered whole: a lost note-off would hang a note.
            for (const auto meta : midi)
            {
                const int position = juce::jlimit(0, numSamples - 1, meta.samplePosition);
                if (position >= offset && position < offset + n)
                    chunkMidi.addEvent(meta.data, meta.numBytes, position - offset);
            }
            engine.process(view, chunkMidi, transport);
            if (soundChange.apply(channels[0] + offset, channels[1] + offset, n))
                takeNewSound();
            transport.ppqPosition += n / (hostRate * secondsPerBeat);
        }
    }

    midi.clear();
    hostMidi.clear();
}

void OrvoKestilProcessor::announceValues()
{
    if (!announcesValuesInShares)
    {
        for (auto* parameter : params)
            parameter->sendValueChangedMessageToListeners(parameter->getValue());
        return;
    }
    // Such a host hears announced values with the next block, all in one message buffer, which holds
    // only about three hundred reports in some hosts (jalv): the timer hands them over a share at a
    // time, one share per rendered block.
    announceFrom.store(0);
}

void OrvoKestilProcessor::timerCallback()
{
    if (!juce::MessageManager::existsAndIsCurrentThread())
        return;
    runTimerWork();
    flushParameterState();
}

void OrvoKestilProcessor::runTimerWork()
{
    runMidi();
    pushScale();

    constexpr int share = 64;
    const auto blocks = blocksRendered.load(std::memory_order_relaxed);
    if (announceFrom.load() > 0 && blocks == blocksAtLastShare)
        return;
    const int from = announceFrom.exchange(kNumParams);
    blocksAtLastShare = blocks;
    for (int i = from; i < std::min(kNumParams, from + share); ++i)
        params[(size_t)i]->sendValueChangedMessageToListeners(params[(size_t)i]->getValue());
    if (from + share < kNumParams)
    {
        int none = kNumParams;
        announceFrom.compare_exchange_strong(none, from + share);
    }
}

void OrvoKestilProcessor::postHostStep(HostStep step)
{
    {
        const juce::ScopedLock lock(hostStepLock);
        hostSteps.push_back(std::move(step));
    }
    callbackLink->triggerUpdate();
}

void OrvoKestilProcessor::runHostSteps()
{
    std::vector<HostStep> steps;
    {
        const juce::ScopedLock lock(hostStepLock);
        steps.swap(hostSteps);
    }
    for (const auto& step : steps)
    {
        preRandom.reset();
        showingPreRandom = false;
        if (step.restored)
        {
            swapStateTree();
            continue;
        }
        // The values and locks are already in force; the step brings the tree's locks along, names
        // the change and makes the identity undoable.
        syncTreeLocks();
        undoManager.beginNewTransaction(step.label);
        undoManager.perform(new NameSwap(*this, step.old, step.now));
    }
}

OrvoKestilProcessor::Material OrvoKestilProcessor::getMaterial() const
{
    const juce::ScopedLock lock(soundLock);
    return {presetName, currentProgram.load()};
}

void OrvoKestilProcessor::setMaterial(const Material& m)
{
    const juce::ScopedLock lock(soundLock);
    presetName = m.name;
    currentProgram = m.program;
}

OrvoKestilProcessor::ValueSet OrvoKestilProcessor::getCurrentValues() const
{
    ValueSet v{};
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = params[i]->convertFrom0to1(params[i]->getValue());
    return v;
}

juce::String OrvoKestilProcessor::historyLabel(const juce::String& visible)
{
    return visible + juce::String::charToString((juce::juce_wchar)0x1f) +
           juce::String(juce::Time::currentTimeMillis());
}

OrvoKestilProcessor::HistoryName OrvoKestilProcessor::parseHistoryLabel(const juce::String& name)
{
    const auto separator = juce::String::charToString((juce::juce_wchar)0x1f);
    HistoryName parsed;
    parsed.label = name.upToFirstOccurrenceOf(separator, false, false);
    if (parsed.label.isEmpty())
        parsed.label = "CHANGE";
    if (name.contains(separator))
    {
        const auto digits = name.fromFirstOccurrenceOf(separator, false, false).trim();
        // Only a whole decimal number counts; getLargeIntValue would read "12ab" as 12.
        if (digits.isNotEmpty() && digits.containsOnly("0123456789") && digits.length() <= 18)
            parsed.timeMs = digits.getLargeIntValue();
    }
    return parsed;
}

void OrvoKestilProcessor::setValues(const ValueSet& newValues, const juce::String& label)
{
    // Off the message thread the undo history is not ours to touch; the caller posts its step.
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    if (onMessageThread)
        undoManager.beginNewTransaction(label);
    const auto current = getCurrentValues();
    const auto changes = [&](int i)
    { return i != pid::hush && std::abs(newValues[(size_t)i] - current[(size_t)i]) > 0.000001f; };
    const auto target = [&](int i) { return params[(size_t)i]->convertTo0to1(newValues[(size_t)i]); };
    // A switch a host left between its steps (0.68 reads as on) is set exactly, or the host would go
    // on showing its own number. It does not change the sound, so it alone brings no fade.
    const auto offStep = [&](int i) {
        return i != pid::hush && params[(size_t)i]->isDiscrete() &&
               params[(size_t)i]->getValue() != target(i);
    };
    bool sounds = false, touches = false;
    for (int i = 0; i < kNumParams && !sounds; ++i)
    {
        sounds = changes(i);
        touches = touches || sounds || offStep(i);
    }
    if (!touches)
        return;

    // On the message thread the marks make undo and redo fade too; a host's thread only announces.
    if (sounds)
    {
        if (onMessageThread)
            undoManager.perform(new SoundChangeMark(*this));
        else
            announceSoundChange();
    }
    for (int i = 0; i < kNumParams; ++i)
    {
        if (changes(i) || offStep(i))
        {
            auto* p = params[(size_t)i];
            p->beginChangeGesture();
            p->setValueNotifyingHost(target(i));
            p->endChangeGesture();
        }
    }
    if (sounds && onMessageThread)
        undoManager.perform(new SoundChangeMark(*this));
}

void OrvoKestilProcessor::addMaterialStep(const Material& old)
{
    undoManager.perform(new NameSwap(*this, old, getMaterial()));
}

void OrvoKestilProcessor::loadFactoryPreset(int index)
{
    const auto& bank = getFactoryPresets();
    if (index < 0 || index >= (int)bank.size())
        return;
    const auto& preset = bank[(size_t)index];
    const auto old = getMaterial();

    const auto v = getFactoryValues(preset);

    const auto label = historyLabel("PRESET  " + preset.name);
    const Material now{preset.name, index};
    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        // A host's own thread: the sound changes at once, the history follows on the message thread.
        setValues(v, label);
        clearStepLocksUnrecorded();
        setMaterial(now);
        postHostStep({label, old, now, false});
        return;
    }
    setValues(v, label);
    clearStepLocks(-1);
    setMaterial(now);
    addMaterialStep(old);
    preRandom.reset();
    showingPreRandom = false;
}
