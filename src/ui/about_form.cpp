#include "ui/about_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vorlix {

namespace {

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
  setFixedSize(272, 232);
  setBackgroundRole(QPalette::Button);  // the light three-dimensional face
  setAutoFillBackground(true);

  auto* icon = new QLabel(this);
  icon->setObjectName("Image1");
  icon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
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
}

void AboutForm::setTexts(const AboutTexts& texts) {
  setWindowTitle(QString::fromStdString(texts.caption));
  CopyrightText->setText(QString::fromStdString(texts.copyrightText));
  const std::array<const std::string*, 4> lines = {&texts.staticText1, &texts.staticText2, &texts.staticText3,
                                                   &texts.staticText4};
  for (size_t i = 0; i < lines.size(); ++i) StaticText[i]->setText(QString::fromStdString(*lines[i]));
}

}  // namespace vorlix
