#pragma once

// The shell's main window logic: start-up and command line, dropped files,
// the hand-off timer, the open-and-disassemble workflow, saving, searching,
// the close query, the definition file commands and the Help and About
// windows. Everything it shows goes through the Desktop seam.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop.h"
#include "common/text_file.h"
#include "definitions/definition_lists.h"
#include "engine/dialect.h"
#include "engine/settings.h"
#include "service/disassembly_service.h"

namespace vorlix {

class FileError;
struct Error;

inline constexpr std::string_view kMainCaption = "Vorlix - Vorlixer for AVR";
inline constexpr std::string_view kApplicationTitle = "Vorlixer for AVR";
// Each input format, then all of them (the entry the proposed "*.hex"
// selects last, so the one shown first), then every file.
inline constexpr std::string_view kHexFilter =
    "Intel-Hex files (*.hex)|*.hex|"
    "Motorola S-records (*.srec *.s19 *.s28 *.s37)|*.srec;*.s19;*.s28;*.s37|"
    "ELF files (*.elf)|*.elf|"
    "Raw binary flash dumps (*.bin)|*.bin|"
    "All supported files (*.hex *.ihx *.srec *.s19 *.s28 *.s37 *.elf *.bin)|"
    "*.hex;*.ihx;*.srec;*.s19;*.s28;*.s37;*.elf;*.bin|"
    "All files (*.*)|*.*";
inline constexpr std::string_view kListingFilter =
    "AVR asm sources (*.s)|*.s|Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*";
inline constexpr std::string_view kPresetsCaption = "  Vorlix - Disassembler Presets Manager";
inline constexpr std::string_view kHelpDocumentName = "Vorlix3help.rtf";
inline constexpr std::string_view kHowToDocumentName = "HowTo.Templates.rtf";
inline constexpr int kTimerIntervalMs = 137;

class MainWindow;

// One row of the definition file commands, in the order in which the
// composite commands handle the lists.
struct DefinitionFileRow {
  ListKind kind;
  std::string MainWindow::*ownFileName;  // the list's file beside the hex file
  std::string_view filter;               // Open dialog filter of the load command
  std::string_view saveQuestion;         // "%s" stands for the own file name
};

// The Open-for commands: listing extension and dialect switch.
struct OpenForCommand {
  std::string_view outputExt;
  std::string_view dialectSwitch;
};
inline constexpr OpenForCommand kOpenForAtmel{"asm", "-atmel"};
inline constexpr OpenForCommand kOpenForGnu{"as", "-gnu"};
inline constexpr OpenForCommand kOpenForIar{"a90", "-iar"};
inline constexpr OpenForCommand kOpenForIccAvr{"avr.s", "-iccavr"};
inline constexpr OpenForCommand kOpenForIccTiny{"tiny.s", "-icctiny"};

// The listing extension of a dialect, as its Open-for command sets it.
std::string_view ListingExtension(vorlix::Dialect dialect);

class MainWindow {
 public:
  // `definitions` (owned by the definitions manager) and `service` (the
  // disassembly service) outlive the window.
  MainWindow(Desktop& desktop, EditedDefinitions& definitions, DisassemblyService& service);

  const std::array<DefinitionFileRow, 7>& DefinitionFileRows() const;

