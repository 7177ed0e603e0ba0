#pragma once

#include "SnapshotRun.h"
#include "editor/OrvoKestilEditor.h"
#include "processor/OrvoKestilProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

/** A processor prepared as a host prepares it and its window on the screen, in a home folder of its
    own so that settings, presets and the MIDI map never touch the user's. */
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getNonexistentChildFile("kestil-editor-test", "", false);
        home.createDirectory();
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
        orvo::kestil::setCurrentSkin(orvo::kestil::Skin::space);
        orvo::kestil::ui::useKestilEditor();
        processor = std::make_unique<OrvoKestilProcessor>();
        processor->setPlayConfigDetails(0, 2, 48000.0, 512);
        processor->prepareToPlay(48000.0, 512);
    }

    void TearDown() override
    {
        settle();
        closeEditor();
        settle();
        // A window still on the desktop would take the next test's clicks and keys.
        EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), 0);
        processor.reset();
        home.deleteRecursively();
    }

    /** Leaves nothing for the next test: no menu showing (a dismissed one goes away only once its
        messages have run), no button or key held, no call or repaint still queued. */
    void settle()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModifierKeys::currentModifiers = {};
        pump(60);
    }

    /** Writes the window's settings file as a previous session would have left it. */
    void storeSetting(const juce::String& key, const juce::var& value)
    {
        juce::PropertiesFile file(orvo::kestil::ui::EditorSettings::defaultFile(),
                                  orvo::kestil::ui::EditorSettings::options());
        file.setValue(key, value);
        ASSERT_TRUE(file.saveIfNeeded());
    }

    OrvoKestilEditor& openEditor()
    {
        window.reset(processor->createEditorIfNeeded());
        editor = dynamic_cast<OrvoKestilEditor*>(window.get());
        EXPECT_NE(editor, nullptr);
        editor->addToDesktop(0);
        editor->setVisible(true);
        return *editor;
    }

    void closeEditor()
    {
        window.reset();
        editor = nullptr;
    }

    void pump(int ms) { orvo::kestil::snapshot::pumpMessages(ms); }

    /** Lets the host-parameter state write pending values into its tree, and so into the open step. */
    void flush() { processor->state.copyState(); }

    float value(int index) const
    {
        auto* p = processor->params[(size_t)index];
        return p->convertFrom0to1(p->getValue());
    }

    void setValue(int index, float v)
    {
        auto* p = processor->params[(size_t)index];
        p->beginChangeGesture();
        p->setValueNotifyingHost(p->convertTo0to1(v));
        p->endChangeGesture();
    }

    /** Mouse input through the window's peer, as the system delivers it: press, moves, release. */
    void press(juce::Component& target, juce::Point<float> local, juce::ModifierKeys buttons)
    {
        send(target, local, buttons);
    }
    void move(juce::Component& target, juce::Point<float> local, juce::ModifierKeys buttons)
    {
        send(target, local, buttons);
    }
    void release(juce::Component& target, juce::Point<float> local, juce::ModifierKeys keys = {})
    {
        send(target, local, keys.withoutMouseButtons());
    }
    void click(juce::Component& target, juce::Point<float> local,
               juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        press(target, local, buttons);
        release(target, local, buttons.withoutMouseButtons());
    }
    void clickCentre(juce::Component& target)
    {
        click(target, target.getLocalBounds().toFloat().getCentre());
    }

    /** A key pressed on the window as the system delivers it, its modifiers held meanwhile. */
    bool key(const juce::KeyPress& press)
    {
        juce::ModifierKeys::currentModifiers = press.getModifiers();
        const bool used = editor->getPeer()->handleKeyPress(press);
        juce::ModifierKeys::currentModifiers = {};
        return used;
    }

    /** The number of undo steps recorded so far. */
    int undoSteps() const
    {
        juce::StringArray names = processor->undoManager.getUndoDescriptions();
        return names.size();
    }

    juce::File home;
    std::unique_ptr<OrvoKestilProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> window;
    OrvoKestilEditor* editor = nullptr;

private:
    void send(juce::Component& target, juce::Point<float> local, juce::ModifierKeys mods)
    {
        auto* peer = editor->getPeer();
        // Keys held come from the system's record of them, the buttons from the event itself.
        juce::ModifierKeys::currentModifiers = mods;
        ASSERT_NE(peer, nullptr);
        const auto inPeer = editor->getLocalPoint(&target, local);
        eventTime += 20;
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, eventTime);
    }

    juce::int64 eventTime = juce::Time::currentTimeMillis();
};

/** The top-level items of a menu, copied out of it. */
inline std::vector<juce::PopupMenu::Item> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<juce::PopupMenu::Item> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items.push_back(it.getItem());
    return items;
}

/** The text of a history name, without its time stamp. */
inline juce::String visibleLabel(const juce::String& name)
{
    return name.upToFirstOccurrenceOf(juce::String::charToString((juce::juce_wchar)0x1f), false, false);
}
