// The field exported as a Scala scale and keyboard map, read back by a reader of this test's own.
#include "engine/Field.h"
#include "processor/ScalaFile.h"
#include "sound/TuningExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace orvo::kestil;

namespace
{
/** The non-comment lines of a file, as the formats define them. */
std::vector<std::string> contentLines(const juce::String& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text.toStdString());
    for (std::string line; std::getline(in, line);)
    {
        // Dropping a trailing carriage return makes files with CRLF line endings split into the
        // same lines as LF files.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A line starting with '!' is a comment in both formats and is skipped. Blank lines are
        // kept, so positions still count them.
        if (!line.empty() && line[0] == '!')
            continue;
        lines.push_back(line);
    }
    return lines;
}

// Returns the first whitespace-separated token, or an empty string for a blank line, so any text
// after a degree or a key-map entry is ignored.
std::string firstWord(const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    return word;
}

/** A degree as the format says: a period means cents, else p/q or p. */
double degreeValue(const std::string& word)
{
    // A period anywhere marks cents: "701.955" gives 2^(701.955/1200), about 1.5. Otherwise "9/8"
    // gives 1.125 and a bare "3" gives 3.0.
    if (word.find('.') != std::string::npos)
        return std::pow(2.0, std::strtod(word.c_str(), nullptr) / 1200.0);
    const auto slash = word.find('/');
    if (slash == std::string::npos)
        return std::strtod(word.c_str(), nullptr);
    return std::strtod(word.substr(0, slash).c_str(), nullptr) /
           std::strtod(word.substr(slash + 1).c_str(), nullptr);
}

/** Every key's frequency as a Scala-aware instrument plays the pair (NaN for an unmapped key). */
std::vector<double> playPair(const std::vector<double>& degrees, const juce::String& kbmText)
{
    // The first seven content lines are the header in order: map size, first key, last key, middle
    // key, reference key, reference frequency and the octave degree. at() throws if fewer are
    // present.
    const auto kbm = contentLines(kbmText);
    std::vector<double> header;
    for (size_t i = 0; i < 7; ++i)
        header.push_back(std::strtod(firstWord(kbm.at(i)).c_str(), nullptr));
    const int size = (int)header[0], first = (int)header[1], last = (int)header[2], middle = (int)header[3],
              reference = (int)header[4];
    const double frequency = header[5];
    const int n = (int)degrees.size();
    // An octave degree of 0 falls back to the scale's own degree count.
    const int octave = (int)header[6] == 0 ? n : (int)header[6];
    std::vector<std::string> map;
    // At most size entries are read after the header.
    for (size_t i = 7; i < kbm.size() && (int)map.size() < size; ++i)
        map.push_back(firstWord(kbm[i]));

    // Splits degree k into m periods and a remainder r, flooring so that negative k works. With
    // n=3 and k=-1, m=-1 and r=2, giving degrees.back()^-1 * degrees[1]. A remainder of 0 is 1/1,
    // and the last degree is the period.
    auto ratioOf = [&](long k)
    {
        if (n == 0)
            return 1.0;
        long m = k / n, r = k % n;
        if (r < 0)
        {
            r += n;
            --m;
        }
        return std::pow(degrees.back(), (double)m) * (r == 0 ? 1.0 : degrees[(size_t)r - 1]);
    };
    // Maps a key's distance from the middle key onto the map with floor division, then adds m
    // octaves. With size 12, middle 60 and key 59: m=-1, i=11, so the result is map[11] minus one
    // octave. A size of 0 maps keys linearly.
    auto degreeOf = [&](int key, bool& mapped)
    {
        mapped = true;
        if (size == 0)
            return (long)(key - middle);
        long m = (key - middle) / size, i = (key - middle) % size;
        if (i < 0)
        {
            i += size;
            --m;
        }
        // A missing entry or an "x" leaves the key unmapped.
        if ((size_t)i >= map.size() || map[(size_t)i] == "x")
        {
            mapped = false;
            return 0L;
        }
        return std::strtol(map[(size_t)i].c_str(), nullptr, 10) + m * octave;
    };
    bool mapped = true;
    // Dividing by the reference key's ratio makes that key sound exactly at the header frequency.
    // The reference key's mapped flag is overwritten by the loop below.
    const double referenceRatio = ratioOf(degreeOf(reference, mapped));
    // Keys outside first..last, or unmapped keys, stay NaN.
    std::vector<double> result(128, std::nan(""));
    for (int key = first; key <= last && key < 128; ++key)
    {
        const long d = degreeOf(key, mapped);
        if (mapped)
            result[(size_t)key] = frequency * ratioOf(d) / referenceRatio;
    }
    return result;
}