  // --- State ---------------------------------------------------------------
  std::string Caption;
  // A file handed over by the command line or a drop, waiting for the
  // timer. HasPendingPath without a PendingPath: no file was named, and the
  // run shows the Open dialog.
  bool HasPendingPath = false;
  std::optional<std::string> PendingPath;
  std::string DialectSwitch;
  std::string LastHexDir;  // with its trailing "/"
  std::string OutputExt = "asm";
  vorlix::Dialect Dialect = dialectAtmel;
  std::string HexFileName;
  std::string ListingFileName;
  std::string CBlocksFileName, QuickDWsFileName, LabelsFileName, HeaderFileName, IORegsFileName,
      KonstsFileName, OffsetsFileName;
  std::string SettingsFileName;
  std::string ProgramPath;  // the program file, absolute
  // The hex text of an input that can be read only once (a FIFO, a pipe),
  // kept for re-runs of the same file.
  InputOnce HexInput;
  std::int32_t ImageStart = 0;  // bounds of the image of the last run
  bool InputBroken = false;     // the data broke while the input was read
  std::int32_t ImageEnd = 0;
  bool AcceptingDrops = false;
  bool FreshOpen = true;
  bool Timer1Enabled = true;
  // "MCU names from the AVR type": runs take the names of the registers,
  // their bits and the interrupt vectors from the MCU that the IO
  // registers head's AVR type names, else from the MCU the input was built
  // for (an ELF file's device note), as vorlix-cli --mcu auto. Off by
  // default: then, as vorlix-cli without --mcu, only an input that names
  // its MCU (an ELF file) gets that MCU's names.
  bool McuNamesFromType = false;
  // Relocatable listings: every run analyses the image and writes the
  // addresses it finds as expressions of labels.
  bool Relocatable = false;
  // The readable forms the user turned on ("Plain numbers", "Line
  // addresses", "LF line ends"), as vorlix-cli's --plain-numbers,
  // --addresses and --lf; the settings file may turn them on as well.
  ListingForm ReadableForm;
  // The listing shown ends its lines with LF only; Save writes it so.
  bool ShownLfLineEnds = false;
  // What the definition files beside the input, as the user took them,
  // depart from in the usual layout; the status line says so after a run.
  std::vector<std::string> DefinitionWarnings;
  // What recovering a save cut short put back ("FILE: a save was cut
  // short; ..."), for the next status line.
  std::vector<std::string> SaveNotes;
  std::vector<int> TabStopFormat;  // tab stops of the listing view, in twips
  // The status line of the listing shown; empty without one.
  std::string RunStatus;

  // Help window state.
  std::string HelpCaption;
  std::string HelpToggleCaption = "Open Readme";
  std::string HelpFileName;
  std::string HowToFileName;

  // --- Start-up, command line, drops, timer --------------------------------
  // `args` are the program's path followed by the command-line arguments.
  void FormCreate(const std::vector<std::string>& args);
  void OpenforAVRstudio1Click() { OpenFor(kOpenForAtmel); }
  void OpenforGNU1Click() { OpenFor(kOpenForGnu); }
  void OpenforIAR1Click() { OpenFor(kOpenForIar); }
  void OpenforICCAVR1Click() { OpenFor(kOpenForIccAvr); }
  void OpenforICCtiny1Click() { OpenFor(kOpenForIccTiny); }
  void OpenFor(const OpenForCommand& command);
  void MenuFile1Exit1Click();
  void StartAcceptingDrops();
  void StopAcceptingDrops();
  // Dropped files, as the desktop gives them; only the first one counts.
  void WMDropFiles(const std::vector<std::string>& files);
  void Timer1Timer();
  void PrepareTabStops();
  void ApplyTabStops();

  // --- Open and disassemble ------------------------------------------------
  void OpenAndDisassemble();

  // --- Save, search, close -------------------------------------------------
  void MenuFile1Save1Click();
  void MenuFile1SaveAs1Click();
  void MenuSearchFind1Click();
  void FindDialog1Find(const FindOptions& options);
  Answer AskRestartSearch();
  void FormCloseQuery(bool& canClose);

  // --- Help and About ------------------------------------------------------
  void MenuHelp1Info1Click();
  void MenuHelp1Help1Click();
  void HelpFormShow();     // the Help window became visible
  void HelpButton2Click(); // toggle between the two documents

