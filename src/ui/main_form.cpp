/*
 * Hosts the listing view, the status panel, the menus and the hand-off timer, and serves as the
 * Desktop through which the MainWindow logic held in logic_ sees the screen. User actions such as
 * menu items, timer ticks, find requests, help toggles, drops and close queries go to logic_
 * through Guarded, which shows any std::exception in an error box. The logic calls back through
 * the Desktop overrides to ask questions, run file dialogs, replace the view's text and set the
 * title, status and menu state. Window place, option checkboxes and recent files live in
 * QSettings. The constructor builds every widget and the workbench before FormCreate runs with the
 * command line.
 */
#include "ui/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QUrl>
#include <exception>

#include "ui/about_form.h"
#include "ui/dialog_filter.h"
#include "ui/find_dialog.h"
#include "ui/help_form.h"
#include "ui/listing_view.h"
#include "ui/recent_files.h"
#include "ui/window_geometry.h"
#include "ui/workbench_view.h"

namespace vorlix {

namespace {

// Messages, captions and file names: the system's 8-bit text, which is
// UTF-8 on this platform.
QString FromSystem(std::string_view text) {
  // The length is passed explicitly because a string_view need not end in a null byte.
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToSystem(const QString& text) { return text.toLocal8Bit().toStdString(); }

// Turns CRLF into LF and drops trailing line ends so the box shows no blank last line;
// "Saved.\r\n\r\n" becomes "Saved.\n\n" and then "Saved.".
QString MessageText(const std::string& text) {
  QString result = FromSystem(text);
  result.replace("\r\n", "\n");
  while (result.endsWith('\n')) result.chop(1);
  return result;
}

// Ok, and any value not listed, becomes QMessageBox::Ok.
QMessageBox::StandardButton QtButton(Answer answer) {
  switch (answer) {
    case Answer::Yes: return QMessageBox::Yes;
    case Answer::No: return QMessageBox::No;
    case Answer::Cancel: return QMessageBox::Cancel;
    case Answer::Ok: break;
  }
  return QMessageBox::Ok;
}

// Error maps to Critical and Exclamation to Warning; None, or any unlisted value, gives no icon.
QMessageBox::Icon QtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Exclamation: return QMessageBox::Warning;
    case MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

// The first local file of a drag, if it carries any.
QString FirstLocalFile(const QMimeData* data) {
  // An empty string means nothing to open; callers test isEmpty. Only the first local URL counts,
  // and any further files in the same drag are ignored.
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return {};
}

}  // namespace

// A twip is 1/1440 inch, so 720 twips at 96 dpi give 720 * 96 / 1440 = 48 pixels.
double TwipsToPixels(int twips, double dotsPerInch) { return twips * dotsPerInch / 1440.0; }

MainForm::MainForm(EditedDefinitions& definitions, DisassemblyService& service)
    : QMainWindow(nullptr), logic_(*this, definitions, service) {
  setObjectName("TMainForm");

  MainEditor = new ListingView(this);
  MainEditor->setObjectName("MainEditor");
  setCentralWidget(MainEditor);

  StatusPanel0 = new QLabel(this);
  StatusPanel0->setObjectName("StatusBar1Panel0");
  // The panel takes the whole width of the status bar, so that the MCU and
  // the warnings after the line count show; the window's width does not
  // follow the text.
  StatusPanel0->setMinimumWidth(200);
  StatusPanel0->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusBar()->setObjectName("StatusBar1");
  // Stretch factor 1 hands the label all the spare width of the bar.
  statusBar()->addWidget(StatusPanel0, 1);

  findDialog_ = new FindDialog(this);
  // The find dialog is non-modal, so each search request arrives on its own and passes through
  // Guarded like a menu command.
  findDialog_->onFind = [this](const FindOptions& options) { Guarded([&] { logic_.FindDialog1Find(options); }); };

  BuildMenus();

  Timer1.setObjectName("Timer1");
  // Only configured here; it runs once startTimer1 or setTimerEnabled(true) starts it, and each
  // timeout calls Timer1Timer.
  Timer1.setInterval(kTimerIntervalMs);
  connect(&Timer1, &QTimer::timeout, this, [this] { Guarded([&] { logic_.Timer1Timer(); }); });

  PlaceWindow();
  // Created after the window is placed; SaveWindowPlace also saves its state, so it must exist
  // before any close is accepted.
  workbench_ = new WorkbenchView(*this);

  // The argument vector is built by a lambda called on the spot, so FormCreate receives a finished
  // list.
  logic_.FormCreate([] {
    std::vector<std::string> args;
    const QStringList arguments = QCoreApplication::arguments();
    // The program's own file, not argv[0] as typed: the settings file and
    // the help documents lie beside it.
    args.push_back(ToSystem(QCoreApplication::applicationFilePath()));
    // Starts at 1 because index 0 is replaced by the program's own path pushed above.
    for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(ToSystem(arguments[i]));
    return args;
  }());
}

MainForm::~MainForm() = default;

void MainForm::setHelpForm(HelpForm* form) {
  // Held in a QPointer, so if the help form is destroyed helpForm_ becomes null and the help
  // methods below do nothing; form itself must not be null here.
  helpForm_ = form;
  form->onFormShow = [this] { Guarded([&] { logic_.HelpFormShow(); }); };
  form->onToggle = [this] { Guarded([&] { logic_.HelpButton2Click(); }); };
}

QAction* MainForm::AddItem(QMenu* menu, const char* name, const char* caption, const QKeySequence& shortcut,
                           std::function<void()> handler) {
  QAction* action = menu->addAction(QString::fromUtf8(caption));
  action->setObjectName(name);
  // An empty key sequence leaves the item without a shortcut.
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  // The handler is moved into the connection and runs through Guarded; the returned action lets
  // callers keep items such as Save for setMenuEnabled.
  connect(action, &QAction::triggered, this, [this, handler = std::move(handler)] { Guarded(handler); });
  return action;
}

// The place of the previous run, or 758 by 594 centred; either way inside
// the screen's available area at the current scale.
void MainForm::PlaceWindow() {
  const QSize startSize(758, 594);
  const QSettings settings;
  const QPoint pos = settings.value("MainWindow/pos").toPoint();
  const QSize size = settings.value("MainWindow/size").toSize();
  // A saved place counts only with a stored position and a valid, non-empty size; otherwise the
  // window is centred at the start size.
  const bool restored = settings.contains("MainWindow/pos") && size.isValid() && !size.isEmpty();
  // A saved position that lies on no current screen gives null and falls back to the primary
  // screen.
  const QScreen* screen = restored ? QGuiApplication::screenAt(pos) : nullptr;
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  // With no screen at all, only the size is set and the position is left to the system.
  if (screen == nullptr) {
    resize(startSize);
    return;
  }
  const QRect area = screen->availableGeometry();
  const QRect place = restored ? FitIntoArea(QRect(pos, size), area) : CentredInArea(startSize, area);
  resize(place.size());
  move(place.topLeft());
}

void MainForm::SaveWindowPlace() {
  // Called from closeEvent only after the close was accepted, so a refused close stores nothing.
  QSettings settings;
  settings.setValue("MainWindow/pos", pos());
  settings.setValue("MainWindow/size", size());
  workbench_->SaveState();
}

void MainForm::BuildMenus() {
  // Handlers capture this reference to logic_, a member, so they stay valid as long as the window
  // lives.
  MainWindow& w = logic_;
  MenuFile1 = menuBar()->addMenu("  &File  ");
  MenuFile1->setObjectName("MenuFile1");
  AddItem(MenuFile1, "OpenforAVRstudio1", "&Open for Atmel", QKeySequence(Qt::CTRL | Qt::Key_O),
          [&w] { w.OpenforAVRstudio1Click(); });
  AddItem(MenuFile1, "OpenforGNU1", "Open for &GNU", QKeySequence(Qt::CTRL | Qt::Key_G),
          [&w] { w.OpenforGNU1Click(); });
  AddItem(MenuFile1, "OpenforIAR1", "Open for IA&R", QKeySequence(Qt::CTRL | Qt::Key_I),
          [&w] { w.OpenforIAR1Click(); });
  AddItem(MenuFile1, "OpenforICCAVR1", "O&pen for ICCAVR", QKeySequence(Qt::CTRL | Qt::Key_Q),
          [&w] { w.OpenforICCAVR1Click(); });
  AddItem(MenuFile1, "OpenforICCtiny1", "Open for ICC&tiny", QKeySequence(Qt::CTRL | Qt::Key_T),
          [&w] { w.OpenforICCtiny1Click(); });
  MenuFile1Recent1 = MenuFile1->addMenu("Recent files");
  MenuFile1Recent1->setObjectName("MenuFile1Recent1");
  MenuFile1Recent1->menuAction()->setObjectName("MenuFile1Recent1Item");
  // The recent list is rebuilt each time File opens, so files deleted since the last fill drop
  // out.
  connect(MenuFile1, &QMenu::aboutToShow, this, [this] { FillRecentMenu(); });
  // One fill at build time so the submenu's enabled state is right before File is first opened.
  FillRecentMenu();
  MenuFile1->addSeparator()->setObjectName("N3");
  MenuFile1Save1 = AddItem(MenuFile1, "MenuFile1Save1", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S),
          [&w] { w.MenuFile1Save1Click(); });
  MenuFile1SaveAs1 = AddItem(MenuFile1, "MenuFile1SaveAs1", "Save &as ...", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S),
          [&w] { w.MenuFile1SaveAs1Click(); });
  MenuFile1->addSeparator()->setObjectName("N2");
  AddItem(MenuFile1, "MenuFile1NewDefs1", "Clear user defs", {}, [&w] { w.MenuFile1NewDefs1Click(); });
  AddItem(MenuFile1, "MenuFile1LoadDefs", "Load user defs", {}, [&w] { w.LoadDefinesClick(); });
  AddItem(MenuFile1, "MenuFile1SaveDefs", "Save user defs", {}, [&w] { w.SaveDefinesClick(); });
  AddItem(MenuFile1, "MenuFile1SaveRunDefs", "Save defs of this run", {}, [&w] { w.SaveRunDefinitionsClick(); });
  AddItem(MenuFile1, "MenuFile1Analyse1", "Analyse", {}, [&w] { w.AnalyseClick(); });
  MenuFile1->addSeparator()->setObjectName("N1");
  AddItem(MenuFile1, "MenuFile1Exit1", "&Exit", QKeySequence(Qt::ALT | Qt::Key_F4),
          [&w] { w.MenuFile1Exit1Click(); });

