#include "engine/master/MasterChain.h"

#include "engine/WideLoops.h"
#include "engine/master/SpaceParams.h"
#include "engine/PeakLevel.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{

namespace
{

Break::Settings breakSettings(const ValueSet& v) noexcept
{
    Break::Settings s;
    s.on = isOn(v[pid::breakOn]);
    s.feedback = v[pid::breakFeedback];
    s.timeMs = v[pid::breakTime];
    s.fold = v[pid::breakFold];
    s.bits = v[pid::breakBits];
    s.rateHz = v[pid::breakRate];
    s.stutter = v[pid::breakStutter];
    s.slice = std::clamp(asIndex(v[pid::breakSlice]), 0, syncdiv::count - 1);
    s.mix = v[pid::breakMix];
    return s;
}

Echo::Settings echoSettings(const ValueSet& v, double tempo) noexcept
{
    Echo::Settings s;
    s.kind = std::clamp(asIndex(v[pid::echoType]), 0, echotype::count - 1);
    s.division = std::clamp(asIndex(v[pid::echoDiv]), 0, syncdiv::count - 1);
    s.feedback = v[pid::echoFeedback];
    s.tone = v[pid::echoTone];
    s.wow = v[pid::echoWow];
    s.pingPong = isOn(v[pid::echoPingpong]);
    s.tempo = tempo;
    return s;
}

MasterEq::Settings eqSettings(const ValueSet& v) noexcept
{
    MasterEq::Settings s;
    s.on = isOn(v[pid::eqOn]);
    s.lowCut = v[pid::eqLowCut];
    s.lowGain = v[pid::eqLow];
    s.midGain = v[pid::eqMid];
    s.midFreq = v[pid::eqMidFreq];
    s.highGain = v[pid::eqHigh];
    s.highCut = v[pid::eqHighCut];
    return s;
}
} // namespace

void MasterChain::prepare(const StageSpec& s)
{
    setup = s;
    setup.maxBlock = std::max(1, setup.maxBlock);
    breakStage.prepare(setup);
    tarnishStage.prepare(setup);
    distanceStage.prepare(setup);
    echo.prepare(setup);
    space.prepare(setup);
    tilt.prepare(setup);
    eq.prepare(setup);
    output.prepare(setup);
    limiter.prepare(setup.sampleRate);
    for (auto* level : {&echoMix, &spaceMix, &spaceWet})
        level->prepare(setup.sampleRate, wetTimeConstant);
    for (auto* fade : {&echoKindFade, &spaceKindFade, &spaceFeed})
        fade->prepare(setup.sampleRate, kindFadeTimeConstant);
    for (auto* gains : {&echoGain, &spaceGain, &spaceWetGain, &kindGain})
        gains->assign((size_t)setup.maxBlock, 0.0f);
    reset();
}

void MasterChain::reset()
{
    breakStage.reset();
    tarnishStage.reset();
    distanceStage.reset();
    echo.reset();
    space.reset();
    tilt.reset();
    eq.reset();
    output.reset();
    limiter.reset();
    for (auto* level : {&echoMix, &spaceMix, &spaceWet})
        level->reset(0.0f);
    for (auto* fade : {&echoKindFade, &spaceKindFade, &spaceFeed})
        fade->reset(1.0f);
    // Cleared stages take the first kind they are given at once.
    echoKind = spaceKind = -1;
    // A fresh stage holds nothing stale, so its first run needs no fade.
    echoWasRunning = spaceWasRunning = true;
    ceilingActivity = 0.0f;
    resting = false;
    quietSamples = 0;
}

MasterResult MasterChain::process(const MasterBlock& block) noexcept
{
    return loopWidth() == LoopWidth::avx2 ? processAvx2(block) : processPlain(block);
}

KESTIL_AVX2 MasterResult MasterChain::processAvx2(const MasterBlock& block) noexcept
{
    return processBody(block);
}

