/*
 * Wraps the listing view with navigation, the Outline and References panels and the naming
 * commands, and passes every decision to the ListingWorkbench in logic_. The constructor builds
 * the actions and docks, connects the view's follow, caret and context-menu signals, then restores
 * the saved dock layout. The form reports listing changes through ListingShown, TextReplaced and
 * ListingRestored; these clear the panels and reset outlineFilled_, so the Outline is filled only
 * while its dock is visible. Commands that rebuild the listing go through Naming, which finds the
 * caret and top line again afterwards.
 */
#include "ui/workbench_view.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cctype>

#include "ui/listing_view.h"
#include "ui/main_form.h"

namespace vorlix {

namespace {

// The length is passed explicitly, so the view need not end in a null byte; the bytes are read in
// the local 8-bit encoding.
QString FromText(std::string_view text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// A negative address means none and gives an empty string. Otherwise at least four zero-padded hex
// digits are shown, upper-cased, with the prefix lowered again: 500 becomes "01f4", then "0X01F4",
// then "0x01F4".
QString AddressText(std::int64_t address) {
  return address < 0 ? QString() : QString("0x%1").arg(address, 4, 16, QLatin1Char('0')).toUpper().replace("0X", "0x");
}

// The line a panel's item leads to.
constexpr int kLineRole = Qt::UserRole;

// RamVariable, and any value not listed, falls through to "RAM variables". FillOutline creates its
// groups by casting 0 to 4 to OutlineKind and indexes them with entry.kind, so the enum's values
// must run 0 to 4.
QString OutlineGroup(OutlineKind kind) {
  switch (kind) {
    case OutlineKind::Function: return "Functions";
    case OutlineKind::Label: return "Labels";
    case OutlineKind::ConstBlock: return "Constant blocks";
    case OutlineKind::Vector: return "Vectors";
    case OutlineKind::RamVariable: break;
  }
  return "RAM variables";
}

}  // namespace

// The object names let tests find the widgets. Byte is the default kind. GoToAddress reads
// WordButton, and logic_.GoToAddress parses the typed text.
GoToAddressDialog::GoToAddressDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("GoToAddressDialog");
  setWindowTitle("Go to address");
  AddressEdit = new QLineEdit(this);
  AddressEdit->setObjectName("GoToAddressEdit");
  AddressEdit->setPlaceholderText("0x1F4, $1F4, 1F4h or 500");
  ByteButton = new QRadioButton("&Byte address", this);
  ByteButton->setObjectName("GoToByteButton");
  WordButton = new QRadioButton("&Word address", this);
  WordButton->setObjectName("GoToWordButton");
  ByteButton->setChecked(true);
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(ByteButton);
  kinds->addWidget(WordButton);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QFormLayout(this);
  layout->addRow("&Address (hex or decimal):", AddressEdit);
  layout->addRow(kinds);
  layout->addRow(buttons);
}

// The QObject parent is the form, so this object is deleted with it. view_ is the form's
// MainEditor.
WorkbenchView::WorkbenchView(MainForm& form)
    : QObject(&form), form_(form), view_(*form.MainEditor), logic_(form.logic(), form) {
  // The default prompt is a modal QInputDialog; cancelling gives nullopt, and tests assign their
  // own function in its place.
  askText = [this](const QString& caption, const QString& label, const QString& text) -> std::optional<QString> {
    bool ok = false;
    const QString answer = QInputDialog::getText(&form_, caption, label, QLineEdit::Normal, text, &ok);
    if (!ok) return std::nullopt;
    return answer;
  };
  BuildActions();
  BuildPanels();
  connect(&view_, &ListingView::followRequested, this, [this](std::int64_t position) { Follow(position); });
  connect(&view_, &ListingView::caretMoved, this, [this](std::int64_t position) { ShowReferences(position); });
  connect(&view_, &ListingView::contextMenuAboutToShow, this,
          [this](QMenu* menu, std::int64_t position) { AddContextCommands(menu, position); });
  // With no saved state the value is empty, and BuildPanels schedules the first dock sizes
  // instead.
  form_.restoreState(QSettings().value(kWindowStateKey).toByteArray());
}

void WorkbenchView::BuildActions() {
  // Each action is parented to the form, and its trigger runs the member slot inside
  // form_.Guarded.
  const auto make = [this](const char* name, const char* caption, const QKeySequence& shortcut, void (WorkbenchView::*slot)()) {
    auto* action = new QAction(caption, &form_);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, [this, slot] { form_.Guarded([&] { (this->*slot)(); }); });
    return action;
  };
  GoBackAction = make("MenuSearchBack1", "Go &back", QKeySequence(Qt::ALT | Qt::Key_Left), &WorkbenchView::GoBack);
  GoForwardAction =
      make("MenuSearchForward1", "Go f&orward", QKeySequence(Qt::ALT | Qt::Key_Right), &WorkbenchView::GoForward);
  GoToAddressAction =
      make("MenuSearchGoTo1", "&Go to address...", QKeySequence(Qt::CTRL | Qt::Key_L), &WorkbenchView::GoToAddress);
  form_.MenuSearch1->addSeparator();
  form_.MenuSearch1->addActions({GoToAddressAction, GoBackAction, GoForwardAction});

