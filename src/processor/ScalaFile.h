#pragma once

#include "engine/Scale.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace orvo
{

/** The largest scale file taken in. */
constexpr size_t maxScalaBytes = 64 * 1024;
/** The most degrees a scale may have. */
constexpr int maxScalaDegrees = 1024;
/** The largest whole number of a ratio: exact in a double, and products of two fit in 64 bits. */
constexpr int64_t maxScalaTerm = int64_t(1) << 40;

/** A scale file read: the scale, or one line saying why it was refused ("line 7: ..."). */
struct ScalaReading
{
    std::optional<orvo::kestil::Scale> scale;
    juce::String error;
};

/** Reads the text of a Scala .scl file. `!` lines are comments; then the description, the number
    of notes and one degree per line (a ratio "a/b" or a whole number, or cents when the number has
    a period; the rest of the line is ignored). Refused whole, naming the line: a missing or wrong
    count, a zero, negative or unreadable ratio, a degree not above 1/1, more than maxScalaDegrees,
    more than maxScalaBytes, text that is not UTF-8. A scale that does not ascend is read as written. */
ScalaReading readScala(const void* data, size_t numBytes, const juce::String& fileName);

/** The same for a file (which is not read at all when it is too large, nor when it is named as a
    keyboard map). */
ScalaReading readScalaFile(const juce::File& file);

} // namespace orvo
