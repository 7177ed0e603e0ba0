// The reader every outside text goes through: what it refuses before JUCE's parser sees it.
#include "processor/OrvoKestilProcessor.h"
#include "processor/SafeXml.h"

#include <gtest/gtest.h>

namespace
{
std::string repeat(const std::string& piece, int times)
{
    std::string out;
    out.reserve(piece.size() * (size_t)times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::string nested(int depth)
{
    return repeat("<a>", depth) + repeat("</a>", depth);
}

bool parses(const std::string& text)
{
    return orvo::parseXmlText(text.data(), text.size()) != nullptr;
}
} // namespace

TEST(SafeXml, TakesWhatOurFilesHold)
{
    OrvoKestilProcessor p;
    p.setStepLock(0, 2, 7, 0.5f);
    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    const auto state = orvo::parseXmlBlob(blob.getData(), (int)blob.getSize());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getNumChildElements(), p.state.state.getNumChildren() + 1); // + the MIDI map

    struct Case
    {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"declaration, comments, both quotes, entities, CDATA",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved by hand -->\n"
         "<r a=\"x &amp; &lt;&gt;&quot;&apos; &#60; &#x3C;\" b='y'>\r\n <![CDATA[<<<&]]>t &lt; <e/>"
         "<!-- <a><a> --></r>"},
        {"nesting at the limit", nested(orvo::maxXmlDepth)},
        {"white space inside tags", "<r  a = \"1\"\t/>"},
        {"text past the root element is never read", "<r/>\n<<<&"},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(orvo::isShallowPlainXml(c.text.data(), c.text.size())) << c.what;
        EXPECT_TRUE(parses(c.text)) << c.what;
    }
}

// Each of these either nests deeper than the limit or could make JUCE's parser nest deeper than a
// plain reading of the text shows: every one is refused before it is parsed.
TEST(SafeXml, RefusesWhatCouldNestDeep)
{
    struct Case
    {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"one level past the limit", nested(orvo::maxXmlDepth + 1)},
        {"forty thousand levels", "<ORVO_KESTIL>" + nested(40000) + "</ORVO_KESTIL>"},
        {"forty thousand unclosed levels", "<ORVO_KESTIL>" + repeat("<PARAM>", 40000)},
        // The parser takes all up to ';' as an entity's name, swallowing the closing tag.
        {"an entity running across a closing tag", "<r>" + repeat("<a x=\"&\">t</a>;\">", 40) + "</r>"},
        {"an unknown entity holding tags", "<r>&<a><a><a>;</r>"},
        {"a named entity in capitals", "<r>&AMP;</r>"},
        {"a numeric reference without digits", "<r>&#;</r>"},
        {"a document type declaring entities", "<!DOCTYPE r [<!ENTITY e \"<a><a>\">]><r>&e;</r>"},
        {"a comment inside a tag", "<r <!-- x --> a=\"1\"/>"},
        {"a processing instruction inside an element", "<r><?x?>t</r>"},
        {"CDATA outside the root element", "<![CDATA[x]]><r/>"},
        {"white space after '<'", "< r/>"},
        {"an unquoted attribute", "<r a=1/>"},
        {"a stray quote in a tag", "<r \"" + repeat("<a>", 40) + "\"/>"},
        {"a closing tag with more in it", "<r><a></a x></r>"},
        {"a closing tag before any element", "</r><r/>"},
        {"text before the root element", "x<r/>"},
        {"a name in characters the parser reads further", "<r\xc3\xa9/>"},
        {"an unterminated comment", "<r><!-- </r>"},
        {"a root element never closed", "<r><a/>"},
        {"nothing at all", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(orvo::isShallowPlainXml(c.text.data(), c.text.size())) << c.what;
        EXPECT_FALSE(parses(c.text)) << c.what;
    }
}

// Text past the size limit is refused whole, however plain; right at the limit it is read.
TEST(SafeXml, RefusesTextPastTheSizeLimit)
{
    const std::string open = "<r>", close = "</r>";
    std::string atLimit = open + std::string(orvo::maxXmlBytes - open.size() - close.size(), ' ') + close;
    ASSERT_EQ(atLimit.size(), orvo::maxXmlBytes);
    EXPECT_TRUE(parses(atLimit));
    atLimit.insert(open.size(), " ");
    EXPECT_FALSE(parses(atLimit));
}

TEST(SafeXml, ReadsOnlyWholeFiniteNumbers)
{
    struct Case
    {
        juce::var value;
        bool isNumber;
        double number;
    };
    const Case cases[] = {
        {"440", true, 440.0},
        {" -2.5 ", true, -2.5},
        {"1e3", true, 1000.0},
        {"+7", true, 7.0},
        {juce::var(3), true, 3.0},
        {juce::var(0.25), true, 0.25},
        {"abc", false, 0.0},
        {"", false, 0.0},
        {"12abc", false, 0.0},
        {"0x10", false, 0.0},
        {"1.5.2", false, 0.0},
        {"nan", false, 0.0},
        {"inf", false, 0.0},
        {"-1e999", false, 0.0},
        {"1e300", true, 1e300},
        {"1e30000000000000000000", false, 0.0},
        {"2.5e-3", true, 0.0025},
        {"++7", false, 0.0},
        {"1e", false, 0.0},
        {"-", false, 0.0},
        {juce::var(), false, 0.0},
        {juce::var(std::numeric_limits<double>::quiet_NaN()), false, 0.0},
    };
    for (const auto& c : cases)
    {
        // The case's place, not its text: JUCE cannot turn a NaN into text without undefined behaviour.
        SCOPED_TRACE(&c - cases);
        const auto read = orvo::readFiniteNumber(c.value);
        ASSERT_EQ(read.has_value(), c.isNumber);
        if (c.isNumber)
        {
            EXPECT_DOUBLE_EQ(*read, c.number);
        }
    }
}
