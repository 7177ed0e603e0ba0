/*
 * Implements one channel of a line filter. The setters cache their clamped inputs and mark the
 * coefficients for recomputation, and setCutoff() is the step that commits them through
 * computeCoefficients(). process() runs one sample through the four-pole ladder or one of the
 * state-variable shapes. The chunk entry points copy a filter's coefficients and state into a Lane
 * of locals, step it with the type fixed at compile time, and write back only the state.
 * processPairs() sends lines whose two channels share a type through a table of runQuad
 * instantiations, two lines at a time, and processPairGliding() sweeps the tangent across one
 * chunk.
 */
#include "engine/Filter.h"

#include "engine/WideLoops.h"

#include <algorithm>
#include <cmath>

namespace orvo
{
namespace
{
// Q runs from 0.707 to 10 over the resonance range.
constexpr float minQ = 0.707f;
constexpr float qSpan = 14.144271f;
// Butterworth dampings of a fourth-order high-pass split into two sections.
constexpr float hp24FirstSection = 1.8477458f;
constexpr float hp24SecondSection = 0.76534516f;
// Ladder feedback at full resonance: just below self-oscillation (4).
constexpr float ladderEdge = 3.98f;
constexpr double pi = 3.14159265358979323846;
} // namespace

void Filter::setType(int newType) noexcept
{
    // An out-of-range type is pinned to the nearest end, so any int picks one of the five shapes.
    // Only a real change sets dirty, and that flag takes effect at the next setCutoff().
    newType = std::clamp(newType, (int)lp24, (int)hp24);
    if (newType != type)
    {
        type = newType;
        dirty = true;
    }
}

void Filter::setResonanceAndDrive(float resonance, float drive) noexcept
{
    // NaN is mapped to 0 before the clamp. std::clamp would pass NaN through, and the equality
    // test against the cache would then never hold.
    const float r = std::isnan(resonance) ? 0.0f : std::clamp(resonance, 0.0f, 1.0f);
    const float dr = std::isnan(drive) ? 0.0f : std::clamp(drive, 0.0f, 1.0f);
    // The caches start at -1, outside the clamped range, so the first call always computes.
    if (r == cachedReso && dr == cachedDrive)
        return;
    cachedReso = r;
    cachedDrive = dr;

    // Every drive term is set to its neutral value first. A drive of exactly 0 therefore leaves
    // gain 1, no bias, no makeup and inner 0, which switches the in-loop saturation off.
    driveGain = 1.0f;
    driveBias = 0.0f;
    saturatedBias = 0.0f;
    makeup = 1.0f;
    inner = 0.0f;
    if (dr > 0.0f)
    {
        // At full drive this gives gain 2^4 = 16, bias 0.18, makeup 16^-0.42 ≈ 0.31 and inner
        // 1.75.
        driveGain = std::exp2(4.0f * dr);
        // The bias makes the drive asymmetric (even partials); it is subtracted again after the clip.
        driveBias = 0.18f * dr;
        // The clipped bias alone is what a zero input would leave after the clip. process()
        // subtracts it so that silence stays silence.
        saturatedBias = softClip(driveBias);
        makeup = std::pow(driveGain, -0.42f);
        inner = 1.4f * dr + 0.35f;
    }
    // Example: r = 0.5 gives Q ≈ 0.707 x 3.76 ≈ 2.66 and a damping r1 ≈ 0.376.
    const float q = minQ * std::pow(qSpan, r);
    r1 = q > 0.1f ? 1.0f / q : 10.0f;
    // k follows the curve r^2 (3 - 2r) scaled by 3.98, which is flat near r = 0. r = 0.5 gives
    // 1.99 and r = 1 gives 3.98.
    k = (3.0f - 2.0f * r) * ladderEdge * r * r;
    // The ladder's input is scaled by k + 1, which offsets the passband loss that feedback k
    // causes.
    kPlusOne = k + 1.0f;
    hp24FirstDamping = hp24FirstSection;
    // Only the second HP 24 section carries the resonance: at r = 1 its damping falls to 0.07 x
    // 0.765 ≈ 0.054, while the first keeps the Butterworth value.
    hp24SecondDamping = (1.0f - 0.93f * r) * hp24SecondSection;
    // outputGain is used only by the ladder; the state-variable types apply makeup to the
    // pre-drive instead.
    outputGain = driveGain > 1.0f ? makeup * 1.15f : 1.0f;
    // The a/b terms and the ladder denominator derive from these values only when the next
    // setCutoff() calls computeCoefficients().
    dirty = true;
}

void Filter::setCutoff(float cutoffHz, double sampleRate) noexcept
{
    // NaN becomes the lowest cutoff. Example: at 44.1 kHz a 20000 Hz request is limited further to
    // 0.45 x 44100 = 19845 Hz before the tangent.
    const float fc = std::isnan(cutoffHz) ? 20.0f : std::clamp(cutoffHz, 20.0f, 20000.0f);
    const double sr = sampleRate > 0.0 ? sampleRate : 44100.0;
    if (fc != cachedCutoff || sr != cachedRate)
    {
        cachedCutoff = fc;
        cachedRate = sr;
        // The angle lies between 0 and 0.45 pi, so the tangent is always positive and finite.
        pendingG = (float)std::tan(pi * std::min(0.45 * sr, (double)fc) / sr);
    }
    // cachedG starts at -1, so the first call always computes; after that, only a moved tangent or
    // a dirty setter triggers the work.
    if (pendingG != cachedG || dirty)
    {
        cachedG = pendingG;
        dirty = false;
        computeCoefficients();
    }
}

void Filter::glideCutoff(float fromHz, float toHz, double sampleRate) noexcept
{
    // The target is committed first, so cachedG and cachedRate already hold toHz's values when the
    // start tangent is worked out.
    setCutoff(toHz, sampleRate);
    const float fc = std::isnan(fromHz) ? 20.0f : std::clamp(fromHz, 20.0f, 20000.0f);
    const double sr = cachedRate;
    const float from = (float)std::tan(pi * std::min(0.45 * sr, (double)fc) / sr);
    // Zero is the no-glide marker, since a real tangent is always above 0. An unchanged cutoff
    // leaves nothing to sweep.
    glideFrom = from != cachedG ? from : 0.0f;
}

void Filter::holdCutoff(float cutoffHz, double sampleRate) noexcept
{
    setCutoff(cutoffHz, sampleRate);
    glideFrom = 0.0f;
}

void Filter::computeCoefficients() noexcept
{
    // bigG is the ladder's one-pole gain g / (1 + g). a1..a3 belong to the first state-variable
    // section, damped by r1 or, for HP 24, by the fixed Butterworth value. b1..b3 belong to the
    // second HP 24 section.
    const float g = cachedG;
    bigG = g / (1.0f + g);
    oneOverOnePlusG = 1.0f / (1.0f + g);
    const float r = type == hp24 ? hp24FirstDamping : r1;
    a1 = 1.0f / (1.0f + g * (g + r));
    a2 = g * a1;
    a3 = g * a2;
    b1 = 1.0f / (1.0f + g * (g + hp24SecondDamping));
    b2 = g * b1;
    b3 = g * b2;
    gPow2 = bigG * bigG;
    gPow3 = gPow2 * bigG;
    // This is the zero-delay feedback solved for the input: 1 / (1 + k G^4), where G^4 is the four
    // stages' combined instantaneous gain.
    ladderDenominator = 1.0f / (1.0f + k * gPow2 * gPow2);
}

void Filter::copyCoefficientsFrom(const Filter& o) noexcept
{
    type = o.type;
    cachedReso = o.cachedReso;
    cachedDrive = o.cachedDrive;
    cachedG = o.cachedG;
    dirty = o.dirty;
    driveGain = o.driveGain;
    driveBias = o.driveBias;
    saturatedBias = o.saturatedBias;
    makeup = o.makeup;
    inner = o.inner;
    k = o.k;
    kPlusOne = o.kPlusOne;
    r1 = o.r1;
    hp24FirstDamping = o.hp24FirstDamping;
    hp24SecondDamping = o.hp24SecondDamping;
    bigG = o.bigG;
    oneOverOnePlusG = o.oneOverOnePlusG;
    a1 = o.a1;
    a2 = o.a2;
    a3 = o.a3;
    b1 = o.b1;
    b2 = o.b2;
    b3 = o.b3;
    cachedCutoff = o.cachedCutoff;
    cachedRate = o.cachedRate;
    pendingG = o.pendingG;
    glideFrom = o.glideFrom;
    gPow2 = o.gPow2;
    gPow3 = o.gPow3;
    ladderDenominator = o.ladderDenominator;
    outputGain = o.outputGain;
    driveShare = o.driveShare;
}

void Filter::reset() noexcept
{
    ic1 = ic2 = jc1 = jc2 = 0.0f;
    s1 = s2 = s3 = s4 = 0.0f;
}

inline float Filter::svfSection(float x, float a1v, float a2v, float a3v, float& c1, float& c2, bool saturate,
                                float& low) const noexcept
{
    return svfStep(x, a1v, a2v, a3v, c1, c2, saturate, inner, low, driveShare);
}

float Filter::process(float x) noexcept
{
    if (type == lp24)
    {
        // sigma is the share of the last stage's output already fixed by the stored states.
        // Solving the feedback against it gives u without a unit delay.
        const float sigma = (gPow3 * s1 + gPow2 * s2 + bigG * s3 + s4) * oneOverOnePlusG;
        const float u = softClip((kPlusOne * driveGain * x - k * sigma) * ladderDenominator);
        const float y1 = onePole(u, s1);
        const float y2 = onePole(y1, s2);
        const float y3 = onePole(y2, s3);
        // driveShare blends the output gain from 1 towards outputGain; at a share of 1 or more it
        // is outputGain.
        const float gain = driveShare < 1.0f ? 1.0f + driveShare * (outputGain - 1.0f) : outputGain;
        return onePole(y3, s4) * gain;
    }

    if (driveGain > 1.0f)
    {
        // Subtracting saturatedBias keeps a zero input at zero, and the share blends between the
        // dry and the driven signal.
        const float driven = (softClip(x * driveGain + driveBias) - saturatedBias) * makeup;
        x = driveShare < 1.0f ? x + driveShare * (driven - x) : driven;
    }

    // inner is set only when drive is above 0, so the band saturates exactly then.
    const bool saturate = inner > 0.0f;
    float low = 0.0f;
    switch (type)
    {
    case lp12:
        svfSection(x, a1, a2, a3, ic1, ic2, saturate, low);
        return low;
    case bp12:
        return svfSection(x, a1, a2, a3, ic1, ic2, saturate, low);
    case hp12:
    {
        const float band = svfSection(x, a1, a2, a3, ic1, ic2, saturate, low);
        return x - r1 * band - low;
    }
    default:
    {
        // In HP 24 the first section runs unsaturated, and its high-pass feeds the resonant second
        // section, the only one that saturates.
        const float band = svfSection(x, a1, a2, a3, ic1, ic2, false, low);
        const float h = x - hp24FirstDamping * band - low;
        float low2 = 0.0f;
        const float band2 = svfSection(h, b1, b2, b3, jc1, jc2, saturate, low2);
        return h - hp24SecondDamping * band2 - low2;
    }
    }
}

// One filter's state and coefficients as locals, stepping exactly as process(float) does.
struct Filter::Lane
{
    // Terms that retune() never changes are const. The states are copied in here, and store()
    // writes back only those.
    explicit Lane(const Filter& f) noexcept
        : g(f.bigG), g2(f.gPow2), g3(f.gPow3), norm(f.oneOverOnePlusG), inGain(f.kPlusOne * f.driveGain),
          feedback(f.k), denominator(f.ladderDenominator), outGain(f.outputGain), driven(f.driveGain > 1.0f),
          driveGain(f.driveGain), driveBias(f.driveBias), saturatedBias(f.saturatedBias), makeup(f.makeup),
          inner(f.inner), saturate(f.inner > 0.0f), a1(f.a1), a2(f.a2), a3(f.a3), b1(f.b1), b2(f.b2),
          b3(f.b3), r1(f.r1), first(f.hp24FirstDamping), second(f.hp24SecondDamping), s1(f.s1), s2(f.s2),
          s3(f.s3), s4(f.s4), ic1(f.ic1), ic2(f.ic2), jc1(f.jc1), jc2(f.jc2)
    {
    }

