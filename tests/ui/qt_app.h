#pragma once

// What the widget tests share: the one application object, made on first
// use, and a way to answer the modal windows the code under test opens.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace vorlix::testing {

inline QApplication* application = nullptr;

// The settings the windows keep (place, recent files) go to a fresh
// configuration folder, not the user's.
inline QApplication& App() {
  static int argc = 1;
  static char name[] = "vorlix_ui_tests";
  static char* argv[] = {name, nullptr};
  if (application == nullptr) {
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    application = new QApplication(argc, argv);
    QApplication::setOrganizationName("vorlix");
  }
  return *application;
}

// Ends the application after the last test, while Qt's own global state
// (the input devices that key events create) still exists; at exit it would
// be gone first.
class ApplicationEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    delete application;
    application = nullptr;
  }
};
inline ::testing::Environment* const applicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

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
