#include "EditorFixture.h"

#include "editor/controls/KeySlider.h"
#include "editor/pages/LinePage.h"
#include "editor/pages/PoolPage.h"
#include "params/HelpTexts.h"

#include <set>

using namespace orvo::kestil;
using namespace orvo::kestil::ui;

namespace
{
const juce::ModifierKeys shift(juce::ModifierKeys::shiftModifier);

/** What a test calls a focusable component: a bound control by its parameter's id, anything else by
    the first word of its name ("<", "preset", "RANDOM", "POOL" ...). */
juce::String describe(juce::Component* c)
{
    if (c == nullptr)
        return "(nothing)";
    if (dynamic_cast<TitleKey*>(c) != nullptr)
        return "title";
    if (auto* strip = dynamic_cast<LineStrip*>(c))
        return "strip " + juce::String(strip->getLine());
    if (auto* slider = dynamic_cast<KeySlider*>(c))
        return getParamSpec(slider->getParamIndex()).id;
    if (const int param = paramIndexOf(*c); param >= 0)
        return getParamSpec(param).id;
    return c->getName().initialSectionNotContaining(" :");
}

juce::String idOf(int index)
{
    return getParamSpec(index).id;
}

const juce::StringArray headerOrder{"title", "<",    "preset",  ">",     "SAVE", "RANDOM",
                                    "UNDO",  "REDO", "HISTORY", "RESET", "MIDI", "skin",
                                    "hush",  "POOL", "LINE",    "FIELD", "MOVE", "SPACE"};

/** The component the keyboard works on for a bound control: a knob's slider, or the control itself. */
juce::Component& keyTarget(juce::Component& control)
{
    if (auto* knob = dynamic_cast<Knob*>(&control))
        return knob->slider;
    return control;
}

void findBound(juce::Component& root, std::vector<juce::Component*>& out, bool showingOnly)
{
    for (auto* child : root.getChildren())
    {
        if (paramIndexOf(*child) >= 0 && (!showingOnly || child->isShowing()))
            out.push_back(child);
        findBound(*child, out, showingOnly);
    }
}
} // namespace

class KeyboardTest : public EditorTest
{
protected:
    bool key(int keyCode, juce::ModifierKeys mods = {})
    {
        return EditorTest::key(juce::KeyPress(keyCode, mods, 0));
    }

    juce::Component* focused() const { return juce::Component::getCurrentlyFocusedComponent(); }

    /** Tab (or shift-Tab) from outside the window until the walk comes back to where it began. */
    juce::StringArray walk(bool forwards)
    {
        juce::Component::unfocusAllComponents();
        const auto mods = forwards ? juce::ModifierKeys() : shift;
        key(juce::KeyPress::tabKey, mods);
        auto* first = focused();
        juce::StringArray names;
        for (auto* c = first; c != nullptr && names.size() < 200;)
        {
            names.add(describe(c));
            key(juce::KeyPress::tabKey, mods);
            c = focused();
            if (c == first)
                break;
        }
        if (!forwards)
        {
            juce::StringArray reversed;
            for (int i = names.size(); --i >= 0;)
                reversed.add(names[i]);
            return reversed;
        }
        return names;
    }

    /** LINE's page showing line L, its timers run once and settled: where the knob tests start. */
    LinePage& showLinePage(int L)
    {
        auto& page = static_cast<LinePage&>(editor->getPage(1));
        page.showLine(L);
        editor->showPage(1);
        editor->runTimerOnce();
        pump(50);
        return page;
    }

    void expectWalk(const juce::StringArray& expected)
    {
        const auto forwards = walk(true);
        EXPECT_EQ(forwards.joinIntoString(" "), expected.joinIntoString(" "));
        // shift-Tab goes the same way back, starting from the last control.
        const auto backwards = walk(false);
        EXPECT_EQ(backwards.joinIntoString(" "), expected.joinIntoString(" "));
    }
};

