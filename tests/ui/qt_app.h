#pragma once

// What the widget tests share: the one application object, made on first
// use, and a way to answer the modal windows the code under test opens.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace vorlix::testing {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "vorlix_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// Runs `inspect` on the next modal window once it is open.
inline void WhenModalOpens(std::function<void(QWidget*)> inspect) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, inspect] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      inspect(modal);
    }
  });
  timer->start();
}

}  // namespace vorlix::testing
