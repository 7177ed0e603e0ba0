#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvo::kestil::ui
{

/** The pool's 48-bit generator: drop places, grain places and idle drops. */
struct PoolRng48
{
    uint64_t state = 7;

    /** A uniform draw, 0 <= u < 1, from bits 16..47 of the next state. */
    double next() noexcept
    {
        state = (state * 25214903917ull + 11ull) & 0xFFFFFFFFFFFFull;
        return (double)(uint32_t)(state >> 16) / 4294967296.0;
    }
};

/** The pool's 32-bit generator: only the grain noise of the picture, cheap enough per pixel. */
struct PoolRng32
{
    uint32_t state = 12345;

    uint32_t next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return state;
    }
};

/** What the pool reads of one line each frame: its published values and a few of its parameters. */
struct PoolLineInput
{
    float frequency = 0.0f; // Hz, as published
    float peak = 0.0f;
    float twinBeat = 0.0f; // Hz; 0 without a twin
    float activity = 0.0f;
    uint32_t strikes = 0;
    uint32_t grains = 0;
    // Parameter values in real units.
    float on = 0.0f;
    float level = 0.0f;
    float pan = 0.0f;
    float ratio = 1.0f;
    float lock = 0.0f;
};

/** One frame's input: everything the water reacts to, read by the view and handed over whole. */
struct PoolInput
{
    std::array<PoolLineInput, 6> lines{};
    float outputPeak = 0.0f;
    float move1 = 0.0f;
    float distance = 0.0f; // effective DISTANCE after motion
    float tarnish = 0.0f;  // effective TARNISH after motion
    float subPeak = 0.0f;
    float airPeak = 0.0f;
    float ratioSet = 0.0f;
    bool still = false;
};

/** Straight (not premultiplied) colour as 0..1 fractions. */
struct PoolRgb
{
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

/** The skin as the water sees it: line colours, three palette colours and the glow flag. */
struct PoolColours
{
    std::array<PoolRgb, 6> lines{};
    PoolRgb well;   // darkest fill: the deep water
    PoolRgb text;   // the palest colour: highlights
    PoolRgb accent; // the light the water gives back
    bool glow = true;
};

/** The water of the pool: height, ink and a picture on a 256 x 256 grid, advanced one frame
    at a time from the engine's published values. Plain data and arithmetic, so it can be driven
    and measured without a window. Not thread-safe: one owner on the message thread. */
class PoolSim
{
public:
    static constexpr int size = 256;
    static constexpr int cells = size * size;
    static constexpr int numStrikes = 24;
    static constexpr int numGrains = 200;
    static constexpr int profileSize = 512;
    static constexpr float maskRadius = 0.985f;

    struct StrikeRipple
    {
        float x = 0.0f, y = 0.0f, age = 1.0e3f, strength = 0.0f;
        int line = 0;
    };

    struct GrainRipple
    {
        float x = 0.0f, y = 0.0f, age = 1.0e3f;
        int line = 0;
    };

    PoolSim();

    /** Sets line and water colours (call on a skin change; the next render shows it). */
    void setColours(const PoolColours& newColours);

    /** Pushes the surface down around pool point (x, y); line >= 0 also drops its ink. */
    void drop(float x, float y, float amount, float radius, int line) noexcept;

    /** One frame of 1/60 s. */
    void step(const PoolInput& in) noexcept;

    /** Paints the current state into the picture. */
    void render(const PoolInput& in) noexcept;

    /** The picture, premultiplied ARGB (0xAARRGGBB), row by row. */
    const uint32_t* image() const noexcept { return pixels.data(); }

    const float* height() const noexcept { return heightNow.data(); }
    const float* previousHeight() const noexcept { return heightBefore.data(); }
    const float* ink(int channel) const noexcept
    {
        return inkGrid[(size_t)(channel < 0 ? 0 : channel > 2 ? 2 : channel)].data();
    }
    const float* brightness() const noexcept { return bright.data(); }
    bool inMask(int row, int column) const noexcept;

    const std::array<StrikeRipple, numStrikes>& strikeRipples() const noexcept { return strikes; }
    const std::array<GrainRipple, numGrains>& grainRipples() const noexcept { return grains; }
    float lineLevel(int line) const noexcept
    {
        return lineLevels[(size_t)(line < 0 ? 0 : line > 5 ? 5 : line)];
    }
    float level() const noexcept { return outLevel; }
    float flash() const noexcept { return flashAmount; }
    float slowPhase() const noexcept { return slow; }
    double time() const noexcept { return simTime; }
    int64_t stepCount() const noexcept { return steps; }

private:
    struct Span
    {
        int first = 1, last = 0; // inclusive column range; empty when last < first
    };

    /** One radius of a line's profile, with the step to the next radius for interpolation. */
    struct ProfileEntry
    {
        float cosPart, cosStep, sinPart, sinStep, flat, flatStep, unused0, unused1;
    };

    struct ActiveLine
    {
        const ProfileEntry* table;
        const float* cosM;
        const float* sinM;
        PoolRgb colour;
    };

    struct FieldGains
    {
        float line, caustic, subPulse, wobble, cosTurn, sinTurn;
    };

    void stirLine(int line) noexcept;
    void fieldRow(int row, const FieldGains& gains) noexcept;
    void idleDrop(const PoolInput& in) noexcept;
    void diffuseInk() noexcept;
    void waveSubStep() noexcept;
    void shade(const PoolInput& in) noexcept;
    static bool harmonicFamily(float ratioSet) noexcept;

    PoolColours colours;

    // Fixed geometry.
    std::vector<float> radius;
    std::vector<uint8_t> mask;
    std::array<std::vector<float>, 7> cosK, sinK;
    std::array<Span, size> maskSpan;   // the masked columns of each row (the disc is convex)
    std::array<Span, size> renderSpan; // columns inside radius 1.02, kept within 1 .. 254
    std::array<float, size> coord;     // pool coordinate of a row or column index

    // Moving state.
    std::vector<float> heightNow, heightBefore;
    std::array<std::vector<float>, 3> inkGrid, inkScratch;
    std::vector<float> bright;
    std::array<std::vector<float>, 3> tint;
    std::vector<uint32_t> pixels;

    std::array<float, 6> lineLevels{}, wavePhase{}, spin{}, wobble{};
    std::array<uint32_t, 6> lastStrike{}, lastGrain{};
    bool countersSeen = false;
    float outLevel = 0.0f, flashAmount = 0.0f;
    float breath = 0.0f, swirl = 0.0f, turn = 0.0f, light = 0.0f, slow = 0.0f;
    float idleTimer = 1.0f;
    std::array<StrikeRipple, numStrikes> strikes{};
    std::array<GrainRipple, numGrains> grains{};
    int nextStrike = 0, nextGrain = 0;
    double simTime = 0.0;
    int64_t steps = 0;
    PoolRng48 rng48;
    PoolRng32 rng32;

    // Render scratch, sized once.
    std::vector<ProfileEntry> profiles; // 6 lines x (profileSize + 1)
    std::array<ActiveLine, 6> activeLines{};
    int numActive = 0;
    std::array<float, size> causticColumn[3][2], causticRow[3][2];
};

} // namespace orvo::kestil::ui
