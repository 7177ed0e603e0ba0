#include "engine/master/SpaceReverb.h"

#include "engine/OnePole.h"
#include "engine/SoftCurve.h"
#include "engine/WideLoops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace orvo
{
namespace
{
constexpr double twoPi = 6.283185307179586;

/** Reads a circular buffer `delay` samples behind `writeIndex`, between samples. */
KESTIL_LOOP_BODY float readBehind(const float* buffer, int size, int writeIndex, float delay) noexcept
{
    // The delay never reaches the buffer's length, so one wrap is enough.
    float pos = (float)writeIndex - delay;
    if (pos < 0.0f)
        pos += (float)size;
    int i0 = (int)pos;
    const float frac = pos - (float)i0;
    if (i0 >= size)
        i0 -= size;
    const int i1 = i0 + 1 >= size ? 0 : i0 + 1;
    return buffer[i0] + (buffer[i1] - buffer[i0]) * frac;
}

/** exp(y) for the small exponents of a line's wobble around its settled length (|y| < 0.1): the
    series to the fourth power is within 1e-8 of std::exp there. */
KESTIL_LOOP_BODY float expSmall(float y) noexcept
{
    return 1.0f + y * (1.0f + y * 0.5f * (1.0f + y * (1.0f / 3.0f) * (1.0f + y * 0.25f)));
}

/** The run of quiet writes into a buffer after `n` more writes `x`, at most `cap`. Only the writes
    after the last loud one count, and NaN counts as loud. */
KESTIL_LOOP_BODY int quietRunAfter(int run, const float* x, int n, int cap) noexcept
{
    int k = n;
    while (k > 0 && std::abs(x[k - 1]) <= SpaceReverb::quietMark)
        --k;
    return k == 0 ? std::min(cap, run + n) : n - k;
}

/** Each pole of the glides of the decay and the damping. */
constexpr double settingGlideSeconds = 0.02;
/** Each pole of the glide a moved SIZE knob takes ahead of the size's own pole. The lines' lengths
    follow the size, so a quick move bends the whole tail's pitch (an octave and more for a jump
    across the range, with the reads between samples throwing images above 8 kHz); three poles of
    0.3 s keep the reads' speed within about 8 % of still, a bend of about a semitone at most. */
constexpr double sizeStepSeconds = 0.3;
/** How long a new pre-delay takes to cross from the old tap to the new one. */
constexpr double preCrossSeconds = 0.04;

/** How much faster the second LFO turns than the first. */
constexpr double secondLfoRatio = 1.53;

/** The two LFOs as phasors; the second runs 1.53 times as fast, 1.1 rad on. */
struct Lfos
{
    double sin1, cos1, sin2, cos2;
};

/** The LFOs at their phases, in cycles. Each has a phase of its own: the second one read off the
    first one's phase (times 1.53) would jump at every wrap of it, and the line it moves would click. */
Lfos seedLfos(double phase1, double phase2) noexcept
{
    const double angle1 = twoPi * phase1;
    const double angle2 = twoPi * phase2 + 1.1;
    return {std::sin(angle1), std::cos(angle1), std::sin(angle2), std::cos(angle2)};
}

/** A phase moved on by less than a few cycles, back into [0, 1). */
double wrapPhase(double phase) noexcept
{
    return phase - std::floor(phase);
}

/** The LFOs' turns by one sample and by four. */
struct LfoTurns
{
    double cos1, sin1, cos2, sin2;
    double cos1x4, sin1x4, cos2x4, sin2x4;

    explicit LfoTurns(double angle) noexcept
        : cos1(std::cos(angle)), sin1(std::sin(angle)), cos2(std::cos(secondLfoRatio * angle)),
          sin2(std::sin(secondLfoRatio * angle)), cos1x4(std::cos(4.0 * angle)),
          sin1x4(std::sin(4.0 * angle)), cos2x4(std::cos(4.0 * secondLfoRatio * angle)),
          sin2x4(std::sin(4.0 * secondLfoRatio * angle))
    {
    }

    /** The phasors one sample on. */
    Lfos turn(const Lfos& l) const noexcept
    {
        return {l.sin1 * cos1 + l.cos1 * sin1, l.cos1 * cos1 - l.sin1 * sin1, l.sin2 * cos2 + l.cos2 * sin2,
                l.cos2 * cos2 - l.sin2 * sin2};
    }
};

/** Both LFOs' sines over a run, as four phasors a sample apart that each turn four samples at a
    time: four short chains instead of one long one. `at` moves to the sample after the run. */
KESTIL_LOOP_BODY void runLfos(Lfos& at, const LfoTurns& t, int n, float* m1, float* m2) noexcept
{
    typedef double Doubles4 __attribute__((vector_size(32)));
    typedef float Floats4 __attribute__((vector_size(16)));
    Doubles4 s1, c1, s2, c2;
    Lfos lane = at;
    for (int j = 0; j < 4; ++j)
    {
        s1[j] = lane.sin1;
        c1[j] = lane.cos1;
        s2[j] = lane.sin2;
        c2[j] = lane.cos2;
        lane = t.turn(lane);
    }
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const Floats4 f1 = __builtin_convertvector(s1, Floats4), f2 = __builtin_convertvector(s2, Floats4);
        std::memcpy(m1 + k, &f1, sizeof(f1));
        std::memcpy(m2 + k, &f2, sizeof(f2));
        const Doubles4 n1 = s1 * t.cos1x4 + c1 * t.sin1x4;
        c1 = c1 * t.cos1x4 - s1 * t.sin1x4;
        s1 = n1;
        const Doubles4 n2 = s2 * t.cos2x4 + c2 * t.sin2x4;
        c2 = c2 * t.cos2x4 - s2 * t.sin2x4;
        s2 = n2;
    }
    const int r = n - k;
    for (int j = 0; j < r; ++j)
    {
        m1[k + j] = (float)s1[j];
        m2[k + j] = (float)s2[j];
    }
    at = {s1[r], c1[r], s2[r], c2[r]};
}

/** One allpass diffuser over a stretch of samples that does not cross its buffer's end. The
    stretch is no longer than the buffer, so every sample it reads was written before the stretch
    began, and the samples run side by side. */
KESTIL_LOOP_BODY void diffuse(float* __restrict buffer, float* __restrict e, int n, float g) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float y = -g * e[k] + buffer[k];
        buffer[k] = e[k] + g * y;
        e[k] = y;
    }
}

