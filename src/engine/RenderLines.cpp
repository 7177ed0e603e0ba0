#include "engine/KestilEngine.h"
#include "engine/DenormalsOff.h"
#include "engine/PeakLevel.h"
#include "engine/WideLoops.h"
#include "engine/RatioSets.h"
#include "engine/sources/LineSources.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{

namespace
{
/** Adds a line's chunk to the dry bus and its sends. The buses are separate buffers and the chunk
    lives on the stack, which the compiler cannot know: told so (as parameters, where it listens),
    it runs four samples at a time. */
KESTIL_LOOP_BODY void addSends(float* __restrict dryL, float* __restrict dryR, float* __restrict echoL,
                               float* __restrict echoR, float* __restrict spaceL, float* __restrict spaceR,
                               const float* __restrict left, const float* __restrict right,
                               const float* __restrict echoGain, const float* __restrict spaceGain,
                               int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        dryL[i] += left[i];
        dryR[i] += right[i];
        echoL[i] += left[i] * echoGain[i];
        echoR[i] += right[i] * echoGain[i];
        spaceL[i] += left[i] * spaceGain[i];
        spaceR[i] += right[i] * spaceGain[i];
    }
}
/** A line's two filters over a chunk while a setting of theirs glides: new coefficients every
    sample, from the glides, motion on its way from the last chunk's factor to this one's, and what
    the chunk holds still (pitch, envelope level). */
void runMovingFilter(Line& line, const LineChunk& chunk, float resonance, float motionBefore, float motionNow,
                     double sampleRate, float* left, float* right, int count) noexcept
{
    auto& fl = line.filters[0];
    auto& fr = line.filters[1];
    const float motionStep = (motionNow - motionBefore) / (float)std::max(count, 1);
    for (int i = 0; i < count; ++i)
    {
        const float motionFactor = i + 1 == count ? motionNow : motionBefore + motionStep * (float)(i + 1);
        const float cutoff = std::exp2(line.cutoffOctaves.next());
        const float track = line.track.next();
        const float env = line.filterEnv.next();
        fl.setResonanceAndDrive(resonance, line.drive.next());
        fl.setDriveShare(line.driveShare.next());
        fl.setCutoff(
            orvo::Filter::lineCutoff(cutoff, track, chunk.frequency, motionFactor, env, chunk.filterEnvLevel),
            sampleRate);
        fr.copyCoefficientsFrom(fl);
        left[i] = fl.process(left[i]);
        right[i] = fr.process(right[i]);
    }
    for (auto* g : {&line.cutoffOctaves, &line.track, &line.filterEnv, &line.drive, &line.driveShare})
        g->land();
    // The chunk loops hear the drive whole; a drive that faded out is 0 and has nothing to share.
    fl.setDriveShare(1.0f);
    fr.setDriveShare(1.0f);
}
} // namespace

void KestilEngine::renderLines(int start, int count) noexcept
{
    if (loopWidth() == LoopWidth::avx2)
        renderLinesAvx2(start, count);
    else
        renderLinesPlain(start, count);
}

KESTIL_AVX2 void KestilEngine::renderLinesAvx2(int start, int count) noexcept
{
    renderLinesBody(start, count);
}

void KestilEngine::renderLinesPlain(int start, int count) noexcept
{
    renderLinesBody(start, count);
}

KESTIL_LOOP_BODY void KestilEngine::renderLinesBody(int start, int count) noexcept
{
    // Decaying filters, crackles and grain tails would otherwise crawl through denormals.
    const DenormalsOff noDenormals;
    count = std::clamp(count, 0, (int)chunkLength);
    if (bowlInputUsed) // else it holds the zeros it was left with
        std::fill(bowlInput.begin(), bowlInput.end(), 0.0f);
    bowlInputUsed = false;
    lineFeed = MasterFeed{};
    lineFeed.bowlInput = bowlInput.data();

    float* const dry[2] = {dryBus.getWritePointer(0) + start, dryBus.getWritePointer(1) + start};
    float* const echo[2] = {echoBus.getWritePointer(0) + start, echoBus.getWritePointer(1) + start};
    float* const space[2] = {spaceBus.getWritePointer(0) + start, spaceBus.getWritePointer(1) + start};
    linesWritten = false;

    // Lines are started (up to their sources) in order, then finished together: their filters run
    // side by side.
    LineWork* const work = lineWork.data();
    int started = 0;
    for (int l = 0; l < kNumLines; ++l)
    {
        auto& line = lines[(size_t)l];
        auto& view = lineView[(size_t)l];
        const auto param = [&](int s) { return values[(size_t)lineParam(l, s)]; };
        const bool on = isOn(param(slot::on));

        // A line that is off, faded out and rung out costs nothing.
        if (!on && line.fade <= 0.0f && line.envelope.isIdle())
        {
            line.fade = 0.0f;
            line.gainsPrimed = false;
            // Written once when the line goes quiet, not again on every chunk of its silence.
            if (view.peak.load(std::memory_order_relaxed) != 0.0f)
                view.peak.store(0.0f, std::memory_order_relaxed);
            if (view.activity.load(std::memory_order_relaxed) != 0.0f)
                view.activity.store(0.0f, std::memory_order_relaxed);
            continue;
        }

        linesWritten = true;
        // RING hears the line above as it leaves the line: the started lines finish first.
        if (started > 0 && asIndex(param(slot::source)) == sourcetype::ring)
        {
            finishLines(work, started, count, dry, echo, space);
            started = 0;
        }
        startLine(l, count, work[started]);
        ++started;
    }
    finishLines(work, started, count, dry, echo, space);
}

