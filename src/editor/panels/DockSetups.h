#pragma once

#include "editor/panels/RandomDock.h"

namespace orvo::kestil::ui
{

/** The random dock: one chip per random part, the TONE, TIME, ROOM and ALL groups, the tone parts
    ticked. The owner connects its callbacks. */
std::unique_ptr<RandomDock> makeRandomDock();

/** The reset panel: one chip per reset part, SOUND ONLY, ALL BUT OUT and EVERYTHING, the sound-only
    parts ticked, no AMOUNT. The owner connects its callbacks. */
std::unique_ptr<RandomDock> makeResetPanel();

/** The height of a dock with `numChips` chips: seven to a row, at least one row, the caption on a row
    of its own. */
int dockHeight(int numChips);

} // namespace orvo::kestil::ui