/** One line over a run: where it is read and what it keeps of what it reads. */
struct LineRun
{
    const float* data = nullptr;
    int size = 1;
    int at = 0;                 // where the run's first sample is written
    float settledLength = 0.0f; // at scale 1, in samples
    float wobble1 = 0.0f, wobble2 = 0.0f;
    float maxLength = 1.0f;
    float lossPerSample = 0.0f;
    bool still = false;
    bool held = false;     // the same scale all through the run
    float heldGain = 0.0f; // and so the same settled gain
};

/** Reads a line over a run of n samples, between samples, and works out the loss of each read:
    its settled gain times the small factor of its wobble. */
KESTIL_LOOP_BODY void readLine(const LineRun& line, int n, const float* scale, const float* m1,
                               const float* m2, const float* gain, float* __restrict reads,
                               float* __restrict factor) noexcept
{
    alignas(16) float length[32], settled[32], frac[32];
    alignas(16) int at0[32];
    const float sizeF = (float)line.size;
    const int wrapAt = line.size - line.at; // the run's first sample written at index 0
    const float* const data = line.data;

    // A line without wobble at a held size sits at one length, and the loss of a read is its
    // settled gain (the wobble's factor is exactly 1): only the places are left to work out.
    const float heldLength = line.settledLength * scale[0];
    if (line.held && line.wobble1 == 0.0f && line.wobble2 == 0.0f && !line.still && heldLength >= 2.0f &&
        heldLength <= line.maxLength)
    {
        // One place worked out in double for the run's first read; the others follow it a sample
        // apart, at the same fraction.
        double pos = (double)line.at - (double)heldLength;
        if (pos < 0.0)
            pos += (double)line.size;
        int i0 = (int)pos;
        const float heldFrac = (float)(pos - (double)i0);
        if (i0 >= line.size)
            i0 -= line.size;
        for (int k = 0; k < n; ++k)
            factor[k] = line.heldGain;
        if (i0 + n < line.size)
        {
            const float* const from = data + i0;
            for (int k = 0; k < n; ++k)
                reads[k] = from[k] + (from[k + 1] - from[k]) * heldFrac;
            return;
        }
        for (int k = 0; k < n; ++k)
        {
            const int a = i0 + k >= line.size ? i0 + k - line.size : i0 + k;
            const int b = a + 1 >= line.size ? 0 : a + 1;
            reads[k] = data[a] + (data[b] - data[a]) * heldFrac;
        }
        return;
    }

    for (int k = 0; k < n; ++k)
    {
        settled[k] = line.settledLength * scale[k];
        // One of the two wobbles is zero for every line (adding 0 leaves the length exact).
        const float l = settled[k] + line.wobble1 * m1[k] + line.wobble2 * m2[k];
        length[k] = l < 2.0f ? 2.0f : (line.maxLength < l ? line.maxLength : l);
    }
    // A held tail is read at whole samples: reading between samples would low-pass it on every
    // pass, and the "frozen" room would slowly lose its highs and its level.
    if (line.still)
        for (int k = 0; k < n; ++k)
            length[k] = std::round(length[k]);

    for (int k = 0; k < n; ++k)
    {
        // The delay never reaches the line's length, so one wrap is enough.
        const int writeAt = k >= wrapAt ? line.at + k - line.size : line.at + k;
        float pos = (float)writeAt - length[k];
        pos = pos < 0.0f ? pos + sizeF : pos;
        int i0 = (int)pos;
        frac[k] = pos - (float)i0;
        at0[k] = i0 >= line.size ? i0 - line.size : i0;
        factor[k] =
            (line.held ? line.heldGain : gain[k]) * expSmall(line.lossPerSample * (length[k] - settled[k]));
    }

    int apart = 0; // stays 0 when every read sits one place after the one before
    for (int k = 0; k < n; ++k)
        apart |= (at0[k] - k) ^ at0[0];
    if (apart == 0 && at0[0] + n < line.size)
    {
        const float* const from = data + at0[0];
        for (int k = 0; k < n; ++k)
            reads[k] = from[k] + (from[k + 1] - from[k]) * frac[k];
        return;
    }
    for (int k = 0; k < n; ++k)
    {
        const int i0 = at0[k];
        const int i1 = i0 + 1 >= line.size ? 0 : i0 + 1;
        reads[k] = data[i0] + (data[i1] - data[i0]) * frac[k];
    }
}

