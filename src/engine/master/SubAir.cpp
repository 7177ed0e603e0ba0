/*
 * Sub and Air each add into the dry bus in chunks of at most 32 samples, fade in and out on their
 * switches, and publish each chunk's peak through relaxed atomics. Sub is a sine one or two
 * octaves under the lowest sounding line or the root. It glides its frequency geometrically across
 * each chunk and can pass through a normalised tanh. Air follows the dry bus's peak, scales a
 * breathing, band-limited pink-noise bed by it, and sends half of that bed to the space bus.
 */
#include "engine/master/SubAir.h"

#include "engine/OnePole.h"
#include "engine/PeakLevel.h"
#include "engine/SineCycles.h"
#include "engine/Draw.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{
namespace
{
constexpr int chunkLength = 32;
constexpr double levelTimeConstant = 0.003;

} // namespace

// SUB ---------------------------------------------------------------------------------------------

void Sub::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    for (auto* g : {&level, &drive, &driveShare})
        g->prepare(sampleRate, levelTimeConstant);
    reset();
}

void Sub::reset() noexcept
{
    phase = 0.0;
    frequency = 55.0;
    fade = 0.0f;
    levelPrimed = false;
    peakView.store(0.0f, std::memory_order_relaxed);
    frequencyView.store(55.0f, std::memory_order_relaxed);
}

void Sub::process(const ValueSet& values, const ChunkInput& input, float* dryLeft, float* dryRight,
                  int numSamples) noexcept
{
    // Cuts the block into chunks, each with its own glide: 100 samples run as 32, 32, 32 and 4.
    for (int offset = 0; offset < numSamples; offset += chunkLength)
        processChunk(values, input, dryLeft + offset, dryRight + offset,
                     std::min(chunkLength, numSamples - offset));
}

void Sub::processChunk(const ValueSet& values, const ChunkInput& input, float* dryLeft, float* dryRight,
                       int n) noexcept
{
    // The line is followed only when the choice asks for it and the renderer found one; otherwise
    // the root plays at full envelope.
    const bool followLine = std::lrint(values[pid::subFollow]) == subfollow::lowestLine && input.hasLine;
    const double base = followLine ? input.lineHz : input.rootHz;
    const float env = followLine ? input.lineEnvelope : 1.0f;
    // Any octave choice other than down1 gives two octaves: a base of 110 Hz yields 55 Hz or 27.5
    // Hz.
    double target = std::lrint(values[pid::subOctave]) == suboctave::down1 ? base / 2.0 : base / 4.0;
    target = std::isfinite(target) ? std::clamp(target, 8.0, 2000.0) : 55.0;

    const bool on = isOn(values[pid::subOn]);
    level.setTarget(values[pid::subLevel] * 0.8f);
    // Off and fully faded, the chunk adds nothing and the frequency snaps to its target. The next
    // start re-primes the glides, so they jump instead of sliding from stale values.
    if (!on && fade <= 0.0f)
    {
        levelPrimed = false;
        frequency = target;
        peakView.store(0.0f, std::memory_order_relaxed);
        frequencyView.store((float)target, std::memory_order_relaxed);
        return;
    }

    // This per-sample ratio reaches the target after n multiplications: from 55 Hz to 110 Hz over
    // 32 samples, k is 2^(1/32), about 1.022.
    const double k = target == frequency ? 1.0 : std::pow(target / frequency, 1.0 / n);
    // The fade takes 20 ms end to end, rising when on and falling when off. At 48 kHz that is 960
    // steps of about 0.00104.
    const float step = (float)(1.0 / (0.02 * sampleRate)) * (on ? 1.0f : -1.0f);
    const float driveNow = values[pid::subDrive];
    drive.setTarget(driveNow);
    // The curve's share goes to 1 once drive leaves 0, so the curve fades in instead of switching.
    driveShare.setTarget(driveNow > 0.0f ? 1.0f : 0.0f);
    if (!levelPrimed)
    {
        for (auto* g : {&level, &drive, &driveShare})
            g->reset(g->getTarget());
        levelPrimed = true;
    }
    const bool moving = !drive.isSettled() || !driveShare.isSettled();
    const bool driven = driveNow > 0.0f;
    // A drive of 0.5 gives d = 3. Dividing by tanh(d) keeps a full-scale sine peaking at 1
    // whatever the drive.
    const float d = 1.0f + 4.0f * driveNow;
    const float norm = driven ? 1.0f / std::tanh(d) : 1.0f;

    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        float s = (float)sinWrapped(phase);
        fade = std::clamp(fade + step, 0.0f, 1.0f);
        if (moving)
        {
            // A moved drive: its curve sample by sample, faded in from the plain sine.
            const float di = 1.0f + 4.0f * drive.next();
            const float curved = std::tanh(di * s) / std::tanh(di);
            s += driveShare.next() * (curved - s);
        }
        else if (driven)
            s = std::tanh(d * s) * norm;
        frequency *= k;
        phase = wrapStep(phase + frequency / sampleRate);
        const float out = fade * env * level.next() * s;
        dryLeft[i] += out;
        dryRight[i] += out;
        peak = std::max(peak, std::abs(out));
    }
    for (auto* g : {&level, &drive, &driveShare})
        g->land();
    peakView.store(peak, std::memory_order_relaxed);
    frequencyView.store((float)frequency, std::memory_order_relaxed);
}

// AIR ---------------------------------------------------------------------------------------------

void Air::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    followerLength = -1;
    level.prepare(sampleRate, levelTimeConstant);
    reset();
}

void Air::reset() noexcept
{
    fade = follower = 0.0f;
    levelPrimed = false;
    breathPhase = 0.0;
    for (auto& p : pink)
        p.fill(0.0f);
    colour.fill(0.0f);
    lowCut.fill(0.0f);
    peakView.store(0.0f, std::memory_order_relaxed);
}