// Tab walks the header keys as they stand, the tabs, then the POOL page: STILL, the six surface knobs
// row by row, the six line strips each followed by its lamp; then it wraps to the first key.
TEST_F(KeyboardTest, TabWalksThePoolPageInReadingOrder)
{
    auto& ed = openEditor();
    ed.showPage(0);
    pump(50);
    auto expected = headerOrder;
    for (int index : {pid::still, pid::root, pid::spread, pid::surfBeat, pid::surfDensity, pid::surfTarnish,
                      pid::surfDistance})
        expected.add(idOf(index));
    for (int L = 0; L < kNumLines; ++L)
    {
        expected.add("strip " + juce::String(L));
        expected.add(idOf(lineParam(L, slot::on)));
    }
    expectWalk(expected);
}

// RETURN on a line strip opens that line on the LINE page, RETURN on the title the thank-you page:
// the keyboard's way to every line and to the credits.
TEST_F(KeyboardTest, ReturnOpensALineFromItsStripAndTheTitlesPage)
{
    auto& ed = openEditor();
    auto& pool = static_cast<PoolPage&>(ed.getPage(0));
    auto& strip = pool.getStrip(3);
    strip.grabKeyboardFocus();
    ASSERT_EQ(focused(), &strip);
    EXPECT_TRUE(key(juce::KeyPress::returnKey));
    EXPECT_EQ(ed.getPageIndex(), 1);
    EXPECT_EQ(static_cast<LinePage&>(ed.getPage(1)).getLine(), 3);
    auto* handler = strip.getAccessibilityHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getTitle(), "LINE D");

    // A tab answers RETURN as a click (JUCE's own key for buttons, a moment later).
    ed.getTab(2).grabKeyboardFocus();
    EXPECT_TRUE(key(juce::KeyPress::returnKey));
    pump(50);
    EXPECT_EQ(ed.getPageIndex(), 2);

    juce::Component::unfocusAllComponents();
    key(juce::KeyPress::tabKey);
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(describe(focused()), "title");
    EXPECT_TRUE(key(juce::KeyPress::returnKey));
    EXPECT_TRUE(ed.isAcknowledgementsShowing());
    auto* page = focused();
    EXPECT_TRUE(key(juce::KeyPress::tabKey)); // nothing behind the page takes the focus
    EXPECT_EQ(focused(), page);
    EXPECT_TRUE(key(juce::KeyPress::escapeKey));
    EXPECT_FALSE(ed.isAcknowledgementsShowing());
}

// On the LINE page: the line lamps of the tab strip, then the shown line's sections row by row, each
// from its lamp and header controls to its knobs. Hidden lines and the controls its play mode hides
// are skipped.
TEST_F(KeyboardTest, TabWalksTheLinePageInReadingOrder)
{
    auto& ed = openEditor();
    const int L = 1;
    setValue(lineParam(L, slot::play), 2.0f); // EUCLID: rate, STEPS, PULSES, ROTATE, CHANCE
    showLinePage(L);

    auto expected = headerOrder;
    for (int line = 0; line < kNumLines; ++line)
        expected.add(idOf(lineParam(line, slot::on)));
    for (int s :
         {slot::on,     slot::source, slot::charA,  slot::charB, slot::charC,    slot::level,    slot::pan,
          slot::twin,   slot::split,  slot::lock,   slot::ratio, slot::octave,   slot::detune,   slot::beat,
          slot::hz,     slot::curve,  slot::attack, slot::decay, slot::sustain,  slot::release,  slot::filter,
          slot::cutoff, slot::track,  slot::reso,   slot::drive, slot::env,      slot::play,     slot::rate,
          slot::steps,  slot::pulses, slot::rotate, slot::prob,  slot::echoSend, slot::spaceSend})
        expected.add(idOf(lineParam(L, s)));
    expected.add(idOf(pid::aBowlSend + L));
    expectWalk(expected);

    // FOLLOW shows the follow chip between the play row and the rate chip, and drops STEPS and PULSES.
    setValue(lineParam(L, slot::play), 3.0f);
    ed.runTimerOnce();
    const auto walked = walk(true);
    const int play = walked.indexOf(idOf(lineParam(L, slot::play)));
    ASSERT_GE(play, 0);
    EXPECT_EQ(walked[play + 1], idOf(lineParam(L, slot::follow)));
    EXPECT_EQ(walked[play + 2], idOf(lineParam(L, slot::rate)));
    EXPECT_EQ(walked[play + 3], idOf(lineParam(L, slot::rotate)));
    EXPECT_FALSE(walked.contains(idOf(lineParam(L, slot::steps))));
}

