/*
 * Breaks the dry bus in place, one sample at a time. The signal passes a feedback delay whose loop
 * runs through a soft curve, then a wave fold, a sample-and-hold rate reducer and a bit reduction.
 * Last, on randomly chosen beats, a stutter replays the slice just written. prepare sizes every
 * buffer and must run before process; reset clears only the parts written so far. After the
 * wet/clean blend, the change from the clean copy is added to the echo and space sends, scaled by
 * each send's level relative to the dry.
 */
#include "engine/master/Break.h"

#include "engine/OnePole.h"
#include "engine/SineCycles.h"

#include "engine/SoftCurve.h"
#include "engine/WideLoops.h"
#include "params/KestilParams.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{
namespace
{
// The sum runs in double. n is positive at every call, because processBody returns early when n <=
// 0.
double rms(const float* x, int n) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double)x[i] * (double)x[i];
    return std::sqrt(sum / n);
}
} // namespace

void Break::prepare(const StageSpec& setup)
{
    rate = setup.sampleRate;
    maxBlock = setup.maxBlock;
    // The line holds 2.1 s plus 4 guard samples, so 100804 at 48 kHz. The delay time is clamped to
    // delayLength - 4, so the interpolated read at j + 1 stays inside the line.
    delayLength = (int)(2.1 * rate) + 4;
    // The stutter buffer holds 8.5 s, and never fewer than 64 samples.
    stutterLength = std::max(64, (int)(8.5 * rate));
    // Filled with zeros, so every page is in memory before the first block writes it.
    for (auto& c : channels)
    {
        c.delayLine.assign((size_t)delayLength, 0.0f);
        c.stutterBuffer.assign((size_t)stutterLength, 0.0f);
    }
    // Counts of samples written so far, capped at each buffer's length. reset and holdsOnlyBelow
    // look no further than these.
    delayWritten = stutterWritten = 0;
    for (auto& c : clean)
        c.assign((size_t)std::max(1, maxBlock), 0.0f);
    mixRamp.assign((size_t)std::max(1, maxBlock), 0.0f);
    mix.prepare(rate, 0.005);
    feedback.prepare(rate, 0.004);
    feedbackShare.prepare(rate, 0.004);
    reset();
}

void Break::reset() noexcept
{
    // -1 means no time has been taken yet, so the first block takes its time directly instead of
    // crossing to it.
    delayTime = -1.0;
    feedbackPrimed = false;
    crossAt = 1.0;
    holdPhase = 0.0;
    delayWrite = stutterWrite = 0;
    sliceLength = 16;
    sliceStart = sliceOffset = stutterLeft = 0;
    // -1 lets the first beat seen only be recorded. A stutter can start only at a later beat
    // change.
    lastBeat = -1;
    // Reseeding gives each render after a reset the same sequence of stutter decisions.
    rng.setSeed(seed);
    mix.reset(0.0f);
    // Only the written part holds anything.
    for (auto& c : channels)
    {
        std::fill(c.delayLine.begin(), c.delayLine.begin() + delayWritten, 0.0f);
        std::fill(c.stutterBuffer.begin(), c.stutterBuffer.begin() + stutterWritten, 0.0f);
        c.held = c.low = 0.0f;
        c.dc.reset();
    }
    delayWritten = stutterWritten = 0;
    delayQuietRun = stutterQuietRun = 0;
    for (auto& c : clean)
        std::fill(c.begin(), c.end(), 0.0f);
}

// Returns true when neither channel's held sample, its filtered loop value, nor the written part
// of either buffer exceeds level. A NaN fails the <= tests and counts as loud.
bool Break::holdsOnlyBelow(float level) const noexcept
{
    for (const auto& c : channels)
    {
        if (!(std::abs(c.held) <= level) || !(std::abs(c.low) <= level))
            return false;
    }
    const auto below = [&](std::vector<float> Channel::*buffer, int written, int quietRun)
    {
        // The latest `quietRun` writes were quiet, and a buffer holds nothing older than `written`.
        if (level >= quietMark && quietRun >= written)
            return true;
        for (const auto& c : channels)
            for (int i = 0; i < written; ++i)
                if (!(std::abs((c.*buffer)[(size_t)i]) <= level))
                    return false;
        return true;
    };
    return below(&Channel::delayLine, delayWritten, delayQuietRun) &&
           below(&Channel::stutterBuffer, stutterWritten, stutterQuietRun);
}

