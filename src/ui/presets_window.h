#pragma once

// The place of the definitions manager window. The main form shows
// whatever window is plugged in here; until the manager is built, a plain
// window says that it is not part of this build.

#include <QWidget>

namespace vorlix {

class PresetsPlaceholder : public QWidget {
  Q_OBJECT
 public:
  explicit PresetsPlaceholder(QWidget* parent = nullptr);
};

}  // namespace vorlix
