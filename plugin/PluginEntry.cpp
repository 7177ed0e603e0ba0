#include "editor/OrvoKestilEditor.h"
#include "processor/OrvoKestilProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    orvo::kestil::ui::useKestilEditor();
    auto* processor = new OrvoKestilProcessor();
    // LV2 hosts hear parameter values only through the plug-in's messages, in small buffers.
    processor->announcesValuesInShares =
        juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_LV2;
    return processor;
}
