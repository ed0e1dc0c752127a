#include "ui/about_form.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vorlix {

namespace {

// The user can select a label's text with the mouse but cannot edit it.
QLabel* CentredLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

AboutForm::AboutForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TVorlix20InfoForm");
  setModal(true);
  setBackgroundRole(QPalette::Button);  // the light three-dimensional face
  setAutoFillBackground(true);

  auto* icon = new QLabel(this);
  icon->setObjectName("Image1");
  const QIcon program = QApplication::windowIcon();
  // Falls back to the style's computer icon, so the dialog has a picture even when the application
  // sets no window icon.
  icon->setPixmap((program.isNull() ? QApplication::style()->standardIcon(QStyle::SP_ComputerIcon) : program)
                      .pixmap(32, 32));
  icon->setFixedSize(32, 32);
  CopyrightText = CentredLabel(this, "CopyrightText");
  StaticText = {CentredLabel(this, "StaticText1"), CentredLabel(this, "StaticText2"),
                CentredLabel(this, "StaticText3"), CentredLabel(this, "StaticText4")};
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OkButton");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(CopyrightText, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  for (QLabel* label : StaticText) layout->addWidget(label);
  layout->addStretch(1);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  // The size is first fixed here, before any text is set; setTexts fits the dialog again.
  FitToTexts();
}

// 272 by 232 pixels, or as much more as the texts need in the font in use.
void AboutForm::FitToTexts() {
  // activate() makes the layout recompute now, so sizeHint reflects texts or a font set just
  // before.
  layout()->activate();
  setFixedSize(layout()->sizeHint().expandedTo(QSize(272, 232)));
}

void AboutForm::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The base handler runs first; a new font or style changes the texts' metrics, so the fixed size
  // is recomputed.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) FitToTexts();
}

void AboutForm::setTexts(const AboutTexts& texts) {
  setWindowTitle(QString::fromStdString(texts.caption));
  CopyrightText->setText(QString::fromStdString(texts.copyrightText));
  const std::array<const std::string*, 4> lines = {&texts.staticText1, &texts.staticText2, &texts.staticText3,
                                                   &texts.staticText4};
  for (size_t i = 0; i < lines.size(); ++i) StaticText[i]->setText(QString::fromStdString(*lines[i]));
  FitToTexts();
}

}  // namespace vorlix