std::vector<double> ownDegrees(const juce::String& sclText)
{
    const auto scl = contentLines(sclText);
    // The first content line is the description. The second holds the degree count, and the
    // degrees follow it.
    const int count = std::atoi(firstWord(scl.at(1)).c_str());
    std::vector<double> degrees;
    for (int i = 0; i < count; ++i)
        degrees.push_back(degreeValue(firstWord(scl.at((size_t)i + 2))));
    return degrees;
}

Scale scaleFrom(const std::string& text, const juce::String& name)
{
    // A parse failure records a test failure but returns a default Scale, so the remaining fields
    // still run.
    auto r = orvo::readScala(text.data(), text.size(), name);
    EXPECT_TRUE(r.scale.has_value()) << r.error;
    return r.scale.value_or(Scale{});
}

double centsApart(double a, double b)
{
    // Absolute distance in cents. If either frequency is NaN the result is NaN.
    return std::abs(1200.0 * std::log2(a / b));
}

// One exported case: the ratio-set index, a parsed scale, and the root and fine values written
// into the parameters.
struct Field
{
    int set;
    Scale scale;
    float root, fine;
};
} // namespace

TEST(TuningExport, EveryKeyOfEverySetSoundsAsInLatticeWithinAHundredthOfACent)
{
    std::vector<Field> fields;
    // One field per ratio set, at root 110 Hz with no fine offset.
    for (int set = 0; set < ratioset::count; ++set)
        fields.push_back({set, Scale{}, 110.0f, 0.0f});
    fields.push_back({ratioset::just, Scale{}, 123.45f, 17.3f});
    fields.push_back({ratioset::golden, Scale{}, 55.0f, -50.0f});
    fields.push_back({ratioset::scale, scaleFrom("tri\n3\n9/8\n701.955\n3/1\n", "tri.scl"), 98.0f, 3.0f});
    fields.push_back(
        {ratioset::scale, scaleFrom("cents period\n2\n250.0\n1210.5\n", "wide.scl"), 220.0f, 0.0f});
    fields.push_back({ratioset::scale, scaleFrom("down\n3\n5/3\n5/4\n2/1\n", "down.scl"), 110.0f, 0.0f});
    // A period a hair above 1/1 puts the keys trillions of its periods away: the octave lays them out.
    fields.push_back(
        {ratioset::scale,
         scaleFrom("hair\n3\n1099511627776/1\n0.000001\n1099511627775/1099511627774\n", "hair.scl"), 110.0f,
         0.0f});
    fields.push_back({ratioset::scale, scaleFrom("narrow\n2\n0.0000002\n2/1\n", "narrow.scl"), 110.0f, 0.0f});
    fields.push_back({ratioset::scale, scaleFrom("ulp\n1\n.0000000000002\n", "ulp.scl"), 110.0f, 0.0f});
    // Fractions past the terms a scale file may hold, and (above) a degree a ten-millionth of a
    // cent wide: both are written so that the reader takes them back.
    fields.push_back({ratioset::scale, scaleFrom("terms\n3\n1099511627776/1\n0.000001\n1099\n", "terms.scl"),
                      110.0f, 0.0f});

    for (const auto& f : fields)
    {
        auto values = getDefaultValues();
        values[pid::ratioSet] = (float)f.set;
        values[pid::root] = f.root;
        values[pid::fine] = f.fine;
        // juce::Time counts months from zero, so month 11 is December. That is why the comments
        // are expected to read 2026-12-13.
        const auto files = makeTuningFiles(values, f.scale, "field", juce::Time(2026, 11, 13, 15, 0));
        // The reference is the lattice's own frequency for each of the 128 keys.
        const auto want = latticeKeyFrequencies(values, f.scale.places());
        const auto what = juce::String(ratioset::names[(size_t)f.set]) + " " + f.scale.fileName;

        // This test's own reading of both files.
        const auto own = playPair(ownDegrees(files.scl), files.kbm);
        double worst = 0.0;
        for (int key = 0; key < 128; ++key)
            worst = std::max(worst, centsApart(own[(size_t)key], want[(size_t)key]));
        EXPECT_LT(worst, 0.01) << what << "\n" << files.scl << files.kbm;

        // The instrument's own reader takes the scale back: the same degrees, the same keys.
        const auto back = orvo::readScala(files.scl.toRawUTF8(), files.scl.getNumBytesAsUTF8(), "field.scl");
        ASSERT_TRUE(back.scale.has_value()) << what << ": " << back.error;
        std::vector<double> degrees;
        for (const auto& d : back.scale->degrees)
            degrees.push_back(d.ratio);
        // The degree count the exporter reports must match what the reader finds in the file.
        EXPECT_EQ((int)degrees.size(), files.degrees);
        const auto again = playPair(degrees, files.kbm);
        for (int key = 0; key < 128; ++key)
            ASSERT_LT(centsApart(again[(size_t)key], want[(size_t)key]), 0.01) << what << " key " << key;

        // The comments carry the set, the root and the date.
        EXPECT_TRUE(files.scl.contains(ratioset::names[(size_t)f.set])) << what;
        EXPECT_TRUE(files.kbm.contains("ROOT " + juce::String(f.root, 3) + " Hz")) << what;
        EXPECT_TRUE(files.scl.contains("2026-12-13 15:00") && files.kbm.contains("2026-12-13 15:00")) << what;
    }
}

