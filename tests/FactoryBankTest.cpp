/*
 * Checks the built-in factory bank from several sides. It checks the bank's size, order,
 * categories and unique names, and that every written pair is in range. It checks that loading a
 * preset into the processor gives the values written, compared against tables read back from
 * written files. It checks that every preset renders finite, audible, bounded and mutually
 * distinct audio, and that the bank-text parser names each bad line. Full value sets come from
 * getFactoryValues, which starts every non-INIT preset with its lines, sub and echo off and then
 * applies the pairs in order. Audio comes from renderPreset, which drives a fresh processor block
 * by block.
 */
#include "ProcessorFixture.h"
#include "WrittenTables.h"
#include "SignalTools.h"

#include "sound/FactoryBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace orvo::kestil;

namespace
{
// Linear search by name. On a miss it records a non-fatal failure and returns the INIT preset at
// index 0, so the calling test still gets a valid reference and can carry on.
const FactoryPreset& presetNamed(const juce::String& name)
{
    for (const auto& p : getFactoryPresets())
        if (p.name == name)
            return p;
    ADD_FAILURE() << "no preset " << name;
    return getFactoryPresets()[0];
}

// Unlike presetNamed, a miss records nothing and returns -1, which callers hand straight to
// setCurrentProgram or loadFactoryPreset.
int indexOf(const juce::String& name)
{
    const auto& bank = getFactoryPresets();
    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].name == name)
            return (int)i;
    return -1;
}

/** Renders a preset the way a host plays it: a fresh processor, the program chosen, transport stopped. */
std::vector<float> renderPreset(int index, double seconds, double rate, bool withKeys)
{
    // A new processor for each render keeps tails and state from an earlier preset out of this
    // one, so renders can be compared sample by sample.
    OrvoKestilProcessor p;
    p.setCurrentProgram(index);
    const int block = 512;
    p.setRateAndBufferSizeDetails(rate, block);
    p.prepareToPlay(rate, block);

    // A short phrase, one key after another, each held a little under half a second.
    const int notes[] = {60, 64, 67, 62};
    // The frame count is rounded, so 2.5 s at 48 kHz gives 120000 frames and 240000 interleaved
    // floats, left then right.
    const auto total = (int)std::lround(seconds * rate);
    std::vector<float> out((size_t)total * 2);
    for (int start = 0; start < total; start += block)
    {
        // The last block may be short: 120000 frames are 234 full blocks of 512 plus a final block
        // of 192.
        const int n = std::min(block, total - start);
        juce::MidiBuffer midi;
        if (withKeys)
            for (int k = 0; k < 4; ++k)
            {
                // Key k goes on at 0.5k s and off 0.4 s later, so at 48 kHz key 1 spans samples
                // 24000 to 43200. Each event lands only in the block holding its sample, at its
                // offset within that block.
                const int on = (int)(0.5 * k * rate), off = on + (int)(0.4 * rate);
                if (on >= start && on < start + n)
                    midi.addEvent(juce::MidiMessage::noteOn(1, notes[k], (juce::uint8)100), on - start);
                if (off >= start && off < start + n)
                    midi.addEvent(juce::MidiMessage::noteOff(1, notes[k]), off - start);
            }
        auto buffer = renderBlock(p, n, midi);
        for (int i = 0; i < n; ++i)
        {
            // Channel 0 goes to even slots and channel 1 to odd slots, matching the interleaving
            // the tests below read.
            out[2 * (size_t)(start + i)] = buffer.getSample(0, i);
            out[2 * (size_t)(start + i) + 1] = buffer.getSample(1, i);
        }
    }
    return out;
}
} // namespace

