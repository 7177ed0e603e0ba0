#pragma once

// Tables written out by hand in tests/data, apart from the code that builds the real ones, so
// that a test compares the code with something it did not produce itself.
#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace orvo::kestil::testing
{

struct WrittenRow
{
    int index;
    juce::String id, name, kind, unit;
    float minValue, maxValue, defaultValue, centre;
};

inline juce::StringArray readDataLines(const char* fileName)
{
    juce::StringArray lines;
    juce::File(KESTIL_TEST_DATA_DIR).getChildFile(fileName).readLines(lines);
    lines.removeEmptyStrings();
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].startsWith("#"))
            lines.remove(i);
    return lines;
}

/** The parameter table: index, id, name, kind, range, default, skew centre (0 for none), unit. */
inline std::vector<WrittenRow> readWrittenTable()
{
    std::vector<WrittenRow> rows;
    for (const auto& line : readDataLines("param-table.tsv"))
    {
        juce::StringArray c;
        c.addTokens(line, "\t", "");
        while (c.size() < 9)
            c.add({});
        rows.push_back({c[0].getIntValue(), c[1], c[2], c[3], c[8], c[4].getFloatValue(),
                        c[5].getFloatValue(), c[6].getFloatValue(), c[7].getFloatValue()});
    }
    return rows;
}

struct WrittenPreset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> pairs; // in the order written
};

/** The factory presets written out in full: a name, then "id value" pairs. */
inline std::vector<WrittenPreset> readWrittenPresets()
{
    std::vector<WrittenPreset> presets;
    for (const auto& line : readDataLines("written-presets.txt"))
    {
        WrittenPreset preset{line.upToFirstOccurrenceOf("\t", false, false), {}};
        juce::StringArray pairs;
        pairs.addTokens(line.fromFirstOccurrenceOf("\t", false, false), ",", "");
        for (const auto& pair : pairs)
            preset.pairs.emplace_back(pair.trim().upToFirstOccurrenceOf(" ", false, false),
                                      pair.trim().fromFirstOccurrenceOf(" ", false, false).getFloatValue());
        presets.push_back(std::move(preset));
    }
    return presets;
}

} // namespace orvo::kestil::testing
