#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace orvo
{

/** Parses XML text from outside (a file, a host's blob). JUCE's parser walks malformed UTF-8 past
    the end of its buffer, so text that is not valid UTF-8 is refused before it gets there; the
    text ends at its first zero byte. Returns nothing for text that is refused or does not parse. */
std::unique_ptr<juce::XmlElement> parseXmlText(const void* data, size_t numBytes);

/** The same for a whole file; nothing for a file that cannot be read. */
std::unique_ptr<juce::XmlElement> parseXmlFile(const juce::File& file);

/** The same for a host-state blob as juce::AudioProcessor::copyXmlToBinary writes it (magic
    number, length, text); a length past the end is cut to the bytes present. */
std::unique_ptr<juce::XmlElement> parseXmlBlob(const void* data, int sizeInBytes);

} // namespace orvo
