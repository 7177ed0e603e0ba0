#include "engine/master/Echo.h"

#include "engine/OnePole.h"
#include "engine/OnePoleScan.h"
#include "engine/SineCycles.h"

#include "engine/SoftCurve.h"
#include "engine/WideLoops.h"
#include "params/KestilParams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <juce_core/juce_core.h>

namespace orvo::kestil
{
namespace
{
struct KindShape
{
    double glideSeconds;
    float lowCutHz;
    bool dark;
    float wobbleScale; // times echo_wow; 0 = no wobble
    float drive;
};

constexpr KindShape shapes[4] = {
    {0.12, 90.0f, false, 1.0f, 1.1f},  // TAPE
    {0.01, 30.0f, false, 0.0f, 1.1f},  // DIGITAL
    {0.12, 140.0f, true, 0.35f, 1.8f}, // BUCKET
    {0.12, 90.0f, false, 0.0f, 1.1f},  // REVERSE
};

// Each pole of the glide of a moved FEEDBACK, TONE or WOW.
constexpr double settingTimeConstant = 0.004;
// How long DIGITAL and BUCKET take to cross from the old time to a new one.
constexpr double crossSeconds = 0.04;

/** The tone filter's corner at a TONE (0 .. 1), as a one-pole coefficient. */
float toneCoefficient(int kind, double tone, double rate) noexcept
{
    double fc = 500.0 * std::pow(24.0, tone);
    if (kind == echotype::bucket)
        fc = std::min(3000.0, fc);
    fc = std::clamp(fc, 200.0, 16000.0);
    return orvo::onePoleCoefficient(fc, rate);
}

// Phases step by less than a cycle, so one subtraction brings them back into [0, 1) with the very
// value floor would give; floor is the fallback for anything else.
double fraction(double x) noexcept
{
    if (x >= 0.0 && x < 1.0)
        return x;
    if (x >= 1.0 && x < 2.0)
        return x - 1.0;
    return x - std::floor(x);
}
} // namespace

void Echo::prepare(const StageSpec& setup)
{
    rate = setup.sampleRate;
    lineLength = (int)(4.0 * rate) + 16;
    // Filled with zeros, so every page of the lines is in memory before the first block writes it.
    lineLeft.assign((size_t)lineLength, 0.0f);
    lineRight.assign((size_t)lineLength, 0.0f);
    written = quietRun = 0;
    clearFrom = clearTo = 0;
    for (auto* g : {&feedbackGlide, &toneGlide, &wowGlide})
        g->prepare(rate, settingTimeConstant);
    reset();
}

void Echo::reset() noexcept
{
    clearState();
    clearPiece((size_t)lineLength);
    lastKind = echotype::tape;
}

bool Echo::holdsOldLines(int kind) const noexcept
{
    return clearing() || (std::clamp(kind, 0, 3) != lastKind && written > 0);
}

void Echo::clearPiece(size_t count) noexcept
{
    const int end = (int)std::min((size_t)clearTo, (size_t)clearFrom + count);
    std::fill(lineLeft.begin() + clearFrom, lineLeft.begin() + end, 0.0f);
    std::fill(lineRight.begin() + clearFrom, lineRight.begin() + end, 0.0f);
    clearFrom = end;
}

void Echo::clearState() noexcept
{
    // What was written since the last clear joins what is still to be cleared; both start at 0.
    if (written > 0)
    {
        clearTo = std::max(clearing() ? clearTo : 0, written);
        clearFrom = 0;
    }
    written = quietRun = 0;
    writeIndex = 0;
    delay = 0.0;
    wowPhase = flutterPhase = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        toneLow[ch] = darkLow[ch] = lowCut[ch] = 0.0f;
    reversePhase = 0.0;
    primed = false;
    timePoles[0] = timePoles[1] = timePoles[2] = 0.0;
    timeTarget = 0.0;
    crossAt = 1.0;
}

bool Echo::holdsOnlyBelow(float level) const noexcept
{
    for (int ch = 0; ch < 2; ++ch)
        if (std::abs(toneLow[ch]) > level || std::abs(darkLow[ch]) > level || std::abs(lowCut[ch]) > level)
            return false;
    const auto below = [&](int from, int to)
    {
        for (const auto* line : {&lineLeft, &lineRight})
            for (int i = from; i < to; ++i)
                if (!(std::abs((*line)[(size_t)i]) <= level))
                    return false;
        return true;
    };
    if (clearing() && !below(clearFrom, clearTo))
        return false;
    // The latest `quietRun` writes were quiet, and the lines hold nothing older than `written` writes.
    if (level >= quietMark && quietRun >= written)
        return true;
    return below(0, written);
}

KESTIL_LOOP_BODY Echo::Tap Echo::tapAt(double position) const noexcept
{
    // Positions lie less than one line behind the write index, so one wrap brings them into the
    // line; the four indices then step across its end at most once each.
    if (position < 0.0)
        position += (double)lineLength;
    // Not negative here, so truncation is floor, and much cheaper without SSE4.1.
    const double whole = position >= 0.0 ? (double)(int64_t)position : std::floor(position);
    Tap tap;
    tap.t = (float)(position - whole);
    tap.j = (int)whole;
    if (tap.j >= lineLength) // a position a hair below zero rounds up to the length itself
        tap.j -= lineLength;
    tap.jm = tap.j == 0 ? lineLength - 1 : tap.j - 1;
    tap.j1 = tap.j + 1 >= lineLength ? tap.j + 1 - lineLength : tap.j + 1;
    tap.j2 = tap.j1 + 1 >= lineLength ? tap.j1 + 1 - lineLength : tap.j1 + 1;
    return tap;
}

namespace
{
/** Catmull-Rom through four neighbouring samples, at t (0 .. 1) between the middle two. */
KESTIL_LOOP_BODY float catmullRom(float xm, float x0, float x1, float x2, float t) noexcept
{
    return x0 + t * (0.5f * (x1 - xm) + t * ((xm - 2.5f * x0 + 2.0f * x1 - 0.5f * x2) +
                                             t * (0.5f * (x2 - xm) + 1.5f * (x0 - x1))));
}

/** n reads at one fraction from consecutive places of a stretch of line that does not wrap. */
KESTIL_LOOP_BODY void readRun(const float* __restrict line, int n, float t, float* __restrict out) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = catmullRom(line[k - 1], line[k], line[k + 1], line[k + 2], t);
}
} // namespace

