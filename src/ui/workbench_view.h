#pragma once

// The desktop's workbench around the listing view: following names, back
// and forward, "Go to address...", the Outline and References panels, and
// the naming commands of the Edit menu and the view's context menu. A thin
// view: what each command does is ListingWorkbench's.

#include <QDialog>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "app/listing_workbench.h"

class QAction;
class QDockWidget;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vorlix {

class ListingView;
class MainForm;

// "Go to address...": an address and whether it counts bytes or words.
class GoToAddressDialog : public QDialog {
  Q_OBJECT
 public:
  explicit GoToAddressDialog(QWidget* parent);
  QLineEdit* AddressEdit;
  QRadioButton* ByteButton;
  QRadioButton* WordButton;
};

class WorkbenchView : public QObject {
  Q_OBJECT
 public:
  explicit WorkbenchView(MainForm& form);

  ListingWorkbench& logic() { return logic_; }

  // A run showed a listing: the panels read it again.
  void ListingShown(const std::string& hexFileName);
  // The view shows other text (a failed open, the input while a run goes
  // on): the panels list nothing until a listing is shown again.
  void TextReplaced();
  // A cancelled run put the listing from before back: the panels read it.
  void ListingRestored();
  // Shows a line: at the top third of the view, caret at its start.
  void GoToLine(std::int64_t line);
  // The window closes: the panels' places are kept.
  void SaveState();

  // Asks for a text (a name, a title); nullopt when the user cancels.
  // Tests put their own answer here.
  std::function<std::optional<QString>(const QString& caption, const QString& label, const QString& text)> askText;

  // The commands, named after their role.
  void Follow(std::int64_t position);
  void GoBack();
  void GoForward();
  void GoToAddress();
  void Rename();
  void MarkAsData();
  void MarkAsCode();
  void DataWord();
  void NameOperand();
  void Undo();
  void Redo();

  QAction* GoBackAction;
  QAction* GoForwardAction;
  QAction* GoToAddressAction;
  QAction* RenameAction;
  QAction* MarkAsDataAction;
  QAction* MarkAsCodeAction;
  QAction* DataWordAction;
  QAction* NameOperandAction;
  QAction* UndoAction;
  QAction* RedoAction;
  QMenu* MenuEdit1;
  QDockWidget* OutlineDock;
  QLineEdit* OutlineFilter;
  QTreeWidget* OutlineTree;
  QDockWidget* ReferencesDock;
  QTreeWidget* ReferencesTree;

 private:
  void BuildActions();
  void BuildPanels();
  void FillOutline();
  void ShowReferences(std::int64_t position);
  void AddContextCommands(QMenu* menu, std::int64_t position);
  // Undo and Redo are there when there is a change to undo or redo.
  void UpdateEditActions();
  std::int64_t CaretLine() const;
  // Runs a naming action that may make the listing again, keeping the
  // place in sight; its message goes to the status bar.
  void Naming(const std::function<NamingOutcome()>& action);
  void Say(const QString& text);

  MainForm& form_;
  ListingView& view_;
  ListingWorkbench logic_;
  std::string referencesOf_;
  bool outlineFilled_ = false;
};

inline constexpr const char* kWindowStateKey = "MainWindow/state";

}  // namespace vorlix
