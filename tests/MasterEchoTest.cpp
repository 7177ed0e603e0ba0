#include "MasterRig.h"

#include "engine/master/Echo.h"
#include "engine/master/Limiter.h"

#include <gtest/gtest.h>

using namespace orvo::kestil;
using namespace orvo::kestil::testing;

namespace
{
constexpr double rate = 48000.0;

/** Runs an Echo at full mix over the given sends, in blocks of 512; returns the wet outputs. */
struct EchoRun
{
    std::vector<float> left, right;
};

EchoRun runEcho(Echo& echo, const Echo::Settings& settings, const std::vector<float>& sendL,
                const std::vector<float>& sendR)
{
    EchoRun out;
    const int n = (int)sendL.size();
    out.left.assign((size_t)n, 0.0f);
    out.right.assign((size_t)n, 0.0f);
    for (int start = 0; start < n; start += 512)
        echo.process(sendL.data() + start, sendR.data() + start, out.left.data() + start,
                     out.right.data() + start, std::min(512, n - start), settings, 1.0f);
    return out;
}

Echo::Settings digital(double tempo, int division, float feedback)
{
    Echo::Settings s;
    s.kind = echotype::digital;
    s.division = division;
    s.feedback = feedback;
    s.tone = 1.0f;
    s.wow = 0.0f;
    s.pingPong = false;
    s.tempo = tempo;
    return s;
}

size_t argMax(const std::vector<float>& x)
{
    size_t best = 0;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs(x[i]) > std::abs(x[best]))
            best = i;
    return best;
}

float energyAround(const std::vector<float>& x, size_t centre, size_t halfWidth)
{
    float sum = 0.0f;
    for (size_t i = centre - halfWidth; i < centre + halfWidth && i < x.size(); ++i)
        sum += x[i] * x[i];
    return sum;
}
} // namespace

TEST(MasterEcho, RepeatSoundsAtTheSyncedTime)
{
    struct Case
    {
        double bpm;
        int division;
        size_t samples;
    };
    for (const Case& c :
         {Case{120.0, 10, 24000}, Case{90.0, 7, 16000}, Case{150.0, 4, 4800}, Case{0.0, 0, 9000}})
    {
        Echo echo;
        echo.prepare({rate, 512});
        std::vector<float> send(c.samples + 2000, 0.0f);
        send[0] = 1.0f;
        const auto out = runEcho(echo, digital(c.bpm, c.division, 0.0f), send, send);
        EXPECT_EQ(argMax(out.left), c.samples) << c.bpm;
        EXPECT_NEAR(out.left[c.samples], 1.0f, 1e-3f) << c.bpm;
        EXPECT_NEAR(out.right[c.samples], 1.0f, 1e-3f) << c.bpm;
    }
}

TEST(MasterEcho, LongDivisionsAreShortenedToTheLine)
{
    for (const int kind : {echotype::tape, echotype::digital, echotype::bucket, echotype::reverse})
    {
        Echo echo;
        echo.prepare({rate, 512});
        auto s = digital(120.0, 15, 0.0f); // 4 BARS = 8 s
        s.kind = kind;
        std::vector<float> send(512, 0.0f), out(512, 0.0f);
        echo.process(send.data(), send.data(), out.data(), out.data(), 512, s, 1.0f);
        const double line = echo.getLineLength();
        EXPECT_EQ(line, (int)(4 * rate) + 16);
        EXPECT_DOUBLE_EQ(echo.getDelaySamples(), kind == echotype::reverse ? 0.5 * line - 8.0 : line - 8.0);
    }

    Echo echo;
    echo.prepare({rate, 512});
    std::vector<float> send((size_t)echo.getLineLength(), 0.0f);
    send[0] = 1.0f;
    const auto out = runEcho(echo, digital(120.0, 15, 0.0f), send, send);
    EXPECT_EQ(argMax(out.left), (size_t)echo.getLineLength() - 8);
}

TEST(MasterEcho, PingPongAlternatesSides)
{
    Echo echo;
    echo.prepare({rate, 512});
    auto s = digital(150.0, 4, 0.8f); // 4800 samples
    s.pingPong = true;
    std::vector<float> sendL(4800 * 4, 0.0f), sendR(sendL.size(), 0.0f);
    sendL[0] = 1.0f;
    const auto out = runEcho(echo, s, sendL, sendR);

    EXPECT_NEAR(out.left[4800], 0.5f, 1e-4f); // the first repeat: left, at half the send's level
    EXPECT_EQ(out.right[4800], 0.0f);
    for (size_t k = 1; k <= 3; ++k)
    {
        const float l = energyAround(out.left, 4800 * k, 200);
        const float r = energyAround(out.right, 4800 * k, 200);
        if (k % 2 == 1)
            EXPECT_GT(l, 100.0f * r) << "repeat " << k;
        else
            EXPECT_GT(r, 100.0f * l) << "repeat " << k;
    }
}

