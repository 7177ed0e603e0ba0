/*
 * Tests for the editor's controls (knobs, sections, segmented rows, chips, the MIDI menu, the HUSH
 * key and the parameter collector), mostly driven by mouse events sent through the window's peer.
 * Each control goes on a Section kept by the POOL page, so it belongs to the open editor. Checks
 * read parameter values, the undo manager's step count and step names, and the editor's gesture
 * count. flush() writes pending values into the state before steps are counted, and pump() lets
 * queued messages run before the checks.
 */
#include "EditorFixture.h"

#include "sound/ResetParts.h"

using namespace orvo::kestil;
using namespace orvo::kestil::ui;

namespace
{
/** One section on the POOL page, sized like a page's row of knobs. */
Section& addSection(OrvoKestilEditor& ed, OrvoKestilProcessor& p, const juce::String& title,
                    const juce::String& resetPart = {}, int lamp = -1)
{
    // keep is handed the unique_ptr, so the page owns the section; the raw pointer it returns is
    // what the tests hold as a reference.
    auto* section = ed.getPage(0).keep(std::make_unique<Section>(p, title, resetPart, lamp));
    // A fixed size, the same in every test, so the centre points the tests click on do not depend
    // on the page's own layout.
    section->setBounds(0, 0, 600, 180);
    return *section;
}

const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
// Right button alone: the popup click.
const juce::ModifierKeys right = juce::ModifierKeys::rightButtonModifier;
// Control with the left button, which the popup test expects to behave exactly like a right-click.
const juce::ModifierKeys ctrlLeft(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
} // namespace

// A drag is one undo step named after what it changed: the parameter, both values.
TEST_F(EditorTest, KnobDragNamesItsUndoStepFromTheParameterAndBothValues)
{
    auto& ed = openEditor();
    const int cutoff = lineParam(0, slot::cutoff);
    // The drag distance below is computed from 4000, so the test stops here if the default is
    // anything else.
    ASSERT_NEAR(value(cutoff), 4000.0f, 0.01f);
    auto& knob = *addSection(ed, *processor, "FILTER").addKnob(cutoff, "CUTOFF");
    auto& slider = knob.slider;

    // The rotary drag covers the whole range in 220 pixels, up and right raising the value.
    const double travel =
        (slider.valueToProportionOfLength(4000.0) - slider.valueToProportionOfLength(2000.0)) * 220.0;
    // The travel above is the proportion gap between 4000 and 2000 times the 220-pixel range; a
    // gap of 0.1 gives 22 pixels, moved downwards so the value falls.
    const auto centre = slider.getLocalBounds().toFloat().getCentre();
    const int before = undoSteps();
    press(slider, centre, left);
    // Ten moves of a tenth of the travel each, so the slider sees a drag rather than one jump.
    for (int i = 1; i <= 10; ++i)
        move(slider, centre + juce::Point<float>(0.0f, (float)(travel * i / 10.0)), left);
    release(slider, centre + juce::Point<float>(0.0f, (float)travel));
    // Waits long enough for the gesture to end and its undo step to be named before the checks.
    pump(700);

    // 2 Hz of slack for the rounding of a pixel-quantised drag.
    EXPECT_NEAR(value(cutoff), 2000.0f, 2.0f);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(visibleLabel(processor->undoManager.getUndoDescription()), "A CUTOFF  4.00 kHz > 2.00 kHz");
    processor->undoManager.undo();
    EXPECT_NEAR(value(cutoff), 4000.0f, 0.01f);
}

// A right-click (or control-click) on a learnable control asks about MIDI and changes nothing: no
// value, no undo transaction, no gesture.
TEST_F(EditorTest, PopupClickOnAKnobOpensItsMidiMenuAndNeverMovesIt)
{
    auto& ed = openEditor();
    const int level = lineParam(1, slot::level);
    auto& knob = *addSection(ed, *processor, "LEVEL").addKnob(level, "LEVEL");
    const float start = value(level);
    // The same press, drag and release is run once with each popup modifier set.
    for (const auto mods : {right, ctrlLeft})
    {
        const int gestures = ed.getGestureCount();
        const int steps = undoSteps();
        const auto centre = knob.slider.getLocalBounds().toFloat().getCentre();
        press(knob.slider, centre, mods);
        // An 80-pixel move upwards, which as a left drag would raise the value.
        move(knob.slider, centre + juce::Point<float>(0.0f, -80.0f), mods);
        release(knob.slider, centre + juce::Point<float>(0.0f, -80.0f), mods.withoutMouseButtons());
        pump(400);
        EXPECT_EQ(value(level), start);
        EXPECT_EQ(ed.getGestureCount(), gestures);
        EXPECT_EQ(undoSteps(), steps);
        // dismissAllActiveMenus returns true only when a menu was dismissed, which proves one was
        // open; it also leaves none behind for the next pass.
        EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus()); // the MIDI learn menu was showing
    }
}

