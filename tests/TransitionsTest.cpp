// What is heard when something changes while sound plays: gains a player or host moves, whole-sound
// changes and a new kind of echo or room. Each case is played at three block sizes, because a glide
// that depends on the block would pass at one and click at another.

#include "HostRun.h"
#include "ProcessorFixture.h"
#include "SignalTools.h"

#include "engine/Field.h"
#include "engine/Motion.h"
#include "engine/SmoothedGain.h"
#include "sound/FactoryBank.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace orvo::kestil;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSizes[] = {64, 512, 2048};

// One take: both output channels, each block appended in play order.
struct Take
{
    std::vector<float> channel[2];
};

/** Plays the processor prepared for `block`; `before` runs ahead of every block with its first sample. */
Take play(OrvoKestilProcessor& p, int block, double seconds,
          const std::function<void(juce::int64, juce::MidiBuffer&)>& before)
{
    // Parameters set before play are in place when the take starts; preparing here sets the block
    // size for this run.
    p.prepareToPlay(rate, block);
    Take take;
    // Whole blocks are rendered, so a take runs past seconds to a multiple of the block: 3 s at
    // 2048 is 144000 samples and renders 71 blocks, 145408.
    const auto total = (juce::int64)(seconds * rate);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (juce::int64 start = 0; start < total; start += block)
    {
        // The one MIDI buffer is emptied each block before before may fill it.
        midi.clear();
        before(start, midi);
        // Cleared so that each block holds only what processBlock writes.
        buffer.clear();
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            take.channel[ch].insert(take.channel[ch].end(), buffer.getReadPointer(ch),
                                    buffer.getReadPointer(ch) + block);
    }
    return take;
}

/** The figures of one change: the largest sample step near it against the largest of the steady
    stretches on both sides, and the loudest 5 ms above 8 kHz near it against the loudest steady 5 ms. */
struct ChangeFigures
{
    // -300 dB marks that no window has been measured yet, far below any real level.
    double jump = 0.0, normal = 0.0, highNear = -300.0, highSteady = -300.0;
};

// at must lie at least 500 ms into the take, and the take must run 700 ms past it: the indices are
// unsigned, and the high-band span runs from 500 ms before to 700 ms after.
ChangeFigures measureChange(const Take& take, juce::int64 at)
{
    const auto ms = [](double m) { return (size_t)(m * rate / 1000.0); };
    const auto c = (size_t)at;
    ChangeFigures f;
    for (const auto& x : take.channel)
    {
        // The step near the change spans 20 ms before to 200 ms after it; the steady steps span
        // 420 to 20 ms before and 200 to 600 ms after; each figure is the larger over the two
        // channels.
        f.jump = std::max(f.jump, signaltools::largestStep(x, c - ms(20), c + ms(200)));
        f.normal = std::max({f.normal, signaltools::largestStep(x, c - ms(420), c - ms(20)),
                             signaltools::largestStep(x, c + ms(200), c + ms(600))});
    }

    // Half a second either side, tapered over the first and last 50 ms, in 5 ms windows.
    const size_t from = c - ms(500), count = ms(1200), window = ms(5);
    // Power is summed over both channels before the root, so each sample holds the level of the
    // stereo pair above 8 kHz.
    std::vector<double> power(count, 0.0);
    for (const auto& x : take.channel)
    {
        const auto y = signaltools::highBand(x, from, count, rate, 8000.0, ms(50));
        for (size_t i = 0; i < count; ++i)
            power[i] += y[i] * y[i];
    }
    std::vector<double> root(count);
    for (size_t i = 0; i < count; ++i)
        root[i] = std::sqrt(power[i]);
    const auto windows = signaltools::windowPowerDb(root, window);
    for (size_t w = 0; w < windows.size(); ++w)
    {
        // Window w starts w * 240 samples in, so window 100 starts 500 ms in and t = 0. Windows
        // before -420 ms or from 600 ms on, which hold the 50 ms tapers, count in neither figure.
        const double t = (double)(w * window) / rate * 1000.0 - 500.0; // ms from the change
        if (t >= -20.0 && t < 200.0)
            f.highNear = std::max(f.highNear, windows[w]);
        else if ((t >= -420.0 && t < -20.0) || (t >= 200.0 && t < 600.0))
            f.highSteady = std::max(f.highSteady, windows[w]);
    }
    return f;
}

