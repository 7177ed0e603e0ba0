#pragma once

#include <array>
#include <cstddef>

namespace orvo::kestil
{

/**
    Every choice list of the instrument, once: the items as the code names them and, beside them,
    the texts a host, the editor and a saved state know them by. A saved value is an item's
    position, so an item is never moved or removed, only added at the end of its list.

    Each list is a namespace holding an unscoped enumeration (the items convert to the int a value
    set stores), `count`, and `names`, the texts in the same order.
*/
template <int N> using ChoiceNames = std::array<const char*, (std::size_t)N>;

/** `ratio_set`. */
namespace ratioset
{
enum : int
{
    harmonic = 0,
    undertone,
    just,
    septimal,
    tritave,
    bell,
    bowl,
    bar,
    membrane,
    prime,
    golden,
    scale, // the loaded Scala scale; twelve-tone equal temperament when none is loaded
    count
};
inline constexpr ChoiceNames<count> names{"HARMONIC", "UNDERTONE", "JUST",   "SEPTIMAL",
                                          "TRITAVE",  "BELL",      "BOWL",   "BAR",
                                          "MEMBRANE", "PRIME",     "GOLDEN", "SCALE"};
} // namespace ratioset

/** `keys_mode`. */
namespace keysmode
{
enum : int
{
    root = 0,
    strike,
    lattice,
    off,
    count
};
inline constexpr ChoiceNames<count> names{"ROOT", "STRIKE", "LATTICE", "OFF"};
} // namespace keysmode

/** A line's `source`. */
namespace sourcetype
{
enum : int
{
    sine = 0,
    pulse,
    fm,
    ring,
    band,
    noise,
    particle,
    count
};
inline constexpr ChoiceNames<count> names{"SINE", "PULSE", "FM", "RING", "BAND", "NOISE", "PARTICLE"};
} // namespace sourcetype

/** A line's envelope `curve`. */
namespace envcurve
{
enum : int
{
    smooth = 0,
    punch,
    count
};
inline constexpr ChoiceNames<count> names{"SMOOTH", "PUNCH"};
} // namespace envcurve

/** A line's `filter`. */
namespace filtertype
{
enum : int
{
    off = 0,
    lp24,
    lp12,
    bp12,
    hp12,
    hp24,
    count
};
inline constexpr ChoiceNames<count> names{"OFF", "LP 24", "LP 12", "BP 12", "HP 12", "HP 24"};
} // namespace filtertype

/** A line's `play`: how it fires. */
namespace playmode
{
enum : int
{
    drone = 0,
    keys,
    euclid,
    follow,
    count
};
inline constexpr ChoiceNames<count> names{"DRONE", "KEYS", "EUCLID", "FOLLOW"};
} // namespace playmode

/** Tempo-synced lengths: a line's `rate`, `echo_div`, the movers' divisions, `break_slice`. */
namespace syncdiv
{
enum : int
{
    n64 = 0,
    n32t,
    n32,
    n16t,
    n16,
    n16d,
    n8t,
    n8,
    n8d,
    n4t,
    n4,
    n4d,
    n2,
    bar1,
    bars2,
    bars4,
    count
};
inline constexpr ChoiceNames<count> names{"1/64", "1/32T", "1/32",   "1/16T", "1/16", "1/16D",
                                          "1/8T", "1/8",   "1/8D",   "1/4T",  "1/4",  "1/4D",
                                          "1/2",  "1 BAR", "2 BARS", "4 BARS"};
} // namespace syncdiv

/** The lines by letter: a line's `follow` names its leader. */
namespace lineletter
{
enum : int
{
    a = 0,
    b,
    c,
    d,
    e,
    f,
    count
};
inline constexpr ChoiceNames<count> names{"A", "B", "C", "D", "E", "F"};
} // namespace lineletter

/** `sub_octave`. */
namespace suboctave
{
enum : int
{
    down1 = 0,
    down2,
    count
};
inline constexpr ChoiceNames<count> names{"-1", "-2"};
} // namespace suboctave

/** `sub_follow`. */
namespace subfollow
{
enum : int
{
    lowestLine = 0,
    root,
    count
};
inline constexpr ChoiceNames<count> names{"LOWEST LINE", "ROOT"};
} // namespace subfollow

/** `echo_type`. */
namespace echotype
{
enum : int
{
    tape = 0,
    digital,
    bucket,
    reverse,
    count
};
inline constexpr ChoiceNames<count> names{"TAPE", "DIGITAL", "BUCKET", "REVERSE"};
} // namespace echotype

/** `space_type`. */
namespace spacetype
{
enum : int
{
    hall = 0,
    room,
    plate,
    spring,
    shimmer,
    cloud,
    count
};
inline constexpr ChoiceNames<count> names{"HALL", "ROOM", "PLATE", "SPRING", "SHIMMER", "CLOUD"};
} // namespace spacetype

/** `move1_wave`, `move2_wave`: a mover's wave shape. */
namespace movewave
{
enum : int
{
    sine = 0,
    tri,
    ramp,
    square,
    random,
    drift,
    count
};
inline constexpr ChoiceNames<count> names{"SINE", "TRI", "RAMP", "SQUARE", "RANDOM", "DRIFT"};
} // namespace movewave

/** `matN_src`: what drives a motion slot. */
namespace matsource
{
enum : int
{
    off = 0,
    move1,
    move2,
    velocity,
    modWheel,
    pressure,
    key,
    count
};
inline constexpr ChoiceNames<count> names{"OFF",       "MOVE 1",   "MOVE 2", "VELOCITY",
                                          "MOD WHEEL", "PRESSURE", "KEY"};
} // namespace matsource

/** What a motion slot moves on each line, four per line; a target's text is the line's letter
    followed by one of these. */
namespace linetarget
{
enum : int
{
    level = 0,
    cutoff,
    character,
    pitch,
    count
};
inline constexpr ChoiceNames<count> names{" LEVEL", " CUTOFF", " CHARACTER", " PITCH"};
} // namespace linetarget

/** `matN_dst`: the targets of the whole instrument, then from `firstLineTarget` on the line
    targets of A, B, ... F in turn. `names` holds the first part; lineTarget() and the letters and
    linetarget texts give the rest. */
namespace mattarget
{
enum : int
{
    off = 0,
    root,
    spread,
    beat,
    density,
    tarnish,
    distance,
    space,
    firstLineTarget,
    count = firstLineTarget + linetarget::count * lineletter::count
};
inline constexpr ChoiceNames<firstLineTarget> names{"OFF",     "ROOT",    "SPREAD",   "BEAT",
                                                    "DENSITY", "TARNISH", "DISTANCE", "SPACE"};

/** The target that moves `what` (a linetarget item) of `line` (0 .. 5). */
constexpr int lineTarget(int line, int what) noexcept
{
    return firstLineTarget + linetarget::count * line + what;
}
} // namespace mattarget

/** `stir_x`, `stir_y`: what the surface's axes stir. */
namespace stirtarget
{
enum : int
{
    spread = 0,
    beat,
    density,
    tarnish,
    distance,
    root,
    count
};
inline constexpr ChoiceNames<count> names{"SPREAD", "BEAT", "DENSITY", "TARNISH", "DISTANCE", "ROOT"};
} // namespace stirtarget

/** `bowl_body`. */
namespace bowlbody
{
enum : int
{
    bell = 0,
    bowl,
    glass,
    bar,
    tube,
    plate,
    gong,
    membrane,
    field,
    count
};
inline constexpr ChoiceNames<count> names{"BELL",  "BOWL", "GLASS",    "BAR",  "TUBE",
                                          "PLATE", "GONG", "MEMBRANE", "FIELD"};
} // namespace bowlbody

} // namespace orvo::kestil
