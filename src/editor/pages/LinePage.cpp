/*
 * Builds the LINE page: a strip of tabs, each with a lamp on its line's on switch, and for every
 * line a Panel of six Sections (source, place, shape, filter, time, sends). All panels are created
 * up front, and only the chosen line's Sections are visible. A click on the strip picks a tab
 * through showLine. refresh() touches only the current panel: it refreshes its Sections, dims
 * knobs whose settings have no effect, and re-lays out TIME when the play mode changes. layout()
 * and timeKeyboard() are pure geometry, and placeNote and timeNote supply section notes.
 */
#include "editor/pages/LinePage.h"

#include "params/HelpTexts.h"
#include "editor/look/LookAndFeel.h"
#include "editor/look/TextStyles.h"
#include "editor/pages/PageParts.h"
#include "engine/RatioSets.h"
#include "params/ValueText.h"

namespace orvo::kestil::ui
{

namespace
{
// Indices of the PLAY choice as this page reads them; kDimmed is the opacity given to knobs that
// currently do nothing.
constexpr int kDrone = 0, kKeys = 1, kEuclid = 2, kFollow = 3;
constexpr float kDimmed = 0.42f;
} // namespace

juce::String placeNote(const ValueSet& v, int line)
{
    // Without LOCK HZ there is no note; with it the locked frequency is shown.
    if (!isOn(v[(size_t)lineParam(line, slot::lock)]))
        return {};
    return "LOCKED AT " + hzText(v[(size_t)lineParam(line, slot::hz)]) +
           ": THE ROOT AND THE KEYS DON'T MOVE IT";
}

juce::String timeNote(const ValueSet& v, int line)
{
    switch (asIndex(v[(size_t)lineParam(line, slot::play)]))
    {
    case kDrone:
        return "DRONE: IT SOUNDS ALL THE TIME (HUSH LETS IT GO)";
    case kKeys:
        return "KEYS: IT SOUNDS WHILE A KEY IS HELD (HERE, ON THE POOL, OR YOUR MIDI KEYBOARD)";
    case kEuclid:
        return "EUCLID: PULSES OVER STEPS. DRAG A STEP ON THE RING: LOCK ITS RATIO (SHIFT: ITS LEVEL)";
    case kFollow:
        // The letter is that of the line named by this line's FOLLOW choice.
        return "FOLLOW: IT FIRES WHEN " + lineLetter(asIndex(v[(size_t)lineParam(line, slot::follow)])) +
               " FIRES, ROTATE STEPS LATER";
    default:
        return {};
    }
}

LinePage::Layout LinePage::layout(int w, int h)
{
    Layout l;
    l.strip = {0, 0, w, juce::jmin(h, 34)};
    // Six tabs 6 apart, the last one ending where the sections below end.
    for (int L = 0; L < kNumLines; ++L)
    {
        // Each tab's edges are integer fractions of w + 6, so the gaps stay 6 px and the last tab
        // ends at (w + 6) - 6, exactly w.
        const int x = L * (w + 6) / kNumLines;
        l.tabs[(size_t)L] = {l.strip.getX() + x, l.strip.getY(), (L + 1) * (w + 6) / kNumLines - 6 - x,
                             l.strip.getHeight()};
        l.lamps[(size_t)L] = {l.tabs[(size_t)L].getX() + 4, l.strip.getY() + 6, 22, 22};
    }

    // The left column is half of w - 8; the right one starts a gap later and takes the rest.
    const int c = juce::jmax(0, juce::jmin(w, (w - 8) / 2));
    const int right = c + gapIn(w - c);
    int y = l.strip.getBottom();
    // Each row first skips a gap, then takes up to `most` of the remaining height; row(h) hands
    // the last row everything left.
    auto row = [&](int most)
    {
        y += gapIn(h - y);
        const int rh = juce::jmin(h - y, most);
        const int top = y;
        y += rh;
        return std::make_pair(top, rh);
    };
    const auto [y1, h1] = row(156);
    l.source = {0, y1, c, h1};
    l.place = {right, y1, w - right, h1};
    const auto [y2, h2] = row(172);
    l.shape = {0, y2, c, h2};
    l.filter = {right, y2, w - right, h2};
    const auto [y3, h3] = row(h);
    // SENDS is at most 220 wide at the right; TIME takes the rest less a gap of up to 8.
    const int s = juce::jmin(w, 220);
    l.sends = {w - s, y3, s, h3};
    l.time = {0, y3, w - s - juce::jmin(w - s, 8), h3};
    return l;
}

// Keyboard bounds inside a TIME section of tw by th: with 700 by 200, t is 684, s 140, u min(544,
// 540) - 20 = 520, v 150 and k 98, giving x 140 + 12 + 8 = 160, y 34 + 56 = 90 and a 520 by 70
// box. Small sections can give a negative width or height, which layoutTime clamps to 0.
juce::Rectangle<int> LinePage::timeKeyboard(int tw, int th)
{
    const int t = juce::jmax(tw - 16, 0);
    const int s = juce::jmin(t, 140);
    const int u = juce::jmin(t - s, 540) - 20;
    const int v = th - 50 < 13 ? 12 : th - 50;
    const int k = juce::jmin(v, 98);
    return {s + (t - s - u) / 2 + 8, (v - k + 16) / 2 + 56, u, k - 28};
}

Knob* LinePage::Panel::knob(int index) const
{
    // A linear search over the panel's Sections; nullptr when no knob has that parameter index.
    for (auto* section : sections())
        for (auto& k : section->getKnobs())
            if (k->getIndex() == index)
                return k.get();
    return nullptr;
}

LinePage::LinePage(OrvoKestilProcessor& p) : processor(p)
{
    for (int L = 0; L < kNumLines; ++L)
    {
        lamps[(size_t)L] = std::make_unique<Light>(processor, lineParam(L, slot::on));
        addAndMakeVisible(*lamps[(size_t)L]);
        build(L);
    }
    // Shows the first line and hides every other panel.
    showLine(0);
}

LinePage::~LinePage() = default;

void LinePage::build(int L)
{
    auto& panel = panels[(size_t)L];
    const auto letter = lineLetter(L);
    auto id = [L](int s) { return lineParam(L, s); };
    auto value = [this, id](int s) { return valueOf(processor, id(s)); };
    auto values = [this] { return processor.getCurrentValues(); };

    panel.source = keep(
        std::make_unique<Section>(processor, "LINE " + letter + "  SOURCE", "LINE " + letter, id(slot::on)));
    addSized<Chip>(*panel.source, 110, id(slot::source));
    const char* const characterLabels[] = {"DRIFT", "WARMTH", "CLICK"};
    for (int knob = 0; knob < 3; ++knob)
    {
        auto* k = panel.source->addKnob(id(slot::charA + knob), characterLabels[knob]);
        // The three character knobs take names, value texts and tooltips from the SOURCE choice
        // read on each call, so changing the source renames them.
        k->labelFunction = [value, knob]
        { return getCharacterName((float)asIndex(value(slot::source)), knob); };
        k->valueFunction = [value, knob]
        {
            return formatCharacter(asIndex(value(slot::source)), knob, value(slot::charA + knob),
                                   value(slot::charA));
        };
        k->tooltipFunction = [value, knob]
        { return getCharacterHelp((float)asIndex(value(slot::source)), knob); };
    }
    panel.source->addKnob(id(slot::level), "LEVEL");
    panel.source->addKnob(id(slot::pan), "PAN");
    panel.source->warningFunction = [this, L] { return WindowSurface(processor).lineWhy(L); };

    panel.place = keep(std::make_unique<Section>(processor, "PLACE"));
    panel.place->addHeader<Pill>(id(slot::twin), "TWIN");
    panel.place->addHeader<Pill>(id(slot::split), "SPLIT");
    panel.place->addHeader<Pill>(id(slot::lock), "LOCK HZ");
    // The ratio text reads the page-wide ratio set at this line's place, prefixed "x".
    auto ratioText = [this, value]
    {
        return "x" + getRatioText(asIndex(valueOf(processor, pid::ratioSet)), asIndex(value(slot::ratio)),
                                  scaleForTexts(processor));
    };
    auto* place = panel.place->addKnob(id(slot::ratio), "PLACE");
    place->labelFunction = ratioText;
    place->valueFunction = [value, ratioText]
    { return "PLACE " + juce::String(asIndex(value(slot::ratio))) + "  " + ratioText(); };
    // A bare "2" does not say what it counts, nor which way.
    panel.place->addKnob(id(slot::octave), "OCTAVE")->valueFunction = [value]
    {
        // Rounded and signed: 2 gives "OCTAVE +2", 0 gives "OCTAVE 0" and -1 gives "OCTAVE -1".
        const int octaves = juce::roundToInt(value(slot::octave));
        return "OCTAVE " + juce::String(octaves > 0 ? "+" : "") + juce::String(octaves);
    };
    panel.place->addKnob(id(slot::detune), "DETUNE");
    panel.place->addKnob(id(slot::beat), "BEAT");
    panel.place->addKnob(id(slot::hz), "HZ");
    panel.place->noteFunction = [values, L] { return placeNote(values(), L); };

    // The panel holds the side views in unique_ptrs; the Sections receive raw pointers to them.
    panel.shapeView = std::make_unique<ShapeView>(processor, L);
    panel.shape = keep(std::make_unique<Section>(processor, "SHAPE"));
    panel.shape->setSideView(panel.shapeView.get(), 170);
    addSized<Segmented>(*panel.shape, 130, id(slot::curve));
    panel.shape->addKnob(id(slot::attack), "ATTACK");
    panel.shape->addKnob(id(slot::decay), "DECAY");
    panel.shape->addKnob(id(slot::sustain), "SUSTAIN");
    panel.shape->addKnob(id(slot::release), "RELEASE");

    panel.filter = keep(std::make_unique<Section>(processor, "FILTER"));
    addSized<Chip>(*panel.filter, 80, id(slot::filter));
    panel.filter->addKnob(id(slot::cutoff), "CUTOFF");
    panel.filter->addKnob(id(slot::track), "TRACK");
    panel.filter->addKnob(id(slot::reso), "RESO");
    panel.filter->addKnob(id(slot::drive), "DRIVE");
    panel.filter->addKnob(id(slot::env), "ENV");

    panel.ringView = std::make_unique<RingView>(processor, L);
    panel.time = keep(std::make_unique<Section>(processor, "TIME"));
    panel.time->setSideView(panel.ringView.get(), 130);
    addSized<Segmented>(*panel.time, 250, id(slot::play));
    panel.follow = addSized<Chip>(*panel.time, 104, id(slot::follow));
    panel.follow->nameFunction = [](int i) { return "FOLLOWS " + lineLetter(i); };
    panel.rate = addSized<Chip>(*panel.time, 72, id(slot::rate));
    panel.time->addKnob(id(slot::steps), "STEPS");
    panel.time->addKnob(id(slot::pulses), "PULSES");
    panel.time->addKnob(id(slot::rotate), "ROTATE");
    panel.time->addKnob(id(slot::prob), "CHANCE");
    // Notes 36..96, keys at least 14 px, opening at note 48; added hidden and shown only in KEYS
    // mode by layoutTime.
    panel.keyboard = std::make_unique<Keyboard>(processor.keyboardState, 14.0f, 36, 96, 48);
    panel.time->addChildComponent(*panel.keyboard);
    panel.time->noteFunction = [values, L] { return timeNote(values(), L); };

    panel.sends = keep(std::make_unique<Section>(processor, "SENDS"));
    panel.sends->addKnob(id(slot::echoSend), "ECHO");
    panel.sends->addKnob(id(slot::spaceSend), "SPACE");
    // The bowl send is read from the pid block at aBowlSend + L, not from the line's slots.
    panel.sends->addKnob(pid::aBowlSend + L, "BOWL");
}

void LinePage::showLine(int line)
{
    // Out-of-range lines are clamped to the first or last.
    current = juce::jlimit(0, kNumLines - 1, line);
    for (int L = 0; L < kNumLines; ++L)
        for (auto* section : panels[(size_t)L].sections())
            section->setVisible(L == current);
    repaint();
}

void LinePage::resized()
{
    const auto l = layout(getWidth(), getHeight());
    strip = l.strip;
    tabs = l.tabs;
    // Bounds go to every panel, hidden ones included, so switching tabs needs no layout; TIME's
    // inner layout is skipped while playMode is -1 and left to refresh().
    for (int L = 0; L < kNumLines; ++L)
    {
        lamps[(size_t)L]->setBounds(l.lamps[(size_t)L]);
        auto& panel = panels[(size_t)L];
        panel.source->setBounds(l.source);
        panel.place->setBounds(l.place);
        panel.shape->setBounds(l.shape);
        panel.filter->setBounds(l.filter);
        panel.time->setBounds(l.time);
        panel.sends->setBounds(l.sends);
        if (panel.playMode != -1)
            layoutTime(panel);
    }
}

void LinePage::layoutTime(Panel& panel)
{
    const int p = panel.playMode;
    // The line index is the panel's offset in panels, so the Panel passed must be an element of
    // that array.
    const int L = (int)(&panel - panels.data());
    auto show = [&](int s, bool visible)
    {
        if (auto* k = panel.knob(lineParam(L, s)))
            k->setVisible(visible);
    };
    show(slot::steps, p == kEuclid);
    show(slot::pulses, p == kEuclid);
    show(slot::rotate, p == kEuclid || p == kFollow);
    show(slot::prob, p == kEuclid || p == kFollow);
    panel.rate->setVisible(p == kEuclid || p == kFollow);
    panel.follow->setVisible(p == kFollow);
    panel.keyboard->setVisible(p == kKeys);
    // The section lays out again for its visible controls before the keyboard is placed over it.
    panel.time->resized();

    auto r = timeKeyboard(panel.time->getWidth(), panel.time->getHeight());
    panel.keyboard->setBounds(
        r.withWidth(juce::jmax(r.getWidth(), 0)).withHeight(juce::jmax(r.getHeight(), 0)));
}

void LinePage::refresh()
{
    auto& panel = panels[(size_t)current];
    for (auto* section : panel.sections())
        section->refresh();
    panel.shapeView->repaint();
    panel.ringView->repaint();

    auto value = [this](int s) { return valueOf(processor, lineParam(current, s)); };
    auto dim = [&](int s, bool full)
    {
        if (auto* k = panel.knob(lineParam(current, s)))
            setOpacity(*k, full ? 1.0f : kDimmed);
    };
    // A locked line dims PLACE and OCTAVE and lights HZ; BEAT is full only with TWIN on, and the
    // filter knobs only when FILTER's value is 0.5 or more.
    const bool locked = isOn(value(slot::lock));
    dim(slot::ratio, !locked);
    dim(slot::octave, !locked);
    dim(slot::hz, locked);
    dim(slot::beat, isOn(value(slot::twin)));
    const bool filtered = value(slot::filter) >= 0.5f;
    for (int s : {slot::cutoff, slot::track, slot::reso, slot::drive, slot::env})
        dim(s, filtered);

    const int play = asIndex(value(slot::play));
    // TIME is re-laid out only when the play mode differs from the stored one, so a stored -1
    // forces it on the next refresh.
    if (play != panel.playMode)
    {
        panel.playMode = play;
        layoutTime(panel);
    }
    // Only the strip is repainted, for the tab names, source names and warning dots.
    repaint(strip);
}

void LinePage::paint(juce::Graphics& g)
{
    const auto& p = palette();
    for (int i = 0; i < kNumLines; ++i)
    {
        const auto tab = tabs[(size_t)i];
        // tw includes the 6 px gap after the tab, so the source name's width and the warning dot
        // are measured across that span.
        const int x = tab.getX(), tw = tab.getWidth() + 6;
        const bool chosen = i == current;
        LookAndFeel::drawField(g, tab.toFloat(), chosen);
        if (chosen)
        {
            // Along the flat of the tab's bottom edge, clear of its rounded ends.
            const int inset = juce::jmax(8, juce::roundToInt(LookAndFeel::fieldRadius(tab.toFloat())));
            g.setColour(p.accent);
            g.fillRect(x + inset, strip.getBottom() - 2, tab.getWidth() - 2 * inset, 2);
        }
        const bool on = isOn(valueOf(processor, lineParam(i, slot::on)));
        g.setColour(chosen ? p.text : (on ? p.text.withAlpha((juce::uint8)0xB2) : p.dimText));
        g.setFont(type::lineName());
        g.drawText("LINE " + lineLetter(i), x + 30, strip.getY(), 70, strip.getHeight(),
                   juce::Justification::centredLeft, true);
        g.setColour(p.dimText);
        g.setFont(type::label());
        const int source = lineParam(i, slot::source);
        g.drawText(choiceName(source, valueOf(processor, source)), x + 98, strip.getY(),
                   juce::jmax(tw - 110, 0), strip.getHeight(), juce::Justification::centredLeft, true);
        // A dot marks a line whose lineWhy text, the same text its SOURCE section shows as a
        // warning, is not empty.
        if (WindowSurface(processor).lineWhy(i).isNotEmpty())
        {
            g.setColour(p.secondAccent);
            g.fillEllipse(juce::Rectangle<float>(5.0f, 5.0f)
                              .withCentre({(float)(x + tw - 6 - 8), (float)(strip.getY() + 8)}));
        }
    }
}

void LinePage::mouseDown(const juce::MouseEvent& e)
{
    // Popup clicks and clicks outside the strip are ignored.
    if (isPopupClick(e) || !strip.contains(e.getPosition()))
        return;
    int line = 0;
    // Walks the tabs until the click lies left of a tab's right edge plus 3, which splits the 6 px
    // gap: 2 px past tab 0 still picks tab 0, 3 px picks tab 1, and anything past the last tab
    // picks the last.
    while (line < kNumLines - 1 && e.x >= tabs[(size_t)line].getRight() + 3)
        ++line;
    showLine(line);
}

} // namespace orvo::kestil::ui
