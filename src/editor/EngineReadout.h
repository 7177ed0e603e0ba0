#pragma once

class OrvoKestilProcessor;

namespace orvo::kestil::ui
{

/** What the window reads of the engine's published state for the HUSH key. */
struct HushReadout
{
    bool lamp = false;   // hush is on, or the transport hushed the drones
    bool byStop = false; // the transport (or ALL NOTES OFF while stopped) hushed them
};

/** The single place the window reads the engine's hush state; one published word each. */
HushReadout readHush(const OrvoKestilProcessor& processor);

/** Asks the engine to wake drones the transport hushed (taken at its next block). */
void requestWake(OrvoKestilProcessor& processor);

} // namespace orvo::kestil::ui
