#pragma once

// The main window's view: menus, the listing view, the status bar, the
// hand-off timer and drops. It implements the Desktop seam for the shell's
// logic (MainWindow) and forwards every user action to it.

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "app/desktop.h"
#include "app/main_window.h"
#include "ui/about_form.h"
#include "ui/help_form.h"

class QAction;
class QLabel;
class QMenu;

namespace vorlix {

class FindDialog;
class ListingView;
class WorkbenchView;

class MainForm : public QMainWindow, public Desktop {
  Q_OBJECT
 public:
  MainForm(EditedDefinitions& definitions, DisassemblyService& service);
  ~MainForm() override;

  MainWindow& logic() { return logic_; }
  // Navigation, panels and naming around the listing view.
  WorkbenchView& workbench() { return *workbench_; }

  // The other windows, created after the main window.
  void setAboutForm(AboutForm* form) { aboutForm_ = form; }
  void setHelpForm(HelpForm* form);
  void setPresetsWindow(QWidget* window) { presetsWindow_ = window; }
  QWidget* presetsWindow() const { return presetsWindow_; }
  FindDialog* findDialog() const { return findDialog_; }

  // Starts the hand-off timer (after all windows exist).
  void startTimer1() { Timer1.start(); }

  // Desktop
  Answer ask(const Question& q) override;
  std::optional<std::string> openFile(const FileDialog& d) override;
  std::optional<std::string> saveFile(const FileDialog& d) override;
  void beep() override;
  void setTitle(const std::string& title) override;
  void setStatusText(const std::string& text) override;
  void setMenuEnabled(MenuItem item, bool enabled) override;
  void setAcceptDrops(bool accept) override;
  void setTimerEnabled(bool enabled) override;
  ScreenPoint windowPosition() override;
  void closeMainWindow() override;
  void loadView(std::string text) override;
  const std::string& viewText() override;
  std::int64_t viewLineCount() override;
  bool viewModified() override;
  void setViewModified(bool modified) override;
  TextRange viewSelection() override;
  void selectInView(TextRange range) override;
  void setViewTabStops(const std::vector<int>& twips) override;
  void listingShown(const std::string& hexFileName) override;
  bool runLong(const std::function<void()>& work, const std::function<void()>& cancel) override;
  void restoreListing() override;
  void showFindDialog(ScreenPoint at) override;
  void showAbout(const AboutTexts& texts) override;
  void showHelpWindow() override;
  bool helpWindowVisible() override;
  void setHelpCaption(const std::string& caption) override;
  void setHelpToggleCaption(const std::string& caption) override;
  void showHelpDocument(const RtfDocument& document) override;
  void showPresetsManager(ScreenPoint at, const std::string& caption) override;

  // Controls, named after their role.
  ListingView* MainEditor;
  QLabel* StatusPanel0;
  QMenu* MenuFile1;
  QMenu* MenuFile1Recent1;  // the last hex files shown, newest first
  QAction* MenuFile1Save1;    // Save and Save as: only with a listing shown
  QAction* MenuFile1SaveAs1;
  QMenu* MenuSearch1;
  QMenu* MenuOptions1;
  QAction* MenuOptions1McuNames1;  // "MCU names from the AVR type", remembered
  QAction* MenuOptions1Relocatable1;  // "Relocatable listing", remembered
  // The readable forms, remembered: "Plain numbers", "Line addresses",
  // "LF line ends".
  QAction* MenuOptions1PlainNumbers1;
  QAction* MenuOptions1LineAddresses1;
  QAction* MenuOptions1LfLineEnds1;
  QAction* MenuPresets1;
  QMenu* MenuHelp1;
  QTimer Timer1;

  // Work that takes longer than this shows a progress bar with Cancel.
  int LongWorkMs = 500;

  // Text of the status panel as last set.
  QString statusText() const;

  // Runs a command of the logic; an unexpected failure is shown, not lost.
  void Guarded(const std::function<void()>& command);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenus();
  void FillRecentMenu();
  void PlaceWindow();
  void SaveWindowPlace();
  QAction* AddItem(QMenu* menu, const char* name, const char* caption, const QKeySequence& shortcut,
                   std::function<void()> handler);
  std::optional<std::string> RunFileDialog(const FileDialog& d, bool save);

  MainWindow logic_;
  FindDialog* findDialog_;
  QPointer<AboutForm> aboutForm_;
  QPointer<HelpForm> helpForm_;
  QPointer<QWidget> presetsWindow_;
  std::vector<int> tabStopTwips_;
  WorkbenchView* workbench_ = nullptr;
  // The listing a run replaced, until the run has shown its own: a
  // cancelled re-run brings it back.
  struct ShownListing {
    std::string text;
    Dialect dialect = dialectAtmel;
    bool modified = false;
    std::int64_t firstLine = 0;
    std::int64_t caret = 0;
  };
  std::optional<ShownListing> previous_;
};

// Shows a question as a modal message box over `parent` and returns the
// button pressed. The desktop's questions and the other windows' messages
// all go through here.
Answer AskInMessageBox(QWidget* parent, const Question& q);

// The settings key that remembers "MCU names from the AVR type".
inline constexpr const char* kMcuNamesKey = "Options/McuNamesFromType";
inline constexpr const char* kRelocatableKey = "Options/Relocatable";
inline constexpr const char* kPlainNumbersKey = "Options/PlainNumbers";
inline constexpr const char* kLineAddressesKey = "Options/LineAddresses";
inline constexpr const char* kLfLineEndsKey = "Options/LfLineEnds";

// Converts tab stops in twips to pixels at a horizontal resolution.
double TwipsToPixels(int twips, double dotsPerInch);

}  // namespace vorlix
