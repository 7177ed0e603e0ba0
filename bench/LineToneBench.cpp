/*
 * Times a line's filter and envelope on their own at 48 kHz, in 32-sample chunks with sixteen
 * chunks (512 samples) per timed iteration. Each case builds its filters or envelope once. Then,
 * for every chunk, it runs the set-up calls before any processing and feeds the same noise chunk
 * from makeInput. A pair's right filter either has its own set-up or takes the left one's
 * coefficients. Every case counts items as samples, so rates can be compared across cases.
 */
#include "engine/Envelope.h"
#include "engine/Filter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

using namespace orvo::kestil;

namespace
{
constexpr double benchRate = 48000.0;
constexpr int chunk = 32;
constexpr int chunksPerIteration = 16; // 512 samples

// Builds the same 32 samples on every call. A 32-bit linear congruential step wraps on uint32_t
// overflow. Its top 24 bits, divided by 2^23 and less one, give a value in [-1, 1), which is
// halved to [-0.5, 0.5).
std::array<float, chunk> makeInput()
{
    std::array<float, chunk> x{};
    uint32_t noise = 1;
    for (auto& v : x)
    {
        noise = noise * 1664525u + 1013904223u;
        v = 0.5f * ((float)(noise >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

// One line's filter as the renderer drives it: a set-up per chunk (the cutoff moving every chunk,
// as under FILTER ENV, so the tangent is paid each time), then 32 samples.
void filterType(benchmark::State& state)
{
    const int type = (int)state.range(0);
    // range(1) only switches drive between 0 and 0.6; any nonzero argument turns it on.
    const float drive = state.range(1) != 0 ? 0.6f : 0.0f;
    orvo::Filter filter;
    const auto input = makeInput();
    float sweep = 0.0f;
    for (auto _ : state)
    {
        for (int c = 0; c < chunksPerIteration; ++c)
        {
            // The sweep climbs 0.01 per chunk and wraps to 0 once it passes 1. The cutoff
            // therefore runs from 200 Hz to just over 8200 Hz in about a hundred chunks, roughly
            // six iterations.
            sweep = sweep > 1.0f ? 0.0f : sweep + 0.01f;
            // All three set-up calls run on every chunk, including the type and resonance that
            // never change, so the timing covers a full set-up each time.
            filter.setType(type);
            filter.setResonanceAndDrive(0.7f, drive);
            filter.setCutoff(200.0f + 8000.0f * sweep, benchRate);
            for (float x : input)
                benchmark::DoNotOptimize(filter.process(x));
        }
    }
    // Items are samples: 16 chunks of 32, which is 512 per iteration.
    state.SetItemsProcessed(state.iterations() * chunksPerIteration * chunk);
}
BENCHMARK(filterType)
    ->ArgNames({"type", "drive"})
    ->ArgsProduct({{orvo::Filter::lp24, orvo::Filter::lp12, orvo::Filter::bp12, orvo::Filter::hp12,
                    orvo::Filter::hp24},
                   {0, 1}});

// A steady cutoff: the set-up costs no tangent.
void filterSteadyCutoff(benchmark::State& state)
{
    orvo::Filter filter;
    const auto input = makeInput();
    for (auto _ : state)
    {
        for (int c = 0; c < chunksPerIteration; ++c)
        {
            // Same call sequence as filterType, but every argument is fixed, so the difference
            // between the two cases is what the moving cutoff costs.
            filter.setType(orvo::Filter::lp24);
            filter.setResonanceAndDrive(0.7f, 0.3f);
            filter.setCutoff(1200.0f, benchRate);
            for (float x : input)
                benchmark::DoNotOptimize(filter.process(x));
        }
    }
    state.SetItemsProcessed(state.iterations() * chunksPerIteration * chunk);
}
BENCHMARK(filterSteadyCutoff);

// Six lines' filter pairs (every type, the last twice) over a chunk: one line after another, or
// two lines side by side.
void filterSixLines(benchmark::State& state)
{
    const bool sideBySide = state.range(0) != 0;
    // The twelve filters and buffers are indexed 2 * line + side, so job k holds entries 2k and 2k
    // + 1.
    std::array<orvo::Filter, 12> filters;
    std::array<std::array<float, chunk>, 12> data{};
    const auto input = makeInput();
    std::array<orvo::Filter::PairJob, 6> jobs{};
    for (int line = 0; line < 6; ++line)
    {
        for (int side = 0; side < 2; ++side)
        {
            auto& f = filters[(size_t)(2 * line + side)];
            f.setType(std::min(line, (int)orvo::Filter::hp24));
            f.setResonanceAndDrive(0.6f, line == 0 ? 0.5f : 0.0f);
            f.setCutoff(300.0f + 500.0f * (float)line, benchRate);
        }
        // Each job holds pointers into filters and data, so those arrays must outlive jobs and
        // stay in place.
        jobs[(size_t)line] = {&filters[(size_t)(2 * line)], &filters[(size_t)(2 * line + 1)],
                              data[(size_t)(2 * line)].data(), data[(size_t)(2 * line + 1)].data()};
    }
    for (auto _ : state)
    {
        for (int c = 0; c < chunksPerIteration; ++c)
        {
            // Every buffer is refilled from the same input at the start of each chunk. The copy is
            // inside the timing for both modes alike.
            for (auto& d : data)
                d = input;
            // Both modes run the same six jobs over the same buffers: processPairs takes all six
            // in one call, and processPair takes one job after another.
            if (sideBySide)
                orvo::Filter::processPairs(jobs.data(), 6, chunk);
            else
                for (const auto& job : jobs)
                    orvo::Filter::processPair(*job.left, *job.right, job.leftData, job.rightData, chunk);
            benchmark::DoNotOptimize(data.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * chunksPerIteration * chunk);
}
BENCHMARK(filterSixLines)->ArgName("sideBySide")->Arg(0)->Arg(1);

// One line's filter pair under a mover: the cutoff moves every chunk and either steps at the
// chunk's start or glides across it (a new tangent every sample). Every type in turn.
void filterPairUnderMotion(benchmark::State& state)
{
    const bool gliding = state.range(0) != 0;
    std::array<orvo::Filter, 2> filters;
    std::array<std::array<float, chunk>, 2> data{};
    const auto input = makeInput();
    const orvo::Filter::PairJob job{&filters[0], &filters[1], data[0].data(), data[1].data()};
    // before carries the previous chunk's cutoff, so each glide starts where the last chunk ended;
    // its first value is the sweep's low end, 200 Hz.
    float sweep = 0.0f, before = 200.0f;
    int type = 0;
    for (auto _ : state)
    {
        // The type advances once per iteration, not per chunk, cycling from 0 through hp24 and
        // back.
        type = (type + 1) % (orvo::Filter::hp24 + 1);
        for (int c = 0; c < chunksPerIteration; ++c)
        {
            sweep = sweep > 1.0f ? 0.0f : sweep + 0.01f;
            const float now = 200.0f + 8000.0f * sweep;
            filters[0].setType(type);
            filters[0].setResonanceAndDrive(0.6f, 0.0f);
            if (gliding)
                filters[0].glideCutoff(before, now, benchRate);
            else
                filters[0].holdCutoff(now, benchRate);
            before = now;
            // The copy comes after the left filter's set-up, so the right filter gets this chunk's
            // coefficients, not the previous chunk's.
            filters[1].copyCoefficientsFrom(filters[0]);
            // Both buffers are reset so that every chunk starts from the same input.
            data[0] = input;
            data[1] = input;
            if (gliding)
                orvo::Filter::processPairGliding(job, chunk);
            else
                orvo::Filter::processPair(filters[0], filters[1], data[0].data(), data[1].data(), chunk);
            benchmark::DoNotOptimize(data.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * chunksPerIteration * chunk);
}
BENCHMARK(filterPairUnderMotion)->ArgName("gliding")->Arg(0)->Arg(1);

// The envelope through all its stages: update per chunk, step per sample.
void envelope(benchmark::State& state)
{
    LineEnvelope env;
    env.setSampleRate(benchRate);
    const int curve = (int)state.range(0);
    // chunks counts across iterations, so strikes and releases fall at fixed points of a 400-chunk
    // cycle whatever the iteration boundaries.
    int chunks = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < chunksPerIteration; ++c, ++chunks)
        {
            // update gets the same stage settings on every chunk; between the two cases only
            // range(0), the curve argument named punch, changes.
            env.update(curve, 0.01f, 0.2f, 0.5f, 0.3f);
            // A strike every 400 chunks and a release 200 chunks later: 200 chunks are 6400
            // samples, about 133 ms at 48 kHz, held and then let go.
            if (chunks % 400 == 0)
                env.strike();
            else if (chunks % 400 == 200)
                env.letGo();
            for (int i = 0; i < chunk; ++i)
                benchmark::DoNotOptimize(env.step());
        }
    }
    state.SetItemsProcessed(state.iterations() * chunksPerIteration * chunk);
}
BENCHMARK(envelope)->ArgName("punch")->Arg(0)->Arg(1);
} // namespace
