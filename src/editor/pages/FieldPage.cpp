/*
 * Builds the FIELD page: Sections for root, ratio set, keys and bowl around the field picture,
 * with an on-screen keyboard at the bottom and an EXPORT key over the picture. Each Section's note
 * and warning come from the free functions here. They are called through lambdas that read the
 * processor's current values each time the text is asked for. layout() is plain arithmetic on the
 * page size, and resized() only applies it. LOAD and EXPORT open an asynchronous chooser kept in
 * `chooser`, whose callback passes the picked file to loadScaleFile or exportTuningTo; these store
 * the file's folder in the editor's settings for the next chooser.
 */
#include "editor/pages/FieldPage.h"

#include "params/HelpTexts.h"
#include "editor/OrvoKestilEditor.h"
#include "editor/pages/PageParts.h"
#include "processor/EditorSettings.h"

#include <cmath>

namespace orvo::kestil::ui
{

// An empty string means no note; the test uses the magnitude, so a SPREAD of -0.2 warns just as
// +0.2 does, while 0.0005 of either sign gives nothing.
juce::String ratioSetNote(const ValueSet& v)
{
    // SPREAD below a thousandth bends no ratio by an audible amount.
    return std::abs(v[(size_t)pid::spread]) > 0.001f ? "SPREAD BENDS THE SET: ITS RATIOS ARE NOT EXACT NOW"
                                                     : "";
}

juce::String keysNote(const ValueSet& v)
{
    // Mode 2 has no case of its own: it and any index outside 0..3 take the default text.
    switch (asIndex(v[(size_t)pid::keysMode]))
    {
    case 0:
        return "C3 PLAYS THE ROOT ITSELF; EVERY LINE KEEPS ITS RATIO";
    case 1:
        return "WHITE KEYS FROM C STRIKE A .. F; BLACK KEYS STRIKE THEM ALL";
    case 3:
        return "THE KEYS LEAVE THE FIELD ALONE; LINES ON PLAY KEYS STILL PLAY";
    default:
        return "C3 = THE 1ST RATIO, C#3 THE 2ND ...: THE SET IS THE KEYBOARD";
    }
}

juce::String bowlWarning(const ValueSet& v)
{
    // A zero LEVEL is reported before the sends are looked at, so it wins even when lines do send.
    if (v[(size_t)pid::bowlLevel] <= 0.0f)
        return "LEVEL 0";
    // The warning clears as soon as one line is both on and sends above zero; line L's send is
    // read at aBowlSend + L, one id per line, and an empty result means no warning.
    for (int L = 0; L < kNumLines; ++L)
        if (isOn(v[(size_t)lineParam(L, slot::on)]) && v[(size_t)(pid::aBowlSend + L)] > 0.0f)
            return {};
    return "NO LIT LINE SENDS TO IT (LINE page > SENDS > BOWL)";
}

juce::String bowlNote(const ValueSet& v)
{
    // With BOW above zero and SING at zero this reads "STRUCK BY EVERY HIT, BOWED; EACH LINE'S
    // BOWL SEND IS ON ITS LINE PAGE".
    juce::String note = "STRUCK BY EVERY HIT";
    if (v[(size_t)pid::bowlBow] > 0.0f)
        note << ", BOWED";
    if (v[(size_t)pid::bowlSing] > 0.0f)
        note << ", SUNG INTO";
    return note + "; EACH LINE'S BOWL SEND IS ON ITS LINE PAGE";
}

// Pure geometry in page coordinates, needing no component; on a 1000-wide page ROOT takes x
// 0..260, RATIO SET starts gapIn(740) further right and is at most 280 wide, and KEYS takes what
// is left after one more gap.
FieldPage::Layout FieldPage::layout(int w, int h)
{
    Layout l;
    // The top row: ROOT and RATIO SET as wide as their knobs and header keys need, KEYS the rest.
    const int topRow = juce::jmin(h, 156);
    l.root = {0, 0, juce::jmin(w, 260), topRow};
    int x = l.root.getRight() + gapIn(w - l.root.getRight());
    l.ratioSet = {x, 0, juce::jmin(w - x, 280), topRow};
    x = l.ratioSet.getRight() + gapIn(w - l.ratioSet.getRight());
    l.keys = {x, 0, w - x, topRow};

    // Below it from the bottom up: the keyboard, the bowl over it, and the field's picture takes what is
    // left, so a smaller page shrinks the picture first.
    const int belowTop = gapIn(h - topRow);
    // At most 48 tall, and 0 when the top row and its gap already use the whole height.
    const int keyboardHeight = juce::jmax(0, juce::jmin(h - topRow - belowTop, 48));
    l.keyboard = {0, h - keyboardHeight, w, keyboardHeight};
    const int middle = h - topRow - belowTop - keyboardHeight;
    const int aboveKeyboard = gapIn(middle);
    // The bowl is capped at 150 and sits directly above the keyboard's gap; only the height left
    // after it goes to the picture.
    const int bowlHeight = juce::jmin(middle - aboveKeyboard, 150);
    l.bowl = {0, l.keyboard.getY() - aboveKeyboard - bowlHeight, w, bowlHeight};
    const int picture = middle - aboveKeyboard - bowlHeight;
    // The picture gives up gapIn(picture) at its bottom, which separates it from the bowl.
    l.lattice = {0, topRow + belowTop, w, picture - gapIn(picture)};
    return l;
}

// The keyboard covers notes 24..108 with keys no narrower than 16 px and opens scrolled to note
// 36.
FieldPage::FieldPage(OrvoKestilProcessor& p)
    : processor(p), lattice(p), keyboard(p.keyboardState, 16.0f, 24, 108, 36)
{
    // Each note and warning function calls this anew, so the texts follow the values at the time
    // they are drawn, not those at construction.
    auto values = [this] { return processor.getCurrentValues(); };

    root = keep(std::make_unique<Section>(processor, "ROOT"));
    root->addKnob(pid::root, "ROOT", true)->labelFunction = [this]
    { return "ROOT  " + hzText(valueOf(processor, pid::root)); };
    root->addKnob(pid::fine, "FINE");
    root->addKnob(pid::glide, "GLIDE");

    ratioSet = keep(std::make_unique<Section>(processor, "RATIO SET"));
    loadScaleKey = ratioSet->addHeader<ActionKey>(
        "LOAD", "LOAD: a Scala scale (.scl) as the SCALE set. It is kept with the sound, so a session "
                "or preset brings it back without the file.");
    loadScaleKey->onClick = [this] { chooseScale(); };
    addSized<Chip>(*ratioSet, 110, pid::ratioSet);
    ratioSet->addKnob(pid::spread, "SPREAD", true);
    ratioSet->noteFunction = [values] { return ratioSetNote(values()); };

    keys = keep(std::make_unique<Section>(processor, "KEYS"));
    addSized<Segmented>(*keys, 220, pid::keysMode);
    keys->addHeader<Pill>(pid::keysLatch, "LATCH");
    keys->addKnob(pid::bendRange, "BEND");
    keys->noteFunction = [values] { return keysNote(values()); };

    bowl = keep(std::make_unique<Section>(processor, "BOWL", "BOWL", pid::bowlOn));
    addSized<Chip>(*bowl, 110, pid::bowlBody);
    bowl->addHeader<Pill>(pid::bowlTuned, "TUNED");
    // RATIO and HZ are kept so refresh() can show one and hide the other as TUNED changes.
    bowlRatio = bowl->addKnob(pid::bowlRatio, "RATIO");
    bowlHz = bowl->addKnob(pid::bowlHz, "HZ");
    const std::pair<int, const char*> rest[] = {
        {pid::bowlModes, "MODES"},     {pid::bowlDamp, "RING"},         {pid::bowlBright, "BRIGHT"},
        {pid::bowlDoublet, "DOUBLET"}, {pid::bowlPosition, "POSITION"}, {pid::bowlHammer, "HAMMER"},
        {pid::bowlBow, "BOW"},         {pid::bowlSing, "SING"},         {pid::bowlSpread, "SPREAD"},
        {pid::bowlSpace, "SPACE"},     {pid::bowlLevel, "LEVEL"}};
    for (const auto& [index, label] : rest)
        bowl->addKnob(index, label);
    bowl->warningFunction = [values] { return bowlWarning(values()); };
    bowl->noteFunction = [values] { return bowlNote(values()); };

    addAndMakeVisible(lattice);
    addAndMakeVisible(keyboard);
    exportKey.setTooltip("EXPORT: writes the field as a Scala scale and keyboard map (.scl + .kbm), so that "
                         "another synth plays each MIDI key as this field's LATTICE keys do.");
    exportKey.onClick = [this] { chooseExport(); };
    addAndMakeVisible(exportKey);
}

juce::File FieldPage::getScaleFolder() const
{
    // Falls back to the user's documents when the page has no editor parent, the editor has no
    // settings, the stored text is empty, or the stored path is no longer a directory.
    auto* editor = findParentComponentOfClass<OrvoKestilEditor>();
    auto* settings = editor != nullptr ? editor->getSettings() : nullptr;
    const juce::File folder =
        settings != nullptr ? juce::File(settings->getText(settingskey::scaleFolder)) : juce::File();
    if (folder != juce::File() && folder.isDirectory())
        return folder;
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
}

void FieldPage::rememberFolder(const juce::File& folder)
{
    auto* editor = findParentComponentOfClass<OrvoKestilEditor>();
    // Without an editor parent or settings the folder is simply not remembered.
    if (auto* settings = editor != nullptr ? editor->getSettings() : nullptr)
        settings->set(settingskey::scaleFolder, folder.getFullPathName());
}

void FieldPage::loadScaleFile(const juce::File& file)
{
    rememberFolder(file.getParentDirectory());
    processor.loadScale(file);
    // The picture is repainted at once because its SCALE description and marks read the loaded
    // scale.
    lattice.repaint();
}

void FieldPage::exportTuningTo(const juce::File& base)
{
    rememberFolder(base.getParentDirectory());
    processor.exportTuning(base);
}

void FieldPage::chooseScale()
{
    // The chooser lives in a member because launchAsync returns before the user picks; a new click
    // replaces the previous chooser.
    chooser = std::make_unique<juce::FileChooser>("Load a Scala scale", getScaleFolder(), "*.scl");
    juce::Component::SafePointer<FieldPage> safe(this);
    chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                         [safe](const juce::FileChooser& c)
                         {
                             // The SafePointer is null if the page was deleted while the chooser
                             // was open, and an empty result means the user cancelled; either way
                             // nothing happens.
                             if (safe != nullptr && c.getResult() != juce::File())
                                 safe->loadScaleFile(c.getResult());
                         });
}

