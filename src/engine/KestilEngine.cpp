/*
 * Runs the sound engine one host block at a time. process follows the host transport's beat
 * position, settles hush and pool strike requests, then cuts the block into chunks of at most 32
 * samples. Before each chunk it handles the MIDI events due by the chunk's end and updates motion
 * and the root glide; renderChunk then fires, renders the lines and renders bowl, sub and air into
 * three buses. The master chain mixes the buses into the first two output channels, and atomics
 * publish state for the editor. Note handling keeps heldNotes in press order and sets pedal-held
 * notes aside until the pedal lifts; KEYS lines sound while any note is held.
 */
#include "engine/KestilEngine.h"
#include "engine/sources/LineSources.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{

KestilEngine::KestilEngine()
{
    values = getDefaultValues();
    // Room for every MIDI note; noteOff caps sustainedNotes at this capacity, so the audio thread
    // never grows it.
    heldNotes.reserve(128);
    sustainedNotes.reserve(128);
    // Step locks start neutral, with offset 0 and level 1, so a EUCLID strike plays at full level
    // with no offset until the editor writes them.
    for (auto& row : stepLockRatio)
        for (auto& v : row)
            v.store(0, std::memory_order_relaxed);
    for (auto& row : stepLockLevel)
        for (auto& v : row)
            v.store(1.0f, std::memory_order_relaxed);
    resetLines();
    // Sized for the default maxBlock; prepare sizes the buses again for the host's.
    dryBus.setSize(2, maxBlock);
    echoBus.setSize(2, maxBlock);
    spaceBus.setSize(2, maxBlock);
    master.prepare({sampleRate, maxBlock});
}

void KestilEngine::resetLines()
{
    motion.takeAmountsAsTheyAre();
    for (size_t i = 0; i < lines.size(); ++i)
    {
        lines[i] = Line{};
        // Each line gets its own nonzero noise seed, distinct from the other lines'.
        lines[i].noiseRegister = 0xACE1u + (uint32_t)i;
        lines[i].envelope.setSampleRate(sampleRate);
        auto& l = lines[i];
        for (auto* gain : {&l.level, &l.panLeft, &l.panRight, &l.echoSend, &l.spaceSend, &l.bowlSend,
                           &l.cutoffOctaves, &l.track, &l.filterEnv, &l.drive, &l.driveShare, &l.warmth})
            gain->prepare(sampleRate, gainTimeConstant);
    }
}

void KestilEngine::takeScale() noexcept
{
    // Only a table fetched by fetchScale is put in force; the flag is cleared first so the same
    // table is not applied again.
    if (!scaleWaiting)
        return;
    scaleWaiting = false;
    setScalePlaces(waitingScale);
}

void KestilEngine::setScalePlaces(const ScalePlaces& places) noexcept
{
    scalePlaces = places;
    // What was worked out from the old places is worked out again.
    for (auto& line : lines)
        line.pitchMemo.set = -1;
    bowlFieldSet = -1;
    bowlTunedSet = -1;
}

void KestilEngine::prepare(double newSampleRate, int newMaxBlock)
{
    // A zero, negative or NaN rate falls back to 44100, since NaN > 0.0 is false.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    // A 20 ms fade: at 48 kHz each sample moves 1/960.
    fadePerSample = (float)(1.0 / (0.02 * sampleRate));
    // At least one chunk, so a whole chunk always fits in the buses.
    maxBlock = std::max(chunkLength, newMaxBlock);
    resetLines();
    // Old content is not kept; the buses are cleared again just below.
    dryBus.setSize(2, maxBlock, false, true, false);
    echoBus.setSize(2, maxBlock, false, true, false);
    spaceBus.setSize(2, maxBlock, false, true, false);
    dryBus.clear();
    echoBus.clear();
    spaceBus.clear();
    master.prepare({sampleRate, maxBlock});
    master.reset();
    bowl.prepare(sampleRate);
    sub.prepare(sampleRate);
    air.prepare(sampleRate);
}

bool KestilEngine::isHushActive() const noexcept
{
    return isOn(values[pid::hush]) || hushedByStop;
}