TEST(FactoryBank, HoldsSixtySevenPresetsInTheirOrderAndCategories)
{
    const auto& bank = getFactoryPresets();
    // This is an assert rather than an expect, so every fixed index below, up to 66, is known to
    // exist.
    ASSERT_EQ(bank.size(), 67u);
    EXPECT_EQ(bank[0].name, "INIT");
    EXPECT_EQ(bank[0].category, "INIT");
    EXPECT_TRUE(bank[0].pairs.empty());

    const struct
    {
        const char* category;
        int first, last;
        const char* firstName;
        const char* lastName;
    } ranges[] = {
        {"SINE", 1, 6, "Still Surface", "Test Tone"},
        {"INTERFERENCE", 7, 11, "Inside The Head", "Beat Frequency"},
        {"CLICK", 12, 16, "Drops", "Micro Click"},
        {"GLITCH", 17, 23, "Shift Register", "Stuck Sample"},
        {"DIRT", 24, 27, "Oxide", "Feedback Wire"},
        {"BOWL", 28, 32, "Singing Bowl", "Glass Rim"},
        {"BELLS", 33, 37, "Quick Bell", "Glass Harmonica"},
        {"METAL", 38, 41, "Free Bar", "Wire"},
        {"HUM", 42, 44, "Fifty Hertz", "Coil"},
        {"NOISE", 45, 50, "Tarnish", "White Room"},
        {"PARTICLE", 51, 55, "Bead Rain", "Static Grain"},
        {"FLOOR", 56, 58, "Heave", "Deep Water"},
        {"FIELD", 59, 63, "The Room Reflected", "Long Glaze"},
        {"KEYS", 64, 66, "Struck Field", "Lattice Walk"},
    };
    // Counting starts at 1 for INIT. The range sizes plus INIT must add up to the whole bank, so
    // the table cannot silently skip presets.
    int covered = 1;
    for (const auto& r : ranges)
    {
        EXPECT_EQ(bank[(size_t)r.first].name, r.firstName);
        EXPECT_EQ(bank[(size_t)r.last].name, r.lastName);
        for (int i = r.first; i <= r.last; ++i)
            EXPECT_EQ(bank[(size_t)i].category, r.category) << bank[(size_t)i].name;
        covered += r.last - r.first + 1;
    }
    EXPECT_EQ(covered, 67);

    // A std::set insert reports false in .second when the name is already there, which flags any
    // duplicate name.
    std::set<juce::String> names;
    for (const auto& p : bank)
        EXPECT_TRUE(names.insert(p.name).second) << "twice: " << p.name;

    // The accent is one character, stored as UTF-8.
    const auto& moire = bank[8];
    // The expected name is built from UTF-8 bytes. The length of 5 and the last character 0xe9
    // show that the two-byte sequence decodes into a single character.
    EXPECT_EQ(moire.name, juce::String(juce::CharPointer_UTF8("Moir\xc3\xa9")));
    EXPECT_EQ(moire.name.length(), 5);
    EXPECT_EQ(moire.name.getLastCharacter(), (juce::juce_wchar)0xe9);
}

TEST(FactoryBank, EveryPairIsInRangeAndEveryPresetVoicesTheLinesItSwitchesOn)
{
    const auto& bank = getFactoryPresets();
    // Index 0 is INIT, which holds no pairs and is checked separately, so the loop starts at 1.
    for (size_t n = 1; n < bank.size(); ++n)
    {
        const auto& preset = bank[n];
        SCOPED_TRACE(preset.name.toStdString());
        EXPECT_GE(preset.pairs.size(), 12u);
        EXPECT_LE(preset.pairs.size(), 52u);

        std::set<int> written;
        for (const auto& [index, value] : preset.pairs)
        {
            // These are asserts, so getParamSpec is never called with an index outside
            // 0..kNumParams-1.
            ASSERT_GE(index, 0);
            ASSERT_LT(index, kNumParams);
            const auto& row = getParamSpec(index);
            EXPECT_TRUE(std::isfinite(value)) << row.id;
            EXPECT_GE(value, row.minValue) << row.id;
            EXPECT_LE(value, row.maxValue) << row.id;
            // Choice and switch kinds must hold whole numbers; only Float parameters may take
            // fractions.
            if (row.kind != ParamKind::Float)
            {
                EXPECT_EQ(value, std::round(value)) << row.id << " takes whole values";
            }
            EXPECT_NE(index, (int)pid::hush) << "presets never touch HUSH";
            written.insert(index);
        }

        int linesOn = 0;
        for (int line = 0; line < kNumLines; ++line)
        {
            bool switchedOn = false;
            // The last write to a line's on slot decides, matching the later-wins rule on apply,
            // with 0.5 as the threshold.
            for (const auto& [index, value] : preset.pairs)
                if (index == lineParam(line, slot::on))
                    switchedOn = value >= 0.5f;
            if (!switchedOn)
                continue;
            ++linesOn;
            // Each line a preset switches on must write its own source, play and sustain rather
            // than lean on defaults.
            for (int s : {(int)slot::source, (int)slot::play, (int)slot::sustain})
                EXPECT_TRUE(written.count(lineParam(line, s)) == 1)
                    << "line " << (char)('A' + line) << " is on but leaves "
                    << getParamSpec(lineParam(line, s)).id;
        }
        EXPECT_GE(linesOn, 1);
    }
}

