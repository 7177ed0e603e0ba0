#include "engine/master/MasterChain.h"

#include <algorithm>
#include <cmath>

namespace orvo::kestil
{

void MasterChain::prepare(const StageSpec& s)
{
    spec = s;
    limiter.prepare(spec.sampleRate);
}

void MasterChain::reset()
{
    limiter.reset();
}

MasterResult MasterChain::process(const MasterBlock& block) noexcept
{
    MasterResult result;
    const int n = block.numSamples;
    if (n <= 0)
        return result;

    // The dry mix is written to the output; the wet stages add to it.
    const float* dryL = block.dry->getReadPointer(0);
    const float* dryR = block.dry->getReadPointer(1);
    for (int i = 0; i < n; ++i)
    {
        block.outLeft[i] = dryL[i];
        block.outRight[i] = dryR[i];
        result.peakBeforeLimiter =
            std::max(result.peakBeforeLimiter, std::max(std::abs(dryL[i]), std::abs(dryR[i])));
    }

    limiter.process(block.outLeft, block.outRight, n);

    for (int i = 0; i < n; ++i)
        result.outputPeak =
            std::max(result.outputPeak, std::max(std::abs(block.outLeft[i]), std::abs(block.outRight[i])));
    return result;
}

} // namespace orvo::kestil
