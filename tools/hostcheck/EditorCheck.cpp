// The window as a host opens it: through JUCE's hosting classes, embedded in a window of the host's,
// at its own size, resized, its panels opened from its own keys, and opened and closed many times
// without memory piling up.

#include "EditorCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fstream>
#include <iostream>
#include <unistd.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{

void pumpFor(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)milliseconds;
    do
    {
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    } while (juce::Time::getMillisecondCounter() < end);
}

/** Resident memory of this process, in bytes. */
juce::int64 residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (juce::int64)resident * (juce::int64)sysconf(_SC_PAGESIZE);
}

struct Tally
{
    int checks = 0, failures = 0;
    void expect(bool ok, const juce::String& what)
    {
        ++checks;
        if (!ok)
        {
            ++failures;
            std::cout << "FAIL  " << what << std::endl;
        }
    }
};

/** The display's pointer, driven as a person would (XTest), and what the screen shows.
    The plug-in's window lives in its own copy of JUCE: the host can reach it only through the
    display. */
class Person
{
public:
    Person() : display(XOpenDisplay(nullptr)) {}
    ~Person()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    bool canAct() const { return display != nullptr; }

    void moveTo(juce::Point<int> onScreen)
    {
        XTestFakeMotionEvent(display, -1, onScreen.x, onScreen.y, 0);
        XFlush(display);
    }

    void click(juce::Point<int> onScreen)
    {
        XTestFakeMotionEvent(display, -1, onScreen.x, onScreen.y, 0);
        XTestFakeButtonEvent(display, 1, True, 0);
        XTestFakeButtonEvent(display, 1, False, 0);
        XFlush(display);
    }

    /** A digest of the screen's pixels in an area: it changes when a panel opens over it. */
    juce::int64 look(juce::Rectangle<int> onScreen)
    {
        XImage* image =
            XGetImage(display, DefaultRootWindow(display), onScreen.getX(), onScreen.getY(),
                      (unsigned)onScreen.getWidth(), (unsigned)onScreen.getHeight(), AllPlanes, ZPixmap);
        if (image == nullptr)
            return -1;
        juce::uint64 digest = 1469598103934665603ull;
        for (int y = 0; y < onScreen.getHeight(); ++y)
            for (int x = 0; x < onScreen.getWidth(); ++x)
                digest = (digest ^ (juce::uint64)XGetPixel(image, x, y)) * 1099511628211ull;
        XDestroyImage(image);
        return (juce::int64)(digest >> 1);
    }

private:
    Display* display;
};

/** Pumps messages until `area` of the screen looks (`same`) or no longer looks (`!same`) like
    `reference`, for at most two seconds; returns how it looks then. */
juce::int64 awaitLook(Person& person, juce::Rectangle<int> area, juce::int64 reference, bool same)
{
    juce::int64 now = person.look(area);
    for (int i = 0; i < 20 && (now == reference) != same; ++i)
    {
        pumpFor(100);
        now = person.look(area);
    }
    return now;
}

/** Opens the random dock, the reset panel and the history from the window's own header keys, and
    closes them again. Without sound, the places looked at (the dock's action key over the keyboard,
    the history's CLOSE over the lines) stay still unless a panel comes or goes; the pointer waits
    outside the window between clicks, so that nothing under it lights up. */
void checkPanels(juce::AudioProcessorEditor& editor, const juce::String& name, Tally& tally)
{
    Person person;
    if (!person.canAct())
    {
        tally.expect(false, name + ": no display to click on");
        return;
    }
    const auto origin = editor.getScreenPosition();
    const auto click = [&](int x, int y)
    {
        person.click(origin + juce::Point<int>(x, y));
        person.moveTo(origin + juce::Point<int>(editor.getWidth() + 40, 300));
    };
    const auto dockKey = juce::Rectangle<int>(540, 580, 70, 24) + origin;
    const auto historyClose = juce::Rectangle<int>(880, 426, 80, 24) + origin;
    const juce::Point<int> randomKey{496, 29}, historyKey{574, 29}, resetKey{600, 29};

    person.moveTo(origin + juce::Point<int>(editor.getWidth() + 40, 300));
    pumpFor(200);
    const auto closedDock = person.look(dockKey);
    const auto closedHistory = person.look(historyClose);
    click(randomKey.x, randomKey.y);
    const auto randomDock = awaitLook(person, dockKey, closedDock, false);
    tally.expect(randomDock != closedDock, name + ": the RANDOM key opens the random dock");
    click(resetKey.x, resetKey.y);
    const auto resetPanel = awaitLook(person, dockKey, randomDock, false);
    tally.expect(resetPanel != closedDock && resetPanel != randomDock,
                 name + ": the RESET key puts the reset panel in the dock's place");
    click(historyKey.x, historyKey.y);
    tally.expect(awaitLook(person, historyClose, closedHistory, false) != closedHistory,
                 name + ": the HISTORY key opens the history");

    editor.setSize(1750, 1120);
    pumpFor(300);
    tally.expect(editor.getWidth() == 1750, name + ": resizes with the panels open");
    editor.setSize(1000, 640);
    pumpFor(300);

    // Keys typed into an embedded window reach it only as the host forwards them (JUCE's hosts do
    // not), so the history is closed with its own key.
    click(historyClose.getCentreX() - origin.x, historyClose.getCentreY() - origin.y);
    tally.expect(awaitLook(person, historyClose, closedHistory, true) == closedHistory,
                 name + ": CLOSE closes the history");
    click(resetKey.x, resetKey.y);
    tally.expect(awaitLook(person, dockKey, closedDock, true) == closedDock,
                 name + ": the RESET key closes its panel again");
    // The window is then closed with the random dock open.
    click(randomKey.x, randomKey.y);
    awaitLook(person, dockKey, closedDock, false);
}