/** The same figures for the first 220 ms of a sound started from silence: its own onset. */
ChangeFigures measureOnset(const Take& take)
{
    const auto ms = [](double m) { return (size_t)(m * rate / 1000.0); };
    ChangeFigures f;
    // The onset's step is the largest within its first 220 ms.
    for (const auto& x : take.channel)
        f.jump = std::max(f.jump, signaltools::largestStep(x, 0, ms(220)));
    std::vector<double> power(ms(400), 0.0);
    for (const auto& x : take.channel)
    {
        // Measured over the first 400 ms with a 1 ms taper.
        const auto y = signaltools::highBand(x, 0, power.size(), rate, 8000.0, ms(1));
        for (size_t i = 0; i < power.size(); ++i)
            power[i] += y[i] * y[i];
    }
    std::vector<double> root(power.size());
    for (size_t i = 0; i < power.size(); ++i)
        root[i] = std::sqrt(power[i]);
    const auto windows = signaltools::windowPowerDb(root, ms(5));
    // Only windows starting before 220 ms count: 44 windows of 5 ms.
    for (size_t w = 0; w < windows.size() && w * ms(5) < ms(220); ++w)
        f.highNear = std::max(f.highNear, windows[w]);
    return f;
}

/** A change passes when it is no harsher than the steady sound on either side, or than the sound it
    changes to when that starts from silence (a preset of struck lines has a designed attack). */
void expectSmooth(const ChangeFigures& f, const std::string& name, const ChangeFigures& ownOnset = {})
{
    // A default ownOnset, with step 0 and -300 dB, leaves the change judged against its own steady
    // sound alone.
    const double normal = std::max(f.normal, ownOnset.jump);
    const double steady = std::max(f.highSteady, ownOnset.highNear);
    // A change passes with a step up to 1.5 times the normal one and a high band up to 12 dB over
    // the steady level.
    EXPECT_LE(f.jump, 1.5 * normal) << name << ": a step of " << f.jump << " where " << normal
                                    << " is normal";
    EXPECT_LE(f.highNear, steady + 12.0)
        << name << ": " << f.highNear << " dB above 8 kHz near the change, " << steady << " dB steady";
}

/** Line A alone: a plain sine drone without twin, echo, room or motion. */
void soloLineA(OrvoKestilProcessor& p)
{
    for (int l = 0; l < kNumLines; ++l)
        setParam(p, lineParam(l, slot::on), l == 0 ? 1.0f : 0.0f);
    setParam(p, lineParam(0, slot::source), (float)sourcetype::sine);
    setParam(p, lineParam(0, slot::twin), 0.0f);
    setParam(p, lineParam(0, slot::charB), 0.0f);
    setParam(p, lineParam(0, slot::level), 0.55f);
    for (int i : {(int)pid::echoOn, (int)pid::spaceOn, (int)pid::mat1Amt, (int)pid::surfDistance,
                  (int)pid::surfTarnish})
        setParam(p, i, 0.0f);
}
} // namespace

TEST(SmoothedGainGlide, IsTheSameAtEveryBlockSizeAndLandsExactly)
{
    // The target moves at fixed samples; the glide must not care how the samples are cut up.
    const std::vector<std::pair<int, float>> moves = {{0, 0.8f}, {700, 0.1f}, {730, 1.2f}, {5000, 0.0f}};
    std::vector<float> reference;
    // Block size 1 runs first and becomes the reference for the other sizes.
    for (int block : {1, 64, 512, 2048})
    {
        SmoothedGain g;
        g.prepare(rate, 0.003);
        g.reset(0.5f);
        std::vector<float> out(12000);
        size_t next = 0;
        for (int start = 0; start < (int)out.size(); start += block)
        {
            // A move inside a block is heard from that sample on, as when the engine cuts a block.
            const int end = std::min(start + block, (int)out.size());
            // Within a block, samples are filled up to the next move, its target is set, and
            // filling goes on: with block 512, the block from 512 fills 188 samples to 700, sets
            // 0.1, fills 30 to 730, sets 1.2 and fills the last 294.
            for (int from = start; from < end;)
            {
                int to = end;
                if (next < moves.size() && moves[next].first >= from && moves[next].first < end)
                    to = moves[next].first;
                // A move exactly at from sets its target without filling, and the loop looks again
                // in case another move shares the span.
                if (to == from)
                {
                    g.setTarget(moves[next++].second);
                    continue;
                }
                g.fill(out.data() + from, to - from);
                from = to;
            }
        }
        if (reference.empty())
            reference = out;
        // Every block size must match the reference within 2e-6 at every sample.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], reference[i], 2.0e-6f) << "block " << block << " sample " << i;
        // 7000 samples after the last move, at 5000, the output must equal 0 exactly.
        EXPECT_EQ(out.back(), 0.0f) << "lands on the target";
        EXPECT_TRUE(g.isSettled());
    }

    // No corner: the slope never jumps, even where a move reverses the glide.
    double worstBend = 0.0;
    // The second difference is the change of slope between neighbouring samples; a corner in the
    // glide shows as a spike in it.
    for (size_t i = 2; i < reference.size(); ++i)
        worstBend =
            std::max(worstBend, std::abs((double)reference[i] - 2.0 * reference[i - 1] + reference[i - 2]));
    // The glide from 0.5 toward 0.8 must start with a small first step.
    const double firstSlope = std::abs((double)reference[1] - reference[0]);
    EXPECT_LT(worstBend, 0.001) << "the second difference stays tiny";
    EXPECT_LT(firstSlope, 0.001) << "the glide starts without a kink";
}