    void store(Filter& f) const noexcept
    {
        f.s1 = s1;
        f.s2 = s2;
        f.s3 = s3;
        f.s4 = s4;
        f.ic1 = ic1;
        f.ic2 = ic2;
        f.jc1 = jc1;
        f.jc2 = jc2;
    }

    KESTIL_LOOP_BODY float pole(float in, float& st) const noexcept { return onePoleStep(in, st, g); }

    KESTIL_LOOP_BODY float section(float x, float a1v, float a2v, float a3v, float& c1, float& c2, bool sat,
                                   float& low) const noexcept
    {
        // No share is passed, so the chunk loops always take the in-loop saturation whole.
        return svfStep(x, a1v, a2v, a3v, c1, c2, sat, inner, low);
    }

    // Inline wherever it is used, or two lines side by side would wait on calls.
    template <int kind> KESTIL_LOOP_BODY float step(float x) noexcept
    {
        if constexpr (kind == lp24)
        {
            const float sigma = (g3 * s1 + g2 * s2 + g * s3 + s4) * norm;
            const float u = softClip((inGain * x - feedback * sigma) * denominator);
            const float y1 = pole(u, s1);
            const float y2 = pole(y1, s2);
            const float y3 = pole(y2, s3);
            return pole(y3, s4) * outGain;
        }
        else
        {
            if (driven)
                x = (softClip(x * driveGain + driveBias) - saturatedBias) * makeup;
            float low = 0.0f;
            if constexpr (kind == lp12)
            {
                section(x, a1, a2, a3, ic1, ic2, saturate, low);
                return low;
            }
            else if constexpr (kind == bp12)
                return section(x, a1, a2, a3, ic1, ic2, saturate, low);
            else if constexpr (kind == hp12)
            {
                const float band = section(x, a1, a2, a3, ic1, ic2, saturate, low);
                return x - r1 * band - low;
            }
            else
            {
                const float band = section(x, a1, a2, a3, ic1, ic2, false, low);
                const float h = x - first * band - low;
                float low2 = 0.0f;
                const float band2 = section(h, b1, b2, b3, jc1, jc2, saturate, low2);
                return h - second * band2 - low2;
            }
        }
    }