  MenuSearch1 = menuBar()->addMenu("  Search  ");
  MenuSearch1->setObjectName("MenuSearch1");
  AddItem(MenuSearch1, "MenuSearchFind1", "&Find", QKeySequence(Qt::CTRL | Qt::Key_F),
          [&w] { w.MenuSearchFind1Click(); });
  // Find and Next call the same handler, so F3 takes the same path as Ctrl+F.
  AddItem(MenuSearch1, "MenuSearchNext1", "&Next", QKeySequence(Qt::Key_F3), [&w] { w.MenuSearchFind1Click(); });

  // Run options, remembered from one session to the next.
  MenuOptions1 = menuBar()->addMenu("  &Options  ");
  MenuOptions1->setObjectName("MenuOptions1");
  // A checkable item whose state is kept under `key`: the logic starts
  // with the kept state in `field` and hears each change through `click`.
  const auto addOption = [this](const char* name, const char* text, const char* key, bool& field,
                                void (MainWindow::*click)(bool)) {
    QAction* item = MenuOptions1->addAction(text);
    item->setObjectName(name);
    item->setCheckable(true);
    // The stored state is applied before the toggled connection exists, so this first setChecked
    // never reaches the logic; an unknown key reads as unchecked.
    item->setChecked(QSettings().value(key, false).toBool());
    // field is a reference into logic_, so the logic starts with the stored state without a click.
    field = item->isChecked();
    connect(item, &QAction::toggled, this, [this, key, click](bool on) {
      // The setting is written before the logic runs, so it is kept even if the logic's handler
      // throws.
      QSettings().setValue(key, on);
      Guarded([&] { (logic_.*click)(on); });
    });
    return item;
  };
  MenuOptions1McuNames1 = addOption("MenuOptions1McuNames1", "&MCU names from the AVR type", kMcuNamesKey,
                                    w.McuNamesFromType, &MainWindow::McuNamesFromTypeClick);
  MenuOptions1Relocatable1 = addOption("MenuOptions1Relocatable1", "&Relocatable listing (addresses as labels)",
                                       kRelocatableKey, w.Relocatable, &MainWindow::RelocatableClick);
  // Readable forms for a reader; the default listing stays as files and
  // tools expect it.
  MenuOptions1->addSeparator()->setObjectName("N4");
  MenuOptions1PlainNumbers1 = addOption("MenuOptions1PlainNumbers1", "&Plain numbers", kPlainNumbersKey,
                                        w.ReadableForm.plainNumbers, &MainWindow::PlainNumbersClick);
  MenuOptions1LineAddresses1 = addOption("MenuOptions1LineAddresses1", "Line &addresses", kLineAddressesKey,
                                         w.ReadableForm.addresses, &MainWindow::LineAddressesClick);
  MenuOptions1LfLineEnds1 = addOption("MenuOptions1LfLineEnds1", "&LF line ends", kLfLineEndsKey,
                                      w.ReadableForm.lfLineEnds, &MainWindow::LfLineEndsClick);

