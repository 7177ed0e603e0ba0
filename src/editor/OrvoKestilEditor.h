#pragma once

#include "editor/Acknowledgements.h"
#include "editor/EditorSettings.h"
#include "editor/controls/Accessibility.h"
#include "editor/controls/IconKey.h"
#include "editor/controls/MidiMenu.h"
#include "editor/controls/Section.h"
#include "editor/look/CachedLayer.h"
#include "editor/look/FocusRing.h"
#include "editor/look/LookAndFeel.h"
#include "editor/panels/BrowserPanel.h"
#include "editor/panels/HistoryPanel.h"
#include "editor/panels/Panel.h"
#include "editor/panels/RandomDock.h"
#include "params/KestilParams.h"
#include "processor/OrvoKestilProcessor.h"
#include "processor/WindowSurface.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class OrvoKestilProcessor;

/** The instrument's window: a 1000 x 640 surface scaled as a whole, the header keys, five pages, the
    status line and the panels. It reads the sound only through the processor and edits it only through
    host parameters and the processor's whole-sound operations. */
class OrvoKestilEditor : public juce::AudioProcessorEditor,
                         public orvo::kestil::ui::GestureHost,
                         private juce::Timer,
                         private OrvoKestilProcessor::StatusListener
{
public:
    static constexpr int contentWidth = 1000;
    static constexpr int contentHeight = 640;
    static constexpr int timerMs = 83;
    static constexpr int numPages = 5;

    explicit OrvoKestilEditor(OrvoKestilProcessor& processor);
    ~OrvoKestilEditor() override;

    void say(const juce::String& text);
    void showPage(int index);
    void layoutContent();
    void nameGesture();
    /** A change from the keyboard, taken as a mouse press and release take a gesture. */
    void beginGesture() override;
    void endGesture() override;
    int gestureSerial() const override { return gestureCount; }
    bool continueGesture(int serial) override;
    /** The panels over the pages, in ESC order (the table's entries are added in this order). */
    enum PanelIndex
    {
        browserPanel,
        randomPanel,
        resetPanel,
        historyPanel
    };
    void togglePanel(int index) { panels.toggle(index); }
    void toggleRandomDock() { togglePanel(randomPanel); }
    void toggleResetPanel() { togglePanel(resetPanel); }
    void toggleHistory() { togglePanel(historyPanel); }
    /** Opens the preset browser, or puts the keyboard in its search field when it is open. */
    void openBrowser();
    void applySkin(orvo::kestil::Skin skin);
    void showPresetMenu();
    void savePreset();
    void showMidiLinks();
    void showViewMenu();

    /** The menus' items, built as the keys would show them. */
    juce::PopupMenu buildPresetMenu() const;
    juce::PopupMenu buildMidiLinksMenu() const;
    juce::PopupMenu buildViewMenu() const;
    void runPresetMenuResult(int result);
    void runMidiLinksResult(int result);
    void runViewMenuResult(int result);
    /** Resizes the window to scale s of the surface (clamped to the size limits). */
    void setScale(double s);

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    bool keyPressed(const juce::KeyPress&) override;

    // What tests and the snapshot tool look at -------------------------------------------------
    juce::Component& getContent() noexcept { return content; }
    int getPageIndex() const noexcept { return pageIndex; }
    orvo::kestil::ui::Page& getPage(int index)
    {
        return *pages[(size_t)juce::jlimit(0, numPages - 1, index)];
    }
    const juce::String& getStatusText() const noexcept { return statusText; }
    int getGestureCount() const noexcept { return gestureCount; }
    bool isAcknowledgementsShowing() const { return acknowledgements.isVisible(); }
    bool isPanelOpen(int index) const { return panels.isOpen(index); }
    /** The open panel at `index` as a `PanelType`; null when closed. */
    template <class PanelType> PanelType* getPanel(int index) { return panels.get<PanelType>(index); }
    bool isRandomDockOpen() const { return isPanelOpen(randomPanel); }
    bool isResetPanelOpen() const { return isPanelOpen(resetPanel); }
    bool isHistoryOpen() const { return isPanelOpen(historyPanel); }
    bool isBrowserOpen() const { return isPanelOpen(browserPanel); }
    orvo::kestil::ui::BrowserPanel* getBrowser()
    {
        return getPanel<orvo::kestil::ui::BrowserPanel>(browserPanel);
    }
    orvo::kestil::ui::RandomDock* getRandomDock()
    {
        return getPanel<orvo::kestil::ui::RandomDock>(randomPanel);
    }
    orvo::kestil::ui::RandomDock* getResetPanel()
    {
        return getPanel<orvo::kestil::ui::RandomDock>(resetPanel);
    }
    orvo::kestil::ui::HistoryPanel* getHistoryPanel()
    {
        return getPanel<orvo::kestil::ui::HistoryPanel>(historyPanel);
    }
    void runTimerOnce() { timerCallback(); }
    juce::TextButton& getPresetKey() noexcept { return presetKey; }
    /** The recessed field of the preset group: the name with an arrow inside either end. */
    juce::Rectangle<int> presetField() const;
    orvo::kestil::ui::HushKey& getHushKey() noexcept { return hushKey; }
    juce::TextButton& getTab(int index) { return tabs[(size_t)juce::jlimit(0, numPages - 1, index)]; }
    orvo::kestil::ui::EditorSettings* getSettings() noexcept { return settings.get(); }
    orvo::kestil::ui::FocusRing& getFocusRing() noexcept { return focusRing; }

private:
    /** The fixed surface every child lives on; it paints the ground, the title and the status line. */
    class Content : public juce::Component
    {
    public:
        explicit Content(OrvoKestilEditor& e) : editor(e) {}
        void paint(juce::Graphics& g) override { editor.paintContent(g); }
        void resized() override { editor.layoutContent(); }

    private:
        OrvoKestilEditor& editor;
    };

    void timerCallback() override;
    void statusReported(const juce::String& text) override { say(text); }
    void paintContent(juce::Graphics& g);
    void rollFromMidi();
    void nameGestureSoon();
    void escape();
    void rollThroughDock(const juce::StringArray& words, float amount);
    void compareThroughDock();
    void resetThroughPanel(const juce::StringArray& words);
    void addPanels();
    std::unique_ptr<orvo::kestil::ui::BrowserPanel> makeBrowser();
    int titleWidth() const;
    juce::Rectangle<int> statusArea() const;

    OrvoKestilProcessor& processor;
    orvo::kestil::WindowSurface surface{processor};
    orvo::kestil::LookAndFeel lookAndFeel;
    orvo::kestil::ui::CachedLayer groundLayer{true};
    Content content{*this};
    orvo::kestil::ui::FocusRing focusRing{content};
    orvo::kestil::ui::Learnable<juce::TextButton> previousKey{"<"};
    orvo::kestil::ui::Learnable<juce::TextButton> nextKey{">"};
    juce::TextButton presetKey;
    juce::TextButton saveKey{"SAVE"};
    orvo::kestil::ui::IconKey midiKey;
    orvo::kestil::SkinButton skinKey;
    orvo::kestil::ui::HushKey hushKey;
    orvo::kestil::ui::Learnable<orvo::kestil::ui::IconKey> randomKey, undoKey, redoKey, historyKey, resetKey;
    orvo::kestil::ui::PanelTable panels{content, [this] { escape(); }};
    juce::TooltipWindow tooltipWindow{this, 650};
    orvo::kestil::ui::TitleKey title;
    orvo::kestil::ui::Acknowledgements acknowledgements;
    orvo::kestil::ValueSet gestureStart{};
    int gestureCount = 0;
    juce::String lastGestureName; // the name the last gesture's step was given
    juce::Random random;
    std::unique_ptr<orvo::kestil::ui::EditorSettings> settings;
    std::array<juce::TextButton, numPages> tabs;
    std::array<std::unique_ptr<orvo::kestil::ui::Page>, numPages> pages;
    int pageIndex = 0;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::String statusText;
    juce::uint32 statusTime = 0;
    juce::uint64 midiLinkHash = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(OrvoKestilEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvoKestilEditor)
};

namespace orvo::kestil::ui
{
/** Makes the processor open this window (the plug-in wrapper and the tools call it once). */
void useKestilEditor();
} // namespace orvo::kestil::ui
