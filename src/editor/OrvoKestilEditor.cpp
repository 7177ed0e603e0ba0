/*
 * Builds and runs the instrument's main window: one content component at a fixed design size,
 * scaled as a whole, holding the header keys, five tabbed pages and a table of panels. The
 * constructor wires each key to a processor call, a menu or a panel, and restores skin and scale
 * from EditorSettings. A timer pulls the processor's state into the view: the preset name, the
 * hush and learn lamps, the MIDI links and random requests. Each mouse press inside content opens
 * an undo step and takes a snapshot of all values; on release the step is named after what
 * changed. Menus answer asynchronously through SafePointers, so a closed window ignores them.
 */
#include "editor/OrvoKestilEditor.h"

#include "editor/controls/Properties.h"
#include "editor/look/Icons.h"
#include "editor/look/TextStyles.h"
#include "editor/pages/FieldPage.h"
#include "editor/pages/LinePage.h"
#include "editor/pages/MotionPage.h"
#include "editor/pages/PoolPage.h"
#include "editor/pages/SpacePage.h"
#include "editor/panels/DockSetups.h"
#include "editor/pool/Pool.h"
#include "processor/EditorSettings.h"
#include "processor/OrvoKestilProcessor.h"
#include "sound/FactoryBank.h"
#include "sound/Randomizer.h"

#include <cmath>

using namespace orvo::kestil;
using namespace orvo::kestil::ui;

namespace
{
/** The instrument's name at the header's left; the header's keys start where its width ends. */
juce::Font nameFont()
{
    // The same face paints the name and measures titleWidth, so the header keys always start where
    // the painted name ends.
    return heading(24.0f);
}

// The order matches the pages made in the constructor: 0 pool, 1 line, 2 field, 3 motion, 4 space.
const char* const tabNames[OrvoKestilEditor::numPages] = {"POOL", "LINE", "FIELD", "MOVE", "SPACE"};
const char* const tabTips[OrvoKestilEditor::numPages] = {
    "POOL: the pool (click to strike it, drag to stir it), the six surface controls, the lines at a glance, "
    "the keys.",
    "LINE: one line in full: its source, place in the field, envelope (ADSR), filter, time and sends.",
    "FIELD: the ROOT, the RATIO SET every line takes its ratio from, SPREAD, what the keys do.",
    "MOVE: MOVE 1 / 2 and what they move; what stirring the pool moves.",
    "SPACE: SUB, AIR, the master EQ, ECHO, SPACE, BREAK (feedback, fold, crush, stutter) and OUT (the "
    "CEILING is always "
    "on).",
};

const char* const randomTip =
    "RANDOM: pick what changes (LINES, SHAPE, FILTER, TIME ...) and how much, then ROLL. "
    "ORIGINAL takes you back";
const char* const resetTip =
    "RESET: choose what goes back to the start (SOUND ONLY, ALL BUT OUT, EVERYTHING, or part by "
    "part). Everything else stays; UNDO takes it back";
const char* const midiTip =
    "MIDI: what your controller is linked to. Right-click any knob, switch or button > MIDI "
    "LEARN; PROGRAM CHANGE picks a preset";
const char* const hushTip = "HUSH: every DRONE lets go through its RELEASE (struck lines play on); click "
                            "again and they come back. The DAW "
                            "stopping hushes them too (playing brings them back), as does ALL NOTES OFF "
                            "while it is stopped; a key or a click "
                            "on HUSH wakes them. Presets, RANDOM and RESET never touch it.";

// The seven sizes of the view menu; ids 10 to 16 index this table, and its ends are
// EditorSettings' minScale and maxScale.
constexpr double viewScales[] = {0.70, 0.85, 1.00, 1.15, 1.30, 1.50, 1.75};
// Preset menu ids: factory preset i is i + 1, BROWSE is 999 and user file k is 1000 + k.
// runPresetMenuResult tells them apart by these ranges, so the factory bank has to stay below 998
// entries.
constexpr int presetMenuUserBase = 1000;
constexpr int presetMenuBrowse = 999; // above every factory program, below the user's files

// Walks every descendant, not only content's own area.
void repaintAll(juce::Component& component)
{
    component.repaint();
    for (auto* child : component.getChildren())
        repaintAll(*child);
}

float realValue(const OrvoKestilProcessor& p, int index)
{
    // Parameters hold normalised 0..1 values; the parameter's own range maps one back to its real
    // value.
    auto* param = p.params[(size_t)index];
    return param->convertFrom0to1(param->getValue());
}

juce::String valueText(const OrvoKestilProcessor& p, int index, float value)
{
    auto* param = p.params[(size_t)index];
    // The reverse of realValue, followed by the parameter's own text for that value, cut to 24
    // characters and trimmed.
    return param->getText(param->convertTo0to1(value), 1024).substring(0, 24).trim();
}

juce::Array<juce::File> userPresetFiles()
{
    // Searches the user folder without recursion. buildPresetMenu and runPresetMenuResult both
    // match a file by its index in this list.
    return OrvoKestilProcessor::getUserPresetFolder().findChildFiles(juce::File::findFiles, false,
                                                                     "*.orvokestil");
}
} // namespace

namespace orvo::kestil::ui
{
void useKestilEditor()
{
    // Installs the processor's static editor factory; createPluginFilter calls this before it
    // makes the processor.
    OrvoKestilProcessor::editorFactory = [](OrvoKestilProcessor& p) -> juce::AudioProcessorEditor*
    { return new OrvoKestilEditor(p); };
}
} // namespace orvo::kestil::ui

