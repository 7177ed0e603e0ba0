#include "engine/master/MasterChain.h"
#include "engine/master/SpaceParams.h"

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
    echoMix = spaceMix = ceilingActivity = 0.0f;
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
    echoMix = spaceMix = ceilingActivity = 0.0f;
}

MasterResult MasterChain::process(const MasterBlock& block) noexcept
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
    tarnishStage.process(*block.dry, n, block.tarnish, block.airFollower, block.rng);

    // 3. DISTANCE feeds the space send and darkens the dry bus.
    distanceStage.process(*block.dry, *block.spaceSend, n, block.distance);

    // 4. Wet levels, faded once per block.
    const float fade = (float)std::min(1.0, n / (0.03 * setup.sampleRate));
    const float echoTarget = isOn(v[pid::echoOn]) ? v[pid::echoMix] : 0.0f;
    echoMix += (echoTarget - echoMix) * fade;
    const float spaceTarget =
        isOn(v[pid::spaceOn])
            ? std::clamp(v[pid::spaceMix] + 0.55f * block.distance + block.spaceMotion, 0.0f, 1.0f)
            : 0.0f;
    spaceMix += (spaceTarget - spaceMix) * fade;

    // 5. The dry mix is written to the output, ducked under the wet levels.
    const float dryGain = (1.0f - 0.3f * echoMix) * (1.0f - 0.4f * spaceMix);
    for (int i = 0; i < n; ++i)
    {
        outL[i] = dry[0][i] * dryGain;
        outR[i] = dry[1][i] * dryGain;
    }

    // 6. ECHO; at rest it is not run at all, so its lines keep what they hold.
    if (echoMix > 0.0001f)
        echo.process(echoIn[0], echoIn[1], outL, outR, n, echoSettings(v, block.tempo), echoMix);

    // 7. SPACE: a new kind clears the room even while it rests; at rest it keeps its contents,
    // unless STILL holds the tail, which is heard even with the level at 0.
    {
        const auto settings = makeSpaceParams(v, block.distance, spaceMix);
        space.setKind(settings.kind);
        if (spaceMix > 0.0001f || settings.still)
            space.process(spaceIn[0], spaceIn[1], outL, outR, n, settings);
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
    for (int i = 0; i < n; ++i)
        result.outputPeak = std::max(result.outputPeak, std::max(std::abs(outL[i]), std::abs(outR[i])));
    return result;
}

} // namespace orvo::kestil
