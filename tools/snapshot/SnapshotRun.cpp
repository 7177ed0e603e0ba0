/*
 * Renders the instrument's window in a throwaway home folder and saves it as a PNG, optionally
 * with a tab-separated list of every component's bounds. runSnapshot first checks the output
 * folders and any saved state. It then builds the processor and applies state, preset and
 * parameter sets before the window exists. With the window on the desktop it plays audio blocks
 * between message-loop turns, records named undo steps, undoes, and opens panels. Last it presses
 * Tab, lets the loop settle, captures, and writes both files after the window is gone.
 */
#include "SnapshotRun.h"

#include "editor/OrvoKestilEditor.h"
#include "editor/controls/Properties.h"
#include "editor/panels/HistoryPanel.h"
#include "processor/OrvoKestilProcessor.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace juce
{
// Declared here so the run can drive the message loop itself; with true it returns false when no
// message is waiting.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace orvo::kestil::snapshot
{

void pumpMessages(int milliseconds)
{
    // Negative waits clamp to zero, and the do-while still dispatches at least once, so
    // pumpMessages(0) flushes one pending message.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)juce::jmax(0, milliseconds);
    do
    {
        // An empty queue sleeps 2 ms rather than spinning until the deadline.
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(2);
    } while (juce::Time::getMillisecondCounter() < end);
}

juce::Image capture(OrvoKestilEditor& editor)
{
    // The true draws children into the image as well, and the whole local area is taken at scale
    // 1.0.
    return editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
}

namespace
{
juce::String typeName(const juce::Component& c)
{
    int status = 0;
    // If demangling fails, the raw typeid name is used, and std::free of a null pointer does
    // nothing.
    char* demangled = abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status);
    juce::String name =
        status == 0 && demangled != nullptr ? juce::String(demangled) : juce::String(typeid(c).name());
    std::free(demangled);
    // Namespace prefixes are stripped so paths stay short, e.g. "orvo::kestil::ui::Knob" becomes
    // "Knob".
    return name.replace("orvo::kestil::ui::", "").replace("orvo::kestil::", "").replace("juce::", "");
}

juce::String cell(const juce::String& text, int maxLength)
{
    // Truncates first, then turns tabs and line breaks into spaces so a row always keeps its
    // column count.
    return text.substring(0, maxLength).replaceCharacters("\t\r\n", "   ");
}

juce::String property(const juce::Component& c, const juce::Identifier& name)
{
    const auto& v = c.getProperties()[name];
    // An unset property gives an empty cell instead of the text of a void var.
    return v.isVoid() ? juce::String() : v.toString();
}

void describe(const juce::Component& c, const juce::String& parentPath, const juce::Component& surface,
              juce::String& out)
{
    auto segment = typeName(c);
    if (c.getName().isNotEmpty())
        segment << "#" << cell(c.getName().upToFirstOccurrenceOf(":", false, false), 24);
    const auto path = parentPath.isEmpty() ? segment : parentPath + "/" + segment;
    // Coordinates are relative to the surface passed in, not to each parent, so every row shares
    // one origin.
    const auto area = surface.getLocalArea(&c, c.getLocalBounds());
    juce::String tip;
    if (auto* client = dynamic_cast<const juce::TooltipClient*>(&c))
        tip = const_cast<juce::TooltipClient*>(client)->getTooltip();
    out << cell(path, 400) << "\t" << area.getX() << "\t" << area.getY() << "\t" << area.getWidth() << "\t"
        << area.getHeight() << "\t" << (c.isShowing() ? 1 : 0) << "\t"
        << cell(property(c, orvo::kestil::ui::propkey::style), 40) << "\t"
        << property(c, orvo::kestil::ui::propkey::midiTarget) << "\t"
        << property(c, orvo::kestil::ui::propkey::orvoParam) << "\t" << cell(tip, 80) << "\n";
    // Parent rows come before their children, depth first, each child extending the parent's path.
    for (auto* child : c.getChildren())
        describe(*child, path, surface, out);
}

// Settings and presets land in a folder of our own, never the user's.
struct TemporaryHome
{
    // A fresh, uniquely named child of the temp folder, so runs side by side do not share
    // settings.
    TemporaryHome()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("kestil-snapshot", "", false))
    {
        folder.createDirectory();
        // Must happen before any code reads HOME or the config folder, which is why runSnapshot
        // builds this before the processor.
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", folder.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
        unsetenv("XDG_MUSIC_DIR");
    }
    // Everything written during the run is removed with the folder.
    ~TemporaryHome() { folder.deleteRecursively(); }
    juce::File folder;
};

bool loadState(const juce::String& path, juce::MemoryBlock& blob, juce::String& error)
{
    // Relative paths are taken from the working directory, and an empty file counts as unreadable.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    if (!file.loadFileAsData(blob) || blob.getSize() == 0)
    {
        error = "--state: cannot read " + file.getFullPathName();
        return false;
    }
    // A state already in the host's binary form is used as read.
    if (juce::AudioProcessor::getXmlFromBinary(blob.getData(), (int)blob.getSize()) != nullptr)
        return true;
    // A state written out as XML text is taken as well.
    if (auto xml = juce::parseXML(file))
    {
        blob.reset();
        // XML text is converted into the binary form so setStateInformation always receives one
        // format.
        juce::AudioProcessor::copyXmlToBinary(*xml, blob);
        return true;
    }
    error = "--state: " + file.getFullPathName() + " is not a saved state";
    return false;
}
} // namespace