OrvoKestilEditor::OrvoKestilEditor(OrvoKestilProcessor& p)
    : juce::AudioProcessorEditor(p), processor(p), midiKey(iconMidi, midiTip), hushKey(p, hushTip),
      randomKey(iconRandom, randomTip), undoKey(iconUndo, "UNDO (cmd-Z)"),
      redoKey(iconRedo, "REDO (cmd-shift-Z)"),
      historyKey(iconHistory, "HISTORY: every change, newest at the top; click one to go back to it"),
      resetKey(iconReset, resetTip)
{
    // Also the process-wide default, so that menus and tooltips outside this tree use it; the
    // destructor clears the default only if it is still this one.
    setLookAndFeel(&lookAndFeel);
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    content.setOpaque(true);
    addAndMakeVisible(content);

    // Header keys: what they look like, what they say, what MIDI learns for them.
    setStyle(previousKey, Style::icon);
    // Action targets: actionTarget is RANDOM, + 1 next preset and + 2 previous preset.
    setMidiTarget(previousKey, orvo::MidiMap::actionTarget + 2);
    previousKey.setTooltip("The previous preset (one undo step)");
    setStyle(nextKey, Style::icon);
    setMidiTarget(nextKey, orvo::MidiMap::actionTarget + 1);
    nextKey.setTooltip("The next preset (one undo step)");
    presetKey.setName("preset");
    setStyle(presetKey, Style::preset);
    presetKey.setTooltip(
        "PRESETS: click for the list, or BROWSE (cmd-F) to search, star and listen. A preset is "
        "one undo step: UNDO brings back what you had");
    presetKey.setButtonText(processor.getMaterial().name);
    setStyle(saveKey, Style::pill);
    saveKey.setTooltip("SAVE this sound as one of MY PRESETS (Music / Quendrel / ORVO KESTIL / Presets)");
    setMidiTarget(randomKey, orvo::MidiMap::actionTarget);
    skinKey.setTooltip(
        "SKIN (SPACE / ORVO) and SIZE (70 to 175 %). You can also drag the bottom-right corner.");

    juce::Component::SafePointer<OrvoKestilEditor> safe(this);
    previousKey.onClick = [this]
    {
        const int n = processor.getNumPrograms();
        // Adding n keeps the operand positive: from program 0 of 10, (0 + 9) % 10 gives 9.
        if (n > 0)
            processor.loadFactoryPreset((processor.getCurrentProgram() + n - 1) % n);
    };
    nextKey.onClick = [this]
    {
        const int n = processor.getNumPrograms();
        if (n > 0)
            processor.loadFactoryPreset((processor.getCurrentProgram() + 1) % n);
    };
    presetKey.onClick = [this] { showPresetMenu(); };
    saveKey.onClick = [this] { savePreset(); };
    midiKey.onClick = [this] { showMidiLinks(); };
    skinKey.onClick = [this] { showViewMenu(); };
    randomKey.onClick = [this] { toggleRandomDock(); };
    resetKey.onClick = [this] { toggleResetPanel(); };
    historyKey.onClick = [this] { toggleHistory(); };
    undoKey.onClick = [this] { processor.undo(); };
    redoKey.onClick = [this] { processor.redo(); };

    tooltipWindow.setAlwaysOnTop(true);
    title.onClick = [this] { acknowledgements.open(); };

    surface.addStatusListener(this);

    for (auto* key : std::initializer_list<juce::Component*>{&previousKey, &presetKey, &nextKey, &saveKey,
                                                             &randomKey, &undoKey, &redoKey, &historyKey,
                                                             &resetKey, &midiKey, &skinKey, &hushKey, &title})
        content.addAndMakeVisible(key);

    // A settings object that has no file is dropped, so from here on a null pointer means store
    // nothing, and every use checks for it.
    settings = std::make_unique<EditorSettings>();
    if (!settings->exists())
        settings.reset();
    const Skin startSkin =
        settings != nullptr ? (settings->getSkin(1) == 1 ? Skin::space : Skin::orvo) : currentSkin();
    setCurrentSkin(startSkin);
    lookAndFeel.applyColours();

    for (int i = 0; i < numPages; ++i)
    {
        auto& tab = tabs[(size_t)i];
        tab.setButtonText(tabNames[i]);
        tab.setName(tabNames[i]);
        setStyle(tab, Style::tab);
        tab.setTooltip(tabTips[i]);
        tab.onClick = [this, i] { showPage(i); };
        content.addAndMakeVisible(tab);
    }
    pages[0] = std::make_unique<PoolPage>(processor,
                                          [this](int line)
                                          {
                                              // Runs only on a later click, by which time pages[1]
                                              // is the LinePage.
                                              pages[1]->showLine(line);
                                              showPage(1);
                                          });
    // The cast holds because pages[0] was made as a PoolPage on the line above.
    static_cast<PoolPage&>(*pages[0]).setPoolView(std::make_unique<Pool>(processor));
    pages[1] = std::make_unique<LinePage>(processor);
    pages[2] = std::make_unique<FieldPage>(processor);
    pages[3] = std::make_unique<MotionPage>(processor);
    pages[4] = std::make_unique<SpacePage>(processor);
    for (int i = 0; i < numPages; ++i)
    {
        pages[(size_t)i]->setName(tabNames[i]);
        // Added hidden; showPage shows one page at a time.
        content.addChildComponent(*pages[(size_t)i]);
    }
    // Added after the pages, so they lie above them.
    content.addChildComponent(acknowledgements);
    content.addChildComponent(focusRing);
    showPage(0);
    addPanels();

    // Tab walks the window in reading order: the header keys as they stand, the tabs, then the visible
    // page, whose controls follow their layout (top to bottom, left to right).
    content.setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    // The header keys take orders 1 to 13 and the tabs 14 to 18; every page shares 19, which works
    // because hidden pages are skipped and only one page is visible.
    int focusOrder = 0;
    for (auto* key : std::initializer_list<juce::Component*>{
             &title, &previousKey, &presetKey, &nextKey, &saveKey, &randomKey, &undoKey, &redoKey,
             &historyKey, &resetKey, &midiKey, &skinKey, &hushKey})
        key->setExplicitFocusOrder(++focusOrder);
    for (auto& tab : tabs)
        tab.setExplicitFocusOrder(++focusOrder);
    ++focusOrder;
    for (auto& page : pages)
        page->setExplicitFocusOrder(focusOrder);

    setResizable(true, true);
    // 700 by 448 and 1750 by 1120 both keep the 1.5625 ratio at the 0.7 and 1.75 ends of the
    // scale.
    setResizeLimits(700, 448, 1750, 1120);
    getConstrainer()->setFixedAspectRatio(1.5625);
    setSize(contentWidth, contentHeight);
    if (settings != nullptr)
        setScale(settings->getScale());
    layoutContent();

    // With nested events on, every press and release anywhere in content reaches mouseDown and
    // mouseUp, which open and name the undo steps.
    content.addMouseListener(this, true);
    startTimer(timerMs);
}