  // The top-level item itself is the command.
  MenuPresets1 = menuBar()->addAction("  Disas &Settings  ");
  MenuPresets1->setObjectName("MenuPresets1");
  connect(MenuPresets1, &QAction::triggered, this, [this] { Guarded([&] { logic_.PresetsClick(); }); });

  MenuHelp1 = menuBar()->addMenu("  &Help  ");
  MenuHelp1->setObjectName("MenuHelp1");
  AddItem(MenuHelp1, "MenuHelp1Help1", "&Docs", QKeySequence(Qt::Key_F1), [&w] { w.MenuHelp1Help1Click(); });
  AddItem(MenuHelp1, "MenuHelp1Info1", "&About", {}, [&w] { w.MenuHelp1Info1Click(); });
}

void MainForm::Guarded(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    // Only std::exception is caught; its message is turned from system text and shown modally over
    // the main window.
    QMessageBox::critical(this, "Error", FromSystem(error.what()));
  }
}

// One item per recent hex file that still exists; choosing one opens it as
// a dropped file would be.
void MainForm::FillRecentMenu() {
  MenuFile1Recent1->clear();
  const QStringList files = ExistingFiles(QSettings().value(kRecentFilesKey).toStringList());
  for (qsizetype i = 0; i < files.size(); ++i) {
    const QString file = files[i];
    // RecentFileCaption gets the position as well as the path; object names count from 1.
    QAction* action = MenuFile1Recent1->addAction(RecentFileCaption(i, file));
    action->setObjectName(QString("MenuFile1Recent%1").arg(i + 1));
    action->setStatusTip(file);
    // file is captured by value, so each item opens its own path, through the same WMDropFiles
    // entry a drop uses.
    connect(action, &QAction::triggered, this, [this, file] { Guarded([&] { logic_.WMDropFiles({ToSystem(file)}); }); });
  }
  // With no existing file left, the submenu item is disabled rather than shown empty.
  MenuFile1Recent1->menuAction()->setEnabled(!files.isEmpty());
}

