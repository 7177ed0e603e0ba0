/*
 * Gives the window relaxed atomic reads of the engine's two hush flags, and raises its wake
 * request with an atomic exchange.
 */
#include "editor/EngineReadout.h"

#include "processor/OrvoKestilProcessor.h"

namespace orvo::kestil::ui
{

HushReadout readHush(const OrvoKestilProcessor& processor)
{
    HushReadout r;
    r.lamp = processor.engine.hushLamp.load(std::memory_order_relaxed);
    r.byStop = processor.engine.hushedByStopView.load(std::memory_order_relaxed);
    return r;
}

void requestWake(OrvoKestilProcessor& processor)
{
    processor.engine.wakeRequest.exchange(true);
}

} // namespace orvo::kestil::ui
