#pragma once

// Where the main window goes: its first size, and any size restored from
// the previous run, shrunk to the screen area it must fit in and moved
// inside it, so that its title bar and edges stay reachable.

#include <QRect>

namespace vorlix {

// Room the window manager's frame takes around the window (title bar
// included), kept free when a window has to shrink.
inline constexpr int kFrameAllowanceX = 16;
inline constexpr int kFrameAllowanceY = 48;

// The client geometry of a window of `wanted` geometry inside `area` (both
// in the same coordinates): its size at most the area's less the frame
// allowance, its position moved just far enough to lie inside the area.
QRect FitIntoArea(const QRect& wanted, const QRect& area);

// A window of `size` centred in `area`, fitted as above.
QRect CentredInArea(const QSize& size, const QRect& area);

}  // namespace vorlix
