/*
 * Simulates and draws the pool's water on a square grid where 128 cells span one pool unit, so
 * pool coordinates -1 .. 1 cross the grid. The constructor precomputes per-cell tables (radius,
 * cos and sin of k times the angle for k = 0 .. 6), a disc mask and per-row column spans, so the
 * per-frame loops only visit cells that matter. step() advances one 1/60 s frame: it follows line
 * and output levels, turns changes in the engine's strike and grain counters into drops, advances
 * phases, stirs and spreads ink, and runs three wave sub-steps on two height buffers. render()
 * tabulates each sounding line's pattern, builds caustic waves, fills brightness and tint row by
 * row in fieldRow(), and shade() lights those into premultiplied ARGB pixels. drop(), stirLine(),
 * step() and render() all share the height, ink and level state, and the colours from setColours()
 * feed both ink and shading.
 */
#include "editor/pool/PoolSim.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil::ui
{
namespace
{
constexpr float pi = 3.14159265358979f;
constexpr float twoPi = 2.0f * pi;
constexpr float frame = 1.0f / 60.0f; // the water's constants assume 60 steps a second
// Ceiling on each ink channel; every ink add in drop() and stirLine() clamps to it, so repeated
// strikes at one spot saturate instead of growing without bound.
constexpr float inkLimit = 1.5f;
// Caps random draws just below 1, so the angles and radii derived from them stay strictly inside
// their intended ranges.
constexpr float almostOne = 0.9999999f;

// Any comparison with NaN is false, so a NaN v comes back unchanged rather than clamped.
float limit(float v, float lo, float hi) noexcept
{
    return v < lo ? lo : (v > hi ? hi : v);
}

/** Fast first-order follower with separate rise and fall speeds. */
void follow(float& state, float target, float rise, float fall) noexcept
{
    // Example: state 0, target 1, rise 0.55 gives 0.55 after one call and 0.7975 after two; a
    // falling target moves at the fall rate instead.
    state += (target - state) * (target > state ? rise : fall);
}

/** Pitch position of a line: octaves above 20 Hz, 0 .. 10. */
float pitchPosition(float hz) noexcept
{
    // The negated test also catches NaN. Examples: 440 Hz gives log2(22), about 4.46; 20 kHz gives
    // log2(1000), about 9.97; anything above 20.48 kHz is held at 10.
    if (!(hz > 20.0f))
        return 0.0f;
    return limit(std::log2(hz / 20.0f), 0.0f, 10.0f);
}

/** Per-skin water grading, SPACE then ORVO: accent share of the water's light, body brightness,
    the floor of the deepest water, directional share of the body light, highlight strength. */
struct WaterGrade
{
    float accent, body, floor, directional, highlight;
};
// shade() uses spaceGrade when colours.glow is set and orvoGrade otherwise.
constexpr WaterGrade spaceGrade{0.285f, 0.083f, 0.017f, 0.895f, 0.94f};
constexpr WaterGrade orvoGrade{0.09f, 0.078f, 0.025f, 0.82f, 0.9f};

// STILL pales the picture toward this, like frost.
constexpr PoolRgb stillPale{0.80f, 0.86f, 0.88f};

// Stirring weights of a 5 x 5 patch: e^(-0.45 (dx^2 + dy^2)).
struct StirPatch
{
    // Weights fall from 1 at the centre to about 0.64 for a direct neighbour and about 0.027 at a
    // patch corner; stirLine() builds this once as a function-local static.
    float w[5][5];
    StirPatch()
    {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                w[dy + 2][dx + 2] = std::exp(-0.45f * (float)(dx * dx + dy * dy));
    }
};
} // namespace

PoolSim::PoolSim()
{
    radius.assign(cells, 0.0f);
    mask.assign(cells, 0);
    for (int k = 0; k < 7; ++k)
    {
        cosK[(size_t)k].assign(cells, 0.0f);
        sinK[(size_t)k].assign(cells, 0.0f);
    }
    // Cell i maps to its centre in pool units: i = 0 gives about -0.996. drop() and stirLine()
    // undo this with (x + 1) * 128.
    for (int i = 0; i < size; ++i)
        coord[(size_t)i] = ((float)i + 0.5f) / 128.0f - 1.0f;

    // For each row: inMask spans the cells within maskRadius, which the simulation updates;
    // inRender spans cells within 1.02 that also lie off the outer border, so fieldRow() and
    // shade() can read the neighbours at c plus or minus 1 and r plus or minus 1 without leaving
    // the grid.
    for (int r = 0; r < size; ++r)
    {
        Span inMask, inRender;
        // An empty row keeps first = size and last = -1, so the loops over first .. last run zero
        // times, and render() checks last < first.
        inMask.first = inRender.first = size;
        inMask.last = inRender.last = -1;
        for (int c = 0; c < size; ++c)
        {
            const size_t idx = (size_t)(r * size + c);
            const float x = coord[(size_t)c], y = coord[(size_t)r];
            const float rho = std::sqrt(x * x + y * y);
            const float theta = std::atan2(y, x);
            radius[idx] = rho;
            for (int k = 0; k < 7; ++k)
            {
                // k = 0 gives cos 1 and sin 0 everywhere, so a line with m = 0 shows only its
                // radial rings with no petals.
                cosK[(size_t)k][idx] = std::cos((float)k * theta);
                sinK[(size_t)k][idx] = std::sin((float)k * theta);
            }
            if (rho <= maskRadius)
            {
                mask[idx] = 1;
                inMask.first = std::min(inMask.first, c);
                inMask.last = std::max(inMask.last, c);
            }
            if (rho <= 1.02f && r >= 1 && r <= size - 2 && c >= 1 && c <= size - 2)
            {
                inRender.first = std::min(inRender.first, c);
                inRender.last = std::max(inRender.last, c);
            }
        }
        maskSpan[(size_t)r] = inMask;
        renderSpan[(size_t)r] = inRender;
    }

    // Two height buffers carry the wave: the difference between now and before acts as the
    // velocity, and waveSubStep() swaps them each sub-step.
    heightNow.assign(cells, 0.0f);
    heightBefore.assign(cells, 0.0f);
    for (size_t ch = 0; ch < 3; ++ch)
    {
        inkGrid[ch].assign(cells, 0.0f);
        inkScratch[ch].assign(cells, 0.0f);
        tint[ch].assign(cells, 0.0f);
    }
    bright.assign(cells, 0.0f);
    pixels.assign(cells, 0u);
    // Six line tables of profileSize + 1 entries; the extra entry lets interpolation read entry j
    // + 1 even at the last index.
    profiles.assign((size_t)(6 * (profileSize + 1)), ProfileEntry{});
}

void PoolSim::setColours(const PoolColours& newColours)
{
    colours = newColours;
}

// The bounds check matters because stirLine()'s 5 x 5 patch can reach past the grid's edges.
bool PoolSim::inMask(int row, int column) const noexcept
{
    if (row < 0 || row >= size || column < 0 || column >= size)
        return false;
    return mask[(size_t)(row * size + column)] != 0;
}

// The set is rounded first: 3.4 rounds to 3 and counts as harmonic, 3.6 rounds to 4 and does not.
bool PoolSim::harmonicFamily(float ratioSet) noexcept
{
    const int set = (int)std::lrint(ratioSet);
    return set >= 0 && set <= 3;
}

// x and y are pool coordinates; amount is the depth of the dent; dropRadius is in pool units; line
// picks an ink colour, and a negative line gives a dent with no ink.
void PoolSim::drop(float x, float y, float amount, float dropRadius, int line) noexcept
{
    // A non-finite argument would poison every cell it touched, so the drop is skipped whole.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(amount) || !std::isfinite(dropRadius))
        return;

    // Example: amount 1.2 gives strength 0.72; amount 2 gives 1.2, capped at 1.
    const float strength = line >= 0 ? std::min(0.6f * amount, 1.0f) : 0.0f;
    // Radius in grid cells: a dropRadius of 0.035 gives 4.48 cells. The floor of 1.2 cells keeps
    // the bell from collapsing onto a single cell.
    const float rho = std::max(std::min(dropRadius, 2.0f) * 128.0f, 1.2f);
    // The ink bell is twice as wide as the dent, so inked drops reach 5 rho and plain dents 2.5
    // rho; rho 4.48 gives an extent of 23 cells with ink and 12 without.
    const int extent = (int)std::ceil((strength > 0.0f ? 5.0f : 2.5f) * rho);
    // Far outside the disc nothing can land; the clamp only keeps the casts defined.
    const float gx = limit((x + 1.0f) * 128.0f, -2048.0f, 2048.0f);
    const float gy = limit((y + 1.0f) * 128.0f, -2048.0f, 2048.0f);
    // Rows and columns are clamped to 1 .. size-2, so a drop never touches the border rows and
    // columns.
    const int row0 = std::max((int)std::floor(gy) - extent, 1);
    const int row1 = std::min((int)std::floor(gy) + extent, size - 2);
    const int col0 = std::max((int)std::floor(gx) - extent, 1);
    const int col1 = std::min((int)std::floor(gx) + extent, size - 2);
    // A drop whose whole box falls off the grid does nothing.
    if (row0 > row1 || col0 > col1)
        return;

    // Both bells are separable, so a drop costs two exponentials per row and column, not per cell.
    std::array<float, size> bumpCol{}, inkCol{};
    // Gaussian exponents: the dent's bell has a width of rho cells; the ink's bell, with 8 instead
    // of 2, is twice as wide.
    const float bumpScale = -1.0f / (2.0f * rho * rho);
    const float inkScale = -1.0f / (8.0f * rho * rho);
    for (int c = col0; c <= col1; ++c)
    {
        const float d = (float)c + 0.5f - gx;
        bumpCol[(size_t)c] = std::exp(d * d * bumpScale);
        inkCol[(size_t)c] = std::exp(d * d * inkScale);
    }

    PoolRgb ink{};
    if (strength > 0.0f)
    {
        // min(line, 5) keeps the index inside the six line colours; the ink starts at the colour
        // times 2.5 strength.
        const PoolRgb& lc = colours.lines[(size_t)std::min(line, 5)];
        const float s = 2.5f * strength;
        ink = {lc.r * s, lc.g * s, lc.b * s};
    }

    for (int r = row0; r <= row1; ++r)
    {
        // Only cells inside the mask span are touched, so a drop near the rim leaves the outside
        // of the disc flat.
        const Span span = maskSpan[(size_t)r];
        const int c0 = std::max(col0, span.first), c1 = std::min(col1, span.last);
        if (c0 > c1)
            continue;
        const float d = (float)r + 0.5f - gy;
        const float bumpRow = amount * std::exp(d * d * bumpScale);
        float* h = heightNow.data() + r * size;
        float* hp = heightBefore.data() + r * size;
        for (int c = c0; c <= c1; ++c)
        {
            const float bump = bumpRow * bumpCol[(size_t)c];
            // Taking the same bump from both buffers dents the surface without giving it velocity;
            // the wave equation then releases it outward.
            h[c] -= bump;
            hp[c] -= bump;
        }
        if (strength > 0.0f)
        {
            const float inkRow = std::exp(d * d * inkScale);
            const float add[3] = {ink.r * inkRow, ink.g * inkRow, ink.b * inkRow};
            for (size_t ch = 0; ch < 3; ++ch)
            {
                float* g = inkGrid[ch].data() + r * size;
                for (int c = c0; c <= c1; ++c)
                    g[c] = std::min(g[c] + add[ch] * inkCol[(size_t)c], inkLimit);
            }
        }
    }
}

void PoolSim::step(const PoolInput& in) noexcept
{
    ++steps;

    for (size_t i = 0; i < 6; ++i)
    {
        // Example: a peak of 0.25 gives a target of 1.1; a peak of 0.6 gives about 1.70, capped at
        // 1.6. The follower rises at 0.55 a frame and falls at 0.05.
        const float target = std::min(2.2f * std::sqrt(std::max(in.lines[i].peak, 0.0f)), 1.6f);
        follow(lineLevels[i], target, 0.55f, 0.05f);
    }
    follow(outLevel, std::min(1.8f * std::sqrt(std::max(in.outputPeak, 0.0f)), 1.4f), 0.5f, 0.04f);
    // The flash decays by 0.86 a frame and halves in about 4.6 frames.
    flashAmount *= 0.86f;
    for (auto& s : strikes)
        s.age += frame;

    // The view may open long after the engine started counting: what happened before is not news.
    if (!countersSeen)
    {
        for (size_t i = 0; i < 6; ++i)
        {
            lastStrike[i] = in.lines[i].strikes;
            lastGrain[i] = in.lines[i].grains;
        }
        countersSeen = true;
    }

    // While STILL holds, the counters are not consumed either; on release, every line whose
    // counter moved raises one strike drop and up to ten grains at once.
    if (in.still)
        return; // the water freezes; levels and strike ripples still move

    simTime += frame;
    // breath, swirl, turn and light are slow phases that render() and shade() read; louder output
    // speeds them up.
    breath += (1.5f * outLevel + 1.0f) * frame;
    const float move = std::abs(in.move1);
    // swirl eases 2.5% a frame toward its target; with silence and no movement that target is 0.9.
    swirl += (1.8f * move + 3.4f * std::min(outLevel, 1.0f) + 0.9f - swirl) * 0.025f;
    turn += (0.3f * move + 0.55f * outLevel + 0.12f) * frame;
    light += (0.22f * outLevel + 0.05f) * frame;

    const bool harmonic = harmonicFamily(in.ratioSet);

    for (int i = 0; i < 6; ++i)
    {
        const size_t li = (size_t)i;
        const PoolLineInput& line = in.lines[li];
        const float a = twoPi * (float)i / 6.0f - pi * 0.5f;
        const float p = pitchPosition(line.frequency);

        // One drop per frame however many strikes the counter advanced by.
        if (line.strikes != lastStrike[li])
        {
            const float u1 = (float)rng48.next();
            const float u2 = (float)rng48.next();
            // Strike drops land between 0.2 and 0.75 from the centre, within about 0.3 radians of
            // the line's home angle; x is squeezed by 0.7, shifted by 0.3 of the pan and held
            // within plus or minus 0.85.
            const float rho = 0.2f + 0.55f * std::min(u2, almostOne);
            const float angle = a + 0.6f * (std::min(u1, almostOne) - 0.5f);
            const float x = limit(rho * 0.7f * std::cos(angle) + 0.3f * line.pan, -0.85f, 0.85f);
            const float y = rho * std::sin(angle);
            // Example: line level 0.5 gives n = 1.2; the result always stays within 0.4 .. 1.6.
            const float n = limit(2.4f * line.level, 0.4f, 1.6f);
            // The drop radius runs from 0.055 at pitch position 0 down to 0.035 at 10.
            drop(x, y, n, 0.035f + 0.02f * (1.0f - p / 10.0f), i); // low lines make wider drops
            flashAmount = std::min(flashAmount + 0.22f * n, 0.9f);
            // strikes is a ring: once numStrikes entries are used, each new strike overwrites the
            // oldest.
            strikes[(size_t)nextStrike] = {x, y, 0.0f, std::min(0.4f * n + 0.45f, 1.0f), i};
            nextStrike = (nextStrike + 1) % numStrikes;
            lastStrike[li] = line.strikes;
        }

        if (line.grains != lastGrain[li])
        {
            // Counted modulo 2^32, so a counter that wrapped still reads as news.
            const int32_t fresh = (int32_t)(line.grains - lastGrain[li]);
            // At most ten grains per line per frame, however many were counted.
            for (int g = 0; g < std::min(fresh, 10); ++g)
            {
                // The square root spreads grains evenly over the area of a disc of radius 0.9
                // rather than crowding the centre.
                const float rho = 0.9f * std::sqrt(std::min((float)rng48.next(), almostOne));
                const float angle = twoPi * (float)rng48.next();
                const float x = rho * std::cos(angle), y = rho * std::sin(angle);
                grains[(size_t)nextGrain] = {x, y, 0.0f, i};
                nextGrain = (nextGrain + 1) % numGrains;
                drop(x, y, 0.22f, 0.012f, i);
            }
            lastGrain[li] = line.grains;
        }

        // Phase rate in cycles per second: for a harmonic set, pitch position 4.46 and a silent
        // line, 0.7 * (0.312 + 0.22), about 0.37.
        wavePhase[li] +=
            (0.6f * lineLevels[li] + 0.7f) * (0.07f * p + (harmonic ? 0.22f : 0.32f)) * twoPi * frame;
        float spinRate = 0.1f * frame;
        // In other sets, even lines spin forward and odd lines backward at 1.3 times the rate,
        // with 0.16 plus 0.05 per line index as the base.
        if (!harmonic)
            spinRate = (0.05f * (float)i + 0.16f) * ((i % 2) == 0 ? frame : -0.0216667f);
        spin[li] += (0.8f * lineLevels[li] + 0.6f) * spinRate;
        wobble[li] += limit(0.3f * p + 0.6f, 0.6f, 3.2f) * twoPi * frame;

        // Only audible lines stir, and only on every other step.
        if (lineLevels[li] > 0.02f && (steps % 2) == 0)
            stirLine(i);
    }

    for (auto& g : grains)
        g.age += frame;
    slow += (0.08f * outLevel + 0.11f) * 0.1047198f;
    // The idle countdown runs faster when the output is loud: at outLevel 1 it runs four times as
    // fast.
    idleTimer -= (3.0f * outLevel + 1.0f) * frame;
    if (idleTimer <= 0.0f)
        idleDrop(in);

    // Ink spreads once per frame, while the waves take three sub-steps, so ripples travel faster
    // than colour spreads.
    diffuseInk();
    for (int sub = 0; sub < 3; ++sub)
        waveSubStep();
}

void PoolSim::stirLine(int line) noexcept
{
    // The patch depends on nothing per call, so it is computed once and shared.
    static const StirPatch patch;
    const size_t li = (size_t)line;
    const float fi = (float)line;
    const float t = (float)simTime;
    const float a = twoPi * fi / 6.0f - pi * 0.5f;
    // The stirring point wanders up to 0.5 radians either side of the line's home angle, at radius
    // 0.66 plus or minus 0.12, so between 0.54 and 0.78.
    const float phi = a + 0.5f * std::sin((0.023f * fi + 0.07f) * t + fi);
    const float rad = 0.66f + 0.12f * std::sin(0.13f * t + 1.7f * fi);
    const int col = (int)std::floor((std::cos(phi) * rad + 1.0f) * 128.0f);
    const int row = (int)std::floor((std::sin(phi) * rad + 1.0f) * 128.0f);

    // Unlike drop(), this pushes only heightNow, which gives the cells velocity; the sign follows
    // sin(wobble), so the spot alternately lifts and sinks.
    const float push = 0.09f * lineLevels[li] * std::sin(wobble[li]);
    const float dye = 0.05f * lineLevels[li];
    const PoolRgb& lc = colours.lines[li];
    const float add[3] = {lc.r * dye, lc.g * dye, lc.b * dye};

    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
        {
            const int r = row + dy, c = col + dx;
            // The patch can fall partly outside the disc or the grid; those cells are skipped.
            if (!inMask(r, c))
                continue;
            const size_t idx = (size_t)(r * size + c);
            const float w = patch.w[dy + 2][dx + 2];
            heightNow[idx] += push * w;
            for (size_t ch = 0; ch < 3; ++ch)
                inkGrid[ch][idx] = std::min(inkGrid[ch][idx] + add[ch] * w, inkLimit);
        }
}

void PoolSim::idleDrop(const PoolInput& in) noexcept
{
    // The next idle drop comes after 0.6 .. 2.2 units of countdown, which step() shortens when the
    // output is loud.
    idleTimer = 0.6f + 1.6f * (float)rng48.next();

    int onLines[6];
    int count = 0;
    for (int i = 0; i < 6; ++i)
        if (in.lines[(size_t)i].on >= 0.5f)
            onLines[count++] = i;
    // With no line switched on, the pick falls back to all six lines, so the water never runs out
    // of ink colours.
    if (count == 0)
        for (int i = 0; i < 6; ++i)
            onLines[count++] = i;

    // The min() keeps the index in range should the draw come out at exactly 1.
    const int pick = onLines[std::min((int)(rng48.next() * count), count - 1)];
    const float rho = 0.8f * std::sqrt((float)rng48.next());
    const float angle = twoPi * (float)rng48.next();
    // Idle drops are gentle: amount 0.25 .. 0.5, radius 0.02, landing within 0.8 of the centre.
    const float amount = 0.25f + 0.25f * (float)rng48.next();
    drop(rho * std::cos(angle), rho * std::sin(angle), amount, 0.02f, pick);
}

// Each cell becomes 0.6 of itself plus 0.1 of each of its four neighbours, so the weights sum to
// 1, then loses 1.2%; after 60 frames, about 48.5% of untouched ink remains.
void PoolSim::diffuseInk() noexcept
{
    for (size_t ch = 0; ch < 3; ++ch)
    {
        const float* __restrict src = inkGrid[ch].data();
        float* __restrict dst = inkScratch[ch].data();
        for (int r = 1; r < size - 1; ++r)
        {
            const Span span = maskSpan[(size_t)r];
            const int base = r * size;
            for (int c = span.first; c <= span.last; ++c)
            {
                const int i = base + c;
                // Only cells in the mask spans of rows 1 .. size-2 are written, so the reads one
                // row or column away stay on the grid.
                dst[i] = (0.6f * src[i] + 0.1f * (src[i - 1] + src[i + 1] + src[i - size] + src[i + size])) *
                         0.988f;
            }
        }
        // Swapping the grid and the scratch grid avoids a copy; the next call writes into the old
        // grid.
        std::swap(inkGrid[ch], inkScratch[ch]);
    }
}

// An explicit wave equation: the new height is 2h minus the previous height plus 0.3 times the
// discrete Laplacian, damped by 0.994. The new height is written into the before buffer, then the
// swap makes it current.
void PoolSim::waveSubStep() noexcept
{
    const float* __restrict now = heightNow.data();
    float* __restrict before = heightBefore.data();
    for (int r = 1; r < size - 1; ++r)
    {
        const Span span = maskSpan[(size_t)r];
        const int base = r * size;
        for (int c = span.first; c <= span.last; ++c)
        {
            const int i = base + c;
            const float centre = now[i];
            const float around = now[i - 1] + now[i + 1] + now[i - size] + now[i + size];
            // Example: a lone cell at 1 with zero history becomes (2 - 1.2) * 0.994, about 0.795,
            // and each neighbour gets 0.3 * 0.994, about 0.298. A factor of 0.3, below 0.5, keeps
            // this explicit 2D scheme stable.
            before[i] = (0.3f * (around - 4.0f * centre) + 2.0f * centre - before[i]) * 0.994f;
        }
    }
    std::swap(heightNow, heightBefore);
}

void PoolSim::render(const PoolInput& in) noexcept
{
    const bool harmonic = harmonicFamily(in.ratioSet);
    const float dv = limit(in.distance, 0.0f, 1.0f);
    const float t = (float)simTime;

    // Line patterns: the radial profile and the petal twist of each sounding line, tabulated.
    numActive = 0;
    for (int i = 0; i < 6; ++i)
    {
        const size_t li = (size_t)i;
        const PoolLineInput& line = in.lines[li];
        const float presence = line.level * line.activity;
        // Silent lines are skipped, and the negated test skips NaN as well.
        if (!(presence >= 0.002f))
            continue;

        int m = 0;
        // A locked line keeps m = 0: rings only, no petals.
        if (line.lock < 0.5f)
        {
            const int ratio = (int)std::lrint(line.ratio);
            m = harmonic ? (ratio - 1) % 7 : (ratio + i) % 7;
            if (m < 0)
                m += 7;
        }
        float flicker = 1.0f;
        // A twin beat above 12 Hz shows as a steady 0.75; slower beats pulse between -0.1 and 1.0.
        if (line.twinBeat > 12.0f)
            flicker = 0.75f;
        else if (line.twinBeat > 0.0f)
            flicker = 0.45f + 0.55f * std::cos(twoPi * line.twinBeat * t);
        const float amp =
            (0.7f * lineLevels[li] + 0.5f) * std::sqrt(presence) * flicker * (1.0f - 0.45f * dv);
        const float hz = std::max(line.frequency, 20.0f);
        // Rings across the radius: 1.5 cycles at 20 Hz, rising 1.5 per octave, capped at 13 cycles
        // from about 4 kHz up.
        const float k = twoPi * std::min(1.5f + 1.5f * std::log2(hz / 20.0f), 13.0f);
        // In other sets, odd lines twist the other way and at 0.8 strength.
        const float s = harmonic ? 1.0f : ((i % 2) == 0 ? 1.0f : -0.8f);

        ProfileEntry* table = profiles.data() + li * (profileSize + 1);
        for (int j = 0; j < profileSize; ++j)
        {
            const float rho = (float)j / (float)(profileSize - 1);
            const float p = (0.65f * std::sqrt(rho + 0.02f) + 0.35f) * (1.0f - 0.4f * rho) *
                            std::cos(k * rho - wavePhase[li]);
            const float oneMinus = 1.0f - rho;
            // The twist grows toward the centre through (1 - rho) squared, so petals curl near the
            // middle and lie straighter near the rim.
            const float psi = (float)m * (s * (oneMinus * oneMinus * swirl + turn) + spin[li]);
            table[j] = {
                amp * p * std::cos(psi), 0.0f, amp * p * std::sin(psi), 0.0f, amp * p, 0.0f, 0.0f, 0.0f};
        }
        // Copying the last entry makes its steps zero, so a position clamped to the very end still
        // reads entry + 1 inside the table.
        table[profileSize] = table[profileSize - 1];
        for (int j = 0; j < profileSize; ++j)
        {
            table[j].flatStep = table[j + 1].flat - table[j].flat;
            table[j].cosStep = table[j + 1].cosPart - table[j].cosPart;
            table[j].sinStep = table[j + 1].sinPart - table[j].sinPart;
        }
        // The entry keeps pointers into this frame's table and into the cos and sin of m times the
        // angle, which fieldRow() walks per cell.
        activeLines[(size_t)numActive++] = {table, cosK[(size_t)m].data(), sinK[(size_t)m].data(),
                                            colours.lines[li]};
    }

    // Caustics: three travelling plane waves, each split into a column part and a row part.
    const float kWave[3] = {1.6f * pi, 2.5f * pi, 3.4f * pi};
    // The wave directions turn with breath at different rates, so the three caustic patterns drift
    // apart.
    const float alpha[3] = {0.025f * breath, 0.042f * breath + 2.1f, 0.059f * breath + 4.2f};
    const float speed[3] = {0.9f, 1.25f, 1.6f};
    const float waveWeight[3] = {1.0f, 0.5f, 1.0f / 3.0f};
    for (int w = 0; w < 3; ++w)
    {
        const float ax = kWave[w] * std::cos(alpha[w]);
        const float ay = kWave[w] * std::sin(alpha[w]);
        for (int i = 0; i < size; ++i)
        {
            const float colPhase = ax * coord[(size_t)i];
            // cos(colPhase) cos(rowPhase) - sin(colPhase) sin(rowPhase) is cos(ax x + ay y - speed
            // * breath), which fieldRow() rebuilds from these column and row halves with six
            // products per cell.
            const float rowPhase = ay * coord[(size_t)i] - speed[w] * breath;
            causticColumn[w][0][(size_t)i] = std::cos(colPhase);
            causticColumn[w][1][(size_t)i] = std::sin(colPhase);
            causticRow[w][0][(size_t)i] = waveWeight[w] * std::cos(rowPhase);
            causticRow[w][1][(size_t)i] = waveWeight[w] * std::sin(rowPhase);
        }
    }

    // Example: a sub peak of 0.2 gives a glow of 0.5; 0.4 and above give 1.
    const float subGlow = std::min(2.5f * std::max(in.subPeak, 0.0f), 1.0f);
    FieldGains gains;
    // The line gain swings slowly between 0.82 and 1.18.
    gains.line = 0.82f + 0.36f * (0.5f + 0.5f * std::sin(slow));
    gains.caustic = 0.55f * (0.35f * outLevel + 0.7f * subGlow + 0.16f) * (1.0f - 0.4f * dv);
    gains.subPulse = 0.35f * subGlow * std::sin(2.1f * t);
    gains.wobble = 0.012f + 0.01f * swirl;
    gains.cosTurn = std::cos(3.0f * turn);
    gains.sinTurn = std::sin(3.0f * turn);
    // The border rows are left out, matching renderSpan, which is empty there.
    for (int r = 1; r < size - 1; ++r)
        fieldRow(r, gains);

    shade(in);
}

void PoolSim::fieldRow(int r, const FieldGains& gains) noexcept
{
    const float lineGain = gains.line, causticGain = gains.caustic, subPulse = gains.subPulse;
    const float wobble3 = gains.wobble, cos3Turn = gains.cosTurn, sin3Turn = gains.sinTurn;
    const float* cos3 = cosK[3].data();
    const float* sin3 = sinK[3].data();

    // Row by row: first what every line shares (the pushed radius and its table position), then
    // one line at a time over the row, so each pass is a short loop the compiler can keep tight.
    // Local rows: the compiler sees they alias nothing and keeps the loops vectorised.
    alignas(16) float sum[size], sq[size], red[size], green[size], blue[size];
    alignas(16) float caustic[size], frac[size], weight[size];
    alignas(16) int entry[size];

    {
        const Span span = renderSpan[(size_t)r];
        // An empty row returns before the locals are set up, and its bright and tint cells stay as
        // they were; shade() skips the same rows.
        if (span.last < span.first)
            return;
        const int base = r * size;
        const float* __restrict rad = radius.data() + base;
        const float* __restrict h = heightNow.data() + base;
        const float* __restrict c3 = cos3 + base;
        const float* __restrict s3 = sin3 + base;
        const float rc00 = causticRow[0][0][(size_t)r], rc01 = causticRow[0][1][(size_t)r];
        const float rc10 = causticRow[1][0][(size_t)r], rc11 = causticRow[1][1][(size_t)r];
        const float rc20 = causticRow[2][0][(size_t)r], rc21 = causticRow[2][1][(size_t)r];
        const float* __restrict cc00 = causticColumn[0][0].data();
        const float* __restrict cc01 = causticColumn[0][1].data();
        const float* __restrict cc10 = causticColumn[1][0].data();
        const float* __restrict cc11 = causticColumn[1][1].data();
        const float* __restrict cc20 = causticColumn[2][0].data();
        const float* __restrict cc21 = causticColumn[2][1].data();

        for (int c = span.first; c <= span.last; ++c)
        {
            caustic[c] = cc00[c] * rc00 - cc01[c] * rc01 + cc10[c] * rc10 - cc11[c] * rc11 + cc20[c] * rc20 -
                         cc21[c] * rc21;
            const float rho = rad[c];
            // The radius used for the table lookup is pushed by the water's height, the caustics
            // and a three-fold wobble, so the rings bend with the surface.
            const float pushed = rho + 0.05f * h[c] + 0.035f * caustic[c] +
                                 rho * wobble3 * (c3[c] * cos3Turn + s3[c] * sin3Turn);
            // Clamped to 0 .. 1 before scaling, so entry + 1 never passes the duplicated last
            // entry.
            const float pos = limit(pushed, 0.0f, 1.0f) * (float)(profileSize - 1);
            const int i0 = (int)pos;
            entry[c] = i0;
            frac[c] = pos - (float)i0;
            // Weight rises from 0 at the centre to 1 at radius 0.2, blending toward the plain ring
            // value where the angular terms crowd together.
            weight[c] = std::min(5.0f * rho, 1.0f);
            sum[c] = sq[c] = red[c] = green[c] = blue[c] = 0.0f;
        }

        const bool awayFromCentre = std::abs(coord[(size_t)r]) >= 0.2f;
        for (int l = 0; l < numActive; ++l)
        {
            const ProfileEntry* __restrict table = activeLines[(size_t)l].table;
            const float* __restrict cm = activeLines[(size_t)l].cosM + base;
            const float* __restrict sm = activeLines[(size_t)l].sinM + base;
            const float lr = activeLines[(size_t)l].colour.r, lg = activeLines[(size_t)l].colour.g,
                        lb = activeLines[(size_t)l].colour.b;
            if (awayFromCentre)
            {
                // min(5 rho, 1) is 1 on the whole row: the petals alone, two tables fewer.
                for (int c = span.first; c <= span.last; ++c)
                {
                    const int k = entry[c];
                    const float fr = frac[c];
                    const float cp = table[k].cosPart + fr * table[k].cosStep;
                    const float sp = table[k].sinPart + fr * table[k].sinStep;
                    const float v = cp * cm[c] + sp * sm[c];
                    const float v2 = v * v;
                    sum[c] += v;
                    sq[c] += v2;
                    red[c] += lr * v2;
                    green[c] += lg * v2;
                    blue[c] += lb * v2;
                }
                continue;
            }
            for (int c = span.first; c <= span.last; ++c)
            {
                const int k = entry[c];
                const float fr = frac[c];
                const float flat = table[k].flat + fr * table[k].flatStep;
                const float cp = table[k].cosPart + fr * table[k].cosStep;
                const float sp = table[k].sinPart + fr * table[k].sinStep;
                // A blend from the flat ring value at the centre to the full petal value from
                // radius 0.2 outward.
                const float v = flat + weight[c] * (cp * cm[c] + sp * sm[c] - flat);
                const float v2 = v * v;
                sum[c] += v;
                sq[c] += v2;
                red[c] += lr * v2;
                green[c] += lg * v2;
                blue[c] += lb * v2;
            }
        }

        float* __restrict b = bright.data() + base;
        float* __restrict tr = tint[0].data() + base;
        float* __restrict tg = tint[1].data() + base;
        float* __restrict tb = tint[2].data() + base;
        for (int c = span.first; c <= span.last; ++c)
            b[c] = sum[c] * lineGain + caustic[c] * causticGain + h[c] + (1.0f - rad[c] * rad[c]) * subPulse;
        for (int c = span.first; c <= span.last; ++c)
        {
            // Tint is each line's colour weighted by v squared over the total; the 0.02 keeps the
            // division finite and dims weak patterns. Example: one line at v squared 0.02 gives
            // half its colour.
            const float norm = 1.0f / (sq[c] + 0.02f);
            tr[c] = red[c] * norm;
            tg[c] = green[c] * norm;
            tb[c] = blue[c] * norm;
        }
    }
}

void PoolSim::shade(const PoolInput& in) noexcept
{
    const WaterGrade& grade = colours.glow ? spaceGrade : orvoGrade;
    const float dv = limit(in.distance, 0.0f, 1.0f);
    // The 2.4 slope gain is halved because b[c + 1] - b[c - 1] spans two cells; distance flattens
    // it by up to 45%.
    const float slope = 0.5f * 2.4f * (1.0f - 0.45f * dv); // central differences span two cells

    // The light circles the pool slowly and stands fairly high.
    const float lx = 0.5f * std::cos(light), ly = 0.5f * std::sin(light), lz = 0.8660254f;
    // Halfway vector between the light and the viewer, who looks straight down along z.
    float hx = lx, hy = ly, hz = lz + 1.0f;
    const float hn = 1.0f / std::sqrt(hx * hx + hy * hy + hz * hz);
    hx *= hn;
    hy *= hn;
    hz *= hn;
    // Schlick's stand-in for pow(x, e): one division instead of a logarithm and an exponential.
    const float exponent = 6.0f + 70.0f * (1.0f - 0.6f * dv);

    const PoolRgb& acc = colours.accent;
    const PoolRgb& txt = colours.text;
    const PoolRgb& well = colours.well;
    // The water's light is the text colour moved toward the accent by the grade's accent share.
    const PoolRgb waterLight{txt.r + (acc.r - txt.r) * grade.accent, txt.g + (acc.g - txt.g) * grade.accent,
                             txt.b + (acc.b - txt.b) * grade.accent};
    const float flashLift = 0.25f * flashAmount * grade.body;
    // STILL pales every cell 16% of the way toward stillPale.
    const float stillShare = in.still ? 0.16f : 0.0f;
    // Example: tarnish 0.5 and no air give a grain of 0.4; an air peak of about 0.17 alone
    // saturates it.
    const float grain = std::min(0.8f * std::max(in.tarnish, 0.0f) + 6.0f * std::max(in.airPeak, 0.0f), 1.0f);
    const float grainDepth = grain * 0.35f;
    alignas(16) float noise[size];

    for (int r = 0; r < size; ++r)
    {
        uint32_t* __restrict out = pixels.data() + r * size;
        // Each row is cleared first, so rows and cells outside the render span come out fully
        // transparent.
        std::fill(out, out + size, 0u);
        const Span span = renderSpan[(size_t)r];
        if (span.last < span.first)
            continue;
        const int base = r * size;

        for (int c = span.first; c <= span.last; ++c)
            noise[c] = 1.0f;
        // Grain noise is only drawn inside radius 1; elsewhere noise stays 1.
        if (grain > 0.0f)
            for (int c = span.first; c <= span.last; ++c)
                if (radius[(size_t)(base + c)] < 1.0f)
                    noise[c] = 1.0f + ((float)rng32.next() * 2.3283064e-10f - 0.5f) * grainDepth;

        const float* __restrict b = bright.data() + base;
        const float* __restrict up = b - size;
        const float* __restrict down = b + size;
        const float* __restrict rad = radius.data() + base;
        const float* __restrict tR = tint[0].data() + base;
        const float* __restrict tG = tint[1].data() + base;
        const float* __restrict tB = tint[2].data() + base;
        const float* __restrict iR = inkGrid[0].data() + base;
        const float* __restrict iG = inkGrid[1].data() + base;
        const float* __restrict iB = inkGrid[2].data() + base;

        for (int c = span.first; c <= span.last; ++c)
        {
            const float centre = b[c];
            const float gx = (b[c + 1] - b[c - 1]) * slope, gy = (down[c] - up[c]) * slope;
            const float nn = 1.0f / std::sqrt(gx * gx + gy * gy + 1.0f);
            // The surface normal is (-gx, -gy, 1) over its length; diffuse is its dot with the
            // light, held to 0 .. 1.
            const float diffuse = limit((-gx * lx - gy * ly + lz) * nn, 0.0f, 1.0f);
            const float facing = limit((-gx * hx - gy * hy + hz) * nn, 0.0f, 1.0f);
            const float specular = facing / (exponent - exponent * facing + facing);
            // Crests, where the field curves down on every side: 1 - e^(5 x Laplacian), with the
            // exponential as a short series (close enough for a highlight, cheap per cell).
            const float y = std::max(-5.0f * (b[c + 1] + b[c - 1] + down[c] + up[c] - 4.0f * centre), 0.0f);
            const float crest =
                1.0f - 1.0f / (1.0f + y * (1.0f + y * (0.5f + y * (0.16666667f + y * 0.041666668f))));

            // Dark water lit from above: the body follows the field's brightness (softly limited so
            // loud sounds do not wash it out), the light its slope.
            const float raw = std::max(0.5f + centre, 0.0f);
            // Example: raw 0.5 gives 0.4545; the body approaches 1 slowly, however bright the
            // field is.
            const float body = raw / (0.6f + raw);
            // With the SPACE grade, lit runs from 0.105 facing away from the light to about 1.54
            // facing it.
            const float lit = 1.0f - grade.directional + grade.directional * 1.6f * diffuse;
            const float glow = grade.floor + grade.body * body * lit * 2.2f + flashLift;
            float red = well.r + waterLight.r * glow;
            float green = well.g + waterLight.g * glow;
            float blue = well.b + waterLight.b * glow;

            // Sounding lines colour the water where their patterns stand.
            const float tintShare = 0.85f * std::min(std::max(tR[c], std::max(tG[c], tB[c])), 1.0f);
            const float tintLight = (0.12f + 0.5f * body) * lit * 0.85f;
            red = red * (1.0f - tintShare) + tR[c] * tintLight;
            green = green * (1.0f - tintShare) + tG[c] * tintLight;
            blue = blue * (1.0f - tintShare) + tB[c] * tintLight;

            // Ink replaces up to all of the colour once its three channels sum to 1/0.6, about
            // 1.67; each channel is read at most 1.
            const float inkShare = std::min(0.6f * (iR[c] + iG[c] + iB[c]), 1.0f);
            const float inkLight = 0.5f * (0.3f + 0.7f * lit) * inkShare;
            red = red * (1.0f - inkShare) + std::min(iR[c], 1.0f) * inkLight;
            green = green * (1.0f - inkShare) + std::min(iG[c], 1.0f) * inkLight;
            blue = blue * (1.0f - inkShare) + std::min(iB[c], 1.0f) * inkLight;

            const float shine = grade.highlight * (0.45f * specular + 0.2f * crest) * body;
            red += txt.r * shine;
            green += txt.g * shine;
            blue += txt.b * shine;

            red += (stillPale.r - red) * stillShare;
            green += (stillPale.g - green) * stillShare;
            blue += (stillPale.b - blue) * stillShare;

            // A soft rim one cell wide; past the rim the alpha, and so every premultiplied channel, is 0.
            const float a = limit((1.0f - rad[c]) * 128.0f, 0.0f, 1.0f);
            const float scale = 255.0f * a * noise[c];
            const uint32_t A = (uint32_t)(int)(a * 255.0f + 0.5f);
            // Each channel is held to the alpha, so the pixel stays valid premultiplied colour
            // even when noise or highlights push it past 1.
            const uint32_t R = (uint32_t)(int)std::min(std::max(red, 0.0f) * scale + 0.5f, (float)A);
            const uint32_t G = (uint32_t)(int)std::min(std::max(green, 0.0f) * scale + 0.5f, (float)A);
            const uint32_t B = (uint32_t)(int)std::min(std::max(blue, 0.0f) * scale + 0.5f, (float)A);
            // Packed as alpha, red, green, blue from the high byte down.
            out[c] = (A << 24) | (R << 16) | (G << 8) | B;
        }
    }
}

} // namespace orvo::kestil::ui