/** Adds a run of the room's output at its wet gains, and keeps what the shimmer hears of it. */
KESTIL_LOOP_BODY void addWet(const float* left, const float* right, const float* wet, int n,
                             float* __restrict outLeft, float* __restrict outRight,
                             float* __restrict feed) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        feed[k] = 0.5f * (left[k] + right[k]);
        outLeft[k] += left[k] * wet[k];
        outRight[k] += right[k] * wet[k];
    }
}

/** The 8 x 8 Hadamard mix of the lines' outputs (in `o`, one row per line) in three butterfly
    stages (natural order), then 1/sqrt(8), with the diffused input added in alternating signs: the
    feed for each line, written back into `o`. Also the room's left and right from the outputs
    before the mix. */
KESTIL_LOOP_BODY void mixLines(float (&o)[8][32], const float* input, int n, float* left,
                               float* right) noexcept
{
    constexpr float norm = 0.35355338f;
    for (int k = 0; k < n; ++k)
    {
        const float x0 = o[0][k], x1 = o[1][k], x2 = o[2][k], x3 = o[3][k];
        const float x4 = o[4][k], x5 = o[5][k], x6 = o[6][k], x7 = o[7][k];
        left[k] = 0.3f * (x0 + x2 + x4 + x6);
        right[k] = 0.3f * (x1 + x3 + x5 + x7);
        const float a0 = x0 + x1, a1 = x0 - x1, a2 = x2 + x3, a3 = x2 - x3;
        const float a4 = x4 + x5, a5 = x4 - x5, a6 = x6 + x7, a7 = x6 - x7;
        const float b0 = a0 + a2, b1 = a1 + a3, b2 = a0 - a2, b3 = a1 - a3;
        const float b4 = a4 + a6, b5 = a5 + a7, b6 = a4 - a6, b7 = a5 - a7;
        const float inject = 0.35f * input[k];
        o[0][k] = norm * (b0 + b4) + inject;
        o[1][k] = norm * (b1 + b5) - inject;
        o[2][k] = norm * (b2 + b6) + inject;
        o[3][k] = norm * (b3 + b7) - inject;
        o[4][k] = norm * (b0 - b4) + inject;
        o[5][k] = norm * (b1 - b5) - inject;
        o[6][k] = norm * (b2 - b6) + inject;
        o[7][k] = norm * (b3 - b7) - inject;
    }
}
} // namespace

void SpaceReverb::prepare(double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    sizeSteps.prepare(sampleRate, sizeStepSeconds);
    decayLoss.prepare(sampleRate, settingGlideSeconds);
    dampGlide.prepare(sampleRate, settingGlideSeconds);

    // Each buffer starts on a cache line of its own.
    size_t next = 0;
    const auto place = [&next](size_t length)
    {
        const Region r{next, length};
        next += (length + 15) / 16 * 16;
        return r;
    };
    preDelay = place((size_t)(0.26 * sampleRate) + 8);
    static constexpr double diffuserMs[4] = {4.77, 3.59, 12.73, 9.31};
    for (size_t d = 0; d < diffuser.size(); ++d)
    {
        diffuser[d].length = std::max(1, (int)std::lround(diffuserMs[d] * sampleRate / 1000.0));
        diffuser[d].buffer = place((size_t)diffuser[d].length);
    }
    for (size_t m = 0; m < line.size(); ++m)
        line[m] = place((size_t)(2.2 * lineMs[m] * sampleRate / 1000.0) + 64);
    shimmerBuffer = place((size_t)(0.1 * sampleRate) + 8);
    halfLength = next;
    // Zeros written into both halves: every page is in memory before a block touches it.
    memory.assign(2 * halfLength, 0.0f);
    // The half left by a new kind is clear within 20 ms of sound, sooner than the kind fade lets
    // the next kind come.
    clearPerSample = halfLength / (size_t)std::max(1.0, 0.02 * sampleRate) + 1;
    lastWet = 0.0f;
    reset();
}

void SpaceReverb::reset() noexcept
{
    std::fill(memory.begin(), memory.end(), 0.0f);
    inUse = 0;
    leftClearedTo = halfLength;
    resetState();
}

