#include "editor/pool/PoolDisc.h"
#include "editor/pool/PoolSim.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace orvo::kestil::ui;

namespace
{
constexpr int N = PoolSim::size;

/** Six clearly different line colours, so the ink tells which line dropped it. */
PoolColours testColours()
{
    PoolColours c;
    c.lines = {{{1.0f, 0.0f, 0.0f},
                {0.0f, 1.0f, 0.0f},
                {0.0f, 0.0f, 1.0f},
                {1.0f, 1.0f, 0.0f},
                {0.0f, 1.0f, 1.0f},
                {1.0f, 0.0f, 1.0f}}};
    c.well = {0.01f, 0.02f, 0.02f};
    c.text = {0.91f, 0.93f, 0.90f};
    c.accent = {0.37f, 0.85f, 0.71f};
    c.glow = true;
    return c;
}

/** A quiet sound: every line on at its parameter defaults, nothing sounding yet. */
PoolInput quietInput()
{
    PoolInput in;
    for (auto& l : in.lines)
    {
        l.on = 1.0f;
        l.level = 0.5f;
        l.frequency = 220.0f;
        l.ratio = 1.0f;
    }
    return in;
}

std::unique_ptr<PoolSim> makeSim()
{
    auto sim = std::make_unique<PoolSim>();
    sim->setColours(testColours());
    return sim;
}

std::vector<float> copyGrid(const float* g)
{
    return std::vector<float>(g, g + PoolSim::cells);
}

bool sameBits(const std::vector<float>& a, const float* b)
{
    return std::memcmp(a.data(), b, sizeof(float) * a.size()) == 0;
}

int gridIndex(float x, float y)
{
    const int c = std::clamp((int)std::floor((x + 1.0f) * 128.0f), 0, N - 1);
    const int r = std::clamp((int)std::floor((y + 1.0f) * 128.0f), 0, N - 1);
    return r * N + c;
}
} // namespace

TEST(PoolSim, GeneratorsFollowTheirRecurrences)
{
    // The 48-bit generator is the same recurrence as JUCE's Random, which gives an independent
    // reference for a long run; the first draw is worked by hand: (7 * 25214903917 + 11) >> 16.
    PoolRng48 rng48;
    EXPECT_DOUBLE_EQ(rng48.next(), 2693242.0 / 4294967296.0);
    juce::Random reference(7);
    reference.nextInt();
    for (int i = 0; i < 1000; ++i)
    {
        const double u = rng48.next();
        ASSERT_EQ(u, (double)(uint32_t)reference.nextInt() / 4294967296.0) << "draw " << i + 1;
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }

    // 12345 * 1664525 + 1013904223 modulo 2^32, and on.
    PoolRng32 rng32;
    EXPECT_EQ(rng32.next(), 87628868u);
    EXPECT_EQ(rng32.next(), 71072467u);
    EXPECT_EQ(rng32.next(), 2332836374u);
}