TEST(TuningExport, TheFormIsOnePeriodOfWhatTheKeysReach)
{
    auto values = getDefaultValues();
    // Each pair is a ratio set and the number of degrees its exported scale must have, with
    // default parameters and an empty Scale.
    const std::vector<std::pair<int, int>> cases{
        // JUST's keys up and their mirror images down: eleven just notes (no tritone) and the octave.
        {ratioset::just, 11},
        // An equal division of its period stays that division.
        {ratioset::tritave, 13},
        {ratioset::scale, 12},
        {ratioset::golden, 2},
    };
    for (const auto& [set, degrees] : cases)
    {
        values[pid::ratioSet] = (float)set;
        const auto files = makeTuningFiles(values, Scale{}, "field", juce::Time());
        EXPECT_EQ(files.degrees, degrees) << ratioset::names[(size_t)set] << "\n" << files.scl;
    }
    values[pid::ratioSet] = (float)ratioset::just;
    const auto just = makeTuningFiles(values, Scale{}, "field", juce::Time());
    const auto lines = contentLines(just.scl);
    const std::vector<std::string> expected{"16/15", "9/8", "6/5",  "5/4",  "4/3", "3/2",
                                            "8/5",   "5/3", "16/9", "15/8", "2/1"};
    // Two lines, the description and the count, come before the eleven degrees.
    ASSERT_EQ(lines.size(), expected.size() + 2) << just.scl;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(firstWord(lines[i + 2]), expected[i]);
}

TEST(TuningExport, WritesBothFilesBesideTheBaseName)
{
    const auto folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("kestil-tuning-" + juce::String::toHexString(juce::Random().nextInt64()));
    ASSERT_TRUE(folder.createDirectory());
    const auto values = getDefaultValues();
    // An empty string means success. The .kbm takes the same base name beside the .scl, and the
    // .scl extension is not doubled.
    EXPECT_EQ(writeTuningFiles(folder.getChildFile("my field.scl"), values, Scale{}), "");
    EXPECT_TRUE(folder.getChildFile("my field.scl").existsAsFile());
    EXPECT_TRUE(folder.getChildFile("my field.kbm").existsAsFile());
    EXPECT_FALSE(folder.getChildFile("my field.scl.scl").exists());
    // A parent folder that does not exist produces a non-empty error message.
    EXPECT_NE(writeTuningFiles(folder.getChildFile("no such folder/field"), values, Scale{}), "");
    folder.deleteRecursively();
}