KESTIL_LOOP_BODY void KestilEngine::startLine(int l, int count, LineWork& w) noexcept
{
    auto& line = lines[(size_t)l];
    auto& view = lineView[(size_t)l];
    const auto param = [&](int s) { return values[(size_t)lineParam(l, s)]; };
    const bool on = isOn(param(slot::on));
    const LineChunk chunk = prepareLineChunk(l, count);
    const int src = asIndex(param(slot::source));
    const float levelParam = param(slot::level);
    const float level = levelParam * motion.lineLevelFactor(l);
    const float pan = param(slot::pan);
    const float echoSend = param(slot::echoSend);
    const float spaceSend = param(slot::spaceSend);
    const float bowlSend = values[(size_t)(pid::aBowlSend + l)];
    line.level.setTarget(level);
    line.panLeft.setTarget(pan <= 0.0f ? 1.0f : 1.0f - pan);
    line.panRight.setTarget(pan >= 0.0f ? 1.0f : 1.0f + pan);
    line.echoSend.setTarget(echoSend);
    line.spaceSend.setTarget(spaceSend);
    line.bowlSend.setTarget(bowlSend);
    const bool fresh = !line.gainsPrimed;
    if (fresh)
    {
        for (auto* g :
             {&line.level, &line.panLeft, &line.panRight, &line.echoSend, &line.spaceSend, &line.bowlSend})
            g->reset(g->getTarget());
        line.gainsPrimed = true;
    }
    const float fadeStep = on ? fadePerSample : -fadePerSample;
    const float scale = line.strikeVelocity * chunk.hearingGain;
    float levelGain[chunkLength];
    line.level.fill(levelGain, count);
    const bool letsGoOnGate = line.lastPlay != playmode::drone;

    // Running frequency, fade, gate and envelope first: none of them hears the source, so
    // the source can then run its own tight loop over the chunk.
    double frequency[chunkLength];
    float envelope[chunkLength];
    float* const gain = w.gain;
    float fadeRun[chunkLength];
    // In locals: the line's floats would otherwise be reloaded after every store into the arrays.
    double runningFrequency = line.frequency;
    if (chunk.frequencyStep == 1.0) // a held pitch: every step would give the same value
        std::fill(frequency, frequency + count, runningFrequency);
    else
        for (int i = 0; i < count; ++i)
        {
            runningFrequency *= chunk.frequencyStep;
            frequency[i] = runningFrequency;
        }
    float fade = line.fade;
    if (fade == (fadeStep > 0.0f ? 1.0f : 0.0f)) // faded all the way: it stays there
        std::fill(fadeRun, fadeRun + count, fade);
    else
        for (int i = 0; i < count; ++i)
            fadeRun[i] = fade = std::clamp(fade + fadeStep, 0.0f, 1.0f);
    // A held or idle envelope gives the same level at every step, so one step stands for the
    // chunk, unless the gate falls within it.
    const bool gateFalls = line.gate > 0 && line.gate <= count;
    if (!gateFalls && line.envelope.holds())
    {
        line.gate = std::max(0, line.gate - count);
        std::fill(envelope, envelope + count, line.envelope.step());
    }
    else
        for (int i = 0; i < count; ++i)
        {
            if (line.gate > 0 && --line.gate == 0 && letsGoOnGate)
            {
                line.envelope.letGo();
                line.held = false;
            }
            envelope[i] = line.envelope.step();
        }
    for (int i = 0; i < count; ++i)
        gain[i] = envelope[i] * scale * levelGain[i] * fadeRun[i];
    line.frequency = runningFrequency;
    line.fade = fade;
    if (count > 0)
        line.frequency = chunk.frequency; // land exactly, whatever the rounding of the steps

    float* const left = w.left;
    float* const right = w.right;
    SourceBlock block;
    block.count = count;
    block.sampleRate = sampleRate;
    block.chunkFrequency = chunk.frequency;
    block.frequency = frequency;
    block.envelope = envelope;
    block.left = left;
    block.right = right;
    block.twin = chunk.twinActive;
    block.split = isOn(param(slot::split));
    block.twinOffset = chunk.twinOffsetHz;
    block.c1 = std::clamp(param(slot::charA) + motion.lineCharacterOffset(l), 0.0f, 1.0f);
    block.c2 = param(slot::charB);
    float warmthRun[chunkLength];
    line.warmth.setTarget(block.c2);
    if (fresh || src != sourcetype::sine)
        line.warmth.reset(block.c2);
    else if (!line.warmth.isSettled())
    {
        line.warmth.fill(warmthRun, count);
        block.c2Run = warmthRun;
    }
    block.c3 = param(slot::charC);
    block.density = effectiveDensity();

    SourceExtras extras;
    extras.above = lines[(size_t)((l + kNumLines - 1) % kNumLines)].lastOutput;
    extras.reg = &line.noiseRegister;
    if (src == sourcetype::particle)
    {
        auto& field = extras.particle;
        field.ratioSet = asIndex(values[pid::ratioSet]);
        field.place = std::max(1, asIndex(param(slot::ratio)));
        field.spread = effectiveSpread();
        field.locked = isOn(param(slot::lock));
        field.unlockedScale =
            rootHz * std::exp2((double)asIndex(param(slot::octave)) + (double)param(slot::detune) / 1200.0) *
            (double)motion.linePitchFactor(l);
        field.scale = &scalePlaces;
        field.placeRatio = getBentRatio(field.ratioSet, field.place, field.spread, field.scale);
    }

    int born = 0;
    {
        RandomStream random(rng);
        born = renderSource(src, line.sources, block, extras, random);
    }
    if (born > 0)
        view.grains.fetch_add((uint32_t)born, std::memory_order_relaxed);

    w.line = l;
    w.chunk = chunk;
    w.on = on;
    w.levelParam = levelParam;
    w.bowlSend = bowlSend;
}