TEST(PoolSim, ClickVelocityGrowsTowardTheRimAndStopsBeyondIt)
{
    struct Case
    {
        float d, velocity;
    };
    const Case cases[] = {{0.0f, 0.3f},    {0.5f, 0.65f}, {1.0f, 1.0f}, {1.05f, 1.0f},
                          {1.051f, -1.0f}, {3.0f, -1.0f}, {NAN, -1.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(poolStrikeVelocity(c.d), c.velocity, 1.0e-6f) << "d = " << c.d;
}

TEST(PoolSim, DiscGeometryOfAView)
{
    // A 300 x 200 view: the caption's 14 px off the bottom, 28 px round the disc for the rim
    // letters: 130 across, radius 65, centred at (150, 93).
    const PoolDisc disc{300.0f, 200.0f};
    EXPECT_FLOAT_EQ(disc.diameter(), 130.0f);
    EXPECT_FLOAT_EQ(disc.radius(), 65.0f);

    struct Case
    {
        float mx, my, u, v, stirX, stirY;
    };
    const Case cases[] = {
        {150.0f, 93.0f, 0.0f, 0.0f, 0.5f, 0.5f},                     // centre
        {215.0f, 93.0f, 1.0f, 0.0f, 1.0f, 0.5f},                     // right rim
        {150.0f, 28.0f, 0.0f, -1.0f, 0.5f, 1.0f},                    // top rim: STIR Y at its top
        {85.0f, 158.0f, -1.0f, 1.0f, 0.0f, 0.0f},                    // bottom-left corner of the square
        {0.0f, 300.0f, -150.0f / 65.0f, 207.0f / 65.0f, 0.0f, 0.0f}, // far outside: STIR held at the edges
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR(disc.poolX(c.mx), c.u, 1.0e-5f) << c.mx << "," << c.my;
        EXPECT_NEAR(disc.poolY(c.my), c.v, 1.0e-5f) << c.mx << "," << c.my;
        EXPECT_NEAR(disc.stirX(c.mx), c.stirX, 1.0e-6f) << c.mx << "," << c.my;
        EXPECT_NEAR(disc.stirY(c.my), c.stirY, 1.0e-6f) << c.mx << "," << c.my;
    }

    // The rim letters (20 px out, 16 tall) and the caption stay inside views of any shape.
    const float sizes[][2] = {{496.0f, 496.0f}, {300.0f, 200.0f}, {200.0f, 400.0f}};
    for (const auto& size : sizes)
    {
        const PoolDisc d{size[0], size[1]};
        EXPECT_GE(d.centreY() - d.radius() - 28.0f, 0.0f) << size[0] << " x " << size[1];
        EXPECT_LE(d.centreY() + d.radius() + 28.0f, size[1] - 14.0f) << size[0] << " x " << size[1];
        EXPECT_LE(d.diameter() + 56.0f, size[0]) << size[0] << " x " << size[1];
    }
}

TEST(PoolSim, StrikesLandOnTheirLinesSideOfTheDisc)
{
    // Lines run clockwise from the top: A at the top, D at the bottom, B and C right, E and F left.
    struct Case
    {
        int line;
        int xSign, ySign; // 0: either side
        float leastY;     // how far from the middle row the strike must land
    };
    const Case cases[] = {{0, 0, -1, 0.15f}, {1, 1, -1, 0.0f}, {2, 1, 1, 0.0f},
                          {3, 0, 1, 0.15f},  {4, -1, 1, 0.0f}, {5, -1, -1, 0.0f}};

    for (const auto& c : cases)
    {
        auto sim = makeSim();
        PoolInput in = quietInput();
        sim->step(in); // the view adopts the counters it finds
        const PoolRgb colour = testColours().lines[(size_t)c.line];
        for (int strike = 0; strike < 20; ++strike)
        {
            in.lines[(size_t)c.line].strikes += 1;
            sim->step(in);
            const auto& ripples = sim->strikeRipples();
            const auto newest = std::min_element(ripples.begin(), ripples.end(),
                                                 [](const auto& a, const auto& b) { return a.age < b.age; });
            ASSERT_EQ(newest->line, c.line);
            ASSERT_EQ(newest->age, 0.0f);
            EXPECT_GT(newest->y * (float)c.ySign, c.leastY) << "line " << c.line << " strike " << strike;
            if (c.xSign != 0)
            {
                EXPECT_GT(newest->x * (float)c.xSign, 0.05f) << "line " << c.line << " strike " << strike;
            }

            // The drop went in where the ripple is drawn, with the line's own ink.
            const int at = gridIndex(newest->x, newest->y);
            if (strike == 0)
            {
                EXPECT_LT(sim->height()[at], -0.3f); // still water before: the dip is the drop's
            }
            const float own =
                sim->ink(0)[at] * colour.r + sim->ink(1)[at] * colour.g + sim->ink(2)[at] * colour.b;
            EXPECT_GT(own, 0.8f) << "line " << c.line << " strike " << strike;
        }
        EXPECT_GT(sim->flash(), 0.0f);
    }
}

TEST(PoolSim, CountersSeenWhenTheViewOpensAreNotStruckAgain)
{
    auto sim = makeSim();
    PoolInput in = quietInput();
    in.lines[2].strikes = 5000;
    in.lines[2].grains = 123456;
    sim->step(in);
    for (const auto& s : sim->strikeRipples())
        EXPECT_GT(s.age, 100.0f);
    for (const auto& g : sim->grainRipples())
        EXPECT_GT(g.age, 100.0f);

    // Later grains count, at most ten a frame, also across the counter's wrap.
    struct Case
    {
        uint32_t from, to;
        int expected;
    };
    const Case cases[] = {{100u, 103u, 3}, {100u, 150u, 10}, {0xFFFFFFFEu, 2u, 4}, {100u, 90u, 0}};
    for (const auto& c : cases)
    {
        auto fresh = makeSim();
        PoolInput g = quietInput();
        g.lines[4].grains = c.from;
        fresh->step(g);
        g.lines[4].grains = c.to;
        fresh->step(g);
        const auto& ripples = fresh->grainRipples();
        const int born = (int)std::count_if(ripples.begin(), ripples.end(),
                                            [](const auto& r) { return r.age < 0.02f && r.line == 4; });
        EXPECT_EQ(born, c.expected) << c.from << " -> " << c.to;
        // A counter that went back is taken as the new base: the next grain shows at once.
        g.lines[4].grains = c.to + 1;
        fresh->step(g);
        EXPECT_LT(std::min_element(ripples.begin(), ripples.end(),
                                   [](const auto& a, const auto& b) { return a.age < b.age; })
                      ->age,
                  0.02f);
    }
}

TEST(PoolSim, StillFreezesWaterAndInkWhileRipplesAge)
{
    auto sim = makeSim();
    PoolInput in = quietInput();
    sim->step(in);
    for (int i = 0; i < 30; ++i)
    {
        for (auto& l : in.lines)
        {
            l.peak = 0.3f;
            l.activity = 1.0f;
            l.grains += 2;
        }
        if (i % 5 == 0)
            in.lines[(size_t)(i % 6)].strikes += 1;
        in.outputPeak = 0.4f;
        sim->step(in);
        sim->render(in);
    }
    const float lastStrikeAge = std::min_element(sim->strikeRipples().begin(), sim->strikeRipples().end(),
                                                 [](const auto& a, const auto& b) { return a.age < b.age; })
                                    ->age;
    const auto height = copyGrid(sim->height());
    const auto before = copyGrid(sim->previousHeight());
    const std::vector<float> ink[3] = {copyGrid(sim->ink(0)), copyGrid(sim->ink(1)), copyGrid(sim->ink(2))};
    const auto grains = sim->grainRipples();
    const double time = sim->time();

    in.still = true;
    in.outputPeak = 0.0f; // the halo keeps following the output while frozen
    for (int i = 0; i < 60; ++i)
    {
        in.lines[0].strikes += 1; // the engine keeps striking: the water does not take it
        in.lines[1].grains += 3;
        sim->step(in);
        sim->render(in);
    }
    EXPECT_TRUE(sameBits(height, sim->height()));
    EXPECT_TRUE(sameBits(before, sim->previousHeight()));
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_TRUE(sameBits(ink[ch], sim->ink(ch))) << "ink " << ch;
    EXPECT_EQ(sim->time(), time);
    for (size_t g = 0; g < grains.size(); ++g)
        EXPECT_EQ(sim->grainRipples()[g].age, grains[g].age);

    const float ageNow = std::min_element(sim->strikeRipples().begin(), sim->strikeRipples().end(),
                                          [](const auto& a, const auto& b) { return a.age < b.age; })
                             ->age;
    EXPECT_NEAR(ageNow - lastStrikeAge, 1.0f, 1.0e-3f);
    EXPECT_LT(sim->level(), 0.2f);

    // Let go of STILL and the water moves again.
    in.still = false;
    sim->step(in);
    EXPECT_FALSE(sameBits(height, sim->height()));
}

TEST(PoolSim, DropsStayInsideTheDiscAndInkIsLimited)
{
    struct Case
    {
        float x, y, amount, radius;
        int line;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1.6f, 0.055f, 0},  // a hard strike in the middle
        {0.99f, 0.0f, 2.0f, 0.2f, 1},   // on the rim, wide
        {-1.0f, -1.0f, 2.0f, 0.3f, 2},  // in the corner, outside the disc
        {5.0f, 5.0f, 2.0f, 0.3f, 3},    // far off the grid
        {0.3f, 0.3f, 0.9f, 0.045f, -1}, // clear water from a click
        {0.1f, -0.2f, 1.0f, 0.0f, 9},   // no radius, a line index past F
        {NAN, 0.0f, 1.0f, 0.02f, 0},    // nonsense is ignored
    };
    auto sim = makeSim();
    for (const auto& c : cases)
        for (int repeat = 0; repeat < 40; ++repeat)
            sim->drop(c.x, c.y, c.amount, c.radius, c.line);

    int outsideWritten = 0, masked = 0;
    float maxInk = 0.0f;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
        {
            const int i = r * N + c;
            for (int ch = 0; ch < 3; ++ch)
                maxInk = std::max(maxInk, sim->ink(ch)[i]);
            if (sim->inMask(r, c))
            {
                ++masked;
                continue;
            }
            if (sim->height()[i] != 0.0f || sim->previousHeight()[i] != 0.0f || sim->ink(0)[i] != 0.0f ||
                sim->ink(1)[i] != 0.0f || sim->ink(2)[i] != 0.0f)
                ++outsideWritten;
        }
    EXPECT_EQ(outsideWritten, 0);
    EXPECT_EQ(maxInk, 1.5f); // reached and held
    EXPECT_NEAR((double)masked / (N * N), 3.14159265 * 0.985 * 0.985 / 4.0, 0.005);

    // A clear drop moves the water but leaves no colour.
    auto clear = makeSim();
    clear->drop(0.3f, 0.3f, 0.9f, 0.045f, -1);
    const int at = gridIndex(0.3f, 0.3f);
    EXPECT_NEAR(clear->height()[at], -0.9f, 0.05f);
    EXPECT_EQ(clear->height()[at], clear->previousHeight()[at]);
    EXPECT_EQ(clear->ink(0)[at] + clear->ink(1)[at] + clear->ink(2)[at], 0.0f);

    // The waves carry it outward and never leave the mask either.
    for (int i = 0; i < 300; ++i)
        clear->step(quietInput());
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            if (!clear->inMask(r, c))
            {
                ASSERT_EQ(clear->height()[r * N + c], 0.0f) << r << "," << c;
            }
}

TEST(PoolSim, IdleDropsCarryTheInkOfLinesThatAreOn)
{
    // Only line C (blue in these colours) is on: in silence the idle drops are all its colour.
    auto sim = makeSim();
    PoolInput in = quietInput();
    for (auto& l : in.lines)
        l.on = 0.0f;
    in.lines[2].on = 1.0f;
    for (int i = 0; i < 600; ++i)
        sim->step(in);
    double inkSum[3] = {0, 0, 0};
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < PoolSim::cells; ++i)
            inkSum[ch] += sim->ink(ch)[i];
    EXPECT_GT(inkSum[2], 0.1);
    EXPECT_EQ(inkSum[0], 0.0);
    EXPECT_EQ(inkSum[1], 0.0);
}