TEST(FactoryBank, TheWrittenPresetsApplyAsGiven)
{
    OrvoKestilProcessor p;

    p.loadFactoryPreset(indexOf("Still Surface"));
    auto v = p.getCurrentValues();
    // Lines from index 2 upward read 0, because loading turns off every line the preset does not
    // switch on.
    for (int line = 2; line < kNumLines; ++line)
        EXPECT_EQ(v[(size_t)lineParam(line, slot::on)], 0.0f) << "line " << line;
    EXPECT_EQ(v[(size_t)lineParam(0, slot::on)], 1.0f);
    EXPECT_EQ(v[(size_t)lineParam(1, slot::on)], 1.0f);
    EXPECT_EQ(v[pid::subOn], 0.0f);
    EXPECT_EQ(v[pid::echoOn], 0.0f);
    EXPECT_EQ(v[pid::ratioSet], 2.0f) << "JUST stays";
    EXPECT_NEAR(v[pid::spaceDecay], 9.0f, 1e-4f);
    EXPECT_NEAR(v[(size_t)lineParam(1, slot::beat)], 0.21f, 1e-4f);
    EXPECT_EQ(presetNamed("Still Surface").pairs.size(), 20u);
    EXPECT_EQ(presetNamed("Singing Bowl").pairs.size(), 26u);
    EXPECT_EQ(presetNamed("Struck Field").pairs.size(), 42u);

    // "Struck Field" writes b_attack twice; both say 0, over a default of 3 s.
    const int bAttack = lineParam(1, slot::attack);
    int writes = 0;
    for (const auto& [index, value] : presetNamed("Struck Field").pairs)
        writes += index == bAttack ? 1 : 0;
    EXPECT_EQ(writes, 2);
    // Pairs are applied in order, so the duplicate write leaves the later 0 in place.
    p.loadFactoryPreset(indexOf("Struck Field"));
    v = p.getCurrentValues();
    EXPECT_EQ(v[(size_t)bAttack], 0.0f);
    EXPECT_EQ(v[pid::keysMode], 1.0f);
    EXPECT_NEAR(v[(size_t)lineParam(4, slot::charA)], 0.3863816f, 1e-6f);
    EXPECT_EQ(p.presetName, "Struck Field");
}