TEST_F(EditorTest, MidiMenuArmsForgetsAndCancelsLearn)
{
    const int target = lineParam(2, slot::reso);
    // Links the slot for channel 3, CC 21 by storing target + 1; the FORGET row below names
    // exactly that channel and controller.
    processor->midiMap->links[(size_t)orvo::MidiMap::slotOf(3, 21)].store(target + 1);
    juce::String said;
    const Say say = [&said](const juce::String& text) { said = text; };
    const auto description = processor->describeMidiTarget(target);

    juce::StringArray items;
    for (const auto& item : itemsOf(buildMidiMenu(*processor, target)))
        items.add(item.text);
    const juce::StringArray expected{description + "  |  MIDI",
                                     "MIDI LEARN  -  then move a knob or fader on your controller",
                                     "FORGET MIDI  (CC 21, channel 3)"};
    EXPECT_EQ(items, expected);

    // Menu results: 1 arms learn for the target; cancel (3) is run only after arming, since the
    // cancel item is offered only while learning.
    runMidiMenuResult(*processor, target, description, 1, say);
    EXPECT_EQ(processor->midiMap->learnTarget.load(), target);
    EXPECT_EQ(said, "MIDI LEARN  |  " + description + "  |  MOVE A KNOB OR FADER ON YOUR CONTROLLER");
    bool cancelShown = false;
    for (const auto& item : itemsOf(buildMidiMenu(*processor, target)))
        cancelShown = cancelShown || item.text == "CANCEL MIDI LEARN";
    EXPECT_TRUE(cancelShown);

    runMidiMenuResult(*processor, target, description, 3, say);
    EXPECT_EQ(processor->midiMap->learnTarget.load(), -1);
    EXPECT_EQ(said, "MIDI LEARN  |  CANCELLED");

    // Forget (2) is run last and removes the one link stored above, leaving the map empty.
    runMidiMenuResult(*processor, target, description, 2, say);
    EXPECT_TRUE(processor->midiMap->getLinks().empty());
    EXPECT_EQ(said, "MIDI  |  " + description + "  |  FORGOTTEN");
}

TEST_F(EditorTest, DoubleClickReturnsAKnobToItsDefaultInOneUndoStep)
{
    auto& ed = openEditor();
    const int drive = lineParam(0, slot::drive);
    const float def = getParamSpec(drive).defaultValue;
    auto values = processor->getCurrentValues();
    // Halfway between default and maximum: with a default of 0 and a maximum of 1 the drive
    // becomes 0.5.
    values[(size_t)drive] = def + 0.5f * (getParamSpec(drive).maxValue - def);
    // Set as its own named step before counting, so the double-click's step can be told apart.
    processor->setValues(values, "SET UP");
    flush();
    const float moved = value(drive);
    ASSERT_NE(moved, def);

    auto& knob = *addSection(ed, *processor, "FILTER").addKnob(drive, "DRIVE");
    const int steps = undoSteps();
    const auto centre = knob.slider.getLocalBounds().toFloat().getCentre();
    // Each sent event advances the fixture's clock by 20 ms, so the second click lands 40 ms after
    // the first, inside double-click time.
    click(knob.slider, centre);
    click(knob.slider, centre);
    pump(700);
    EXPECT_NEAR(value(drive), def, 1e-5f);
    EXPECT_EQ(undoSteps(), steps + 1);
    processor->undoManager.undo();
    EXPECT_NEAR(value(drive), moved, 1e-5f);
}

TEST_F(EditorTest, BipolarRangesDrawFromTheMiddle)
{
    auto& ed = openEditor();
    auto& section = addSection(ed, *processor, "FIELD");
    EXPECT_TRUE(isBipolar(section.addKnob(pid::spread, "SPREAD")->slider));
    EXPECT_FALSE(isBipolar(section.addKnob(pid::root, "ROOT")->slider));
}