void SpaceReverb::resetState() noexcept
{
    preDelayIndex = 0;
    for (auto& d : diffuser)
        d.index = 0;
    lineIndex.fill(0);
    lineDamp.fill(0.0f);
    lfoPhase = 0.0;
    lfoPhase2 = 0.0;
    sizeNow = 0.0f;
    gainScale = -1.0f;
    glidesPrimed = false;
    wasStill = false;
    preCrossAt = 1.0f;
    springIn.fill(0.0f);
    springOut.fill(0.0f);
    springLow = springBand = 0.0f;
    // Zeros throughout: every buffer holds a full run of quiet writes.
    preQuiet = (int)preDelay.size();
    for (size_t d = 0; d < diffuser.size(); ++d)
        diffuserQuiet[d] = diffuser[d].length;
    for (size_t m = 0; m < line.size(); ++m)
        lineQuiet[m] = (int)line[m].size();
    shimmerQuiet = (int)shimmerBuffer.size();
    shimmerIndex = 0;
    shimmerPhase = 0.0;
    shimmerFeed = 0.0f;
    shimmerLowCut = 0.0f;
}

void SpaceReverb::clearLeftMemory(int numSamples) noexcept
{
    if (leftClearedTo >= halfLength || numSamples <= 0)
        return;
    const size_t left = inUse == 0 ? halfLength : 0;
    const size_t to = std::min(halfLength, leftClearedTo + clearPerSample * (size_t)numSamples);
    std::fill(memory.begin() + (std::ptrdiff_t)(left + leftClearedTo),
              memory.begin() + (std::ptrdiff_t)(left + to), 0.0f);
    leftClearedTo = to;
}

bool SpaceReverb::holdsOnlyBelow(float level) const noexcept
{
    const auto quiet = [level](const auto& values)
    {
        for (const float x : values)
            if (!(std::abs(x) <= level))
                return false;
        return true;
    };
    if (!quiet(lineDamp) || !quiet(springIn) || !quiet(springOut) || !(std::abs(springLow) <= level) ||
        !(std::abs(springBand) <= level) || !(std::abs(shimmerFeed) <= level) ||
        !(std::abs(shimmerLowCut) <= level))
        return false;
    // At the mark the runs of quiet writes tell exactly; a buffer is read only for another level.
    const auto buffer = [&](const Region& region, int quietRun)
    {
        if (level >= quietMark && quietRun >= (int)region.size())
            return true;
        const float* values = memoryOf(region);
        if (level == quietMark)
            return false;
        for (size_t i = 0; i < region.size(); ++i)
            if (!(std::abs(values[i]) <= level))
                return false;
        return true;
    };
    if (!buffer(preDelay, preQuiet) || !buffer(shimmerBuffer, shimmerQuiet))
        return false;
    for (size_t d = 0; d < diffuser.size(); ++d)
        if (!buffer(diffuser[d].buffer, diffuserQuiet[d]))
            return false;
    for (size_t m = 0; m < line.size(); ++m)
        if (!buffer(line[m], lineQuiet[m]))
            return false;
    return true;
}

void SpaceReverb::setKind(int kind) noexcept
{
    kind = clampKind(kind);
    if (kind != lastKind)
    {
        lastKind = kind;
        // Kinds switched faster than the left half clears finish its clearing here.
        clearLeftMemory((int)((halfLength - leftClearedTo) / clearPerSample) + 1);
        inUse = inUse == 0 ? halfLength : 0;
        leftClearedTo = 0;
        resetState();
    }
}

void SpaceReverb::process(const float* sendLeft, const float* sendRight, float* outLeft, float* outRight,
                          int numSamples, const Params& p) noexcept
{
    if (kestil::loopWidth() == kestil::LoopWidth::avx2)
        processAvx2(sendLeft, sendRight, outLeft, outRight, numSamples, p);
    else
        processPlain(sendLeft, sendRight, outLeft, outRight, numSamples, p);
}

KESTIL_AVX2 void SpaceReverb::processAvx2(const float* sendLeft, const float* sendRight, float* outLeft,
                                          float* outRight, int numSamples, const Params& p) noexcept
{
    processBody(sendLeft, sendRight, outLeft, outRight, numSamples, p);
}

void SpaceReverb::processPlain(const float* sendLeft, const float* sendRight, float* outLeft, float* outRight,
                               int numSamples, const Params& p) noexcept
{
    processBody(sendLeft, sendRight, outLeft, outRight, numSamples, p);
}