void FieldPage::chooseExport()
{
    // The suggested file is "kestil " plus the current set's choice name in lower case, inside the
    // remembered folder.
    const auto set = choiceName(pid::ratioSet, valueOf(processor, pid::ratioSet)).toLowerCase();
    chooser = std::make_unique<juce::FileChooser>(
        "Export the field as .scl + .kbm", getScaleFolder().getChildFile("kestil " + set + ".scl"), "*.scl");
    juce::Component::SafePointer<FieldPage> safe(this);
    chooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                             juce::FileBrowserComponent::warnAboutOverwriting,
                         [safe](const juce::FileChooser& c)
                         {
                             if (safe != nullptr && c.getResult() != juce::File())
                                 safe->exportTuningTo(c.getResult());
                         });
}

void FieldPage::resized()
{
    const auto l = layout(getWidth(), getHeight());
    root->setBounds(l.root);
    ratioSet->setBounds(l.ratioSet);
    keys->setBounds(l.keys);
    lattice.setBounds(l.lattice);
    // EXPORT sits in the field picture's title band, at its right.
    exportKey.setBounds(l.lattice.getRight() - 12 - 72, l.lattice.getY() + 8, 72, 22);
    bowl->setBounds(l.bowl);
    keyboard.setBounds(l.keyboard);
}

void FieldPage::refresh()
{
    Page::refresh();
    lattice.repaint();
    const bool tuned = isOn(valueOf(processor, pid::bowlTuned));
    // The bowl is re-laid out only when visibility is out of step with TUNED: on, RATIO shows and
    // HZ hides; off, the reverse, and bowl->resized() arranges the section for the knobs now
    // visible.
    if (bowlRatio->isVisible() != tuned || bowlHz->isVisible() == tuned)
    {
        bowlRatio->setVisible(tuned);
        bowlHz->setVisible(!tuned);
        bowl->resized();
    }
}

} // namespace orvo::kestil::ui
