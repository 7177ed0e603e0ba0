// What the window draws stays inside the room it is given: the field display's lines, the keyboards'
// keys, the line reasons, the small texts at the smallest view.

#include "EditorFixture.h"

#include "editor/pages/FieldPage.h"
#include "editor/controls/Knob.h"
#include "editor/controls/Section.h"
#include "editor/Acknowledgements.h"
#include "editor/EditorSettings.h"
#include "editor/look/Fonts.h"
#include "editor/look/LookAndFeel.h"
#include "editor/look/TextStyles.h"
#include "editor/pages/Keyboard.h"
#include "editor/pages/Lattice.h"
#include "editor/pages/LineStrip.h"
#include "editor/pages/MoveView.h"
#include "editor/pages/LinePage.h"
#include "editor/pages/MotionPage.h"
#include "editor/pages/RingView.h"
#include "editor/pages/SpacePage.h"
#include "editor/pages/ShapeView.h"
#include "editor/pages/PoolPage.h"
#include "params/HelpTexts.h"

#include <map>
#include <set>
#include <typeinfo>

using namespace orvo::kestil;
using namespace orvo::kestil::ui;

namespace
{
template <typename T> void collect(juce::Component& c, std::vector<T*>& found)
{
    if (auto* t = dynamic_cast<T*>(&c))
        found.push_back(t);
    for (auto* child : c.getChildren())
        collect(*child, found);
}

constexpr double viewScales[] = {0.7, 1.0, 1.75};

// Draws as the screen would and keeps the smallest text height it was asked for, in screen pixels.
class TextHeightRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit TextHeightRecorder(const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer(image) {}

    void drawGlyph(int glyph, const juce::AffineTransform& t) override
    {
        const float onScreen =
            getFont().getHeight() * getPhysicalPixelScaleFactor() * std::sqrt(std::abs(t.getDeterminant()));
        smallest = juce::jmin(smallest, onScreen);
        origins.push_back({t.getTranslationX(), t.getTranslationY()});
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph(glyph, t);
    }

    float smallest = 1.0e9f;
    // Where each glyph starts on its baseline, in the painted component's own coordinates.
    std::vector<juce::Point<float>> origins;
};

// Each showing component painted on its own at its real scale, so that a small text names its owner.
void findSmallTexts(juce::Component& c, float minimum, std::map<juce::String, float>& small)
{
    if (!c.isShowing() || c.getWidth() <= 0 || c.getHeight() <= 0)
        return;
    const float scale = juce::Component::getApproximateScaleFactorForComponent(&c);
    juce::Image image(juce::Image::ARGB, juce::roundToInt((float)c.getWidth() * scale) + 1,
                      juce::roundToInt((float)c.getHeight() * scale) + 1, true);
    TextHeightRecorder recorder(image);
    {
        juce::Graphics g(recorder);
        g.addTransform(juce::AffineTransform::scale(scale));
        c.paint(g);
        c.paintOverChildren(g);
    }
    if (recorder.smallest < minimum)
    {
        const auto name = juce::String(typeid(c).name()) + " \"" + c.getName() + c.getTitle() + "\"";
        small[name] = juce::jmin(small.count(name) ? small[name] : 1.0e9f, recorder.smallest);
    }
    for (auto* child : c.getChildren())
        findSmallTexts(*child, minimum, small);
}
} // namespace