QString MainForm::statusText() const { return StatusPanel0->text(); }

// ---------------------------------------------------------------------------
// Desktop

Answer MainForm::ask(const Question& q) { return AskInMessageBox(this, q); }

Answer AskInMessageBox(QWidget* parent, const Question& q) {
  QMessageBox box(QtIcon(q.icon), FromSystem(q.caption), MessageText(q.text), QMessageBox::NoButton, parent);
  switch (q.buttons) {
    case ButtonSet::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      // Escape answers Ok, No or Cancel according to the button set.
      box.setEscapeButton(QMessageBox::Ok);
      break;
    case ButtonSet::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setEscapeButton(QMessageBox::No);
      break;
    case ButtonSet::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
  }
  box.setDefaultButton(QtButton(q.defaultAnswer));
  // Any result other than Yes, No or Cancel reads as Ok.
  switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    default: return Answer::Ok;
  }
}

std::optional<std::string> MainForm::RunFileDialog(const FileDialog& d, bool save) {
  // Builds the Qt filter entries and the index to preselect from the logic's filter pairs and
  // proposed name.
  const QtDialogFilter filter = QtFilterFromPairs(d.filter, d.fileName);
  QFileDialog dialog(this, save ? "Save As" : "Open");
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // Qt's overwrite confirmation stays on for Save.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog.setNameFilters(filter.entries);
  // An index past the entries leaves Qt's own first filter selected.
  if (filter.selected < filter.entries.size()) dialog.selectNameFilter(filter.entries[filter.selected]);
  if (!d.initialDir.empty()) dialog.setDirectory(FromSystem(d.initialDir));
  // A wildcard only chooses the filter; a real name is proposed.
  if (!d.fileName.empty() && d.fileName.find_first_of("*?") == std::string::npos) {
    dialog.selectFile(FromSystem(d.fileName));
  }
  // Cancel, or an accept with no file, gives nullopt; otherwise the first chosen path is returned
  // as system text.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return ToSystem(dialog.selectedFiles().front());
}