TEST(PoolSim, PictureIsARoundPremultipliedImage)
{
    auto sim = makeSim();
    PoolInput in = quietInput();
    for (int i = 0; i < 120; ++i)
    {
        in.lines[0].peak = 0.4f;
        in.lines[0].activity = 1.0f;
        in.outputPeak = 0.5f;
        in.tarnish = 0.5f; // grain noise on
        if (i % 20 == 0)
            in.lines[0].strikes += 1;
        sim->step(in);
    }
    sim->render(in);
    const uint32_t* px = sim->image();
    int opaque = 0;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
        {
            const uint32_t p = px[r * N + c];
            const uint32_t a = p >> 24;
            if (r == 0 || c == 0 || r == N - 1 || c == N - 1)
            {
                ASSERT_EQ(p, 0u) << r << "," << c;
            }
            const float x = ((float)c + 0.5f) / 128.0f - 1.0f, y = ((float)r + 0.5f) / 128.0f - 1.0f;
            if (std::sqrt(x * x + y * y) >= 1.0f)
            {
                ASSERT_EQ(a, 0u) << r << "," << c;
            }
            ASSERT_LE((p >> 16) & 0xFFu, a);
            ASSERT_LE((p >> 8) & 0xFFu, a);
            ASSERT_LE(p & 0xFFu, a);
            opaque += a == 255u ? 1 : 0;
        }
    EXPECT_GT(opaque, 45000);
}