  UndoAction = make("MenuEdit1Undo1", "&Undo", QKeySequence::Undo, &WorkbenchView::Undo);
  RedoAction = make("MenuEdit1Redo1", "&Redo", QKeySequence::Redo, &WorkbenchView::Redo);
  RenameAction = make("MenuEdit1Rename1", "Re&name label...", QKeySequence(Qt::Key_N), &WorkbenchView::Rename);
  MarkAsDataAction = make("MenuEdit1MarkData1", "Mark as &data...", QKeySequence(), &WorkbenchView::MarkAsData);
  MarkAsCodeAction = make("MenuEdit1MarkCode1", "Mark as &code", QKeySequence(), &WorkbenchView::MarkAsCode);
  DataWordAction = make("MenuEdit1DataWord1", "Data &word", QKeySequence(), &WorkbenchView::DataWord);
  NameOperandAction =
      make("MenuEdit1NameOperand1", "Name this register / &constant...", QKeySequence(), &WorkbenchView::NameOperand);
  // N acts only while the listing has the focus (not while typing into a
  // panel's filter).
  RenameAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // The action must belong to the view for its WidgetWithChildrenShortcut context to make N a
  // listing-only key.
  view_.addAction(RenameAction);
  MenuEdit1 = new QMenu("  &Edit  ", &form_);
  MenuEdit1->setObjectName("MenuEdit1");
  MenuEdit1->addActions({UndoAction, RedoAction});
  MenuEdit1->addSeparator();
  MenuEdit1->addActions({RenameAction, MarkAsDataAction, MarkAsCodeAction, DataWordAction, NameOperandAction});
  // Places Edit just before the Search menu in the menu bar.
  form_.menuBar()->insertMenu(form_.MenuSearch1->menuAction(), MenuEdit1);
  // Undo and Redo start with the enabled state logic_ reports.
  UpdateEditActions();
}

void WorkbenchView::BuildPanels() {
  OutlineDock = new QDockWidget("Outline", &form_);
  OutlineDock->setObjectName("OutlineDock");
  auto* outline = new QWidget(OutlineDock);
  OutlineFilter = new QLineEdit(outline);
  OutlineFilter->setObjectName("OutlineFilter");
  OutlineFilter->setPlaceholderText("Filter");
  OutlineFilter->setClearButtonEnabled(true);
  OutlineTree = new QTreeWidget(outline);
  OutlineTree->setObjectName("OutlineTree");
  OutlineTree->setHeaderLabels({"Name", "Address"});
  OutlineTree->header()->setStretchLastSection(false);
  OutlineTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  auto* layout = new QVBoxLayout(outline);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(OutlineFilter);
  layout->addWidget(OutlineTree);
  OutlineDock->setWidget(outline);
  form_.addDockWidget(Qt::LeftDockWidgetArea, OutlineDock);
  // Every keystroke in the filter rebuilds the whole tree.
  connect(OutlineFilter, &QLineEdit::textChanged, this, [this] { FillOutline(); });

  ReferencesDock = new QDockWidget("References", &form_);
  ReferencesDock->setObjectName("ReferencesDock");
  ReferencesTree = new QTreeWidget(ReferencesDock);
  ReferencesTree->setObjectName("ReferencesTree");
  ReferencesTree->setHeaderLabels({"Address", "", "Line"});
  ReferencesTree->setRootIsDecorated(false);
  ReferencesDock->setWidget(ReferencesTree);
  form_.addDockWidget(Qt::BottomDockWidgetArea, ReferencesDock);
  // At first the listing keeps most of the window (once the window is
  // laid out; a kept state brings the user's sizes instead).
  if (!QSettings().contains(kWindowStateKey)) {
    // A zero-delay timer runs after the event loop has laid the window out; resizing the docks
    // earlier would have no settled size to work against.
    QTimer::singleShot(0, this, [this] {
      form_.resizeDocks({OutlineDock}, {220}, Qt::Horizontal);
      form_.resizeDocks({ReferencesDock}, {110}, Qt::Vertical);
    });
  }

  // A click on an item goes to its line. The panels may shrink as far as
  // the user likes: they never hold the window above the size it had.
  for (QTreeWidget* tree : {OutlineTree, ReferencesTree}) {
    // A minimum of 16×16 stops the trees from holding the window at a larger size.
    tree->setMinimumSize(16, 16);
    connect(tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
      const QVariant line = item->data(0, kLineRole);
      if (!line.isValid()) return;
      // The line being left is passed to logic_.Went before the jump.
      logic_.Went(CaretLine());
      GoToLine(line.toLongLong());
    });
  }
  connect(OutlineDock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    // Fills lazily, the first time the dock becomes visible after a change.
    if (visible && !outlineFilled_) FillOutline();
  });
  form_.MenuOptions1->addSeparator();
  form_.MenuOptions1->addAction(OutlineDock->toggleViewAction());
  form_.MenuOptions1->addAction(ReferencesDock->toggleViewAction());
  OutlineDock->toggleViewAction()->setObjectName("MenuOptions1Outline1");
  ReferencesDock->toggleViewAction()->setObjectName("MenuOptions1References1");
}