TEST(Transitions, GainsMovedWhileSoundPlaysGlide)
{
    struct Case
    {
        const char* name;
        int index;
        float from, to;
        std::function<void(OrvoKestilProcessor&)> setup;
    };
    const auto none = [](OrvoKestilProcessor&) {};
    const Case cases[] = {
        {"line level down", lineParam(0, slot::level), 0.55f, 0.1f, none},
        {"line level up", lineParam(0, slot::level), 0.1f, 0.55f, none},
        {"line pan across", lineParam(0, slot::pan), -1.0f, 1.0f, none},
        {"echo send", lineParam(0, slot::echoSend), 0.0f, 1.0f,
         [](OrvoKestilProcessor& p)
         {
             setParam(p, pid::echoOn, 1.0f);
             setParam(p, pid::echoMix, 0.6f);
         }},
        {"volume", pid::outLevel, 1.0f, 0.2f, none},
        {"tilt", pid::outTilt, -1.0f, 1.0f, none},
        {"width", pid::outWidth, 2.0f, 0.0f,
         [](OrvoKestilProcessor& p) { setParam(p, lineParam(0, slot::pan), -0.8f); }},
        {"echo level", pid::echoMix, 0.0f, 1.0f,
         [](OrvoKestilProcessor& p) { setParam(p, pid::echoOn, 1.0f); }},
        {"space level", pid::spaceMix, 0.05f, 0.9f,
         [](OrvoKestilProcessor& p) { setParam(p, pid::spaceOn, 1.0f); }},
        {"break level", pid::breakMix, 0.0f, 1.0f,
         [](OrvoKestilProcessor& p)
         {
             setParam(p, pid::breakOn, 1.0f);
             setParam(p, pid::breakBits, 6.0f);
         }},
        {"sub level", pid::subLevel, 0.1f, 0.9f,
         [](OrvoKestilProcessor& p) { setParam(p, pid::subOn, 1.0f); }},
    };
    // Each case runs at all three block sizes, on a fresh processor each time.
    for (const auto& c : cases)
        for (int block : blockSizes)
        {
            OrvoKestilProcessor p;
            soloLineA(p);
            c.setup(p);
            setParam(p, c.index, c.from);
            // The move is due at sample 96000, 2 s in.
            const juce::int64 at = (juce::int64)(2.0 * rate);
            bool moved = false;
            const auto take = play(p, block, 3.0,
                                   [&](juce::int64 start, juce::MidiBuffer&)
                                   {
                                       // The new value is set ahead of the first block whose span
                                       // passes at: with block 64 that block starts at 96000
                                       // itself, with 512 at 95744, and with 2048 at 94208.
                                       if (!moved && start + block > at)
                                       {
                                           setParam(p, c.index, c.to);
                                           moved = true;
                                       }
                                   });
            // Gain moves are judged against the steady sound only, with no onset.
            expectSmooth(measureChange(take, at), std::string(c.name) + " at block " + std::to_string(block));
        }
}

