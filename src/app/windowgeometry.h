#pragma once

#include <QRect>

// Where the main window opens: rules kept apart from the window so they can be tested
// without a screen.
namespace WindowGeometry {

// A first start fills the screen's free area (the part not taken by panels and docks).
QRect firstGeometry(const QRect &available);

// A saved place made to fit the screen the window opens on: no larger than its free area and
// moved inside it, so a window saved on a big monitor is whole on a laptop or projector.
// An empty saved place gives the first start's place.
QRect clampedGeometry(const QRect &saved, const QRect &available);

} // namespace WindowGeometry
