#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace orvo::kestil::ui
{

class EditorSettings;

/** A panel that opens over the pages from a header key. It exists only while it is open; a
    `PanelTable` builds it, places it, lights its key, gives it the focus and closes it. A panel itself
    only says where it stands, whether it wants the keys, what it keeps between openings and, through
    `requestClose`, that its own close key was pressed. */
class Panel : public juce::Component
{
public:
    /** Where the panel stands, given the area the pages take (surface coordinates). */
    virtual juce::Rectangle<int> placeIn(juce::Rectangle<int> pages) const = 0;
    /** Whether opening the panel gives it the keyboard focus, so that its keys work at once. */
    virtual bool takesFocus() const { return true; }
    /** The choices kept in the settings between openings; a panel that keeps nothing says "". */
    virtual juce::String getState() const { return {}; }
    virtual void setState(const juce::String&) {}

    /** Set by the table: what the close key asks for, and what ESC inside the panel runs (the window's
        ESC order, which cancels MIDI learn before it closes a panel). Unset, ESC asks for a close. */
    std::function<void()> onClose;
    std::function<void()> onEscape;

    /** ESC without modifiers goes to onEscape (or onClose); every other key to panelKeyPressed. */
    bool keyPressed(const juce::KeyPress& key) final;

protected:
    /** The panel's own close key: asks its owner, which closes it once this call has returned. */
    void requestClose();
    /** Keys other than ESC; false passes them on. */
    virtual bool panelKeyPressed(const juce::KeyPress&) { return false; }
};

/** The window's panels, one entry each, in ESC order: ESC closes the first open one. It owns the open
    panels and does for all of them what opening and closing mean (bounds, header key, focus, stored
    choices, closes carried out through the message queue, panels sharing a place closing each other). */
class PanelTable
{
public:
    struct Entry
    {
        /** Builds the panel and connects its own callbacks; called on every opening. */
        std::function<std::unique_ptr<Panel>()> make;
        /** The header key lit while the panel is open (may be null). */
        juce::Button* key = nullptr;
        /** The settings key its choices are kept under; empty: nothing is kept. */
        juce::String settingsKey;
        /** Panels with the same non-zero place stand on each other: opening one closes the other. */
        int place = 0;
    };

    /** Panels are added onto `host`; `onEscape` is the window's ESC order, run for ESC in a panel. */
    PanelTable(juce::Component& host, std::function<void()> onEscape);
    ~PanelTable();

    /** Adds an entry; its index is the order of the calls, from 0. */
    int add(Entry entry);
    /** Where the choices are kept (null: nowhere). */
    void setSettings(EditorSettings* settings) noexcept { store = settings; }

    void open(int index);
    /** Closes the panel, keeping its choices; nothing when it is closed. */
    void close(int index);
    void toggle(int index);
    bool isOpen(int index) const;
    Panel* get(int index) const;
    template <class PanelType> PanelType* get(int index) const
    {
        return dynamic_cast<PanelType*>(get(index));
    }
    /** ESC's share: closes the first open panel in table order; false when none is open. */
    bool closeFirstOpen();
    /** Places every open panel for the pages' area (the window's layout calls it). */
    void place(juce::Rectangle<int> pages);

private:
    struct Slot
    {
        Entry entry;
        std::unique_ptr<Panel> panel;
    };
    Slot* slot(int index);
    const Slot* slot(int index) const;

    juce::Component& host;
    std::function<void()> escape;
    EditorSettings* store = nullptr;
    juce::Rectangle<int> pagesArea;
    std::vector<Slot> slots;

    JUCE_DECLARE_NON_COPYABLE(PanelTable)
};

} // namespace orvo::kestil::ui