// Every lit line keeps a bar and a readable letter inside the plot, however the lines crowd: spread
// out, all in unison, at either end of the axis.
TEST_F(EditorTest, EveryLitLineShowsInsideTheFieldPlotAtEveryScale)
{
    auto& ed = openEditor();
    ed.showPage(2);
    auto& lattice = dynamic_cast<FieldPage&>(ed.getPage(2)).getLattice();

    using Lit = std::vector<std::pair<int, float>>;
    const std::pair<const char*, Lit> cases[] = {
        {"spread", {{0, 110.0f}, {1, 165.0f}, {2, 880.0f}, {3, 220.0f}, {4, 495.0f}, {5, 880.0f}}},
        {"unison", {{0, 220.0f}, {1, 220.0f}, {2, 220.0f}, {3, 220.0f}, {4, 220.0f}, {5, 220.0f}}},
        {"top of the axis",
         {{0, 20000.0f}, {1, 20000.0f}, {2, 19000.0f}, {3, 20000.0f}, {4, 20000.0f}, {5, 20000.0f}}},
        {"bottom of the axis", {{0, 10.0f}, {1, 16.0f}, {2, 16.0f}, {3, 16.0f}, {4, 17.0f}, {5, 16.0f}}},
        {"only the last", {{5, 440.0f}}},
    };
    for (const double scale : viewScales)
    {
        ed.setScale(scale);
        pump(50);
        const int w = lattice.getWidth(), h = lattice.getHeight();
        const int bottom = Lattice::plotBottom(h);
        // The ratio labels take the plot's top 26 pixels.
        const juce::Rectangle<int> plot(0, 86, w, bottom - 86);
        for (const auto& [name, lit] : cases)
        {
            SCOPED_TRACE(juce::String(name) + " at " + juce::String(scale));
            const auto marks = Lattice::lineMarks(lit, w, h);
            ASSERT_EQ(marks.size(), lit.size());
            for (size_t i = 0; i < marks.size(); ++i)
            {
                const auto& m = marks[i];
                EXPECT_EQ(m.line, lit[i].first);
                EXPECT_GE(bottom - m.top, 12) << "line " << m.line << ": its bar is too short to see";
                EXPECT_TRUE(plot.contains(m.letter))
                    << "line " << m.line << " letter " << m.letter.toString();
                for (size_t j = 0; j < i; ++j)
                    EXPECT_FALSE(m.letter.intersects(marks[j].letter))
                        << m.line << " covers " << marks[j].line;
            }
        }
    }
}

// The keyboards of POOL and FIELD (and the LINE page's) use their whole row: the last key ends at the
// right edge and the first one starts the range, with nothing to scroll.
TEST_F(EditorTest, KeyboardsFillTheirRows)
{
    auto& ed = openEditor();
    for (const int page : {0, 1, 2})
    {
        ed.showPage(page);
        std::vector<Keyboard*> keyboards;
        collect(ed.getPage(page), keyboards);
        ASSERT_FALSE(keyboards.empty()) << page;
        for (auto* k : keyboards)
        {
            if (!k->isShowing())
                continue;
            SCOPED_TRACE(page);
            const float end = k->getTotalKeyboardWidth();
            EXPECT_LE(end, (float)k->getWidth());
            EXPECT_GE(end, (float)k->getWidth() - 1.0f);
            EXPECT_EQ(k->getLowestVisibleKey(), k->getRangeStart());
            EXPECT_GE(k->getKeyWidth(), 14.0f);
        }
    }
}