// An arrow moves the focused knob one step (a hundredth of its travel, a thousandth with shift), each
// press its own undo step named as a drag names it; the knob shows its value while the ring is on it.
TEST_F(KeyboardTest, ArrowsStepAFocusedKnobAsNamedUndoSteps)
{
    auto& ed = openEditor();
    const int L = 1;
    const int cutoff = lineParam(L, slot::cutoff);
    auto& page = showLinePage(L);
    ASSERT_NEAR(value(cutoff), 4000.0f, 0.01f);
    auto& knob = *page.getPanel(L).knob(cutoff);
    auto& slider = knob.slider;

    // Walk to it with Tab, as a keyboard player would.
    juce::Component::unfocusAllComponents();
    for (int i = 0; i < 80 && focused() != &slider; ++i)
        key(juce::KeyPress::tabKey);
    ASSERT_EQ(focused(), &slider);
    pump(50);
    EXPECT_EQ(ed.getFocusRing().getTarget(), &slider);
    EXPECT_EQ(knob.currentText(), knob.valueText());

    auto* param = processor->params[(size_t)cutoff];
    struct Case
    {
        int key;
        juce::ModifierKeys mods;
        double travel;
    };
    const juce::String name = getParamSpec(cutoff).name.toUpperCase();
    for (const auto& c :
         {Case{juce::KeyPress::upKey, {}, 0.01}, Case{juce::KeyPress::rightKey, {}, 0.01},
          Case{juce::KeyPress::downKey, shift, -0.001}, Case{juce::KeyPress::leftKey, {}, -0.01}})
    {
        SCOPED_TRACE(c.travel);
        const double before = slider.valueToProportionOfLength(value(cutoff));
        const auto beforeText = param->getCurrentValueAsText();
        const int steps = undoSteps();
        EXPECT_TRUE(key(c.key, c.mods));
        EXPECT_NEAR(slider.valueToProportionOfLength(value(cutoff)) - before, c.travel, 1e-4);
        const auto afterText = param->getCurrentValueAsText();
        EXPECT_NE(afterText, beforeText);
        // What the knob and assistive tools show is the parameter's value text.
        EXPECT_EQ(knob.currentText(), afterText);
        auto* handler = slider.getAccessibilityHandler();
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->getValueInterface()->getCurrentValueAsString(), afterText);
        EXPECT_EQ(undoSteps(), steps + 1);
        EXPECT_EQ(visibleLabel(processor->undoManager.getUndoDescription()),
                  name + "  " + beforeText + " > " + afterText);
    }

    // Shortcuts with command pass on to the window; the knob stays.
    const float held = value(cutoff);
    key(juce::KeyPress::upKey, juce::ModifierKeys(juce::ModifierKeys::commandModifier));
    EXPECT_EQ(value(cutoff), held);

    // Undo goes back one press at a time.
    processor->undoManager.undo();
    processor->undoManager.undo();
    processor->undoManager.undo();
    processor->undoManager.undo();
    EXPECT_NEAR(value(cutoff), 4000.0f, 0.01f);

    // A mouse press takes the ring away and the knob shows its label again.
    click(ed.getContent(), {500.0f, 630.0f});
    pump(50);
    EXPECT_EQ(ed.getFocusRing().getTarget(), nullptr);
    EXPECT_EQ(knob.currentText(), knob.getShownLabel());
}