OrvoKestilEditor::~OrvoKestilEditor()
{
    // Stopped first, so no callback runs while the window is taken apart.
    stopTimer();
    // The window going away is no ESC: the sound being heard stays.
    if (isBrowserOpen())
    {
        // onFinish checks isAuditioning, so once the sound is kept, closing the browser does not
        // cancel it.
        processor.keepAudition();
        panels.close(browserPanel);
    }
    surface.removeStatusListener(this);
    // A menu left open would answer into a window that no longer exists.
    juce::PopupMenu::dismissAllActiveMenus();
    content.removeMouseListener(this);
    // Another window may since have made its own look-and-feel the default; that one is left in
    // place.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    setLookAndFeel(nullptr);
    // Writes out any setting still waiting for its delayed save.
    if (settings != nullptr)
        settings->saveNow();
}

// Size and layout ------------------------------------------------------------------------------

void OrvoKestilEditor::setScale(double s)
{
    // A request of 1.15 sets the window to the design size times 1.15, rounded.
    s = juce::jlimit(EditorSettings::minScale, EditorSettings::maxScale, s);
    setSize(juce::roundToInt(contentWidth * s), juce::roundToInt(contentHeight * s));
}

void OrvoKestilEditor::resized()
{
    // Content always keeps the design size; the transform scales all of it by the width ratio, and
    // the fixed aspect makes the height follow.
    content.setBounds(0, 0, contentWidth, contentHeight);
    const float s = (float)getWidth() / (float)contentWidth;
    content.setTransform(juce::AffineTransform::scale(s));
}

int OrvoKestilEditor::titleWidth() const
{
    return (int)nameFont().getStringWidthFloat("ORVO KESTIL");
}

void OrvoKestilEditor::layoutContent()
{
    // All positions are in content's design coordinates. The icon keys step 26 px from the save
    // key's right edge, with one extra pixel before SKIN.
    const int w = titleWidth();
    title.setBounds(20, 12, w + 8, 32);
    previousKey.setBounds(w + 41, 16, 24, 26);
    presetKey.setBounds(previousKey.getRight() + 2, 14, 118, 30);
    nextKey.setBounds(presetKey.getRight() + 2, 16, 24, 26);
    // presetField's right edge is the next key plus 3 px, so SAVE sits 8 px clear of the painted
    // pill.
    saveKey.setBounds(presetField().getRight() + 8, 17, 46, 24);
    const int b = saveKey.getRight();
    randomKey.setBounds(b + 4, 16, 26, 26);
    undoKey.setBounds(b + 30, 16, 26, 26);
    redoKey.setBounds(b + 56, 16, 26, 26);
    historyKey.setBounds(b + 82, 16, 26, 26);
    resetKey.setBounds(b + 108, 16, 26, 26);
    midiKey.setBounds(b + 134, 16, 26, 26);
    skinKey.setBounds(b + 161, 16, 26, 26);
    hushKey.setBounds(skinKey.getRight() + 1, 16, 26, 26);

    // The tabs share the room right of HUSH: each as wide as its name, the same space between
    // names, the last one ending near the pages' right edge.
    const auto tabText = LookAndFeel::tabFont();
    // Example: names totalling 240 px between a left edge of 600 and 990 give a space of 30. Each
    // tab is its name plus 30, so the last one ends at exactly 990. Each edge is rounded on its
    // own, so neighbouring tabs meet without a gap.
    std::array<float, numPages> names{};
    float namesWidth = 0.0f;
    for (int i = 0; i < numPages; ++i)
        namesWidth += names[(size_t)i] = tabText.getStringWidthFloat(tabNames[i]);
    const float tabsLeft = (float)hushKey.getRight() + 4.0f, tabsRight = 990.0f;
    const float space = (tabsRight - tabsLeft - namesWidth) / (float)numPages;
    float x = tabsLeft;
    for (int i = 0; i < numPages; ++i)
    {
        const float right = x + names[(size_t)i] + space;
        tabs[(size_t)i].setBounds(juce::roundToInt(x), 12, juce::roundToInt(right) - juce::roundToInt(x), 36);
        x = right;
        // Every page gets the same bounds.
        pages[(size_t)i]->setBounds(24, 64, 952, 552);
    }
    // The panels are laid out against the page area.
    panels.place(pages[0]->getBounds());
    if (acknowledgements.isVisible())
        acknowledgements.setBounds(content.getLocalBounds());
}