// A section's warning, note or OFF line never runs under its header controls (the FIELD page's KEYS
// note used to sit on the ROOT / STRIKE row), nor into its knobs.
TEST_F(EditorTest, SectionTextsKeepClearOfTheirHeaderControls)
{
    auto& ed = openEditor();
    int checked = 0;
    for (int page = 0; page < 5; ++page)
    {
        ed.showPage(page);
        std::vector<Section*> sections;
        collect(ed.getPage(page), sections);
        for (auto* s : sections)
        {
            juce::StringArray texts{"OFF  (SETTINGS KEPT)"};
            if (s->noteFunction)
                texts.add(s->noteFunction());
            if (s->warningFunction)
                texts.add(s->warningFunction());
            for (const auto& text : texts)
            {
                if (text.isEmpty())
                    continue;
                SCOPED_TRACE(s->getTitle() + ": " + text);
                const auto row = s->textRow(text);
                const auto drawn =
                    row.withWidth(juce::jmin(row.getWidth(), type::note().getStringWidth(text)));
                ++checked;
                for (auto* child : s->getChildren())
                {
                    if (child->isVisible() && child != s->getLamp() && dynamic_cast<Knob*>(child) == nullptr)
                    {
                        EXPECT_FALSE(drawn.intersects(child->getBounds())) << child->getBounds().toString();
                    }
                }
                for (const auto& knob : s->getKnobs())
                {
                    if (knob->isVisible())
                    {
                        EXPECT_LE(row.getBottom(), knob->getY());
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 20);
}

// Every reason the line diagnostics can give is readable whole in a POOL strip at the window's own
// size: one line, unsqueezed, inside the row under the names.
TEST(LineStripReasons, EveryReasonFitsItsBox)
{
    const auto strip = PoolPage::layout(952, 552).strips[0];
    const auto box = LineStrip::reasonBox(strip.getWidth(), strip.getHeight());
    ASSERT_GT(LineStrip::namesRowHeight(strip.getHeight()), 0);
    EXPECT_GE(box.getY(), LineStrip::namesRowHeight(strip.getHeight()) - 1);
    EXPECT_LE(box.getBottom(), strip.getHeight());
    EXPECT_GE((float)box.getHeight(), LineStrip::reasonFont().getHeight());

    // Each reason brought about on line F (or the leader named), so that the texts are the real ones.
    constexpr float keys = 1.0f, euclid = 2.0f, follow = 3.0f, lp24 = 1.0f, hp24 = 5.0f, pulse = 1.0f;
    const int f = 5;
    struct Case
    {
        std::vector<std::pair<int, float>> changes;
        LineWhyView view;
    };
    std::vector<Case> cases = {
        {{{lineParam(f, slot::level), 0.0f}}, {}},
        {{}, {true, 0.0f, 0}},
        {{{lineParam(f, slot::play), keys}, {pid::keysMode, 3.0f}}, {}},
        {{{lineParam(f, slot::play), keys}}, {}},
        {{{lineParam(f, slot::sustain), 0.0f}}, {}},
        {{{lineParam(f, slot::play), euclid}, {lineParam(f, slot::pulses), 0.0f}}, {}},
        {{{lineParam(f, slot::play), follow}, {lineParam(f, slot::follow), (float)f}}, {}},
        {{{lineParam(f, slot::filter), lp24}, {lineParam(f, slot::cutoff), 20.0f}}, {}},
        {{{lineParam(f, slot::filter), hp24}, {lineParam(f, slot::cutoff), 19000.0f}}, {}},
        {{{lineParam(f, slot::source), pulse}, {lineParam(f, slot::charC), 1.0f}}, {}},
    };
    for (int leader = 0; leader < f; ++leader)
    {
        const std::pair<int, float> follows[] = {{lineParam(f, slot::play), follow},
                                                 {lineParam(f, slot::follow), (float)leader}};
        cases.push_back({{follows[0], follows[1], {lineParam(leader, slot::on), 0.0f}}, {}});
        cases.push_back({{follows[0],
                          follows[1],
                          {lineParam(leader, slot::on), 1.0f},
                          {lineParam(leader, slot::play), keys}},
                         {}});
    }

    std::set<juce::String> reasons;
    for (const auto& c : cases)
    {
        auto values = getDefaultValues();
        values[(size_t)lineParam(f, slot::on)] = 1.0f;
        values[(size_t)lineParam(f, slot::play)] = 0.0f;
        values[(size_t)lineParam(f, slot::sustain)] = 0.5f;
        values[(size_t)lineParam(f, slot::filter)] = 0.0f;
        for (const auto& [index, v] : c.changes)
            values[(size_t)index] = v;
        const auto why = lineWhy(values, f, c.view);
        ASSERT_TRUE(why.isNotEmpty()) << reasons.size();
        reasons.insert(why);
    }
    EXPECT_EQ(reasons.size(), 10u + 2u * 5u);
    for (const auto& why : reasons)
        EXPECT_LE(LineStrip::reasonFont().getStringWidthFloat(why), (float)box.getWidth()) << why;
}

// At the smallest view every text the window draws (labels, values, hints, titles, the pool's letters
// and caption, the docks) is at least eight screen pixels high, in both skins.
TEST_F(EditorTest, NoTextUnderEightPixelsAtTheSmallestView)
{
    auto& ed = openEditor();
    ed.setScale(EditorSettings::minScale);
    // A section turned off shows its OFF line; a euclid line shows its ring's numbers.
    processor->setValues(
        []
        {
            auto values = getDefaultValues();
            values[(size_t)lineParam(1, slot::on)] = 0.0f;
            values[(size_t)lineParam(0, slot::play)] = 2.0f;
            return values;
        }(),
        "test");
    pump(100);
    for (const auto skin : {Skin::space, Skin::orvo})
    {
        ed.applySkin(skin);
        std::vector<Acknowledgements*> thanks;
        collect(ed, thanks);
        ASSERT_EQ(thanks.size(), 1u);
        for (int page = 0; page <= OrvoKestilEditor::numPages + 1; ++page)
        {
            if (page == OrvoKestilEditor::numPages)
            {
                // The docks over the last page.
                ed.toggleRandomDock();
                ed.toggleHistory();
            }
            else if (page > OrvoKestilEditor::numPages)
                thanks[0]->open();
            else
                ed.showPage(page);
            pump(60);
            SCOPED_TRACE(juce::String(skin == Skin::space ? "SPACE" : "ORVO") + " page " +
                         juce::String(page));
            std::map<juce::String, float> small;
            findSmallTexts(ed, 8.0f - 1.0e-3f, small);
            for (const auto& [who, height] : small)
                ADD_FAILURE() << who << ": text " << height << " px high";
        }
        ed.toggleRandomDock();
        ed.toggleHistory();
        thanks[0]->setVisible(false);
        pump(60);
    }
}

// The preset arrows stand inside their field, one at either end alike; the tab names keep the same
// space between them, clear of HUSH and of each other, in both skins.
TEST_F(EditorTest, PresetArrowsAndTabNamesSitEvenly)
{
    auto& ed = openEditor();
    std::vector<juce::TextButton*> buttons;
    collect(ed.getContent(), buttons);
    juce::TextButton *previous = nullptr, *next = nullptr;
    for (auto* b : buttons)
    {
        if (b->getButtonText() == "<")
            previous = b;
        if (b->getButtonText() == ">")
            next = b;
    }
    ASSERT_TRUE(previous != nullptr && next != nullptr);
    for (const auto skin : {Skin::space, Skin::orvo})
    {
        ed.applySkin(skin);
        SCOPED_TRACE(skin == Skin::space ? "SPACE" : "ORVO");
        const auto field = ed.presetField();
        EXPECT_TRUE(field.contains(previous->getBounds().withHeight(1)));
        EXPECT_TRUE(field.contains(next->getBounds().withHeight(1)));
        EXPECT_EQ(previous->getX() - field.getX(), field.getRight() - next->getRight());
        EXPECT_EQ(previous->getWidth(), next->getWidth());

        const auto names = LookAndFeel::tabFont();
        float end = (float)ed.getHushKey().getRight();
        float narrowest = 1.0e9f, widest = 0.0f;
        for (int i = 0; i < OrvoKestilEditor::numPages; ++i)
        {
            const auto& tab = ed.getTab(i);
            const float width = names.getStringWidthFloat(tab.getButtonText());
            const float start = tab.getBounds().toFloat().getCentreX() - width / 2.0f;
            EXPECT_LE(width, (float)tab.getWidth()) << tab.getButtonText();
            if (i > 0)
            {
                narrowest = juce::jmin(narrowest, start - end);
                widest = juce::jmax(widest, start - end);
            }
            else
                EXPECT_GE(start - end, 8.0f) << "the first tab crowds HUSH";
            end = start + width;
        }
        EXPECT_LE(end, 990.0f);
        EXPECT_GE(narrowest, 14.0f);
        EXPECT_LE(widest - narrowest, 2.0f);
    }
}

// A section's title stops before its header controls in both skins: the display face runs wide, and
// "RATIO SET" used to run under the LOAD key.
TEST_F(EditorTest, SectionTitlesStopBeforeTheirHeaderControls)
{
    auto& ed = openEditor();
    int checked = 0;
    for (const auto skin : {Skin::space, Skin::orvo})
    {
        ed.applySkin(skin);
        for (int page = 0; page < OrvoKestilEditor::numPages; ++page)
        {
            ed.showPage(page);
            pump(30);
            std::vector<Section*> sections;
            collect(ed.getPage(page), sections);
            for (auto* s : sections)
            {
                SCOPED_TRACE(s->getTitle());
                juce::Image image(juce::Image::ARGB, s->getWidth(), s->getHeight(), true);
                TextHeightRecorder recorder(image);
                {
                    juce::Graphics g(recorder);
                    s->paint(g);
                }
                for (auto* child : s->getChildren())
                {
                    const auto box = child->getBounds().toFloat();
                    if (!child->isVisible() || child == s->getLamp() || box.getY() >= 32.0f ||
                        box.getBottom() <= 10.0f)
                        continue;
                    for (const auto& o : recorder.origins)
                        if (o.y <= 32.0f)
                        {
                            EXPECT_FALSE(o.x >= box.getX() && o.x < box.getRight())
                                << "a letter at " << o.toString() << " under " << box.toString();
                        }
                }
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 30);
}

namespace
{
// Pixels a view drew outside its field (its outline's own half pixel and smoothing allowed).
int pixelsOutside(juce::Component& view, juce::Rectangle<float> field)
{
    juce::Image image(juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    {
        juce::Graphics g(image);
        view.paint(g);
    }
    juce::Path allowed;
    allowed.addRoundedRectangle(field.expanded(1.0f), LookAndFeel::fieldRadius(field) + 1.0f);
    int outside = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 8 && !allowed.contains((float)x + 0.5f, (float)y + 0.5f))
                ++outside;
    return outside;
}
} // namespace

// The envelope view and the movers' paths stay inside their fields in both skins, also where they run
// into a corner: a steep attack from the bottom left, a mover swinging full at either end.
TEST_F(EditorTest, ViewsDrawOnlyInsideTheirFields)
{
    auto values = getDefaultValues();
    values[(size_t)lineParam(0, slot::attack)] = 0.0f;
    values[(size_t)lineParam(0, slot::sustain)] = 1.0f;
    values[(size_t)lineParam(0, slot::release)] = 0.0f;
    processor->setValues(values, "test");
    auto& ed = openEditor();
    std::vector<ShapeView*> shapes;
    std::vector<MoveView*> moves;
    collect(ed.getPage(1), shapes);
    collect(ed.getPage(3), moves);
    ASSERT_FALSE(shapes.empty());
    ASSERT_FALSE(moves.empty());
    for (int i = 0; i < MoveView::ringSize; ++i)
        moves[0]->push(i % 2 == 0 ? 1.0f : -1.0f);
    for (const auto skin : {Skin::space, Skin::orvo})
    {
        ed.applySkin(skin);
        SCOPED_TRACE(skin == Skin::space ? "SPACE" : "ORVO");
        EXPECT_EQ(pixelsOutside(*shapes[0], shapes[0]->field()), 0);
        EXPECT_EQ(pixelsOutside(*moves[0], moves[0]->field()), 0);
    }
}

// The EUCLID ring keeps every step a dot of its own, up to 32 steps all sounding at full level.
TEST_F(EditorTest, EuclidStepsNeverTouch)
{
    auto& ed = openEditor();
    ed.showPage(1);
    std::vector<RingView*> rings;
    collect(ed.getPage(1), rings);
    ASSERT_FALSE(rings.empty());
    auto& ring = *rings[0];
    const int w = ring.getWidth(), h = ring.getHeight();
    const auto centre = (RingView::stepPoint(0, 4, w, h) + RingView::stepPoint(2, 4, w, h)) / 2.0f;
    const float radius = centre.getDistanceFrom(RingView::stepPoint(0, 4, w, h));
    for (const int n : {8, 16, 24, 32})
    {
        auto values = getDefaultValues();
        values[(size_t)lineParam(0, slot::play)] = 2.0f;
        values[(size_t)lineParam(0, slot::steps)] = (float)n;
        values[(size_t)lineParam(0, slot::pulses)] = (float)n;
        processor->setValues(values, "test");
        juce::Image image(juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g(image);
            ring.paint(g);
        }
        // Dots drawn on the ring (the count in the middle left out), counted as separate blobs.
        std::vector<int> seen((size_t)(w * h), 0);
        auto inked = [&](int x, int y)
        {
            return x >= 0 && y >= 0 && x < w && y < h && image.getPixelAt(x, y).getAlpha() > 96 &&
                   juce::Point<float>((float)x + 0.5f, (float)y + 0.5f).getDistanceFrom(centre) >
                       radius / 2.0f;
        };
        int blobs = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                if (!inked(x, y) || seen[(size_t)(y * w + x)])
                    continue;
                ++blobs;
                std::vector<juce::Point<int>> todo{{x, y}};
                seen[(size_t)(y * w + x)] = 1;
                while (!todo.empty())
                {
                    const auto q = todo.back();
                    todo.pop_back();
                    for (const auto& d : {juce::Point<int>(1, 0), {-1, 0}, {0, 1}, {0, -1}})
                    {
                        const auto r = q + d;
                        if (inked(r.x, r.y) && !seen[(size_t)(r.y * w + r.x)])
                        {
                            seen[(size_t)(r.y * w + r.x)] = 1;
                            todo.push_back(r);
                        }
                    }
                }
            }
        EXPECT_EQ(blobs, n) << n << " steps";
    }
}

// The knobs of one row on the SPACE page (SUB, AIR, EQ) are one size: the EQ's six used to be smaller.
TEST_F(EditorTest, KnobsOfTheSpacePagesTopRowAreOneSize)
{
    auto& ed = openEditor();
    ed.showPage(4);
    auto& page = dynamic_cast<SpacePage&>(ed.getPage(4));
    std::set<int> sizes;
    for (auto* section : {&page.getSection(0), &page.getSection(1), &page.getSection(6)})
    {
        ASSERT_EQ(section->getY(), 0) << section->getTitle();
        for (const auto& knob : section->getKnobs())
            sizes.insert(knob->slider.getWidth());
    }
    EXPECT_EQ(sizes.size(), 1u) << *sizes.begin() << " .. " << *sizes.rbegin();
}

// What a value says without its label: OCTAVE with its sign, every matrix AMOUNT beside its slider.
TEST_F(EditorTest, OctaveAndMatrixAmountsShowTheirValues)
{
    auto& ed = openEditor();
    auto& line = dynamic_cast<LinePage&>(ed.getPage(1));
    Knob* octave = nullptr;
    for (const auto& knob : line.getPanel(0).place->getKnobs())
        if (knob->getIndex() == lineParam(0, slot::octave))
            octave = knob.get();
    ASSERT_NE(octave, nullptr);
    for (const auto& [value, text] :
         {std::pair<float, const char*>{2.0f, "OCTAVE +2"}, {0.0f, "OCTAVE 0"}, {-3.0f, "OCTAVE -3"}})
    {
        auto values = getDefaultValues();
        values[(size_t)lineParam(0, slot::octave)] = value;
        processor->setValues(values, "test");
        EXPECT_EQ(octave->valueText(), text);
    }

    ed.showPage(3);
    auto& motion = dynamic_cast<MotionPage&>(ed.getPage(3));
    pump(120);
    juce::Image image(juce::Image::ARGB, motion.getWidth(), motion.getHeight(), true);
    TextHeightRecorder recorder(image);
    {
        juce::Graphics g(recorder);
        motion.paint(g);
    }
    for (int k = 0; k < MotionPage::numSlots; ++k)
    {
        const auto s = motion.getSlot(k).amount.getBounds().toFloat();
        int letters = 0;
        for (const auto& o : recorder.origins)
            letters += o.x > s.getRight() && o.y > s.getY() && o.y < s.getBottom() ? 1 : 0;
        EXPECT_GE(letters, 2) << "slot " << k << " shows no amount";
    }
}

// The HISTORY list's scroll bar takes the skin's colours, not JUCE's stock blue.
TEST_F(EditorTest, ScrollBarsFollowTheSkin)
{
    auto& ed = openEditor();
    ed.toggleHistory();
    ASSERT_NE(ed.getHistoryPanel(), nullptr);
    auto& bar = ed.getHistoryPanel()->getList().getVerticalScrollBar();
    const auto stock = juce::LookAndFeel_V4().findColour(juce::ScrollBar::thumbColourId);
    std::set<juce::uint32> thumbs;
    for (const auto skin : {Skin::space, Skin::orvo})
    {
        ed.applySkin(skin);
        const auto thumb = bar.findColour(juce::ScrollBar::thumbColourId);
        EXPECT_NE(thumb, stock);
        thumbs.insert(thumb.getARGB());
    }
    EXPECT_EQ(thumbs.size(), 2u);
}

// A roll's caption, however many parts it names, shows whole in its row: the reassurance goes to a
// second line instead of falling to an ellipsis.
TEST_F(EditorTest, RollCaptionShowsWhole)
{
    auto& ed = openEditor();
    ed.toggleRandomDock();
    auto* dock = ed.getRandomDock();
    ASSERT_NE(dock, nullptr);
    dock->setOriginal(true, false); // as after a roll: ORIGINAL beside CLOSE and ROLL
    const juce::String cases[] = {
        "ECHO + SPACE   (ROOT, LEVELS, ON / OFF AND THE KEYS NEVER CHANGE)",
        "FIELD + LINES + SHAPE + FILTER + TIME   (ROOT, LEVELS, ON / OFF AND THE KEYS NEVER CHANGE)",
        "FIELD + LINES + SHAPE + FILTER + TIME + SURFACE + SUB + ECHO + SPACE + AIR + MOTION + BREAK + BOWL"
        "   (ROOT, LEVELS, ON / OFF AND THE KEYS NEVER CHANGE)",
    };
    for (const auto& caption : cases)
    {
        dock->caption = caption;
        juce::Image image(juce::Image::ARGB, dock->getWidth(), dock->getHeight(), true);
        TextHeightRecorder recorder(image);
        {
            juce::Graphics g(recorder);
            dock->paint(g);
        }
        const auto row =
            RandomDock::layOut(dock->getWidth(), dock->getHeight(), dock->getNumChips(), {}, true)
                .caption.toFloat();
        int drawn = 0;
        for (const auto& o : recorder.origins)
            drawn += o.y > row.getY() && o.y <= row.getBottom() && o.x < row.getRight() ? 1 : 0;
        EXPECT_EQ(drawn, caption.removeCharacters(" ").length()) << caption;
    }
}

// An open dock stands over the pool's column only: the LINES section, its strips and their letters
// stay in sight at every view size.
TEST_F(EditorTest, OpenDocksLeaveTheLineStripsInSight)
{
    auto& ed = openEditor();
    auto& pool = static_cast<PoolPage&>(ed.getPage(0));
    for (const double scale : viewScales)
    {
        ed.setScale(scale);
        pump(20);
        for (const bool reset : {false, true})
        {
            SCOPED_TRACE((reset ? "RESET at " : "RANDOM at ") + juce::String(scale));
            reset ? ed.toggleResetPanel() : ed.toggleRandomDock();
            auto* dock = reset ? ed.getResetPanel() : ed.getRandomDock();
            ASSERT_NE(dock, nullptr);
            ASSERT_EQ(dock->getParentComponent(), pool.getParentComponent());
            const auto lines = pool.getLines().getBounds() + pool.getPosition();
            // The sections' own gap between the dock's edge and the LINES frame.
            EXPECT_LE(dock->getRight() + 8, lines.getX()) << dock->getBounds().toString();
            // Where it grew, it grew upward: its bottom stays on the pages' bottom edge.
            EXPECT_EQ(dock->getBottom(), pool.getBottom());
            for (int i = 0; i < dock->getNumChips(); ++i)
                EXPECT_TRUE(dock->getLocalBounds().contains(dock->getChip(i).getBounds()));
            reset ? ed.toggleResetPanel() : ed.toggleRandomDock();
            pump(5);
        }
    }
}
