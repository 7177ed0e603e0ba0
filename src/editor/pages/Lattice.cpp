/*
 * Draws the FIELD picture: a titled panel with a one-line description of the ratio set, a
 * logarithmic frequency grid, the set's places over the root, the root's line, the SUB bar, and a
 * bar and letter for each lit line. The geometry lives in static functions that take sizes and
 * values as arguments. paint() reads the processor's parameters and readings and passes them
 * through these. The component takes no mouse clicks.
 */
#include "editor/pages/Lattice.h"

#include "editor/look/LookAndFeel.h"
#include "editor/look/TextStyles.h"
#include "editor/pages/PageParts.h"
#include "engine/RatioSets.h"

#include <cmath>

namespace orvo::kestil::ui
{

Lattice::Lattice(OrvoKestilProcessor& p) : processor(p)
{
    // Neither this component nor its children take clicks, so they go to the component underneath.
    setInterceptsMouseClicks(false, false);
}

int Lattice::xOf(float hz, int width)
{
    // A 24 px margin on each side puts 16 Hz at x 24 and 20 kHz at width - 24; with width 1048,
    // 1000 Hz gives log2(1000) - 4 = 5.966, times 1000 / 10.287712 = 579.9, truncated to 579, plus
    // 24 = 603.
    const int W = juce::jmax(width - 48, 0);
    // 10.287712 octaves span 16 Hz .. 20 kHz.
    const double octaves = std::log2(juce::jlimit(16.0, 20000.0, (double)hz)) - 4.0;
    return (int)(octaves * W / 10.287712 + 24.0);
}

std::vector<Lattice::Mark> Lattice::marks(int set, float spread, float rootHz, int width,
                                          const ScalePlaces* scale)
{
    std::vector<Mark> result;
    // SPREAD in -1..1 maps the exponent to 0.5..1.5, so a ratio of 4 becomes 2 at -1 and 8 at +1.
    const double power = 1.0 + 0.5 * juce::jlimit(-1.0, 1.0, (double)spread);
    // Last labelled x per row; since xOf never returns less than 24, the first mark in each row
    // always gets its label.
    int lastX[2] = {-100, -100};
    for (int n = 1; n <= 16; ++n)
    {
        const double f = std::pow(getRatio(set, n, scale), power) * rootHz;
        if (!(f <= 20000.0))
            break;
        // Each row compares only with its own last label, so alternating rows doubles the room:
        // marks at x 100, 110 and 120 label the first two, one per row, and leave the third bare,
        // 20 px from the first.
        Mark m;
        m.place = n;
        m.x = xOf((float)f, width);
        m.row = n % 2; // odd places in the lower row
        // Labels closer than 30 px would run into each other; the mark itself still shows.
        if (m.x >= lastX[m.row] + 30)
        {
            m.labelled = true;
            lastX[m.row] = m.x;
        }
        result.push_back(m);
    }
    return result;
}

int Lattice::plotBottom(int height)
{
    // Views up to 94 tall put the axis at y 60; taller ones put it 34 px above the bottom, e.g.
    // height 300 gives 266, leaving room for the grid labels at B + 4.
    return 60 + (height > 60 ? juce::jmax(height - 94, 0) : 0);
}

std::vector<Lattice::LineMark> Lattice::lineMarks(const std::vector<std::pair<int, float>>& lit, int width,
                                                  int height)
{
    // The bars start under the two rows of ratio labels and step down so that unison lines stay
    // apart, but never so far that the last one loses its bar or its letter leaves the plot.
    constexpr int firstTop = 92, shortestBar = 12, letterW = 14, letterH = 12;
    const int B = plotBottom(height);
    // Spreads the bar tops over the room between firstTop and shortestBar above the axis, at most
    // 14 apart; when that room is negative the step is 0 and all bars start at firstTop.
    const int step = juce::jlimit(0, 14, (B - shortestBar - firstTop) / (kNumLines - 1));
    const int right = juce::jmax(width - 24, 0);

    std::vector<LineMark> result;
    // Lines close in pitch would stack their letters: a letter that would cover an earlier one steps
    // right past it, or, where the plot ends, to the left of its bar and on leftwards.
    const auto place = [&result](juce::Rectangle<int> box, bool rightwards)
    {
        // Scans again after any move, since the new spot may cover a letter already checked, until
        // a whole pass moves nothing.
        for (bool moved = true; moved;)
        {
            moved = false;
            for (const auto& other : result)
                if (other.letter.intersects(box))
                {
                    box.setX(rightwards ? other.letter.getRight() + 2 : other.letter.getX() - 2 - letterW);
                    moved = true;
                }
        }
        return box;
    };
    for (const auto& [line, hz] : lit)
    {
        LineMark m;
        m.line = line;
        m.x = xOf(hz, width);
        // The top comes from the line's own index, not its position in lit, so a bar keeps its
        // height whichever other lines are lit.
        m.top = firstTop + step * juce::jlimit(0, kNumLines - 1, line);
        m.letter = place({m.x + 4, m.top - 2, letterW, letterH}, true);
        // A letter running past width - 24 is placed again left of its bar, moving further left
        // past any it covers.
        if (m.letter.getRight() > right)
            m.letter = place({m.x - 4 - letterW, m.top - 2, letterW, letterH}, false);
        result.push_back(m);
    }
    return result;
}

juce::String Lattice::describeSet(int set, const Scale* scale)
{
    // SCALE is handled apart from the table; texts holds the other sets indexed by set, and
    // anything outside it yields an empty string.
    if (set == ratioset::scale)
    {
        if (scale == nullptr || !scale->isLoaded())
            return "SCALE: twelve-tone equal temperament until a Scala scale is loaded (LOAD, beside the "
                   "set).";
        const auto notes = juce::String((int)scale->degrees.size()) + " notes";
        return "SCALE " + scale->getName() + ": " +
               (scale->description.isNotEmpty() ? scale->description + " (" + notes + ")" : notes);
    }
    static const char* const texts[] = {
        "HARMONIC: 1, 2, 3, 4 ... the tones fuse into one, calm and organ-like.",
        "UNDERTONE: 1, 1/2, 1/3, 1/4 ... the mirror of HARMONIC: dark, falling, ritual.",
        "JUST: the pure intervals (9/8, 5/4, 3/2 ...). Two tones that never beat.",
        "SEPTIMAL: intervals built on 7 (7/6, 7/5, 7/4): blue, uneasy, beautiful.",
        "TRITAVE: the 3:1 scale in 13 steps, no octave anywhere. Strange but consonant.",
        "BELL: a tuned bell's partials (hum, prime, tierce, quint, nominal ...).",
        "BOWL: a singing bowl's wide modes (1, 2.71, 5.15 ...).",
        "BAR: a free metal bar's modes (1, 2.756, 5.404 ...), a vibraphone before it is tuned.",
        "MEMBRANE: a struck skin's modes (1, 1.594, 2.136 ...), dense and dark.",
        "PRIME: 2, 3, 5, 7, 11, 13 over 2. Sparse and glassy: it never fuses.",
        "GOLDEN: steps of the golden ratio. Endlessly inharmonic, never repeats.",
    };
    return juce::isPositiveAndBelow(set, (int)std::size(texts)) ? juce::String(texts[set]) : juce::String();
}

void Lattice::paint(juce::Graphics& g)
{
    const auto& p = palette();
    const int w = getWidth(), h = getHeight();
    LookAndFeel::drawPanel(g, getLocalBounds().toFloat(), 10.0f, "THE FIELD");

    const int set = asIndex(valueOf(processor, pid::ratioSet));
    const auto scale = processor.getScale();
    const auto places = scale.places();
    g.setColour(p.dimText);
    g.setFont(type::body());
    g.drawFittedText(describeSet(set, &scale), 24, 34, juce::jmax(w - 48, 0), 18,
                     juce::Justification::centredLeft, 1, 0.8f);

    const int B = plotBottom(h);
    const int P = B - 60;

    static const int grid[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
    g.setFont(type::mark());
    for (int hz : grid)
    {
        const int x = xOf((float)hz, w);
        // Grid lines need a plot of some height, but the axis labels below B are drawn either way;
        // 2000 reads "2k" and 500 reads "500".
        if (B > 60)
        {
            g.setColour(p.track);
            g.fillRect(x, 60, 1, B - 60);
        }
        g.setColour(p.dimText.withAlpha((juce::uint8)0xB2));
        const auto label = hz >= 1000 ? juce::String(hz / 1000) + "k" : juce::String(hz);
        g.drawText(label, x - 20, B + 4, 40, 12, juce::Justification::centred, false);
    }

    const auto now = readingsOf(processor);
    const float root = now.rootHz;
    for (const auto& m : marks(set, valueOf(processor, pid::spread), root, w, &places))
    {
        // Place lines begin at y 90, under the two 13 px label rows at 60 and 73.
        if (B > 90)
        {
            g.setColour(p.accent.withAlpha((juce::uint8)0x2E));
            g.fillRect(m.x, 90, 1, B - 90);
        }
        if (m.labelled)
        {
            g.setColour(p.dimText);
            g.drawText(getRatioText(set, m.place, &scale), m.x - 22, 60 + 13 * m.row, 44, 13,
                       juce::Justification::centred, false);
        }
    }

    // The root's line starts under the ratio labels, so that it does not strike through the "1".
    if (B > 87)
    {
        g.setColour(p.text.withAlpha((juce::uint8)0x80));
        g.fillRect(xOf(root, w), 87, 1, B - 87);
    }

    if (isOn(valueOf(processor, pid::subOn)))
    {
        const float x = (float)xOf(now.subHz, w);
        const float top = (float)B - (float)P / 4.0f;
        g.setColour(p.dimText);
        g.fillRect(x - 1.5f, top, 3.0f, (float)B - top);
        g.drawText("SUB", juce::Rectangle<float>(x - 20.0f, top - 14.0f, 40.0f, 12.0f),
                   juce::Justification::centred, false);
    }

    std::vector<std::pair<int, float>> lit;
    for (int L = 0; L < kNumLines; ++L)
        if (isOn(valueOf(processor, lineParam(L, slot::on))))
            lit.emplace_back(L, now.lines[(size_t)L].frequency);

    g.setFont(type::lineMark());
    for (const auto& m : lineMarks(lit, w, h))
    {
        const auto& view = now.lines[(size_t)m.line];
        const float beat = view.twinBeat;
        // Adding 0.3 keeps an idle lit line visible at 0.3 opacity; high activity saturates at 1.
        const float alpha = juce::jlimit(0.0f, 1.0f, view.activity + 0.3f);
        if (B > m.top)
        {
            g.setColour(p.accent.withAlpha(alpha));
            g.fillRect((float)m.x - 1.5f, (float)m.top, 3.0f, (float)(B - m.top));
        }
        // A twin with a beat gets a second thin line at its frequency plus the beat, 3 px right of
        // that x and half as opaque.
        if (beat > 0.0f && B > m.top + 10)
        {
            g.setColour(p.accent.withAlpha(alpha * 0.5f));
            g.fillRect(xOf(view.frequency + beat, w) + 3, m.top + 10, 1, B - m.top - 10);
        }
        g.setColour(p.text);
        g.drawText(lineLetter(m.line), m.letter, juce::Justification::centredLeft, false);
    }
}

} // namespace orvo::kestil::ui