juce::Rectangle<int> OrvoKestilEditor::presetField() const
{
    // The pill behind previous, preset and next: 3 px wider on each side, as tall as the preset
    // key. paintContent draws it and the save key is placed from it.
    return juce::Rectangle<int>::leftTopRightBottom(previousKey.getX() - 3, presetKey.getY(),
                                                    nextKey.getRight() + 3, presetKey.getBottom());
}

void OrvoKestilEditor::showPage(int index)
{
    // Out-of-range indexes clamp to the first or last page. The tabs toggle without notification,
    // so their onClick does not run again.
    pageIndex = juce::jlimit(0, numPages - 1, index);
    for (int i = 0; i < numPages; ++i)
    {
        pages[(size_t)i]->setVisible(i == pageIndex);
        tabs[(size_t)i].setToggleState(i == pageIndex, juce::dontSendNotification);
    }
}

// Painting -------------------------------------------------------------------------------------

void OrvoKestilEditor::paint(juce::Graphics& g)
{
    g.fillAll(palette().background);
}

juce::Rectangle<int> OrvoKestilEditor::statusArea() const
{
    // The band between the header and the pages; say and the timer repaint only this.
    return juce::Rectangle<int>::leftTopRightBottom(200, 48, 720, 63);
}

void OrvoKestilEditor::paintContent(juce::Graphics& g)
{
    const auto& p = palette();
    const float w = (float)contentWidth, h = (float)contentHeight;
    // The ground lies under the pool, which repaints sixty times a second: it is kept as a picture.
    groundLayer.paint(g, contentWidth, contentHeight, (int)orvo::kestil::currentSkin(),
                      [&](juce::Graphics& lg)
                      {
                          lg.fillAll(p.background);
                          // Skins without glow get only the plain background.
                          if (!p.glow)
                              return;
                          lg.setGradientFill(juce::ColourGradient(juce::Colour(0x990C2420), 0.27f * w,
                                                                  0.52f * h, p.background.withAlpha(0.0f),
                                                                  0.9f * w, h, true));
                          lg.fillRect(0.0f, 0.0f, w, h);
                          // One-pixel rows every 3 px at an alpha of 5/255.
                          lg.setColour(p.text.withAlpha((juce::uint8)5));
                          for (int y = 0; y < contentHeight; y += 3)
                              lg.fillRect(0, y, contentWidth, 1);
                      });

    const auto titleFont = nameFont();
    g.setFont(titleFont);
    g.setColour(p.text);
    // The name is painted here, in two colours, where the title key sits. KESTIL starts one "ORVO
    // " width to the right.
    g.drawText("ORVO", 24, 12, 120, 32, juce::Justification::centredLeft, false);
    g.setColour(p.accent);
    g.drawText("KESTIL", 24 + (int)titleFont.getStringWidthFloat("ORVO "), 12, 160, 32,
               juce::Justification::centredLeft, false);

    if (statusText.isNotEmpty())
    {
        g.setColour(p.accent);
        g.setFont(type::note());
        // One line only, squeezed to 70 % before it is cut.
        g.drawFittedText(statusText, 200, 49, 520, 13, juce::Justification::centred, 1, 0.7f);
    }

    const auto field = presetField().toFloat();
    if (p.glow)
        LookAndFeel::drawField(g, field, false);
    else
    {
        // A pill whose radius is half its height.
        const float r = field.getHeight() / 2.0f;
        g.setColour(p.well);
        g.fillRoundedRectangle(field, r);
        g.setColour(p.outline);
        g.drawRoundedRectangle(field.reduced(0.5f), r, 1.0f);
    }
}

void OrvoKestilEditor::say(const juce::String& text)
{
    statusText = text;
    // The timer clears the text 4 s after this stamp.
    statusTime = juce::Time::getMillisecondCounter();
    content.repaint(statusArea());
}

// Skin -----------------------------------------------------------------------------------------

void OrvoKestilEditor::applySkin(Skin skin)
{
    // The order matters: set the global skin, recolour, store it (1 for SPACE, 0 for ORVO), re-lay
    // the header, tell the controls, then repaint all.
    setCurrentSkin(skin);
    lookAndFeel.applyColours();
    if (settings != nullptr)
    {
        settings->set(settingskey::skin, skin == Skin::space ? 1 : 0);
        settings->saveNow();
    }
    // The title runs wider in the display face, so the header keys move with it.
    layoutContent();
    content.sendLookAndFeelChange();
    repaintAll(content);
    repaint();
}

// Panels ---------------------------------------------------------------------------------------
// A new panel is its own file (a Panel) and one entry here; the table does the opening and closing.

