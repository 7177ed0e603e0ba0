// The window as a host opens it: through JUCE's hosting classes, embedded in a window of the host's,
// at its own size, resized, and opened and closed many times without memory piling up.

#include "EditorCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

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
