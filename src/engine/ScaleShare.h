#pragma once

#include "engine/RatioSets.h"

#include <atomic>
#include <cstdint>

namespace orvo::kestil
{

/**
    Hands the SCALE set's place table from the message thread to the audio thread without a lock. The
    writer makes the count odd, writes, and makes it even again; the reader keeps a copy only when the
    count was even and unchanged across it, so a chunk never mixes two scales. One writer at a time.
*/
class ScaleShare
{
public:
    ScaleShare() noexcept { write(equalTemperedPlaces()); }

    /** Message thread (one writer at a time). */
    void publish(const ScalePlaces& places) noexcept
    {
        count.fetch_add(1, std::memory_order_acq_rel);
        write(places);
        count.fetch_add(1, std::memory_order_release);
    }

    /** Audio thread: copies a table published since `seen` into `into`; false when there is none
        (or one is being written, which the next call takes). */
    bool takeNew(ScalePlaces& into, uint32_t& seen) const noexcept
    {
        const uint32_t before = count.load(std::memory_order_acquire);
        if (before == seen || (before & 1u) != 0)
            return false;
        ScalePlaces copy;
        for (size_t i = 0; i < copy.ratio.size(); ++i)
            copy.ratio[i] = ratios[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (count.load(std::memory_order_relaxed) != before)
            return false;
        into = copy;
        seen = before;
        return true;
    }

private:
    void write(const ScalePlaces& places) noexcept
    {
        for (size_t i = 0; i < places.ratio.size(); ++i)
            ratios[i].store(places.ratio[i], std::memory_order_relaxed);
    }

    std::atomic<uint32_t> count{0};
    std::array<std::atomic<double>, kMaxPlace> ratios;
};

} // namespace orvo::kestil
