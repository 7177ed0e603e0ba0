// User preset files: a file someone edited, truncated or mislabelled loads as a whole, or changes
// nothing at all.
#include "FuzzSupport.h"

#include <cstdlib>

namespace
{
void writeSeeds(const juce::File& dir)
{
    dir.createDirectory();
    auto p = fuzzing::makeProcessor();
    p->saveUserPreset(dir.getChildFile("init"));
    p->loadFactoryPreset(std::min(5, p->getNumPrograms() - 1));
    p->setStepLock(1, 0, 12, 0.25f);
    p->setStepLock(5, 17, -3, 1.0f);
    p->saveUserPreset(dir.getChildFile("locks"));
    // Keep the seeds free of the file extension so that the corpus stays a flat set of inputs.
    for (const auto& f : dir.findChildFiles(juce::File::findFiles, false, "*.orvokestil"))
        f.moveFileTo(f.withFileExtension(""));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzzing::initialise(writeSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto p = fuzzing::makeProcessor();
    static const auto file = fuzzing::musicFolder().getChildFile("fuzzed.orvokestil");
    file.replaceWithData(data, size);

    // Each loaded preset is one undo step; the history would grow over the whole run and make
    // later inputs slower than the first.
    p->undoManager.clearUndoHistory();
    const auto before = p->getCurrentValues();
    const auto nameBefore = p->presetName;
    if (!p->loadUserPreset(file))
    {
        // Refused whole: nothing changed, so there is nothing new to play either.
        fuzzing::require(p->getCurrentValues() == before, "a refused preset changed the sound");
        fuzzing::require(p->presetName == nameBefore, "a refused preset changed the name");
        return 0;
    }
    fuzzing::require(p->presetName == "fuzzed", "a loaded preset is not named after its file");

    fuzzing::checkValues(*p);
    fuzzing::checkStepLocks(*p);
    p->pushStepLocks();
    fuzzing::playChord(*p);
    return 0;
}