    // The tangent's share of the coefficients, as computeCoefficients() works them out from it.
    template <int kind> KESTIL_LOOP_BODY void retune(float tangent) noexcept
    {
        if constexpr (kind == lp24)
        {
            g = tangent / (1.0f + tangent);
            norm = 1.0f / (1.0f + tangent);
            g2 = g * g;
            g3 = g2 * g;
            denominator = 1.0f / (1.0f + feedback * g2 * g2);
        }
        else
        {
            a1 = 1.0f / (1.0f + tangent * (tangent + (kind == hp24 ? first : r1)));
            a2 = tangent * a1;
            a3 = tangent * a2;
            if constexpr (kind == hp24)
            {
                b1 = 1.0f / (1.0f + tangent * (tangent + second));
                b2 = tangent * b1;
                b3 = tangent * b2;
            }
        }
    }

    // The other channel's tuning, for the same tangent.
    template <int kind> KESTIL_LOOP_BODY void tuneLike(const Lane& o) noexcept
    {
        // The second channel takes exactly the first channel's derived terms instead of dividing
        // again.
        if constexpr (kind == lp24)
        {
            g = o.g;
            norm = o.norm;
            g2 = o.g2;
            g3 = o.g3;
            denominator = o.denominator;
        }
        else
        {
            a1 = o.a1;
            a2 = o.a2;
            a3 = o.a3;
            b1 = o.b1;
            b2 = o.b2;
            b3 = o.b3;
        }
    }