void WorkbenchView::SaveState() { QSettings().setValue(kWindowStateKey, form_.saveState()); }

void WorkbenchView::UpdateEditActions() {
  UndoAction->setEnabled(logic_.CanUndo());
  RedoAction->setEnabled(logic_.CanRedo());
}

void WorkbenchView::TextReplaced() {
  OutlineTree->clear();
  referencesOf_.clear();
  ReferencesTree->clear();
  // Marking the tree as filled stops a later show of the dock from listing outline entries for
  // text that is no listing.
  outlineFilled_ = true;  // nothing to list: no fill when the panel is shown
}

void WorkbenchView::ListingRestored() {
  // The outline is marked stale; it is refilled now only if visible, otherwise when the dock is
  // next shown.
  outlineFilled_ = false;
  if (OutlineDock->isVisible()) FillOutline();
}

void WorkbenchView::ListingShown(const std::string& hexFileName) {
  // logic_ hears of the new listing first, so the outline and the undo state read the new map.
  logic_.ListingShown(hexFileName);
  UpdateEditActions();
  outlineFilled_ = false;
  OutlineTree->clear();
  // Clearing referencesOf_ makes the next caret move list references again, even for the same
  // name.
  referencesOf_.clear();
  ReferencesTree->clear();
  if (OutlineDock->isVisible()) FillOutline();
}

// The entries whose name or address hold the filter's text, up to a
// number per group that a tree shows at once; the filter finds the rest.
void WorkbenchView::FillOutline() {
  // A limit of 5000 items per group keeps the tree responsive.
  constexpr int kShownPerGroup = 5000;
  outlineFilled_ = true;
  OutlineTree->clear();
  if (view_.text().empty() || view_.syntax() == nullptr) return;
  const QString filter = OutlineFilter->text();
  // Names are compared as lower-cased local 8-bit bytes, and addresses as QStrings ignoring case,
  // so the filter "1f4" matches "0x01F4".
  const QByteArray wanted = filter.toLocal8Bit().toLower();
  std::array<QTreeWidgetItem*, 5> groups{};
  std::array<int, 5> counts{};
  for (std::size_t kind = 0; kind < groups.size(); ++kind) {
    // The groups have no parent yet; only those that get children are added to the tree.
    groups[kind] = new QTreeWidgetItem({OutlineGroup(static_cast<OutlineKind>(kind))});
  }
  const auto holds = [&](const std::string& text) {
    if (wanted.isEmpty()) return true;
    std::string lower(text);
    // Bytes are passed to tolower as unsigned char, which keeps bytes above 127 defined.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find(wanted.constData()) != std::string::npos;
  };
  for (const OutlineEntry& entry : logic_.Map().Outline()) {
    const QString address = AddressText(entry.address);
    if (!holds(entry.name) && !holds(entry.detail) && !address.contains(filter, Qt::CaseInsensitive)) continue;
    const auto kind = static_cast<std::size_t>(entry.kind);
    // The count keeps rising past the limit so the note is exact: 5003 matches give 5000 items and
    // "... 3 more".
    if (++counts[kind] > kShownPerGroup) continue;
    QString name = FromText(entry.name);
    if (entry.kind == OutlineKind::ConstBlock && !entry.detail.empty()) name += "  (" + FromText(entry.detail) + ")";
    auto* item = new QTreeWidgetItem(groups[kind], {name, address});
    item->setData(0, kLineRole, QVariant::fromValue<qlonglong>(entry.line));
    if (!entry.detail.empty()) item->setToolTip(0, FromText(entry.detail));
  }
  QList<QTreeWidgetItem*> tops;
  for (std::size_t kind = 0; kind < groups.size(); ++kind) {
    QTreeWidgetItem* group = groups[kind];
    if (counts[kind] > kShownPerGroup) {
      new QTreeWidgetItem(group, {QString("... %1 more: narrow the filter").arg(counts[kind] - kShownPerGroup)});
    }
    if (group->childCount() > 0) {
      tops.push_back(group);
    } else {
      // Empty groups were never handed to the tree, so they are deleted here.
      delete group;
    }
  }
  // All groups are added in one call, then expanded.
  OutlineTree->addTopLevelItems(tops);
  OutlineTree->expandAll();
}