KESTIL_LOOP_BODY float Echo::read(const std::vector<float>& line, const Tap& tap) noexcept
{
    return catmullRom(line[(size_t)tap.jm], line[(size_t)tap.j], line[(size_t)tap.j1], line[(size_t)tap.j2],
                      tap.t);
}

KESTIL_LOOP_BODY void Echo::readHeld(Tap tap, int n, float* outLeft, float* outRight) const noexcept
{
    if (tap.j >= 1 && tap.j + n + 2 <= lineLength)
    {
        readRun(lineLeft.data() + tap.j, n, tap.t, outLeft);
        readRun(lineRight.data() + tap.j, n, tap.t, outRight);
        return;
    }
    for (int k = 0; k < n; ++k)
    {
        outLeft[k] = read(lineLeft, tap);
        outRight[k] = read(lineRight, tap);
        tap.jm = tap.j;
        tap.j = tap.j1;
        tap.j1 = tap.j2;
        tap.j2 = tap.j2 + 1 >= lineLength ? 0 : tap.j2 + 1;
    }
}

void Echo::run(const float* sendLeft, const float* sendRight, float* outLeft, float* outRight, int numSamples,
               const Settings& s, const float* mixPerSample, float mix) noexcept
{
    if (loopWidth() == LoopWidth::avx2)
        runAvx2(sendLeft, sendRight, outLeft, outRight, numSamples, s, mixPerSample, mix);
    else
        runPlain(sendLeft, sendRight, outLeft, outRight, numSamples, s, mixPerSample, mix);
}

KESTIL_AVX2 void Echo::runAvx2(const float* sendLeft, const float* sendRight, float* outLeft, float* outRight,
                               int numSamples, const Settings& s, const float* mixPerSample,
                               float mix) noexcept
{
    runBody(sendLeft, sendRight, outLeft, outRight, numSamples, s, mixPerSample, mix);
}

void Echo::runPlain(const float* sendLeft, const float* sendRight, float* outLeft, float* outRight,
                    int numSamples, const Settings& s, const float* mixPerSample, float mix) noexcept
{
    runBody(sendLeft, sendRight, outLeft, outRight, numSamples, s, mixPerSample, mix);
}