namespace
{
/** A locked 997 Hz sine on line A: a tone with nothing above 8 kHz, where any step is heard. */
void exposedTone(OrvoKestilProcessor& p)
{
    soloLineA(p);
    setParam(p, lineParam(0, slot::lock), 1.0f);
    setParam(p, lineParam(0, slot::hz), 997.0f);
}

/** The loudest 5 ms above 8 kHz within [from, to) seconds, in dB. */
double loudestHigh(const Take& take, double from, double to)
{
    // Seconds to samples at 48 kHz, truncated.
    const auto at = [](double s) { return (size_t)(s * rate); };
    // 50 ms of taper either side, outside the span measured.
    const size_t start = at(from - 0.05), count = at(to - from + 0.1), taper = at(0.05), window = at(0.005);
    std::vector<double> power(count, 0.0);
    for (const auto& x : take.channel)
    {
        const auto y = signaltools::highBand(x, start, count, rate, 8000.0, taper);
        for (size_t i = 0; i < count; ++i)
            power[i] += y[i] * y[i];
    }
    std::vector<double> root(count);
    for (size_t i = 0; i < count; ++i)
        root[i] = std::sqrt(power[i]);
    const auto windows = signaltools::windowPowerDb(root, window);
    double loudest = -300.0;
    for (size_t w = 0; w < windows.size(); ++w)
        if (w * window >= taper && (w + 1) * window <= count - taper)
            loudest = std::max(loudest, windows[w]);
    return loudest;
}
} // namespace