void OrvoKestilEditor::addPanels()
{
    // May be null; the panels then store nothing.
    panels.setSettings(settings.get());
    // The browser first: ESC leaves a visit before it closes anything else.
    panels.add({[this] { return std::unique_ptr<Panel>(makeBrowser()); }, nullptr, {}, 0});
    // The two docks stand in the same place, on the pages' bottom edge: one at a time.
    constexpr int dockPlace = 1;
    panels.add({[this]
                {
                    auto dock = makeRandomDock();
                    dock->onRoll = [this](const juce::StringArray& words, float amount)
                    { rollThroughDock(words, amount); };
                    dock->onOriginal = [this] { compareThroughDock(); };
                    // A new dock starts from the processor's roll state, not from a blank one.
                    dock->setOriginal(processor.preRandom.has_value(), processor.showingPreRandom);
                    return std::unique_ptr<Panel>(std::move(dock));
                },
                &randomKey, settingskey::random, dockPlace});
    panels.add({[this]
                {
                    auto dock = makeResetPanel();
                    dock->onRoll = [this](const juce::StringArray& words, float)
                    { resetThroughPanel(words); };
                    return std::unique_ptr<Panel>(std::move(dock));
                },
                &resetKey, settingskey::reset, dockPlace});
    panels.add({[this]
                {
                    auto history = std::make_unique<HistoryPanel>(processor);
                    history->reload();
                    // Polls every 200 ms while it is open.
                    history->startTimer(200);
                    history->onSay = [this](const juce::String& text) { say(text); };
                    return std::unique_ptr<Panel>(std::move(history));
                },
                &historyKey,
                {},
                0});
}

void OrvoKestilEditor::rollThroughDock(const juce::StringArray& words, float amount)
{
    juce::String description;
    // randomizeParts starts from the current values; the ticked words pick the parts, amount sets
    // how far they move, and it fills in the description.
    const auto values = randomizeParts(processor.getCurrentValues(), words, amount, random, description);
    processor.applyRandom(values, description);
    auto* dock = getRandomDock();
    // The dock may have closed by now; the values have been applied all the same.
    if (dock == nullptr)
        return;
    dock->caption = description + "   (ROOT, LEVELS, ON / OFF AND THE KEYS NEVER CHANGE)";
    dock->repaint();
    // A roll series now exists, and the rolled sound is the one playing.
    dock->setOriginal(true, false);
}

void OrvoKestilEditor::compareThroughDock()
{
    // Without a roll series this changes nothing and only hides the key again.
    processor.compareRandom();
    auto* dock = getRandomDock();
    if (dock == nullptr)
        return;
    dock->setOriginal(processor.preRandom.has_value(), processor.showingPreRandom);
    dock->caption =
        processor.showingPreRandom ? "ORIGINAL: WHAT YOU HAD BEFORE YOU ROLLED" : "BACK TO THE ROLL";
    dock->repaint();
}

void OrvoKestilEditor::resetThroughPanel(const juce::StringArray& words)
{
    // One undo step, the reset lines' step locks with it.
    const auto reset = processor.resetParts(words, {}, true);
    auto* panel = getResetPanel();
    if (panel == nullptr)
        return;
    // resetParts returns the names of what it reset; an empty list means nothing was ticked.
    panel->caption = reset.isEmpty() ? juce::String("NOTHING TICKED")
                                     : "RESET  " + reset.joinIntoString(" ") + "  (UNDO takes it back)";
    panel->repaint();
}

// The preset browser: one visit of it is one undo step, or none when it is called off. Only KEEP
// keeps: any other way it closes (ESC, CLOSE, a dock opening in its place) brings back the sound
// there was.

void OrvoKestilEditor::openBrowser()
{
    // A second request only puts the focus back in its search field.
    if (auto* open = getBrowser())
    {
        open->focusSearch();
        return;
    }
    // It covers the right column: the history would stand over it.
    panels.close(historyPanel);
    panels.open(browserPanel);
}

std::unique_ptr<BrowserPanel> OrvoKestilEditor::makeBrowser()
{
    // Without settings the browser starts with no favourites.
    const auto stored = settings != nullptr ? settings->getText(settingskey::favourites) : juce::String();
    auto browser = std::make_unique<BrowserPanel>(OrvoKestilProcessor::getUserPresetFolder(),
                                                  Favourites::fromText(stored), processor.getMaterial().name);
    // Each browser made starts one audition; onFinish or the destructor ends it.
    processor.beginAudition();
    // Shared by onAudition and onFinish, and it outlives this function.
    auto heard = std::make_shared<bool>(false);
    browser->onAudition = [this, heard](const BrowserEntry& entry)
    {
        const bool played = entry.isFactory() ? processor.auditionFactoryPreset(entry.program)
                                              : processor.auditionUserPreset(entry.file);
        *heard = *heard || played;
        return played;
    };
    browser->onFavourites = [this](const juce::String& text)
    {
        if (settings == nullptr)
            return;
        settings->set(settingskey::favourites, text);
        settings->saveNow();
    };
    browser->onSay = [this](const juce::String& text) { say(text); };
    browser->onFinish = [this, heard](bool keep)
    {
        // The window closing has already kept what was heard.
        if (!processor.isAuditioning())
            return;
        if (keep)
            processor.keepAudition();
        else
            processor.cancelAudition();
        // Silent when nothing was heard. Cancelling after a listen reports "BACK TO" and the
        // current name.
        if (*heard)
            say(keep ? "PRESET  |  " + processor.getMaterial().name.toUpperCase() + "  (UNDO takes it back)"
                     : "PRESET  |  BACK TO " + processor.getMaterial().name.toUpperCase());
    };
    return browser;
}

// Menus ----------------------------------------------------------------------------------------

