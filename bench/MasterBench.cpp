/*
 * Times each master stage alone, then the whole MasterChain, on one 512-sample stereo block at 48
 * kHz. Every case prepares its stage once and builds a Signal. Each iteration refills the stage's
 * in-place buffers from that signal, or feeds it as read-only input, before calling process. Items
 * are reported as samples through setItems.
 */
#include "engine/master/Break.h"
#include "engine/master/Echo.h"
#include "engine/master/Limiter.h"
#include "engine/master/MasterChain.h"
#include "engine/master/MasterEq.h"
#include "engine/master/Tilt.h"
#include "engine/master/WidthVolumeDc.h"
#include "params/KestilParams.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace orvo::kestil;

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchBlock = 512;

/** A block of test signal that every case refills before processing, so levels stay realistic. */
struct Signal
{
    // Left is a 220 Hz sine at 0.6 plus 0.1 of a sine at 9000 rad/s, about 1432 Hz. Right is a 330
    // Hz sine at 0.6. Peaks stay at or below 0.7.
    Signal()
    {
        for (int i = 0; i < benchBlock; ++i)
        {
            const float t = (float)i / (float)benchRate;
            left[(size_t)i] = 0.6f * std::sin(2.0f * 3.14159265f * 220.0f * t) + 0.1f * std::sin(9000.0f * t);
            right[(size_t)i] = 0.6f * std::sin(2.0f * 3.14159265f * 330.0f * t);
        }
    }
    std::vector<float> left = std::vector<float>(benchBlock), right = std::vector<float>(benchBlock);
};

void setItems(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * benchBlock);
}

void BM_Limiter(benchmark::State& state)
{
    Limiter limiter;
    limiter.prepare(benchRate);
    const Signal source;
    std::vector<float> l(benchBlock), r(benchBlock);
    for (auto _ : state)
    {
        for (int i = 0; i < benchBlock; ++i)
        {
            // Doubled, the signal peaks near 1.4 on the left and 1.2 on the right, well above full
            // scale. The copy into l and r is timed together with the limiter.
            l[(size_t)i] = 2.0f * source.left[(size_t)i];
            r[(size_t)i] = 2.0f * source.right[(size_t)i];
        }
        limiter.process(l.data(), r.data(), benchBlock);
        benchmark::DoNotOptimize(l.data());
    }
    setItems(state);
}
BENCHMARK(BM_Limiter);

void BM_Tilt(benchmark::State& state)
{
    Tilt tilt;
    tilt.prepare({benchRate, benchBlock});
    const Signal source;
    // l and r are working copies of the source; restoring them on every iteration keeps the
    // stage's input fixed.
    auto l = source.left, r = source.right;
    for (auto _ : state)
    {
        l = source.left;
        r = source.right;
        tilt.process(l.data(), r.data(), benchBlock, 0.4f);
        benchmark::DoNotOptimize(l.data());
    }
    setItems(state);
}
BENCHMARK(BM_Tilt);

void BM_MasterEq(benchmark::State& state)
{
    // range(0): number of active bands, from none (skipped) to all five.
    MasterEq eq;
    eq.prepare({benchRate, benchBlock});
    MasterEq::Settings s;
    const int bands = (int)state.range(0);
    // With no bands, on is false. Each further band moves one setting off its edge value: an 80 Hz
    // low cut, +3 low, -4 mid, +2 high, then a 9 kHz high cut. Arg 3, for example, sets low cut,
    // low gain and mid gain.
    s.on = bands > 0;
    s.lowCut = bands >= 1 ? 80.0f : 20.0f;
    s.lowGain = bands >= 2 ? 3.0f : 0.0f;
    s.midGain = bands >= 3 ? -4.0f : 0.0f;
    s.highGain = bands >= 4 ? 2.0f : 0.0f;
    s.highCut = bands >= 5 ? 9000.0f : 20000.0f;
    const Signal source;
    auto l = source.left, r = source.right;
    for (auto _ : state)
    {
        l = source.left;
        r = source.right;
        eq.process(l.data(), r.data(), benchBlock, s);
        benchmark::DoNotOptimize(l.data());
    }
    setItems(state);
}
BENCHMARK(BM_MasterEq)->Arg(0)->Arg(1)->Arg(3)->Arg(5);

void BM_WidthVolumeDc(benchmark::State& state)
{
    WidthVolumeDc stage;
    stage.prepare({benchRate, benchBlock});
    const Signal source;
    auto l = source.left, r = source.right;
    for (auto _ : state)
    {
        l = source.left;
        r = source.right;
        // The value process returns is kept, along with the buffers.
        benchmark::DoNotOptimize(stage.process(l.data(), r.data(), benchBlock, 1.3f, 0.8f));
    }
    setItems(state);
}
BENCHMARK(BM_WidthVolumeDc);