KESTIL_LOOP_BODY void KestilEngine::finishLines(LineWork* work, int started, int count, float* const* dry,
                                                float* const* echo, float* const* space) noexcept
{
    if (started == 0)
        return;
    Filter::PairJob jobs[kNumLines];
    int filtered = 0;
    for (int j = 0; j < started; ++j)
        if (work[j].chunk.filterMoving)
        {
            const int l = work[j].line;
            runMovingFilter(lines[(size_t)l], work[j].chunk, values[(size_t)lineParam(l, slot::reso)],
                            motion.lineCutoffFactorBefore(l), motion.lineCutoffFactor(l), sampleRate,
                            work[j].left, work[j].right, count);
        }
        else if (work[j].chunk.filterOn)
        {
            auto& line = lines[(size_t)work[j].line];
            const Filter::PairJob job{&line.filters[0], &line.filters[1], work[j].left, work[j].right};
            if (line.filters[0].isGliding())
                Filter::processPairGliding(job, count);
            else
                jobs[filtered++] = job;
        }
    Filter::processPairs(jobs, filtered, count);

    const bool bowlOn = isOn(values[pid::bowlOn]);
    for (int j = 0; j < started; ++j)
    {
        LineWork& w = work[j];
        const int l = w.line;
        auto& line = lines[(size_t)l];
        auto& view = lineView[(size_t)l];
        const LineChunk& chunk = w.chunk;
        const bool on = w.on;
        const float levelParam = w.levelParam;
        const float bowlSend = w.bowlSend;
        float* const left = w.left;
        float* const right = w.right;
        const float* const gain = w.gain;

        float gainL[chunkLength];
        float gainR[chunkLength];
        line.panLeft.fill(gainL, count);
        line.panRight.fill(gainR, count);
        // The gains in a loop of their own: beside the running peak they would not vectorise.
        for (int i = 0; i < count; ++i)
        {
            left[i] *= gain[i] * gainL[i];
            right[i] *= gain[i] * gainR[i];
        }
        float peak = peakLevel(left, right, count);
        if (count > 0)
            line.lastOutput = 0.5f * (left[count - 1] + right[count - 1]);

        // Sends.
        float echoGain[chunkLength];
        float spaceGain[chunkLength];
        float bowlGain[chunkLength];
        line.echoSend.fill(echoGain, count);
        line.spaceSend.fill(spaceGain, count);
        line.bowlSend.fill(bowlGain, count);
        addSends(dry[0], dry[1], echo[0], echo[1], space[0], space[1], left, right, echoGain, spaceGain,
                 count);

        const float envelopeNow = line.envelope.output();
        const float activity = envelopeNow * line.fade;
        if (bowlOn && (bowlSend > 0.0f || !line.bowlSend.isSettled()))
        {
            bowlInputUsed = true;
            for (int i = 0; i < count; ++i)
                bowlInput[(size_t)i] += 0.5f * (left[i] + right[i]) * bowlGain[i];
            if (levelParam > 0.0f)
                lineFeed.bowDrive += bowlSend * activity;
        }

        view.peak.store(std::max(0.9f * view.peak.load(std::memory_order_relaxed), peak),
                        std::memory_order_relaxed);
        view.activity.store(activity, std::memory_order_relaxed);

        // The sub sits under the lowest line that is on and audible; ties keep the earlier line.
        if (on && levelParam > 0.0f && (lineFeed.lowestLine < 0 || chunk.frequency < lineFeed.lowestHz))
        {
            lineFeed.lowestLine = l;
            lineFeed.lowestHz = chunk.frequency;
            lineFeed.lowestEnvelope = activity;
        }
    }
}

} // namespace orvo::kestil