// The presets written out in full, every parameter of each: a written value where the preset
// gives one (the last, where it gives two), otherwise the written default, except that a preset
// switches on only the lines, sub and echo it names.
TEST(FactoryBank, TheWrittenPresetsSetEveryParameterAsWritten)
{
    // The written table must list every parameter once, and exactly three presets are written out
    // in full.
    const auto table = orvo::kestil::testing::readWrittenTable();
    const auto presets = orvo::kestil::testing::readWrittenPresets();
    ASSERT_EQ((int)table.size(), kNumParams);
    ASSERT_EQ(presets.size(), 3u);
    for (const auto& preset : presets)
    {
        SCOPED_TRACE(preset.name.toStdString());
        // From the defaults, with every line, the sub and the echo off, then the pairs.
        std::vector<float> expected;
        for (const auto& row : table)
        {
            // "?_on" matches any one-character line prefix followed by "_on". Together with sub_on
            // and echo_on these are the switches a preset starts with off.
            const bool switchedOff =
                row.id.matchesWildcard("?_on", false) || row.id == "sub_on" || row.id == "echo_on";
            expected.push_back(switchedOff ? 0.0f : row.defaultValue);
        }
        // Later pairs overwrite earlier ones in expected, mirroring the later-wins rule.
        for (const auto& pair : preset.pairs)
        {
            const auto row =
                std::find_if(table.begin(), table.end(), [&](const auto& r) { return r.id == pair.first; });
            ASSERT_NE(row, table.end()) << pair.first;
            expected[(size_t)row->index] = pair.second;
        }

        OrvoKestilProcessor p;
        p.loadFactoryPreset(indexOf(preset.name));
        const auto v = p.getCurrentValues();
        for (const auto& row : table)
            EXPECT_NEAR(v[(size_t)row.index], expected[(size_t)row.index],
                        1e-5f * std::max(1.0f, row.maxValue - row.minValue))
                << row.id;
        EXPECT_EQ(p.presetName, preset.name);
    }
}

TEST(FactoryBank, EveryPresetSoundsStaysUnderTheCeilingAndDiffersFromTheOthers)
{
    const double rate = 48000.0, seconds = 2.5;
    const auto& bank = getFactoryPresets();
    std::vector<std::vector<float>> renders;
    for (size_t n = 0; n < bank.size(); ++n)
    {
        const auto& preset = bank[n];
        SCOPED_TRACE(preset.name.toStdString());
        // Only KEYS presets are played with keys; every other preset must sound with no notes and
        // transport stopped.
        renders.push_back(renderPreset((int)n, seconds, rate, preset.category == "KEYS"));
        const auto& x = renders.back();

        double sum = 0.0, peak = 0.0;
        bool finite = true;
        // twoSeconds counts interleaved floats: 96000 frames times 2 channels is 192000, so the
        // RMS covers the first two seconds of both channels.
        const size_t twoSeconds = (size_t)(2.0 * rate) * 2;
        for (size_t i = 0; i < x.size(); ++i)
        {
            finite = finite && std::isfinite(x[i]);
            peak = std::max(peak, (double)std::abs(x[i]));
            if (i < twoSeconds)
                sum += (double)x[i] * x[i];
        }
        ASSERT_TRUE(finite);
        EXPECT_LE(peak, 0.937117 + 1.0e-5); // the limiter's threshold: held by its gain, not the clip
        EXPECT_GT(std::sqrt(sum / (double)twoSeconds), 0.003) << "silent within the first two seconds";
    }

    // Every pair of presets is compared, 2211 pairs for 67 presets. The inner loop stops once the
    // difference passes 1e-3, so distinct pairs end early.
    for (size_t a = 0; a < renders.size(); ++a)
        for (size_t b = a + 1; b < renders.size(); ++b)
        {
            double difference = 0.0;
            for (size_t i = 0; i < renders[a].size() && difference <= 1e-3; ++i)
                difference = std::max(difference, (double)std::abs(renders[a][i] - renders[b][i]));
            EXPECT_GT(difference, 1e-3) << bank[a].name << " sounds like " << bank[b].name;
        }
}