void Air::process(const ValueSet& values, float tarnish, juce::Random& rng, float* dryLeft, float* dryRight,
                  float* spaceLeft, float* spaceRight, int numSamples, bool dryIsSilent) noexcept
{
    for (int offset = 0; offset < numSamples; offset += chunkLength)
        processChunk(values, tarnish, rng, dryLeft + offset, dryRight + offset, spaceLeft + offset,
                     spaceRight + offset, std::min(chunkLength, numSamples - offset), dryIsSilent);
}

void Air::processChunk(const ValueSet& values, float tarnish, juce::Random& rng, float* dryLeft,
                       float* dryRight, float* spaceLeft, float* spaceRight, int n, bool dryIsSilent) noexcept
{
    const double sr = sampleRate;

    // 1. The follower runs even while AIR is off, so switching it on mid-sound lands at the right level.
    // A dry bus nothing was added into holds zeros: nothing to look at.
    float loudest = dryIsSilent ? 0.0f : peakLevel(dryLeft, dryRight, n);
    if (!std::isfinite(loudest))
        loudest = 0.0f;
    if (n != followerLength)
    {
        followerLength = n;
        // The decay per chunk gives a 0.35 s time constant whatever the chunk length. It is
        // recomputed only when that length changes, such as for a shorter last chunk.
        followerFall = (float)std::exp(-n / (0.35 * sr));
    }
    // This is a peak hold with decay: a dry peak of 0.125 or more drives the follower to 1.
    follower = std::max(follower * followerFall, std::min(1.0f, 8.0f * loudest));
    if (follower < 0.0001f)
        follower = 0.0f;

    const bool on = isOn(values[pid::airOn]);
    level.setTarget(values[pid::airLevel] + 0.12f * tarnish);
    // Returns before any random draws; the follower above has already been updated.
    if (!on && fade <= 0.0f)
    {
        levelPrimed = false;
        peakView.store(0.0f, std::memory_order_relaxed);
        return;
    }

    // 3. Per-chunk constants.
    const float step = (float)(1.0 / (0.05 * sr)) * (on ? 1.0f : -1.0f);
    if (!levelPrimed)
    {
        level.reset(level.getTarget());
        levelPrimed = true;
    }
    // Colour sweeps the cutoff exponentially, from 300 Hz at 0 to 15 kHz at 1; 0.5 gives about 2.1
    // kHz.
    const double fc = 300.0 * std::pow(50.0, (double)std::clamp(values[pid::airColour], 0.0f, 1.0f));
    const float cH = orvo::onePoleCoefficient(std::min(0.45 * sr, fc), sr);
    // The output of this 90 Hz low-pass is subtracted later, which high-passes the bed.
    const float cL = orvo::onePoleCoefficient(std::min(0.45 * sr, 90.0), sr);
    const double breathStep = (double)values[pid::airBreath] / sr;
    const float width = values[pid::airWidth];

    // What runs from sample to sample on its own (fade, breath phase, the draws, the level) first,
    // then the breath's sine and the gains side by side, then the coloured noise.
    n = std::min(n, chunkLength);
    // These scratch arrays are chunk-sized; n was clamped just above, so they never overflow.
    float fades[chunkLength], levels[chunkLength], whiteL[chunkLength], whiteR[chunkLength],
        gains[chunkLength];
    double breathAt[chunkLength];
    for (int i = 0; i < n; ++i)
    {
        fade = std::clamp(fade + step, 0.0f, 1.0f);
        fades[i] = fade;
        breathPhase = wrapStep(breathPhase + breathStep);
        breathAt[i] = breathPhase;
        const float wL = signedDraw(rng);
        whiteL[i] = wL;
        // At width 0 the right channel copies the left draw (mono); at 1 the two draws are
        // independent. Two numbers are drawn every sample.
        whiteR[i] = wL + (signedDraw(rng) - wL) * width;
        levels[i] = level.next();
    }
    for (int i = 0; i < n; ++i)
    {
        // The breath swings the gain between 0.1 and 1.0.
        const float breath = 0.55f + 0.45f * (float)sinWrapped(breathAt[i]);
        gains[i] = breath * fades[i] * levels[i] * follower;
    }

    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float gain = gains[i];
        float out[2];
        const float w[2] = {whiteL[i], whiteR[i]};
        for (size_t ch = 0; ch < 2; ++ch)
        {
            auto& b = pink[ch];
            const float x = w[ch];
            // Six leaky first-order sections, plus a one-sample-delayed term (b[6] is written
            // after it is read), tilt the white noise toward pink.
            b[0] = 0.99886f * b[0] + 0.0555179f * x;
            b[1] = 0.99332f * b[1] + 0.0750759f * x;
            b[2] = 0.969f * b[2] + 0.153852f * x;
            b[3] = 0.8665f * b[3] + 0.3104856f * x;
            b[4] = 0.55f * b[4] + 0.5329522f * x;
            b[5] = -0.7616f * b[5] - 0.016898f * x;
            const float p = (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362f * x) * 0.11f * 2.0f;
            b[6] = 0.115926f * x;
            colour[ch] += (p - colour[ch]) * cH;
            lowCut[ch] += (colour[ch] - lowCut[ch]) * cL;
            out[ch] = (colour[ch] - lowCut[ch]) * gain;
        }

        dryLeft[i] += out[0];
        dryRight[i] += out[1];
        spaceLeft[i] += 0.5f * out[0];
        spaceRight[i] += 0.5f * out[1];
        peak = std::max(peak, std::abs(out[0]));
    }
    level.land();
    peakView.store(peak, std::memory_order_relaxed);
}

} // namespace orvo::kestil
