#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace orvo::kestil
{

/** One factory sound: its name, its category and the values it sets over the defaults. */
struct FactoryPreset
{
    juce::String name;
    juce::String category;
    std::vector<std::pair<int, float>> pairs;
};

/** The factory bank, in program order. Built once; read-only afterwards. */
const std::vector<FactoryPreset>& getFactoryPresets();

} // namespace orvo::kestil
