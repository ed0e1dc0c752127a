#include "ui/window_geometry.h"

#include <algorithm>

namespace vorlix {

QRect FitIntoArea(const QRect& wanted, const QRect& area) {
  const int width = std::max(1, std::min(wanted.width(), area.width() - kFrameAllowanceX));
  const int height = std::max(1, std::min(wanted.height(), area.height() - kFrameAllowanceY));
  // The frame's top-left corner lies at the position; keep the whole frame
  // inside, the top-left corner first when it cannot be.
  const int right = area.left() + std::max(0, area.width() - kFrameAllowanceX - width);
  const int bottom = area.top() + std::max(0, area.height() - kFrameAllowanceY - height);
  const int x = std::clamp(wanted.x(), area.left(), right);
  const int y = std::clamp(wanted.y(), area.top(), bottom);
  return QRect(x, y, width, height);
}

QRect CentredInArea(const QSize& size, const QRect& area) {
  const QRect centred(area.left() + (area.width() - size.width() - kFrameAllowanceX) / 2,
                      area.top() + (area.height() - size.height() - kFrameAllowanceY) / 2, size.width(),
                      size.height());
  return FitIntoArea(centred, area);
}

}  // namespace vorlix
