#include "app/windowgeometry.h"

#include <algorithm>

namespace WindowGeometry {

QRect firstGeometry(const QRect &available)
{
    return available;
}

QRect clampedGeometry(const QRect &saved, const QRect &available)
{
    if (!saved.isValid() || !available.isValid())
        return firstGeometry(available);
    const int width = std::min(saved.width(), available.width());
    const int height = std::min(saved.height(), available.height());
    // Shift back inside from the right or bottom first, then from the left or top, so a
    // place partly off either side ends up whole.
    const int left = std::max(available.left(),
                              std::min(saved.left(), available.left() + available.width() - width));
    const int top = std::max(available.top(),
                             std::min(saved.top(), available.top() + available.height() - height));
    return QRect(left, top, width, height);
}

} // namespace WindowGeometry
