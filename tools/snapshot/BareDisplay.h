#pragma once

namespace orvo::kestil::snapshot
{

/** A bare X server (Xvfb, no window manager) has not interned the window-manager atoms that JUCE
    looks up only if they exist, and a window then fails with BadAtom. Interning them first makes a
    bare display behave like a desktop one. Call before JUCE opens its display; harmless elsewhere. */
void prepareBareDisplay();

} // namespace orvo::kestil::snapshot
