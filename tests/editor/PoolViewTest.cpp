#include "EditorFixture.h"

#include "editor/pool/Pool.h"

using namespace orvo::kestil;
using namespace orvo::kestil::ui;

namespace
{
const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;

constexpr float side = 324.0f;

/** A pool on the POOL page, owned by the test. */
std::unique_ptr<Pool> addPool(OrvoKestilEditor& ed, OrvoKestilProcessor& p)
{
    auto pool = std::make_unique<Pool>(p);
    ed.getPage(0).addAndMakeVisible(*pool);
    pool->setBounds(0, 0, (int)side, (int)side);
    return pool;
}

float normalised(OrvoKestilProcessor& p, int index)
{
    return p.params[(size_t)index]->getValue();
}
} // namespace

// A click strikes every line that is on, harder toward the rim; just outside the rim still counts.
TEST_F(EditorTest, PoolClickAsksForAStrikeByDistanceFromTheCentre)
{
    auto& ed = openEditor();
    ed.showPage(0);
    auto owned = addPool(ed, *processor);
    auto& pool = *owned;
    const juce::Point<float> centre{pool.disc().centreX(), pool.disc().centreY()};
    const float radius = pool.disc().radius();
    struct Case
    {
        juce::Point<float> offset; // in radii
        float velocity;            // -1: no strike asked for
    };
    const Case cases[] = {{{0.0f, 0.0f}, 0.3f},    {{0.5f, 0.0f}, 0.65f},  {{0.0f, -1.0f}, 1.0f},
                          {{-1.049f, 0.0f}, 1.0f}, {{1.06f, 0.0f}, -1.0f}, {{0.76f, 0.76f}, -1.0f}};
    for (const auto& c : cases)
    {
        processor->engine.pendingStrike.store(-1.0f);
        click(pool, centre + c.offset * radius);
        EXPECT_NEAR(processor->engine.pendingStrike.load(), c.velocity, 1.0e-4f)
            << c.offset.x << ", " << c.offset.y;
    }
    // A right-click belongs to the window's menus and strikes nothing.
    processor->engine.pendingStrike.store(-1.0f);
    click(pool, centre, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ(processor->engine.pendingStrike.load(), -1.0f);
}

// A short wobble of the hand is a click; past 5 pixels it stirs the two STIR targets (SPREAD
// across, DISTANCE up) as one gesture, one undo step.
TEST_F(EditorTest, PoolDragStirsItsTargetsOnlyPastFivePixels)
{
    auto& ed = openEditor();
    ed.showPage(0);
    auto owned = addPool(ed, *processor);
    auto& pool = *owned;
    const juce::Point<float> centre{pool.disc().centreX(), pool.disc().centreY()};
    const float across = pool.disc().diameter();
    const float spreadBefore = normalised(*processor, pid::spread);
    const float distanceBefore = normalised(*processor, pid::surfDistance);
    pump(200);
    const int stepsBefore = undoSteps();

    press(pool, centre, left);
    move(pool, centre + juce::Point<float>(3.0f, -3.0f), left); // 4.2 px from the press
    release(pool, centre + juce::Point<float>(3.0f, -3.0f));
    pump(300);
    EXPECT_EQ(normalised(*processor, pid::spread), spreadBefore);
    EXPECT_EQ(normalised(*processor, pid::surfDistance), distanceBefore);
    EXPECT_EQ(undoSteps(), stepsBefore);

    // Across the disc's square: 70 % of the way from its left edge, 60 % up from its bottom.
    const juce::Point<float> to = centre + juce::Point<float>(0.2f, -0.1f) * across;
    press(pool, centre, left);
    move(pool, centre + juce::Point<float>(6.0f, 0.0f), left);
    EXPECT_TRUE(pool.isDragging());
    move(pool, to, left);
    release(pool, to);
    pump(700);
    EXPECT_FALSE(pool.isDragging());
    EXPECT_NEAR(normalised(*processor, pid::spread), 0.7f, 1.0e-3f);
    EXPECT_NEAR(normalised(*processor, pid::surfDistance), 0.6f, 1.0e-3f);
    EXPECT_EQ(undoSteps(), stepsBefore + 1);

    processor->undoManager.undo();
    EXPECT_NEAR(normalised(*processor, pid::spread), spreadBefore, 1.0e-6f);
    EXPECT_NEAR(normalised(*processor, pid::surfDistance), distanceBefore, 1.0e-6f);
}

// The STIR targets follow their choices; anything unknown moves SPREAD.
TEST_F(EditorTest, PoolStirTargetsMapToTheirParameters)
{
    struct Case
    {
        float choice;
        int parameter;
    };
    const Case cases[] = {{0.0f, pid::spread},      {1.0f, pid::surfBeat},     {2.0f, pid::surfDensity},
                          {3.0f, pid::surfTarnish}, {4.0f, pid::surfDistance}, {5.0f, pid::root},
                          {6.0f, pid::spread},      {-1.0f, pid::spread}};
    for (const auto& c : cases)
        EXPECT_EQ(Pool::stirParameter(c.choice), c.parameter) << c.choice;
}

// Hidden, the water waits; painted while hidden (a snapshot), it first runs two seconds so the
// picture is not empty, then one frame per paint.
TEST_F(EditorTest, PoolAdvancesOnlyWhileShowing)
{
    Pool pool(*processor);
    pool.setBounds(0, 0, (int)side, (int)side);
    pump(200);
    EXPECT_EQ(pool.simulation().stepCount(), 0);

    juce::Image image(juce::Image::ARGB, (int)side, (int)side, true);
    {
        juce::Graphics g(image);
        pool.paintEntireComponent(g, false);
    }
    EXPECT_EQ(pool.simulation().stepCount(), 120);
    const auto middle = image.getPixelAt((int)pool.disc().centreX(), (int)pool.disc().centreY());
    EXPECT_EQ(middle.getAlpha(), 255);
    {
        juce::Graphics g(image);
        pool.paintEntireComponent(g, false);
    }
    EXPECT_EQ(pool.simulation().stepCount(), 121);
    pump(200);
    EXPECT_EQ(pool.simulation().stepCount(), 121);
}

// The caption's root: one decimal below 100 Hz, whole hertz from there up (never JUCE's six digits).
TEST(PoolCaption, RootIsWholeHertzFromAHundredUp)
{
    const std::pair<float, const char*> cases[] = {
        {146.832f, "JUST  |  ROOT 147 Hz"}, {110.0f, "JUST  |  ROOT 110 Hz"},
        {999.7f, "JUST  |  ROOT 1000 Hz"},  {55.0f, "JUST  |  ROOT 55.0 Hz"},
        {99.94f, "JUST  |  ROOT 99.9 Hz"},  {99.96f, "JUST  |  ROOT 100 Hz"},
        {16.35f, "JUST  |  ROOT 16.4 Hz"},  {4186.0f, "JUST  |  ROOT 4186 Hz"},
    };
    for (const auto& [root, text] : cases)
        EXPECT_EQ(Pool::captionText(ratioset::just, root, false), juce::String(text)) << root;
    EXPECT_EQ(Pool::captionText(ratioset::just, 146.832f, true), "JUST  |  ROOT 147 Hz  |  STILL");
    EXPECT_EQ(Pool::captionText(99, 220.0f, false), Pool::captionText(ratioset::count - 1, 220.0f, false));
}