TEST(Transitions, EveryContinuousControlMovesWithoutAClick)
{
    struct Case
    {
        const char* name;
        int index;
        float from, to;
        std::function<void(OrvoKestilProcessor&)> setup;
    };
    const auto none = [](OrvoKestilProcessor&) {};
    const auto filtered = [](int type, float cutoff)
    {
        return [type, cutoff](OrvoKestilProcessor& p)
        {
            setParam(p, lineParam(0, slot::filter), (float)type);
            setParam(p, lineParam(0, slot::cutoff), cutoff);
            setParam(p, lineParam(0, slot::track), 0.0f);
        };
    };
    const auto echoing = [](int kind)
    {
        return [kind](OrvoKestilProcessor& p)
        {
            setParam(p, pid::echoOn, 1.0f);
            setParam(p, pid::echoType, (float)kind);
            setParam(p, pid::echoMix, 0.5f);
            setParam(p, lineParam(0, slot::echoSend), 0.8f);
        };
    };
    // The break stage on at full mix with feedback 0.6.
    const auto breaking = [](OrvoKestilProcessor& p)
    {
        setParam(p, pid::breakOn, 1.0f);
        setParam(p, pid::breakMix, 1.0f);
        setParam(p, pid::breakFeedback, 0.6f);
    };
    // The room alone on the wet side, loud enough that its tail is as exposed as the tone.
    const auto spacious = [](OrvoKestilProcessor& p)
    {
        setParam(p, pid::spaceOn, 1.0f);
        setParam(p, pid::spaceMix, 0.6f);
        setParam(p, lineParam(0, slot::spaceSend), 0.8f);
    };
    // MOVE 1 onto A CUTOFF, its amount moved: the motion's depth on a filter over the tone.
    const auto moving = [](int type, float cutoff, float resonance, int wave, float hz)
    {
        return [=](OrvoKestilProcessor& p)
        {
            setParam(p, lineParam(0, slot::filter), (float)type);
            setParam(p, lineParam(0, slot::cutoff), cutoff);
            setParam(p, lineParam(0, slot::reso), resonance);
            setParam(p, lineParam(0, slot::track), 0.0f);
            setParam(p, pid::move1Wave, (float)wave);
            setParam(p, pid::move1Sync, 0.0f);
            setParam(p, pid::move1Rate, hz);
            setParam(p, pid::mat1Src, (float)matsource::move1);
            setParam(p, pid::mat1Dst, (float)mattarget::lineTarget(0, linetarget::cutoff));
        };
    };
    // A bowed bowl on a free HZ, the tone driving the bow.
    const auto bowing = [](OrvoKestilProcessor& p)
    {
        setParam(p, pid::bowlOn, 1.0f);
        setParam(p, pid::bowlTuned, 0.0f);
        setParam(p, pid::bowlBow, 1.0f);
        setParam(p, pid::aBowlSend, 0.5f);
    };
    // Each case runs its setup, then moves parameter index from from to to.
    const Case cases[] = {
        {"line sustain", lineParam(0, slot::sustain), 0.2f, 0.9f,
         [](OrvoKestilProcessor& p)
         {
             setParam(p, lineParam(0, slot::attack), 0.01f);
             setParam(p, lineParam(0, slot::decay), 0.05f);
         }},
        {"SINE character 2", lineParam(0, slot::charB), 0.1f, 0.9f, none},
        {"cutoff", lineParam(0, slot::cutoff), 300.0f, 6000.0f, filtered(filtertype::lp24, 300.0f)},
        {"cutoff LP 12", lineParam(0, slot::cutoff), 300.0f, 6000.0f, filtered(filtertype::lp12, 300.0f)},
        {"filter env", lineParam(0, slot::env), -0.5f, 0.5f, filtered(filtertype::lp24, 1000.0f)},
        {"track", lineParam(0, slot::track), 0.0f, 1.0f, filtered(filtertype::lp24, 500.0f)},
        {"drive from 0", lineParam(0, slot::drive), 0.0f, 0.6f, filtered(filtertype::lp24, 4000.0f)},
        {"drive from 0 LP 12", lineParam(0, slot::drive), 0.0f, 0.05f, filtered(filtertype::lp12, 4000.0f)},
        {"distance from 0", pid::surfDistance, 0.0f, 0.7f, none},
        {"tarnish from 0", pid::surfTarnish, 0.0f, 0.01f, none},
        {"sub drive from 0", pid::subDrive, 0.0f, 0.05f,
         [](OrvoKestilProcessor& p) { setParam(p, pid::subOn, 1.0f); }},
        {"echo wow TAPE", pid::echoWow, 0.05f, 0.9f, echoing(echotype::tape)},
        {"echo time DIGITAL", pid::echoDiv, (float)syncdiv::n4, (float)syncdiv::n8,
         echoing(echotype::digital)},
        {"echo time TAPE", pid::echoDiv, (float)syncdiv::n4, (float)syncdiv::n8, echoing(echotype::tape)},
        {"echo time REVERSE", pid::echoDiv, (float)syncdiv::n4, (float)syncdiv::n8,
         echoing(echotype::reverse)},
        {"break feedback time", pid::breakTime, 30.0f, 500.0f, breaking},
        {"break feedback from 0", pid::breakFeedback, 0.0f, 0.6f, breaking},
        {"motion amount onto cutoff", pid::mat1Amt, 0.0f, 1.0f,
         moving(filtertype::lp24, 1200.0f, 0.5f, movewave::tri, 5.0f)},
        {"motion amount onto cutoff LP 12", pid::mat1Amt, 0.0f, 1.0f,
         moving(filtertype::lp12, 3000.0f, 0.0f, movewave::sine, 0.5f)},
        {"EQ high cut", pid::eqHighCut, 20000.0f, 2000.0f,
         [](OrvoKestilProcessor& p) { setParam(p, pid::eqOn, 1.0f); }},
        {"EQ high", pid::eqHigh, -12.0f, 12.0f, [](OrvoKestilProcessor& p) { setParam(p, pid::eqOn, 1.0f); }},
        {"space decay", pid::spaceDecay, 1.0f, 12.0f, spacious},
        {"space pre-delay", pid::spacePre, 0.0f, 180.0f, spacious},
        {"space damp", pid::spaceDamp, 0.1f, 0.9f, spacious},
        {"space size", pid::spaceSize, 0.2f, 0.9f, spacious},
        {"bowl hz across 30", pid::bowlHz, 40.0f, 20.0f, bowing},
    };

    // A host's automation: one new value per block of 512 over half a second; and a plain jump.
    constexpr int block = 512;
    // The move starts 1.5 s into a 2.6 s take; the span measured, 1.48 to 2.2 s, fits inside it
    // together with its 50 ms tapers.
    const double at = 1.5, rampLength = 0.5, length = 2.6;
    // KESTIL_ROWS=text plays only the rows whose name holds the text.
    const char* rows = std::getenv("KESTIL_ROWS");
    for (const auto& c : cases)
    {
        if (rows != nullptr && std::string(c.name).find(rows) == std::string::npos)
            continue;
        // A reference processor set straight to the destination value and left there: its high
        // band shows how the case's end point sounds at rest.
        OrvoKestilProcessor still;
        exposedTone(still);
        c.setup(still);
        setParam(still, c.index, c.to);
        // Same block size, length and measured span as the moving takes below.
        const auto reference = play(still, block, length, [](juce::int64, juce::MidiBuffer&) {});
        const double staticHigh = loudestHigh(reference, at - 0.02, at + rampLength + 0.2);
        // A render at rest can be cleaner above 8 kHz than the rounding of a moving filter:
        // 100 dB under the tone stands for silence there, far below anything heard.
        const double tone = signaltools::toDb(
            signaltools::rms(reference.channel[0], (size_t)(at * rate), (size_t)(rampLength * rate)));
        // A tone at -10 dB with a high band at rest of -150 dB is judged against -110 dB.
        const double rest = std::max(staticHigh, tone - 100.0);

        // Each case is played twice from its from value, once ramped and once jumped.
        for (const bool ramp : {true, false})
        {
            OrvoKestilProcessor p;
            exposedTone(p);
            c.setup(p);
            setParam(p, c.index, c.from);
            const auto take = play(p, block, length,
                                   [&](juce::int64 start, juce::MidiBuffer&)
                                   {
                                       // t is how far past at this block's end lies. A ramp sets
                                       // from + share * (to - from) in each block, with share
                                       // reaching 1 at t = 0.5 s and staying there; a jump sets to
                                       // only in the one block whose end lies within one block
                                       // length past at. At 512, at is sample 72000: the block
                                       // from 71680 ends at 72192, t = 4 ms, so the ramp goes 0.8
                                       // % of the way and the jump goes all of it.
                                       const double t = (double)(start + block) / rate - at;
                                       if (t <= 0.0 || (!ramp && t > (double)block / rate))
                                           return;
                                       const double share = ramp ? std::min(1.0, t / rampLength) : 1.0;
                                       float v = c.from + (float)share * (c.to - c.from);
                                       setParam(p, c.index, v);
                                   });
            const double high = loudestHigh(take, at - 0.02, at + rampLength + 0.2);
            const std::string what = std::string(c.name) + (ramp ? " ramp" : " jump");
            if (std::getenv("KESTIL_PRINT_FIGURES") != nullptr)
                std::printf("%-34s %8.1f dB above 8 kHz, %8.1f at rest, tone %6.1f dB\n", what.c_str(), high,
                            staticHigh, tone);
            // The moving take must stay within 12 dB of the rest figure above 8 kHz.
            EXPECT_LE(high, rest + 12.0) << what << ": " << high << " dB above 8 kHz, " << staticHigh
                                         << " dB at rest, the tone at " << tone << " dB";
        }
    }
}

