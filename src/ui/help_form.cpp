/*
 * Builds the Help window as a top-level widget holding a read-only rich text browser and two
 * buttons. OK hides the window; the other button calls onToggle, and setToggleCaption relabels it.
 * showDocument fills the browser from an RtfDocument and puts the caret at the start. showEvent
 * calls onFormShow on each non-spontaneous show.
 */
#include "ui/help_form.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

#include "ui/rich_text_view.h"

namespace vorlix {

HelpForm::HelpForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("TVorlix2HelpForm1");
  resize(640, 520);
  Edit1 = new QTextBrowser(this);
  Edit1->setObjectName("Edit1");
  Edit1->setReadOnly(true);
  // The browser does not follow a link itself, so clicking one leaves the shown document in place.
  Edit1->setOpenLinks(false);
  Edit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Edit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  Button2 = new QPushButton("Open Readme", this);
  Button2->setObjectName("Button2");
  Button2->setFixedWidth(177);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button2);
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Edit1, 1);
  layout->addLayout(buttons);

  connect(Button1, &QPushButton::clicked, this, &QWidget::hide);
  connect(Button2, &QPushButton::clicked, this, [this] {
    // When onToggle is unset, the button does nothing.
    if (onToggle) onToggle();
  });
}

void HelpForm::setToggleCaption(const QString& caption) { Button2->setText(caption); }

void HelpForm::showDocument(const RtfDocument& document) {
  FillTextDocument(*Edit1->document(), document);
  // A new cursor at the document's start clears any old selection and places the caret at the top
  // after the fill.
  QTextCursor start(Edit1->document());
  Edit1->setTextCursor(start);
}

void HelpForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only a real show, not the window coming back from the task bar.
  if (!event->spontaneous() && onFormShow) onFormShow();
}

}  // namespace vorlix