std::optional<std::string> MainForm::openFile(const FileDialog& d) { return RunFileDialog(d, false); }

std::optional<std::string> MainForm::saveFile(const FileDialog& d) { return RunFileDialog(d, true); }

void MainForm::beep() { QApplication::beep(); }

void MainForm::setTitle(const std::string& title) { setWindowTitle(FromSystem(title)); }

void MainForm::setStatusText(const std::string& text) {
  StatusPanel0->setText(FromSystem(text));
  // The tooltip shows the whole text when the panel cuts it off.
  StatusPanel0->setToolTip(StatusPanel0->text());
  // repaint paints at once rather than queueing, so the status shows even while the caller keeps
  // the event loop busy.
  statusBar()->repaint();
}

void MainForm::setMenuEnabled(MenuItem item, bool enabled) {
  switch (item) {
    // The whole Search menu is switched through its menu action.
    case MenuItem::Search: MenuSearch1->menuAction()->setEnabled(enabled); break;
    case MenuItem::Presets: MenuPresets1->setEnabled(enabled); break;
    // Save and Save as are always enabled and disabled together.
    case MenuItem::Save:
      MenuFile1Save1->setEnabled(enabled);
      MenuFile1SaveAs1->setEnabled(enabled);
      break;
  }
}

void MainForm::setAcceptDrops(bool accept) { QMainWindow::setAcceptDrops(accept); }

void MainForm::setTimerEnabled(bool enabled) {
  if (enabled) {
    // start() on a running timer restarts its interval.
    Timer1.start();
  } else {
    Timer1.stop();
  }
}

ScreenPoint MainForm::windowPosition() {
  // frameGeometry includes the window frame, so this is the outer top-left corner.
  const QPoint corner = frameGeometry().topLeft();
  return ScreenPoint{corner.x(), corner.y()};
}

void MainForm::closeMainWindow() { close(); }

void MainForm::loadView(std::string text) {
  // Only a view that already has a syntax, that is a shown listing, is kept for restoring; a plain
  // text being replaced leaves previous_ as it was.
  if (const ListingSyntax* syntax = MainEditor->syntax(); syntax != nullptr) {
    // Moved, not copied: the view shows the new text from here on.
    previous_ = ShownListing{{}, syntax->dialect(), MainEditor->isModified(), MainEditor->firstVisibleLine(),
                             MainEditor->caret()};
    previous_->text = MainEditor->takeText();
  }
  // The workbench hears of the change before the old text is gone from the view.
  workbench_->logic().TextChanged();
  workbench_->TextReplaced();
  // Coloured once a run says the text is its listing (listingShown).
  MainEditor->setSyntax(std::nullopt);
  MainEditor->setText(std::move(text));
  // Newly loaded text counts as modified until the logic says otherwise.
  MainEditor->setModified(true);
  // The work that follows blocks the message loop: show the text now.
  MainEditor->viewport()->repaint();
}

const std::string& MainForm::viewText() { return MainEditor->text(); }

std::int64_t MainForm::viewLineCount() { return MainEditor->lineCount(); }

bool MainForm::viewModified() { return MainEditor->isModified(); }

void MainForm::setViewModified(bool modified) { MainEditor->setModified(modified); }

TextRange MainForm::viewSelection() {
  // End minus start gives the length: a selection from 10 to 25 becomes {10, 15}.
  return TextRange{MainEditor->selectionStart(), MainEditor->selectionEnd() - MainEditor->selectionStart()};
}

void MainForm::selectInView(TextRange range) {
  // The inverse of viewSelection; focus moves to the view so the selection shows.
  MainEditor->select(range.start, range.start + range.length);
  MainEditor->setFocus();
}

