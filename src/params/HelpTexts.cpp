/*
 * Builds, once, a table of help texts indexed by parameter, serves it by index, and explains why
 * an enabled line may be silent. buildHelp fills the table in layers: the fixed rows first, then
 * MOVE 2 copied from MOVE 1, then the motion rows by column, then each line's slot texts and bowl
 * send. Any index that no layer writes keeps an empty string. lineWhy reads the stored values
 * through choiceOf and checks them in a fixed order, returning the first reason it finds or an
 * empty string. hzText formats a frequency for display.
 */
#include "params/HelpTexts.h"

#include "params/KestilParams.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvo::kestil::ui
{

namespace
{
// What follows "LINE " and the line's letter, by slot.
const char* const lineSlotHelp[kLineSlots] = {
    " ON / OFF. Off parks it: every setting stays, it fades out without a click.", // on
    " SOURCE: SINE (pure), PULSE (drops: rhythm into tone), FM (bells, metal), RING, BAND (noise narrowed to "
    "a tone), NOISE, PARTICLE (microsound).", // source
    " PLACE in the ratio set: 1 = the first ratio. Its frequency is ROOT x that ratio (FIELD page).", // ratio
    " OCTAVE: up or down whole octaves.",                      // octave
    " DETUNE in cents (a cent is a hundredth of a semitone).", // detune
    " LOCK Hz: the line keeps its own frequency (HZ) and ignores the root and the keys. A hum that never "
    "moves.",                                                                                          // lock
    " HZ: the frequency while LOCK Hz is on.",                                                         // hz
    " TWIN: a second tone BEAT Hz above, so the two swell against each other (SINE, FM, RING, BAND).", // twin
    " BEAT: how far the twin sits above, in Hz. 0.5 Hz = one slow swell every two seconds, at any pitch.", // beat
    " SPLIT: the twin in the right ear, the line in the left. The beat moves inside your head.", // split
    " CHARACTER: what it does depends on the SOURCE (hover it on the LINE page).",               // char_a
    " CHARACTER: what it does depends on the SOURCE (hover it on the LINE page).",               // char_b
    " CHARACTER: what it does depends on the SOURCE (hover it on the LINE page).",               // char_c
    " LEVEL.",                                                                                   // level
    " PAN: left .. right.",                                                                      // pan
    " ATTACK: how fast the line rises when it is struck (or when a DRONE begins).",              // attack
    " DECAY: how fast it falls to the SUSTAIN. A strike with SUSTAIN 0 is a hit this long.",     // decay
    " SUSTAIN: where it stays while it is held (a DRONE is always held).",                       // sustain
    " RELEASE: how long it takes to fade when it is let go.",                                    // release
    " CURVE: SMOOTH (even, analog) or PUNCH (a snap at the front).",                             // curve
    " FILTER: OFF, LP 24 (the ladder), LP 12, BP 12, HP 12, HP 24.",                             // filter
    " CUTOFF: where the filter cuts.",                                                           // cutoff
    " TRACK: the cutoff follows the line's own frequency (1 = exactly), so a high line stays as bright as a "
    "low one.",                                                                                 // track
    " RESONANCE: the peak at the cutoff; high = it sings.",                                     // reso
    " DRIVE: warmth and grit inside the filter.",                                               // drive
    " FILTER ENV: how far the envelope opens (+) or closes (-) the filter, up to six octaves.", // env
    " PLAY: DRONE (always sounds), KEYS (sounds while you hold a key), EUCLID (fires in a ring of steps), "
    "FOLLOW (fires when another line fires).",                                              // play
    " RATE: how long each step is (EUCLID), and the step FOLLOW counts its delay in.",      // rate
    " STEPS: how many steps in the ring.",                                                  // steps
    " PULSES: how many of the steps fire, spread as evenly as they go.",                    // pulses
    " ROTATE: turns the ring. With FOLLOW: how many of its steps it waits (0 = together).", // rotate
    " CHANCE: each hit's chance to fire. Under 100 % the ring breathes.",                   // prob
    " FOLLOWS: the line it fires after (PLAY FOLLOW). Chains of lines: cascades, flams, echoes made of "
    "tones.",       // follow
    " ECHO send.",  // echo_send
    " SPACE send.", // space_send
};

// Pairs a parameter index from pid with its help text; buildHelp writes each text into the table
// at its index.
struct FixedHelp
{
    // A pid value used directly as the table index; a row that repeats an index overwrites the
    // earlier row's text.
    int index;
    // Points at a string literal, so the pointer stays valid for the life of the program and
    // converts to juce::String when copied into the table.
    const char* text;
};

// The field, the surface and the master rows; MOVE 2 repeats MOVE 1's four texts
// and the motion rows are written by column.
const FixedHelp fixedHelp[] = {
    {pid::root,
     "ROOT: the frequency every line is a ratio of, in Hz. 110 Hz is the A below middle C, 55 Hz an "
     "octave under."},
    {pid::fine, "FINE: the root in cents."},
    {pid::glide, "GLIDE: how long the whole field takes to slide when the keys move the root."},
    {pid::ratioSet, "RATIO SET: the family every line takes its ratio from. Changing it retunes them all at "
                    "once. SCALE is a Scala scale loaded on the FIELD page (equal temperament without one)."},
    {pid::spread,
     "SPREAD: bends every ratio. 0 = the set as it is; down = drawn together toward unison; up = "
     "stretched toward metal and bells."},
    {pid::keysMode,
     "KEYS: ROOT (a key moves the root, C3 = the ROOT itself), STRIKE (white keys from C strike lines "
     "A .. F, black keys strike them all), LATTICE (keys walk the ratio set), OFF."},
    {pid::keysLatch,
     "LATCH: the field stays where the last key put it. Off: it goes back to the ROOT when you let "
     "go."},
    {pid::bendRange, "BEND: how far the pitch wheel moves the root, in semitones."},
    {pid::surfBeat, "BEAT: every twin's beat at once. 0 = still, 1 = as set, 4 = four times faster."},
    {pid::surfDensity,
     "DENSITY: sparse .. swarm. More drops, more grains, more Euclid pulses, more crackle, all "
     "together."},
    {pid::surfTarnish, "TARNISH: the grey on an old mirror. Air, grain and a soft push, all together."},
    {pid::surfDistance,
     "DISTANCE: how far away you stand. Near is dry and exact; far is less direct, darker and full "
     "of the room."},
    {pid::subOn, "SUB ON / OFF."},
    {pid::subLevel, "SUB: a sine an octave or two under the lowest line, mono. The weight under the pool."},
    {pid::subOctave, "SUB OCTAVE: one or two octaves under."},
    {pid::subFollow, "SUB FOLLOWS: the lowest line that sounds (and its envelope), or the ROOT, held."},
    {pid::subDrive, "SUB DRIVE: warmth, still mono."},
    {pid::echoOn, "ECHO ON / OFF. Off fades its repeats out; every setting stays."},
    {pid::echoMix, "ECHO: how much of the echo you hear."},
    {pid::echoType, "ECHO KIND: TAPE (wow, warm), DIGITAL (clean, exact), BUCKET (dark, gritty), REVERSE."},
    {pid::echoDiv, "ECHO TIME, in the song's tempo."},
    {pid::echoFeedback, "FEEDBACK: how many repeats."},
    {pid::echoTone, "TONE: darker .. brighter repeats."},
    {pid::echoWow, "WOW: the tape wobble (TAPE)."},
    {pid::echoPingpong, "PING PONG: repeats left, right, left ..."},
    {pid::spaceOn, "SPACE ON / OFF. Off fades the room out; every setting stays."},
    {pid::spaceMix, "SPACE: how much of the room you hear."},
    {pid::spaceType, "SPACE KIND: HALL, ROOM, PLATE, SPRING, SHIMMER, CLOUD."},
    {pid::spaceSize, "SIZE: how big the room is."},
    {pid::spaceDecay, "DECAY: how long the room rings."},
    {pid::spaceDamp, "DAMP: how fast the highs die in the room."},
    {pid::spacePre, "PRE-DELAY: a gap before the room answers."},
    {pid::still,
     "STILL: the room's tail is held forever while the lines change under it. Click again (or ESC) "
     "to let it go."},
    {pid::airOn, "AIR ON / OFF."},
    {pid::airLevel,
     "AIR: a bed of noise around the tones, breathing slowly; it comes with the sound and goes when "
     "the sound stops. The room tone of the pool's room. Off in INIT."},
    {pid::airColour, "AIR COLOUR: dark .. bright."},
    {pid::airBreath, "AIR BREATH: how fast it breathes."},
    {pid::airWidth, "AIR WIDTH: mono .. wide (the two sides' noise apart; it never pans)."},
    {pid::move1Wave, "MOVE wave: SINE, TRI, RAMP, SQUARE, RANDOM (steps), DRIFT (a slow wander)."},
    {pid::move1Rate, "MOVE rate in Hz: down to one cycle in eight minutes."},
    {pid::move1Sync, "SYNC: the MOVE in the song's tempo (DIVISION) instead of Hz."},
    {pid::move1Div, "DIVISION: one cycle every ... (with SYNC)."},
    {pid::stirX, "STIR X: what dragging across the pool moves, left to right."},
    {pid::stirY, "STIR Y: what dragging across the pool moves, bottom to top."},
    {pid::outTilt, "TILT: the whole sound darker (-) or brighter (+), around 800 Hz."},
    {pid::outWidth, "WIDTH: mono (0) .. as it is (1) .. wider (2)."},
    {pid::outLevel,
     "VOLUME. The CEILING (-0.3 dBFS) is always on after it: KESTIL never clips, however loud a "
     "sine or a feedback gets."},
    {pid::hush,
     "HUSH: every DRONE lets go through its RELEASE (struck lines play on); click again and they "
     "come back. The DAW stopping hushes them too (playing brings them back), as does ALL NOTES OFF "
     "while it is stopped; a key or a click on HUSH wakes them. Presets, RANDOM and RESET never "
     "touch it."},
    {pid::breakOn,
     "BREAK ON / OFF: the lines' mix broken before the room hears it. OFF keeps every setting."},
    {pid::breakFeedback,
     "FEEDBACK: the mix back into itself. Short TIME: it rings at a pitch (a comb); long: a smear "
     "of repeats. Over 100 % it screams, held by a soft ceiling."},
    {pid::breakTime, "FEEDBACK TIME: how far back the loop reads, 0.05 ms (a whistle) to 2 s (a slow smear). "
                     "Turned, it glides."},
    {pid::breakFold, "FOLD: past the edge the wave folds back on itself: metal, overtones that move with the "
                     "level."},
    {pid::breakBits, "BITS: 24 is clean; down to 1 the wave turns to steps and grit."},
    {pid::breakRate, "RATE: the sample rate, down to 200 Hz, with no filter: the aliasing is the point."},
    {pid::breakStutter,
     "STUTTER: the chance, on each beat, that the last SLICE is caught and repeated for the beat. 0 "
     "= never."},
    {pid::breakSlice, "SLICE: how much STUTTER catches and repeats, 1/64 (a buzz) to 4 bars."},
    {pid::breakMix, "BREAK MIX: the broken sound against the clean one."},
    {pid::eqOn, "EQ ON / OFF: the master EQ, after TILT and before VOLUME and the CEILING. OFF keeps every "
                "setting."},
    {pid::eqLowCut,
     "LOW CUT: takes away everything under it, 12 dB an octave. 20 Hz = off. Clears rumble and a "
     "heavy SUB."},
    {pid::eqLow, "LOW: a shelf at 120 Hz, up to 12 dB more or less weight."},
    {pid::eqMid, "MID: a bell at MID FREQ, up to 12 dB. Cut a ringing or a harshness, or lift what is "
                 "hidden."},
    {pid::eqMidFreq, "MID FREQ: where the MID bell sits, 150 Hz to 8 kHz."},
    {pid::eqHigh, "HIGH: a shelf at 6 kHz, up to 12 dB more or less air and edge."},
    {pid::eqHighCut,
     "HIGH CUT: takes away everything over it, 12 dB an octave. 20 kHz = off. Tames fizz, crush and "
     "bright bells."},
    {pid::bowlOn, "BOWL ON / OFF: a resonant body every line can strike, bow and sing into. OFF keeps every "
                  "setting."},
    {pid::bowlBody, "BODY: BELL, BOWL (singing bowl), GLASS, BAR, TUBE (chime), PLATE, GONG (glides after a "
                    "strike), MEMBRANE (a drum head), FIELD (rings the ratio set's own tones)."},
    {pid::bowlTuned, "TUNED: the bowl sits on ROOT x its RATIO (it follows the keys). Off: on a free HZ."},
    {pid::bowlRatio, "BOWL RATIO: which place of the ratio set the tuned bowl sits on."},
    {pid::bowlHz, "BOWL HZ: the bowl's fundamental when it is not TUNED."},
    {pid::bowlModes, "MODES: how many partials ring, 4 (plain) to 16 (rich)."},
    {pid::bowlDamp, "RING: how long the bowl rings, from a tick (20 ms) to a minute."},
    {pid::bowlBright,
     "BRIGHT: how much faster the high partials die. Low: they ring with the rest; high: a dark, "
     "warm tail."},
    {pid::bowlDoublet, "DOUBLET: every partial split into a beating pair, the warble of a real bowl."},
    {pid::bowlPosition,
     "POSITION: where it is struck, centre (the low partials) to rim (the high ones too)."},
    {pid::bowlHammer, "HAMMER: the mallet, soft felt (a dark touch) to hard steel (a bright click)."},
    {pid::bowlBow, "BOW: friction while the sending lines sound: the singing bowl. 0 = only struck."},
    {pid::bowlSing, "SING: the lines' own sound into the bowl; where a tone lands on a partial, the bowl "
                    "answers."},
    {pid::bowlSpread, "BOWL SPREAD: the partials across the stereo field."},
    {pid::bowlSpace, "BOWL SPACE: how much of the bowl goes into SPACE."},
    {pid::bowlLevel, "BOWL LEVEL: how loud the bowl is."},
};

// The three texts of a motion slot, in the order the rows are counted from mat1Src: source,
// target, amount.
const char* const motionHelp[3] = {
    "MOTION source: MOVE 1 / 2, VELOCITY, MOD WHEEL, PRESSURE, KEY.",
    "MOTION target: the field, the surface, or a line's LEVEL, CUTOFF, first CHARACTER knob or PITCH.",
    "MOTION amount: how far, and which way."};

// Rows per mover: wave, rate, sync, division.
constexpr int kMoverRows = pid::move2Wave - pid::move1Wave;

juce::String lineLetter(int line)
{
    return juce::String::charToString((juce::juce_wchar)('A' + line));
}

// The order matters: the MOVE 2 copy reads MOVE 1's texts, so the fixed rows must be written
// before it.
std::array<juce::String, kNumParams> buildHelp()
{
    // Starts every entry as an empty string, which is what getHelp returns for a parameter that no
    // layer below covers.
    std::array<juce::String, kNumParams> help;
    for (const auto& row : fixedHelp)
        help[(size_t)row.index] = row.text;

    // Copies the rows from move1Wave up to, but not including, move2Wave onto the same offsets
    // after move2Wave, so the two movers share their texts.
    for (int i = 0; i < kMoverRows; ++i)
        help[(size_t)(pid::move2Wave + i)] = help[(size_t)(pid::move1Wave + i)];

    // The row's distance from mat1Src, modulo 3, picks the text. For example, mat1Src + 4 gives 4
    // % 3 = 1, the target text. This holds only while every slot's source, target and amount rows
    // stay contiguous in that order.
    for (int i = pid::mat1Src; i <= pid::mat6Amt; ++i)
        help[(size_t)i] = motionHelp[(i - pid::mat1Src) % 3];

    for (int line = 0; line < kNumLines; ++line)
    {
        for (int k = 0; k < kLineSlots; ++k)
            help[(size_t)lineParam(line, k)] = "LINE " + lineLetter(line) + lineSlotHelp[k];
        // Each line has one bowl send, and they lie in a row starting at kFirstBowlSend.
        help[(size_t)(kFirstBowlSend + line)] =
            lineLetter(line) +
            " BOWL: how hard this line strikes the bowl, and how much of it the bowl hears.";
    }
    // Returned whole, for getHelp to keep in its function-static copy.
    return help;
}

// Turns a stored float into a choice index in 0 .. last. NaN or infinity gives 0. Otherwise the
// value is rounded and clamped, so choiceOf(2.6f, 3) is 3 and choiceOf(7.2f, 3) is also 3.
int choiceOf(float v, int last)
{
    // Without this check, lrint on a non-finite value would give an unspecified result.
    if (!std::isfinite(v))
        return 0;
    return (int)std::clamp(std::lrint(v), 0L, (long)last);
}

// A cutoff typed as exactly 40 Hz comes back from the host's skewed 0 .. 1 range a few
// millionths low; the knob shows 40.0 Hz then and must not be called closed.
constexpr float kHostSlack = 1.0e-5f;
} // namespace

// The table is built on the first call only; any later call indexes the same array.
juce::String getHelp(int index)
{
    // A function-local static, so C++ initialises it once, even when the first calls race on
    // several threads.
    static const auto help = buildHelp();
    // Any index outside the table gives an empty string rather than reading past the array.
    if (index < 0 || index >= kNumParams)
        return {};
    return help[(size_t)index];
}

// Returns the first reason, in check order, that an enabled line would not be heard, or an empty
// string when no check applies.
juce::String lineWhy(const ValueSet& values, int line, const LineWhyView& view)
{
    // An out-of-range line has no reason to give; this also keeps the lineParam lookups below
    // within the table.
    if (line < 0 || line >= kNumLines)
        return {};
    // Reads slot k of line l from the stored values; the follow check reuses it for the leader
    // line.
    const auto value = [&](int l, int k) { return values[(size_t)lineParam(l, k)]; };

    // A line that is off is not reported at all: the empty string means nothing to explain.
    if (value(line, slot::on) < 0.5f)
        return {};
    if (value(line, slot::level) <= 0.0f)
        return "LEVEL 0";
    // The caller works out aboveHearing from the sounding frequency; it is checked before the play
    // mode because no way of firing can make such a line audible.
    if (view.aboveHearing)
        return "ABOVE HEARING: LOWER ITS PLACE OR OCTAVE";

    const int play = choiceOf(value(line, slot::play), playmode::count - 1);
    // Checked before the switch, so the keys case below only has to ask whether a key is held.
    if (play == playmode::keys && choiceOf(values[pid::keysMode], keysmode::count - 1) == keysmode::off)
        return "PLAYS FROM THE KEYS, BUT THE KEYS ARE OFF (FIELD)";

    switch (play)
    {
    case playmode::keys:
        // The line counts as silent only when no key is held and its activity has also died away.
        // A released key still ringing, with activity at 0.001 or above, is not reported.
        if (view.heldCount == 0 && view.activity < 0.001f)
            return "PLAY A KEY";
        break;
    case playmode::drone:
        // The threshold 0.001 catches a sustain that is near zero, not only an exact 0.
        if (value(line, slot::sustain) <= 0.001f)
            return "SUSTAIN 0: A DRONE THAT FADES AFTER ITS DECAY";
        break;
    case playmode::euclid:
        // DENSITY above 0 adds pulses to every ring, so an empty ring still fires then.
        if (value(line, slot::pulses) < 0.5f && values[pid::surfDensity] <= 0.0f)
            return "NO PULSES IN ITS RING";
        break;
    // The default case also covers follow, but choiceOf has already clamped play into the four
    // known modes.
    case playmode::follow:
    default:
    {
        // The leader comes from the line's follow value, clamped to a valid line, so the lookups
        // below stay in range.
        const int leader = choiceOf(value(line, slot::follow), kNumLines - 1);
        if (leader == line)
            return "IT FOLLOWS ITSELF";
        if (value(leader, slot::on) < 0.5f)
            return "FOLLOWS LINE " + lineLetter(leader) + ", WHICH IS OFF";
        // Only a leader that fires can trigger a follower. DRONE and KEYS are reported as never
        // firing, while EUCLID and FOLLOW leaders pass.
        const int leaderPlay = choiceOf(value(leader, slot::play), playmode::count - 1);
        if (leaderPlay == playmode::drone || leaderPlay == playmode::keys)
            return "LINE " + lineLetter(leader) + " NEVER FIRES (MAKE IT EUCLID)";
        break;
    }
    }

    // The filter checks come after the play checks, so a line that never fires is reported as that
    // even when its filter is also closed.
    const int filter = choiceOf(value(line, slot::filter), filtertype::count - 1);
    const float cutoff = value(line, slot::cutoff);
    // The threshold is 40 × (1 − 0.00001) = 39.9996 Hz. A value that comes back as 39.9998 Hz
    // still counts as open, and only lowpass types are tested against it.
    if ((filter == filtertype::lp24 || filter == filtertype::lp12) && cutoff < 40.0f * (1.0f - kHostSlack))
        return "FILTER CLOSED";
    // For HP 24 the slack works the other way: the limit is 15000 × 1.00001 = 15000.15 Hz, so
    // 15000 exactly is not reported.
    if (filter == filtertype::hp24 && cutoff > 15000.0f * (1.0f + kHostSlack))
        return "FILTER CUTS IT ALL";

    // For PULSE, the third CHARACTER value at 0.999 or above is treated as dropping every drop.
    if (choiceOf(value(line, slot::source), sourcetype::count - 1) == sourcetype::pulse &&
        value(line, slot::charC) >= 0.999f)
        return "MASK DROPS EVERY DROP";
    return {};
}

// Picks the unit and precision from the size of the value. For example, 1500 gives "1.50 kHz", 55
// gives "55.0 Hz", and 440 takes juce::String's default float formatting followed by " Hz".
juce::String hzText(float hz)
{
    // The division is done in double, and exactly two decimal places are kept.
    if (hz >= 1000.0f)
        return juce::String(hz / 1000.0, 2) + " kHz";
    // Under 100 Hz, one decimal place is shown, so a low root such as 27.5 keeps its fraction.
    if (hz < 100.0f)
        return juce::String(hz, 1) + " Hz";
    return juce::String(hz) + " Hz";
}

} // namespace orvo::kestil::ui
