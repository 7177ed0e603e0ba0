// What the window draws stays inside the room it is given: the field display's lines, the keyboards'
// keys, the line reasons, the small texts at the smallest view.

#include "EditorFixture.h"

#include "editor/pages/FieldPage.h"
#include "editor/controls/Knob.h"
#include "editor/controls/Section.h"
#include "editor/look/Fonts.h"
#include "editor/pages/Keyboard.h"
#include "editor/pages/Lattice.h"
#include "editor/pages/LineStrip.h"
#include "editor/pages/PoolPage.h"
#include "params/HelpTexts.h"

#include <set>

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
                    row.withWidth(juce::jmin(row.getWidth(), font(11.0f).getStringWidth(text)));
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