juce::String describeBounds(OrvoKestilEditor& editor)
{
    juce::String out;
    // The editor is the root with an empty parent path, while positions are measured against its
    // content.
    describe(editor, {}, editor.getContent(), out);
    return out;
}

// Returns 2 for bad input found before anything is built, and 1 for failures after the processor
// exists.
int runSnapshot(const SnapshotOptions& options, juce::String& error)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto outFile = cwd.getChildFile(options.outPath);
    const auto boundsFile =
        options.boundsPath.isNotEmpty() ? cwd.getChildFile(options.boundsPath) : juce::File();
    // Output folders are checked first so a bad path fails before any audio or window work.
    if (!outFile.getParentDirectory().isDirectory())
    {
        error = "--out: the folder " + outFile.getParentDirectory().getFullPathName() + " does not exist";
        return 2;
    }
    if (boundsFile != juce::File() && !boundsFile.getParentDirectory().isDirectory())
    {
        error =
            "--bounds: the folder " + boundsFile.getParentDirectory().getFullPathName() + " does not exist";
        return 2;
    }
    juce::MemoryBlock state;
    if (options.statePath.isNotEmpty() && !loadState(options.statePath, state, error))
        return 2;

    TemporaryHome home;
    ui::useKestilEditor();
    OrvoKestilProcessor processor;
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    // No inputs, two outputs, at a fixed 48 kHz and 512-sample blocks.
    processor.setPlayConfigDetails(0, 2, rate, block);
    processor.prepareToPlay(rate, block);

    if (state.getSize() > 0)
        processor.setStateInformation(state.getData(), (int)state.getSize());
    // The preset loads over any saved state, and the sets then land on top of both.
    if (options.presetIndex >= 0)
        processor.loadFactoryPreset(options.presetIndex);
    for (const auto& [index, value] : options.sets)
    {
        auto* param = processor.params[(size_t)index];
        param->beginChangeGesture();
        // Values are given in real units and converted to the parameter's 0..1 range, wrapped in a
        // full gesture.
        param->setValueNotifyingHost(param->convertTo0to1(value));
        param->endChangeGesture();
    }

    std::unique_ptr<juce::AudioProcessorEditor> window(processor.createEditorIfNeeded());
    auto* editor = dynamic_cast<OrvoKestilEditor*>(window.get());
    if (editor == nullptr)
    {
        error = "the processor opened no window";
        return 1;
    }
    editor->applySkin(options.skin == 1 ? Skin::space : Skin::orvo);
    editor->setScale(options.scale);
    // Putting the editor on the desktop gives it a peer, which the Tab presses below need.
    editor->addToDesktop(0);
    editor->setVisible(true);
    editor->showPage(options.page);
    if (options.line >= 0)
        editor->getPage(options.page).showLine(options.line);

    // Audio in blocks, with the message loop running in between at the pace a live session keeps.
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    // Rounded up to whole blocks: 1 s gives 48000 / 512 = 93.75, so 94 blocks; 0 s plays none.
    const auto blocks = (juce::int64)std::ceil(options.playSeconds * rate / block);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (juce::int64 b = 0; b < blocks; ++b)
    {
        buffer.clear();
        midi.clear();
        processor.processBlock(buffer, midi);
        // Block b is due when its end would be heard live, e.g. b = 0 at about 10.67 ms; a late
        // block pumps for 0 ms.
        const double due = start + 1000.0 * (double)(b + 1) * block / rate;
        pumpMessages(juce::jmax(0, (int)(due - juce::Time::getMillisecondCounterHiRes())));
    }

    // Named steps as knob turns leave them, each flushed into the history before the next.
    for (const auto& [index, value] : options.changes)
    {
        // Each step starts from the current values, so earlier changes stay in place.
        auto values = processor.getCurrentValues();
        auto* param = processor.params[(size_t)index];
        const auto text = [param](float v)
        { return param->getText(param->convertTo0to1(v), 1024).substring(0, 24).trim(); };
        const auto label =
            getParamSpec(index).name.toUpperCase() + "  " + text(values[(size_t)index]) + " > " + text(value);
        values[(size_t)index] = value;
        processor.setValues(values, ui::HistoryPanel::name(label));
        // The state is copied before the next step so every change becomes its own history entry.
        processor.state.copyState();
    }
    for (int i = 0; i < options.undos; ++i)
        processor.undo();

    for (const auto& panel : options.open)
    {
        // Panels are toggled only while closed, so naming one twice leaves it open.
        if (panel == "random" && !editor->isRandomDockOpen())
            editor->toggleRandomDock();
        else if (panel == "reset" && !editor->isResetPanelOpen())
            editor->toggleResetPanel();
        else if (panel == "history" && !editor->isHistoryOpen())
            editor->toggleHistory();
        else if (panel == "browser")
        {
            editor->openBrowser();
            if (options.browse.isNotEmpty())
                editor->getBrowser()->setSearchText(options.browse);
        }
        else if (panel == "thanks" && !editor->isAcknowledgementsShowing())
        {
            // The title opens it; the page is the one child of its kind on the content.
            for (auto* layer : editor->getChildren())
                for (auto* child : layer->getChildren())
                    if (auto* page = dynamic_cast<ui::Acknowledgements*>(child))
                        page->open();
        }
    }
    if (options.tabs > 0)
    {
        // Focus is cleared so the Tab count starts from nothing focused.
        juce::Component::unfocusAllComponents();
        if (auto* peer = editor->getPeer())
            for (int i = 0; i < options.tabs; ++i)
                peer->handleKeyPress(juce::KeyPress(juce::KeyPress::tabKey));
    }
    // Gives timers, async updates and repaints time to run before the picture.
    pumpMessages(options.settleMs);

    const auto image = capture(*editor);
    juce::MemoryOutputStream png;
    if (!juce::PNGImageFormat().writeImageToStream(image, png))
    {
        error = "cannot encode the picture";
        return 1;
    }
    // The bounds are taken while the window still exists.
    const auto bounds = describeBounds(*editor);
    // The editor is destroyed before any file is written.
    window.reset();

    if (!outFile.replaceWithData(png.getData(), png.getDataSize()))
    {
        error = "cannot write " + outFile.getFullPathName();
        return 1;
    }
    // The bounds file is written only when one was asked for.
    if (boundsFile != juce::File() && !boundsFile.replaceWithText(bounds))
    {
        error = "cannot write " + boundsFile.getFullPathName();
        return 1;
    }
    return 0;
}

} // namespace orvo::kestil::snapshot