KESTIL_LOOP_BODY void Echo::runBody(const float* sendLeft, const float* sendRight, float* outLeft,
                                    float* outRight, int numSamples, const Settings& s,
                                    const float* mixPerSample, float mix) noexcept
{
    if (numSamples <= 0 || lineLeft.empty())
        return;

    // A new character starts from empty lines: old repeats would sound wrong through it.
    const int kind = std::clamp(s.kind, 0, 3);
    if (kind != lastKind)
    {
        lastKind = kind;
        clearState();
    }
    if (clearing())
    {
        clearPiece((size_t)numSamples * clearPerSample);
        if (clearing())
            return;
    }
    const KindShape& shape = shapes[kind];
    const bool isReverse = kind == echotype::reverse;

    const double len = (double)lineLength;
    const double beats = getSyncBeats(s.division);
    const double longest = isReverse ? 0.5 * len - 8.0 : len - 8.0;
    const double target = std::max(1.0, std::min(beats * 60.0 / std::max(s.tempo, 20.0) * rate, longest));
    if (delay <= 0.0)
        delay = timeTarget = target;

    const double glide = orvo::smoothingCoefficient(shape.glideSeconds, rate);
    const bool tapeTime = kind == echotype::tape;
    const bool crossTime = kind == echotype::digital || kind == echotype::bucket;
    if (tapeTime && target != timeTarget)
    {
        for (double& pole : timePoles)
            pole += timeTarget - target;
        timeTarget = target;
    }
    // A cross under way finishes before the next one starts from where it arrived.
    if (crossTime && crossAt >= 1.0 && target != delay)
    {
        crossFrom = delay;
        delay = target;
        crossAt = 0.0;
    }
    // REVERSE: a grain length that glided would swing the backward reads' speed (a grain's reach
    // is its phase times its length); new grains start at their windows' zero and cross in.
    if (isReverse && crossAt >= 1.0 && target != delay)
    {
        crossFrom = delay;
        crossFromPhase = reversePhase;
        delay = target;
        reversePhase = 0.0;
        crossAt = 0.0;
    }
    const double poleStep = orvo::smoothingCoefficient(shape.glideSeconds, rate);
    const double crossStep = 1.0 / (crossSeconds * rate);
    const bool timeMoves =
        (tapeTime && timePoles[2] != 0.0) || ((crossTime || isReverse) && crossAt < 1.0) ||
        (!tapeTime && !crossTime && !isReverse && delay + (target - delay) * glide != delay);
    const float a = toneCoefficient(kind, (double)s.tone, rate);
    const float b = orvo::onePoleCoefficient((double)shape.lowCutHz, rate);

    const float fb = std::clamp(s.feedback, 0.0f, 1.05f);
    const bool clean = kind == echotype::digital && fb <= 1.0f;
    const float drive = shape.drive;

    const float wow = std::clamp(s.wow, 0.0f, 1.0f);
    feedbackGlide.setTarget(fb);
    toneGlide.setTarget(std::clamp(s.tone, 0.0f, 1.0f));
    wowGlide.setTarget(wow);
    if (!primed)
    {
        for (auto* g : {&feedbackGlide, &toneGlide, &wowGlide})
            g->reset(g->getTarget());
        primed = true;
    }
    const bool wowMoves = !wowGlide.isSettled() && shape.wobbleScale > 0.0f;
    const double wobble = (double)shape.wobbleScale * (double)wow;
    const double wowDepth = 0.0035 * rate * wobble;
    const double flutterDepth = 0.0006 * rate * wobble;
    // Depth per unit of a gliding WOW.
    const double wowPerUnit = 0.0035 * rate * (double)shape.wobbleScale;
    const double flutterPerUnit = 0.0006 * rate * (double)shape.wobbleScale;
    const double wowStep = (kind == echotype::bucket ? 0.9 : 0.55) / rate;
    const double flutterStep = 6.3 / rate;

    // The filters run in locals: as members, every write into the lines (floats too) could change
    // them, and the compiler would reload them at every sample.
    float tone[2] = {toneLow[0], toneLow[1]};
    float dark[2] = {darkLow[0], darkLow[1]};
    float cut[2] = {lowCut[0], lowCut[1]};
    float* const left = lineLeft.data();
    float* const right = lineRight.data();

    // The samples go through in runs: the reads of a whole run first, then the filters and the
    // writes sample by sample. That is the order of a sample-by-sample loop as long as no read in a
    // run reaches a sample the same run writes, so a run ends before any tap comes within reach of
    // the run's first write. A held delay without wobble (the usual case) reads a whole run of
    // neighbouring samples at one fraction, which runs side by side.
    constexpr int maxRun = 32;
    float reads[2][maxRun], lows[2][maxRun], lowCuts[2][maxRun], feeds[2][maxRun];
    const OnePoleScan toneFilter(a), cutFilter(b);
    for (int runStart = 0; runStart < numSamples;)
    {
        int n = std::min(maxRun, numSamples - runStart);
        const bool held = !isReverse && wobble <= 0.0 && !wowMoves && !timeMoves;
        if (held)
        {
            const double distance = std::clamp(delay, 1.0, len - 8.0);
            n = std::clamp((int)distance - 3, 1, n);
            readHeld(tapAt((double)writeIndex - distance), n, reads[0], reads[1]);
            // Unheard while there is no wobble; they turn on so that a wobble set later starts
            // where it would have been.
            wowPhase = fraction(wowPhase + wowStep * n);
            flutterPhase = fraction(flutterPhase + flutterStep * n);
        }
        else if (!isReverse)
        {
            // The distances first: the glide and the wobble hang on nothing the reads do, and a run
            // ends just before a sample whose tap would reach into it. Then the reads, side by side.
            double distances[maxRun];
            // A moving WOW: its depth sample by sample, from a copy of the glide, since the run may
            // end early; the glide itself moves on by the run's length below.
            float wows[maxRun];
            if (wowMoves)
            {
                SmoothedGain ahead = wowGlide;
                ahead.fill(wows, n);
            }
            double fromDistances[maxRun];
            float crossGains[maxRun];
            const bool crossing = crossTime && crossAt < 1.0;
            for (int k = 0; k < n; ++k)
            {
                double poles[3] = {timePoles[0], timePoles[1], timePoles[2]};
                double nextDelay = delay;
                if (tapeTime)
                {
                    poles[0] -= poles[0] * poleStep;
                    poles[1] += (poles[0] - poles[1]) * poleStep;
                    poles[2] += (poles[1] - poles[2]) * poleStep;
                    nextDelay = timeTarget + poles[2];
                }
                else if (!crossTime)
                    nextDelay = delay + (target - delay) * glide;
                double wobbleNow = 0.0;
                if (wowMoves)
                    wobbleNow =
                        (sinWrapped(wowPhase) * wowPerUnit + sinWrapped(flutterPhase) * flutterPerUnit) *
                        (double)wows[k];
                else if (wobble > 0.0)
                    wobbleNow = sinWrapped(wowPhase) * wowDepth + sinWrapped(flutterPhase) * flutterDepth;
                const double distance = std::clamp(nextDelay + wobbleNow, 1.0, len - 8.0);
                const double fromDistance = std::clamp(crossFrom + wobbleNow, 1.0, len - 8.0);
                const double nearest = crossing ? std::min(distance, fromDistance) : distance;
                if (k > 0 && !(nearest > (double)(k + 3)))
                {
                    n = k;
                    break;
                }
                distances[k] = distance;
                if (crossing)
                {
                    fromDistances[k] = fromDistance;
                    crossAt = std::min(1.0, crossAt + crossStep);
                    crossGains[k] = (float)crossAt;
                }
                delay = nextDelay;
                for (int p = 0; p < 3; ++p)
                    timePoles[p] = poles[p];
                wowPhase = fraction(wowPhase + wowStep);
                flutterPhase = fraction(flutterPhase + flutterStep);
            }
            for (int k = 0, at = writeIndex; k < n; ++k)
            {
                const Tap tap = tapAt((double)at - distances[k]);
                reads[0][k] = read(lineLeft, tap);
                reads[1][k] = read(lineRight, tap);
                if (crossing)
                {
                    // Equal power: the two taps hold different moments of the sound.
                    const float x = crossGains[k];
                    const float inGain = std::sin(1.5707964f * x), outGain = std::cos(1.5707964f * x);
                    const Tap from = tapAt((double)at - fromDistances[k]);
                    reads[0][k] = inGain * reads[0][k] + outGain * read(lineLeft, from);
                    reads[1][k] = inGain * reads[1][k] + outGain * read(lineRight, from);
                }
                if (++at >= lineLength)
                    at = 0;
            }
            if (tapeTime && std::abs(timePoles[0]) < 1.0e-6 && std::abs(timePoles[1]) < 1.0e-6 &&
                std::abs(timePoles[2]) < 1.0e-6)
            {
                timePoles[0] = timePoles[1] = timePoles[2] = 0.0;
                delay = timeTarget;
            }
        }
        else
        {
            int at = writeIndex;
            const bool crossing = crossAt < 1.0;
            for (int k = 0; k < n; ++k)
            {
                // Each sample is worked out before its state moves on, so a run can end just
                // before a sample whose tap reaches into the run.
                double nearest = len;
                // Two backward grains, half a grain apart; their triangle windows sum to 1.
                const auto grains = [&](double phase, double grain, float& l, float& r)
                {
                    l = r = 0.0f;
                    for (double q : {fraction(phase), fraction(phase + 0.5)})
                    {
                        const double distance = std::clamp(2.0 * q * grain + 1.0, 1.0, len - 8.0);
                        nearest = std::min(nearest, distance);
                        const float window = (float)(1.0 - std::abs(2.0 * q - 1.0));
                        const Tap tap = tapAt((double)at - distance);
                        l += window * read(lineLeft, tap);
                        r += window * read(lineRight, tap);
                    }
                };
                const double grain = std::max(delay, 64.0);
                const double fromGrain = std::max(crossFrom, 64.0);
                float readL, readR, fromL = 0.0f, fromR = 0.0f;
                grains(reversePhase, grain, readL, readR);
                if (crossing)
                    grains(crossFromPhase, fromGrain, fromL, fromR);
                if (k > 0 && !(nearest > (double)(k + 3)))
                {
                    n = k;
                    break;
                }
                reversePhase = fraction(reversePhase + 1.0 / grain);
                if (crossing)
                {
                    // Equal power: the two sets of grains hold different moments of the sound.
                    crossFromPhase = fraction(crossFromPhase + 1.0 / fromGrain);
                    crossAt = std::min(1.0, crossAt + crossStep);
                    const float x = (float)crossAt;
                    const float inGain = std::sin(1.5707964f * x), outGain = std::cos(1.5707964f * x);
                    readL = inGain * readL + outGain * fromL;
                    readR = inGain * readR + outGain * fromR;
                }
                reads[0][k] = readL;
                reads[1][k] = readR;
                wowPhase = fraction(wowPhase + wowStep);
                flutterPhase = fraction(flutterPhase + flutterStep);
                if (++at >= lineLength)
                    at = 0;
            }
        }

        if (wowMoves)
            for (int k = 0; k < n; ++k)
                wowGlide.next();
        // Only what is fed back is filtered, so every repeat is darker than the last. Each filter
        // goes over the whole run, both channels side by side; a moved TONE glides its corner
        // sample by sample instead.
        if (toneGlide.isSettled())
        {
            toneFilter.runRows<2>(tone, reads[0], lows[0], maxRun, n);
            if (shape.dark)
                toneFilter.runRows<2>(dark, lows[0], lows[0], maxRun, n);
        }
        else
            for (int k = 0; k < n; ++k)
            {
                const float c = toneCoefficient(kind, (double)toneGlide.next(), rate);
                for (int ch = 0; ch < 2; ++ch)
                {
                    tone[ch] = (1.0f - c) * tone[ch] + c * reads[ch][k];
                    float y = tone[ch];
                    if (shape.dark)
                        y = dark[ch] = (1.0f - c) * dark[ch] + c * y;
                    lows[ch][k] = y;
                }
            }
        cutFilter.runRows<2>(cut, lows[0], lowCuts[0], maxRun, n);
        float feedbacks[maxRun];
        const bool feedbackMoves = !feedbackGlide.isSettled();
        if (feedbackMoves)
            feedbackGlide.fill(feedbacks, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < n; ++k)
            {
                const float h = lows[ch][k] - lowCuts[ch][k];
                const float f = (feedbackMoves ? feedbacks[k] : fb) * h;
                feeds[ch][k] = clean ? std::clamp(f, -2.0f, 2.0f) : softCurve(f * drive) / drive;
                if (shape.dark)
                    reads[ch][k] = h; // what is heard
            }

        int lastLoud = -1;
        for (int k = 0; k < n; ++k)
        {
            const int i = runStart + k;
            float l, r;
            if (s.pingPong)
            {
                l = 0.5f * (sendLeft[i] + sendRight[i]) + feeds[1][k];
                r = feeds[0][k];
            }
            else
            {
                l = sendLeft[i] + feeds[0][k];
                r = sendRight[i] + feeds[1][k];
            }
            left[writeIndex] = l;
            right[writeIndex] = r;
            // NaN counts as loud.
            if (!(std::abs(l) <= quietMark && std::abs(r) <= quietMark))
                lastLoud = k;
            if (++writeIndex >= lineLength)
                writeIndex = 0;
        }
        quietRun = lastLoud < 0 ? std::min(quietRun + n, lineLength) : n - 1 - lastLoud;
        written = std::min(written + n, lineLength);
        for (int k = 0; k < n; ++k)
        {
            const int i = runStart + k;
            const float m = mixPerSample != nullptr ? mixPerSample[i] : mix;
            outLeft[i] += reads[0][k] * m;
            outRight[i] += reads[1][k] * m;
        }
        runStart += n;
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        toneLow[ch] = tone[ch];
        darkLow[ch] = dark[ch];
        lowCut[ch] = cut[ch];
    }
    for (auto* g : {&feedbackGlide, &toneGlide, &wowGlide})
        g->land();
    // A WOW that glided on a kind without wobble has nothing to carry.
    if (shape.wobbleScale <= 0.0f)
        wowGlide.reset(wow);
}

} // namespace orvo::kestil
