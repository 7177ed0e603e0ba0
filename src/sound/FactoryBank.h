#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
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

/** Writes one factory preset and appends it to a bank when the builder goes away, so that a preset
    reads as one chained expression: Builder(bank, "Name", "CATEGORY").v(...).ln(...); */
class Builder
{
public:
    Builder(std::vector<FactoryPreset>& bankToFill, const juce::String& name, const juce::String& category);
    ~Builder();

    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    /** Appends one (parameter index, value) pair. */
    Builder& v(int index, float value);

    /** Appends, for each (slot, value), the pair for that slot of line `line` (0 = A .. 5 = F). */
    Builder& ln(int line, std::initializer_list<std::pair<int, float>> slotValues);

private:
    std::vector<FactoryPreset>& bank;
    FactoryPreset preset;
};

} // namespace orvo::kestil