void WorkbenchView::ShowReferences(std::int64_t position) {
  // While the dock is hidden nothing is computed, and referencesOf_ keeps the last name shown.
  if (!ReferencesDock->isVisible() || view_.syntax() == nullptr) return;
  const std::string name = logic_.NameAt(position);
  // Returns, leaving the current list, when the name is empty, is already shown, or is no label.
  if (name.empty() || name == referencesOf_ || !logic_.IsLabel(name)) return;
  referencesOf_ = name;
  ReferencesTree->clear();
  const ListingMap& map = logic_.Map();
  const std::vector<ListingReference> references = logic_.ReferencesTo(name);
  ReferencesDock->setWindowTitle(QString("References to %1 (%2)").arg(FromText(name)).arg(references.size()));
  QList<QTreeWidgetItem*> items;
  for (const ListingReference& reference : references) {
    // Tabs become spaces so the instruction fits one column.
    QString line = FromText(map.Line(reference.line)).trimmed();
    line.replace('\t', ' ');
    auto* item = new QTreeWidgetItem({AddressText(reference.address), FromText(ReferenceKindName(reference.kind)), line});
    item->setData(0, kLineRole, QVariant::fromValue<qlonglong>(reference.line));
    items.push_back(item);
  }
  ReferencesTree->addTopLevelItems(items);
}

std::int64_t WorkbenchView::CaretLine() const { return view_.lineOf(view_.caret()); }

void WorkbenchView::GoToLine(std::int64_t line) {
  // Lines outside the listing are ignored without a message.
  if (line < 0 || line >= view_.lineCount()) return;
  view_.scrollToLine(line - view_.visibleLines() / 3);
  // An empty selection at the line's start puts the caret there.
  view_.select(view_.lineStart(line), view_.lineStart(line));
  view_.setFocus();
}

void WorkbenchView::Say(const QString& text) {
  if (text.isEmpty()) return;
  QApplication::beep();
  form_.statusBar()->showMessage(text, 6000);
}

void WorkbenchView::Follow(std::int64_t position) {
  if (view_.syntax() == nullptr) return;
  // logic_.Follow gets the caret line so it can be gone back to.
  if (const auto line = logic_.Follow(position, CaretLine())) {
    GoToLine(*line);
  } else {
    const std::string name = logic_.NameAt(position);
    // With no name under the position the message is empty, and Say shows nothing and does not
    // beep.
    Say(name.empty() ? QString() : QString("No definition of \"%1\" in this listing.").arg(FromText(name)));
  }
}

void WorkbenchView::GoBack() {
  if (const auto line = logic_.Back(CaretLine())) GoToLine(*line);
}

void WorkbenchView::GoForward() {
  if (const auto line = logic_.Forward(CaretLine())) GoToLine(*line);
}

