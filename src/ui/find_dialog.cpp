/*
 * Builds the modeless Find dialog and passes the current options to the onFind callback on each
 * Find Next press. Find Next starts disabled and is enabled only while the search text is
 * non-empty. Cancel hides the dialog instead of destroying it, so its fields keep their contents
 * until it is shown again.
 */
#include "ui/find_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vorlix {

FindDialog::FindDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("FindDialog1");
  setWindowTitle("Find");
  setModal(false);

  auto* label = new QLabel("Fi&nd what:", this);
  findText_ = new QLineEdit(this);
  label->setBuddy(findText_);
  wholeWord_ = new QCheckBox("Match &whole word only", this);
  matchCase_ = new QCheckBox("Match &case", this);
  findNext_ = new QPushButton("&Find Next", this);
  findNext_->setDefault(true);
  findNext_->setEnabled(false);
  auto* cancel = new QPushButton("Cancel", this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(label, 0, 0);
  grid->addWidget(findText_, 0, 1);
  grid->addWidget(findNext_, 0, 2);
  grid->addWidget(wholeWord_, 1, 0, 1, 2);
  grid->addWidget(cancel, 1, 2);
  grid->addWidget(matchCase_, 2, 0, 1, 2);

  connect(findText_, &QLineEdit::textChanged, this,
          [this](const QString& text) { findNext_->setEnabled(!text.isEmpty()); });
  connect(findNext_, &QPushButton::clicked, this, [this] {
    // When onFind is unset, the press does nothing.
    if (onFind) onFind(options());
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
}

// Characters that Latin-1 cannot hold become '?' in this conversion.
FindOptions FindDialog::options() const {
  // The listing view holds 8-bit text, one byte one character.
  return FindOptions{findText_->text().toLatin1().toStdString(), matchCase_->isChecked(),
                     wholeWord_->isChecked()};
}

}  // namespace vorlix