KESTIL_LOOP_BODY void SpaceReverb::processBody(const float* sendLeft, const float* sendRight, float* outLeft,
                                               float* outRight, int numSamples, const Params& p) noexcept
{
    if (numSamples <= 0 || memory.empty())
        return;

    const int kind = clampKind(p.kind);
    setKind(kind);
    clearLeftMemory(numSamples);
    const Shape& shape = shapes[(size_t)kind];
    const double sr = sampleRate;
    const bool still = p.still;

    // Per-block settings.
    const float sizeTarget = std::clamp(p.size, 0.0f, 1.0f);
    const int preLength = (int)preDelay.size();
    const float preMs = std::clamp(p.preDelayMs, 0.0f, 250.0f);
    const int preSamples = std::clamp((int)(preMs * sr / 1000.0), 0, preLength - 2);

    float decay = std::min(p.decay, shape.maxDecay);
    if (!(p.decay >= 0.2f)) // also catches NaN
        decay = 0.2f;

    const float dampSetting =
        1.0f - 0.85f * std::clamp(std::clamp(p.damp, 0.0f, 1.0f) * shape.dampScale, 0.0f, 1.0f);
    const float dampFactor = still ? 1.0f : dampSetting;
    const double lfoStep = (kind == kestil::spacetype::cloud ? 0.17 : 0.31) / sr;
    const bool springing = kind == kestil::spacetype::spring && !still;
    const bool shimmering = kind == kestil::spacetype::shimmer && !still;
    const bool springOutput = kind == kestil::spacetype::spring;

    const float sizeGlide = orvo::onePoleCoefficient(2.0, sr);
    const float springLowFactor = orvo::onePoleCoefficient(4200.0, sr);
    const float springCutFactor = orvo::onePoleCoefficient(180.0, sr);
    const float shimmerCutFactor = orvo::onePoleCoefficient(300.0, sr);

    const float g = shape.diffusion;
    const float modDepth = shape.modDepth;
    const float msToSamples = (float)(sr / 1000.0);
    // gain = 10^(-3 L / (sr T)) = exp(lossPerSample * L)
    const float lossPerSample = (float)(-3.0 * std::log(10.0) / (sr * decay));
    const float lossPerSecond = (float)(-3.0 * std::log(10.0) / decay);

    // A fresh room starts on its settings; afterwards a moved setting glides. STILL switches the
    // damping off and back on at once, as it holds or lets go of the tail.
    const float sizeSetting = p.sizeSetting >= 0.0f ? p.sizeSetting : sizeTarget;
    const float preSetting = p.preDelaySetting >= 0.0f ? p.preDelaySetting : preMs;
    if (!glidesPrimed)
    {
        sizeSteps.reset(sizeSetting);
        decayLoss.reset(lossPerSecond);
        dampGlide.reset(dampSetting);
        preNow = preSamples;
        preCrossAt = 1.0f;
        lastPreSetting = preSetting;
        prePending = false;
        glidesPrimed = true;
    }
    sizeSteps.setTarget(sizeSetting);
    decayLoss.setTarget(lossPerSecond);
    if (still || wasStill)
        dampGlide.reset(dampSetting);
    else
        dampGlide.setTarget(dampSetting);
    wasStill = still;
    // A move of the knob crosses to the new tap; a cross under way finishes before the next one
    // starts from where it arrived. What motion alone moves steps, as it always did.
    prePending = prePending || preSetting != lastPreSetting;
    lastPreSetting = preSetting;
    if (preCrossAt >= 1.0f && preSamples != preNow)
    {
        preFrom = preNow;
        preNow = preSamples;
        preCrossAt = prePending ? 0.0f : 1.0f;
        prePending = false;
    }
    else if (preSamples == preNow)
        prePending = false;
    const float preCrossStep = (float)(1.0 / (preCrossSeconds * sr));
    const float wetStart = lastWet;
    const float wetStep = (p.wetGain - lastWet) / (float)numSamples;
    const float* const wetPerSample = p.wetPerSample;
    lastWet = wetPerSample != nullptr ? wetPerSample[numSamples - 1] : p.wetGain;

    // Each line's loss at its settled length changes only with the size and the decay; the wobble
    // around that length is a small factor on top (expSmall).
    float lossNow = gainLoss;

    // The two LFOs turn as rotating phasors, set afresh from their phases at the start of every
    // block; both run on smoothly through their wraps.
    const LfoTurns lfoTurns(twoPi * lfoStep);
    double phase = lfoPhase;
    double phase2 = lfoPhase2;
    Lfos lfos = seedLfos(phase, phase2);

    std::array<float, 8> lineMsScaled{};
    std::array<float, 8> wobble1{}; // depth of the first LFO on each line's length, in samples
    std::array<float, 8> wobble2{};
    for (size_t m = 0; m < 8; ++m)
    {
        lineMsScaled[m] = (float)lineMs[m] * msToSamples;
        if (kind == kestil::spacetype::cloud)
            ((m & 1) ? wobble1 : wobble2)[m] = (0.6f + 0.08f * (float)m) * modDepth;
    }
    if (kind != kestil::spacetype::cloud)
    {
        wobble1[0] = modDepth;
        wobble2[5] = modDepth;
    }

    // The state lives in locals: as members, every write into a line could change them as far as
    // the compiler knows.
    float* lineData[8];
    int lineAt[8], lineSize[8];
    float maxLength[8], damp[8], lossGain[8];
    std::copy(settledGain.begin(), settledGain.end(), lossGain);
    float shortestSettled = lineMsScaled[0], widestWobble = 0.0f;
    for (size_t m = 0; m < 8; ++m)
    {
        lineData[m] = memoryOf(line[m]);
        lineAt[m] = lineIndex[m];
        lineSize[m] = (int)line[m].size();
        maxLength[m] = (float)line[m].size() - 4.0f;
        damp[m] = lineDamp[m];
        shortestSettled = std::min(shortestSettled, lineMsScaled[m]);
        widestWobble = std::max(widestWobble, std::abs(wobble1[m]) + std::abs(wobble2[m]));
    }
    float size = sizeNow;
    float lossScale = gainScale;
    const auto scaleOf = [&shape](float s)
    { return std::min(2.2f, (float)(s * shape.sizeRange + shape.sizeBase)); };
    float* diffuserData[4];
    int diffuserAt[4], diffuserLength[4];
    for (size_t d = 0; d < 4; ++d)
    {
        diffuserData[d] = memoryOf(diffuser[d].buffer);
        diffuserAt[d] = diffuser[d].index;
        diffuserLength[d] = diffuser[d].length;
    }

    const int shimmerLength = (int)shimmerBuffer.size();
    float* const shimmerData = memoryOf(shimmerBuffer);
    float* const preData = memoryOf(preDelay);
    const float grainWidth = (float)(0.045 * sr);
    const double grainStep = 1.0 / (0.045 * sr);
    const int shortestDiffuser = *std::min_element(diffuserLength, diffuserLength + 4);

    // The samples go through in runs, each stage over the whole run before the next: the input side
    // (spring, shimmer, pre-delay, LFOs), each diffuser, then each line's reads, the damping, the
    // Hadamard mix and the writes back into the lines. That gives what a sample-by-sample loop
    // gives as long as nothing in a run reads what the same run writes: a run is shorter than the
    // shortest diffuser and than any line's length can be during it, and with SHIMMER than the
    // shortest pitch-shifter delay ahead (it reads the room's own output back). Within a run each
    // line is read at neighbouring places, mostly without a wrap, so the reads run side by side.
    constexpr int maxRun = 32;
    alignas(16) float inRun[maxRun], m1Run[maxRun], m2Run[maxRun], scaleRun[maxRun], feedRun[maxRun];
    alignas(16) float leftRun[maxRun], rightRun[maxRun];
    alignas(16) float gains[8][maxRun], reads[8][maxRun], factor[8][maxRun], o[8][maxRun];
    for (int runStart = 0; runStart < numSamples;)
    {
        int n = std::min({maxRun, numSamples - runStart, shortestDiffuser});
        // The size glides toward its gliding target, so its scale stays near the ends of the move
        // (the shortest line is hundreds of samples longer than a run at any size); two samples of
        // margin cover the rounding of the reads' positions and of a held tail's whole lengths.
        const float lowScale =
            std::min({scaleOf(size), scaleOf(sizeTarget + (sizeSteps.getCurrent() - sizeSetting)),
                      scaleOf(sizeTarget)});
        const float shortestLength = std::max(2.0f, shortestSettled * lowScale - widestWobble);
        n = std::clamp((int)shortestLength - 3, 1, n);
        // A grain's delay shrinks by a sample with every sample while the run's reach grows by one:
        // with twice the run and more to spare before either grain ends, the run is clear as it is.
        const auto spare = [grainWidth](double q) { return (1.0 - (q - std::floor(q))) * grainWidth; };
        const bool shimmerClear =
            spare(shimmerPhase) > 2.0 * n + 2.0 && spare(shimmerPhase + 0.5) > 2.0 * n + 2.0;
        if (shimmering && !shimmerClear)
        {
            double q0 = shimmerPhase;
            for (int k = 1; k < n; ++k)
            {
                q0 += grainStep;
                if (q0 >= 1.0)
                    q0 -= 1.0;
                bool clear = true;
                for (int grain = 0; grain < 2; ++grain)
                {
                    double q = q0 + 0.5 * grain;
                    q -= std::floor(q);
                    clear = clear && (float)((1.0 - q) * grainWidth + 2.0) > (float)(k + 2);
                }
                if (!clear)
                {
                    n = k;
                    break;
                }
            }
        }
        const int shimmerStart = shimmerIndex;
        const float feedBefore = shimmerFeed;
        // A size that has reached its target (or its last rounding step) stays where it is.
        const bool sizeHeld = sizeSteps.isSettled() && size + (sizeTarget - size) * sizeGlide == size;
        const float heldScale = scaleOf(size);
        const bool lossHeld = decayLoss.isSettled();
        const bool held = sizeHeld && lossHeld;

        // The size and the decay, held or gliding sample by sample, with each line's settled loss
        // following them.
        if (held)
        {
            std::fill(scaleRun, scaleRun + n, heldScale);
            if ((heldScale != lossScale || lossPerSample != lossNow) && !still)
            {
                lossScale = heldScale;
                lossNow = lossPerSample;
                for (size_t m = 0; m < 8; ++m)
                    lossGain[m] = std::exp(lossPerSample * (lineMsScaled[m] * lossScale));
            }
        }
        else
        {
            for (int k = 0; k < n; ++k)
            {
                if (!sizeHeld)
                {
                    // The knob's own glide has this much still to go (0 once it has landed).
                    const float ahead = sizeSteps.next() - sizeSetting;
                    size += (std::clamp(sizeTarget + ahead, 0.0f, 1.0f) - size) * sizeGlide;
                    scaleRun[k] = scaleOf(size);
                }
                else
                    scaleRun[k] = heldScale;
                const float loss = lossHeld ? lossPerSample : decayLoss.next() / (float)sr;
                if ((scaleRun[k] != lossScale || loss != lossNow) && !still)
                {
                    lossScale = scaleRun[k];
                    lossNow = loss;
                    for (size_t m = 0; m < 8; ++m)
                        lossGain[m] = std::exp(loss * (lineMsScaled[m] * lossScale));
                }
                for (int m = 0; m < 8; ++m)
                    gains[m][k] = lossGain[m];
            }
            sizeSteps.land();
            decayLoss.land();
        }

        // The input in mono; one bad sample must not poison the room for good.
        for (int k = 0; k < n; ++k)
        {
            const float x = still ? 0.0f : 0.5f * (sendLeft[runStart + k] + sendRight[runStart + k]);
            inRun[k] = std::abs(x) <= std::numeric_limits<float>::max() ? x : 0.0f;
        }

        if (springing)
            for (int k = 0; k < n; ++k)
            {
                float x = inRun[k];
                for (size_t a = 0; a < 12; ++a)
                {
                    const float y = -0.62f * x + springIn[a] + 0.62f * springOut[a];
                    springIn[a] = x;
                    springOut[a] = y;
                    x = y;
                }
                inRun[k] = x;
            }

        if (shimmering)
        {
            // What the room gave out a sample ago is written in after the run (see above), so the
            // grains' reads over the run hang on nothing the run does: the phases step first, the
            // reads run side by side, then the low cut goes from sample to sample.
            alignas(16) double grainPhase[maxRun];
            alignas(16) int readAt[maxRun];
            for (int k = 0; k < n; ++k)
            {
                grainPhase[k] = shimmerPhase;
                readAt[k] = shimmerIndex;
                if (++shimmerIndex >= shimmerLength)
                    shimmerIndex = 0;
                shimmerPhase += grainStep;
                if (shimmerPhase >= 1.0)
                    shimmerPhase -= 1.0;
            }
            alignas(16) float grains[maxRun];
            for (int k = 0; k < n; ++k)
            {
                float z = 0.0f;
                for (int grain = 0; grain < 2; ++grain)
                {
                    double q = grainPhase[k] + 0.5 * grain;
                    q -= std::floor(q);
                    const float delay = (float)((1.0 - q) * grainWidth + 2.0);
                    const float window = 1.0f - std::abs(2.0f * (float)q - 1.0f);
                    z += window * readBehind(shimmerData, shimmerLength, readAt[k], delay);
                }
                grains[k] = z;
            }
            for (int k = 0; k < n; ++k)
            {
                shimmerLowCut += (grains[k] - shimmerLowCut) * shimmerCutFactor;
                grains[k] = (grains[k] - shimmerLowCut) * 0.55f;
            }
            for (int k = 0; k < n; ++k)
                inRun[k] += kestil::softCurve(grains[k]);
        }

        // Pre-delay: the run is written, then read back; with 0 samples each sample just written is
        // read straight back. The buffer is more than a run longer than the longest pre-delay, so
        // no read meets a write of the same run.
        {
            const int first = std::min(n, preLength - preDelayIndex);
            std::memcpy(preData + preDelayIndex, inRun, sizeof(float) * (size_t)first);
            std::memcpy(preData, inRun + first, sizeof(float) * (size_t)(n - first));
            preQuiet = quietRunAfter(preQuiet, inRun, n, preLength);
            if (preCrossAt >= 1.0f)
            {
                int readIndex = preDelayIndex - preNow;
                if (readIndex < 0)
                    readIndex += preLength;
                const int firstRead = std::min(n, preLength - readIndex);
                std::memcpy(inRun, preData + readIndex, sizeof(float) * (size_t)firstRead);
                std::memcpy(inRun + firstRead, preData, sizeof(float) * (size_t)(n - firstRead));
            }
            else
                for (int k = 0; k < n; ++k)
                {
                    const auto behind = [&](int tap)
                    {
                        const int at = preDelayIndex + k - tap;
                        return preData[(size_t)(at < 0 ? at + preLength
                                                       : (at >= preLength ? at - preLength : at))];
                    };
                    preCrossAt = std::min(1.0f, preCrossAt + preCrossStep);
                    // Equal power: the two taps hold different moments of the sound.
                    inRun[k] = std::sin(1.5707964f * preCrossAt) * behind(preNow) +
                               std::cos(1.5707964f * preCrossAt) * behind(preFrom);
                }
            preDelayIndex += n;
            if (preDelayIndex >= preLength)
                preDelayIndex -= preLength;
        }

        // The LFOs: four phasors a sample apart, side by side.
        runLfos(lfos, lfoTurns, n, m1Run, m2Run);
        phase = wrapPhase(phase + (double)n * lfoStep);
        phase2 = wrapPhase(phase2 + (double)n * secondLfoRatio * lfoStep);

        for (int d = 0; d < 4; ++d)
            for (int k = 0; k < n;)
            {
                const int span = std::min(n - k, diffuserLength[d] - diffuserAt[d]);
                diffuse(diffuserData[d] + diffuserAt[d], inRun + k, span, g);
                diffuserQuiet[(size_t)d] = quietRunAfter(
                    diffuserQuiet[(size_t)d], diffuserData[d] + diffuserAt[d], span, diffuserLength[d]);
                k += span;
                diffuserAt[d] += span;
                if (diffuserAt[d] >= diffuserLength[d])
                    diffuserAt[d] = 0;
            }

        for (int m = 0; m < 8; ++m)
        {
            LineRun run;
            run.data = lineData[m];
            run.size = lineSize[m];
            run.at = lineAt[m];
            run.settledLength = lineMsScaled[(size_t)m];
            run.wobble1 = wobble1[(size_t)m];
            run.wobble2 = wobble2[(size_t)m];
            run.maxLength = maxLength[m];
            run.lossPerSample = lossNow;
            run.still = still;
            run.held = held; // the gains moved at most at the run's first sample
            run.heldGain = lossGain[m];
            readLine(run, n, scaleRun, m1Run, m2Run, gains[m], reads[m], factor[m]);
        }

        // Each line's damping is a chain from sample to sample; the eight chains run side by side.
        if (dampGlide.isSettled() || still)
            for (int k = 0; k < n; ++k)
                for (int m = 0; m < 8; ++m)
                {
                    damp[m] += (reads[m][k] - damp[m]) * dampFactor;
                    o[m][k] = still ? damp[m] : damp[m] * factor[m][k];
                }
        else
        {
            alignas(16) float dampRun[maxRun];
            dampGlide.fill(dampRun, n);
            for (int k = 0; k < n; ++k)
                for (int m = 0; m < 8; ++m)
                {
                    damp[m] += (reads[m][k] - damp[m]) * dampRun[k];
                    o[m][k] = damp[m] * factor[m][k];
                }
        }

        mixLines(o, inRun, n, leftRun, rightRun);
        for (int m = 0; m < 8; ++m)
        {
            // The mixed feed went back into `o`; each line takes its own row in one or two pieces.
            const int first = std::min(n, lineSize[m] - lineAt[m]);
            std::memcpy(lineData[m] + lineAt[m], o[m], sizeof(float) * (size_t)first);
            std::memcpy(lineData[m], o[m] + first, sizeof(float) * (size_t)(n - first));
            lineQuiet[(size_t)m] = quietRunAfter(lineQuiet[(size_t)m], o[m], n, lineSize[m]);
            lineAt[m] += n;
            if (lineAt[m] >= lineSize[m])
                lineAt[m] -= lineSize[m];
        }

        if (springOutput)
            for (int k = 0; k < n; ++k)
            {
                const float mid = 0.5f * (leftRun[k] + rightRun[k]);
                const float side = 0.5f * (leftRun[k] - rightRun[k]);
                springLow += (mid - springLow) * springLowFactor;
                springBand += (springLow - springBand) * springCutFactor;
                const float band = (springLow - springBand) * 1.4f;
                leftRun[k] = band + 0.5f * side;
                rightRun[k] = band - 0.5f * side;
            }
        float wetRun[maxRun];
        if (wetPerSample != nullptr)
            std::copy(wetPerSample + runStart, wetPerSample + runStart + n, wetRun);
        else
            for (int k = 0; k < n; ++k)
                wetRun[k] = wetStart + wetStep * (float)(runStart + k + 1);
        addWet(leftRun, rightRun, wetRun, n, outLeft + runStart, outRight + runStart, feedRun);
        shimmerFeed = feedRun[n - 1];

        // The room's output, a sample late, into the pitch shifter's buffer.
        if (shimmering)
        {
            int lastLoud = -1;
            for (int k = 0, at = shimmerStart; k < n; ++k)
            {
                const float x = k == 0 ? feedBefore : feedRun[k - 1];
                shimmerData[at] = x;
                lastLoud = std::abs(x) <= quietMark ? lastLoud : k;
                if (++at >= shimmerLength)
                    at = 0;
            }
            shimmerQuiet = lastLoud < 0 ? std::min(shimmerLength, shimmerQuiet + n) : n - 1 - lastLoud;
        }
        runStart += n;
    }
    for (size_t m = 0; m < 8; ++m)
    {
        lineIndex[m] = lineAt[m];
        lineDamp[m] = damp[m];
    }
    std::copy(lossGain, lossGain + 8, settledGain.begin());
    for (size_t d = 0; d < 4; ++d)
        diffuser[d].index = diffuserAt[d];
    sizeNow = size;
    gainScale = lossScale;
    gainLoss = lossNow;
    lfoPhase = phase;
    lfoPhase2 = phase2;
}

} // namespace orvo
