#pragma once

#include "params/ChoiceLists.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace orvo::kestil
{

/** The number of parameters: the size of every value set. */
constexpr int kNumParams = 318;

/** Number of lines and per-line slots in the parameter table. */
constexpr int kNumLines = 6;
constexpr int kLineSlots = 35;
constexpr int kFirstLineParam = 12;
constexpr int kFirstBowlSend = 312;

enum class ParamKind
{
    Float = 0,
    Int = 1,
    Bool = 2,
    Choice = 3
};

/** One row of the parameter table. */
struct ParamSpec
{
    juce::String id;
    juce::String name;
    juce::String unit;
    ParamKind kind = ParamKind::Float;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
    float centre = 0.0f;
    juce::StringArray choices;
};

/** The row for an index; the index is clamped to 0 .. 317. Thread-safe, built on first use. */
const ParamSpec& getParamSpec(int index);

/** A value set: one float per parameter, in real units. */
using ValueSet = std::array<float, kNumParams>;

/** Every parameter at its default. */
ValueSet getDefaultValues();

/** The skew of a continuous row's host range, so that `centre` sits at the middle of the knob's
    travel: position = ((value - min) / (max - min))^skew. 1 for every other row. */
double getSkew(const ParamSpec& row);

/** A parameter's value clamped into its row's range. */
float clampToRange(int index, float value);

/** Tempo-synced lengths in quarter notes, indexed by a sync choice (clamped to 0 .. 15). */
double getSyncBeats(int syncIndex);

/** A switch counts as on from 0.5 up. */
inline bool isOn(float value) noexcept
{
    return value >= 0.5f;
}

/** A choice or int value read as the nearest integer, halves to even (callers clamp to their list). */
inline int asIndex(float value) noexcept
{
    return (int)std::lrint(value);
}

/** Per-line slots: the parameter index of slot `slot` of line `line`. */
constexpr int lineParam(int line, int slot)
{
    return kFirstLineParam + kLineSlots * line + slot;
}

namespace slot
{
enum : int
{
    on = 0,
    source,
    ratio,
    octave,
    detune,
    lock,
    hz,
    twin,
    beat,
    split,
    charA,
    charB,
    charC,
    level,
    pan,
    attack,
    decay,
    sustain,
    release,
    curve,
    filter,
    cutoff,
    track,
    reso,
    drive,
    env,
    play,
    rate,
    steps,
    pulses,
    rotate,
    prob,
    follow,
    echoSend,
    spaceSend
};
} // namespace slot

/** Indices of the field, surface and master rows. */
namespace pid
{
enum : int
{
    root = 0,
    fine,
    glide,
    ratioSet,
    spread,
    keysMode,
    keysLatch,
    bendRange,
    surfBeat,
    surfDensity,
    surfTarnish,
    surfDistance,

    subOn = 222,
    subLevel,
    subOctave,
    subFollow,
    subDrive,
    echoOn,
    echoMix,
    echoType,
    echoDiv,
    echoFeedback,
    echoTone,
    echoWow,
    echoPingpong,
    spaceOn,
    spaceMix,
    spaceType,
    spaceSize,
    spaceDecay,
    spaceDamp,
    spacePre,
    still,
    airOn,
    airLevel,
    airColour,
    airBreath,
    airWidth,
    move1Wave,
    move1Rate,
    move1Sync,
    move1Div,
    move2Wave,
    move2Rate,
    move2Sync,
    move2Div,
    mat1Src,
    mat1Dst,
    mat1Amt,
    mat2Src,
    mat2Dst,
    mat2Amt,
    mat3Src,
    mat3Dst,
    mat3Amt,
    mat4Src,
    mat4Dst,
    mat4Amt,
    mat5Src,
    mat5Dst,
    mat5Amt,
    mat6Src,
    mat6Dst,
    mat6Amt,
    stirX,
    stirY,
    outTilt,
    outWidth,
    outLevel,
    hush,
    breakOn,
    breakFeedback,
    breakTime,
    breakFold,
    breakBits,
    breakRate,
    breakStutter,
    breakSlice,
    breakMix,
    eqOn,
    eqLowCut,
    eqLow,
    eqMid,
    eqMidFreq,
    eqHigh,
    eqHighCut,
    bowlOn,
    bowlBody,
    bowlTuned,
    bowlRatio,
    bowlHz,
    bowlModes,
    bowlDamp,
    bowlBright,
    bowlDoublet,
    bowlPosition,
    bowlHammer,
    bowlBow,
    bowlSing,
    bowlSpread,
    bowlSpace,
    bowlLevel,
    aBowlSend = 312
};
} // namespace pid

static_assert(pid::bowlLevel == 311, "master rows must end at 311");
static_assert(lineParam(5, slot::spaceSend) == 221, "line rows must end at 221");
static_assert(lineletter::count == kNumLines, "one letter a line");

} // namespace orvo::kestil
