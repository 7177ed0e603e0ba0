#pragma once

namespace orvo::kestil
{

/** What the line renderer hands to the bowl and the sub for one chunk. */
struct MasterFeed
{
    const float* bowlInput = nullptr; // mono sum of the lines' bowl sends, one value per chunk sample
    float bowDrive = 0.0f;            // sum of bowl send x envelope output x fade over sounding lines
    int lowestLine = -1;              // lowest sounding line, -1 for none
    double lowestHz = 0.0;            // its current frequency
    float lowestEnvelope = 0.0f;      // its envelope output x its on/off fade
};

} // namespace orvo::kestil