// Whole-number knobs step by one unit, shift or not, and stop at their ends.
TEST_F(KeyboardTest, SteppedKnobsMoveByWholeUnitsAndStopAtTheEnds)
{
    auto& ed = openEditor();
    const int L = 0;
    const int steps = lineParam(L, slot::steps);
    setValue(lineParam(L, slot::play), 2.0f);
    auto& page = static_cast<LinePage&>(ed.getPage(1));
    ed.showPage(1);
    ed.runTimerOnce();
    auto& slider = page.getPanel(L).knob(steps)->slider;
    slider.grabKeyboardFocus();
    ASSERT_EQ(focused(), &slider);
    const auto& row = getParamSpec(steps);
    setValue(steps, row.maxValue - 1.0f);
    EXPECT_TRUE(key(juce::KeyPress::upKey, shift));
    EXPECT_EQ(value(steps), row.maxValue);
    const int undo = undoSteps();
    EXPECT_TRUE(key(juce::KeyPress::upKey)); // at the end: used, but nothing recorded
    EXPECT_EQ(value(steps), row.maxValue);
    EXPECT_EQ(undoSteps(), undo);
    EXPECT_TRUE(key(juce::KeyPress::downKey));
    EXPECT_EQ(value(steps), row.maxValue - 1.0f);
}

// Chips, segmented rows, pills and lamps from the keyboard: arrows step a choice, RETURN flips a
// switch or opens a chip's menu; every change is one undo step named after its parameter.
TEST_F(KeyboardTest, ChoicesAndSwitchesAnswerArrowsAndReturn)
{
    auto& ed = openEditor();
    auto& page = static_cast<LinePage&>(ed.getPage(1));
    ed.showPage(1);
    ed.runTimerOnce();
    auto& panel = page.getPanel(0);

    Segmented* curve = nullptr;
    Chip* filter = nullptr;
    Pill* twin = nullptr;
    std::vector<juce::Component*> bound;
    findBound(page, bound, true);
    for (auto* c : bound)
    {
        const int index = paramIndexOf(*c);
        if (index == lineParam(0, slot::curve))
            curve = dynamic_cast<Segmented*>(c);
        else if (index == lineParam(0, slot::filter))
            filter = dynamic_cast<Chip*>(c);
        else if (index == lineParam(0, slot::twin))
            twin = dynamic_cast<Pill*>(c);
    }
    ASSERT_NE(curve, nullptr);
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(twin, nullptr);
    auto* lamp = panel.source->getLamp();
    ASSERT_NE(lamp, nullptr);

    struct Case
    {
        juce::Component* control;
        int index;
        int key;
        float from, to;
    };
    const int curveIndex = lineParam(0, slot::curve), filterIndex = lineParam(0, slot::filter);
    const int twinIndex = lineParam(0, slot::twin), onIndex = lineParam(0, slot::on);
    setValue(curveIndex, 1.0f);
    setValue(filterIndex, 1.0f);
    setValue(twinIndex, 0.0f);
    setValue(onIndex, 1.0f);
    ASSERT_EQ(curve->getNumChoices(), 2);
    for (const auto& c : {Case{curve, curveIndex, juce::KeyPress::leftKey, 1.0f, 0.0f},
                          Case{curve, curveIndex, juce::KeyPress::upKey, 0.0f, 1.0f},
                          Case{filter, filterIndex, juce::KeyPress::downKey, 1.0f, 0.0f},
                          Case{twin, twinIndex, juce::KeyPress::returnKey, 0.0f, 1.0f},
                          Case{lamp, onIndex, juce::KeyPress::returnKey, 1.0f, 0.0f},
                          Case{&ed.getHushKey(), pid::hush, juce::KeyPress::returnKey, 0.0f, 1.0f}})
    {
        SCOPED_TRACE(describe(c.control));
        c.control->grabKeyboardFocus();
        ASSERT_EQ(focused(), c.control);
        ASSERT_EQ(value(c.index), c.from);
        const int steps = undoSteps();
        const auto before = processor->params[(size_t)c.index]->getCurrentValueAsText();
        EXPECT_TRUE(key(c.key));
        EXPECT_EQ(value(c.index), c.to);
        EXPECT_EQ(undoSteps(), steps + 1);
        EXPECT_EQ(visibleLabel(processor->undoManager.getUndoDescription()),
                  getParamSpec(c.index).name.toUpperCase() + "  " + before + " > " +
                      processor->params[(size_t)c.index]->getCurrentValueAsText());
    }

    // RETURN on a chip opens its menu and changes nothing yet.
    filter->grabKeyboardFocus();
    EXPECT_TRUE(key(juce::KeyPress::returnKey));
    EXPECT_EQ(value(filterIndex), 0.0f);
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    // ESC on a focused control still reaches the window (here: back to POOL).
    EXPECT_TRUE(key(juce::KeyPress::escapeKey));
    EXPECT_EQ(ed.getPageIndex(), 0);
}