void WorkbenchView::GoToAddress() {
  // With no syntax there is no listing to search, so the command only beeps.
  if (view_.syntax() == nullptr) {
    QApplication::beep();
    return;
  }
  GoToAddressDialog dialog(&form_);
  if (dialog.exec() != QDialog::Accepted) return;
  const std::string typed = dialog.AddressEdit->text().toStdString();
  if (const auto line = logic_.GoToAddress(typed, dialog.WordButton->isChecked(), CaretLine())) {
    GoToLine(*line);
  } else {
    Say(QString("\"%1\" is no address of this listing's code.").arg(dialog.AddressEdit->text()));
  }
}

void WorkbenchView::Naming(const std::function<NamingOutcome()>& action) {
  if (view_.syntax() == nullptr) {
    QApplication::beep();
    return;
  }
  // Lines are turned into places before the action, because rebuilding the listing changes line
  // numbers; LineOf maps the places back afterwards.
  const ListingPlace top = logic_.PlaceOf(view_.firstVisibleLine());
  const ListingPlace caret = logic_.PlaceOf(CaretLine());
  const NamingOutcome outcome = action();
  // Runs even when nothing changed, since Undo or Redo may have emptied a stack.
  UpdateEditActions();
  if (!outcome.changed) {
    Say(FromText(outcome.message));
    return;
  }
  // The listing was made again: the same place in sight.
  if (const std::int64_t line = logic_.LineOf(caret); line >= 0) view_.select(view_.lineStart(line), view_.lineStart(line));
  if (const std::int64_t line = logic_.LineOf(top); line >= 0) view_.scrollToLine(line);
}

void WorkbenchView::Rename() {
  // The position and name are taken before the dialog opens, and that same position goes to
  // logic_.Rename.
  const std::int64_t position = view_.caret();
  const std::string name = logic_.NameAt(position);
  if (!logic_.IsLabel(name)) {
    Say("There is no label here to rename.");
    return;
  }
  const auto answer = askText("Rename label", QString("New name of %1:").arg(FromText(name)), FromText(name));
  if (!answer) return;
  // Surrounding spaces are removed from the answer; validation is logic_.Rename's.
  Naming([&] { return logic_.Rename(position, answer->trimmed().toStdString()); });
}

void WorkbenchView::MarkAsData() {
  // The selection is read before the dialog, which may take the focus.
  const std::int64_t from = view_.selectionStart();
  const std::int64_t to = view_.selectionEnd();
  const auto title = askText("Mark as data", "Title of the constant block (may stay empty):", QString());
  if (!title) return;
  // The title is passed untrimmed and may be empty.
  Naming([&] { return logic_.MarkAsData(from, to, title->toStdString()); });
}

void WorkbenchView::MarkAsCode() {
  const std::int64_t position = view_.caret();
  Naming([&] { return logic_.MarkAsCode(position); });
}

void WorkbenchView::DataWord() {
  const std::int64_t position = view_.caret();
  Naming([&] { return logic_.DataWord(position); });
}

void WorkbenchView::NameOperand() {
  const std::int64_t position = view_.caret();
  // Any name under the caret qualifies, not only labels; logic_.NameOperand judges it.
  const std::string name = logic_.NameAt(position);
  if (name.empty()) {
    Say("There is no IO register or constant name here.");
    return;
  }
  const auto answer = askText("Name this register / constant", QString("New name of %1:").arg(FromText(name)), FromText(name));
  if (!answer) return;
  Naming([&] { return logic_.NameOperand(position, answer->trimmed().toStdString()); });
}

void WorkbenchView::Undo() {
  Naming([&] { return logic_.Undo(); });
}

void WorkbenchView::Redo() {
  Naming([&] { return logic_.Redo(); });
}

void WorkbenchView::AddContextCommands(QMenu* menu, std::int64_t position) {
  if (view_.syntax() == nullptr) return;
  // The commands act where the user clicked, as if the caret stood there.
  if (view_.selectionStart() == view_.selectionEnd() || position < view_.selectionStart() ||
      position > view_.selectionEnd()) {
    view_.select(position, position);
  }
  menu->addSeparator();
  // Follow uses the clicked position, captured by value.
  QAction* follow = menu->addAction("&Follow", [this, position] { Follow(position); });
  follow->setShortcut(QKeySequence(Qt::Key_Return));
  // These are the same actions as in the Edit menu, so their enabled state matches.
  menu->addActions({RenameAction, MarkAsDataAction, MarkAsCodeAction, DataWordAction, NameOperandAction});
  menu->addSeparator();
  menu->addActions({UndoAction, RedoAction});
}

}  // namespace vorlix