void KestilEngine::process(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                           const Transport& transport)
{
    // Only the first n samples are rendered, and the master chain is told n.
    const int n = std::min(buffer.getNumSamples(), maxBlock);

    // 1. Tempo.
    tempo = std::max(transport.bpm, 20.0);
    // 120 BPM at 48 kHz gives 2 beats a second over 48000 samples, so 1/24000.
    const double beatsPerSample = tempo / 60.0 / sampleRate;

    // 2. Follow the host position while it plays; free-run otherwise.
    if (transport.isPlaying && (!wasPlaying || std::abs(beatPosition - transport.ppqPosition) > 0.05))
    {
        // Jumps when playback starts or the host drifts more than 0.05 beat from the free-running
        // count. lastStep -1 lets each EUCLID line fire on its first chunk at the new position
        // without waiting for a boundary.
        beatPosition = transport.ppqPosition;
        for (auto& line : lines)
            line.lastStep = -1;
    }

    // 3. Stopping the host hushes the drones, starting it wakes them.
    if (transport.isPlaying != wasPlaying)
        hushedByStop = wasPlaying;
    // Updated only after the two tests above, which need the previous block's state: stopping sets
    // hushedByStop, and starting clears it.
    wasPlaying = transport.isPlaying;

    // 4. HUSH switch and the editor's wake request.
    const bool h = isOn(values[pid::hush]);
    // Flipping HUSH either way clears a stop's hush. The wake request is consumed only when HUSH
    // did not change, so otherwise it stays pending for a later block.
    if (h != lastHush)
        hushedByStop = false;
    else if (wakeRequest.exchange(false))
        hushedByStop = false;
    lastHush = h;

    // 5. A strike asked for by the pool.
    const float strike = pendingStrike.exchange(-1.0f);
    // The exchange takes the request once, and a negative value means none; each line that is on
    // is struck at that velocity with a 120 ms gate.
    if (strike >= 0.0f)
        for (int l = 0; l < kNumLines; ++l)
            if (isOn(values[(size_t)lineParam(l, slot::on)]))
                strikeLine(l, strike, (int)(sampleRate * 0.12));

    // 6. Fresh buses.
    const double blockStartBeat = beatPosition;
    // Only the n samples this block uses are cleared.
    for (auto* bus : {&dryBus, &echoBus, &spaceBus})
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::clear(bus->getWritePointer(ch), n);
    // Lets the master chain skip the buses when nothing was added into them.
    busesWritten = false;

    // 7. Chunks of at most 32 samples; MIDI takes effect at the start of its chunk.
    auto event = midi.cbegin();
    const auto eventsEnd = midi.cend();
    for (int start = 0; start < n;)
    {
        const int count = std::min(chunkLength, n - start);
        const int end = start + count;
        // Events before the chunk's end act at its start: events at samples 40 and 64 act at the
        // chunks starting at 32 and at 64.
        for (; event != eventsEnd && (*event).samplePosition < end; ++event)
            handleMidi((*event).getMessage());

        motion.update(values, {velocity, modWheel, pressure, keyPosition}, tempo, sampleRate, count, rng);

        // keyRatio jumps straight to its target at each chunk; only the root glides, in glideRoot.
        keyRatio = keyRatioTarget;
        glideRoot(count);
        rootView.store((float)rootHz, std::memory_order_relaxed);
        keyRatioView.store(keyRatio, std::memory_order_relaxed);
        tarnishView.store(motion.tarnish(), std::memory_order_relaxed);
        distanceView.store(motion.distance(), std::memory_order_relaxed);
        stillOn.store(isOn(values[pid::still]), std::memory_order_relaxed);

        // The views above hold the last chunk's values once the block ends.
        renderChunk(start, count, beatsPerSample);
        start = end;
    }

    // The movers as the last chunk left them: the window reads them once a frame.
    move1View.store(motion.move1(), std::memory_order_relaxed);
    move2View.store(motion.move2(), std::memory_order_relaxed);

    // 8. Events past the end of the block still count.
    for (; event != eventsEnd; ++event)
        handleMidi((*event).getMessage());

    // 9. The master chain writes the first two channels.
    const int numChannels = buffer.getNumChannels();
    MasterResult result;
    // The master chain writes only channels 0 and 1. A mono buffer gets silence, and for fewer
    // than two channels result stays default-constructed, and those zeros are what is published
    // below.
    if (numChannels >= 2)
    {
        MasterBlock block;
        block.values = &values;
        block.numSamples = n;
        block.tempo = tempo;
        block.beatPosition = beatPosition;
        block.startBeat = blockStartBeat;
        // The surface as the last chunk left it.
        block.tarnish = motion.tarnish();
        block.distance = motion.distance();
        block.spaceMotion = motion.spaceOffset();
        block.airFollower = air.getFollower();
        block.rng = &rng;
        block.dry = &dryBus;
        block.echoSend = &echoBus;
        block.spaceSend = &spaceBus;
        block.outLeft = buffer.getWritePointer(0);
        block.outRight = buffer.getWritePointer(1);
        block.busesSilent = !busesWritten;
        result = master.process(block);
    }
    else if (numChannels == 1)
    {
        buffer.clear(0, 0, buffer.getNumSamples());
    }

    // 10. Published once per block.
    ceilingActivity.store(result.ceilingActivity, std::memory_order_relaxed);
    outputPeak.store(result.outputPeak, std::memory_order_relaxed);
    positionView.store(beatPosition, std::memory_order_relaxed);
    hushLamp.store(isHushActive(), std::memory_order_relaxed);
    hushedByStopView.store(hushedByStop, std::memory_order_relaxed);

    // 11. Only two channels carry sound.
    for (int ch = 2; ch < numChannels; ++ch)
        buffer.clear(ch, 0, buffer.getNumSamples());
}

