#include "processor/OrvoKestilProcessor.h"

#include "params/ValueText.h"
#include "processor/UserFolder.h"
#include "sound/FactoryBank.h"

#include <cmath>

using namespace orvo::kestil;

namespace
{
juce::NormalisableRange<float> makeRange(const ParamSpec& s)
{
    juce::NormalisableRange<float> range(s.minValue, s.maxValue);
    if (s.minValue < s.centre && s.centre < s.maxValue)
        range.skew =
            (float)(std::log(0.5) / std::log((double)(s.centre - s.minValue) / (s.maxValue - s.minValue)));
    return range;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter(int index)
{
    const auto& s = getParamSpec(index);
    const juce::ParameterID pid{s.id, 1};
    switch (s.kind)
    {
    case ParamKind::Int:
        return std::make_unique<juce::AudioParameterInt>(
            pid, s.name, (int)s.minValue, (int)s.maxValue, (int)s.defaultValue,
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
    void apply(const OrvoKestilProcessor::Material& m)
    {
        processor.presetName = m.name;
        processor.currentProgram = m.program;
    }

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
      state(*this, &undoManager, "ORVO_KESTIL", createLayout())
{
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& id = getParamSpec(i).id;
        rawValues[(size_t)i] = state.getRawParameterValue(id);
        params[(size_t)i] = state.getParameter(id);
        jassert(rawValues[(size_t)i] != nullptr && params[(size_t)i] != nullptr);
    }
    values = getDefaultValues();
    engine.values = values;
    chunkMidi.ensureSize(4096);
    soundChange.prepare(sampleRate, chunkSize);
    midiMap = std::make_unique<orvo::MidiMap>(
        std::vector<juce::RangedAudioParameter*>(params.begin(), params.end()), orvo::getUserMusicFolder());
    midiMap->loadDefault();
    startTimer(100);
}

OrvoKestilProcessor::~OrvoKestilProcessor()
{
    stopTimer();
}

juce::AudioProcessorEditor* OrvoKestilProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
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
    // Some hosts call this from their own thread (an LV2 host selecting a preset), while the
    // parameter tree and the undo history belong to the message thread, whose timers write them.
    const juce::MessageManagerLock messageThread;
    loadFactoryPreset(index);
}

const juce::String OrvoKestilProcessor::getProgramName(int index)
{
    const auto& bank = getFactoryPresets();
    if (index < 0 || index >= (int)bank.size())
        return {};
    return bank[(size_t)index].name;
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
    setLatencySamples(engine.getLatencySamples());
    keyboardState.reset();
    chunkMidi.ensureSize(4096);
    soundChange.prepare(sampleRate, chunkSize);
}

void OrvoKestilProcessor::takeNewSound() noexcept
{
    engine.values = values;
    engine.takeNewSound();
}

void OrvoKestilProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // During a whole-sound change the engine keeps the values it had until the output is silent.
    readSnapshot();
    if (soundChange.admitSnapshot())
        engine.values = values;

    const int numSamples = buffer.getNumSamples();
    midiMap->handleMidi(midi);
    keyboardState.processNextMidiBuffer(midi, 0, numSamples, true);

    KestilEngine::Transport transport;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto bpm = position->getBpm())
                transport.bpm = *bpm;
            if (const auto ppq = position->getPpqPosition())
                transport.ppqPosition = *ppq;
            transport.isPlaying = position->getIsPlaying();
        }
    }

    buffer.clear();

    if (numSamples > 0 && buffer.getNumChannels() >= 2)
    {
        const double secondsPerBeat = transport.bpm > 20.0 ? 60.0 / transport.bpm : 3.0;
        const double hostRate = getSampleRate() > 0.0 ? getSampleRate() : sampleRate;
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
}

void OrvoKestilProcessor::timerCallback()
{
    if (!juce::MessageManager::existsAndIsCurrentThread())
        return;
    runTimerWork();
}

void OrvoKestilProcessor::runTimerWork()
{
    runMidi();
    pushStepLocks();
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

void OrvoKestilProcessor::setValues(const ValueSet& newValues, const juce::String& label)
{
    undoManager.beginNewTransaction(label);
    const auto current = getCurrentValues();
    const auto differs = [&](int i)
    { return i != pid::hush && std::abs(newValues[(size_t)i] - current[(size_t)i]) > 0.000001f; };
    bool any = false;
    for (int i = 0; i < kNumParams && !any; ++i)
        any = differs(i);
    if (!any)
        return;

    undoManager.perform(new SoundChangeMark(*this));
    for (int i = 0; i < kNumParams; ++i)
    {
        if (differs(i))
        {
            auto* p = params[(size_t)i];
            p->beginChangeGesture();
            p->setValueNotifyingHost(p->convertTo0to1(newValues[(size_t)i]));
            p->endChangeGesture();
        }
    }
    undoManager.perform(new SoundChangeMark(*this));
}

void OrvoKestilProcessor::addMaterialStep(const Material& old)
{
    undoManager.perform(new NameSwap(*this, old, {presetName, currentProgram}));
}

void OrvoKestilProcessor::loadFactoryPreset(int index)
{
    const auto& bank = getFactoryPresets();
    if (index < 0 || index >= (int)bank.size())
        return;
    const auto& preset = bank[(size_t)index];
    const Material old{presetName, currentProgram};

    auto v = getDefaultValues();
    if (preset.category != "INIT")
        for (int i :
             {lineParam(0, slot::on), lineParam(1, slot::on), lineParam(2, slot::on), lineParam(3, slot::on),
              lineParam(4, slot::on), lineParam(5, slot::on), (int)pid::subOn, (int)pid::echoOn})
            v[(size_t)i] = 0.0f;
    for (const auto& [i, value] : preset.pairs)
        if (i >= 0 && i < kNumParams)
            v[(size_t)i] = value;

    setValues(v, historyLabel("PRESET  " + preset.name));
    clearStepLocks(-1);
    presetName = preset.name;
    currentProgram = index;
    addMaterialStep(old);
    preRandom.reset();
    showingPreRandom = false;
}
