#include "ui/presets_window.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vorlix {

PresetsPlaceholder::PresetsPlaceholder(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("TVorlixtablesForm");
  resize(560, 420);
  auto* text = new QLabel(
      "The definitions manager is not part of this build.\n"
      "Definition files can still be loaded, saved and cleared from the File menu.",
      this);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
}

}  // namespace vorlix