TEST(MasterEcho, DigitalAtFullFeedbackKeepsItsRepeats)
{
    // A 1 kHz burst well inside the tone: each repeat comes back at (almost) the same level.
    Echo echo;
    echo.prepare({rate, 512});
    std::vector<float> send(4800 * 12, 0.0f);
    for (size_t i = 0; i < 960; ++i)
        send[i] = 0.5f * sine(rate, 1000.0, (long)i);
    const auto out = runEcho(echo, digital(150.0, 4, 1.0f), send, send);
    const double first = sineAmplitude(out.left, 4800 + 100, 4800 + 860);
    const double tenth = sineAmplitude(out.left, 48000 + 100, 48000 + 860);
    EXPECT_NEAR(first, 0.5, 0.01);
    EXPECT_GT(tenth, 0.9 * first);
    EXPECT_LT(tenth, first);
}

TEST(MasterEcho, HighFeedbackStaysBoundedForEveryKind)
{
    for (const int kind : {echotype::tape, echotype::digital, echotype::bucket, echotype::reverse})
    {
        for (const float fb : {1.0f, 1.05f})
        {
            Echo echo;
            echo.prepare({rate, 512});
            auto s = digital(180.0, 7, fb);
            s.kind = kind;
            s.wow = 1.0f;
            s.tone = 0.8f;
            juce::Random noise(7);
            std::vector<float> send((size_t)(6 * rate), 0.0f);
            for (size_t i = 0; i < 24000; ++i)
                send[i] = noise.nextFloat() * 2.0f - 1.0f;
            const auto out = runEcho(echo, s, send, send);
            bool finite = true;
            for (float x : out.left)
                finite = finite && std::isfinite(x);
            EXPECT_TRUE(finite) << kind << " " << fb;
            EXPECT_LT(peakOf(out.left, 0, out.left.size()), 4.0f) << kind << " " << fb;
            EXPECT_LT(peakOf(out.right, 0, out.right.size()), 4.0f) << kind << " " << fb;
        }
    }
}

TEST(MasterEcho, ChangingTheKindEmptiesTheLines)
{
    Echo echo;
    echo.prepare({rate, 512});
    auto s = digital(120.0, 10, 0.9f);
    s.kind = echotype::tape;
    std::vector<float> send(24000 * 2, 0.0f);
    for (size_t i = 0; i < 2000; ++i)
        send[i] = sine(rate, 300.0, (long)i);
    const auto before = runEcho(echo, s, send, send);
    ASSERT_GT(peakOf(before.left, 24000, 48000), 0.1f);

    s.kind = echotype::reverse;
    const std::vector<float> silence(48000 * 3, 0.0f);
    const auto after = runEcho(echo, s, silence, silence);
    EXPECT_EQ(peakOf(after.left, 0, after.left.size()), 0.0f);
    EXPECT_EQ(peakOf(after.right, 0, after.right.size()), 0.0f);
}

TEST(MasterEcho, ReversePlaysTheSendBackwards)
{
    // Two clicks, + then - 100 samples later, come back in the opposite order.
    Echo echo;
    echo.prepare({rate, 512});
    auto s = digital(120.0, 10, 0.0f); // grains of 24000 samples
    s.kind = echotype::reverse;
    std::vector<float> send(24000 * 3, 0.0f);
    send[1000] = 1.0f;
    send[1100] = -1.0f;
    const auto out = runEcho(echo, s, send, send);
    size_t high = 0, low = 0;
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        if (out.left[i] > out.left[high])
            high = i;
        if (out.left[i] < out.left[low])
            low = i;
    }
    EXPECT_GT(out.left[high], 0.3f);
    EXPECT_NEAR((double)low, (double)high - 100.0, 1.0);
}

