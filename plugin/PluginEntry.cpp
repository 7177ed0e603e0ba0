#include "editor/OrvoKestilEditor.h"
#include "processor/OrvoKestilProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    orvo::kestil::ui::useKestilEditor();
    return new OrvoKestilProcessor();
}
