#include "processor/SafeXml.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace orvo
{

namespace
{
constexpr size_t notFound = std::numeric_limits<size_t>::max();

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A subset of what JUCE's parser takes for a name character: a name that parser reads further
// than this one is refused here, never the other way round.
bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ':' || c == '.';
}

bool isDigit(char c, bool hex)
{
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

struct Scanner
{
    const char* s;
    size_t n;

    bool startsWith(size_t at, const char* literal) const
    {
        const auto length = std::strlen(literal);
        return at <= n && n - at >= length && std::memcmp(s + at, literal, length) == 0;
    }

    size_t after(size_t from, const char* literal) const
    {
        const auto length = std::strlen(literal);
        for (size_t i = from; i < n && n - i >= length; ++i)
            if (std::memcmp(s + i, literal, length) == 0)
                return i + length;
        return notFound;
    }

    size_t skipSpace(size_t at) const
    {
        while (at < n && isSpace(s[at]))
            ++at;
        return at;
    }

    size_t skipName(size_t at) const
    {
        while (at < n && isNameChar(s[at]))
            ++at;
        return at;
    }

    // JUCE's parser takes everything up to the next ';' as an entity's name, across quotes and
    // tags, and parses an unknown one as elements: only the five named entities and numeric
    // character references are let through.
    size_t skipEntity(size_t at) const
    {
        for (const char* named : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
            if (startsWith(at, named))
                return at + std::strlen(named);
        size_t i = at + 1;
        if (i >= n || s[i] != '#')
            return notFound;
        ++i;
        const bool hex = i < n && (s[i] == 'x' || s[i] == 'X');
        if (hex)
            ++i;
        const size_t first = i;
        while (i < n && isDigit(s[i], hex))
            ++i;
        const size_t digits = i - first;
        if (digits == 0 || digits > (hex ? 6u : 7u) || i >= n || s[i] != ';')
            return notFound;
        return i + 1;
    }

    // From just past '<' of a start tag to just past its '>' or '/>'; notFound for anything but
    // a name followed by name="value" pairs.
    size_t skipStartTag(size_t at, bool& selfClosing) const
    {
        size_t i = skipName(at);
        if (i == at)
            return notFound;
        for (;;)
        {
            i = skipSpace(i);
            if (i >= n)
                return notFound;
            if (s[i] == '>')
            {
                selfClosing = false;
                return i + 1;
            }
            if (s[i] == '/')
            {
                selfClosing = true;
                return i + 1 < n && s[i + 1] == '>' ? i + 2 : notFound;
            }
            const size_t nameEnd = skipName(i);
            if (nameEnd == i)
                return notFound;
            i = skipSpace(nameEnd);
            if (i >= n || s[i] != '=')
                return notFound;
            i = skipSpace(i + 1);
            if (i >= n || (s[i] != '"' && s[i] != '\''))
                return notFound;
            const char quote = s[i++];
            while (i < n && s[i] != quote)
                if (s[i] == '&')
                {
                    if ((i = skipEntity(i)) == notFound)
                        return notFound;
                }
                else
                {
                    ++i;
                }
            if (i >= n)
                return notFound;
            ++i;
        }
    }
};
} // namespace

bool isShallowPlainXml(const char* text, size_t numBytes)
{
    const Scanner scan{text, numBytes};
    size_t i = 0;
    int depth = 0;
    while (i < numBytes)
    {
        const char c = text[i];
        if (c != '<')
        {
            // Outside the root element only white space; inside it, text.
            if (depth == 0 && !isSpace(c))
                return false;
            i = c == '&' ? scan.skipEntity(i) : i + 1;
        }
        else if (scan.startsWith(i, "<!--"))
        {
            i = scan.after(i + 4, "-->");
        }
        else if (scan.startsWith(i, "<?"))
        {
            // A declaration before the root element; JUCE's parser mishandles one anywhere else.
            if (depth > 0)
                return false;
            i = scan.after(i + 2, "?>");
        }
        else if (scan.startsWith(i, "<![CDATA["))
        {
            if (depth == 0)
                return false;
            i = scan.after(i + 9, "]]>");
        }
        else if (scan.startsWith(i, "<!"))
        {
            // A document type could declare entities that expand to elements.
            return false;
        }
        else if (scan.startsWith(i, "</"))
        {
            const size_t nameEnd = scan.skipName(i + 2);
            const size_t end = scan.skipSpace(nameEnd);
            if (depth == 0 || nameEnd == i + 2 || end >= numBytes || text[end] != '>')
                return false;
            // The parser stops when the root element closes; what follows is never read.
            if (--depth == 0)
                return true;
            i = end + 1;
        }
        else
        {
            bool selfClosing = false;
            i = scan.skipStartTag(i + 1, selfClosing);
            if (i == notFound)
                return false;
            if (selfClosing)
            {
                if (depth == 0)
                    return true;
            }
            else if (++depth > maxXmlDepth)
            {
                return false;
            }
        }
        if (i == notFound)
            return false;
    }
    return false;
}

std::unique_ptr<juce::XmlElement> parseXmlText(const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};
    const auto* text = static_cast<const char*>(data);
    if (const auto* zero = static_cast<const char*>(std::memchr(text, 0, numBytes)))
        numBytes = (size_t)(zero - text);
    if (numBytes == 0 || numBytes > maxXmlBytes ||
        !juce::CharPointer_UTF8::isValidString(text, (int)numBytes))
        return {};
    if (!isShallowPlainXml(text, numBytes))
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
    if (!file.existsAsFile() || file.getSize() > (juce::int64)maxXmlBytes || !file.loadFileAsData(bytes))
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

std::optional<double> readFiniteNumber(const juce::var& value)
{
    double number = 0.0;
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        number = (double)value;
    }
    else if (value.isString())
    {
        // std::from_chars rather than JUCE's reader: that one overflows an int on a long exponent
        // ("1e30000000000"), and strtod would follow the host's locale.
        auto text = value.toString().trim();
        if (text.startsWithChar('+'))
            text = text.substring(1);
        if (text.isEmpty() || !text.containsOnly("0123456789.-eE"))
            return {};
        const auto utf8 = text.toStdString();
        const auto* end = utf8.data() + utf8.size();
        const auto [stop, error] = std::from_chars(utf8.data(), end, number);
        if (error != std::errc() || stop != end)
            return {};
    }
    else
    {
        return {};
    }
    if (!std::isfinite(number))
        return {};
    return number;
}

} // namespace orvo