TEST(MasterEcho, TimeChangesGlideOnTapeAndCrossElsewhere)
{
    for (const int kind : {(int)echotype::tape, (int)echotype::digital, (int)echotype::bucket})
    {
        Echo echo;
        echo.prepare({rate, 512});
        auto s = digital(120.0, 10, 0.0f);
        s.kind = kind;
        std::vector<float> send(512, 0.0f), out(512, 0.0f);
        echo.process(send.data(), send.data(), out.data(), out.data(), 512, s, 1.0f);
        ASSERT_DOUBLE_EQ(echo.getDelaySamples(), 24000.0);
        s.division = 7; // 1/8: 12000 samples
        const int tau = (int)(0.12 * rate);
        for (int done = 0; done < tau; done += 1)
            echo.process(send.data(), send.data(), out.data(), out.data(), 1, s, 1.0f);
        if (kind == echotype::tape)
        {
            // Three poles of 0.12 s in a row: after one time constant e^-1 (1 + 1 + 1/2) of the
            // way is still ahead, and the bend starts without a corner.
            EXPECT_NEAR(echo.getDelaySamples(), 12000.0 + 12000.0 * 2.5 * std::exp(-1.0), 30.0);
        }
        else
        {
            // The new tap is read at once; the old one fades out beside it.
            EXPECT_DOUBLE_EQ(echo.getDelaySamples(), 12000.0) << kind;
        }
    }
}

TEST(MasterEcho, ChainFollowsTheTempoAndRestsWithTheMix)
{
    MasterRig rig;
    rig.tempo = 100.0; // 1/4 = 0.6 s = 28800 samples
    rig.values[pid::echoOn] = 1.0f;
    rig.values[pid::echoMix] = 1.0f;
    rig.values[pid::echoType] = 1.0f;
    rig.values[pid::echoDiv] = 10.0f;
    rig.values[pid::echoFeedback] = 0.9f;
    rig.values[pid::echoPingpong] = 0.0f;
    rig.values[pid::echoTone] = 1.0f;
    rig.run(28800 * 2, [](long i) { return BusFrame{0.0f, 0.0f, i == 0 ? 0.5f : 0.0f, 0.0f}; });
    const size_t latency = (size_t)rig.chain.getLatencySamples();
    EXPECT_EQ(argMax(rig.outL), 28800 + latency);

    // Off: the mix fades, then the echo stands still and its lines keep the tail.
    rig.values[pid::echoOn] = 0.0f;
    rig.silence(48000);
    EXPECT_LE(rig.chain.getEchoMix(), 0.0001f);
    const size_t offEnd = rig.outL.size();
    EXPECT_LT(peakOf(rig.outL, offEnd - 9600, offEnd), 1e-6f);

    rig.values[pid::echoOn] = 1.0f;
    rig.silence(28800 * 2);
    EXPECT_GT(peakOf(rig.outL, offEnd, rig.outL.size()), 0.05f);
    // ...and it comes back through the fade: the first block is much quieter than what follows.
    EXPECT_LT(peakOf(rig.outL, offEnd, offEnd + 480), 0.1f * peakOf(rig.outL, offEnd, rig.outL.size()));
}

TEST(MasterEcho, EveryKindAtHighFeedbackStaysUnderTheCeiling)
{
    for (const int kind : {0, 1, 2, 3})
    {
        MasterRig rig;
        rig.values[pid::echoOn] = 1.0f;
        rig.values[pid::echoMix] = 1.0f;
        rig.values[pid::echoType] = (float)kind;
        rig.values[pid::echoDiv] = 4.0f;
        rig.values[pid::echoFeedback] = 1.05f;
        rig.values[pid::outLevel] = 1.5f;
        rig.run(96000,
                [](long i)
                {
                    const float s = i < 9600 ? 2.0f * sine(rate, 220.0, i) : 0.0f;
                    return BusFrame{s, s, s, s};
                });
        float peak = 0.0f;
        bool finite = true;
        for (size_t i = 0; i < rig.outL.size(); ++i)
        {
            finite = finite && std::isfinite(rig.outL[i]) && std::isfinite(rig.outR[i]);
            peak = std::max(peak, std::max(std::abs(rig.outL[i]), std::abs(rig.outR[i])));
        }
        EXPECT_TRUE(finite) << kind;
        EXPECT_LE(peak, Limiter::threshold + 1.0e-5f) << kind;    // held by the gain, not the clip
        EXPECT_GT(peakOf(rig.outL, 48000, 96000), 0.05f) << kind; // the repeats still sound
    }
}