juce::PopupMenu OrvoKestilEditor::buildPresetMenu() const
{
    juce::PopupMenu menu;
    menu.addItem(presetMenuBrowse, juce::String::fromUTF8("BROWSE\u2026"));
    menu.addSeparator();
    const auto& bank = getFactoryPresets();
    const auto current = processor.getMaterial().name;
    juce::StringArray categories;
    // Categories appear in the order they are first met in the bank.
    for (const auto& preset : bank)
        categories.addIfNotAlreadyThere(preset.category);
    for (const auto& category : categories)
    {
        if (category == "INIT")
        {
            // Id 1 is bank entry 0, so this item loads the bank's first preset.
            menu.addItem(1, "INIT", true, current == "INIT");
            continue;
        }
        juce::PopupMenu sub;
        for (size_t i = 0; i < bank.size(); ++i)
            if (bank[i].category == category)
                sub.addItem((int)i + 1, bank[i].name, true, bank[i].name == current);
        menu.addSubMenu(category, sub);
    }
    menu.addSeparator();
    juce::PopupMenu mine;
    const auto files = userPresetFiles();
    for (int i = 0; i < files.size(); ++i)
        mine.addItem(presetMenuUserBase + i, files[i].getFileNameWithoutExtension());
    // The submenu is greyed out when there are no files.
    menu.addSubMenu("MY PRESETS", mine, files.size() > 0);
    return menu;
}

void OrvoKestilEditor::runPresetMenuResult(int result)
{
    // 0 means the menu was dismissed.
    if (result <= 0)
        return;
    if (result == presetMenuBrowse)
    {
        openBrowser();
        return;
    }
    if (result < presetMenuUserBase)
    {
        // Any id below 1000 other than 999 is a factory index plus one.
        processor.loadFactoryPreset(result - 1);
        return;
    }
    const auto files = userPresetFiles();
    // An index past the current list of files is ignored.
    if (result - presetMenuUserBase < files.size())
        processor.loadUserPreset(files[result - presetMenuUserBase]);
}

void OrvoKestilEditor::showPresetMenu()
{
    juce::Component::SafePointer<OrvoKestilEditor> safe(this);
    buildPresetMenu().showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(&presetKey).withMinimumWidth(240),
        [safe](int result)
        {
            if (safe != nullptr)
                safe->runPresetMenuResult(result);
        });
}

void OrvoKestilEditor::savePreset()
{
    const auto folder = OrvoKestilProcessor::getUserPresetFolder();
    folder.createDirectory();
    // The chooser is kept as a member so it lives until its callback; it offers the current
    // sound's name in the user folder.
    fileChooser = std::make_unique<juce::FileChooser>(
        "Save preset", folder.getChildFile(processor.getMaterial().name + ".orvokestil"), "*.orvokestil");
    juce::Component::SafePointer<OrvoKestilEditor> safe(this);
    fileChooser->launchAsync(juce::FileBrowserComponent::saveMode |
                                 juce::FileBrowserComponent::canSelectFiles |
                                 juce::FileBrowserComponent::warnAboutOverwriting,
                             [safe](const juce::FileChooser& chooser)
                             {
                                 if (safe == nullptr)
                                     return;
                                 // Only the first local file is saved, and the folder is made
                                 // again just before.
                                 for (const auto& url : chooser.getURLResults())
                                     if (url.isLocalFile())
                                     {
                                         OrvoKestilProcessor::getUserPresetFolder().createDirectory();
                                         safe->processor.saveUserPreset(url.getLocalFile());
                                         return;
                                     }
                             });
}

juce::PopupMenu OrvoKestilEditor::buildMidiLinksMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader("Right-click any knob, switch or button > MIDI LEARN");
    const auto links = processor.midiMap->getLinks();
    // At most 48 rows: with 50 links, 48 are listed, then "... and 2 more". The rows are disabled
    // and serve only as information.
    const int shown = juce::jmin((int)links.size(), 48);
    for (int i = 0; i < shown; ++i)
    {
        const auto& link = links[(size_t)i];
        menu.addItem(juce::PopupMenu::Item("CC " + juce::String(link.cc) + "  ch " +
                                           juce::String(link.channel) + "   >   " +
                                           processor.describeMidiTarget(link.target))
                         .setEnabled(false));
    }
    if ((int)links.size() > 48)
        menu.addItem(juce::PopupMenu::Item("... and " + juce::String((int)links.size() - 48) + " more")
                         .setEnabled(false));
    if (links.empty())
        menu.addItem(juce::PopupMenu::Item("Nothing learned yet").setEnabled(false));
    menu.addSeparator();
    menu.addItem(juce::PopupMenu::Item("PROGRAM CHANGE picks a factory preset").setEnabled(false));
    // Id 2 is offered only while a learn is waiting, and id 1 is greyed out when there are no
    // links.
    if (surface.read().learnTarget >= 0)
        menu.addItem(2, "CANCEL MIDI LEARN");
    menu.addItem(1, "Forget all MIDI learn", !links.empty());
    return menu;
}

void OrvoKestilEditor::runMidiLinksResult(int result)
{
    if (result == 2)
    {
        surface.cancelLearn();
        say("MIDI LEARN  |  CANCELLED");
    }
    else if (result == 1)
    {
        processor.midiMap->clearLinks(-1);
        say("MIDI LEARN  |  ALL LINKS FORGOTTEN");
    }
}

void OrvoKestilEditor::showMidiLinks()
{
    juce::Component::SafePointer<OrvoKestilEditor> safe(this);
    buildMidiLinksMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&midiKey),
                                       [safe](int result)
                                       {
                                           if (safe != nullptr)
                                               safe->runMidiLinksResult(result);
                                       });
}