void KestilEngine::renderChunk(int start, int count, double beatsPerSample) noexcept
{
    // Firing comes first so a strike made now sounds in this same chunk, and it sees beatPosition
    // at the chunk's start, before the advance below.
    runFiring(count, beatsPerSample);
    renderLines(start, count);
    renderSubAirBowl(start, count, lineFeed);
    beatPosition += count * beatsPerSample;
}

void KestilEngine::strikeLine(int line, float vel, int gateSamples) noexcept
{
    // Line numbers outside 0 .. kNumLines-1 are ignored.
    if (line < 0 || line >= kNumLines)
        return;
    auto& l = lines[(size_t)line];
    l.strikeVelocity = vel;
    l.envelope.strike();
    l.held = true;
    // A line in DRONE holds (gate -1) whatever gate the caller passed.
    l.gate = asIndex(values[(size_t)lineParam(line, slot::play)]) == playmode::drone ? -1 : gateSamples;
    strikeSources(l.sources, asIndex(values[(size_t)lineParam(line, slot::source)]),
                  values[(size_t)lineParam(line, slot::charC)]);
    lineView[(size_t)line].strikes.fetch_add(1, std::memory_order_relaxed);
    bowl.strike(values, line, vel);
}

void KestilEngine::handleMidi(const juce::MidiMessage& m) noexcept
{
    if (m.isNoteOn())
    {
        // The 0.05 floor keeps a note-on from striking silently: velocity 1 gives 0.05 rather than
        // about 0.008.
        const float v = juce::jlimit(0.05f, 1.0f, m.getVelocity() / 127.0f);
        velocity = v;
        // Any note wakes drones hushed by a stopped transport.
        hushedByStop = false;
        const int note = m.getNoteNumber();
        // A repeated note moves to the end, so heldNotes keeps press order without duplicates and
        // back() is the latest note.
        heldNotes.erase(std::remove(heldNotes.begin(), heldNotes.end(), note), heldNotes.end());
        heldNotes.push_back(note);
        lastNote = note;
        // Two octaves either side of note 60 span -1 .. 1: note 72 gives 0.5.
        keyPosition = juce::jlimit(-1.0f, 1.0f, (float)(note - 60) / 24.0f);

        const int mode = asIndex(values[pid::keysMode]);
        if (mode == keysmode::root)
        {
            // Equal-tempered ratio from note 60: note 72 gives 2.
            keyRatioTarget = std::pow(2.0f, (float)(note - 60) / 12.0f);
        }
        else if (mode == keysmode::lattice)
        {
            keyRatioTarget = (float)latticeKeyRatio(asIndex(values[pid::ratioSet]), note, &scalePlaces);
        }
        else if (mode == keysmode::strike)
        {
            static constexpr int lineForClass[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, -1};
            const int chosen = lineForClass[note % 12];
            for (int l = 0; l < kNumLines; ++l)
                if ((chosen < 0 || chosen == l) && isOn(values[(size_t)lineParam(l, slot::on)]) &&
                    asIndex(values[(size_t)lineParam(l, slot::play)]) != playmode::keys)
                    strikeLine(l, v, (int)(sampleRate * 0.15));
        }

        // In every KEYS MODE, lines set to KEYS are struck and held until keysChanged releases
        // them.
        for (int l = 0; l < kNumLines; ++l)
            if (asIndex(values[(size_t)lineParam(l, slot::play)]) == playmode::keys &&
                isOn(values[(size_t)lineParam(l, slot::on)]))
                strikeLine(l, v, -1);
        heldCount.store((int)heldNotes.size(), std::memory_order_relaxed);
    }
    else if (m.isNoteOff(true))
    {
        // isNoteOff(true) also takes a note-on of velocity 0, which the isNoteOn test above passes
        // over.
        noteOff(m.getNoteNumber());
    }
    else if (m.isAftertouch())
    {
        pressure = (float)m.getAfterTouchValue() / 127.0f;
    }
    else if (m.isChannelPressure())
    {
        pressure = (float)m.getChannelPressureValue() / 127.0f;
    }
    else if (m.isPitchWheel())
    {
        // The centre, 8192, maps to 0, giving -1 .. just under 1.
        bend = (float)(m.getPitchWheelValue() - 8192) / 8192.0f;
    }
    else if (m.isController())
    {
        const int cc = m.getControllerNumber();
        const int value = m.getControllerValue();
        if (cc == 1)
        {
            modWheel = (float)value / 127.0f;
        }
        else if (cc == 64)
        {
            // Values of 64 and up count as down.
            sustainDown = value > 63;
            if (!sustainDown)
            {
                // Swap out first: noteOff must not see the notes it is releasing as sustained.
                int released[128];
                int count = 0;
                // No more than 128 are taken, to fit the local array.
                for (int note : sustainedNotes)
                    if (count < 128)
                        released[count++] = note;
                sustainedNotes.clear();
                for (int i = 0; i < count; ++i)
                    if (std::find(heldNotes.begin(), heldNotes.end(), released[i]) == heldNotes.end())
                        noteOff(released[i]);
            }
        }
        else if (cc == 120 || cc == 123)
        {
            // All sound off and all notes off drop every note and release the KEYS lines; with the
            // transport stopped they also hush the drones.
            heldNotes.clear();
            sustainedNotes.clear();
            keysChanged();
            if (!wasPlaying)
                hushedByStop = true;
        }
    }
}