// The echo reads a stretch of samples before it filters and writes them; cut into blocks of one
// sample, every read comes right before its write, as a sample-by-sample loop does. Both must
// agree for every character, through a tempo change (the delay glides) and with the wobble on,
// and with the reverse grains reading right behind the write.
TEST(MasterEcho, ReadsAheadOfTheWritesAsSampleBySample)
{
    const int n = 24000;
    std::vector<float> sendL((size_t)n), sendR((size_t)n);
    juce::Random rng(77);
    for (int i = 0; i < n; ++i)
    {
        const float burst = i < 3000 || (i > 12000 && i < 12400) ? 1.0f : 0.0f;
        sendL[(size_t)i] = burst * (rng.nextFloat() - 0.5f);
        sendR[(size_t)i] = burst * (rng.nextFloat() - 0.5f);
    }
    for (const int kind : {echotype::tape, echotype::digital, echotype::bucket, echotype::reverse})
        for (const bool pingPong : {false, true})
        {
            Echo::Settings s = digital(240.0, 6, 0.8f);
            s.kind = kind;
            s.wow = 0.7f;
            s.tone = 0.4f;
            s.pingPong = pingPong;
            Echo whole, single;
            whole.prepare({rate, 512});
            single.prepare({rate, 512});
            std::vector<float> a[2], b[2];
            for (auto* v : {&a[0], &a[1], &b[0], &b[1]})
                v->assign((size_t)n, 0.0f);
            for (int start = 0; start < n; start += 500)
            {
                s.tempo = start < n / 2 ? 240.0 : 170.0;
                const int count = std::min(500, n - start);
                whole.process(sendL.data() + start, sendR.data() + start, a[0].data() + start,
                              a[1].data() + start, count, s, 1.0f);
                for (int i = start; i < start + count; ++i)
                    single.process(sendL.data() + i, sendR.data() + i, b[0].data() + i, b[1].data() + i, 1, s,
                                   1.0f);
            }
            float worst = 0.0f, loudest = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < (size_t)n; ++i)
                {
                    worst = std::max(worst, std::abs(a[ch][i] - b[ch][i]));
                    loudest = std::max(loudest, std::abs(b[ch][i]));
                }
            EXPECT_GT(loudest, 0.05f) << "kind " << kind;
            // A held delay steps its taps along instead of working each one out afresh, so the
            // last bit of a fraction may differ; anything read out of order differs by far more.
            EXPECT_LT(worst, 1.0e-6f) << "kind " << kind << " ping pong " << pingPong;
        }
}

// A new kind takes over lines a long echo has filled with loud repeats. At 96 kHz in blocks of 64
// they are emptied over many blocks, and not one old sample may be heard meanwhile, whatever the new
// kind reads first: a tap far behind the writes, or backward grains over the whole line. Afterwards
// the new kind repeats what it is sent.
TEST(MasterEcho, ANewKindNeverHearsWhatTheOldOneLeftInTheLines)
{
    constexpr double hiRate = 96000.0;
    const int switches[][2] = {{echotype::digital, echotype::tape},
                               {echotype::digital, echotype::bucket},
                               {echotype::digital, echotype::reverse},
                               {echotype::reverse, echotype::digital}};
    for (const auto& [from, to] : switches)
    {
        SCOPED_TRACE(std::string(echotype::names[(size_t)from]) + " to " + echotype::names[(size_t)to]);
        MasterRig rig(hiRate, 64);
        rig.values[pid::echoOn] = 1.0f;
        rig.values[pid::echoMix] = 1.0f;
        rig.values[pid::echoType] = (float)from;
        rig.values[pid::echoDiv] = 13.0f; // 1 BAR: 2 s at 120, grains reaching over the whole line
        rig.values[pid::echoFeedback] = 0.95f;
        rig.values[pid::echoPingpong] = 0.0f;
        rig.values[pid::echoTone] = 1.0f;
        // Noise for longer than the line: every sample of both lines is loud.
        juce::Random noise(7);
        rig.run((int)(4.5 * hiRate),
                [&](long)
                {
                    const float x = noise.nextFloat() - 0.5f;
                    return BusFrame{0.0f, 0.0f, x, x};
                });
        ASSERT_GT(peakOf(rig.outL, rig.outL.size() - 9600, rig.outL.size()), 0.1f);

        rig.values[pid::echoType] = (float)to;
        const size_t asked = rig.outL.size();
        // The old kind's own repeats fade out first; the block after that takes the new kind.
        while (rig.chain.getEchoKind() != to && rig.outL.size() < asked + (size_t)hiRate)
            rig.silence(64);
        ASSERT_EQ(rig.chain.getEchoKind(), to);
        const size_t taken = rig.outL.size() - 64 + (size_t)rig.chain.getLatencySamples();
        rig.silence((int)(4.5 * hiRate));
        // The output's DC blocker lets the old repeats' offset die away over the first 0.15 s; old
        // noise read back would be a hundred times louder, and last as long as the lines are.
        const size_t settled = taken + (size_t)(0.2 * hiRate);
        for (const auto* out : {&rig.outL, &rig.outR})
        {
            EXPECT_LE(peakOf(*out, taken, settled), 0.01f);
            EXPECT_LE(peakOf(*out, settled, out->size()), 1.0e-6f);
        }

        const long burst = (long)rig.outL.size();
        rig.run((int)(4.5 * hiRate),
                [&](long i)
                {
                    const float x = i - burst < 2000 ? 0.5f * sine(hiRate, 300.0, i - burst) : 0.0f;
                    return BusFrame{0.0f, 0.0f, x, x};
                });
        EXPECT_GT(peakOf(rig.outL, (size_t)burst, rig.outL.size()), 0.05f);
    }
}