void MainForm::setViewTabStops(const std::vector<int>& twips) {
  if (twips == tabStopTwips_) return;  // measuring a long listing again costs
  tabStopTwips_ = twips;
  // Uses the view's own logical dpi so stops match the font it paints with.
  const double dpi = MainEditor->logicalDpiX();
  std::vector<double> stops;
  for (const int stop : twips) stops.push_back(TwipsToPixels(stop, dpi));
  // Past the last stop, tabs keep the same spacing.
  MainEditor->setTabStops(std::move(stops), twips.empty() ? 80.0 : TwipsToPixels(twips.front(), dpi));
}

void MainForm::listingShown(const std::string& hexFileName) {
  // The run showed its own listing, so the kept one is no longer needed for a restore.
  previous_.reset();
  // The listing is now coloured in the dialect the logic ran with.
  MainEditor->setSyntax(logic_.Dialect);
  workbench_->ListingShown(hexFileName);
  QSettings settings;
  settings.setValue(kRecentFilesKey,
                    WithRecentFile(settings.value(kRecentFilesKey).toStringList(), FromSystem(hexFileName)));
  FillRecentMenu();
}

void MainForm::showFindDialog(ScreenPoint at) {
  // Placed at the point the logic computed; show on a visible dialog only raises it.
  findDialog_->move(at.x, at.y);
  findDialog_->show();
  findDialog_->raise();
  findDialog_->activateWindow();
}

void MainForm::showAbout(const AboutTexts& texts) {
  // Nothing happens when no about form was set or it was destroyed; exec makes it modal.
  if (!aboutForm_) return;
  aboutForm_->setTexts(texts);
  aboutForm_->exec();
}

void MainForm::showHelpWindow() {
  if (!helpForm_) return;
  helpForm_->show();
  helpForm_->raise();
  helpForm_->activateWindow();
}

// False when there is no help form.
bool MainForm::helpWindowVisible() { return helpForm_ && helpForm_->isVisible(); }

void MainForm::setHelpCaption(const std::string& caption) {
  if (helpForm_) helpForm_->setWindowTitle(FromSystem(caption));
}

void MainForm::setHelpToggleCaption(const std::string& caption) {
  if (helpForm_) helpForm_->setToggleCaption(FromSystem(caption));
}

void MainForm::showHelpDocument(const RtfDocument& document) {
  if (helpForm_) helpForm_->showDocument(document);
}

void MainForm::showPresetsManager(ScreenPoint at, const std::string& caption) {
  // Without a presets window set, or once it is destroyed, the request is ignored.
  if (!presetsWindow_) return;
  presetsWindow_->move(at.x, at.y);
  presetsWindow_->setWindowTitle(FromSystem(caption));
  presetsWindow_->show();
  presetsWindow_->raise();
  presetsWindow_->activateWindow();
}

// ---------------------------------------------------------------------------
// Events

void MainForm::closeEvent(QCloseEvent* event) {
  bool canClose = true;
  // canClose starts true; if the query throws, the error is shown and canClose keeps its last
  // value.
  Guarded([&] { logic_.FormCloseQuery(canClose); });
  if (!canClose) {
    event->ignore();
    return;
  }
  event->accept();
  SaveWindowPlace();
  // The program ends with its main window, whatever else is open.
  QCoreApplication::quit();
}

void MainForm::dragEnterEvent(QDragEnterEvent* event) {
  // A drag is taken only while the logic accepts drops and it carries a local file; otherwise it
  // is left unaccepted.
  if (logic_.AcceptingDrops && !FirstLocalFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// The same test is repeated on each move so the cursor keeps showing whether a drop would be
// taken.
void MainForm::dragMoveEvent(QDragMoveEvent* event) {
  if (logic_.AcceptingDrops && !FirstLocalFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainForm::dropEvent(QDropEvent* event) {
  // Qt delivers a drop only after enter or move accepted it, so the file test here guards against
  // a drag without one.
  const QString file = FirstLocalFile(event->mimeData());
  if (file.isEmpty()) return;
  event->acceptProposedAction();
  // The logic receives a one-element list holding the first local file.
  Guarded([&] { logic_.WMDropFiles({ToSystem(file)}); });
}

}  // namespace vorlix
