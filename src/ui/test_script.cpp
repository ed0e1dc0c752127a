#include "ui/test_script.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "ui/help_form.h"
#include "ui/main_form.h"
#include "ui/workbench_script.h"

// The hook through which a key press reaches the shortcut map, as the
// window system's own key events do (the same one Qt's test library uses).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace vorlix {

namespace {

class ScriptRunner : public QObject {
 public:
  ScriptRunner(MainForm& form, QStringList lines) : QObject(&form), form_(form), lines_(std::move(lines)) {
    sinceStart_.start();
    connect(&tick_, &QTimer::timeout, this, [this] { Step(); });
    tick_.start(50);
  }

 private:
  void Step() {
    while (next_ < lines_.size()) {
      const QString line = lines_[next_].trimmed();
      const QString command = line.section(' ', 0, 0);
      const QString argument = line.section(' ', 1);
      if (command.isEmpty()) {
      } else if (command == "wait-status") {
        if (!waiting_.isValid()) waiting_.start();
        if (!form_.statusText().startsWith(argument)) {
          if (waiting_.elapsed() > 60000) Fail("timed out waiting for status " + argument);
          return;  // look again at the next tick
        }
        waiting_.invalidate();
      } else if (command == "print-title") {
        Print("title: " + form_.windowTitle());
      } else if (command == "print-status") {
        Print("status: " + form_.statusText());
      } else if (command == "print-geometry") {
        // The outer frame and the screen area it must fit in.
        const QRect frame = form_.frameGeometry();
        const QRect area = form_.screen()->availableGeometry();
        Print(QString("geometry: %1x%2+%3+%4 in %5x%6+%7+%8")
                  .arg(frame.width()).arg(frame.height()).arg(frame.x()).arg(frame.y())
                  .arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()));
      } else if (command == "print-help") {
        // The Help window's caption and the first line of its document.
        const auto* help = FindTopLevel<HelpForm>("TVorlix2HelpForm1");
        if (help == nullptr || !help->isVisible()) {
          if (!waiting_.isValid()) waiting_.start();
          if (waiting_.elapsed() > 60000) Fail("the Help window did not open");
          return;
        }
        waiting_.invalidate();
        Print("help: " + help->windowTitle() + " | " + help->Edit1->toPlainText().section('\n', 0, 0));
      } else if (command == "wait-file") {
        if (!waiting_.isValid()) waiting_.start();
        if (!QFile::exists(argument)) {
          if (waiting_.elapsed() > 60000) Fail("timed out waiting for file " + argument);
          return;
        }
        waiting_.invalidate();
      } else if (command == "print-elapsed") {
        Print("elapsed ms: " + QString::number(sinceStart_.elapsed()));
      } else if (command == "key") {
        // Shortcuts need the window to be the active one.
        if (!form_.isActiveWindow()) {
          if (!waiting_.isValid()) waiting_.start();
          if (waiting_.elapsed() > 60000) Fail("the window did not become active");
          form_.activateWindow();
          return;
        }
        waiting_.invalidate();
        PressKey(QKeySequence(argument));
      } else if (QString output, error; RunWorkbenchCommand(form_, command, argument, output, error)) {
        if (!error.isEmpty()) {
          Fail(error);
          return;
        }
        if (!output.isEmpty()) Print(output);
      } else if (command == "close") {
        ++next_;
        form_.close();
        return;
      } else {
        Fail("unknown command " + line);
        return;
      }
      ++next_;
    }
  }

  void PressKey(const QKeySequence& sequence) {
    if (sequence.isEmpty()) return;
    const QKeyCombination key = sequence[0];
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &form_;
    if (qt_sendShortcutOverrideEvent(target, 0, key.key(), key.keyboardModifiers(), QString(), false, 1)) return;
    QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
    QKeyEvent release(QEvent::KeyRelease, key.key(), key.keyboardModifiers());
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
  }

  template <typename Window>
  static Window* FindTopLevel(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() == name) return qobject_cast<Window*>(widget);
    }
    return nullptr;
  }

  static void Print(const QString& text) {
    std::fputs((text.toLocal8Bit() + "\n").constData(), stdout);
    std::fflush(stdout);
  }

  void Fail(const QString& why) {
    std::fputs(("test script: " + why + "\n").toLocal8Bit().constData(), stderr);
    QCoreApplication::exit(2);
  }

  MainForm& form_;
  QStringList lines_;
  qsizetype next_ = 0;
  QTimer tick_;
  QElapsedTimer waiting_;
  QElapsedTimer sinceStart_;
};

}  // namespace

bool StartTestScript(MainForm& form) {
  const QByteArray path = qgetenv("VORLIX_TEST_SCRIPT");
  if (path.isEmpty()) return false;
  QFile file(QString::fromLocal8Bit(path));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "test script: cannot read %s\n", path.constData());
    QTimer::singleShot(0, [] { QCoreApplication::exit(2); });
    return true;
  }
  new ScriptRunner(form, QString::fromUtf8(file.readAll()).split('\n'));
  return true;
}

}  // namespace vorlix