void BM_Echo(benchmark::State& state)
{
    // range(0): the kind, TAPE, DIGITAL, BUCKET, REVERSE.
    Echo echo;
    echo.prepare({benchRate, benchBlock});
    // Division, feedback and wow are the same for all four kinds, so only the kind differs between
    // cases.
    Echo::Settings s;
    s.kind = (int)state.range(0);
    s.division = 8;
    s.feedback = 0.7f;
    s.wow = 0.5f;
    const Signal source;
    std::vector<float> l(benchBlock), r(benchBlock);
    for (auto _ : state)
    {
        // The source is passed as input and l and r as separate outputs, so nothing is refilled
        // here.
        echo.process(source.left.data(), source.right.data(), l.data(), r.data(), benchBlock, s, 0.5f);
        benchmark::DoNotOptimize(l.data());
    }
    setItems(state);
}
BENCHMARK(BM_Echo)->DenseRange(0, 3);

void BM_Break(benchmark::State& state)
{
    // range(0): 0 feedback only, 1 everything (feedback, fold, bits, rate, stutter).
    Break stage;
    stage.prepare({benchRate, benchBlock});
    Break::Settings s;
    s.on = true;
    s.feedback = 0.9f;
    s.timeMs = 40.0f;
    // Arg 1 adds fold, 8 bits, an 8000 Hz rate, stutter and slice 6 on top of the feedback-only
    // case.
    if (state.range(0) == 1)
    {
        s.fold = 0.4f;
        s.bits = 8.0f;
        s.rateHz = 8000.0f;
        s.stutter = 0.7f;
        s.slice = 6;
    }
    const Signal source;
    auto dl = source.left, dr = source.right, el = source.left, er = source.right, sl = source.left,
         sr = source.right;
    double beat = 0.0;
    // Beats per sample at 120 BPM: 2 beats per second over 48000 samples, about 4.17e-5. Each
    // block then moves beat on by 512 of these, about 0.0213 beats.
    const double bps = 120.0 / 60.0 / benchRate;
    for (auto _ : state)
    {
        // Only the dry pair is refilled. The echo and space send buffers are passed in each
        // iteration as they stand.
        dl = source.left;
        dr = source.right;
        Break::Buses buses;
        buses.dry[0] = dl.data();
        buses.dry[1] = dr.data();
        buses.echoSend[0] = el.data();
        buses.echoSend[1] = er.data();
        buses.spaceSend[0] = sl.data();
        buses.spaceSend[1] = sr.data();
        buses.numSamples = benchBlock;
        buses.startBeat = beat;
        buses.beatsPerSample = bps;
        stage.process(buses, s);
        beat += benchBlock * bps;
        benchmark::DoNotOptimize(dl.data());
    }
    setItems(state);
}
BENCHMARK(BM_Break)->Arg(0)->Arg(1);

void BM_MasterChain(benchmark::State& state)
{
    // range(0): 0 defaults (echo on, break and EQ off), 1 break, echo, tilt and EQ all working.
    MasterChain chain;
    chain.prepare({benchRate, benchBlock});
    ValueSet values = getDefaultValues();
    if (state.range(0) == 1)
    {
        // Arg 1 sets, on top of the defaults: break on with feedback, fold and stutter; EQ on with
        // cut edges and a mid gain; a tilt; and echo type 0.
        values[pid::breakOn] = 1.0f;
        values[pid::breakFeedback] = 0.8f;
        values[pid::breakFold] = 0.3f;
        values[pid::breakStutter] = 0.5f;
        values[pid::eqOn] = 1.0f;
        values[pid::eqLowCut] = 60.0f;
        values[pid::eqMid] = 3.0f;
        values[pid::eqHighCut] = 12000.0f;
        values[pid::outTilt] = 0.2f;
        values[pid::echoType] = 0.0f;
    }
    const Signal source;
    juce::AudioBuffer<float> dry(2, benchBlock), echo(2, benchBlock), space(2, benchBlock);
    std::vector<float> l(benchBlock), r(benchBlock);
    double beat = 0.0;
    for (auto _ : state)
    {
        // All three buses start every block from the same signal.
        for (auto* bus : {&dry, &echo, &space})
        {
            bus->copyFrom(0, 0, source.left.data(), benchBlock);
            bus->copyFrom(1, 0, source.right.data(), benchBlock);
        }
        MasterBlock block;
        block.values = &values;
        block.numSamples = benchBlock;
        block.startBeat = beat;
        // The same 120 BPM step as BM_Break, 512 × 2 / 48000 beats per block. It is added after
        // startBeat has taken the current position.
        beat += benchBlock * 2.0 / benchRate;
        block.dry = &dry;
        block.echoSend = &echo;
        block.spaceSend = &space;
        block.outLeft = l.data();
        block.outRight = r.data();
        // Keeping the result of process stops the call from being dropped.
        benchmark::DoNotOptimize(chain.process(block));
    }
    setItems(state);
}
BENCHMARK(BM_MasterChain)->Arg(0)->Arg(1);
} // namespace