// Every bound control of every page, every line and every play mode tells assistive tools its
// parameter's name, its help and the text it shows for its value.
TEST_F(KeyboardTest, EveryControlCarriesItsNameHelpAndValueText)
{
    auto& ed = openEditor();
    std::set<juce::Component*> checked;
    auto checkShowing = [&]
    {
        std::vector<juce::Component*> bound;
        findBound(ed.getContent(), bound, true);
        for (auto* control : bound)
        {
            const int index = paramIndexOf(*control);
            SCOPED_TRACE(idOf(index));
            auto& target = keyTarget(*control);
            EXPECT_TRUE(target.getWantsKeyboardFocus());
            auto* handler = target.getAccessibilityHandler();
            ASSERT_NE(handler, nullptr);
            EXPECT_TRUE(handler->getTitle().isNotEmpty());
            EXPECT_EQ(handler->getTitle(), getParamSpec(index).name);

            auto help = getHelp(index);
            auto* knob = dynamic_cast<Knob*>(control);
            if (knob != nullptr && knob->tooltipFunction) // the CHARACTER knobs: the source's own help
                help = knob->tooltipFunction();
            EXPECT_TRUE(help.isNotEmpty());
            EXPECT_EQ(handler->getHelp(), help);

            auto* param = processor->params[(size_t)index];
            juce::String shown = param->getCurrentValueAsText();
            if (knob != nullptr && knob->valueFunction)
                shown = knob->valueFunction();
            else if (knob != nullptr && getParamSpec(index).kind == ParamKind::Int &&
                     getParamSpec(index).unit.isNotEmpty())
                shown << " " << getParamSpec(index).unit;
            else if (auto* choice = dynamic_cast<ChoiceControl*>(control))
                shown = choice->choiceText(choice->getCurrent());
            auto* valueInterface = handler->getValueInterface();
            ASSERT_NE(valueInterface, nullptr);
            EXPECT_TRUE(valueInterface->getCurrentValueAsString().isNotEmpty());
            EXPECT_EQ(valueInterface->getCurrentValueAsString(), shown);
            checked.insert(control);
        }
    };

    for (int p : {0, 2, 3, 4})
    {
        ed.showPage(p);
        ed.runTimerOnce();
        checkShowing();
    }
    // The BOWL's HZ knob shows while the bowl is not tuned to the field.
    ed.showPage(2);
    setValue(pid::bowlTuned, isOn(value(pid::bowlTuned)) ? 0.0f : 1.0f);
    ed.runTimerOnce();
    checkShowing();
    ed.showPage(1);
    for (int L = 0; L < kNumLines; ++L)
    {
        ed.getPage(1).showLine(L);
        for (int play = 0; play < 4; ++play)
        {
            setValue(lineParam(L, slot::play), (float)play);
            ed.runTimerOnce();
            checkShowing();
        }
    }

    // Nothing bound was left out: every control in the window was shown and checked at least once.
    std::vector<juce::Component*> all;
    findBound(ed.getContent(), all, false);
    for (auto* control : all)
        EXPECT_EQ(checked.count(control), 1u) << describe(control);
    EXPECT_GT(checked.size(), 250u);
}