// A section sends back exactly what it shows (or exactly its named part), each once, in one step.
TEST_F(EditorTest, SectionResetTouchesExactlyItsOwnParameters)
{
    auto& ed = openEditor();
    const int cutoff = lineParam(0, slot::cutoff), reso = lineParam(0, slot::reso),
              filter = lineParam(0, slot::filter);
    auto& section = addSection(ed, *processor, "FILTER");
    section.addKnob(cutoff, "CUTOFF");
    section.addKnob(reso, "RESO");
    section.addHeader<Chip>(filter);
    // The same parameter a second time; the expected list has it once, so duplicates must
    // collapse.
    section.addKnob(cutoff, "CUTOFF AGAIN");

    juce::Array<int> expected{cutoff, reso, filter};
    // Sorted before comparing because only the set of parameters matters here, not their order.
    auto got = section.resetParams();
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected);

    auto values = processor->getCurrentValues();
    const int outside = lineParam(1, slot::cutoff);
    for (int index : {cutoff, reso, filter, outside})
        values[(size_t)index] = index == filter ? 2.0f : getParamSpec(index).maxValue;
    processor->setValues(values, "SET UP");
    flush();
    const int steps = undoSteps();

    section.resetToDefaults();
    flush();
    for (int index : {cutoff, reso, filter})
    {
        const float def = getParamSpec(index).defaultValue;
        // Tolerance scales with the default: a default of 4000 allows 0.04, anything at or below 1
        // allows 1e-5.
        EXPECT_NEAR(value(index), def, 1e-5f * std::max(1.0f, def)) << getParamSpec(index).id;
    }
    // The parameter outside the section must be untouched by the reset.
    EXPECT_NEAR(value(outside), getParamSpec(outside).maxValue, 1e-3f);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(visibleLabel(processor->undoManager.getUndoDescription()), "RESET  FILTER");

    // Named after a reset part, a section resets that part whatever it shows.
    const auto& part = getResetParts().front();
    auto& named = addSection(ed, *processor, "PART", part.name);
    juce::Array<int> partParams;
    for (int index : part.params)
        partParams.add(index);
    // Unsorted here: a named section's list follows the part's own order.
    EXPECT_EQ(named.resetParams(), partParams);
}

TEST_F(EditorTest, SectionLampTurnsItOffWithSettingsKept)
{
    auto& ed = openEditor();
    // echoOn is passed as the lamp, so the section's on/off state is that parameter.
    auto& section = addSection(ed, *processor, "ECHO", {}, pid::echoOn);
    auto* knob = section.addKnob(pid::echoMix, "MIX");
    setValue(pid::echoOn, 1.0f);
    flush();
    // refresh reads the flushed value back into the section; isOn is checked only after it.
    section.refresh();
    ASSERT_TRUE(section.isOn());
    const float mix = value(pid::echoMix);

    section.setOn(false);
    flush();
    section.refresh();
    EXPECT_FALSE(section.isOn());
    // Off dims the section's controls to 0.42 while the lamp stays fully visible.
    EXPECT_NEAR(knob->getAlpha(), 0.42f, 0.005f);
    EXPECT_FLOAT_EQ(section.getLamp()->getAlpha(), 1.0f);
    // Turning off leaves the mix value as it was.
    EXPECT_EQ(value(pid::echoMix), mix);
    EXPECT_EQ(visibleLabel(processor->undoManager.getUndoDescription()), "ECHO  OFF");

    section.setOn(true);
    section.refresh();
    EXPECT_TRUE(section.isOn());
    EXPECT_FLOAT_EQ(knob->getAlpha(), 1.0f);
}

TEST_F(EditorTest, SegmentedRowPicksTheSegmentUnderTheClick)
{
    auto& ed = openEditor();
    auto& section = addSection(ed, *processor, "KEYS");
    ASSERT_EQ(getParamSpec(pid::keysMode).choices.size(), 4);
    auto* row = section.addHeader<Segmented>(pid::keysMode);
    // 100 pixels for 4 choices is 25 each: x 0 to 24 picks 0, 25 to 49 picks 1, 50 to 74 picks 2,
    // 75 to 99 picks 3.
    row->setBounds(20, 60, 100, 22);

    struct Case
    {
        int x, choice;
    };
    for (const auto& c : {Case{50, 2}, Case{99, 3}, Case{0, 0}, Case{25, 1}, Case{74, 2}})
    {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(row->segmentAt(c.x), c.choice);
        const int steps = undoSteps();
        // Clicked in the row's own coordinates, a quarter-pixel inside the segment and at half the
        // row's 22-pixel height.
        click(*row, {(float)c.x + 0.25f, 11.0f});
        pump(60);
        EXPECT_EQ(asIndex(value(pid::keysMode)), c.choice);
        EXPECT_EQ(row->getCurrent(), c.choice);
        // A new choice is its own undo step; clicking the one already chosen adds none.
        EXPECT_LE(undoSteps(), steps + 1);
    }
    // Named like any gesture: from LATTICE (x = 25 picked STRIKE, then x = 74 LATTICE).
    pump(400);
    EXPECT_EQ(visibleLabel(processor->undoManager.getUndoDescription()), "KEYS  STRIKE > LATTICE");
    // A right-click picks nothing.
    click(*row, {10.0f, 11.0f}, right);
    pump(60);
    juce::PopupMenu::dismissAllActiveMenus();
    // Still 2, the choice left by the last case.
    EXPECT_EQ(asIndex(value(pid::keysMode)), 2);
}

