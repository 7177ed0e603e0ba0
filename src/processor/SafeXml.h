#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace orvo
{

/** The largest outside text taken in. The instrument's own largest state (every parameter, every
    step lock and a full MIDI map) is about 130 kB; anything far beyond that is not one of our
    files, and reading it would only cost a host time and memory (a megabyte of elements takes
    JUCE's parser and the tree about half a second). */
constexpr size_t maxXmlBytes = 1u << 20;

/** The deepest element nesting taken in. Our trees are three levels deep; JUCE's parser recurses
    once per level, so a few tens of thousands of nested tags run a host's thread out of stack. */
constexpr int maxXmlDepth = 32;

/** True when the text is built only of what our files hold (a declaration, comments, elements
    with quoted attributes, text with the five named and numeric entities, CDATA) and nests no
    deeper than maxXmlDepth. Anything else is refused rather than guessed at: this is checked
    before JUCE's parser sees the text, and must never let through what that parser would read
    deeper than it looks here. */
bool isShallowPlainXml(const char* text, size_t numBytes);

/** Parses XML text from outside (a file, a host's blob). JUCE's parser walks malformed UTF-8 past
    the end of its buffer, so text that is not valid UTF-8 is refused before it gets there; the
    text ends at its first zero byte. Text longer than maxXmlBytes, or not passing
    isShallowPlainXml, is refused too. Returns nothing for text that is refused or does not
    parse. */
std::unique_ptr<juce::XmlElement> parseXmlText(const void* data, size_t numBytes);

/** The same for a whole file; nothing for a file that cannot be read or is larger than
    maxXmlBytes (which is then not read at all). */
std::unique_ptr<juce::XmlElement> parseXmlFile(const juce::File& file);

/** The same for a host-state blob as juce::AudioProcessor::copyXmlToBinary writes it (magic
    number, length, text); a length past the end is cut to the bytes present. */
std::unique_ptr<juce::XmlElement> parseXmlBlob(const void* data, int sizeInBytes);

/** A property read from outside as a number: a numeric var as it is, or text that is wholly one
    finite decimal number (surrounding white space allowed). Nothing for anything else, so that
    "abc" is not taken for 0 nor "12abc" for 12. */
std::optional<double> readFiniteNumber(const juce::var& value);

} // namespace orvo
