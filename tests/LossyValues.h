#pragma once

#include "processor/OrvoKestilProcessor.h"

#include <cmath>
#include <optional>
#include <vector>

// Values that come back from the undo history a hair off: the tree holds them exactly, their
// parameter through its range.

/** What the parameter ends up holding when the tree holds `v`: the range's trip there and back,
    once into the parameter and once back out of it. */
inline float settled(const juce::RangedAudioParameter& p, float v)
{
    const auto trip = [&p](float x) { return p.convertFrom0to1(p.convertTo0to1(x)); };
    return trip(trip(v));
}

struct Lossy
{
    int index;
    float a, b; // two values apart, set by a turn; an undo or a redo brings each back a hair off
};

/** A parameter whose range does not bring every value back exactly, and two such values of it. */
inline std::optional<Lossy> findLossy(OrvoKestilProcessor& p)
{
    for (int i = 0; i < orvo::kestil::kNumParams; ++i)
    {
        const auto& row = orvo::kestil::getParamSpec(i);
        if (row.kind != orvo::kestil::ParamKind::Float || i == orvo::kestil::pid::hush)
            continue;
        auto& param = *p.params[(size_t)i];
        std::vector<float> found;
        for (int k = 1; k < 400 && found.size() < 2; ++k)
        {
            // A turn to `turned`; the flush writes into the tree what the parameter then holds.
            const float turned = row.minValue + (row.maxValue - row.minValue) * (float)k / 401.0f;
            const float held = settled(param, turned);
            if (settled(param, held) != held &&
                (found.empty() || std::abs(turned - found[0]) > 0.1f * (row.maxValue - row.minValue)))
                found.push_back(turned);
        }
        if (found.size() == 2)
            return Lossy{i, found[0], found[1]};
    }
    return std::nullopt;
}