TEST(PoolSim, OnlyAudibleLinesPaintTheirPattern)
{
    struct Case
    {
        float level, activity;
        bool paints;
    };
    // Drawn from level x activity 0.002 up.
    const Case cases[] = {
        {0.0f, 1.0f, false}, {1.0f, 0.0019f, false}, {0.5f, 0.0041f, true}, {0.8f, 1.0f, true}};
    for (const auto& c : cases)
    {
        auto sim = makeSim();
        PoolInput in = quietInput();
        for (int i = 0; i < 10; ++i)
            sim->step(in);
        sim->render(in);
        const auto silent = copyGrid(sim->brightness());
        in.lines[3].level = c.level;
        in.lines[3].activity = c.activity;
        sim->render(in);
        EXPECT_EQ(!sameBits(silent, sim->brightness()), c.paints) << c.level << " x " << c.activity;
    }
}

TEST(PoolSim, TheSkinColoursTheWater)
{
    // Same water, two skins: SPACE's accent light reads greener than ORVO's warm grey.
    PoolColours space = testColours();
    PoolColours orvo = testColours();
    orvo.glow = false;
    orvo.well = {0.075f, 0.071f, 0.067f};
    orvo.text = {0.937f, 0.933f, 0.914f};
    orvo.accent = {0.898f, 0.361f, 0.169f};

    double green[2] = {0, 0}, red[2] = {0, 0};
    int k = 0;
    for (const auto* colours : {&space, &orvo})
    {
        PoolSim sim;
        sim.setColours(*colours);
        PoolInput in = quietInput();
        in.outputPeak = 0.3f;
        for (int i = 0; i < 30; ++i)
            sim.step(in);
        sim.render(in);
        for (int i = 0; i < PoolSim::cells; ++i)
        {
            green[k] += (sim.image()[i] >> 8) & 0xFFu;
            red[k] += (sim.image()[i] >> 16) & 0xFFu;
        }
        ++k;
    }
    EXPECT_GT(green[0] / red[0], green[1] / red[1] + 0.1);
    EXPECT_LT(green[1] / red[1], 1.0);
}
