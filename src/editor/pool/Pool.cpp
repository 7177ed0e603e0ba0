#include "editor/pool/Pool.h"

#include "editor/controls/Learnable.h"
#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"
#include "editor/look/TextStyles.h"
#include "processor/OrvoKestilProcessor.h"

#include <cmath>
#include <cstring>

namespace orvo::kestil::ui
{
namespace
{
constexpr int frameMs = 16;
const juce::Colour foam{0xFFF2F8F4};

float value(const OrvoKestilProcessor& p, int index)
{
    return p.rawValues[(size_t)index]->load(std::memory_order_relaxed);
}

PoolRgb fractions(juce::Colour c)
{
    return {c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue()};
}

/** The band between two circles around (cx, cy) as rows of rectangles `rowHeight` high, each
    taking the outer circle's widest extent in its rows and leaving out only what lies wholly inside
    the inner one: the band keeps every pixel it touches, and a little more. An inner radius of 0
    gives the disc. Pictures are drawn piece by piece through these: only what shows is copied. */
juce::RectangleList<int> band(float cx, float cy, float inner, float outer, int rowHeight)
{
    juce::RectangleList<int> rows;
    const int top = (int)std::floor(cy - outer), bottom = (int)std::ceil(cy + outer);
    for (int y = top; y < bottom; y += rowHeight)
    {
        const int h = std::min(rowHeight, bottom - y);
        const float above = cy - (float)y, below = (float)(y + h) - cy;
        const float nearest = std::max(0.0f, std::max(-above, -below));
        const float farthest = std::max(std::abs(above), std::abs(below));
        if (nearest >= outer)
            continue;
        const float reach = std::sqrt(outer * outer - nearest * nearest);
        const int left = (int)std::floor(cx - reach), right = (int)std::ceil(cx + reach);
        int holeLeft = right, holeRight = right;
        if (farthest < inner)
        {
            const float hole = std::sqrt(inner * inner - farthest * farthest);
            holeLeft = (int)std::ceil(cx - hole);
            holeRight = (int)std::floor(cx + hole);
        }
        if (holeRight <= holeLeft)
        {
            rows.addWithoutMerging({left, y, right - left, h});
            continue;
        }
        rows.addWithoutMerging({left, y, holeLeft - left, h});
        rows.addWithoutMerging({holeRight, y, right - holeRight, h});
    }
    return rows;
}

/** The point at distance r from (cx, cy), at an angle in degrees clockwise from twelve o'clock. */
juce::Point<float> onDial(float cx, float cy, float r, float degrees)
{
    const float a = juce::degreesToRadians(degrees);
    return {cx + r * std::sin(a), cy - r * std::cos(a)};
}
} // namespace

PoolInput readPoolInput(const WindowSurface::Readings& now, const OrvoKestilProcessor& processor)
{
    PoolInput in;
    for (int i = 0; i < kNumLines; ++i)
    {
        const auto& reading = now.lines[(size_t)i];
        auto& line = in.lines[(size_t)i];
        line.frequency = reading.frequency;
        line.peak = reading.peak;
        line.twinBeat = reading.twinBeat;
        line.activity = reading.activity;
        line.strikes = reading.strikes;
        line.grains = reading.grains;
        line.on = value(processor, lineParam(i, slot::on));
        line.level = value(processor, lineParam(i, slot::level));
        line.pan = value(processor, lineParam(i, slot::pan));
        line.ratio = value(processor, lineParam(i, slot::ratio));
        line.lock = value(processor, lineParam(i, slot::lock));
    }
    in.outputPeak = now.outputPeak;
    in.move1 = now.move1;
    in.distance = now.distance;
    in.tarnish = now.tarnish;
    in.subPeak = now.subPeak;
    in.airPeak = now.airPeak;
    in.ratioSet = value(processor, pid::ratioSet);
    in.still = now.stillOn;
    return in;
}

Pool::Pool(OrvoKestilProcessor& p) : processor(p), surface(p), sim(std::make_unique<PoolSim>())
{
    // A strike sounds through each line's own voice, drones included, so it keeps that line's pan.
    setTooltip("THE POOL: click to strike it (the rim strikes harder than the centre; each line keeps its "
               "own pan). "
               "Drag to STIR: it moves SPREAD and DISTANCE (choose what on the MOVE page). "
               "Let go and it stays; UNDO takes it back.");
    setMouseCursor(juce::MouseCursor::CrosshairCursor);
    setOpaque(false);
    matchSkin();
    startTimer(frameMs);
}

Pool::~Pool()
{
    if (dragging)
        endStir();
}

int Pool::stirParameter(float targetChoice) noexcept
{
    // SPREAD, BEAT, DENSITY, TARNISH, DISTANCE, ROOT: the order of the STIR target list.
    static constexpr int targets[] = {pid::spread,      pid::surfBeat,     pid::surfDensity,
                                      pid::surfTarnish, pid::surfDistance, pid::root};
    const int choice = asIndex(targetChoice);
    return choice >= 0 && choice < (int)std::size(targets) ? targets[choice] : (int)pid::spread;
}

void Pool::matchSkin()
{
    const int skin = (int)currentSkin();
    if (skin == shownSkin)
        return;
    shownSkin = skin;
    const Palette& pal = palette();
    PoolColours c;
    for (int i = 0; i < kNumLines; ++i)
        c.lines[(size_t)i] = fractions(lineColour(i));
    c.well = fractions(pal.well);
    c.text = fractions(pal.text);
    c.accent = fractions(pal.accent);
    c.glow = pal.glow;
    sim->setColours(c);
}

void Pool::advance()
{
    matchSkin();
    readings = surface.read();
    lastInput = readPoolInput(readings, processor);
    sim->step(lastInput);
    sim->render(lastInput);
    everStepped = true;
    waterStale = true;
}

void Pool::timerCallback()
{
    if (!isShowing())
        return; // hidden, nothing moves: the water waits where it was
    advance();
    repaint();
}

void Pool::visibilityChanged()
{
    if (!isTimerRunning())
        startTimer(frameMs);
}

void Pool::paint(juce::Graphics& g)
{
    if (!isShowing())
    {
        // A picture taken before the first tick (a snapshot of a hidden page) still shows water.
        if (!everStepped)
        {
            const PoolInput in = readPoolInput(surface.read(), processor);
            for (int i = 0; i < 119; ++i)
                sim->step(in);
        }
        advance();
    }

    const Palette& pal = palette();
    const PoolDisc d = disc();
    const float D = d.diameter(), B = d.radius();
    const float cx = d.centreX(), cy = d.centreY();
    const float level = std::min(sim->level(), 1.0f);
    const float slowGlow = 0.5f + 0.5f * std::sin(sim->slowPhase());

    const int skinKey = (int)currentSkin();
    if (clips.width != getWidth() || clips.height != getHeight())
    {
        // Only the bands that show are copied: the halo past the basin's lit edge, the water, and
        // the basin from a little inside the rim (where the water's pieces end) outwards.
        clips.width = getWidth();
        clips.height = getHeight();
        clips.halo = band(cx, cy, B + 7.0f, B + 17.0f, 8);
        clips.basin = band(cx, cy, B - 2.0f, B + 10.0f, 8);
        clips.water = band(cx, cy, 0.0f, B, 8);
        waterPieces = {};
    }

    // Halo: the accent breathing just outside the rim with the output level. Drawn once at full
    // strength and laid down at the breathing opacity, which scales the gradient's alpha alike. Only
    // the ring past the basin's lit edge shows.
    {
        const float outer = B + 16.0f;
        const float alpha = juce::jlimit(0.0f, 1.0f, 0.1f * level + 0.04f + 0.05f * slowGlow);
        haloLayer.paint(
            g, getWidth(), getHeight(), skinKey,
            [&](juce::Graphics& lg)
            {
                juce::ColourGradient halo(pal.accent.withAlpha(0.0f), cx, cy, pal.accent.withAlpha(0.0f),
                                          cx + outer, cy, true);
                halo.addColour(juce::jlimit(0.0, 1.0, (double)(B / outer)), pal.accent);
                lg.setGradientFill(halo);
                lg.fillEllipse(cx - outer, cy - outer, 2.0f * outer, 2.0f * outer);
            },
            alpha, &clips.halo);
    }

    // The water first, in pieces that reach a little past the rim; the basin then covers that edge.
    const juce::Rectangle<float> square(cx - B, cy - B, D, D);
    paintWater(g, square);

    // Basin: a lit edge from the top-left around the well, open over the water.
    basinLayer.paint(
        g, getWidth(), getHeight(), skinKey,
        [&](juce::Graphics& lg)
        {
            juce::Path well;
            well.addEllipse(square.expanded(8.0f));
            well.addEllipse(square);
            well.setUsingNonZeroWinding(false);
            lg.setGradientFill(juce::ColourGradient(pal.edge.brighter(0.35f), square.getX(), square.getY(),
                                                    pal.well, square.getRight(), square.getBottom(), false));
            lg.fillPath(well);
            juce::Path edge;
            edge.addEllipse(square.expanded(2.0f));
            edge.addEllipse(square);
            edge.setUsingNonZeroWinding(false);
            lg.setColour(pal.well);
            lg.fillPath(edge);
        },
        1.0f, &clips.basin);

    g.setColour(pal.accent.withAlpha(0.08f + 0.16f * level));
    g.drawEllipse(square.reduced(0.5f), 1.0f);

    // Strike rings spread from where each strike landed, fading as they go.
    {
        // A round path here: shapes drawn inside a clip of many rectangles cost far more.
        juce::Graphics::ScopedSaveState clip(g);
        juce::Path inside;
        inside.addEllipse(square);
        g.reduceClipRegion(inside);
        for (const auto& s : sim->strikeRipples())
        {
            if (!(s.age < 0.9f))
                continue;
            const float u = s.age / 0.9f;
            const float k = (1.0f - u) * (1.0f - u) * s.strength;
            const float r = (0.75f * std::sqrt(u) + 0.04f) * B;
            const juce::Rectangle<float> ring(cx + s.x * B - r, cy + s.y * B - r, 2.0f * r, 2.0f * r);
            const juce::Colour c = lineColour(s.line);
            const float thin = 1.0f - 0.5f * u;
            g.setColour(c.withAlpha(0.08f * k));
            g.drawEllipse(ring, 14.0f * thin);
            g.setColour(c.withAlpha(0.15f * k));
            g.drawEllipse(ring, 7.0f * thin);
            g.setColour(c.withAlpha(0.25f * k));
            g.drawEllipse(ring, 3.0f * thin);
            g.setColour(foam.withAlpha(0.3f * k));
            g.drawEllipse(ring, 0.8f);
        }
    }

    for (const auto& grain : sim->grainRipples())
    {
        if (!(grain.age < 0.7f))
            continue;
        const float v = 1.0f - grain.age / 0.7f;
        const float gx = cx + grain.x * B, gy = cy + grain.y * B;
        g.setColour(lineColour(grain.line).withAlpha(0.4f * v));
        g.fillEllipse(gx - 4.0f, gy - 4.0f, 8.0f, 8.0f);
        g.setColour(foam.withAlpha(0.95f * v));
        g.fillEllipse(gx - 1.3f, gy - 1.3f, 2.6f, 2.6f);
    }

    paintRimLetters(g, d, lastInput);
    paintCaption(g);
}

void Pool::paintWater(juce::Graphics& g, const juce::Rectangle<float>& square)
{
    // Scaled to the screen's own pixels and drawn one to one, the picture is copied, not resampled.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int n = juce::jmax(1, juce::roundToInt(square.getWidth() * scale));
    if (waterStale || water.image().getWidth() != n || shownWell != palette().well)
    {
        const bool resized = water.image().getWidth() != n;
        shownWell = palette().well;
        water.update(sim->image(), PoolSim::size, shownWell, n, true);
        waterStale = false;
        if (resized)
            waterPieces = {};
    }
    if (waterPieces.isEmpty())
    {
        // The pieces are in the disc's own units, the square's corner at (0, 0).
        juce::RectangleList<int> local(clips.water);
        local.offsetAll(-juce::roundToInt(square.getX()), -juce::roundToInt(square.getY()));
        waterPieces.cut(water.image(), (float)n / square.getWidth(), local);
    }
    juce::Graphics::ScopedSaveState saved(g);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    waterPieces.draw(g, {(float)juce::roundToInt(square.getX()), (float)juce::roundToInt(square.getY())});
}

void Pool::paintRimLetters(juce::Graphics& g, const PoolDisc& d, const PoolInput& in)
{
    const Palette& pal = palette();
    const float B = d.radius(), cx = d.centreX(), cy = d.centreY();
    g.setFont(type::lineMark());
    for (int k = 0; k < kNumLines; ++k)
    {
        const auto& line = in.lines[(size_t)k];
        const bool on = isOn(line.on);
        const float z = juce::jlimit(0.0f, 1.0f, std::max(sim->lineLevel(k), 0.6f * line.activity));
        const juce::Colour lc = lineColour(k);
        const float degrees = 60.0f * (float)k;

        const auto letterAt = onDial(cx, cy, B + 20.0f, degrees);
        // An off line's letter and dot stay readable (the dim label colour), untinted by its line colour.
        g.setColour(on ? pal.dimText.interpolatedWith(lc, std::max(z, 0.35f)) : pal.dimText);
        g.drawText(juce::String::charToString((juce::juce_wchar)('A' + k)),
                   juce::Rectangle<float>(24.0f, 16.0f).withCentre(letterAt), juce::Justification::centred,
                   false);

        const auto dotAt = onDial(cx, cy, B + 5.0f, degrees);
        if (on)
        {
            if (z > 0.05f)
            {
                g.setColour(lc.withAlpha(0.3f * z));
                g.fillEllipse(juce::Rectangle<float>(12.0f, 12.0f).withCentre(dotAt));
            }
            g.setColour(lc.withAlpha(0.35f + 0.65f * z));
        }
        else
        {
            g.setColour(pal.dimText);
        }
        g.fillEllipse(juce::Rectangle<float>(4.5f, 4.5f).withCentre(dotAt));
    }
}

juce::String Pool::captionText(int ratioSet, float rootHz, bool still)
{
    const auto& sets = getParamSpec(pid::ratioSet).choices;
    const int set = juce::jlimit(0, juce::jmax(0, sets.size() - 1), ratioSet);
    // String(x, 0) is JUCE's general format (up to six significant digits), not "no decimals".
    const bool below100 = std::round(rootHz * 10.0f) < 1000.0f;
    const auto root = below100 ? juce::String(rootHz, 1) : juce::String(juce::roundToInt(rootHz));
    juce::String text = sets[set] + "  |  ROOT " + root + " Hz";
    if (still)
        text << "  |  STILL";
    return text;
}

void Pool::paintCaption(juce::Graphics& g)
{
    const auto text = captionText(asIndex(lastInput.ratioSet), readings.rootHz, lastInput.still);

    const int band = std::min(getHeight(), 14);
    g.setFont(type::caption());
    g.setColour(palette().dimText);
    g.drawText(text, juce::Rectangle<int>(0, getHeight() - band, getWidth(), band),
               juce::Justification::centred, false);
}

void Pool::mouseMove(const juce::MouseEvent& e)
{
    const PoolDisc d = disc();
    if (d.distance(e.position.x, e.position.y) < 0.97f && e.position.getDistanceFrom(lastRipple) > 4.0f)
    {
        sim->drop(d.poolX(e.position.x), d.poolY(e.position.y), 0.12f, 0.025f, -1);
        lastRipple = e.position;
    }
}

void Pool::mouseDown(const juce::MouseEvent& e)
{
    if (isPopupClick(e))
        return;
    pressPoint = e.position;
    dragging = false;
    const PoolDisc d = disc();
    const float distance = d.distance(e.position.x, e.position.y);
    const float velocity = poolStrikeVelocity(distance);
    if (velocity < 0.0f)
        return;
    surface.strikePool(velocity);
    sim->drop(d.poolX(e.position.x), d.poolY(e.position.y), 0.9f + 1.1f * std::min(distance, 1.0f), 0.045f,
              -1);
}

void Pool::beginStir()
{
    dragging = true;
    stirring[0] = processor.params[(size_t)stirParameter(value(processor, pid::stirX))];
    stirring[1] = processor.params[(size_t)stirParameter(value(processor, pid::stirY))];
    // Both axes may name one target: it is then one gesture, and the vertical position wins.
    if (stirring[0] != nullptr)
        stirring[0]->beginChangeGesture();
    if (stirring[1] != nullptr && stirring[1] != stirring[0])
        stirring[1]->beginChangeGesture();
}

void Pool::endStir()
{
    if (stirring[0] != nullptr)
        stirring[0]->endChangeGesture();
    if (stirring[1] != nullptr && stirring[1] != stirring[0])
        stirring[1]->endChangeGesture();
    stirring[0] = stirring[1] = nullptr;
    dragging = false;
}

void Pool::mouseDrag(const juce::MouseEvent& e)
{
    if (isPopupClick(e))
        return;
    if (!dragging)
    {
        if (e.position.getDistanceFrom(pressPoint) < 5.0f)
            return;
        beginStir();
    }

    const PoolDisc d = disc();
    if (stirring[0] != nullptr)
        stirring[0]->setValueNotifyingHost(d.stirX(e.position.x));
    if (stirring[1] != nullptr)
        stirring[1]->setValueNotifyingHost(d.stirY(e.position.y));

    if (d.distance(e.position.x, e.position.y) < 0.97f && e.position.getDistanceFrom(lastRipple) > 3.0f)
    {
        sim->drop(d.poolX(e.position.x), d.poolY(e.position.y), 0.45f, 0.035f, -1);
        lastRipple = e.position;
    }
}

void Pool::mouseUp(const juce::MouseEvent&)
{
    if (dragging)
        endStir();
}

} // namespace orvo::kestil::ui
