/*
 * Turns the bank text compiled into the library into factory presets, and expands a preset into a
 * full value set. parseFactoryBank reads the text line by line into drafts. It looks parameter ids
 * up in a name-to-index map built once from the parameter specs, and converts each value through
 * readValue. Each draft then goes to a Builder, whose destructor appends the finished preset.
 * getFactoryPresets parses only once, into a function-local static; getFactoryValues starts from
 * the defaults and overlays a preset's pairs with clamping.
 */
#include "sound/FactoryBank.h"

#include <cmath>
#include <cstdlib>
#include <map>

namespace orvo::kestil
{
namespace bankdata
{
extern const char text[];
extern const int size;
} // namespace bankdata

Builder::Builder(std::vector<FactoryPreset>& bankToFill, const juce::String& name,
                 const juce::String& category)
    : bank(bankToFill)
{
    preset.name = name;
    preset.category = category;
}

// Because the preset is appended in the destructor, it is added exactly when the chained
// expression or enclosing scope ends. parseFactoryBank relies on this by closing a block before it
// reads bank.back().
Builder::~Builder()
{
    bank.push_back(std::move(preset));
}

Builder& Builder::v(int index, float value)
{
    // Pairs keep call order, duplicates included. getFactoryValues applies them in that order, so
    // the last pair for an index wins.
    preset.pairs.emplace_back(index, value);
    return *this;
}

Builder& Builder::ln(int line, std::initializer_list<std::pair<int, float>> slotValues)
{
    for (const auto& [slotIndex, value] : slotValues)
        preset.pairs.emplace_back(lineParam(line, slotIndex), value);
    return *this;
}

namespace
{
const std::map<juce::String, int>& parameterIndices()
{
    // The map is built once, on the first call, by static initialisation. If two specs shared an
    // id, the higher index would win.
    static const std::map<juce::String, int> indices = []
    {
        std::map<juce::String, int> m;
        for (int i = 0; i < kNumParams; ++i)
            m[getParamSpec(i).id] = i;
        return m;
    }();
    return indices;
}

bool readNumber(const juce::String& text, float& result)
{
    const auto utf8 = text.toStdString();
    char* end = nullptr;
    // strtod must consume the whole string. "0.5x" leaves end short and is rejected, as are the
    // empty string and anything that parses to inf or nan.
    const double value = std::strtod(utf8.c_str(), &end);
    if (utf8.empty() || end != utf8.c_str() + utf8.size() || !std::isfinite(value))
        return false;
    result = (float)value;
    return true;
}

/** One value read for a row: a choice by its item text, anything else as a number in real
    units. A number off the row's grid or range is pulled onto it and still used. */
struct Reading
{
    float value = 0.0f;
    bool usable = false;
    juce::String problem;
};

Reading readValue(const ParamSpec& row, const juce::String& text)
{
    Reading r;
    if (row.kind == ParamKind::Choice)
    {
        // Matching ignores case, and the stored value is the item's index, so the second choice
        // reads as 1.0.
        const int item = row.choices.indexOf(text, true);
        r.usable = item >= 0;
        r.value = (float)item;
        if (!r.usable)
            r.problem = "\"" + text + "\" is not one of " + row.choices.joinIntoString(", ");
        return r;
    }
    if (!readNumber(text, r.value))
    {
        r.problem = "\"" + text + "\" is not a number";
        return r;
    }
    r.usable = true;
    // Non-Float rows take whole numbers: 2.6 becomes 3 and a problem is noted, but the value stays
    // usable.
    if (row.kind != ParamKind::Float && r.value != std::round(r.value))
    {
        r.value = std::round(r.value);
        r.problem = "\"" + text + "\" is not a whole number";
    }
    // Out-of-range numbers are clamped; with a range of 0 .. 1, "1.5" is kept at 1. This message
    // replaces any whole-number message set above.
    if (r.value < row.minValue || r.value > row.maxValue)
    {
        r.value = juce::jlimit(row.minValue, row.maxValue, r.value);
        r.problem = "\"" + text + "\" lies outside " + juce::String(row.minValue) + " .. " +
                    juce::String(row.maxValue) + ", kept at " + juce::String(r.value);
    }
    return r;
}
} // namespace

std::vector<FactoryPreset> parseFactoryBank(const juce::String& text, juce::StringArray& problems)
{
    struct Draft
    {
        juce::String name, category, description;
        std::vector<std::pair<int, float>> pairs;
        bool valuesBegun = false;
    };
    std::vector<Draft> drafts;

    juce::StringArray lines;
    lines.addLines(text);
    for (int n = 0; n < lines.size(); ++n)
    {
        const auto whole = lines[n].trim();
        // The test runs before comments are stripped. Only the first '#' line after name= and
        // before any parameter line becomes the description. A category= line does not close that
        // window, because it never sets valuesBegun.
        if (whole.startsWithChar('#') && !drafts.empty() && !drafts.back().valuesBegun &&
            drafts.back().description.isEmpty())
            drafts.back().description = whole.substring(1).trim();
        // Everything from the first '#' onwards is dropped, so a trailing comment after id=value
        // is ignored.
        const auto line = lines[n].upToFirstOccurrenceOf("#", false, false).trim();
        if (line.isEmpty())
            continue;
        const auto complain = [&](const juce::String& what)
        { problems.add("line " + juce::String(n + 1) + ": " + what); };

        const int equals = line.indexOfChar('=');
        // A missing '=' gives -1 and a leading '=' gives 0; both mean there is no key.
        if (equals <= 0)
        {
            complain("\"" + line + "\" is not id=value");
            continue;
        }
        const auto key = line.substring(0, equals).trim();
        const auto value = line.substring(equals + 1).trim();

        if (key == "name")
        {
            if (value.isEmpty())
                complain("a preset without a name");
            // An empty name still opens a draft, so the lines that follow attach to it rather than
            // to the previous preset.
            drafts.push_back({value, {}, {}, {}, false});
            continue;
        }
        if (drafts.empty())
        {
            complain("\"" + key + "\" before the first name=");
            continue;
        }
        if (key == "category")
        {
            drafts.back().category = value;
            continue;
        }
        // valuesBegun is set before the lookup, so even an unknown id closes the description
        // window.
        drafts.back().valuesBegun = true;
        const auto found = parameterIndices().find(key);
        if (found == parameterIndices().end())
        {
            complain("no parameter \"" + key + "\"");
            continue;
        }
        const auto reading = readValue(getParamSpec(found->second), value);
        if (reading.problem.isNotEmpty())
            complain(key + ": " + reading.problem);
        // A value that has a problem is still kept when it is usable, such as a clamped number.
        // Only unparseable numbers and unknown choice texts are dropped.
        if (reading.usable)
            drafts.back().pairs.emplace_back(found->second, reading.value);
    }

    std::vector<FactoryPreset> bank;
    bank.reserve(drafts.size());
    for (const auto& d : drafts)
    {
        // A missing category is reported, but the preset is still built.
        if (d.category.isEmpty())
            problems.add("preset \"" + d.name + "\" has no category");
        {
            // The inner block ends the Builder's lifetime, which appends the preset before
            // bank.back() is read below.
            Builder preset(bank, d.name, d.category);
            for (const auto& [index, value] : d.pairs)
                preset.v(index, value);
        }
        bank.back().description = d.description;
    }
    return bank;
}

juce::String getFactoryBankText()
{
    return juce::String::fromUTF8(bankdata::text, bankdata::size);
}

const std::vector<FactoryPreset>& getFactoryPresets()
{
    static const std::vector<FactoryPreset> bank = []
    {
        juce::StringArray problems;
        auto parsed = parseFactoryBank(getFactoryBankText(), problems);
        // jassert fires only in debug builds; a release build keeps whatever parsed.
        jassert(problems.isEmpty()); // the bank tests say which line
        return parsed;
    }();
    return bank;
}

ValueSet getFactoryValues(const FactoryPreset& preset)
{
    auto v = getDefaultValues();
    // Only the category spelled exactly INIT keeps the default line, SUB and ECHO switches. Every
    // other preset starts with them off and must switch on what it uses.
    if (preset.category != "INIT")
    {
        for (int line = 0; line < kNumLines; ++line)
            v[(size_t)lineParam(line, slot::on)] = 0.0f;
        v[(size_t)pid::subOn] = 0.0f;
        v[(size_t)pid::echoOn] = 0.0f;
    }
    for (const auto& [index, value] : preset.pairs)
        if (index >= 0 && index < kNumParams)
            v[(size_t)index] = clampToRange(index, value);
    return v;
}

} // namespace orvo::kestil
