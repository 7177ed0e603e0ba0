#pragma once

#include "engine/SmoothedGain.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace orvo::kestil
{

/**
    Carries a whole-sound change (a preset, a roll, a reset, an undo of one, a restored state) across
    the audio thread without a jump: the output fades out on the old values, the new ones are taken
    while it is silent, and it fades back in.

    The message thread announces the change before it writes the first value. The audio thread reads
    its snapshot first and the announcement after, behind an acquire fence; since every parameter store
    releases, a snapshot holding any new value always comes with the announcement, and is then set
    aside until the fade-out has landed.
*/
class SoundChangeFade
{
public:
    /** Each pole of the fade out (silent within about 17 of them) and of the fade back in. */
    static constexpr double outTimeConstant = 0.001;
    static constexpr double inTimeConstant = 0.002;
    /** While fading out the block is rendered in pieces this long, so the swap lands close to silence. */
    static constexpr int pieceLength = 32;
    /** Silence kept after the swap: what jumps in the engine as the new values arrive (sources
        switching, lines restarting) happens while nothing is heard. */
    static constexpr double holdSeconds = 0.01;

    /** Message thread, before any value of the change is written. */
    void announce() noexcept { requests.fetch_add(1, std::memory_order_seq_cst); }

    /** Sizes the gain buffer for the largest piece and starts at full level with nothing pending. */
    void prepare(double sampleRate, int maxPiece)
    {
        rate = sampleRate;
        gains.assign((size_t)(maxPiece > 0 ? maxPiece : 1), 1.0f);
        gain.prepare(rate, inTimeConstant);
        gain.reset(1.0f);
        fadingOut = false;
        holdLeft = 0;
        holdLength = (int)(holdSeconds * rate);
        seen = requests.load(std::memory_order_acquire);
    }

    /** Audio thread, after the snapshot was read: true when the snapshot may reach the engine now. */
    bool admitSnapshot() noexcept
    {
        std::atomic_thread_fence(std::memory_order_acquire);
        const uint32_t now = requests.load(std::memory_order_relaxed);
        if (now != seen)
        {
            seen = now;
            if (!fadingOut)
            {
                fadingOut = true;
                gain.prepare(rate, outTimeConstant);
                gain.setTarget(0.0f);
            }
        }
        return !fadingOut;
    }

    /** True from the announcement until the fade back in has started. */
    bool isChanging() const noexcept { return fadingOut || holdLeft > 0; }

    /** Scales a rendered piece. Returns true when the fade-out has just landed: the caller takes the
        waiting snapshot now, and the next piece starts the fade back in. */
    bool apply(float* left, float* right, int count) noexcept
    {
        if (holdLeft > 0)
        {
            const int quiet = std::min(count, holdLeft);
            std::fill(left, left + quiet, 0.0f);
            std::fill(right, right + quiet, 0.0f);
            holdLeft -= quiet;
            left += quiet;
            right += quiet;
            count -= quiet;
        }
        if (gain.isSettled() && gain.getTarget() == 1.0f)
            return false;
        for (int done = 0; done < count;)
        {
            const int m = std::min(count - done, (int)gains.size());
            gain.fill(gains.data(), m);
            for (int i = 0; i < m; ++i)
            {
                left[done + i] *= gains[(size_t)i];
                right[done + i] *= gains[(size_t)i];
            }
            done += m;
        }
        if (fadingOut && gain.isSettled())
        {
            fadingOut = false;
            holdLeft = holdLength;
            gain.prepare(rate, inTimeConstant);
            gain.setTarget(1.0f);
            return true;
        }
        return false;
    }

private:
    std::atomic<uint32_t> requests{0};
    uint32_t seen = 0;
    bool fadingOut = false;
    int holdLeft = 0;
    int holdLength = 0;
    double rate = 44100.0;
    SmoothedGain gain;
    std::vector<float> gains;
};

} // namespace orvo::kestil
