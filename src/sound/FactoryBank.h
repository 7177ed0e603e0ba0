#pragma once

#include "params/KestilParams.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace orvo::kestil
{

/** One factory sound: its name, its category, one line that says what it sounds like, and the values
    it sets over the common start. */
struct FactoryPreset
{
    juce::String name;
    juce::String category;
    std::vector<std::pair<int, float>> pairs;
    juce::String description; // last, so a preset written as {name, category, pairs} still reads
};

/** The factory bank, in program order. Read from the bank text compiled into the library on
    first use; read-only afterwards. */
const std::vector<FactoryPreset>& getFactoryPresets();

/** The complete value set a factory preset stands for: every parameter at its default, all
    lines, SUB and ECHO off unless the preset is the plain INIT, then its pairs in order (a later
    pair for the same parameter wins). */
ValueSet getFactoryValues(const FactoryPreset& preset);

/** Reads bank text: a preset starts at its `name=` line and takes a `category=` line, then
    `id=value` lines in real units, choices by their item texts; `#` starts a comment. The first
    comment line before the preset's first value is its description (the browser shows and searches
    it); comments after that are the sound designer's own. Lines that cannot be read are skipped and described
   in `problems`, one per line, with their line number. */
std::vector<FactoryPreset> parseFactoryBank(const juce::String& text, juce::StringArray& problems);

/** The bank text as the library carries it, before parsing. */
juce::String getFactoryBankText();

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
