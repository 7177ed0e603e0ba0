/*
 * Routes a panel's keys and close requests, and runs PanelTable, which holds one slot per entry
 * and the panel built for it while it is open. Opening a panel builds it, closes any panel sharing
 * its place, restores its stored state, wires its close and ESC to run later through the message
 * queue, adds it to the host, lights its key, places it and maybe focuses it. Closing saves the
 * state, destroys the panel and unlights the key. setSettings and place should come before open,
 * otherwise nothing is restored and the panel is placed in an empty area.
 */
#include "editor/panels/Panel.h"

#include "editor/EditorSettings.h"

namespace orvo::kestil::ui
{

bool Panel::keyPressed(const juce::KeyPress& key)
{
    // ESC with a modifier is not handled here and goes to panelKeyPressed like any other key.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !key.getModifiers().isAnyModifierKeyDown())
    {
        if (onEscape)
            onEscape();
        else
            requestClose();
        return true;
    }
    return panelKeyPressed(key);
}

void Panel::requestClose()
{
    if (onClose)
        onClose();
}

PanelTable::PanelTable(juce::Component& h, std::function<void()> onEscape)
    : host(h), escape(std::move(onEscape))
{
}

PanelTable::~PanelTable()
{
    // A window closed with a panel open does not store what the panel held.
    for (auto& s : slots)
        s.panel.reset();
}

int PanelTable::add(Entry entry)
{
    // Slots are only ever appended, so the index returned stays valid for the table's life.
    slots.push_back({std::move(entry), nullptr});
    return (int)slots.size() - 1;
}

PanelTable::Slot* PanelTable::slot(int index)
{
    // Negative or too-large indexes give null, so every public call ignores a bad index.
    return juce::isPositiveAndBelow(index, (int)slots.size()) ? &slots[(size_t)index] : nullptr;
}

const PanelTable::Slot* PanelTable::slot(int index) const
{
    return juce::isPositiveAndBelow(index, (int)slots.size()) ? &slots[(size_t)index] : nullptr;
}

bool PanelTable::isOpen(int index) const
{
    return get(index) != nullptr;
}

Panel* PanelTable::get(int index) const
{
    const auto* s = slot(index);
    return s != nullptr ? s->panel.get() : nullptr;
}

void PanelTable::open(int index)
{
    auto* s = slot(index);
    // Opening a panel that is already open does nothing, so open can be called twice without harm.
    if (s == nullptr || s->panel != nullptr || !s->entry.make)
        return;
    // Panels that share a place are closed first, which stores their state, before this one is
    // built.
    if (s->entry.place != 0)
        for (int i = 0; i < (int)slots.size(); ++i)
            if (i != index && slots[(size_t)i].entry.place == s->entry.place)
                close(i);

    auto made = s->entry.make();
    // If make fails, the slot stays closed, although any panel sharing its place has already been
    // closed.
    if (made == nullptr)
        return;
    s->panel = std::move(made);
    auto& panel = *s->panel;
    // The state is restored before bounds and focus are set, so the panel lays itself out with its
    // restored choices.
    if (store != nullptr && s->entry.settingsKey.isNotEmpty())
        panel.setState(store->getText(s->entry.settingsKey));

    // Both run from inside the panel's own callbacks: carried out through the message queue, never
    // while the panel is still on the stack. A close reaches only the panel that asked for it.
    juce::Component::SafePointer<juce::Component> alive(&host);
    juce::Component::SafePointer<Panel> which(&panel);
    panel.onClose = [this, alive, which, index]
    {
        juce::MessageManager::callAsync(
            [this, alive, which, index]
            {
                if (alive != nullptr && which != nullptr && get(index) == which.getComponent())
                    close(index);
            });
    };
    panel.onEscape = [this, alive]
    {
        juce::MessageManager::callAsync(
            [this, alive]
            {
                if (alive != nullptr && escape)
                    escape();
            });
    };

    panel.setVisible(true);
    host.addAndMakeVisible(panel);
    if (s->entry.key != nullptr)
        s->entry.key->setToggleState(true, juce::dontSendNotification);
    // pagesArea is the area from the last place call. It is an empty rectangle if place has not
    // been called yet.
    panel.setBounds(panel.placeIn(pagesArea));
    if (panel.takesFocus())
        panel.grabKeyboardFocus();
}

void PanelTable::close(int index)
{
    auto* s = slot(index);
    if (s == nullptr || s->panel == nullptr)
        return;
    if (store != nullptr && s->entry.settingsKey.isNotEmpty())
    {
        // The state is read and written out before reset, while the panel still exists, and
        // saveNow keeps it even if the window closes next.
        store->set(s->entry.settingsKey, s->panel->getState());
        store->saveNow();
    }
    s->panel.reset();
    if (s->entry.key != nullptr)
        s->entry.key->setToggleState(false, juce::dontSendNotification);
}

void PanelTable::toggle(int index)
{
    if (isOpen(index))
        close(index);
    else
        open(index);
}

bool PanelTable::closeFirstOpen()
{
    // Table order is the order of the add calls, so ESC closes the earliest-added open panel.
    for (int i = 0; i < (int)slots.size(); ++i)
        if (isOpen(i))
        {
            close(i);
            return true;
        }
    return false;
}

void PanelTable::place(juce::Rectangle<int> pages)
{
    // The area is stored so that panels opened later are placed in it too.
    pagesArea = pages;
    for (auto& s : slots)
        if (s.panel != nullptr)
            s.panel->setBounds(s.panel->placeIn(pagesArea));
}

} // namespace orvo::kestil::ui