MasterResult MasterChain::processPlain(const MasterBlock& block) noexcept
{
    return processBody(block);
}

KESTIL_LOOP_BODY MasterResult MasterChain::processBody(const MasterBlock& block) noexcept
{
    MasterResult result;
    result.ceilingActivity = ceilingActivity;
    const int n = std::min(block.numSamples, setup.maxBlock);
    if (n <= 0 || block.values == nullptr)
        return result;

    const ValueSet& v = *block.values;
    float* dry[2] = {block.dry->getWritePointer(0), block.dry->getWritePointer(1)};
    float* echoIn[2] = {block.echoSend->getWritePointer(0), block.echoSend->getWritePointer(1)};
    float* spaceIn[2] = {block.spaceSend->getWritePointer(0), block.spaceSend->getWritePointer(1)};
    float* outL = block.outLeft;
    float* outR = block.outRight;
    const double beatsPerSample = std::max(block.tempo, 20.0) / 60.0 / setup.sampleRate;

    // Rest. Once input and output have stayed below -120 dBFS for longer than any stage remembers,
    // and the two long memories hold nothing above it either, the chain stops running its stages:
    // silence then costs one look at the buses. The first block with input wakes it and is
    // processed whole, from stages that hold nothing audible, so the sound starts in that block
    // without a step. Stages that can feed themselves (STILL, feedback at 1 or above) never rest.
    // An or of comparisons vectorises where a running maximum would not; NaN counts as sound.
    // Buses nothing was added into hold zeros and need no look.
    int loud = 0;
    if (!block.busesSilent)
        for (const float* bus : {dry[0], dry[1], echoIn[0], echoIn[1], spaceIn[0], spaceIn[1]})
            for (int i = 0; i < n; ++i)
                loud |= !(std::abs(bus[i]) <= quietLevel) ? 1 : 0;
    const float echoTarget = isOn(v[pid::echoOn]) ? v[pid::echoMix] : 0.0f;
    const float spaceTarget =
        isOn(v[pid::spaceOn])
            ? std::clamp(v[pid::spaceMix] + 0.55f * block.distance + block.spaceMotion, 0.0f, 1.0f)
            : 0.0f;
    auto echoSetup = echoSettings(v, block.tempo);
    auto spaceSetup = makeSpaceParams(v, block.distance, spaceTarget);
    const bool echoRunning = echoMix.getCurrent() > 0.0001f || echoTarget > 0.0001f;
    const bool spaceRunning =
        spaceWet.getCurrent() > 0.0001f || spaceSetup.wetGain > 0.0001f || spaceSetup.still;
    const bool feedsItself = spaceSetup.still || (echoRunning && echoSetup.feedback >= 0.999f) ||
                             (isOn(v[pid::breakOn]) && v[pid::breakFeedback] >= 0.999f);
    // Switching a wet path on or off, or a new kind, wakes the chain: glides and fades then run as
    // they would have.
    const bool breakWanted = isOn(v[pid::breakOn]) && v[pid::breakMix] > 0.0001f;
    const RestKey key{echoTarget > 0.0001f, spaceSetup.wetGain > 0.0001f || spaceSetup.still, breakWanted,
                      echoSetup.kind, spaceSetup.kind};
    const bool quietInput = loud == 0 && !feedsItself;
    if (resting)
    {
        if (quietInput && key == restKey)
        {
            std::fill(outL, outL + n, 0.0f);
            std::fill(outR, outR + n, 0.0f);
            ceilingActivity *= 0.95f;
            result.ceilingActivity = ceilingActivity;
            return result;
        }
        resting = false;
        quietSamples = 0;
    }

    // 1. BREAK on the dry bus; the sends hear the broken sound too.
    {
        Break::Buses buses;
        buses.dry[0] = dry[0];
        buses.dry[1] = dry[1];
        buses.echoSend[0] = echoIn[0];
        buses.echoSend[1] = echoIn[1];
        buses.spaceSend[0] = spaceIn[0];
        buses.spaceSend[1] = spaceIn[1];
        buses.numSamples = n;
        buses.startBeat = block.startBeat;
        buses.beatsPerSample = beatsPerSample;
        breakStage.process(buses, breakSettings(v));
    }

    // 2. TARNISH on the dry bus.
    tarnishStage.process(*block.dry, n, block.tarnish, block.airFollower, block.rng, v[pid::surfTarnish]);

    // 3. DISTANCE feeds the space send and darkens the dry bus.
    distanceStage.process(*block.dry, *block.spaceSend, n, block.distance, v[pid::surfDistance]);

    // 4. Wet levels, gliding per sample toward this block's targets.
    echoMix.setTarget(echoTarget);
    spaceMix.setTarget(spaceTarget);
    echoMix.fill(echoGain.data(), n);
    spaceMix.fill(spaceGain.data(), n);

    // 5. The dry mix is written to the output, ducked under the wet levels.
    for (int i = 0; i < n; ++i)
    {
        const float dryGain = (1.0f - 0.3f * echoGain[(size_t)i]) * (1.0f - 0.4f * spaceGain[(size_t)i]);
        outL[i] = dry[0][i] * dryGain;
        outR[i] = dry[1][i] * dryGain;
    }

    // 6. ECHO; at rest it is not run at all, so its lines keep what they hold. A new kind starts from
    // empty lines, so the old repeats fade out first instead of being cut.
    {
        auto settings = echoSetup;
        // The glide has just run over the block: the echo rests once it ends the block silent.
        const bool running = echoMix.getCurrent() > 0.0001f || echoTarget > 0.0001f;
        if (settings.kind != echoKind &&
            (echoKind < 0 || !running || (echoKindFade.isSettled() && echoKindFade.getTarget() == 0.0f)))
        {
            echoKind = settings.kind;
            echoKindFade.setTarget(1.0f);
        }
        else if (settings.kind != echoKind)
        {
            echoKindFade.setTarget(0.0f);
        }
        settings.kind = echoKind;
        // Lines that rested hold what they had when they stopped: coming back, the writing starts
        // again through the fade instead of on a step against the old contents.
        if (running && !echoWasRunning)
        {
            echoKindFade.reset(0.0f);
            echoKindFade.setTarget(1.0f);
        }
        echoWasRunning = running;
        if (running)
        {
            // Lines a new kind takes over are emptied over a few blocks; until then the fade stays
            // shut, and it opens from silence on the block the echo starts again.
            if (echo.holdsOldLines(settings.kind))
            {
                echoKindFade.reset(0.0f);
                echoKindFade.setTarget(1.0f);
            }
            // The input fades with the output, so lines cleared for a new kind fill up smoothly
            // instead of starting on a step that the first repeat would bring back.
            const bool fading = !echoKindFade.isSettled();
            echoKindFade.fill(kindGain.data(), n);
            if (fading)
                for (int i = 0; i < n; ++i)
                {
                    echoIn[0][i] *= kindGain[(size_t)i];
                    echoIn[1][i] *= kindGain[(size_t)i];
                }
            for (int i = 0; i < n; ++i)
                kindGain[(size_t)i] *= echoGain[(size_t)i];
            echo.process(echoIn[0], echoIn[1], outL, outR, n, settings, kindGain.data());
        }
        else
        {
            echoKindFade.reset(echoKindFade.getTarget());
        }
    }

    // 7. SPACE: at rest it keeps its contents, unless STILL holds the tail, which is heard even with
    // the level at 0. A new kind clears the room; a room that sounds fades out before it is cleared
    // and back in after.
    {
        auto settings = spaceSetup;
        spaceWet.setTarget(settings.wetGain);
        const bool running = spaceWet.getCurrent() > 0.0001f || settings.wetGain > 0.0001f || settings.still;
        if (settings.kind != spaceKind &&
            (spaceKind < 0 || !running || (spaceKindFade.isSettled() && spaceKindFade.getTarget() == 0.0f)))
        {
            spaceKind = settings.kind;
            space.setKind(spaceKind);
            spaceKindFade.setTarget(1.0f);
        }
        else if (settings.kind != spaceKind)
        {
            spaceKindFade.setTarget(0.0f);
        }
        settings.kind = spaceKind;
        // A room coming back from rest is fed through the fade, as after a new kind.
        if (running && !spaceWasRunning)
        {
            spaceKindFade.reset(0.0f);
            spaceKindFade.setTarget(1.0f);
        }
        spaceWasRunning = running;
        if (running)
        {
            // As for the echo: a cleared room is filled through a fade, not from a step.
            const bool fading = !spaceKindFade.isSettled();
            spaceWet.fill(spaceWetGain.data(), n);
            spaceKindFade.fill(kindGain.data(), n);
            for (int i = 0; i < n; ++i)
                spaceWetGain[(size_t)i] *= kindGain[(size_t)i];
            if (fading)
                for (int i = 0; i < n; ++i)
                {
                    spaceIn[0][i] *= kindGain[(size_t)i];
                    spaceIn[1][i] *= kindGain[(size_t)i];
                }
            // A room left resting on a live input would splice the old input to the new one when it
            // comes back, and the splice would ring through the room at full level.
            spaceFeed.setTarget(settings.wetGain > 0.0001f ? 1.0f : 0.0f);
            if (!spaceFeed.isSettled() || spaceFeed.getTarget() == 0.0f)
            {
                spaceFeed.fill(kindGain.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    spaceIn[0][i] *= kindGain[(size_t)i];
                    spaceIn[1][i] *= kindGain[(size_t)i];
                }
            }
            settings.wetPerSample = spaceWetGain.data();
            space.process(spaceIn[0], spaceIn[1], outL, outR, n, settings);
        }
        else
        {
            spaceWet.reset(spaceWet.getTarget());
            spaceKindFade.reset(spaceKindFade.getTarget());
            // What an earlier kind left is cleared on while the room is silent too, so that the
            // next kind finds it clear.
            space.clearLeftMemory(n);
        }
    }

    // 8 - 10. Tilt, EQ, width, volume and DC blocker.
    tilt.process(outL, outR, n, v[pid::outTilt]);
    eq.process(outL, outR, n, eqSettings(v));
    result.peakBeforeLimiter = output.process(outL, outR, n, v[pid::outWidth], v[pid::outLevel]);

    // 11. The lamp lights when the limiter has work to do and fades slowly after.
    ceilingActivity = result.peakBeforeLimiter > Limiter::threshold ? 1.0f : ceilingActivity * 0.95f;
    result.ceilingActivity = ceilingActivity;

    // 12. Limiter and ceiling.
    limiter.process(outL, outR, n);

    // 13. Output peak.
    result.outputPeak = std::max(result.outputPeak, peakLevel(outL, outR, n));

    // 14. Rest after a long enough silence, when the long memories hold nothing audible.
    if (restAllowed && quietInput && result.peakBeforeLimiter <= quietLevel)
    {
        quietSamples += n;
        if ((double)quietSamples >= restAfterSeconds * setup.sampleRate)
        {
            quietSamples = 0;
            // A stage at rest keeps what it holds whether the chain rests or not; one that runs must
            // hold nothing audible, even where the output does not show it (a volume at 0).
            resting =
                (!(echoRunning || echoWasRunning) || echo.holdsOnlyBelow(quietLevel)) &&
                (!spaceRunning || space.holdsOnlyBelow(quietLevel)) &&
                (!(breakWanted || breakStage.getMix() > 0.0001f) || breakStage.holdsOnlyBelow(quietLevel));
            restKey = key;
        }
    }
    else
    {
        quietSamples = 0;
    }
    return result;
}

} // namespace orvo::kestil
