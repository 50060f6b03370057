// Windows whose text changes faster than anyone can read: their painting kept to a rate.
#pragma once

#include "shared/dialogservices.h"

// Paints the top-level window at most perSecond times a second from now on: a change
// within the interval after a paint is painted once the interval is over, by the message
// loop that is running then (the program's own pump or a modal loop), or at once when a
// modal window comes over it. What the window's controls hold is always current; only
// the picture waits. Nothing happens for a window that is not a top-level window of this
// process.
void LimitPaintRate(HWND window, int perSecond);

// Paints at once what the window holds back, so that its picture shows its texts.
void PaintHeldChanges(HWND window);