// A value set by an assistive tool is one named undo step too.
TEST_F(KeyboardTest, AssistiveToolsSetValuesAsNamedSteps)
{
    auto& ed = openEditor();
    auto& page = static_cast<PoolPage&>(ed.getPage(0));
    auto* spread = page.getSurface().getKnobs()[1].get();
    ASSERT_EQ(spread->getIndex(), pid::spread);
    auto* handler = spread->slider.getAccessibilityHandler();
    ASSERT_NE(handler, nullptr);
    const int steps = undoSteps();
    handler->getValueInterface()->setValue(0.5);
    EXPECT_NEAR(value(pid::spread), 0.5f, 1e-4f);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_TRUE(visibleLabel(processor->undoManager.getUndoDescription())
                    .startsWith(getParamSpec(pid::spread).name.toUpperCase() + "  "));
}

// A held arrow repeats its press many times a second; the hold is one gesture and so one named undo
// step, from where it started to where it stopped. Letting go ends it; another step in between (a
// change elsewhere) starts a new one.
TEST_F(KeyboardTest, AHeldArrowIsOneNamedUndoStep)
{
    auto& ed = openEditor();
    const int L = 1;
    const int cutoff = lineParam(L, slot::cutoff);
    auto& page = showLinePage(L);
    auto& slider = page.getPanel(L).knob(cutoff)->slider;
    slider.grabKeyboardFocus();
    ASSERT_EQ(focused(), &slider);

    auto* param = processor->params[(size_t)cutoff];
    const auto letGo = [this] { editor->getPeer()->handleKeyUpOrDown(false); };
    const auto hold = [this](int keyCode, int repeats)
    {
        for (int i = 0; i < repeats; ++i)
        {
            key(keyCode);
            pump(40); // the system's repeat rate, letting the window's timers run in between
        }
    };

    const int steps = undoSteps();
    const double start = slider.valueToProportionOfLength(value(cutoff));
    const auto startText = param->getCurrentValueAsText();
    hold(juce::KeyPress::upKey, 12);
    EXPECT_NEAR(slider.valueToProportionOfLength(value(cutoff)) - start, 0.12, 1e-4);
    EXPECT_EQ(undoSteps(), steps + 1);
    const juce::String name = getParamSpec(cutoff).name.toUpperCase();
    EXPECT_EQ(visibleLabel(processor->undoManager.getUndoDescription()),
              name + "  " + startText + " > " + param->getCurrentValueAsText());
    letGo();

    // A second hold after letting go is a step of its own.
    hold(juce::KeyPress::upKey, 3);
    letGo();
    EXPECT_EQ(undoSteps(), steps + 2);

    // A change elsewhere during a hold: the repeats after it make a new step, not a part of that one.
    hold(juce::KeyPress::downKey, 2);
    ed.beginGesture();
    setValue(pid::glide, 0.5f);
    ed.endGesture();
    pump(40);
    const int between = undoSteps();
    hold(juce::KeyPress::downKey, 2);
    letGo();
    EXPECT_EQ(undoSteps(), between + 1);

    // Undo takes each step back whole: the first hold goes back in one.
    for (int i = undoSteps(); i > steps + 1; --i)
        processor->undoManager.undo();
    processor->undoManager.undo();
    EXPECT_NEAR(slider.valueToProportionOfLength(value(cutoff)), start, 1e-4);
    EXPECT_EQ(undoSteps(), steps);
}