void KestilEngine::noteOff(int note) noexcept
{
    const auto it = std::find(heldNotes.begin(), heldNotes.end(), note);
    const bool wasHeld = it != heldNotes.end();
    if (wasHeld)
        heldNotes.erase(it);

    // Under the pedal a released note waits in sustainedNotes. A note not in heldNotes, such as
    // one the pedal has just freed, falls through to the release below.
    if (sustainDown && wasHeld)
    {
        // Past capacity the note is not kept, so no allocation happens here.
        if (sustainedNotes.size() < sustainedNotes.capacity())
            sustainedNotes.push_back(note);
        return;
    }

    if (heldNotes.empty())
        keysChanged();
    else if (asIndex(values[pid::keysMode]) == keysmode::root)
        keyRatioTarget = std::pow(2.0f, (float)(heldNotes.back() - 60) / 12.0f);
    heldCount.store((int)heldNotes.size(), std::memory_order_relaxed);
}

void KestilEngine::keysChanged() noexcept
{
    // Releases nothing until the last held note is gone.
    if (!heldNotes.empty())
        return;
    for (int l = 0; l < kNumLines; ++l)
    {
        auto& line = lines[(size_t)l];
        if (asIndex(values[(size_t)lineParam(l, slot::play)]) == playmode::keys && line.held)
        {
            line.envelope.letGo();
            line.held = false;
        }
    }
    // With latch on, the key ratio keeps the last note's value; otherwise it returns to 1.
    if (!isOn(values[pid::keysLatch]))
        keyRatioTarget = 1.0f;
    heldCount.store(0, std::memory_order_relaxed);
}

} // namespace orvo::kestil