TEST(Transitions, TheModWheelOnALineLevelDoesNotZipper)
{
    for (int block : blockSizes)
    {
        OrvoKestilProcessor p;
        soloLineA(p);
        setParam(p, lineParam(0, slot::level), 0.5f);
        setParam(p, pid::mat1Src, (float)matsource::modWheel);
        setParam(p, pid::mat1Dst, (float)(mattarget::firstLineTarget + 0));
        setParam(p, pid::mat1Amt, 1.0f);

        // CC 1 swept 0 .. 127 in a quarter second from 1 s on.
        const double sweepStart = 1.0, sweepLength = 0.25;
        const auto take =
            play(p, block, 2.0,
                 [&](juce::int64 start, juce::MidiBuffer& midi)
                 {
                     // Each block adds the CC 1 values whose times fall inside it, at their
                     // offsets: 128 values over 0.25 s, one about every 94 samples (1.97 ms).
                     for (int v = 0; v <= 127; ++v)
                     {
                         const auto at = (juce::int64)((sweepStart + sweepLength * v / 127.0) * rate);
                         if (at >= start && at < start + block)
                             midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, v), (int)(at - start));
                     }
                 });

        // Everything above 1.5 kHz during the sweep, against all of it.
        const auto from = (size_t)((sweepStart - 0.05) * rate), count = (size_t)(0.4 * rate);
        double high = 0.0, all = 0.0;
        for (const auto& x : take.channel)
        {
            // The span runs from 0.95 s for 0.4 s, covering the sweep from 1.0 to 1.25 s with
            // margin on either side.
            const auto y = signaltools::highBand(x, from, count, rate, 1500.0, (size_t)(0.05 * rate));
            for (size_t i = 0; i < count; ++i)
            {
                high += y[i] * y[i];
                all += (double)x[from + i] * x[from + i];
            }
        }
        // Energy above 1.5 kHz relative to all energy, in dB; the max keeps log10 away from zero.
        // It must stay below -90 dB.
        const double dbc = 10.0 * std::log10(std::max(high, 1e-300) / all);
        EXPECT_LT(dbc, -90.0) << "block " << block;
        // all above 1 shows that the line really sounds in the span.
        EXPECT_GT(all, 1.0) << "the line sounds";
    }
}

