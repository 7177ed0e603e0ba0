/*
 * Works out, once per chunk, the modulation every other part of the engine reads: update saves the
 * last chunk's cutoff factors, resets each result to its raw parameter or neutral value, advances
 * both movers by the chunk's sample count, then lets each of the six matrix slots add a glided
 * amount times a source value to its target through applySlot, and finally clamps the global
 * results. The movers' phases, the rate memos and the amount glides persist between chunks, so
 * update must be called once per rendered chunk, in order.
 */
#include "engine/Motion.h"
#include "engine/SineCycles.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{
namespace
{

// A uniform draw in 0 .. 1 that never reaches 1, so 2u - 1 stays inside -1 .. +1.
float nextUniform(juce::Random& rng) noexcept
{
    // The unsigned draw spans 0 .. 2^32 - 1, so the quotient lies in 0 .. 1; values this close to
    // 1 would round to 1.0f in the float cast, which the cap prevents.
    const double u = (double)(uint32_t)rng.nextInt() / 4294967296.0;
    return (float)std::min(u, 0.9999999);
}

// Each of the amount glide's three poles, as the line's own settings glide.
constexpr double amountTimeConstant = 0.003;

// Parameter rows of mover m (0 = MOVE 1, 1 = MOVE 2): wave, rate, sync, div.
int moverRow(int m, int offset) noexcept
{
    // Each mover owns four consecutive rows from move1Wave; for example m = 1, offset 2 (sync)
    // reads move1Wave + 6.
    return pid::move1Wave + 4 * m + offset;
}
} // namespace

// The periodic waves span -1 .. +1 over one cycle: tri is -1 at p = 0, +1 at p = 0.5 and 0 at p =
// 0.25; RANDOM holds the value drawn at the cycle start.
float Mover::shape(int waveform, double p) const noexcept
{
    switch (waveform)
    {
    case movewave::sine:
        return (float)sinCycles(p);
    case movewave::tri:
        return (float)(1.0 - 4.0 * std::abs(p - 0.5));
    case movewave::ramp:
        return (float)(2.0 * p - 1.0);
    case movewave::square:
        return p < 0.5 ? 1.0f : -1.0f;
    case movewave::random:
        return randomValue;
    case movewave::drift:
    default:
    {
        // Smoothstep eases from the old drift end to the new one, flat at both ends; at p = 0.5 it
        // sits exactly halfway.
        const double smooth = p * p * (3.0 - 2.0 * p);
        return (float)(driftFrom + (driftTo - driftFrom) * smooth);
    }
    }
}

void Mover::advance(int newWave, double cyclesPerSecond, int count, double sampleRate,
                    juce::Random& rng) noexcept
{
    wave = newWave;
    // Recomputed only when an input changes; for example 2 Hz over 512 samples at 48 kHz gives a
    // step of about 0.0213 cycles.
    if (cyclesPerSecond != stepRateHz || count != stepCount || sampleRate != stepRate)
    {
        stepRateHz = cyclesPerSecond;
        stepCount = count;
        stepRate = sampleRate;
        step = cyclesPerSecond * (double)count / sampleRate;
    }
    phase += step;
    if (phase >= 1.0)
    {
        // Floor also removes whole extra cycles when one chunk spans several, but only one pair of
        // draws is made per chunk.
        phase -= std::floor(phase);
        const float u1 = nextUniform(rng);
        const float u2 = nextUniform(rng);
        randomValue = 2.0f * u1 - 1.0f;
        driftFrom = driftTo;
        // The drift end point moves at most 0.9 from the last one; from 0.8 a draw near +1 lands
        // on 1.0 after the clamp.
        driftTo = juce::jlimit(-1.0f, 1.0f, driftTo + 0.9f * (2.0f * u2 - 1.0f));
    }
}

Motion::Motion() noexcept
{
    // Matching the before-array to the current one means the first chunk sees no cutoff motion to
    // follow.
    resetResults(getDefaultValues());
    cutoffFactorBefore = cutoffFactor;
    spreadValue = 0.0f;
    beatValue = 1.0f;
}

void Motion::resetResults(const ValueSet& values) noexcept
{
    spreadValue = values[pid::spread];
    beatValue = values[pid::surfBeat];
    densityValue = values[pid::surfDensity];
    tarnishValue = values[pid::surfTarnish];
    distanceValue = values[pid::surfDistance];
    spaceOffsetValue = 0.0f;
    rootFactorValue = 1.0;
    levelFactor.fill(1.0f);
    cutoffFactor.fill(1.0f);
    characterOffset.fill(0.0f);
    pitchFactor.fill(1.0f);
}