juce::PopupMenu OrvoKestilEditor::buildViewMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader("SKIN");
    menu.addItem(1, "SPACE", true, currentSkin() == Skin::space);
    menu.addItem(2, "ORVO", true, currentSkin() == Skin::orvo);
    menu.addSectionHeader("SIZE  (or drag the bottom-right corner)");
    // A size is ticked when the window is within 0.02 of it: a dragged 1.16 ticks 115 %, while
    // 1.22 ticks none.
    const double now = (double)getWidth() / contentWidth;
    for (int i = 0; i < 7; ++i)
        menu.addItem(10 + i, juce::String(juce::roundToInt(viewScales[i] * 100.0)) + " %", true,
                     std::abs(now - viewScales[i]) < 0.02);
    return menu;
}

void OrvoKestilEditor::runViewMenuResult(int result)
{
    if (result == 1 || result == 2)
        applySkin(result == 1 ? Skin::space : Skin::orvo);
    else if (result >= 10 && result <= 16)
    {
        // A size chosen here is stored and written at once.
        const double s = viewScales[result - 10];
        setScale(s);
        if (settings != nullptr)
        {
            settings->set(settingskey::scale, s);
            settings->saveNow();
        }
    }
}

void OrvoKestilEditor::showViewMenu()
{
    juce::Component::SafePointer<OrvoKestilEditor> safe(this);
    buildViewMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&skinKey),
                                  [safe](int result)
                                  {
                                      if (safe != nullptr)
                                          safe->runViewMenuResult(result);
                                  });
}

// Gestures -------------------------------------------------------------------------------------

void OrvoKestilEditor::mouseDown(const juce::MouseEvent& e)
{
    focusRing.mouseUsed();
    auto* pressed = e.originalComponent;
    // A popup click on anything but a Section looks for a MIDI target on the control or its
    // ancestors, so pressing a knob's inner part finds the knob. A match opens the learn menu and
    // starts no undo step.
    if (isPopupClick(e) && pressed != nullptr && dynamic_cast<Section*>(pressed) == nullptr)
    {
        for (auto* c = pressed; c != nullptr && c != this; c = c->getParentComponent())
        {
            const int target = midiTargetOf(*c);
            if (target >= 0)
            {
                juce::Component::SafePointer<OrvoKestilEditor> safe(this);
                showMidiMenu(processor, target, pressed,
                             [safe](const juce::String& text)
                             {
                                 if (safe != nullptr)
                                     safe->say(text);
                             });
                return;
            }
        }
    }
    // Every other press, on any control, opens a new step.
    beginGesture();
}

void OrvoKestilEditor::mouseUp(const juce::MouseEvent&)
{
    nameGestureSoon();
}

void OrvoKestilEditor::beginGesture()
{
    // The snapshot nameGesture compares against. The count lets late timers from older gestures
    // see that a newer one began.
    gestureStart = processor.getCurrentValues();
    ++gestureCount;
    processor.undoManager.beginNewTransaction();
}

void OrvoKestilEditor::endGesture()
{
    // A key sets its value at once: the parameter state writes it into the open step now, so that the
    // name lands on this step and a quick next key cannot fold into it.
    processor.flushParameterState();
    nameGestureSoon();
}

bool OrvoKestilEditor::continueGesture(int serial)
{
    // serial is the gestureCount its caller saved. While the step is still this gesture's named
    // one, clearing the name lets a held control keep adding to it, and it is named again later. A
    // false return tells the caller to start afresh.
    auto& undo = processor.undoManager;
    // Only while the step this gesture made is still the open one: a preset, a roll or a ring lock in
    // between opened steps of their own.
    if (serial != gestureCount || undo.getNumActionsInCurrentTransaction() <= 0 ||
        undo.getCurrentTransactionName() != lastGestureName)
        return false;
    // Named again at its end, from where the hold started to where it is now.
    undo.setCurrentTransactionName({});
    return true;
}

void OrvoKestilEditor::nameGestureSoon()
{
    // Names the step now and again 300 ms later, and the later call only runs if no new gesture
    // began. nameGesture skips a step that already has a name, so the retry only names a step that
    // was empty at the first call.
    nameGesture();
    // Host parameters reach the undo history on the parameter state's own timer: a late value still
    // gets its name.
    juce::Component::SafePointer<OrvoKestilEditor> safe(this);
    const int count = gestureCount;
    juce::Timer::callAfterDelay(300,
                                [safe, count]
                                {
                                    if (safe != nullptr && safe->gestureCount == count)
                                        safe->nameGesture();
                                });
}

void OrvoKestilEditor::nameGesture()
{
    auto& undo = processor.undoManager;
    // Nothing is named when the step holds no actions or already has a name.
    if (undo.getNumActionsInCurrentTransaction() <= 0 || undo.getCurrentTransactionName().isNotEmpty())
        return;
    const auto now = processor.getCurrentValues();
    int changed = 0, first = -1;
    // Counts the parameters that moved more than 1e-6; first is the lowest such index.
    for (int j = 0; j < kNumParams; ++j)
        if (std::abs(gestureStart[(size_t)j] - now[(size_t)j]) > 0.000001f)
        {
            if (first < 0)
                first = j;
            ++changed;
        }
    // One change reads "NAME  old > new". Three changes whose lowest index is X read "X + 2 MORE".
    // Actions that changed no value stay "CHANGE".
    juce::String label = "CHANGE";
    if (changed == 1)
        label = getParamSpec(first).name.toUpperCase() + "  " +
                valueText(processor, first, gestureStart[(size_t)first]) + " > " +
                valueText(processor, first, now[(size_t)first]);
    else if (changed > 1)
        label = getParamSpec(first).name.toUpperCase() + " + " + juce::String(changed - 1) + " MORE";
    // Kept so that continueGesture can recognise this step as its own.
    lastGestureName = HistoryPanel::name(label);
    undo.setCurrentTransactionName(lastGestureName);
}

