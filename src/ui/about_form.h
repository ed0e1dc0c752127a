#pragma once

// The About window: an icon, five centred texts and an OK button. It is
// 272 by 232 pixels unless its texts need more room.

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

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void FitToTexts();
};

}  // namespace vorlix
