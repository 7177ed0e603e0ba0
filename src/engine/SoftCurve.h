#pragma once

#include "engine/WideLoops.h"

#include <algorithm>

namespace orvo::kestil
{

/** The soft curve shared by the master stages: odd, smooth, reaching +-1 at +-3 and held there. */
KESTIL_LOOP_BODY float softCurve(float v) noexcept
{
    v = std::clamp(v, -3.0f, 3.0f);
    const float v2 = v * v;
    return v * (27.0f + v2) / (27.0f + 9.0f * v2);
}

} // namespace orvo::kestil