/** Opens the plug-in's window the way a host does: asked of the instance, shown on the desktop. */
std::unique_ptr<juce::AudioProcessorEditor> openWindow(juce::AudioPluginInstance& instance)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(instance.createEditorIfNeeded());
    if (editor != nullptr)
    {
        editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible(true);
    }
    return editor;
}

void checkOne(juce::AudioPluginFormatManager& manager, juce::AudioPluginFormat& format,
              const juce::File& bundle, const DescribePlugin& describe, Tally& tally)
{
    const auto name = format.getName();
    juce::String error;
    const auto description = describe(format, bundle, error);
    if (description == nullptr)
    {
        tally.expect(false, name + ": " + error);
        return;
    }
    auto instance = manager.createPluginInstance(*description, 48000.0, 512, error);
    if (instance == nullptr)
    {
        tally.expect(false, name + ": cannot create the plug-in: " + error);
        return;
    }
    instance->enableAllBuses();
    instance->prepareToPlay(48000.0, 512);

    tally.expect(instance->hasEditor(), name + ": says it has a window");
    {
        auto editor = openWindow(*instance);
        tally.expect(editor != nullptr, name + ": opens a window");
        if (editor == nullptr)
            return;
        pumpFor(300);
        tally.expect(editor->getWidth() == 1000 && editor->getHeight() == 640,
                     name + ": window opens at 1000 x 640, got " + juce::String(editor->getWidth()) + " x " +
                         juce::String(editor->getHeight()));
        editor->setSize(1750, 1120);
        pumpFor(300);
        tally.expect(editor->getWidth() == 1750 && editor->getHeight() == 1120,
                     name + ": window resizes to 1750 x 1120, got " + juce::String(editor->getWidth()) +
                         " x " + juce::String(editor->getHeight()));
        editor->setSize(1000, 640);
        pumpFor(300);
        checkPanels(*editor, name, tally);
        pumpFor(100);
        instance->editorBeingDeleted(editor.get());
    }

    // Memory after a few rounds has settled caches and fonts; a hundred more must not add up.
    juce::int64 settled = 0;
    for (int round = 0; round < 110; ++round)
    {
        if (round == 10)
            settled = residentBytes();
        auto editor = openWindow(*instance);
        if (editor == nullptr)
        {
            tally.expect(false, name + ": window " + juce::String(round) + " did not open");
            return;
        }
        // JUCE's XEmbed host answers the plug-in window's configure events asynchronously, holding
        // a raw pointer to itself: let them all arrive and run before the window goes.
        pumpFor(80);
        instance->editorBeingDeleted(editor.get());
        editor.reset();
        pumpFor(20);
    }
    pumpFor(200);
    const auto growth = residentBytes() - settled;
    std::cout << name << ": resident memory over 100 windows grew by " << growth / 1024 << " KiB"
              << std::endl;
    tally.expect(growth < 2 * 1024 * 1024, name +
                                               ": 100 windows opened and closed add less than 2 MB, added " +
                                               juce::String(growth / 1024) + " KiB");
    instance->releaseResources();
}

} // namespace

int checkEditors(const juce::File& vst3, const juce::File& lv2, const DescribePlugin& describe)
{
    juce::AudioPluginFormatManager manager;
    auto* vst3Format = new juce::VST3PluginFormat();
    auto* lv2Format = new juce::LV2PluginFormat();
    manager.addFormat(vst3Format);
    manager.addFormat(lv2Format);

    Tally tally;
    if (vst3 != juce::File())
        checkOne(manager, *vst3Format, vst3, describe, tally);
    if (lv2 != juce::File())
        checkOne(manager, *lv2Format, lv2, describe, tally);
    std::cout << (tally.checks - tally.failures) << " window checks passed, " << tally.failures << " failed"
              << std::endl;
    return tally.failures == 0 ? 0 : 1;
}