// Keys -----------------------------------------------------------------------------------------

void OrvoKestilEditor::escape()
{
    // First matching rule only: what is most recent or most in the way goes first; the panels in
    // their table's order.
    if (surface.read().learnTarget >= 0)
    {
        surface.cancelLearn();
        say("MIDI LEARN CANCELLED");
        return;
    }
    if (panels.closeFirstOpen())
        return;
    if (acknowledgements.isVisible())
        acknowledgements.setVisible(false);
    else if (isOn(realValue(processor, pid::still)))
    {
        auto values = processor.getCurrentValues();
        values[(size_t)pid::still] = 0.0f;
        processor.setValues(values, HistoryPanel::name("STILL  LET GO"));
        say("STILL  |  LET GO");
    }
    else if (pageIndex != 0)
        showPage(0);
}

bool OrvoKestilEditor::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::tabKey)
    {
        // The focus ring learns that the keyboard is in use, whatever Tab does next.
        focusRing.keyboardUsed();
        // The thank-you page covers everything: Tab stays on it until ESC or a click closes it.
        if (acknowledgements.isVisible())
            return true;
        // With nothing of the window focused yet, Tab enters it at the first key (shift-Tab at the last
        // control); from inside, the window's own traversal moves on.
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused != nullptr && content.isParentOf(focused))
            return false;
        const auto all = content.createKeyboardFocusTraverser()->getAllComponents(&content);
        // With nothing focusable, Tab is still consumed.
        if (!all.empty())
            (mods.isShiftDown() ? all.back() : all.front())->grabKeyboardFocus();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        // ESC with a modifier is swallowed but does nothing.
        if (!mods.isAnyModifierKeyDown())
            escape();
        return true;
    }

    const auto letter = juce::CharacterFunctions::toUpperCase((juce::juce_wchar)key.getKeyCode());
    // Alt is excluded, so command-Alt letters pass to the host.
    const bool command = mods.isCommandDown() && !mods.isAltDown();
    if (command && letter == 'Z')
    {
        if (mods.isShiftDown())
            processor.redo();
        else
            processor.undo();
        return true;
    }
    if (command && !mods.isShiftDown() && letter == 'F')
    {
        openBrowser();
        return true;
    }
    if (command && !mods.isShiftDown() && letter == 'Y')
    {
        processor.redo();
        return true;
    }
    // Keys not handled here return false, so the host receives them.
    return false;
}

// Timer ----------------------------------------------------------------------------------------

void OrvoKestilEditor::rollFromMidi()
{
    // The dock's last choices, or its defaults when it never stored any.
    const auto stored = settings != nullptr ? settings->getText(settingskey::random) : juce::String();
    // Missing or unreadable choices fall back to the dock's defaults; an amountPercent of 40 rolls
    // with 0.4.
    const auto choices = DockChoices::fromText(stored).value_or(DockChoices{});
    juce::String description;
    const auto values = randomizeParts(processor.getCurrentValues(), choices.words,
                                       (float)choices.amountPercent / 100.0f, random, description);
    processor.applyRandom(values, description);
    say("RANDOM (MIDI)  |  " + description);
}

void OrvoKestilEditor::timerCallback()
{
    // A host's thread may be naming another sound right now: the name is read under its lock.
    if (const auto name = processor.getMaterial().name; presetKey.getButtonText() != name)
    {
        presetKey.setButtonText(name);
        presetKey.repaint();
    }

    if (auto* dock = getRandomDock())
        dock->setOriginal(processor.preRandom.has_value(), processor.showingPreRandom);

    pages[(size_t)pageIndex]->refresh();

    const auto readings = surface.read();
    // The lamp is lit by the engine's published lamp or by the HUSH parameter itself.
    const bool hushOn = readings.hushLamp || isOn(realValue(processor, pid::hush));
    if (hushKey.getToggleState() != hushOn)
        hushKey.setToggleState(hushOn, juce::dontSendNotification);

    if (processor.randomRequested)
    {
        // Cleared before rolling, so each request rolls once. An open dock rolls with its own
        // choices; otherwise the stored ones are used.
        processor.randomRequested = false;
        if (auto* dock = getRandomDock())
            dock->roll();
        else
            rollFromMidi();
    }

    const int learnTarget = readings.learnTarget;
    if (midiKey.getToggleState() != (learnTarget >= 0))
        midiKey.setToggleState(learnTarget >= 0, juce::dontSendNotification);

    // A fingerprint of the learn target and every link; learnTarget + 1 maps "none" (-1) to 0.
    // (channel - 1) * 128 + cc gives each channel and cc pair its own number, so channel 2, cc 7
    // is 135. Any change repaints every control.
    juce::uint64 h = (juce::uint64)(juce::int64)(learnTarget + 1);
    for (const auto& link : processor.midiMap->getLinks())
        h = h * 31u + (juce::uint64)(juce::int64)link.target +
            (juce::uint64)(juce::int64)((link.channel * 128 - 128) + link.cc) * 1000003u;
    if (h != midiLinkHash)
    {
        midiLinkHash = h;
        repaintAll(content);
    }

    // The message clears 4 s after say, but never while a MIDI learn is waiting.
    if (statusText.isNotEmpty() && learnTarget < 0 &&
        juce::Time::getMillisecondCounter() - statusTime >= 4000)
    {
        statusText.clear();
        content.repaint(statusArea());
    }
}
