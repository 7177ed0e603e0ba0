#include "processor/OrvoKestilProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvoKestilProcessor();
}