TEST(FactoryBank, NamesThatPromiseAPitchHoldIt)
{
    // A plain tone is a single line in the spectrum; a hum stands on its fundamental.
    const struct
    {
        const char* name;
        double hz;
        double ratioToOthers; // the peak must exceed every other 5 % band by this much
    } cases[] = {
        {"Test Tone", 1000.0, 100.0},
        {"Fifty Hertz", 50.0, 1.5},
    };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto x = renderPreset(indexOf(c.name), 2.0, rate, false);
        std::vector<float> mono;
        // Starting at index 2*rate skips the first second, 48000 frames of two floats each. Left
        // and right are averaged over the remaining second.
        for (size_t i = 2 * (size_t)rate; i + 1 < x.size(); i += 2)
            mono.push_back(0.5f * (x[i] + x[i + 1]));
        size_t size = 0;
        const auto mag = signaltools::magnitudeSpectrum(mono, size);
        // The target's level is the peak within 3 % of the named pitch.
        const double at = signaltools::peakNear(mag, size, rate, c.hz, 0.03);
        // The sweep runs from 20 Hz upward in steps of 10 %, and skips any band within 10 % of the
        // target so the tone is not compared with itself.
        for (double f = 20.0; f < 16000.0; f *= 1.1)
        {
            if (std::abs(f / c.hz - 1.0) > 0.1)
            {
                EXPECT_GT(at, c.ratioToOthers * signaltools::peakNear(mag, size, rate, f, 0.05))
                    << f << " Hz";
            }
        }
    }
}

TEST(FactoryBank, TheBankTextReadsWithoutAProblemAndWritesEachParameterOnce)
{
    juce::StringArray problems;
    // The embedded bank text must parse with no problem and give exactly as many presets as the
    // built bank.
    const auto parsed = parseFactoryBank(getFactoryBankText(), problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.joinIntoString("\n");
    ASSERT_EQ(parsed.size(), getFactoryPresets().size());

    // Only Struck Field may repeat an index; its double write of b_attack is checked in
    // TheWrittenPresetsApplyAsGiven.
    for (const auto& preset : getFactoryPresets())
    {
        std::set<int> written;
        for (const auto& [index, value] : preset.pairs)
            if (!written.insert(index).second && preset.name != "Struck Field")
                ADD_FAILURE() << preset.name << " writes " << getParamSpec(index).id << " twice";
    }
}

TEST(FactoryBank, BankTextIsReadLineByLineAndBadLinesAreNamed)
{
    const struct
    {
        const char* text;
        std::vector<std::pair<int, float>> pairs; // of the one preset the text holds
        const char* problem;                      // empty: none expected
    } cases[] = {
        {"name=X\ncategory=C\nroot=110\n", {{pid::root, 110.0f}}, ""},
        {"name=X\ncategory=C\n# a comment\n\n  root = 55   # low\n", {{pid::root, 55.0f}}, ""},
        {"name=X\ncategory=C\nspace_type=plate\nb_source=FM\n",
         {{pid::spaceType, 2.0f}, {lineParam(1, slot::source), 2.0f}},
         ""},
        {"name=X\ncategory=C\nmat2_dst=B CUTOFF\nb_rate=1/8D\n",
         {{pid::mat2Dst, 13.0f}, {lineParam(1, slot::rate), 8.0f}},
         ""},
        {"name=X\ncategory=C\nroot=1e9\n", {{pid::root, getParamSpec(pid::root).maxValue}}, "line 3: root"},
        {"name=X\ncategory=C\nbowl_modes=7.5\n", {{pid::bowlModes, 8.0f}}, "whole number"},
        {"name=X\ncategory=C\nspace_type=CAVE\n", {}, "not one of HALL"},
        {"name=X\ncategory=C\nspace_type=2\n", {}, "not one of"},
        {"name=X\ncategory=C\nroot=low\n", {}, "not a number"},
        {"name=X\ncategory=C\nroot=\n", {}, "not a number"},
        {"name=X\ncategory=C\nroot=nan\n", {}, "not a number"},
        {"name=X\ncategory=C\nnosuch=1\n", {}, "no parameter \"nosuch\""},
        {"name=X\ncategory=C\njust words\n", {}, "not id=value"},
        {"root=1\nname=X\ncategory=C\n", {}, "line 1: \"root\" before the first name="},
        {"name=X\nroot=1\n", {{pid::root, 1.0f}}, "has no category"},
    };
    // Each case holds one preset. A rejected line adds no pair, while a clamped or rounded value
    // is kept and still reported. Any expected problem must be the only one and contain the given
    // text.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        juce::StringArray problems;
        const auto bank = parseFactoryBank(c.text, problems);
        ASSERT_EQ(bank.size(), 1u);
        EXPECT_EQ(bank[0].name, "X");
        EXPECT_EQ(bank[0].pairs, c.pairs);
        if (juce::String(c.problem).isEmpty())
            EXPECT_TRUE(problems.isEmpty()) << problems.joinIntoString("\n");
        else
        {
            ASSERT_EQ(problems.size(), 1) << problems.joinIntoString("\n");
            EXPECT_TRUE(problems[0].contains(c.problem)) << problems[0];
        }
    }

    // Presets follow one another at each name=, in the order written, later values winning on apply.
    juce::StringArray problems;
    // A second name= starts a second preset. root is written twice into the first, both writes
    // stay in pairs, and applying them in order leaves 60.
    const auto two = parseFactoryBank(
        juce::CharPointer_UTF8("name=Moir\xc3\xa9\ncategory=A\nroot=50\nroot=60\nname=Two\ncategory=B\n"),
        problems);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].name.length(), 5);
    EXPECT_EQ(two[1].category, "B");
    EXPECT_EQ(getFactoryValues(two[0])[pid::root], 60.0f);
}

