#pragma once

// The About window: an icon, five centred texts and an OK button.

#include <QDialog>
#include <array>

#include "app/desktop.h"

class QLabel;

namespace vorlix {

class AboutForm : public QDialog {
  Q_OBJECT
 public:
  explicit AboutForm(QWidget* parent);

  // Copies the texts into the window (caption and the five text controls).
  void setTexts(const AboutTexts& texts);

  QLabel* CopyrightText;
  std::array<QLabel*, 4> StaticText{};  // StaticText1 .. StaticText4
};

}  // namespace vorlix