    float g, g2, g3, norm;
    const float inGain, feedback;
    float denominator;
    const float outGain;
    const bool driven;
    const float driveGain, driveBias, saturatedBias, makeup, inner;
    const bool saturate;
    float a1, a2, a3, b1, b2, b3;
    const float r1, first, second;
    float s1, s2, s3, s4, ic1, ic2, jc1, jc2;
};

template <int kind>
void Filter::runPair(Filter& left, Filter& right, float* leftData, float* rightData, int count) noexcept
{
    // Left and right run as two independent recurrences, interleaved. Each gives what process()
    // gives on that filter with driveShare 1.
    Lane l(left), r(right);
    for (int i = 0; i < count; ++i)
    {
        leftData[i] = l.step<kind>(leftData[i]);
        rightData[i] = r.step<kind>(rightData[i]);
    }
    l.store(left);
    r.store(right);
}

void Filter::processPair(Filter& left, Filter& right, float* leftData, float* rightData, int count) noexcept
{
    if (left.type != right.type)
    {
        for (int i = 0; i < count; ++i)
        {
            leftData[i] = left.process(leftData[i]);
            rightData[i] = right.process(rightData[i]);
        }
        return;
    }
    switch (left.type)
    {
    case lp24:
        runPair<lp24>(left, right, leftData, rightData, count);
        break;
    case lp12:
        runPair<lp12>(left, right, leftData, rightData, count);
        break;
    case bp12:
        runPair<bp12>(left, right, leftData, rightData, count);
        break;
    case hp12:
        runPair<hp12>(left, right, leftData, rightData, count);
        break;
    default:
        runPair<hp24>(left, right, leftData, rightData, count);
        break;
    }
}

template <int kind>
void Filter::runPairGliding(Filter& left, Filter& right, float* leftData, float* rightData,
                            int count) noexcept
{
    Lane l(left), r(right);
    // Linear in the tangent: over a chunk the cutoff moves little, and the chunk ends exactly on
    // the coefficients the filter holds, so the next chunk goes on without a seam.
    const float from = left.glideFrom, to = left.cachedG;
    // The max() keeps a count below 1 from dividing by zero. Example: from 0.1 to 0.2 over 4
    // samples retunes to 0.125, 0.15, 0.175 and then exactly 0.2.
    const float step = (to - from) / (float)std::max(count, 1);
    for (int i = 0; i < count; ++i)
    {
        l.retune<kind>(i + 1 == count ? to : from + step * (float)(i + 1));
        // Only the left filter's glideFrom and cachedG steer the sweep; the right channel copies
        // the left's tuning each sample.
        r.tuneLike<kind>(l);
        leftData[i] = l.step<kind>(leftData[i]);
        rightData[i] = r.step<kind>(rightData[i]);
    }
    l.store(left);
    r.store(right);
    // Both glides are cleared, so a later chunk without a new glideCutoff() runs steady.
    left.glideFrom = right.glideFrom = 0.0f;
}

void Filter::processPairGliding(const PairJob& job, int count) noexcept
{
    Filter& left = *job.left;
    Filter& right = *job.right;
    // Mixed types, or no glide pending on the left, fall back to the steady loop, and any glide on
    // either channel is dropped.
    if (left.type != right.type || !left.isGliding())
    {
        left.glideFrom = right.glideFrom = 0.0f;
        processPair(left, right, job.leftData, job.rightData, count);
        return;
    }
    switch (left.type)
    {
    case lp24:
        runPairGliding<lp24>(left, right, job.leftData, job.rightData, count);
        break;
    case lp12:
        runPairGliding<lp12>(left, right, job.leftData, job.rightData, count);
        break;
    case bp12:
        runPairGliding<bp12>(left, right, job.leftData, job.rightData, count);
        break;
    case hp12:
        runPairGliding<hp12>(left, right, job.leftData, job.rightData, count);
        break;
    default:
        runPairGliding<hp24>(left, right, job.leftData, job.rightData, count);
        break;
    }
}

template <int kindA, int kindB> void Filter::runQuad(const PairJob& a, const PairJob& b, int count) noexcept
{
    Lane al(*a.left), ar(*a.right), bl(*b.left), br(*b.right);
    float* const aL = a.leftData;
    float* const aR = a.rightData;
    float* const bL = b.leftData;
    float* const bR = b.rightData;
    for (int i = 0; i < count; ++i)
    {
        aL[i] = al.step<kindA>(aL[i]);
        aR[i] = ar.step<kindA>(aR[i]);
        bL[i] = bl.step<kindB>(bL[i]);
        bR[i] = br.step<kindB>(bR[i]);
    }
    al.store(*a.left);
    ar.store(*a.right);
    bl.store(*b.left);
    br.store(*b.right);
}

void Filter::processPairs(const PairJob* jobs, int numJobs, int count) noexcept
{
    // A 5 x 5 table built at compile time, indexed by the waiting line's type and then the new
    // line's type.
    static constexpr auto table = quadTable(std::make_integer_sequence<int, hp24 + 1>{});
    const PairJob* waiting = nullptr; // a line whose two filters share a type, waiting for a partner
    for (int j = 0; j < numJobs; ++j)
    {
        const PairJob& job = jobs[j];
        // A line with mixed channel types runs alone and leaves any waiting line where it is.
        if (job.left->type != job.right->type)
        {
            processPair(*job.left, *job.right, job.leftData, job.rightData, count);
            continue;
        }
        if (waiting == nullptr)
        {
            waiting = &job;
            continue;
        }
        // A line's samples do not depend on its partner; pairing only changes the order in which
        // lines are processed.
        table[(size_t)waiting->left->type][(size_t)job.left->type](*waiting, job, count);
        waiting = nullptr;
    }
    if (waiting != nullptr)
        processPair(*waiting->left, *waiting->right, waiting->leftData, waiting->rightData, count);
}

float Filter::lineCutoff(float cutoff, float track, double lineHz, float motionFactor, float envAmount,
                         float envLevel) noexcept
{
    // Key tracking is relative to 261.63 Hz, and the 0.001 Hz floor keeps pow off zero and
    // negative bases. Example: cutoff 1000 Hz, track 1, a 523.26 Hz line, motion 1, env 0.5 and
    // level 1 give 1000 x 2 x 2^3 = 16000 Hz.
    const double tracked = std::pow(std::max(lineHz, 1.0e-3) / 261.63, (double)track);
    const double swept = std::exp2(6.0 * (double)envAmount * (double)envLevel);
    const double fc = (double)cutoff * tracked * (double)motionFactor * swept;
    // A NaN from any input would pass through std::clamp, so it is mapped to the lowest cutoff
    // here.
    if (std::isnan(fc))
        return 20.0f;
    return (float)std::clamp(fc, 20.0, 20000.0);
}

} // namespace orvo
