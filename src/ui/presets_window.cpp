/*
 * Shows a non-modal dialog with seven tabs, the header text and six entry lists, through which the
 * user edits the definitions held by an owned PresetsManager. User actions such as field edits,
 * selection changes, buttons and MCU choices go through Act, which runs the manager call under
 * MainForm::Guarded and then re-reads the manager's state into every list tab. Refreshes set
 * controls under QSignalBlocker and skip unchanged text, so showing state never feeds back as an
 * edit or moves a caret. The manager answers through the prompts Ask, Beep and Focus and asks for
 * a single tab to be redrawn through TabChanged. Controls are kept per kind in tabs_ and per
 * InputField in fields_ and maxLengths_, which are filled as the tabs are built.
 */
#include "ui/presets_window.h"

#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "app/main_window.h"
#include "manager/mcu_choice.h"
#include "ui/main_form.h"

namespace vorlix {

namespace {

// Entries and input fields hold the definition files' 8-bit text, one byte
// one character, as the listing view does.
QString FromEntry(std::string_view text) {
  // Latin-1 maps each byte 0 to 255 to the character of the same code, so any byte string
  // round-trips.
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToEntry(const QString& text) { return text.toLatin1().toStdString(); }

// What tells the tabs' controls apart.
struct TabNames {
  ListKind kind;
  const char* caption;  // of the tab
  // Object name of the tab's page widget.
  const char* sheet;
  const char* selection;  // the selection box and its label
  const char* selectionCaption;
  // Null for the header tab, which has no selection, no per-entry buttons and no add caption.
  const char* one;   // Add, Disable and Delete buttons: "AddCBlockButton"
  const char* many;  // Save, Load, Apply and Close buttons: "SaveCBlocksButton"
  const char* addCaption;
};

// In page order.
constexpr std::array<TabNames, 7> kTabs = {{
    {ListKind::CBlocks, "&Const Blocks", "VorlixtablesCBlTabSheet", "CBlockDefEdit", "&Const Blocks List",
     "CBlock", "CBlocks", "&Add / Modify"},
    {ListKind::Header, "&Header", "VorlixtablesHdrTabSheet", nullptr, nullptr, nullptr, "Header", nullptr},
    {ListKind::IORegs, "&IO Registers", "VorlixtablesIORTabSheet", "IORegsEdit", "IO &Registers List", "IOReg",
     "IORegs", "&Add / Modify"},
    {ListKind::Konsts, "&K Consts", "VorlixtablesIBCTabSheet", "KonstsEdit", "K &Constants List", "Konst", "Konsts",
     "&Add / Modify"},
    {ListKind::Labels, "&Labels", "VorlixtablesLblTabSheet", "LabelsEdit", "&Labels List", "Label", "Labels",
     "&Add / Modify"},
    {ListKind::QuickDWs, "&Quick DWs", "VorlixtablesQDWTabSheet", "QuickDWsEdit", "&Quick DWs List", "QDW", "QDWs",
     "&Add"},
    {ListKind::Offsets, "&Y/Z Offsets", "VorlixtablesOffTabSheet", "OffsetsEdit", "Y/Z &Offsets List", "Offset",
     "Offsets", "&Add / Modify"},
}};
// Index into kTabs, which is also the page index, since pages are added in kTabs order.
constexpr int kFirstPage = 2;  // IO Registers

const TabNames& NamesOf(ListKind kind) {
  // kind must be one of the seven kinds in kTabs; the result of find_if is dereferenced without a
  // check.
  return *std::find_if(kTabs.begin(), kTabs.end(), [kind](const TabNames& t) { return t.kind == kind; });
}

// The editable fields of each list tab.
std::vector<InputField> FieldsOf(ListKind kind) {
  // Single-field tabs rely on the order here, since the builder takes front() as the name field.
  // The header tab has none.
  switch (kind) {
    case ListKind::CBlocks:
      return {InputField::BOBwordaddr, InputField::BOBbyteaddr, InputField::EOBwordaddr, InputField::EOBbyteaddr,
              InputField::BlockTitle};
    case ListKind::QuickDWs: return {InputField::QuickDWsWord, InputField::QuickDWsByte};
    case ListKind::Labels: return {InputField::VorlixLabel, InputField::UserLabel};
    case ListKind::IORegs: return {InputField::IORegName};
    case ListKind::Konsts: return {InputField::KonstName};
    case ListKind::Offsets: return {InputField::OffsetName};
    case ListKind::Header: break;
  }
  return {};
}

// The text the window itself puts into a field. Typing stays limited to the
// field's length, but a longer text of the system's own (an address of more
// than eight characters) is shown whole.
void ShowText(QLineEdit* edit, std::string_view text, int maxLength = 0) {
  const QString shown = FromEntry(text);
  // setText would reset the caret, so identical text is left alone.
  if (edit->text() == shown) return;  // keeps the caret where it is
  const QSignalBlocker block(edit);
  // A maxLength of 0, used for read-only names and the type input, leaves the limit as it is;
  // otherwise a ten-character system text raises the limit to 10, and a later shorter text brings
  // it back to the field's own length.
  if (maxLength > 0) edit->setMaxLength(std::max<int>(maxLength, static_cast<int>(shown.size())));
  edit->setText(shown);
}

void Select(QComboBox* box, int index) {
  // Any index out of range, -1 included, clears the selection.
  if (index < 0 || index >= box->count()) index = -1;
  if (box->currentIndex() == index) return;
  // Blocked so that the window's own selection does not fire currentIndexChanged and call the
  // manager's Show.
  const QSignalBlocker block(box);
  box->setCurrentIndex(index);
}

// The editor's text with "\n" between lines, non-breaking spaces kept.
QString EditorText(const QPlainTextEdit* editor) {
  QString text = editor->document()->toRawText();
  // Raw text marks paragraph and line breaks with U+2029 and U+2028; both become plain line feeds.
  text.replace(QChar::ParagraphSeparator, '\n');
  text.replace(QChar::LineSeparator, '\n');
  return text;
}

// A label above its control in a grid; its accelerator focuses the control.
void AddLabelled(QGridLayout* grid, int row, int column, const char* caption, QWidget* control, int span = 1) {
  // The caption's & marks the accelerator; the label goes in the given row and the control in the
  // row below, both across span columns.
  auto* label = new QLabel(QString::fromUtf8(caption), control->parentWidget());
  label->setBuddy(control);
  grid->addWidget(label, row, column, 1, span);
  grid->addWidget(control, row + 1, column, 1, span);
}

}  // namespace

PresetsWindow::PresetsWindow(MainForm& form, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      form_(form) {
  setObjectName("TVorlixtablesForm");
  setWindowTitle(QString::fromUtf8(kPresetsCaption.data(), static_cast<qsizetype>(kPresetsCaption.size())));
  setModal(false);
  // The manager exists before any tab is built, since the refreshes below and every control
  // handler use manager_.
  manager_ = std::make_unique<PresetsManager>(form.logic().Definitions(), *this);

  VorlixtablesPageControl1 = new QTabWidget(this);
  VorlixtablesPageControl1->setObjectName("VorlixtablesPageControl1");
  VorlixtablesPageControl1->setUsesScrollButtons(false);  // all seven tabs in sight
  // Pages are added in kTabs order, so page i is kTabs[i]; the tab-change handler and kFirstPage
  // depend on this.
  for (const TabNames& names : kTabs) {
    QWidget* sheet = names.kind == ListKind::Header ? BuildHeaderTab() : BuildListTab(names.kind);
    VorlixtablesPageControl1->addTab(sheet, QString::fromUtf8(names.caption));
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(VorlixtablesPageControl1);

  // Each tab has its own default button; the shown tab's is the one Enter
  // presses.
  connect(VorlixtablesPageControl1, &QTabWidget::currentChanged, this, [this](int page) {
    // Guards against -1, which Qt reports when no page is current.
    if (page >= 0 && page < static_cast<int>(kTabs.size())) tabs_[Slot(kTabs[page].kind)].apply->setDefault(true);
  });
  VorlixtablesPageControl1->setCurrentIndex(kFirstPage);
  tabs_[Slot(kTabs[kFirstPage].kind)].apply->setDefault(true);

  // Lets the manager have a single tab redrawn outside an Act, for example after its own prompts.
  manager_->TabChanged = [this](ListKind kind) { refreshTab(kind); };
  // Shown once here because refreshAll leaves the header out.
  refreshTab(ListKind::Header);
  refreshAll();
  // The size is fixed from the hint once every tab is built and filled.
  setFixedSize(sizeHint());
}

PresetsWindow::~PresetsWindow() = default;

// ---------------------------------------------------------------------------
// Building the tabs

QLineEdit* PresetsWindow::MakeField(QWidget* parent, InputField f, const char* name, int maxLength) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaxLength(maxLength);
  // InputField values are used directly as indexes into fields_ and maxLengths_.
  const auto slot = static_cast<std::size_t>(f);
  fields_[slot] = edit;
  // Kept so ShowText can bring the typing limit back after showing a longer text.
  maxLengths_[slot] = maxLength;
  // textEdited fires only on the user's typing, not on setText, so the window's own text never
  // comes back as an edit.
  connect(edit, &QLineEdit::textEdited, this, [this, f] { FieldEdited(f); });
  // The user's label is the one field where Enter presses the default button.
  if (f != InputField::UserLabel) EnterMovesFocus(edit);
  return edit;
}

// Read-only fields are not registered in fields_; the tab keeps them as defaultName and
// nameToBeUsed.
QLineEdit* PresetsWindow::MakeReadOnly(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setReadOnly(true);
  return edit;
}

QComboBox* PresetsWindow::MakeSelection(QWidget* parent, const char* name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setEditable(false);
  // The window keeps its size whatever the entries are.
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // At least twelve characters wide, whatever the entries; the list shows up to sixteen items
  // before scrolling.
  box->setMinimumContentsLength(12);
  box->setMaxVisibleItems(16);
  EnterMovesFocus(box);
  return box;
}

void PresetsWindow::EnterMovesFocus(QWidget* control) {
  // The eventFilter looks controls up in this list; those not in it keep Qt's Enter handling.
  enterMovesFocus_.push_back(control);
  control->installEventFilter(this);
}

QWidget* PresetsWindow::BuildListTab(ListKind kind) {
  const TabNames& names = NamesOf(kind);
  TabControls& tab = tabs_[Slot(kind)];
  auto* sheet = new QWidget;
  sheet->setObjectName(names.sheet);
  tab.sheet = sheet;
  auto* row = new QHBoxLayout(sheet);
  auto* grid = new QGridLayout;
  row->addLayout(grid, 1);

  // Widgets are made in their tab order.
  tab.selection = MakeSelection(sheet, names.selection);
  // Fired by the user's choice; refreshes change the index under a signal blocker, so only real
  // choices reach the manager's Show.
  connect(tab.selection, &QComboBox::currentIndexChanged, this,
          [this, kind](int index) { Act([&] { manager_->Show(kind, index); }); });
  AddLabelled(grid, 0, 0, names.selectionCaption, tab.selection, 3);

  // The grid row that stretches to push content up: labels and controls fill rows 2 and 3 on most
  // tabs, so row 4.
  int nextRow = 4;
  switch (kind) {
    case ListKind::CBlocks: {
      AddLabelled(grid, 2, 0, "&Begin of block (word addr)",
                  MakeField(sheet, InputField::BOBwordaddr, "BOBwordaddrEdit", 8));
      QLineEdit* beginByte = MakeField(sheet, InputField::BOBbyteaddr, "BOBbyteaddrEdit", 8);
      AddLabelled(grid, 2, 1, "(byte addr)", beginByte);
      AddLabelled(grid, 4, 0, "&End of block (word addr)",
                  MakeField(sheet, InputField::EOBwordaddr, "EOBwordaddrEdit", 8));
      QLineEdit* endByte = MakeField(sheet, InputField::EOBbyteaddr, "EOBbyteaddrEdit", 8);
      AddLabelled(grid, 4, 1, "(byte addr)", endByte);
      AddLabelled(grid, 6, 0, "&Title or comment (if any)",
                  MakeField(sheet, InputField::BlockTitle, "BlockTitleEdit", 200), 3);
      // Skipped by the Tab key, reached by a click.
      beginByte->setFocusPolicy(Qt::ClickFocus);
      endByte->setFocusPolicy(Qt::ClickFocus);
      nextRow = 8;
      break;
    }
    case ListKind::QuickDWs: {
      AddLabelled(grid, 2, 0, "&Word Address", MakeField(sheet, InputField::QuickDWsWord, "QuickDWsInputEdit1", 8));
      QLineEdit* byte = MakeField(sheet, InputField::QuickDWsByte, "QuickDWsInputEdit2", 8);
      AddLabelled(grid, 2, 1, "&Byte Address", byte);
      byte->setFocusPolicy(Qt::ClickFocus);
      break;
    }
    case ListKind::Labels:
      AddLabelled(grid, 2, 0, "&Vorlix's Label (L = word addresses)",
                  MakeField(sheet, InputField::VorlixLabel, "LabelsInputEdit11", 8));
      AddLabelled(grid, 2, 1, "Yo&ur Label", MakeField(sheet, InputField::UserLabel, "LabelsInputEdit22", 200), 2);
      break;
    default: {
      // The three single-name tabs differ only in this object-name prefix, numbered 1 to 3 from
      // left to right.
      const QString prefix = kind == ListKind::IORegs   ? "IORegsInputEdit"
                             : kind == ListKind::Konsts ? "KonstInputEdit"
                                                        : "OffsetInputEdit";
      const InputField name = FieldsOf(kind).front();
      tab.defaultName = MakeReadOnly(sheet, qPrintable(prefix + "1"));
      AddLabelled(grid, 2, 0, "Default name", tab.defaultName);
      AddLabelled(grid, 2, 1, "&User defined name", MakeField(sheet, name, qPrintable(prefix + "2"), 200));
      tab.nameToBeUsed = MakeReadOnly(sheet, qPrintable(prefix + "3"));
      AddLabelled(grid, 2, 2, "Name to be used", tab.nameToBeUsed);
      if (kind != ListKind::IORegs) break;

      MCUInputEdit1 = new QLineEdit(sheet);
      MCUInputEdit1->setObjectName("MCUInputEdit1");
      connect(MCUInputEdit1, &QLineEdit::textEdited, this,
              [this](const QString& text) { Act([&] { manager_->TypeInputChanged(ToEntry(text)); }); });
      EnterMovesFocus(MCUInputEdit1);
      // The type input completes the names of the MCU table; choosing one
      // brings its settings and register names into the tab.
      QStringList mcuNames;
      for (const std::string_view mcu : mcu::McuNames()) mcuNames << FromEntry(mcu);
      MCUCompleter = new QCompleter(mcuNames, MCUInputEdit1);
      MCUCompleter->setObjectName("MCUCompleter");
      MCUCompleter->setCaseSensitivity(Qt::CaseInsensitive);
      // A match anywhere in a name counts, ignoring case.
      MCUCompleter->setFilterMode(Qt::MatchContains);
      MCUCompleter->setCompletionMode(QCompleter::PopupCompletion);
      MCUInputEdit1->setCompleter(MCUCompleter);
      connect(MCUCompleter, qOverload<const QString&>(&QCompleter::activated), this,
              [this](const QString& name) { Act([&] { ChooseMcu(*manager_, ToEntry(name)); }); });
      AddLabelled(grid, 4, 0, "AVR type", MCUInputEdit1);
      // The two drop-down boxes offer only their own items.
      const auto choice = [&](const char* name, const auto& items, void (PresetsManager::*changed)(int)) {
        auto* box = new QComboBox(sheet);
        box->setObjectName(name);
        for (const char* item : items) box->addItem(item);
        connect(box, &QComboBox::currentIndexChanged, this,
                [this, changed](int position) { Act([&] { (manager_.get()->*changed)(position); }); });
        EnterMovesFocus(box);
        return box;
      };
      MCUInputEdit2 = choice("MCUInputEdit2", EditedDefinitions::kFlashSizes, &PresetsManager::FlashSizeChanged);
      AddLabelled(grid, 4, 1, "Flash siize", MCUInputEdit2);
      MCUInputEdit3 = choice("MCUInputEdit3", EditedDefinitions::kSramStarts, &PresetsManager::SramStartChanged);
      AddLabelled(grid, 4, 2, "SRAM start", MCUInputEdit3);
      nextRow = 7;  // row 6: the Clear MCU names button, last in tab order
      break;
    }
  }
  // Columns share spare width equally; the stretch row keeps the controls at the top.
  grid->setRowStretch(nextRow, 1);
  for (int column = 0; column < 3; ++column) grid->setColumnStretch(column, 1);

  auto* column = new QVBoxLayout;
  row->addLayout(column);
  BuildButtons(kind, sheet, column);
  if (kind == ListKind::IORegs) {
    // Created after the button column, so it comes last in the tab order although it sits in the
    // grid.
    ClearMcuNamesButton = new QPushButton("Clear MCU names", sheet);
    ClearMcuNamesButton->setObjectName("ClearMcuNamesButton");
    connect(ClearMcuNamesButton, &QPushButton::clicked, this, [this] { Act([&] { ClearMcuNames(*manager_); }); });
    grid->addWidget(ClearMcuNamesButton, 6, 0);
  }
  return sheet;
}

QWidget* PresetsWindow::BuildHeaderTab() {
  auto* sheet = new QWidget;
  sheet->setObjectName(NamesOf(ListKind::Header).sheet);
  tabs_[Slot(ListKind::Header)].sheet = sheet;
  auto* row = new QHBoxLayout(sheet);
  auto* grid = new QGridLayout;
  row->addLayout(grid, 1);

  FileHeaderRichEdit = new QPlainTextEdit(sheet);
  FileHeaderRichEdit->setObjectName("FileHeaderRichEdit");
  // The system's fixed-pitch font keeps header columns aligned.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  FileHeaderRichEdit->setFont(font);
  FileHeaderRichEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  FileHeaderRichEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FileHeaderRichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab moves focus instead of inserting a tab character.
  FileHeaderRichEdit->setTabChangesFocus(true);
  FileHeaderRichEdit->setMinimumSize(120, 80);
  // Ignored lets the dialog's fixed size ignore the editor's own size hint; the minimum still
  // applies.
  FileHeaderRichEdit->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  // textChanged fires on every change, including setPlainText, which ShowHeader blocks.
  connect(FileHeaderRichEdit, &QPlainTextEdit::textChanged, this, [this] { HeaderEdited(); });
  AddLabelled(grid, 0, 0, "Yo&ur Disassebly's Header", FileHeaderRichEdit);
  grid->setRowStretch(1, 1);

  auto* column = new QVBoxLayout;
  row->addLayout(column);
  BuildButtons(ListKind::Header, sheet, column);
  return sheet;
}

void PresetsWindow::BuildButtons(ListKind kind, QWidget* sheet, QBoxLayout* column) {
  const TabNames& names = NamesOf(kind);
  TabControls& tab = tabs_[Slot(kind)];
  // Names are built from the table, such as "Add" + "CBlock" + "Button"; each button is stacked in
  // the right-hand column.
  const auto button = [&](const QString& name, const char* caption, auto handler) {
    auto* b = new QPushButton(QString::fromUtf8(caption), sheet);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, handler);
    column->addWidget(b);
    return b;
  };
  if (kind != ListKind::Header) {
    const QString one = names.one;
    tab.add = button("Add" + one + "Button", names.addCaption,
                     [this, kind] { Act([&] { manager_->AddModify(kind); }); });
    tab.disable = button("Disable" + one + "Button", "&Disable",
                         [this, kind] { Act([&] { manager_->DisableEnable(kind); }); });
    tab.remove = button("Delete" + one + "Button", "Delete", [this, kind] { Act([&] { manager_->Delete(kind); }); });
    column->addSpacing(8);
  }
  const QString many = names.many;
  // Save and Load go to the main window's logic, not the manager, but still refresh afterwards
  // through Act.
  tab.save = button("Save" + many + "Button", "&Save list to file",
                    [this, kind] { Act([&] { form_.logic().SaveListClick(kind); }); });
  tab.load = button("Load" + many + "Button", "L&oad list from file",
                    [this, kind] { Act([&] { form_.logic().LoadListClick(kind); }); });
  // The stretch pushes Apply and Close to the bottom of the column.
  column->addStretch(1);
  tab.apply = button("Apply" + many + "Button", "A&pply", [this, kind] { ApplyClick(kind); });
  // Close only hides the window, so its state and manager stay for the next showing.
  tab.close = button("Close" + many + "Button", "Close", [this] { hide(); });
}

// ---------------------------------------------------------------------------
// Showing the state

void PresetsWindow::refreshTab(ListKind kind) {
  if (kind == ListKind::Header) {
    ShowHeader();
    return;
  }
  TabControls& tab = tabs_[Slot(kind)];
  EditedDefinitions& lists = manager_->Lists();
  const EntryList& entries = lists.Working(kind);
  // The list is rebuilt only when the entries differ from the copy last shown, so an edit that
  // leaves the entries alone does not repopulate a long box.
  if (tab.shownEntries != entries) {
    const QSignalBlocker block(tab.selection);
    QStringList items;
    items.reserve(static_cast<qsizetype>(entries.size()));
    for (const std::string& entry : entries) items << FromEntry(entry);
    tab.selection->clear();
    tab.selection->addItems(items);
    tab.shownEntries = entries;
  }
  // Position out of range, for example when nothing is chosen, clears the selection.
  Select(tab.selection, lists.Position(kind));
  for (const InputField f : FieldsOf(kind)) {
    ShowText(field(f), manager_->Text(f), maxLengths_[static_cast<std::size_t>(f)]);
  }
  if (tab.defaultName != nullptr) {
    ShowText(tab.defaultName, manager_->DefaultName(kind));
    ShowText(tab.nameToBeUsed, manager_->NameToBeUsed(kind));
  }
  // The design-time caption keeps its accelerator until the text changes.
  const QString caption = FromEntry(manager_->DisableCaption(kind));
  // Compared without the &, so "&Disable" against "Disable" keeps the accelerator; a new text such
  // as "Enable" replaces it.
  if (QString(tab.disable->text()).remove('&') != caption) tab.disable->setText(caption);

  if (kind == ListKind::IORegs) {
    ShowText(MCUInputEdit1, lists.McuTypeInput);
    Select(MCUInputEdit2, lists.FlashSizePosition());
    Select(MCUInputEdit3, lists.SramStartPosition());
  }
}

void PresetsWindow::refreshAll() {
  // The header editor is shown only when its text is replaced (a load or
  // a clear), so that typing in it never moves its caret.
  for (const TabNames& names : kTabs) {
    // refreshTab on the header would rewrite the editor the user is typing in.
    if (names.kind != ListKind::Header) refreshTab(names.kind);
  }
}

void PresetsWindow::ShowHeader() {
  const QString text = FromEntry(manager_->Lists().HeaderText);
  // Compared in the same form HeaderEdited sends, so the text just typed is not set back.
  if (EditorText(FileHeaderRichEdit) == text) return;
  const QSignalBlocker block(FileHeaderRichEdit);
  FileHeaderRichEdit->setPlainText(text);
  // After a replacement the caret starts at the top.
  FileHeaderRichEdit->moveCursor(QTextCursor::Start);
}

// ---------------------------------------------------------------------------
// The user's actions

void PresetsWindow::Act(const std::function<void()>& action) {
  form_.Guarded(action);
  // Runs even when the action threw, since Guarded catches std::exception, so the controls always
  // show the manager's state.
  refreshAll();
}

void PresetsWindow::FieldEdited(InputField f) {
  QLineEdit* edit = field(f);
  std::optional<FieldEdit> shown;
  // The manager gets the typed text and caret and may return a corrected text; nullopt leaves the
  // field as typed.
  Act([&] { shown = manager_->InputChanged(f, ToEntry(edit->text()), edit->cursorPosition()); });
  if (!shown) return;
  ShowText(edit, shown->text, maxLengths_[static_cast<std::size_t>(f)]);
  if (shown->selectionLength > 0) {
    // A returned selection wins over the caret: the manager can select part of its corrected text,
    // such as a completion.
    edit->setSelection(shown->selectionStart, shown->selectionLength);
  } else {
    edit->setCursorPosition(shown->caret);
  }
}

void PresetsWindow::HeaderEdited() {
  // Each change sends the whole header text.
  Act([&] { manager_->HeaderTextChanged(ToEntry(EditorText(FileHeaderRichEdit))); });
}

void PresetsWindow::ApplyClick(ListKind kind) {
  // Apply receives a callback that lets the main logic re-run when the definitions changed.
  Act([&] { manager_->Apply(kind, [this] { form_.logic().ReRunIfDefsChanged(); }); });
  // Focus returns to the main window after applying.
  form_.activateWindow();
}

bool PresetsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        std::find(enterMovesFocus_.begin(), enterMovesFocus_.end(), watched) != enterMovesFocus_.end()) {
      focusNextChild();
      // Consumed, so the default button is not pressed as well.
      return true;
    }
  }
  // Other events take the dialog's usual filtering.
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// ManagerPrompts

Answer PresetsWindow::Ask(const Question& question) { return AskInMessageBox(this, question); }

// Beeps through the main window's Desktop.
void PresetsWindow::Beep() { form_.beep(); }

void PresetsWindow::Focus(ManagerInput input) {
  // Only the three single-name fields can be focused; any other value does nothing.
  switch (input) {
    case ManagerInput::IORegName: field(InputField::IORegName)->setFocus(); break;
    case ManagerInput::KonstName: field(InputField::KonstName)->setFocus(); break;
    case ManagerInput::OffsetName: field(InputField::OffsetName)->setFocus(); break;
  }
}

}  // namespace vorlix