TEST(FactoryBank, EveryPresetButInitStartsSilentAndSwitchesOnWhatItUses)
{
    const auto defaults = getDefaultValues();
    const auto lineC = (size_t)lineParam(2, slot::on);
    // The check below needs line C to be on by default, so that turning it off is visible.
    ASSERT_EQ(defaults[lineC], 1.0f) << "the fixture needs a line that is on by default";

    // INIT with no pairs keeps every default exactly, line C included, so the switch-off rule does
    // not touch it.
    FactoryPreset init{"INIT", "INIT", {}, {}};
    EXPECT_EQ(getFactoryValues(init), defaults);

    // This preset switches on only line D and the echo. Every other line and the sub read 0, while
    // SPACE keeps its default.
    FactoryPreset sound{"S", "SINE", {{lineParam(3, slot::on), 1.0f}, {pid::echoOn, 1.0f}}, {}};
    const auto v = getFactoryValues(sound);
    for (int line = 0; line < kNumLines; ++line)
        EXPECT_EQ(v[(size_t)lineParam(line, slot::on)], line == 3 ? 1.0f : 0.0f) << "line " << line;
    EXPECT_EQ(v[pid::subOn], 0.0f);
    EXPECT_EQ(v[pid::echoOn], 1.0f);
    EXPECT_EQ(v[pid::spaceOn], defaults[pid::spaceOn]) << "only lines, SUB and ECHO start off";
}

TEST(FactoryBank, TheBankShowsEveryRatioSetEveryRoomAndEveryEchoKind)
{
    // Counted as heard: a room only where the space is on, an echo kind only where the echo is.
    const struct
    {
        int choice;
        int onSwitch; // -1: always in use
    } kinds[] = {{pid::ratioSet, -1}, {pid::spaceType, pid::spaceOn}, {pid::echoType, pid::echoOn}};
    for (const auto& k : kinds)
    {
        const auto& row = getParamSpec(k.choice);
        std::set<int> used;
        for (const auto& preset : getFactoryPresets())
        {
            const auto v = getFactoryValues(preset);
            // INIT is skipped. A room or echo kind counts only where isOn finds its switch on, and
            // asIndex turns the stored float into a choice index.
            if (preset.category != "INIT" && (k.onSwitch < 0 || isOn(v[(size_t)k.onSwitch])))
                used.insert(asIndex(v[(size_t)k.choice]));
        }
        // Every choice must appear in at least one preset.
        for (int item = 0; item < row.choices.size(); ++item)
        {
            // SCALE is the player's own file: a bank sound cannot bring one, and without it SCALE is
            // only equal temperament.
            if (k.choice == pid::ratioSet && item == ratioset::scale)
                continue;
            EXPECT_EQ(used.count(item), 1u) << row.id << " " << row.choices[item] << " is in no preset";
        }
    }
}