TEST_F(EditorTest, ChipMenuListsEveryChoiceAndSetsTheChosenOne)
{
    auto& ed = openEditor();
    auto& section = addSection(ed, *processor, "SPACE");
    auto* chip = section.addHeader<Chip>(pid::spaceType);
    // The name function replaces the choice names, and choiceText goes through it.
    chip->nameFunction = [](int i) { return "KIND " + juce::String(i); };
    EXPECT_EQ(chip->choiceText(3), "KIND 3");
    chip->choose(4);
    EXPECT_EQ(asIndex(value(pid::spaceType)), 4);
    EXPECT_EQ(chip->getCurrent(), 4);
    setValue(pid::spaceType, 1.0f);
    // The chip follows a value set from outside with no refresh or pump in between.
    EXPECT_EQ(chip->getCurrent(), 1);
}

namespace
{
// A play head at a fixed 120 BPM and position 0 whose only changing state is playing.
struct Stage : juce::AudioPlayHead
{
    bool playing = false;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(playing);
        info.setBpm(120.0);
        info.setPpqPosition(0.0);
        return info;
    }
};
} // namespace

// HUSH on a transport-hushed instrument only wakes the drones; it never leaves the switch on.
TEST_F(EditorTest, HushKeyWakesTransportHushedDronesWithoutTurningHushOn)
{
    auto& ed = openEditor();
    Stage stage;
    processor->setPlayHead(&stage);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    const auto block = [&]
    {
        buffer.clear();
        processor->processBlock(buffer, midi);
    };

    struct Case
    {
        bool hushBefore, stoppedBefore;
        bool hushAfter, wakeAsked;
    };
    // Each case is hush before, stopped before, hush after, wake asked: stopped with hush off asks
    // a wake and leaves hush off; playing, the key simply toggles hush.
    for (const auto& c :
         {Case{false, true, false, true}, Case{true, false, false, false}, Case{false, false, true, false}})
    {
        SCOPED_TRACE(juce::String((int)c.hushBefore) + juce::String((int)c.stoppedBefore));
        setValue(pid::hush, c.hushBefore ? 1.0f : 0.0f);
        stage.playing = true;
        block();
        // A playing block followed by a stopped one is what puts the engine into its transport
        // hush.
        if (c.stoppedBefore)
        {
            stage.playing = false;
            block();
            ASSERT_TRUE(processor->engine.hushedByStopView.load());
        }
        // Cleared so that only the click can set the wake request.
        processor->engine.wakeRequest.store(false);
        clickCentre(ed.getHushKey());
        EXPECT_EQ(isOn(value(pid::hush)), c.hushAfter);
        EXPECT_EQ(processor->engine.wakeRequest.load(), c.wakeAsked);
        // One block after the click must clear the transport hush in every case; the playing block
        // after it starts the next case from the same footing.
        block();
        EXPECT_FALSE(processor->engine.hushedByStopView.load());
        stage.playing = true;
        block();
    }
    // The stage is local to this test, so the processor must not keep pointing at it.
    processor->setPlayHead(nullptr);
}

TEST_F(EditorTest, CollectParamsFindsEveryBoundDescendantOnce)
{
    // addChildComponent leaves the children hidden, so the collector must find hidden components
    // too.
    juce::Component root, inner, a, b;
    root.addChildComponent(inner);
    inner.addChildComponent(a);
    root.addChildComponent(b);
    bindParam(a, 7);
    bindParam(b, 7);
    bindParam(inner, 3);
    juce::Array<int> list{1};
    // The list already holds 1; collectParams adds to it, keeping 3 from the parent and 7 once
    // although two components carry it.
    collectParams(root, list);
    EXPECT_EQ(list, juce::Array<int>({1, 3, 7}));
}
