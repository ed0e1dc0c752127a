/*
 * Drives the desktop front end: start-up and the command line, dropped files and the timer that
 * opens them, the open-and-disassemble sequence, saving, search, help, and the commands on the
 * seven definition lists. OpenAndDisassemble is the central path: it refuses drops, may offer to
 * save, asks for a file when none is named, calls MeasureAndAllocate to read and load the input
 * and derive the file names, then RunEngine to form the listing in memory, and restores the
 * earlier listing when a re-run is cancelled. The kRows table links each list kind to the member
 * that holds its file name, so one loop keeps all seven files in step.
 */
#include "app/main_window.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>

#include "app/shell_files.h"
#include "input/input_definitions.h"
#include "app/version/version.h"
#include "common/error.h"
#include "common/file_error.h"
#include "common/text_file.h"
#include "engine/settings.h"
#include "definitions/definition_save.h"
#include "mcu/run_mcu.h"

namespace vorlix {

namespace {

// Each row pairs a list kind with a pointer to the MainWindow member that holds its file name,
// plus the dialog filter and the save question; loops over this table clear, set, load, save and
// check every list in this order, and RowOf needs every kind it is asked for to have a row.
const std::array<DefinitionFileRow, 7> kRows = {{
    {ListKind::CBlocks, &MainWindow::CBlocksFileName,
     "Const Blocks files (*.vrlx_cbl)|*.vrlx_cbl|All files (*.*)|*.*", "Save Const Blocks as \"%s\"?"},
    {ListKind::QuickDWs, &MainWindow::QuickDWsFileName,
     "Quick DWs files (*.vrlx_qdw)|*.vrlx_qdw|All files (*.*)|*.*", "Save Quick DWs as \"%s\"?"},
    {ListKind::Header, &MainWindow::HeaderFileName,
     "Header text files (*.vrlx_hdr)|*.vrlx_hdr|All files (*.*)|*.*", "Save Header Text as \"%s\"?"},
    {ListKind::Labels, &MainWindow::LabelsFileName,
     "Label files (*.vrlx_lbl)|*.vrlx_lbl|All files (*.*)|*.*", "Save Labels as \"%s\"?"},
    {ListKind::IORegs, &MainWindow::IORegsFileName,
     "IO registers files (*.vrlx_ior)|*.vrlx_ior|All files (*.*)|*.*", "Save IO Registers as \"%s\"?"},
    {ListKind::Konsts, &MainWindow::KonstsFileName,
     "k constants files (*.vrlx_kon)|*.vrlx_kon|All files (*.*)|*.*", "Save K constants as \"%s\"?"},
    {ListKind::Offsets, &MainWindow::OffsetsFileName,
     "LDD/STD offsets files (*.vrlx_off)|*.vrlx_off|All files (*.*)|*.*",
     "Save LDD/STD Offsets as \"%s\"?"},
}};

constexpr std::string_view kLeavingCaption = "Leaving Vorlix";

std::string Replace(std::string_view format, std::string_view value) {
  std::string text(format);
  // Only the first "%s" is replaced; a format without one comes back unchanged.
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// A name with '*' or '?' cannot be written to and is sent back to the Save as dialog.
bool HasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

Question ErrorDialog(std::string text, ButtonSet buttons) {
  // An Ok-only dialog defaults to Ok; any other button set defaults to Yes.
  return Question{Question::Kind::ErrorDialog, "Error", std::move(text), buttons, MessageIcon::Error,
                  buttons == ButtonSet::Ok ? Answer::Ok : Answer::Yes};
}

Question ConfirmDialog(std::string text) {
  return Question{Question::Kind::ConfirmDialog, "Confirm", std::move(text), ButtonSet::YesNo,
                  MessageIcon::Question, Answer::Yes};
}

// What a message of the input seam says to a desktop user: without the
// command line's options (a part in parentheses that names one).
std::string DesktopWording(std::string text) {
  std::size_t open = text.find(" (");
  while (open != std::string::npos) {
    const std::size_t close = text.find(')', open);
    if (close == std::string::npos) break;
    if (text.find("--", open) < close) {
      // After the erase, `open` already points at what followed the removed part, so the next
      // search starts there.
      text.erase(open, close + 1 - open);
    } else {
      open = close;
    }
    open = text.find(" (", open);
  }
  return text;
}

// The folder of the help documents: beside the program, or where an
// installation puts them (PREFIX/share/vorlix beside PREFIX/bin).
std::string HelpDocumentDirectory(const std::string& programPath) {
  const std::string beside = DirectoryPart(programPath);
  // The program's own folder wins whenever it holds the help document.
  if (FileExists(beside + std::string(kHelpDocumentName))) return beside;
  const std::string installed =
      (std::filesystem::path(beside) / ".." / "share" / "vorlix" / "").lexically_normal().string();
  // With no program folder the installed path is not tried.
  if (!beside.empty() && FileExists(installed + std::string(kHelpDocumentName))) return installed;
  // When neither folder holds the document the program's folder is returned, and the help window
  // then reports the file as missing.
  return beside;
}

}  // namespace

std::string_view ListingExtension(vorlix::Dialect dialect) {
  switch (dialect) {
    case dialectIccAvr: return kOpenForIccAvr.outputExt;
    case dialectIccTiny: return kOpenForIccTiny.outputExt;
    case dialectIar: return kOpenForIar.outputExt;
    case dialectGnu: return kOpenForGnu.outputExt;
    // The Atmel dialect, and any dialect not listed, uses the Atmel extension.
    default: return kOpenForAtmel.outputExt;
  }
}

MainWindow::MainWindow(Desktop& desktop, EditedDefinitions& definitions, DisassemblyService& service)
    : desktop_(desktop), definitions_(definitions), service_(service) {}

const std::array<DefinitionFileRow, 7>& MainWindow::DefinitionFileRows() const { return kRows; }

const DefinitionFileRow& MainWindow::RowOf(ListKind kind) const {
  // The result is dereferenced without a check, so `kind` must have a row in kRows.
  return *std::find_if(kRows.begin(), kRows.end(), [kind](const auto& row) { return row.kind == kind; });
}

// ---------------------------------------------------------------------------
// Start-up, command line, drops, timer

void MainWindow::FormCreate(const std::vector<std::string>& args) {
  // The two leading blanks are part of the caption that SetTitleFileName extends.
  Caption = "  " + std::string(kMainCaption);
  desktop_.setTitle(Caption);
  service_.Release();

  auto arg = [&](size_t i) { return i < args.size() ? args[i] : std::string(); };
  const std::string a1 = arg(1);
  // Both "-switch file" and "file -switch" orders are read; a lone "-" is taken as a path.
  if (a1.size() >= 2 && a1[0] == '-') {
    DialectSwitch = a1;
    // When ToLongFileName gives no value, PendingPath stays empty and the timer's open shows the
    // Open dialog.
    PendingPath = ToLongFileName(arg(2));
  } else {
    PendingPath = ToLongFileName(a1);
    DialectSwitch = arg(2);
  }
  // The start always hands over: the file named, or the Open dialog.
  HasPendingPath = true;

  HexFileName.clear();
  ListingFileName.clear();
  // Through each row's member pointer the seven list file names are cleared.
  for (const auto& row : kRows) (this->*row.ownFileName).clear();
  OutputExt = "asm";

  ProgramPath = ToLongFileName(arg(0)).value_or(std::string());
  // The settings file is found from the program's path, so it depends on how the program was
  // started.
  SettingsFileName = SettingsFileNameFor(ProgramPath);

  desktop_.setMenuEnabled(MenuItem::Search, false);
  desktop_.setMenuEnabled(MenuItem::Presets, false);
  desktop_.setMenuEnabled(MenuItem::Save, false);  // nothing to save yet
  StartAcceptingDrops();
  // The dialect is taken from the command-line switch before any file is opened.
  Dialect = DialectFromSwitch(DialectSwitch);
  PrepareTabStops();
  // FreshOpen makes the first open offer the input's definition files.
  FreshOpen = true;
}

void MainWindow::OpenFor(const OpenForCommand& command) {
  // Clearing HexFileName makes OpenAndDisassemble show the Open dialog with the new extension and
  // dialect.
  OutputExt = command.outputExt;
  DialectSwitch = command.dialectSwitch;
  HexFileName.clear();
  OpenAndDisassemble();
}

void MainWindow::MenuFile1Exit1Click() { desktop_.closeMainWindow(); }

void MainWindow::StartAcceptingDrops() {
  desktop_.setAcceptDrops(true);
  AcceptingDrops = true;
}

void MainWindow::StopAcceptingDrops() {
  AcceptingDrops = false;
  desktop_.setAcceptDrops(false);
}

void MainWindow::WMDropFiles(const std::vector<std::string>& files) {
  // The desktop delivers no drops during a run; a late one is refused too.
  if (!AcceptingDrops || files.empty()) return;
  // The drop takes the dialect shown now; it is kept for the timer only when that dialect maps to
  // a switch.
  DialectSwitch = SwitchFromDialect(Dialect);
  if (!DialectSwitch.empty()) {
    PendingPath = files.front();
    HasPendingPath = true;
  }
}

void MainWindow::Timer1Timer() {
  // The timer does nothing while drops are refused (a run is on) or while an open it started is
  // still going; it turns itself off first so a timer event during that open cannot start a second
  // one.
  if (!AcceptingDrops || !Timer1Enabled) return;
  Timer1Enabled = false;
  desktop_.setTimerEnabled(false);
  if (HasPendingPath) {
    // An unset PendingPath leaves HexFileName empty, so OpenAndDisassemble asks for a file.
    HexFileName = PendingPath.value_or(std::string());
    HasPendingPath = false;
    PendingPath.reset();
    // A dropped or named file is a fresh open, so its definition files are offered.
    FreshOpen = true;
    OpenAndDisassemble();
  }
  Timer1Enabled = true;
  desktop_.setTimerEnabled(true);
}

void MainWindow::PrepareTabStops() {
  TabStopFormat.clear();
  // 32 stops at every 960 units: 960, 1920, up to 30720.
  for (int i = 1; i <= 32; ++i) TabStopFormat.push_back(i * 960);
}

void MainWindow::ApplyTabStops() {
  desktop_.setViewTabStops(TabStopFormat);
  // The caret is put back at the start of the listing.
  desktop_.selectInView(TextRange{0, 0});
}

// ---------------------------------------------------------------------------
// Open and disassemble

void MainWindow::OpenAndDisassemble() {
  // Drops stay refused through the whole open, its dialogs included, and are accepted again at the
  // end, also after a FileError or bad_alloc is caught.
  StopAcceptingDrops();
  bool canClose = false;
  // A remake for a change made in the listing skips the save question.
  if (!remaking_) FormCloseQuery(canClose);
  try {
    bool runReady = false;
    // With no input named, the user picks one; the list file names are cleared so none of the
    // earlier input's stays.
    if (HexFileName.empty()) {
      desktop_.setMenuEnabled(MenuItem::Search, false);
      desktop_.setMenuEnabled(MenuItem::Presets, false);
      for (const auto& row : kRows) (this->*row.ownFileName).clear();
      const auto chosen = desktop_.openFile(FileDialog{std::string(kHexFilter), LastHexDir, "*.hex"});
      // A cancelled dialog leaves HexFileName empty and no run starts.
      if (chosen && !chosen->empty()) {
        HexFileName = *chosen;
        FreshOpen = true;
      }
    }
    // A re-run of the input shown that the user cancels leaves its listing.
    const bool rerun = !FreshOpen && !ListingFileName.empty();
    // The earlier listing name and run definitions are moved aside and cleared, so a failed run
    // leaves neither; EndCancelledRun gives them back when a re-run is cancelled.
    std::string keptListingName = std::move(ListingFileName);
    std::optional<DefinitionLists> keptDefinitions = std::move(LastRunDefinitions);
    ListingFileName.clear();
    LastRunDefinitions.reset();
    RunCancelled = false;
    // A false result from MeasureAndAllocate means the load failed and has already been reported.
    if (!HexFileName.empty()) runReady = MeasureAndAllocate();
    if (runReady) RunEngine();
    // A cancelled re-run keeps the listing shown before; a cancelled first run leaves an empty
    // view.
    if (RunCancelled) EndCancelledRun(rerun, std::move(keptListingName), std::move(keptDefinitions));
  } catch (const FileError& error) {
    // The view is emptied and Save and Search are disabled before the error is shown.
    ClearFailedOpen();
    ShowFileError(error);
  } catch (const std::bad_alloc&) {
    ClearFailedOpen();
    desktop_.ask(ErrorDialog(kOutOfMemoryText, ButtonSet::Ok));
  }
  // The service is released after every open, whatever its outcome.
  service_.Release();
  StartAcceptingDrops();
}

void MainWindow::SetTitleFileName(const std::string& fileName) {
  // This makes sure two blanks stand before the bracket, then drops any earlier "[...]": "  Vorlix
  // [a.hex]" becomes "  Vorlix  [b.hex]" when b.hex is opened.
  if (Caption.size() < 2 || Caption[Caption.size() - 2] != ' ') Caption += "  ";
  const size_t bracket = Caption.find('[');
  if (bracket != std::string::npos) Caption.erase(bracket);
  Caption += "[" + fileName + "]";
  desktop_.setTitle(Caption);
}

// Steps up to the allocation; true when the run may go on.
bool MainWindow::MeasureAndAllocate() {
  // LastHexDir becomes the starting folder of the next file dialogs.
  LastHexDir = DirectoryPart(HexFileName);
  SetTitleFileName(FileNamePart(HexFileName));
  // A pipe or a FIFO is read once and held; a re-run of it uses what was
  // read when it was opened.
  if (FreshOpen || !HexInput.held || HexInput.path != HexFileName) {
    // The held input is reset before the read, so a read that throws leaves none of the earlier
    // input held.
    HexInput = InputOnce{};
    HexInput = ReadInputOnce(HexFileName, kLargestTextFile);
  }
  // The hex text stands in the view while the input loads.
  desktop_.loadView(ViewTextFromFileBytes(HexInput.held ? HexInput.text : ReadWholeFile(HexFileName)));

  InputSource source{HexFileName, std::nullopt};
  // Held bytes go to the service, so a pipe is not opened a second time.
  if (HexInput.held) source.bytes = HexInput.text;
  const Outcome loaded = service_.Load(source);
  // Data that breaks after the bounds read goes on through the definition
  // question and ends the run quietly, leaving the hex text in the view.
  InputBroken = !loaded && loaded.error().kind == ErrorKind::BrokenInput;
  // Any failure other than broken input ends the open here.
  if (!loaded && !InputBroken) {
    const Error& error = loaded.error();
    // Nothing of the file stays: no text in the view, no count of an
    // earlier listing, nothing to save.
    ClearFailedOpen();
    // Bad input offers another file: Yes clears the name and opens again, which shows the Open
    // dialog.
    if (error.kind == ErrorKind::BadInput) {
      const Answer answer = desktop_.ask(
          ErrorDialog(DesktopWording(error.InputText()) + "\r\nTry other file?\r\n", ButtonSet::YesNo));
      if (answer == Answer::Yes) {
        HexFileName.clear();
        OpenAndDisassemble();
      }
    } else {
      ShowError(error);
    }
    // False keeps RunEngine from being called.
    return false;
  }
  ImageStart = service_.imageStart();
  ImageEnd = service_.imageEnd();

  // The names stand beside the input: "prog.hex" gives "prog.hex.asm" and one "prog.hex.<list
  // extension>" per list.
  ListingFileName = HexFileName + "." + OutputExt;
  for (const auto& row : kRows) {
    this->*row.ownFileName = HexFileName + "." + std::string(ListExtension(row.kind));
  }
  // Definition files are offered only on a fresh open, not on a re-run.
  if (FreshOpen) OfferDefinitionFiles();
  return true;
}

void MainWindow::OfferDefinitionFiles() {
  // The lists are reset before the question, so a No answer starts with empty lists.
  definitions_.ResetAll();
  DefinitionWarnings.clear();
  const bool anyExists = std::any_of(kRows.begin(), kRows.end(),
                                     [this](const auto& row) { return FileExists(this->*row.ownFileName); });
  if (anyExists) {
    desktop_.beep();
    if (desktop_.ask(ConfirmDialog("There are user definitions files\r\nexisting for this intel hex. Use them?\r\n")) ==
        Answer::Yes) {
      // As vorlix-cli takes them, with what departs from the usual layout.
      DefinitionWarnings = LoadDefinitionFiles(definitions_, HexFileName).warnings;
    }
  }
  // FreshOpen is cleared whatever the answer, so re-runs do not ask again.
  FreshOpen = false;
}

void MainWindow::RunEngine() {
  desktop_.setStatusText("Disassembling ... please wait ...");
  RunOptions run;
  // The settings file is read again for each run, so a change to it takes effect on the next run.
  ReadSettings(SettingsFileName, DialectSwitch, run.settings);
  // The menu's readable forms join those the settings file turns on.
  ListingForm& form = run.settings.form;
  // Each form is OR-ed in, so the menu can add a form but never turn off one the settings file
  // sets.
  form.plainNumbers = form.plainNumbers || ReadableForm.plainNumbers;
  form.addresses = form.addresses || ReadableForm.addresses;
  form.lfLineEnds = form.lfLineEnds || ReadableForm.lfLineEnds;
  Dialect = DialectFromSwitch(DialectSwitch);
  // Whichever way the dialect was chosen (Open-for, command line, drop,
  // settings file), the listing is saved under that dialect's extension.
  OutputExt = ListingExtension(Dialect);
  // The listing name is set again once the dialect is known, replacing the one MeasureAndAllocate
  // made.
  ListingFileName = HexFileName + "." + OutputExt;
  run.dialect = Dialect;
  // As the command line: the input's own MCU (an ELF file's) by default,
  // the MCU that the AVR type names with "MCU names from the AVR type".
  run.mcu.source = McuNamesFromType ? mcu::McuRequest::Source::FromHead : mcu::McuRequest::Source::FromInput;
  // Analyse offers what it finds to the lists below; a relocatable listing
  // keeps its analysis to itself.
  run.analyse = AnalyseNextRun;
  // The analysis applies to one run only.
  AnalyseNextRun = false;
  run.relocatable = Relocatable;
  GetVersionText(run.versionText);
  run.when = ListingTimeNow();

  // Input that broke after loading ends here, after the definition question, with ImageEnd zeroed.
  if (InputBroken) {
    ImageEnd = 0;
    ClearFailedOpen();
    return;
  }
  // The listing is formed in memory: nothing is written beside the input.
  std::string listingBytes;
  // Done starts as an out-of-memory error and keeps it if the work never assigns a result.
  Result<RunResult> done = Error::OutOfMemory();
  // A long run (with the analysis) goes on off the window's thread and
  // stops where the user cancels it.
  std::atomic<bool> cancel{false};
  // The cancel callback sets this flag and the engine reads it through run.cancel.
  run.cancel = &cancel;
  {
    // The writer's scope closes before listingBytes is read.
    ListingWriter listing(ListingWriter::Buffered{}, &listingBytes);
    // A false result from runLong marks the run cancelled.
    RunCancelled = !desktop_.runLong([&] { done = service_.DisassembleLoaded(run, definitions_.committed(), listing); },
                                     [&] { cancel.store(true); });
  }
  // A cancel counts whether the desktop reports it or the engine ends with a cancel error; either
  // way OpenAndDisassemble then calls EndCancelledRun.
  if (RunCancelled || (!done && WasCancelled(done.error()))) {
    RunCancelled = true;
    ImageEnd = 0;
    return;
  }
  if (!done) {
    ImageEnd = 0;
    ClearFailedOpen();
    ShowError(done.error());
    return;
  }
  RunResult& result = done.value();
  desktop_.loadView(ViewTextFromFileBytes(std::move(listingBytes)));
  ShownLfLineEnds = form.lfLineEnds;
  ApplyTabStops();
  // The status takes the view's line count after the load, then any notes of earlier saves.
  RunStatus = WithSaveNotes(RunStatusText(desktop_.viewLineCount(), result));
  desktop_.setStatusText(RunStatus);
  // The analysis' findings are offered to the lists only when the run kept the lists it started
  // from.
  if (result.beforeAnalysis) definitions_.TakeNewEntries(*result.beforeAnalysis, result.definitions);
  LastRunDefinitions = std::move(result.definitions);
  LastRunReferences = std::move(result.references);
  desktop_.setMenuEnabled(MenuItem::Search, true);
  desktop_.setMenuEnabled(MenuItem::Presets, true);
  desktop_.setMenuEnabled(MenuItem::Save, true);
  // The desktop is told which input is shown, so the listing's map and history can follow it.
  desktop_.listingShown(HexFileName);
}

// The status line of a listing shown: its lines, then what the user should
// know of the input and the MCU.
std::string MainWindow::RunStatusText(std::int64_t lines, const RunResult& result) const {
  std::string status = "Reassembly is  " + std::to_string(lines) + "  lines";
  // Records with a wrong checksum were read all the same: say so.
  if (const InputFacts& facts = result.facts; facts.badChecksums > 0) {
    status += "  -  warning: " + std::to_string(facts.badChecksums) +
              (facts.badChecksums == 1 ? " record with a wrong checksum, at line "
                                       : " records with a wrong checksum, first at line ") +
              std::to_string(facts.firstBadChecksumLine);
  }
  for (const std::string& warning : result.warnings) status += "  -  warning: " + warning;
  for (const std::string& warning : DefinitionWarnings) status += "  -  " + warning;
  // MCU remarks are added only when the names come from the AVR type.
  if (!McuNamesFromType) return status;
  if (result.mcu) return status + "  -  MCU names of " + std::string(result.mcu->name());
  // Only the HeadNamesNoMcu error reads the first MCU entry; any other error leaves the type
  // empty.
  std::string type = result.mcuError == mcu::McuError::HeadNamesNoMcu ? definitions_.committed().MCUList[0]
                                                                       : std::string();
  // The part up to '=' is removed; when there is no '=', find gives npos, npos + 1 wraps to 0, and
  // nothing is erased.
  type.erase(0, type.find('=') + 1);
  if (!type.empty() && type != EditedDefinitions::kUnknownType) {
    return status + "  -  no MCU names: the AVR type \"" + type + "\" is no MCU the table knows";
  }
  return status + "  -  no MCU names: no AVR type set, and the input names no MCU";
}

std::string MainWindow::WithSaveNotes(std::string status) {
  // The notes are joined with "  -  ", with none before the first when the status is empty; each
  // note is shown once and then cleared.
  for (const std::string& note : SaveNotes) status += (status.empty() ? "" : "  -  ") + note;
  SaveNotes.clear();
  return status;
}

// After an open that failed: nothing of the file or of an earlier listing
// stays in the view, the status line or the Save command.
void MainWindow::ClearFailedOpen() {
  // The view, its modified mark, the status and Save and Search are all reset together.
  desktop_.loadView(std::string());
  desktop_.setViewModified(false);
  RunStatus.clear();
  desktop_.setStatusText(std::string());
  desktop_.setMenuEnabled(MenuItem::Save, false);
  desktop_.setMenuEnabled(MenuItem::Search, false);
}

void MainWindow::ShowError(const Error& error) {
  switch (error.kind) {
    case ErrorKind::OutOfMemory: desktop_.ask(ErrorDialog(kOutOfMemoryText, ButtonSet::Ok)); break;
    case ErrorKind::BadInput:
    case ErrorKind::BrokenInput:
    // Input messages lose their command-line option hints before they are shown.
    case ErrorKind::OutOfBounds: desktop_.ask(ErrorDialog(DesktopWording(error.InputText()), ButtonSet::Ok)); break;
    case ErrorKind::File:
      desktop_.ask(ErrorDialog("\"" + error.file + "\":\r\n" + error.reason + ".", ButtonSet::Ok));
      break;
  }
}

void MainWindow::ShowFileError(const FileError& error) { ShowError(Error::FromFileError(error)); }

// ---------------------------------------------------------------------------
// Save, search, close

void MainWindow::MenuFile1Save1Click() {
  // A wildcard name leads to Save as, which comes back here.
  if (ListingFileName.empty() || HasWildcard(ListingFileName)) {
    // Save as comes back here once a name without a wildcard is chosen.
    MenuFile1SaveAs1Click();
    return;
  }
  if (SaveListing()) {
    desktop_.setStatusText(WithSaveNotes((RunStatus.empty() ? std::string() : RunStatus + "  -  ") + "saved as \"" +
                                         ListingFileName + "\""));
    // After the listing is written, each list that needs saving is offered.
    SaveDefinesClick();
  }
}

bool MainWindow::SaveListing() {
  // Never over the hex file, its definition files or the settings file.
  std::vector<std::string> inputs{HexFileName, SettingsFileName};
  for (const auto& row : kRows) inputs.push_back(this->*row.ownFileName);
  for (const std::string& input : inputs) {
    // The first input that is the same file as the listing stops the save with an error.
    if (SameFile(ListingFileName, input)) {
      desktop_.ask(ErrorDialog("\"" + ListingFileName + "\" is the same file as the input \"" + input +
                                   "\";\r\nthe listing is not written over it.",
                               ButtonSet::Ok));
      return false;
    }
  }
  try {
    // With the line ends of the listing shown.
    WriteViewTextFile(ListingFileName, desktop_.viewText(), ShownLfLineEnds ? "\n" : "\r\n");
  } catch (const FileError& error) {
    ShowFileError(error);
    return false;
  }
  // The view counts as unmodified only after a successful write.
  desktop_.setViewModified(false);
  return true;
}

void MainWindow::MenuFile1SaveAs1Click() {
  for (;;) {
    // The dialog opens in the listing's folder, else in the last hex folder.
    const std::string initialDir = DirectoryPart(ListingFileName).empty() ? LastHexDir : DirectoryPart(ListingFileName);
    const auto chosen = desktop_.saveFile(FileDialog{std::string(kListingFilter), initialDir, ListingFileName});
    if (!chosen || chosen->empty()) return;
    ListingFileName = *chosen;
    // A name with a wildcard opens the dialog again.
    if (!HasWildcard(ListingFileName)) break;
  }
  MenuFile1Save1Click();
}

void MainWindow::MenuSearchFind1Click() {
  const ScreenPoint at = desktop_.windowPosition();
  desktop_.showFindDialog(ScreenPoint{at.x + 100, at.y + 50});
}

void MainWindow::FindDialog1Find(const FindOptions& options) {
  if (options.text.empty()) return;
  for (;;) {
    const TextRange selection = desktop_.viewSelection();
    // The search starts after the selection, or at 0 when nothing is selected; e.g. a selection at
    // 100 of length 5 starts it at 105.
    const std::int64_t from = selection.length != 0 ? selection.start + selection.length : 0;
    const std::string& text = desktop_.viewText();
    const auto found = FindInText(text, options.text, from, options.matchCase, options.wholeWord);
    if (found) {
      desktop_.selectInView(TextRange{*found, static_cast<std::int64_t>(options.text.size())});
      const ScreenPoint at = desktop_.windowPosition();
      desktop_.showFindDialog(ScreenPoint{at.x + 100, at.y + 50});
      return;
    }
    if (AskRestartSearch() != Answer::Yes) return;
    // Collapsing the selection to zero length makes the next pass start at 0.
    desktop_.selectInView(TextRange{selection.start, 0});
  }
}

Answer MainWindow::AskRestartSearch() {
  desktop_.beep();
  return desktop_.ask(ConfirmDialog("Search reached end of text.\r\nRedo from start?\r\n"));
}

void MainWindow::FormCloseQuery(bool& canClose) {
  // With no listing there is nothing to ask about.
  if (ListingFileName.empty()) return;
  if (definitions_.AnyDefinitionModified()) {
    const Answer answer = desktop_.ask(Question{Question::Kind::Box, std::string(kLeavingCaption),
                                                "Save user definitions?", ButtonSet::YesNoCancel,
                                                MessageIcon::Question, Answer::No});
    // Cancel sets canClose to false; any other answer leaves it as it was.
    if (answer == Answer::Cancel) canClose = false;
    if (answer == Answer::Yes) SaveDefinesClick();
  }
  // The listing is offered only while canClose is still true.
  if (canClose && desktop_.viewModified()) {
    const Answer answer = desktop_.ask(Question{Question::Kind::Box, std::string(kLeavingCaption),
                                                Replace("Save disassembly as \"%s\"?", ListingFileName),
                                                ButtonSet::YesNoCancel, MessageIcon::None, Answer::No});
    if (answer == Answer::Cancel) canClose = false;
    if (answer == Answer::Yes) MenuFile1Save1Click();
  }
}

// ---------------------------------------------------------------------------
// Help and About

void MainWindow::MenuHelp1Info1Click() {
  std::string version;
  GetVersionText(version);
  AboutTexts texts;
  texts.caption = "  About Vorlix";
  texts.copyrightText = "Vorlix\nVorlixer for AVR\nVorlix project";
  texts.staticText1 = "Version " + version + " beta";
  // The program file's date is shown beside the version.
  texts.staticText2 = FileDateText(ProgramPath);
  texts.staticText3 = "Bug reports, comments, suggestions please";
  texts.staticText4 = "mail to:  see \"Reporting problems\" in README.md";
  desktop_.showAbout(texts);
}

void MainWindow::MenuHelp1Help1Click() {
  std::string version;
  GetVersionText(version);
  HelpCaption = "  Vorlix " + version + " - Help";
  desktop_.setHelpCaption(HelpCaption);
  // The help folder is looked up each time help opens.
  const std::string dir = HelpDocumentDirectory(ProgramPath);
  HelpFileName = dir + std::string(kHelpDocumentName);
  HowToFileName = dir + std::string(kHowToDocumentName);
  desktop_.showHelpWindow();
}

void MainWindow::HelpFormShow() {
  // An empty toggle caption makes HelpButton2Click show the help document first.
  HelpToggleCaption.clear();
  HelpButton2Click();
}

void MainWindow::HelpButton2Click() {
  // The toggle's caption decides which document is shown; after each, the caption is set to offer
  // the other.
  const bool showHowTo =
      HelpToggleCaption.find("Readme") != std::string::npos || HelpToggleCaption.find("HowTo") != std::string::npos;
  if (showHowTo) {
    if (FileExists(HowToFileName)) {
      // The HowTo file's name is added to the caption only once.
      if (HelpCaption.find('[') == std::string::npos) {
        HelpCaption += " [" + FileNamePart(HowToFileName) + "]";
        desktop_.setHelpCaption(HelpCaption);
      }
      ShowHelpFile(HowToFileName);
    } else {
      desktop_.showHelpDocument(PlainRtfDocument("No Readme File \"" + HowToFileName + "\""));
    }
    HelpToggleCaption = "Open Help";
  } else {
    if (FileExists(HelpFileName)) {
      const size_t bracket = HelpCaption.find('[');
      // Showing the help document removes the bracketed file name again.
      if (bracket != std::string::npos) {
        HelpCaption.erase(bracket);
        desktop_.setHelpCaption(HelpCaption);
      }
      ShowHelpFile(HelpFileName);
    } else {
      desktop_.showHelpDocument(PlainRtfDocument("Missing Help File \"" + HelpFileName + "\""));
    }
    // The caption offers the other document by its file name.
    HelpToggleCaption = "Open " + FileNamePart(HowToFileName);
  }
  desktop_.setHelpToggleCaption(HelpToggleCaption);
}

void MainWindow::ShowHelpFile(const std::string& path) {
  try {
    desktop_.showHelpDocument(ParseRtf(ReadWholeFile(path)));
  } catch (const FileError& error) {
    desktop_.showHelpDocument(PlainRtfDocument("Cannot read \"" + error.file() + "\": " + error.reason()));
  }
}

// ---------------------------------------------------------------------------
// Definition file commands

void MainWindow::MenuFile1NewDefs1Click() {
  // The default answer is Yes.
  const Answer answer = desktop_.ask(Question{Question::Kind::Box, "Going to kill data ...",
                                              "Do you really want to clear ALL user defintions?",
                                              ButtonSet::YesNo, MessageIcon::Question, Answer::Yes});
  if (answer != Answer::Yes) return;
  definitions_.ResetAll();
  DefinitionWarnings.clear();
  // After the reset, ReRunIfDefsChanged re-runs only when the lists report a change.
  definitions_.DefsCleared = true;
  ReRunIfDefsChanged();
}

void MainWindow::LoadDefinesClick() {
  // Each list gets its own Open dialog, in row order.
  for (const auto& row : kRows) LoadListClick(row.kind);
}

void MainWindow::SaveDefinesClick() {
  for (const auto& row : kRows) {
    // Only lists that report a need to save are offered.
    if (definitions_.NeedsSave(row.kind)) SaveListClick(row.kind);
  }
}

void MainWindow::SaveRunDefinitionsClick() {
  if (ListingFileName.empty() || !LastRunDefinitions) return;
  const Answer answer = desktop_.ask(Question{
      Question::Kind::Box, "Saving Definitions File",
      "Save the definitions of this disassembly (yours and those of the input) beside \"" +
          FileNamePart(HexFileName) + "\"?",
      ButtonSet::YesNo, MessageIcon::None, Answer::Yes});
  if (answer != Answer::Yes) return;
  try {
    // Merged with what the files hold now, under the set's lock: the
    // user's entries win over the run's, and a file that cannot be
    // rewritten without losing entries is left as it is.
    const SaveReport saved = SaveDefinitionFiles(*LastRunDefinitions, HexFileName);
    // Each message from the save is shown in a dialog of its own.
    for (const std::string& message : saved.messages) desktop_.ask(ErrorDialog(message, ButtonSet::Ok));
    // Each list is then read back from its file, under the same name.
    for (const auto& row : kRows) definitions_.Load(row.kind, this->*row.ownFileName, this->*row.ownFileName);
  } catch (const FileError& error) {
    ShowFileError(error);
  }
}

void MainWindow::LoadListClick(ListKind kind) {
  // With no input there is no list to load into.
  if (HexFileName.empty()) return;
  const DefinitionFileRow& row = RowOf(kind);
  const auto chosen = desktop_.openFile(
      FileDialog{std::string(row.filter), LastHexDir, "*." + std::string(ListExtension(kind))});
  // A cancelled dialog changes nothing; a chosen path that does not exist empties the list.
  if (!chosen) return;
  std::vector<std::string> warnings;
  try {
    if (FileExists(*chosen)) {
      UserFile file = ReadUserFile(kind, *chosen);
      warnings = FileWarnings(*chosen, file);
      definitions_.LoadUserFile(kind, std::move(file), *chosen, this->*row.ownFileName);
    } else {
      definitions_.Load(kind, "", "");
    }
  } catch (const FileError& error) {
    ShowFileError(error);
    return;
  }
  // What was said of the list's own file no longer holds; what the file
  // loaded departs from in the usual layout does.
  const std::string own = "\"" + this->*row.ownFileName + "\"";
  // Warnings that begin with the list's quoted file name are dropped, then the loaded file's
  // warnings are added.
  std::erase_if(DefinitionWarnings, [&own](const std::string& warning) { return warning.starts_with(own); });
  DefinitionWarnings.insert(DefinitionWarnings.end(), warnings.begin(), warnings.end());
  // After a load the presets manager opens to show the lists.
  FreshOpen = false;
  PresetsClick();
}

void MainWindow::SaveListClick(ListKind kind) {
  const DefinitionFileRow& row = RowOf(kind);
  const std::string& own = this->*row.ownFileName;
  // A list with no file name, or one that does not need saving, is not offered.
  if (own.empty() || !definitions_.NeedsSave(kind)) return;
  const Answer answer =
      desktop_.ask(Question{Question::Kind::Box, "Saving Definitions File", Replace(row.saveQuestion, own),
                            ButtonSet::YesNo, MessageIcon::None, Answer::Yes});
  if (answer != Answer::Yes) return;
  try {
    definitions_.Save(kind, own);
  } catch (const FileError& error) {
    ShowFileError(error);
  }
}

void MainWindow::McuNamesFromTypeClick(bool on) {
  McuNamesFromType = on;
  // Each option re-runs only when a listing is shown.
  if (!ListingFileName.empty()) OpenAndDisassemble();
}

void MainWindow::RelocatableClick(bool on) {
  Relocatable = on;
  if (!ListingFileName.empty()) OpenAndDisassemble();
}

void MainWindow::PlainNumbersClick(bool on) {
  ReadableForm.plainNumbers = on;
  if (!ListingFileName.empty()) OpenAndDisassemble();
}

void MainWindow::LineAddressesClick(bool on) {
  ReadableForm.addresses = on;
  if (!ListingFileName.empty()) OpenAndDisassemble();
}

void MainWindow::LfLineEndsClick(bool on) {
  ReadableForm.lfLineEnds = on;
  if (!ListingFileName.empty()) OpenAndDisassemble();
}

void MainWindow::AnalyseClick() {
  if (HexFileName.empty() || ListingFileName.empty()) {
    desktop_.beep();
    return;
  }
  // The flag is set for the run and cleared again after it, in case the run ended before RunEngine
  // consumed it.
  AnalyseNextRun = true;
  OpenAndDisassemble();
  AnalyseNextRun = false;
}

void MainWindow::PresetsClick() {
  const ScreenPoint main = desktop_.windowPosition();
  // The manager opens 24 units up and left of the main window, never below 0.
  desktop_.showPresetsManager(ScreenPoint{std::max(0, main.x - 24), std::max(0, main.y - 24)},
                              std::string(kPresetsCaption));
}

void MainWindow::EndCancelledRun(bool rerun, std::string listingName, std::optional<DefinitionLists> definitions) {
  // A cancelled re-run gets back its listing name, its definitions and its view; otherwise the
  // view is emptied and the run's references are cleared.
  if (rerun) {
    ListingFileName = std::move(listingName);
    LastRunDefinitions = std::move(definitions);
    desktop_.restoreListing();
    desktop_.setStatusText("Cancelled: the listing shown is the one from before.");
  } else {
    LastRunReferences.clear();
    desktop_.loadView({});
    desktop_.setViewModified(false);
    desktop_.setStatusText("Cancelled.");
  }
}

void MainWindow::RemakeListing() {
  if (HexFileName.empty()) return;
  // The flag makes OpenAndDisassemble skip the save question during the remake.
  remaking_ = true;
  OpenAndDisassemble();
  remaking_ = false;
}

void MainWindow::ReRunIfDefsChanged() {
  // Re-runs only when some list reports a change.
  if (definitions_.AnyDefinitionModified()) OpenAndDisassemble();
}

}  // namespace vorlix
