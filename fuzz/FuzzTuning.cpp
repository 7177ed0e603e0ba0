// Tuning files a player gives: any bytes are refused whole with one line saying why, or read as a
// scale that the engine plays, the session stores and reads back, and the tuning export writes as
// a pair that our own reader takes again and that sounds each key where the engine does.
//
// One input is three tries: the bytes as a scale, the same bytes under a keyboard map's name (a
// player may pick either file of a pair), and, split at the first zero byte, two scales loaded one
// after the other, so that a second file refused or accepted is checked against the first.
#include "FuzzSupport.h"

#include "engine/Field.h"
#include "processor/ScalaFile.h"
#include "sound/TuningExport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
using orvo::kestil::Scale;

void writeSeeds(const juce::File& dir)
{
    dir.createDirectory();
    const std::pair<const char*, std::string> seeds[]{
        {"tritave", "! tri.scl\n!\nThree steps to the tritave\n 3\n!\n 9/8\n 701.955 fifth\n 3/1\n"},
        {"crlf-bom", "\xEF\xBB\xBF! x\r\nCRLF scale\r\n2\r\n\t5/4 third\r\n! between\r\n2\r\n"},
        {"unison", "unison\n0\n"},
        {"descending", "down\n3\n+1200.\n3/2\n100.0\n"},
        {"huge-small", "extremes\n3\n1099511627776/1\n0.000001\n1099511627775/1099511627774\n"},
        {"cents-period", "cents\n2\n350.5\n1000000.\n"},
        {"broken-count", "desc\n3\n9/8\n5/4\n"},
        {"broken-degree", "desc\n2\n9/8\n-2/1\n"},
        {"keyboard-map", "! a map\n0\n0\n127\n60\n69\n440.0\n0\n"},
        {"keyboard-map-from-5", "! linear\n0\n5\n127\n60\n69\n440.0\n12\n"},
        {"map-entries", "12\n5\n120\n60\n69\n440.000000\n12\n0\nx\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n"},
        {"pair", std::string("pair\n1\n2/1\n", 11) + std::string(1, '\0') + "second\n2\n6/5\n3/2\n"},
        {"pair-refused", std::string("good\n1\n3/2\n", 11) + std::string(1, '\0') + "bad\n1\n1/0\n"},
    };
    for (const auto& [name, text] : seeds)
        dir.getChildFile(name).replaceWithData(text.data(), text.size());
    // As many degrees as a scale may have, fractions and cents by turns, and one more than that.
    std::string most = "most\n1024\n";
    for (int i = 1; i <= 1024; ++i)
        most += i % 2 == 0 ? std::to_string(1024 + i) + "/1024\n" : std::to_string(i) + ".5\n";
    dir.getChildFile("most-degrees").replaceWithData(most.data(), most.size());
    const auto over = "over\n1025\n" + most.substr(10) + "2/1\n";
    dir.getChildFile("too-many-degrees").replaceWithData(over.data(), over.size());
}

OrvoKestilProcessor& processor()
{
    static auto p = []
    {
        auto made = fuzzing::makeProcessor();
        // The keys play the scale's places (LATTICE) on the SCALE set, so that every degree sounds.
        auto values = made->getCurrentValues();
        values[orvo::kestil::pid::ratioSet] = (float)orvo::kestil::ratioset::scale;
        values[orvo::kestil::pid::keysMode] = (float)orvo::kestil::keysmode::lattice;
        made->setValues(values, "FUZZ");
        return made;
    }();
    return *p;
}

juce::File writeInput(const juce::String& name, const uint8_t* data, size_t size)
{
    const auto file = fuzzing::musicFolder().getChildFile(name);
    file.replaceWithData(data, size);
    return file;
}

/** What the reader promises of a scale it accepts. */
void checkScale(const Scale& s)
{
    fuzzing::require(s.degrees.size() <= (size_t)orvo::maxScalaDegrees, "more degrees than a scale may have");
    for (const auto& d : s.degrees)
    {
        fuzzing::require(std::isfinite(d.ratio) && d.ratio > 1.0, "an accepted degree is not above 1/1");
        if (d.isFraction())
            fuzzing::require(d.numerator > d.denominator &&
                                 d.ratio == (double)d.numerator / (double)d.denominator,
                             "a degree is not the fraction it was written as");
    }
    const auto places = s.places();
    for (int n = orvo::kestil::kMinPlace; n <= orvo::kestil::kMaxPlace; ++n)
    {
        const double r = places.ratio[(size_t)(n - 1)];
        fuzzing::require(std::isfinite(r) && r >= 1e-15 && r <= 1e15, "a place is out of the table's bounds");
        int64_t num = 0, den = 0;
        if (s.placeFraction(n, num, den))
            fuzzing::require(num > 0 && den > 0, "a place's fraction is not positive");
        fuzzing::require(s.placeText(n).isNotEmpty(), "a place has no text");
    }

    // A session stores the text and reads it again when it is reopened: the same scale comes back.
    const auto again = orvo::readScala(s.text.toRawUTF8(), s.text.getNumBytesAsUTF8(), s.fileName);
    fuzzing::require(again.scale.has_value(), "a stored scale is refused when the session reopens");
    fuzzing::require(again.scale->degrees.size() == s.degrees.size(),
                     "a stored scale reopens with other degrees");
    for (size_t i = 0; i < s.degrees.size(); ++i)
        fuzzing::require(again.scale->degrees[i].ratio == s.degrees[i].ratio,
                         "a stored scale reopens with other degrees");
}

