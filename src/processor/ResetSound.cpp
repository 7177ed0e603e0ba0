// RESET as one undo step: the value set comes from the reset parts, the step from here.
#include "processor/OrvoKestilProcessor.h"

#include "sound/ResetParts.h"

juce::StringArray OrvoKestilProcessor::resetParts(const juce::StringArray& partNames,
                                                  const juce::String& title, bool clearLineLocks)
{
    juce::StringArray reset;
    const auto newValues = orvo::kestil::applyReset(getCurrentValues(), partNames, reset);
    if (reset.isEmpty())
        return reset;

    setValues(newValues, historyLabel(orvo::kestil::resetStepName(reset, title)));
    if (clearLineLocks)
        for (int line : orvo::kestil::linesIn(reset))
            clearStepLocks(line);
    return reset;
}