// While the old lines are emptied the new kind's fade stays shut, so what it is sent enters the
// emptied lines from silence: its first repeats rise as smoothly as the tone itself moves.
TEST(MasterEcho, ANewKindFillsTheEmptiedLinesWithoutAStep)
{
    constexpr double hiRate = 96000.0;
    MasterRig rig(hiRate, 64);
    rig.values[pid::echoOn] = 1.0f;
    rig.values[pid::echoMix] = 1.0f;
    rig.values[pid::echoType] = (float)echotype::digital;
    rig.values[pid::echoDiv] = 10.0f; // 1/4: 0.5 s at 120
    rig.values[pid::echoFeedback] = 0.0f;
    rig.values[pid::echoWow] = 0.0f;
    rig.values[pid::echoPingpong] = 0.0f;
    rig.values[pid::echoTone] = 1.0f;
    const auto tone = [&](long i)
    {
        const float x = 0.5f * sine(hiRate, 200.0, i);
        return BusFrame{0.0f, 0.0f, x, x};
    };
    const auto steepest = [&](size_t from, size_t to)
    {
        float most = 0.0f;
        for (size_t i = from + 1; i < to; ++i)
            most = std::max(most, std::abs(rig.outL[i] - rig.outL[i - 1]));
        return most;
    };
    rig.run((int)(4.5 * hiRate), tone); // the whole line written
    const float before = steepest(rig.outL.size() - 9600, rig.outL.size());
    ASSERT_GT(before, 0.001f);

    rig.values[pid::echoType] = (float)echotype::tape;
    const size_t asked = rig.outL.size();
    rig.run((int)(1.5 * hiRate), tone);
    EXPECT_EQ(rig.chain.getEchoKind(), echotype::tape);
    // The new kind's repeats are there...
    EXPECT_GT(peakOf(rig.outL, rig.outL.size() - 9600, rig.outL.size()), 0.3f);
    // ...and nothing on the way moved faster than the tone.
    EXPECT_LE(steepest(asked, rig.outL.size()), 1.2f * before);
}

// The chain asks whether the lines hold anything before it rests; the answer comes from the writes,
// and must see a sample written a whole line ago as well as one just written.
TEST(MasterEcho, KnowsWhetherItsLinesHoldAnything)
{
    Echo echo;
    echo.prepare({rate, 512});
    const auto s = digital(120.0, 10, 0.0f); // without feedback only what is sent is written
    const long line = echo.getLineLength();
    std::vector<float> out(512);
    long at = 0;
    // Sends `value` at sample `when`, silence elsewhere, up to sample `until`.
    const auto runTo = [&](long until, long when, float value)
    {
        std::vector<float> send(512);
        for (; at < until; at += 512)
        {
            const int n = (int)std::min<long>(512, until - at);
            std::fill(send.begin(), send.end(), 0.0f);
            if (when >= at && when < at + n)
                send[(size_t)(when - at)] = value;
            echo.process(send.data(), send.data(), out.data(), out.data(), n, s, 1.0f);
        }
    };
    EXPECT_TRUE(echo.holdsOnlyBelow(Echo::quietMark));

    // A click, read out after 0.5 s, then silence: the filters have long forgotten it just before
    // a line's length, the line has not.
    runTo(line - 1024, 0, 0.5f);
    EXPECT_FALSE(echo.holdsOnlyBelow(Echo::quietMark));
    EXPECT_TRUE(echo.holdsOnlyBelow(0.6f));
    runTo(line + 1024, -1, 0.0f);
    EXPECT_TRUE(echo.holdsOnlyBelow(Echo::quietMark));

    // Under the mark the lines are looked at.
    runTo(at + 1024, at + 10, 1.0e-7f);
    EXPECT_TRUE(echo.holdsOnlyBelow(Echo::quietMark));
    EXPECT_FALSE(echo.holdsOnlyBelow(1.0e-8f));
}