TEST(Transitions, AMoverOnACutoffMovesItWithoutChunkSteps)
{
    // LP 12 without drive is linear: a tone through it, its cutoff swung by a smooth mover, has
    // nothing above 8 kHz but what steps in the cutoff throw there.
    struct Case
    {
        const char* name;
        int wave;
        float hz, cutoff, resonance, amount;
    };
    // Both cases sweep at 20 Hz; the resonant one uses a lower cutoff and half the amount.
    const Case cases[] = {
        {"SINE at 20 Hz", movewave::sine, 20.0f, 3000.0f, 0.0f, 0.5f},
        // Within an octave of 1.5 kHz: a resonance swung far above the tone would ring up there.
        {"SINE at 20 Hz, resonant", movewave::sine, 20.0f, 1500.0f, 0.7f, 0.25f},
    };
    for (const auto& c : cases)
    {
        OrvoKestilProcessor p;
        exposedTone(p);
        setParam(p, lineParam(0, slot::filter), (float)filtertype::lp12);
        setParam(p, lineParam(0, slot::cutoff), c.cutoff);
        setParam(p, lineParam(0, slot::reso), c.resonance);
        setParam(p, lineParam(0, slot::track), 0.0f);
        setParam(p, pid::move1Wave, (float)c.wave);
        setParam(p, pid::move1Sync, 0.0f);
        setParam(p, pid::move1Rate, c.hz);
        setParam(p, pid::mat1Src, (float)matsource::move1);
        setParam(p, pid::mat1Dst, (float)mattarget::lineTarget(0, linetarget::cutoff));
        setParam(p, pid::mat1Amt, c.amount);
        // Blocks of 512 for 2.2 s; the measured span, 1.0 to 2.0 s, keeps its tapers inside the
        // take.
        const auto take = play(p, 512, 2.2, [](juce::int64, juce::MidiBuffer&) {});
        const double high = loudestHigh(take, 1.0, 2.0);
        // The tone's level is the RMS of channel 0 over the same second.
        const double tone = signaltools::toDb(signaltools::rms(take.channel[0], (size_t)rate, (size_t)rate));
        if (std::getenv("KESTIL_PRINT_FIGURES") != nullptr)
            std::printf("%-24s %8.1f dB above 8 kHz, tone %6.1f dB\n", c.name, high, tone);
        // The high band must stay 75 dB below the tone, and the tone itself must pass above -20
        // dB.
        EXPECT_LT(high, tone - 75.0) << c.name << ": " << high << " dB above 8 kHz, the tone at " << tone;
        EXPECT_GT(tone, -20.0) << c.name << ": the tone passes";
    }
}

TEST(Transitions, WholeSoundChangesFadeAroundTheChange)
{
    struct Case
    {
        const char* name;
        int from, to;
        std::function<void(OrvoKestilProcessor&)> change;
    };
    // from and to are factory preset indices; to is also the preset a fresh processor plays from
    // silence to measure its onset.
    const Case cases[] = {
        {"preset 0 to 5", 0, 5, [](OrvoKestilProcessor& p) { p.loadFactoryPreset(5); }},
        {"preset 5 to 12", 5, 12, [](OrvoKestilProcessor& p) { p.loadFactoryPreset(12); }},
        {"preset 40 to 63", 40, 63, [](OrvoKestilProcessor& p) { p.loadFactoryPreset(63); }},
        {"undo back to 5", 5, 5,
         [](OrvoKestilProcessor& p)
         {
             // The step to 12 is taken silently before the take starts; undoing it is the change.
             p.undoManager.undo();
         }},
    };
    for (const auto& c : cases)
        for (int block : blockSizes)
        {
            OrvoKestilProcessor p;
            p.loadFactoryPreset(c.from);
            // True for names that start with "undo".
            const bool undoing = std::string(c.name).rfind("undo", 0) == 0;
            if (undoing)
                p.loadFactoryPreset(12);
            // The change falls 2 s into the take.
            const juce::int64 at = (juce::int64)(2.0 * rate);
            bool changed = false;
            const auto take = play(p, block, 3.0,
                                   [&](juce::int64 start, juce::MidiBuffer&)
                                   {
                                       if (!changed && start + block > at)
                                       {
                                           c.change(p);
                                           changed = true;
                                       }
                                   });
            if (undoing)
            {
                // After the undo, the current program is 5 again.
                EXPECT_EQ(p.currentProgram, 5);
            }

            // A fresh processor plays the destination preset from silence for 0.5 s; its first 400
            // ms give the onset figures the change may match.
            OrvoKestilProcessor fresh;
            fresh.loadFactoryPreset(c.to);
            const auto onset = measureOnset(play(fresh, block, 0.5, [](juce::int64, juce::MidiBuffer&) {}));
            expectSmooth(measureChange(take, at), std::string(c.name) + " at block " + std::to_string(block),
                         onset);
        }
}

