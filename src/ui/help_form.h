#pragma once

// The Help window: a read-only rich text view and two buttons, OK (hides
// the window) and the toggle between the help and the HowTo document.

#include <QWidget>
#include <functional>

#include "app/rtf_reader.h"

class QPushButton;
class QTextBrowser;

namespace vorlix {

class HelpForm : public QWidget {
  Q_OBJECT
 public:
  explicit HelpForm(QWidget* parent = nullptr);

  void setToggleCaption(const QString& caption);
  void showDocument(const RtfDocument& document);

  // Run each time the window becomes visible, and by the toggle button.
  std::function<void()> onFormShow;
  std::function<void()> onToggle;

  QTextBrowser* Edit1;
  QPushButton* Button1;
  QPushButton* Button2;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace vorlix
