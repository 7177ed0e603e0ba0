#include "processor/ScalaFile.h"

#include <cmath>
#include <limits>

namespace orvo
{
namespace
{
using orvo::kestil::Scale;
using orvo::kestil::ScaleDegree;

ScalaReading refuse(int line, const juce::String& why)
{
    ScalaReading r;
    r.error = line > 0 ? "line " + juce::String(line) + ": " + why : why;
    return r;
}

bool isDigits(const juce::String& t)
{
    return t.isNotEmpty() && t.containsOnly("0123456789");
}

/** Plain digits as a number, when not beyond maxScalaTerm. */
std::optional<int64_t> wholeNumber(const juce::String& t)
{
    if (!isDigits(t) || t.length() > 13)
        return std::nullopt;
    const int64_t v = t.getLargeIntValue();
    if (v > maxScalaTerm)
        return std::nullopt;
    return v;
}

/** A word of the file as a refusal shows it: a status line has room for a short one, and a
    control character would show as nothing or break the line. */
juce::String quote(const juce::String& word)
{
    constexpr int longest = 24;
    juce::String shown;
    for (auto c : word.substring(0, longest))
        shown += c < 0x20 || c == 0x7f ? (juce::juce_wchar)'?' : c;
    return "\"" + shown + (word.length() > longest ? "...\"" : "\"");
}

/** One degree's first word; an error text when it is refused. */
juce::String readDegree(const juce::String& word, ScaleDegree& degree)
{
    const auto quoted = quote(word);
    if (word.containsChar('.'))
    {
        // Cents: an optional sign, digits with one period somewhere, nothing else.
        const auto body = word.startsWithChar('-') || word.startsWithChar('+') ? word.substring(1) : word;
        const int dot = body.indexOfChar('.');
        const auto before = body.substring(0, dot), after = body.substring(dot + 1);
        if ((before.isNotEmpty() && !isDigits(before)) || (after.isNotEmpty() && !isDigits(after)) ||
            (before.isEmpty() && after.isEmpty()))
            return quoted + " is neither a ratio nor cents";
        const double cents = word.getDoubleValue();
        if (!(cents > 0.0))
            return quoted + " is not above 1/1";
        const double ratio = std::exp2(cents / 1200.0);
        if (!std::isfinite(ratio) || cents > 1.0e6)
            return quoted + " is too large";
        // A hair above zero cents is still 1/1 once it is a ratio: nothing could sound it apart.
        if (!(ratio > 1.0))
            return quoted + " is not above 1/1";
        degree = {ratio, 0, 0};
        return {};
    }
    if (word.startsWithChar('-'))
        return quoted + " is negative";
    const int slash = word.indexOfChar('/');
    const auto numText = slash < 0 ? word : word.substring(0, slash);
    const auto denText = slash < 0 ? juce::String("1") : word.substring(slash + 1);
    if (!isDigits(numText) || !isDigits(denText))
        return quoted + " is neither a ratio nor cents";
    const auto num = wholeNumber(numText), den = wholeNumber(denText);
    if (!num.has_value() || !den.has_value())
        return quoted + " is too large";
    if (*num == 0 || *den == 0)
        return quoted + " is zero or divides by zero";
    if (*num <= *den)
        return quoted + " is not above 1/1";
    degree = {(double)*num / (double)*den, *num, *den};
    return {};
}

/** The first word of a line, after leading white space. */
juce::String firstWord(const juce::String& line)
{
    return line.trimStart()
        .upToFirstOccurrenceOf(" ", false, false)
        .upToFirstOccurrenceOf("\t", false, false);
}
} // namespace

ScalaReading readScala(const void* data, size_t numBytes, const juce::String& fileName)
{
    if (numBytes > maxScalaBytes)
        return refuse(0, "the file is over 64 kB");
    const auto* bytes = static_cast<const char*>(data);
    if (numBytes > 0 && bytes == nullptr)
        return refuse(0, "the file cannot be read");

    // Text first: every line must be UTF-8 without zero bytes before anything is taken from it.
    int lineNumber = 1;
    for (size_t start = 0; start < numBytes;)
    {
        size_t end = start;
        while (end < numBytes && bytes[end] != '\n')
            ++end;
        for (size_t i = start; i < end; ++i)
            if (bytes[i] == 0)
                return refuse(lineNumber, "the text is not UTF-8 or ASCII");
        if (!juce::CharPointer_UTF8::isValidString(bytes + start, (int)(end - start)))
            return refuse(lineNumber, "the text is not UTF-8 or ASCII");
        start = end + 1;
        ++lineNumber;
    }

    const auto text = juce::String::fromUTF8(bytes, (int)numBytes);
    juce::StringArray lines;
    lines.addLines(text); // LF or CR LF
    if (!lines.isEmpty() && lines[lines.size() - 1].isEmpty() &&
        (text.endsWithChar('\n') || text.endsWithChar('\r')))
        lines.remove(lines.size() - 1); // the end of the last line, not a line of its own
    // A byte-order mark is no part of the first line.
    if (!lines.isEmpty() && lines[0].startsWithChar((juce::juce_wchar)0xfeff))
        lines.set(0, lines[0].substring(1));

    Scale scale;
    scale.fileName = fileName;
    scale.text = text;
    int stage = 0; // 0 description, 1 count, 2 degrees
    int count = 0, countLine = 0;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        if (line.startsWithChar('!'))
            continue;
        const int number = i + 1;
        if (stage == 0)
        {
            scale.description = line.trim();
            stage = 1;
            continue;
        }
        const auto word = firstWord(line);
        if (stage == 1)
        {
            countLine = number;
            if (!isDigits(word))
                return refuse(number, word.isEmpty() ? juce::String("the number of notes is missing")
                                                     : quote(word) + " is not a number of notes");
            if (word.length() > 5 || word.getIntValue() > maxScalaDegrees)
                return refuse(number, "more than " + juce::String(maxScalaDegrees) + " degrees");
            count = word.getIntValue();
            stage = 2;
            continue;
        }
        if ((int)scale.degrees.size() == count)
        {
            if (word.isEmpty())
                continue; // blank lines after the last degree
            return refuse(countLine,
                          "the file holds more than the " + juce::String(count) + " degrees it says");
        }
        if (word.isEmpty())
            return refuse(number, "no degree on this line");
        ScaleDegree degree;
        if (const auto why = readDegree(word, degree); why.isNotEmpty())
            return refuse(number, why);
        scale.degrees.push_back(degree);
    }
    if (stage == 0)
        return refuse(lines.size() + 1, "the description line is missing");
    if (stage == 1)
        return refuse(lines.size() + 1, "the number of notes is missing");
    if ((int)scale.degrees.size() != count)
        return refuse(countLine, "says " + juce::String(count) + " degrees, the file holds " +
                                     juce::String((int)scale.degrees.size()));
    ScalaReading r;
    r.scale = std::move(scale);
    return r;
}

ScalaReading readScalaFile(const juce::File& file)
{
    if (!file.existsAsFile())
        return refuse(0, "no such file");
    // The other half of a Scala pair: its numbers may even read as a scale, a wrong one, and a
    // refusal naming a line of it would not say what is wrong.
    if (file.hasFileExtension(".kbm"))
        return refuse(0, "a keyboard map (.kbm), not a scale (.scl)");
    if (file.getSize() > (juce::int64)maxScalaBytes)
        return refuse(0, "the file is over 64 kB");
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
        return refuse(0, "the file cannot be read");
    return readScala(data.getData(), data.getSize(), file.getFileName());
}

} // namespace orvo