TEST(Transitions, ANewKindFadesItsWetPathOutAndBackIn)
{
    struct Case
    {
        const char* name;
        int onIndex, mixIndex, kindIndex;
        float fromKind, toKind;
    };
    const Case cases[] = {
        {"space hall to plate", pid::spaceOn, pid::spaceMix, pid::spaceType, (float)spacetype::hall,
         (float)spacetype::plate},
        {"echo tape to digital", pid::echoOn, pid::echoMix, pid::echoType, (float)echotype::tape,
         (float)echotype::digital},
    };
    for (const auto& c : cases)
        for (int block : blockSizes)
        {
            OrvoKestilProcessor p;
            soloLineA(p);
            setParam(p, lineParam(0, slot::echoSend), 0.8f);
            setParam(p, lineParam(0, slot::spaceSend), 0.8f);
            setParam(p, c.onIndex, 1.0f);
            setParam(p, c.mixIndex, 0.7f);
            setParam(p, c.kindIndex, c.fromKind);
            const juce::int64 at = (juce::int64)(2.0 * rate);
            bool changed = false;
            const auto take = play(p, block, 3.0,
                                   [&](juce::int64 start, juce::MidiBuffer&)
                                   {
                                       if (!changed && start + block > at)
                                       {
                                           setParam(p, c.kindIndex, c.toKind);
                                           changed = true;
                                       }
                                   });
            expectSmooth(measureChange(take, at), std::string(c.name) + " at block " + std::to_string(block));
            // Once the take is over, the master reports the new kind.
            const int kindNow = c.kindIndex == pid::spaceType ? p.engine.master.getSpaceKind()
                                                              : p.engine.master.getEchoKind();
            EXPECT_EQ(kindNow, (int)c.toKind) << c.name << ": the new kind is taken once the old one is out";
        }
}

TEST(Transitions, ARenderCarriesOutProgramChangesAndLearnedPresetSteps)
{
    struct Case
    {
        const char* name;
        juce::MidiMessage message;
        int expected;
    };
    // Index of the last factory preset: stepping back from preset 0 is expected to land there.
    const int last = (int)getFactoryPresets().size() - 1;
    const Case cases[] = {
        {"program change", juce::MidiMessage::programChange(1, 5), 5},
        {"learned NEXT", juce::MidiMessage::controllerEvent(1, 20, 127), 1},
        {"learned PREVIOUS", juce::MidiMessage::controllerEvent(1, 21, 127), last},
    };
    for (const auto& c : cases)
        for (const bool withTimer : {true, false})
        {
            OrvoKestilProcessor p;
            juce::ValueTree map("MIDI_MAP");
            // Maps channel 1 CC 20 to action 1 and CC 21 to action 2; the cases expect NEXT from
            // preset 0 to give 1 and PREVIOUS to give the last preset.
            for (const auto& [cc, action] : {std::pair{20, 1}, std::pair{21, 2}})
            {
                juce::ValueTree link("LINK");
                link.setProperty("channel", 1, nullptr);
                link.setProperty("cc", cc, nullptr);
                link.setProperty("action", action, nullptr);
                map.appendChild(link, nullptr);
            }
            p.midiMap->fromTree(map, false);

            render::RenderOptions o;
            o.sampleRate = rate;
            o.seconds = 0.6;
            // The render starts on preset 0.
            o.presetIndex = 0;
            render::RenderInputs inputs;
            auto message = c.message;
            // The message is stamped 0.3 s into the 0.6 s render.
            message.setTimeStamp(0.3);
            inputs.midi.addEvent(message);
            render::HostHooks hooks;
            // With the hook, runTimerWork runs during the host render; without it the program must
            // still be 0 at the end, so the change is expected to happen only through the timer
            // work.
            if (withTimer)
                hooks.timer = [&] { p.runTimerWork(); };
            render::RenderResult result;
            juce::String error;
            ASSERT_TRUE(render::runHost(p, o, inputs, hooks, result, error)) << error;
            EXPECT_EQ(p.currentProgram, withTimer ? c.expected : 0) << c.name;
        }
}