void Motion::applySlot(int target, float v) noexcept
{
    switch (target)
    {
    case mattarget::root:
        // Root moves in octaves: v = 1 doubles it, v = -1 halves it; slots multiply, so two slots
        // at 0.5 also double it.
        rootFactorValue *= std::exp2((double)v);
        return;
    case mattarget::spread:
        spreadValue += v;
        return;
    case mattarget::beat:
        // Two octaves of beat per unit: v = 0.5 doubles it.
        beatValue *= std::exp2(2.0f * v);
        return;
    case mattarget::density:
        densityValue += v;
        return;
    case mattarget::tarnish:
        tarnishValue += v;
        return;
    case mattarget::distance:
        distanceValue += v;
        return;
    case mattarget::space:
        spaceOffsetValue += 0.5f * v;
        return;
    default:
        break;
    }

    if (target < mattarget::firstLineTarget || target >= mattarget::count)
        return;
    const auto line = (size_t)((target - mattarget::firstLineTarget) / 4);
    switch ((target - mattarget::firstLineTarget) % 4)
    {
    case 0:
        // Each slot scales the level by 0 .. 2, so v = -1 silences the line while products of
        // several slots can pass 2.
        levelFactor[line] *= juce::jlimit(0.0f, 2.0f, 1.0f + v);
        break;
    case 1:
        cutoffFactor[line] *= std::exp2(4.0f * v);
        break;
    case 2:
        characterOffset[line] += 0.5f * v;
        break;
    default:
        pitchFactor[line] *= std::exp2(v);
        break;
    }
}

void Motion::update(const ValueSet& values, const MotionGestures& gestures, double tempo, double sampleRate,
                    int count, juce::Random& rng) noexcept
{
    // Saved before the reset so lineCutoffFactorBefore answers the previous chunk's value through
    // this one.
    cutoffFactorBefore = cutoffFactor;
    resetResults(values);

    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    // A tempo below 20 BPM is read as 20, keeping synced rates above zero.
    const double beatsPerMinute = std::max(tempo, 20.0);
    for (int m = 0; m < 2; ++m)
    {
        const int wave = juce::jlimit(0, 5, asIndex(values[(size_t)moverRow(m, 0)]));
        auto& memo = rateMemo[(size_t)m];
        const bool synced = values[(size_t)moverRow(m, 2)] >= 0.5f;
        const int division = asIndex(values[(size_t)moverRow(m, 3)]);
        const float rateHz = values[(size_t)moverRow(m, 1)];
        if (synced != memo.synced || division != memo.division || !(rateHz == memo.rateHz) ||
            beatsPerMinute != memo.tempo)
        {
            memo.synced = synced;
            memo.division = division;
            memo.rateHz = rateHz;
            memo.tempo = beatsPerMinute;
            // Synced: beats per second over the division's length in beats; at 120 BPM a division
            // of 4 beats gives 0.5 Hz.
            double cyclesPerSecond = synced ? beatsPerMinute / 60.0 / getSyncBeats(division) : (double)rateHz;
            // A negative or broken rate would park the phase below 0 for good; hold the mover instead.
            if (!(cyclesPerSecond > 0.0))
                cyclesPerSecond = 0.0;
            memo.cyclesPerSecond = cyclesPerSecond;
        }
        // A negative count advances nothing.
        movers[(size_t)m].advance(wave, memo.cyclesPerSecond, std::max(count, 0), rate, rng);
    }

    if (rate != amountRate)
    {
        amountRate = rate;
        // A sample-rate change re-prepares each glide for the new rate.
        for (auto& a : amounts)
            a.prepare(rate, amountTimeConstant);
    }
    for (int k = 0; k < 6; ++k)
    {
        // Slots take three rows each from mat1Src: source, target, amount.
        const int row = pid::mat1Src + 3 * k;
        const int source = asIndex(values[(size_t)row]);
        const int target = asIndex(values[(size_t)row + 1]);
        auto& glide = amounts[(size_t)k];
        const float setting = values[(size_t)row + 2];
        // A non-finite amount is read as 0.
        glide.setTarget(std::isfinite(setting) ? juce::jlimit(-1.0f, 1.0f, setting) : 0.0f);
        // A slot with nowhere to go has nothing to glide either: it starts where it is set.
        if (!amountsPrimed || source == matsource::off || target == mattarget::off)
            glide.reset(glide.getTarget());
        float amount = glide.getCurrent();
        if (!glide.isSettled())
        {
            // Stepping the glide once per sample leaves `amount` where the glide stands at the
            // chunk's end.
            for (int i = 0; i < count; ++i)
                amount = glide.next();
            glide.land();
        }
        // An off or zero slot leaves its target at the base value.
        if (source == matsource::off || target == mattarget::off || amount == 0.0f)
            continue;

        float sourceValue = 0.0f;
        switch (source)
        {
        case matsource::move1:
            sourceValue = movers[0].output();
            break;
        case matsource::move2:
            sourceValue = movers[1].output();
            break;
        case matsource::velocity:
            sourceValue = gestures.velocity;
            break;
        case matsource::modWheel:
            sourceValue = gestures.modWheel;
            break;
        case matsource::pressure:
            sourceValue = gestures.pressure;
            break;
        case matsource::key:
            sourceValue = gestures.keyPosition;
            break;
        default:
            continue; // not a source of the list
        }
        applySlot(target, amount * sourceValue);
    }
    amountsPrimed = true;

    // Clamps come after all slots, so sums from several slots may pass the range first; rootFactor
    // and the per-line factors are left unclamped.
    spreadValue = juce::jlimit(-1.0f, 1.0f, spreadValue);
    beatValue = juce::jlimit(0.0f, 8.0f, beatValue);
    densityValue = juce::jlimit(-1.0f, 1.0f, densityValue);
    tarnishValue = juce::jlimit(0.0f, 1.0f, tarnishValue);
    distanceValue = juce::jlimit(0.0f, 1.0f, distanceValue);
}

} // namespace orvo::kestil