/** The first word of each line of a Scala text that is not a comment. */
juce::StringArray valueLines(const juce::String& text)
{
    juce::StringArray lines, words;
    lines.addLines(text);
    for (const auto& line : lines)
        if (!line.startsWithChar('!') && line.isNotEmpty())
            words.add(line.trim().upToFirstOccurrenceOf(" ", false, false));
    return words;
}

/** The export of the field on this scale: our reader takes its .scl, and its .kbm, resolved as a
    Scala-aware synth resolves it, sounds each key where the engine's LATTICE keys do. */
void checkExport(const Scale& s)
{
    auto values = processor().getValuesInForce();
    const auto files = orvo::kestil::makeTuningFiles(values, s, "fuzzed", juce::Time());
    const auto scl = orvo::readScala(files.scl.toRawUTF8(), files.scl.getNumBytesAsUTF8(), "fuzzed.scl");
    fuzzing::require(scl.scale.has_value(), "an exported scale is refused by our own reader");
    const auto& degrees = scl.scale->degrees;
    fuzzing::require((int)degrees.size() == files.degrees && !degrees.empty(),
                     "an exported scale does not hold the degrees it says");

    const auto map = valueLines(files.kbm);
    fuzzing::require(map.size() == 7 + 128 && map[0] == "128", "an exported map is not one entry per key");
    const int middle = map[3].getIntValue(), reference = map[4].getIntValue();
    const double frequency = map[5].getDoubleValue();
    const int octave = map[6].getIntValue();
    fuzzing::require(octave == (int)degrees.size(),
                     "an exported map repeats by another degree than the period");
    const int count = (int)degrees.size();
    auto ratioOf = [&](int degree)
    {
        const int m = (int)std::floor((double)degree / count);
        const int r = degree - m * count;
        return (r == 0 ? 1.0 : degrees[(size_t)r - 1].ratio) * std::pow(degrees.back().ratio, (double)m);
    };
    std::array<int, 128> entry{};
    for (int n = 0; n < 128; ++n)
    {
        const auto& word = map[7 + n];
        fuzzing::require(word.containsOnly("0123456789") && word.isNotEmpty(),
                         "an exported key has no degree");
        entry[(size_t)n] = word.getIntValue();
    }
    fuzzing::require(middle == 0, "an exported map does not start at note 0");
    const auto engine = orvo::kestil::latticeKeyFrequencies(values, s.places());
    for (int n = 0; n < 128; ++n)
    {
        const double f = frequency * ratioOf(entry[(size_t)n]) / ratioOf(entry[(size_t)reference]);
        const double want = engine[(size_t)n];
        // Cents are written to a millionth; a degree far up the periods carries that error along.
        const int periods = std::abs(entry[(size_t)n] - entry[(size_t)reference]) / count + 2;
        fuzzing::require(std::isfinite(f) && std::abs(1200.0 * std::log2(f / want)) <= 1e-5 * periods + 1e-6,
                         "an exported key sounds elsewhere than the engine plays it");
    }
}

/** Loads a file as the window's LOAD key and the renderer's --tuning do; checks it was taken in
    whole or not at all. Returns whether it was taken in. */
bool load(const juce::File& file)
{
    auto& p = processor();
    const auto before = p.getScale();
    const auto step = p.undoManager.getUndoDescription();
    const auto reading = orvo::readScalaFile(file);
    const auto error = p.loadScale(file);
    fuzzing::require(error.isEmpty() == reading.scale.has_value(), "the processor and the reader disagree");
    if (!reading.scale.has_value())
    {
        fuzzing::require(error.isNotEmpty() && !error.containsChar('\n') && error.length() < 200,
                         "a refusal is not one short line");
        fuzzing::require(p.getScale().text == before.text && p.getScale().fileName == before.fileName,
                         "a refused file changed the scale");
        fuzzing::require(p.undoManager.getUndoDescription() == step, "a refused file left an undo step");
        return false;
    }
    checkScale(*reading.scale);
    fuzzing::require(p.getScale().text == reading.scale->text && p.getScale().fileName == file.getFileName(),
                     "an accepted file is not the scale in force");
    fuzzing::playChord(p);
    checkExport(*reading.scale);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzzing::initialise(writeSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& p = processor();
    // Each loaded scale is one undo step; the history would grow over the whole run.
    p.undoManager.clearUndoHistory();

    load(writeInput("fuzzed.scl", data, size));
    load(writeInput("fuzzed.kbm", data, size));

    const auto* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    if (split == nullptr)
        return 0;
    const size_t first = (size_t)(split - data);
    p.undoManager.clearUndoHistory();
    if (!load(writeInput("first.scl", data, first)))
        return 0;
    const auto firstScale = p.getScale();
    if (load(writeInput("second.scl", split + 1, size - first - 1)))
    {
        // The second is one step of its own: undoing it brings the first back, whole.
        p.undoManager.undo();
        p.runTimerWork();
        fuzzing::require(p.getScale().text == firstScale.text && p.getScale().fileName == "first.scl",
                         "undoing a scale does not bring the one before back");
        fuzzing::playChord(p);
    }
    return 0;
}