  // --- Definition file commands --------------------------------------------
  void MenuFile1NewDefs1Click();
  void LoadDefinesClick();
  void SaveDefinesClick();
  // Writes the definitions the last run used (the user's and the input's
  // symbols and entry label) beside the input, and takes them as the
  // user's definitions.
  void SaveRunDefinitionsClick();
  // Analyse: the automatic analysis tells code from data for the input
  // shown; what it finds joins the definition lists as unsaved changes
  // (the user's entries win), and the listing is made again. Without a
  // listing shown, a beep.
  void AnalyseClick();
  // The definitions the last listing shown was made with.
  std::optional<DefinitionLists> LastRunDefinitions;
  // What that run found of its calls, jumps, branches and code pointers
  // (none for a run without the analysis).
  std::vector<RunReference> LastRunReferences;
  // The user cancelled the last run (see Desktop::runLong).
  bool RunCancelled = false;
  void LoadListClick(ListKind kind);
  void SaveListClick(ListKind kind);
  void LoadCBlocksClick() { LoadListClick(ListKind::CBlocks); }
  void LoadQuickDWsClick() { LoadListClick(ListKind::QuickDWs); }
  void LoadHeaderClick() { LoadListClick(ListKind::Header); }
  void LoadLabelsClick() { LoadListClick(ListKind::Labels); }
  void LoadIORegsClick() { LoadListClick(ListKind::IORegs); }
  void LoadKonstsClick() { LoadListClick(ListKind::Konsts); }
  void LoadOffsetsClick() { LoadListClick(ListKind::Offsets); }
  void SaveCBlocksClick() { SaveListClick(ListKind::CBlocks); }
  void SaveQuickDWsClick() { SaveListClick(ListKind::QuickDWs); }
  void SaveHeaderClick() { SaveListClick(ListKind::Header); }
  void SaveLabelsClick() { SaveListClick(ListKind::Labels); }
  void SaveIORegsClick() { SaveListClick(ListKind::IORegs); }
  void SaveKonstsClick() { SaveListClick(ListKind::Konsts); }
  void SaveOffsetsClick() { SaveListClick(ListKind::Offsets); }
  void PresetsClick();
  // Turns "MCU names from the AVR type" on or off; a listing shown is made
  // again with the new setting.
  void McuNamesFromTypeClick(bool on);
  void RelocatableClick(bool on);
  // The readable-form toggles; a listing shown is made again in that form.
  void PlainNumbersClick(bool on);
  void LineAddressesClick(bool on);
  void LfLineEndsClick(bool on);
  void ReRunIfDefsChanged();
  // The listing of the input shown, made again with the lists as they are
  // now, without the close query's questions: nothing is lost, the lists
  // stay in memory and the input is the same (naming from the listing).
  void RemakeListing();

  EditedDefinitions& Definitions() { return definitions_; }
  DisassemblyService& Service() { return service_; }
  // True while an input is loaded (only during a run).
  bool ImageLoaded() const { return service_.loaded(); }

 private:
  const DefinitionFileRow& RowOf(ListKind kind) const;
  void SetTitleFileName(const std::string& fileName);
  bool MeasureAndAllocate();
  void OfferDefinitionFiles();
  void RunEngine();
  std::string RunStatusText(std::int64_t lines, const RunResult& result) const;
  // `status` with the save notes that came since the last status line.
  std::string WithSaveNotes(std::string status);
  void ClearFailedOpen();
  void EndCancelledRun(bool rerun, std::string listingName, std::optional<DefinitionLists> definitions);
  // Set by Analyse for the next run only.
  bool AnalyseNextRun = false;
  bool remaking_ = false;  // RemakeListing's run
  bool SaveListing();
  void ShowFileError(const FileError& error);
  void ShowError(const Error& error);
  void ShowHelpFile(const std::string& path);

  Desktop& desktop_;
  EditedDefinitions& definitions_;
  DisassemblyService& service_;
  SaveNotesTo saveNotes_{[this](const std::string& note) { SaveNotes.push_back(note); }};
};

}  // namespace vorlix