void Break::process(const Buses& buses, const Settings& s) noexcept
{
    // The build is chosen per block. Both builds run the same body.
    if (loopWidth() == LoopWidth::avx2)
        processAvx2(buses, s);
    else
        processPlain(buses, s);
}

// Built for AVX2 the floors and roundings of the fold and the bit reduction are single
// instructions; without SSE4.1 they are calls. Both give the same samples.
KESTIL_AVX2 void Break::processAvx2(const Buses& buses, const Settings& s) noexcept
{
    processBody(buses, s);
}

void Break::processPlain(const Buses& buses, const Settings& s) noexcept
{
    processBody(buses, s);
}

KESTIL_LOOP_BODY void Break::processBody(const Buses& buses, const Settings& s) noexcept
{
    // The clean copy and mixRamp are sized for maxBlock, so any samples past it are left
    // untouched.
    const int n = std::min(buses.numSamples, maxBlock);
    if (n <= 0 || channels[0].delayLine.empty())
        return;

    // The glide lands on its target: a fade that only crept toward it would leave a trace of the
    // clean signal under a fully broken one, and keep a switched-off stage running for longer.
    const float target = std::clamp(s.on ? s.mix : 0.0f, 0.0f, 1.0f);
    mix.setTarget(target);
    // Off and faded out: the mix snaps to its target and the bus passes through unchanged, while
    // the buffers keep what they hold.
    if (target <= 0.0001f && mix.getCurrent() <= 0.0001f)
    {
        mix.reset(target);
        return;
    }
    mix.fill(mixRamp.data(), n);

    for (int ch = 0; ch < 2; ++ch)
        std::copy(buses.dry[ch], buses.dry[ch] + n, clean[ch].begin());

    // Settings for the block.
    const float fb = std::clamp(s.feedback, 0.0f, 1.2f);
    feedback.setTarget(fb);
    // This share fades the loop in or out when the feedback crosses zero, instead of the loop
    // switching in a single step.
    feedbackShare.setTarget(fb > 0.0001f ? 1.0f : 0.0f);
    if (!feedbackPrimed)
    {
        feedback.reset(fb);
        feedbackShare.reset(feedbackShare.getTarget());
        feedbackPrimed = true;
    }
    const bool feedbackMoves = !feedback.isSettled() || !feedbackShare.isSettled();
    const bool feedbackOn = fb > 0.0001f || feedbackMoves;
    // The delay time is converted to samples, between 2 and delayLength - 4. For example, 250 ms
    // at 48 kHz gives 12000.
    const double delayTarget = std::clamp((double)s.timeMs * 0.001 * rate, 2.0, (double)delayLength - 4.0);
    if (delayTime < 0.0 || !feedbackOn)
    {
        // Unheard: the time is taken as it is.
        delayTime = delayTarget;
        crossAt = 1.0;
    }
    else if (crossAt >= 1.0 && delayTarget != delayTime)
    {
        // A cross under way finishes before the next one starts from where it arrived.
        crossFrom = delayTime;
        delayTime = delayTarget;
        crossAt = 0.0;
    }
    // A time change crosses over 40 ms; at 48 kHz the step is 1/1920.
    const double crossStep = 1.0 / (0.04 * rate);
    const float lowCoeff = orvo::onePoleCoefficient(9000.0, rate);
    const float dcPole = orvo::DcBlocker::poleFor(12.0, rate);

    const bool foldOn = s.fold > 0.0001f;
    const float foldGain = 1.0f + 7.0f * s.fold;
    const float foldBlend = std::min(1.0f, 3.0f * s.fold);

    const bool bitsOn = s.bits < 23.95f;
    // Samples round to multiples of 1 / 2^(bits - 1). For example, 8 bits gives steps of 1/128.
    const float levels = std::pow(2.0f, std::clamp(s.bits, 1.0f, 24.0f) - 1.0f);

    const bool reducerOn = 0.999 * rate > (double)s.rateHz;
    // The reducer runs only below 0.999 of the sample rate, and it holds at no fewer than 200
    // steps per second.
    const double holdFrequency = s.rateHz < 200.0f ? 200.0 : std::min(rate, (double)s.rateHz);
    const double holdStep = holdFrequency / rate;

    const double bps = buses.beatsPerSample;
    const bool stutterOn = s.stutter > 0.0001f && bps > 0.0;
    // This is the slice's length in samples: its beats divided by beats per sample. For example, a
    // quarter beat at 120 bpm and 48 kHz (bps = 2/48000) gives 6000.
    const double sliceBeats = getSyncBeats(s.slice) / std::max(bps, 0.000000001);
    const int sliceSamples = (int)std::min(sliceBeats, (double)stutterLength);
    // A slice is at least 16 samples long and at most half the stutter buffer.
    const int blockSlice = sliceSamples < 16 ? 16 : std::min(sliceSamples, stutterLength / 2);
    const int beatSamples = bps > 0.0 ? (int)std::min(1.0 / bps, (double)stutterLength) : 0;
    // A stutter lasts at least two slices, or a whole beat when that is longer.
    const int stutterDuration = std::max(2 * blockSlice, beatSamples);
    // Each edge of a slice ramps over 2 ms, but never more than a quarter of the slice.
    const int crossFade = std::min((int)(0.002 * rate), blockSlice / 4);
    // x + (wet - x) rounds; at full mix the broken sample is taken as it is.
    const bool fullyWet = mix.isSettled() && target >= 1.0f;

    for (int i = 0; i < n; ++i)
    {
        if (stutterOn)
        {
            // Truncation is floor for a beat not below zero, without the long SSE2 floor.
            const double beatAt = buses.startBeat + i * bps;
            const auto beat = beatAt >= 0.0 ? (juce::int64)beatAt : (juce::int64)std::floor(beatAt);
            if (beat != lastBeat)
            {
                if (lastBeat >= 0)
                {
                    // u is capped below 1, so a stutter amount of 1 fires on every beat.
                    const float u = std::min(0.9999999f, rng.nextFloat());
                    if (s.stutter > u)
                    {
                        // Catch the slice that has just played.
                        sliceLength = blockSlice;
                        // The slice is the last blockSlice samples written, ending at the write
                        // position.
                        sliceStart = (stutterWrite - sliceLength + stutterLength) % stutterLength;
                        sliceOffset = 0;
                        stutterLeft = stutterDuration;
                    }
                }
                lastBeat = beat;
            }
        }
        else
        {
            stutterLeft = 0;
        }

        // A settled feedback uses fb as it is and leaves the smoothers unstepped.
        float fbNow = fb, shareNow = 1.0f;
        if (feedbackMoves)
        {
            fbNow = feedback.next();
            shareNow = feedbackShare.next();
        }
        const bool crossing = crossAt < 1.0;
        float inGain = 1.0f, outGain = 0.0f;
        if (crossing)
        {
            crossAt = std::min(1.0, crossAt + crossStep);
            // An equal-power cross: a quarter sine up for the new time and a quarter cosine down
            // for the old one.
            inGain = std::sin(1.5707964f * (float)crossAt);
            outGain = std::cos(1.5707964f * (float)crossAt);
        }

        bool tick = false;
        if (reducerOn)
        {
            holdPhase += holdStep;
            // A held sample is taken each time the phase passes a whole step. Between ticks, the
            // previous sample repeats.
            tick = holdPhase >= 1.0;
            holdPhase = wrapStep(holdPhase);
        }

        // k is the position within the looping slice. The envelope rises and falls linearly near
        // both ends; for example, with crossFade 96, k = 10 gives 10/96.
        const int k = stutterLeft > 0 ? sliceOffset % sliceLength : 0;
        float envelope = 1.0f;
        if (stutterLeft > 0 && crossFade > 0)
            envelope = std::min(1.0f, (float)std::min(sliceLength - 1 - k, k) / (float)crossFade);
        const int stutterRead = (sliceStart + k) % stutterLength;

        bool delayLoud = false, stutterLoud = false;
        for (int ch = 0; ch < 2; ++ch)
        {
            Channel& c = channels[ch];
            const float x = buses.dry[ch][i];
            float out = x;

            if (feedbackOn)
            {
                const auto readAt = [&](double time)
                {
                    // Reads delayTime samples behind the write position, wrapping below zero, and
                    // interpolates linearly toward the next sample. The next sample wraps to 0 at
                    // the end of the line.
                    double position = (double)delayWrite - time;
                    while (position < 0.0)
                        position += delayLength;
                    const int j = (int)position;
                    const float t = (float)(position - j);
                    const int jn = j + 1 >= delayLength ? 0 : j + 1;
                    return c.delayLine[(size_t)j] + (c.delayLine[(size_t)jn] - c.delayLine[(size_t)j]) * t;
                };
                float d = readAt(delayTime);
                if (crossing)
                    d = inGain * d + outGain * readAt(crossFrom);
                // Before the soft curve, the loop passes a 9 kHz one-pole low-pass and a 12 Hz DC
                // blocker.
                c.low += (d - c.low) * lowCoeff;
                const float y = c.dc.process(c.low, dcPole);
                // Both the loop and the output pass the soft ceiling, so even 120 % stays bounded.
                const float w = x + fbNow * softCurve(y);
                // While the loop fades in or out, so does what enters it: a line that was silent
                // would otherwise give the sound back one time later starting in a single step.
                const float written = feedbackMoves ? w - (1.0f - shareNow) * x : w;
                c.delayLine[(size_t)delayWrite] = written;
                delayLoud |= !(std::abs(written) <= quietMark);
                // Small signals pass at about unity, since softCurve(v) ≈ v near zero. softCurve
                // never exceeds 1, so the output stays within 1/0.7 ≈ 1.43.
                out = softCurve(0.7f * w) / 0.7f;
                if (feedbackMoves)
                    out = x + shareNow * (out - x);
            }
            else
            {
                // With the loop off, silence is written, so a loop switched on later starts from
                // silence instead of old sound.
                c.delayLine[(size_t)delayWrite] = 0.0f;
            }

            if (foldOn)
            {
                const float z = foldGain * out;
                const float h = (z + 1.0f) * 0.25f;
                // A triangle with a period of 4 in z. z = 0 gives 0, z = 1 gives 1, z = 2 gives 0
                // and z = 3 gives -1.
                const float tri = 4.0f * std::abs(h - std::floor(h + 0.5f)) - 1.0f;
                out += (0.8f * tri - out) * foldBlend;
            }

            if (reducerOn)
            {
                if (tick)
                    c.held = out;
                else
                    out = c.held;
            }

            if (bitsOn)
                out = std::round(out * levels) / levels;

            // Every processed sample is recorded, even during a replay, so the next slice caught
            // holds what was just heard.
            c.stutterBuffer[(size_t)stutterWrite] = out;
            stutterLoud |= !(std::abs(out) <= quietMark);

            const float wet = stutterLeft > 0 ? envelope * c.stutterBuffer[(size_t)stutterRead] : out;
            buses.dry[ch][i] = fullyWet ? wet : x + (wet - x) * mixRamp[(size_t)i];
        }

        // The run of quiet writes resets on any loud sample and is capped at the buffer's length.
        delayQuietRun = delayLoud ? 0 : std::min(delayQuietRun + 1, delayLength);
        stutterQuietRun = stutterLoud ? 0 : std::min(stutterQuietRun + 1, stutterLength);
        delayWritten = std::min(delayWritten + 1, delayLength);
        stutterWritten = std::min(stutterWritten + 1, stutterLength);
        if (++delayWrite >= delayLength)
            delayWrite = 0;
        if (++stutterWrite >= stutterLength)
            stutterWrite = 0;
        if (stutterLeft > 0)
        {
            ++sliceOffset;
            --stutterLeft;
        }
    }

    feedback.land();
    feedbackShare.land();

    // The sends were taken before the break: give them the broken difference at their own level.
    const double dryLevel = 0.5 * (rms(clean[0].data(), n) + rms(clean[1].data(), n)) + 0.000000001;
    auto share = [&](float* const* send)
    {
        if (send[0] == nullptr || send[1] == nullptr)
            return 0.0f;
        // A send's share is its RMS over the dry RMS, capped at 2. A missing send gets nothing.
        return (float)std::min(2.0, 0.5 * (rms(send[0], n) + rms(send[1], n)) / dryLevel);
    };
    const float echoShare = share(buses.echoSend);
    const float spaceShare = share(buses.spaceSend);
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* broken = buses.dry[ch];
        const float* before = clean[ch].data();
        for (int i = 0; i < n; ++i)
        {
            // Only the change the break made is added, on top of what the send already holds.
            const float diff = broken[i] - before[i];
            if (echoShare > 0.0f)
                buses.echoSend[ch][i] += diff * echoShare;
            if (spaceShare > 0.0f)
                buses.spaceSend[ch][i] += diff * spaceShare;
        }
    }
}

} // namespace orvo::kestil
