#include "processor/SafeXml.h"

#include <cstring>

namespace orvo
{

std::unique_ptr<juce::XmlElement> parseXmlText(const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > (size_t)std::numeric_limits<int>::max())
        return {};
    const auto* text = static_cast<const char*>(data);
    if (const auto* zero = static_cast<const char*>(std::memchr(text, 0, numBytes)))
        numBytes = (size_t)(zero - text);
    if (numBytes == 0 || !juce::CharPointer_UTF8::isValidString(text, (int)numBytes))
        return {};
    // JUCE's parser loops for ever on a processing instruction followed by text inside an
    // element; our files hold none past the declaration that opens them.
    const juce::String body(juce::String::fromUTF8(text, (int)numBytes));
    const int declarationEnd = body.trimStart().startsWith("<?") ? body.indexOf("?>") : -1;
    if (body.indexOf(declarationEnd < 0 ? 0 : declarationEnd + 2, "<?") >= 0)
        return {};
    return juce::parseXML(body);
}

std::unique_ptr<juce::XmlElement> parseXmlFile(const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.existsAsFile() || !file.loadFileAsData(bytes))
        return {};
    return parseXmlText(bytes.getData(), bytes.getSize());
}

std::unique_ptr<juce::XmlElement> parseXmlBlob(const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const juce::uint8*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != magic)
        return {};
    const auto length = (int)juce::ByteOrder::littleEndianInt(bytes + 4);
    if (length <= 0)
        return {};
    return parseXmlText(bytes + 8, (size_t)std::min(length, sizeInBytes - 8));
}

} // namespace orvo
