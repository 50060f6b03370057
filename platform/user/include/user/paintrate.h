// Windows whose text changes faster than anyone can read: their painting kept to a rate.
#pragma once

#include <functional>

#include "shared/dialogservices.h"

// Paints the top-level window at most perSecond times a second from now on: a change
// within the interval after a paint is painted once the interval is over, by the message
// loop that is running then (the program's own pump or a modal loop), or at once when a
// modal window comes over it. What the window's controls hold is always current; only
// the picture waits. A window that is hidden makes its held change and, shown again,
// starts afresh as a new window does. Nothing happens for a window that is not a
// top-level window of this process.
void LimitPaintRate(HWND window, int perSecond);

// Makes a change to what a limited window shows (its texts) when its next paint is due:
// at once after a quiet spell, else when its interval is over, when a modal window comes
// over it or when PaintHeldChanges asks; a change held back gives way to the next one, so
// only the latest is made. A window without a limit has the change made at once.
void ShowAtPaintRate(HWND window, std::function<void()> change);

// What a hide of the window does to its painting, for a window the program hides before
// the display does: the held change is made, and the first change from now on at once.
void StartPaintingAfresh(HWND window);

// Makes the change held back and paints at once what the window holds back, so that its
// picture shows its latest texts.
void PaintHeldChanges(HWND window);
