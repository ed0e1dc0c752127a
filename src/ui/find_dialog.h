#pragma once

// The modeless find dialog: text, match case, whole word and a find-next
// button. It has no up/down choice: the search always runs forward.

#include <QDialog>
#include <functional>

#include "app/desktop.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vorlix {

class FindDialog : public QDialog {
  Q_OBJECT
 public:
  explicit FindDialog(QWidget* parent);

  FindOptions options() const;
  // Run when the find-next button is pressed.
  std::function<void(const FindOptions&)> onFind;

  QLineEdit* findText() const { return findText_; }
  QCheckBox* matchCase() const { return matchCase_; }
  QCheckBox* wholeWord() const { return wholeWord_; }
  QPushButton* findNext() const { return findNext_; }

 private:
  QLineEdit* findText_;
  QCheckBox* wholeWord_;
  QCheckBox* matchCase_;
  QPushButton* findNext_;
};

}  // namespace vorlix
