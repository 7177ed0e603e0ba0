#include "editor/pages/Lattice.h"

#include "editor/look/LookAndFeel.h"
#include "editor/pages/PageParts.h"
#include "engine/RatioSets.h"

#include <cmath>

namespace orvo::kestil::ui
{

Lattice::Lattice(OrvoKestilProcessor& p) : processor(p)
{
    setInterceptsMouseClicks(false, false);
}

int Lattice::xOf(float hz, int width)
{
    const int W = juce::jmax(width - 48, 0);
    // 10.287712 octaves span 16 Hz .. 20 kHz.
    const double octaves = std::log2(juce::jlimit(16.0, 20000.0, (double)hz)) - 4.0;
    return (int)(octaves * W / 10.287712 + 24.0);
}

std::vector<Lattice::Mark> Lattice::marks(int set, float spread, float rootHz, int width)
{
    std::vector<Mark> result;
    const double power = 1.0 + 0.5 * juce::jlimit(-1.0, 1.0, (double)spread);
    int lastX[2] = {-100, -100};
    for (int n = 1; n <= 16; ++n)
    {
        const double f = std::pow(getRatio(set, n), power) * rootHz;
        if (!(f <= 20000.0))
            break;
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

juce::String Lattice::describeSet(int set)
{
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
    g.setColour(p[7]);
    g.setFont(font(12.5f));
    g.drawFittedText(describeSet(set), 24, 34, juce::jmax(w - 48, 0), 18, juce::Justification::centredLeft, 1,
                     0.8f);

    const int B = 60 + (h > 60 ? juce::jmax(h - 94, 0) : 0);
    const int P = B - 60;

    static const int grid[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
    g.setFont(font(10.5f));
    for (int hz : grid)
    {
        const int x = xOf((float)hz, w);
        if (B > 60)
        {
            g.setColour(p[6]);
            g.fillRect(x, 60, 1, B - 60);
        }
        g.setColour(p[7].withAlpha((juce::uint8)0xB2));
        const auto label = hz >= 1000 ? juce::String(hz / 1000) + "k" : juce::String(hz);
        g.drawText(label, x - 20, B + 4, 40, 12, juce::Justification::centred, false);
    }

    const auto now = readingsOf(processor);
    const float root = now.rootHz;
    for (const auto& m : marks(set, valueOf(processor, pid::spread), root, w))
    {
        if (B > 90)
        {
            g.setColour(p[9].withAlpha((juce::uint8)0x2E));
            g.fillRect(m.x, 90, 1, B - 90);
        }
        if (m.labelled)
        {
            g.setColour(p[7]);
            g.drawText(getRatioText(set, m.place), m.x - 22, 60 + 13 * m.row, 44, 13,
                       juce::Justification::centred, false);
        }
    }

    if (B > 78)
    {
        g.setColour(p[8].withAlpha((juce::uint8)0x80));
        g.fillRect(xOf(root, w), 78, 1, B - 78);
    }

    if (isOn(valueOf(processor, pid::subOn)))
    {
        const float x = (float)xOf(now.subHz, w);
        const float top = (float)B - (float)P / 4.0f;
        g.setColour(p[7]);
        g.fillRect(x - 1.5f, top, 3.0f, (float)B - top);
        g.drawText("SUB", juce::Rectangle<float>(x - 20.0f, top - 14.0f, 40.0f, 12.0f),
                   juce::Justification::centred, false);
    }

    for (int L = 0; L < kNumLines; ++L)
    {
        if (!isOn(valueOf(processor, lineParam(L, slot::on))))
            continue;
        const auto& view = now.lines[(size_t)L];
        const float f = view.frequency;
        const float beat = view.twinBeat;
        const float alpha = juce::jlimit(0.0f, 1.0f, view.activity + 0.3f);
        const int y = 94 + 14 * L;
        const int x = xOf(f, w);
        if (B > y)
        {
            g.setColour(p[9].withAlpha(alpha));
            g.fillRect((float)x - 1.5f, (float)y, 3.0f, (float)(B - y));
        }
        if (beat > 0.0f && B > y + 10)
        {
            g.setColour(p[9].withAlpha(alpha * 0.5f));
            g.fillRect(xOf(f + beat, w) + 3, y + 10, 1, B - y - 10);
        }
        g.setColour(p[8]);
        g.setFont(heading(10.0f));
        g.drawText(lineLetter(L), x + 4, y - 2, 30, 12, juce::Justification::centredLeft, false);
    }
}

} // namespace orvo::kestil::ui
