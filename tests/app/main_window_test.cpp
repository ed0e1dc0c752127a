// The shell's workflow, driven through a scripted desktop: every question's
// text, caption, buttons and default, and what each path leaves behind.

#include "app/main_window.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell_files.h"
#include "app/version/version.h"
#include "common/text_file.h"
#include "scripted_desktop.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedDesktop;

// One Intel HEX data record.
std::string HexRecord(int address, const std::vector<int>& bytes, int type = 0) {
  // Builds the record's text: the byte count, a four-digit address and the type, then the data
  // bytes, then a checksum that makes the sum of all the record's bytes zero modulo 256. In
  // kSmallHex the ten data bytes plus the count sum to 0x444. (-0x444) & 0xFF is 0xBC, so the
  // record ends in BC. The 16-byte buffer has room for the nine-character header and its
  // terminator.
  char buffer[16];
  int sum = static_cast<int>(bytes.size()) + (address >> 8) + (address & 0xFF) + type;
  std::snprintf(buffer, sizeof buffer, ":%02X%04X%02X", static_cast<unsigned>(bytes.size()),
                static_cast<unsigned>(address), static_cast<unsigned>(type));
  std::string line = buffer;
  for (const int b : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned>(b));
    line += buffer;
    sum += b;
  }
  std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned>((-sum) & 0xFF));
  return line + buffer + "\r\n";
}

// rjmp to 2, nop, ldi r16,0x55, out 0x18,r16, rjmp back: a few lines of code.
const std::string kSmallHex =
    HexRecord(0, {0x01, 0xC0, 0x00, 0x00, 0x05, 0xE5, 0x08, 0xBB, 0xFD, 0xCF}) + ":00000001FF\r\n";

const std::string kDefinitionBanner =
    "/# This file is maintained by Vorlix. Please do not change.\r\n/#\r\n/#\r\n"
    "/# -------------------------------------------------------\r\n";

// Each test gets its own temporary folder and a ScriptedDesktop that records all the window shows
// and hands out queued answers. It also gets one window built on the fixture's desktop,
// definitions and engine.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vorlix-app-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so the new folder's name is read back
    // from pattern.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    // The scripted desktop keeps a pointer back to the window it serves.
    desktop_.window = &window_;
  }
  void TearDown() override {
    // A leftover answer means the test queued a reply to a question the window never asked.
    EXPECT_TRUE(desktop_.answers.empty()) << "scripted answers left over";
    fs::remove_all(dir_);
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    WriteFileAtomically(path, bytes);
    return path;
  }

  // Starts the window as the program would with these arguments.
  void Start(std::vector<std::string> args) {
    // The program's own path comes first, as in argv. Tests put vorlix.ini and the help documents
    // in dir_/bin, beside this path, where the window looks for them.
    args.insert(args.begin(), (dir_ / "bin" / "vorlix").string());
    window_.FormCreate(args);
  }

  // Opens a hex file the way the command line does.
  void OpenByCommandLine(const std::string& path, const std::string& dialectSwitch = "-gnu") {
    Start({dialectSwitch, path});
    // FormCreate only records the file as pending. The timer tick is what opens it and runs the
    // disassembly.
    window_.Timer1Timer();
  }

  // Gives the expected form of a Yes/No confirmation, with Yes as the default answer, for
  // comparison with what the desktop recorded.
  static Question Confirm(const std::string& text) {
    return Question{Question::Kind::ConfirmDialog, "Confirm", text, ButtonSet::YesNo, MessageIcon::Question,
                    Answer::Yes};
  }

  fs::path dir_;
  ScriptedDesktop desktop_;
  EditedDefinitions definitions_;
  DisassemblyService engine_;
  // Members are constructed in declaration order, so window_ must stay declared after the three
  // members it is given.
  MainWindow window_{desktop_, definitions_, engine_};
};

TEST_F(MainWindowTest, CommandLineGivesSwitchAndFileInEitherOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string dialectSwitch;
    std::optional<std::string> pending;
    Dialect dialect;
  };
  const std::string hex = Write("p.hex", kSmallHex);
  const std::vector<Case> cases = {
      {{"-gnu", hex}, "-gnu", hex, dialectGnu},
      {{hex, "-iar"}, "-iar", hex, dialectIar},
      {{hex}, "", hex, dialectAtmel},
      {{"-icctiny"}, "-icctiny", std::nullopt, dialectIccTiny},  // a switch alone: Open dialog
      {{}, "", std::nullopt, dialectAtmel},
      {{"-"}, "", "-", dialectAtmel},  // a lone "-" is a file name
      {{"/no/such/dir/x.hex", "-gnu"}, "-gnu", "/no/such/dir/x.hex", dialectGnu},
  };
  // A new desktop and window for each case, so nothing from one argument list carries into the
  // next. The definitions and engine are shared.
  for (const Case& c : cases) {
    ScriptedDesktop desktop;
    MainWindow window(desktop, definitions_, engine_);
    std::vector<std::string> args = c.args;
    // A fixed program path, so the settings name can be checked as that path with .ini in place of
    // nothing.
    args.insert(args.begin(), "/opt/tools/vorlix");
    window.FormCreate(args);
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    // HasPendingPath is set even when no file is given. A PendingPath of nullopt then means the
    // first tick shows the Open dialog.
    EXPECT_TRUE(window.HasPendingPath);
    EXPECT_EQ(window.PendingPath, c.pending);
    EXPECT_EQ(window.DialectSwitch, c.dialectSwitch);
    EXPECT_EQ(window.Dialect, c.dialect);
    EXPECT_EQ(window.OutputExt, "asm");
    EXPECT_EQ(window.SettingsFileName, "/opt/tools/vorlix.ini");
    EXPECT_EQ(desktop.title, "  Vorlix - Vorlixer for AVR");
    EXPECT_FALSE(desktop.searchEnabled);
    EXPECT_FALSE(desktop.presetsEnabled);
    EXPECT_TRUE(desktop.acceptDrops);
    ASSERT_EQ(window.TabStopFormat.size(), 32u);
    // 32 tab stops at multiples of 960, from 960 up to 30720.
    EXPECT_EQ(window.TabStopFormat.front(), 960);
    EXPECT_EQ(window.TabStopFormat.back(), 32 * 960);
  }
}

TEST_F(MainWindowTest, RelativeCommandLineFileBecomesAbsolute) {
  Write("rel.hex", kSmallHex);
  fs::create_directory(dir_ / "sub");
  const fs::path before = fs::current_path();
  // The relative name is resolved against the working directory while FormCreate runs, and the
  // "sub/.." step is removed. The directory is restored at once because the whole process shares
  // it.
  fs::current_path(dir_);
  Start({"-gnu", "./sub/../rel.hex"});
  fs::current_path(before);
  EXPECT_EQ(window_.PendingPath, (dir_ / "rel.hex").string());
}

TEST_F(MainWindowTest, StartWithoutFileShowsOpenDialogAndCancelLeavesNothing) {
  Start({});
  // A nullopt answer plays a cancelled Open dialog.
  desktop_.openAnswers.push_back(std::nullopt);
  window_.Timer1Timer();
  ASSERT_EQ(desktop_.openDialogs.size(), 1u);
  EXPECT_EQ(desktop_.openDialogs[0],
            (FileDialog{std::string(kHexFilter), "", "*.hex"}));
  EXPECT_TRUE(desktop_.questions.empty());
  EXPECT_TRUE(window_.HexFileName.empty());
  EXPECT_TRUE(window_.ListingFileName.empty());
  EXPECT_FALSE(desktop_.searchEnabled);
  EXPECT_TRUE(window_.AcceptingDrops);
  EXPECT_TRUE(desktop_.timerEnabled);
  EXPECT_FALSE(window_.HasPendingPath);
  // Nothing pending: the next tick does nothing.
  window_.Timer1Timer();
  // The first tick cleared HasPendingPath, so the second shows no further dialog.
  EXPECT_EQ(desktop_.openDialogs.size(), 1u);
}

TEST_F(MainWindowTest, OpenShowsListingAndCleansUp) {
  const std::string hex = Write("a.hex", kSmallHex);
  OpenByCommandLine(hex);

  EXPECT_TRUE(desktop_.questions.empty());
  EXPECT_EQ(desktop_.beeps, 0);
  EXPECT_EQ(desktop_.title, "  Vorlix - Vorlixer for AVR  [a.hex]");
  EXPECT_EQ(window_.LastHexDir, dir_.string() + "/");
  EXPECT_EQ(window_.Dialect, dialectGnu);
  EXPECT_EQ(window_.ListingFileName, hex + ".as");  // the GNU listing's own extension
  EXPECT_EQ(window_.LabelsFileName, hex + ".vrlx_lbl");
  EXPECT_EQ(window_.IORegsFileName, hex + ".vrlx_ior");
  // The folder holds only a.hex: the run leaves no temporary file or listing beside its input.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
      << "the run wrote beside the input";
  EXPECT_FALSE(window_.ImageLoaded());
  EXPECT_TRUE(window_.AcceptingDrops);
  EXPECT_FALSE(window_.FreshOpen);

  // First the raw hex text, then the listing.
  EXPECT_EQ(desktop_.loads, 2);
  ASSERT_GE(desktop_.statusTexts.size(), 2u);
  EXPECT_EQ(desktop_.statusTexts[0], "Disassembling ... please wait ...");
  // The status line's count must equal the number of lines in the view's text.
  const auto lines = SplitLines(desktop_.text);
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[0], "; reassembly of \"a.hex\"");
  EXPECT_EQ(desktop_.lastStatus(), "Reassembly is  " + std::to_string(lines.size()) + "  lines");
  EXPECT_TRUE(desktop_.searchEnabled);
  EXPECT_TRUE(desktop_.presetsEnabled);
  EXPECT_TRUE(desktop_.modified);
  EXPECT_EQ(desktop_.tabStops, window_.TabStopFormat);
  EXPECT_EQ(desktop_.selection.start, 0);
}

TEST_F(MainWindowTest, SavedListingIsTheEngineOutputByteForByte) {
  const std::string hex = Write("a.hex", kSmallHex);
  OpenByCommandLine(hex);
  const std::string runStatus = desktop_.lastStatus();
  window_.MenuFile1Save1Click();  // known name: no dialog
  EXPECT_TRUE(desktop_.saveDialogs.empty());
  EXPECT_FALSE(desktop_.modified);
  // The status line keeps the count and names the file written.
  EXPECT_EQ(desktop_.lastStatus(), runStatus + "  -  saved as \"" + hex + ".as\"");

  // The same run straight into memory.
  std::string expected;
  {
    // The expected bytes come from running the engine directly into a string, with freshly reset
    // lists and the GNU dialect, since no definition files lie beside a.hex. The saved listing
    // must match them exactly.
    ListingWriter writer(&expected);
    EditedDefinitions fresh;
    fresh.ResetAll();
    DisassemblyService service;
    RunOptions options;
    options.dialect = dialectGnu;
    GetVersionText(options.versionText);
    options.when = ListingTimeNow();
    ASSERT_TRUE(service.Disassemble(InputSource{hex, std::nullopt}, options, fresh.committed(), writer));
  }
  EXPECT_EQ(ReadWholeFile(hex + ".as"), expected);
}

// However the dialect is chosen, the listing's default save name carries
// that dialect's extension: switch before or after the file, a later drop
// of another file, or the settings file's default.
TEST_F(MainWindowTest, ListingNameTakesTheExtensionOfTheRunsDialect) {
  struct Case {
    const char* dialectSwitch;
    const char* ext;
  };
  const std::vector<Case> cases = {
      {"-atmel", "asm"}, {"-iccavr", "avr.s"}, {"-icctiny", "tiny.s"}, {"-iar", "a90"}, {"-gnu", "as"},
  };
  const std::string a = Write("a.hex", kSmallHex);
  const std::string b = Write("b.hex", kSmallHex);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialectSwitch);
    // Both orders of switch and file must give the same dialect and the same extension.
    for (const bool switchFirst : {true, false}) {
      ScriptedDesktop desktop;
      MainWindow window(desktop, definitions_, engine_);
      window.FormCreate(switchFirst ? std::vector<std::string>{"/opt/vorlix", c.dialectSwitch, a}
                                    : std::vector<std::string>{"/opt/vorlix", a, c.dialectSwitch});
      window.Timer1Timer();
      EXPECT_EQ(window.ListingFileName, a + "." + c.ext);
      EXPECT_EQ(window.OutputExt, c.ext);
      window.MenuFile1Save1Click();  // no dialog: the name is known
      EXPECT_TRUE(desktop.saveDialogs.empty());
      EXPECT_TRUE(FileExists(a + "." + c.ext));
      // The second argument order saves under the same name, so the file is removed to keep
      // FileExists meaningful for it.
      fs::remove(a + "." + c.ext);

      // A drop keeps the dialect of the last run, so b's listing name must take the same
      // extension.
      window.WMDropFiles({b});
      window.Timer1Timer();
      EXPECT_EQ(window.ListingFileName, b + "." + c.ext);
    }
  }

  // No switch: the settings file's default dialect decides the extension too.
  fs::create_directory(dir_ / "bin");
  // The settings file sits beside dir_/bin/vorlix, the program path Start passes, so the window
  // reads it.
  Write("bin/vorlix.ini", "DefaultOutputMode=-icctiny\r\n");
  Start({a});
  window_.Timer1Timer();
  EXPECT_EQ(window_.Dialect, dialectIccTiny);
  EXPECT_EQ(window_.ListingFileName, a + ".tiny.s");
}

TEST_F(MainWindowTest, TitleNamesOnlyTheLastFile) {
  const std::string a = Write("a.hex", kSmallHex);
  const std::string b = Write("b.hex", kSmallHex);
  OpenByCommandLine(a);
  window_.WMDropFiles({b, a});  // only the first dropped file counts
  EXPECT_EQ(window_.PendingPath, b);
  EXPECT_EQ(window_.DialectSwitch, "-gnu");  // a drop keeps the last dialect
  window_.Timer1Timer();
  EXPECT_EQ(desktop_.title, "  Vorlix - Vorlixer for AVR  [b.hex]");
  EXPECT_EQ(window_.ListingFileName, b + ".as");
}

TEST_F(MainWindowTest, DropDuringRunIsRefused) {
  Start({});
  // Refusing drops plays a run in progress: the drop sets no pending path, so the following tick
  // has nothing to open.
  window_.StopAcceptingDrops();
  window_.WMDropFiles({"/tmp/x.hex"});
  EXPECT_FALSE(window_.PendingPath.has_value());
  window_.Timer1Timer();  // not accepting: does nothing
  EXPECT_TRUE(desktop_.openDialogs.empty());
  EXPECT_FALSE(desktop_.acceptDrops);
}

TEST_F(MainWindowTest, DefinitionFilesBesideTheHexFile) {
  const std::string hex = Write("d.hex", kSmallHex);
  Write("d.hex.vrlx_lbl", kDefinitionBanner + "main,L0002\r\n/eof/\r\n");
  const std::string question = "There are user definitions files\r\nexisting for this intel hex. Use them?\r\n";

  struct Case {
    Answer answer;
    bool loaded;
  };
  // With Yes the labels entry must reach the committed lists and appear in the listing as "main:".
  // With No it must stay out. Either way the other lists keep their defaults.
  for (const Case c : {Case{Answer::Yes, true}, Case{Answer::No, false}}) {
    ScriptedDesktop desktop;
    EditedDefinitions definitions;
    MainWindow window(desktop, definitions, engine_);
    window.FormCreate({"/opt/vorlix", "-gnu", hex});
    desktop.answers.push_back(c.answer);
    window.Timer1Timer();
    ASSERT_EQ(desktop.questions.size(), 1u);
    EXPECT_EQ(desktop.questions[0], Confirm(question));
    // The definitions question comes with exactly one beep.
    EXPECT_EQ(desktop.beeps, 1);
    const EntryList& labels = definitions.committed().LabelsList;
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "main,L0002"), c.loaded ? 1 : 0);
    EditedDefinitions defaults;
    defaults.ResetAll();
    EXPECT_EQ(definitions.committed().KonstsList, defaults.committed().KonstsList);
    EXPECT_FALSE(definitions.Modified(ListKind::Labels));  // loaded under its own name
    EXPECT_EQ(desktop.text.find("main:") != std::string::npos, c.loaded);

    // A re-run keeps the lists in memory and does not ask again.
    window.WMDropFiles({hex});
    desktop.answers.push_back(c.answer);  // a drop is a fresh open: asked again
    window.Timer1Timer();
    EXPECT_EQ(desktop.questions.size(), 2u);
    EXPECT_EQ(desktop.questions.back(), Confirm(question));
  }
}

TEST_F(MainWindowTest, FileThatIsNoIntelHex) {
  // A file holding only the end-of-file record has no data, and the window reports it as no intel
  // hex.
  const std::string bad = Write("bad.hex", ":00000001FF\r\n");
  const std::string good = Write("good.hex", kSmallHex);
  const Question noHex{Question::Kind::ErrorDialog, "Error",
                       "\"bad.hex\" is no intel hex.\r\nTry other file?\r\n", ButtonSet::YesNo,
                       MessageIcon::Error, Answer::Yes};

  // No: the title names the file; nothing of it or of the listing before
  // stays in the view, the status line or the Save command.
  OpenByCommandLine(good);
  ASSERT_TRUE(desktop_.searchEnabled && desktop_.saveEnabled);
  desktop_.answers.push_back(Answer::No);
  // The bad file is dropped over a good listing. After No, all of the earlier listing must be
  // gone: text, status, Save and Search.
  window_.WMDropFiles({bad});
  window_.Timer1Timer();
  ASSERT_EQ(desktop_.questions.size(), 1u);
  EXPECT_EQ(desktop_.questions[0], noHex);
  EXPECT_TRUE(desktop_.openDialogs.empty());
  EXPECT_EQ(desktop_.text, "");
  EXPECT_EQ(desktop_.lastStatus(), "");
  EXPECT_FALSE(desktop_.saveEnabled);
  EXPECT_FALSE(desktop_.searchEnabled);
  EXPECT_FALSE(desktop_.modified);
  EXPECT_EQ(desktop_.title, "  Vorlix - Vorlixer for AVR  [bad.hex]");
  EXPECT_TRUE(window_.ListingFileName.empty());
  EXPECT_TRUE(window_.AcceptingDrops);

  // Yes: the Open dialog again, in the bad file's directory.
  desktop_.answers.push_back(Answer::Yes);
  // The Open dialog is answered with the good file, so the window ends showing its listing.
  desktop_.openAnswers.push_back(good);
  window_.WMDropFiles({bad});
  window_.Timer1Timer();
  ASSERT_EQ(desktop_.openDialogs.size(), 1u);
  // The Open dialog starts in the folder of the file that failed.
  EXPECT_EQ(desktop_.openDialogs[0].initialDir, dir_.string() + "/");
  EXPECT_EQ(window_.HexFileName, good);
  EXPECT_EQ(window_.ListingFileName, good + ".as");
  EXPECT_EQ(desktop_.title, "  Vorlix - Vorlixer for AVR  [good.hex]");
  EXPECT_TRUE(desktop_.saveEnabled);
  EXPECT_TRUE(window_.AcceptingDrops);
}

// A file of no format the program reads (a C source): the message speaks of
// files, not of the command line's options, and nothing of the file stays.
TEST_F(MainWindowTest, UnknownFormatSpeaksTheDesktopsLanguage) {
  const std::string source = Write("blink.c", "#include <avr/io.h>\nint main(void) { for (;;) {} }\n");
  desktop_.answers.push_back(Answer::No);
  OpenByCommandLine(source);
  ASSERT_EQ(desktop_.questions.size(), 1u);
  const std::string& text = desktop_.questions[0].text;
  // The message must start with the quoted file name. The absence of "--" shows that no
  // command-line option names appear in it.
  EXPECT_EQ(text.rfind("\"blink.c\"", 0), 0u) << text;
  EXPECT_NE(text.find("unknown input format"), std::string::npos) << text;
  EXPECT_EQ(text.find("--"), std::string::npos) << text;
  EXPECT_NE(text.find("Try other file?"), std::string::npos) << text;
  EXPECT_EQ(desktop_.text, "");
  EXPECT_FALSE(desktop_.saveEnabled);
}

TEST_F(MainWindowTest, FileErrorsNameTheFileAndRestoreTheWindow) {
  const std::string missing = (dir_ / "missing.hex").string();
  desktop_.answers.push_back(Answer::Ok);
  OpenByCommandLine(missing);
  ASSERT_EQ(desktop_.questions.size(), 1u);
  const Question& q = desktop_.questions[0];
  EXPECT_EQ(q.kind, Question::Kind::ErrorDialog);
  EXPECT_EQ(q.buttons, ButtonSet::Ok);
  EXPECT_NE(q.text.find("\"" + missing + "\""), std::string::npos);
  // The error text carries the system's message for a file that does not exist, along with the
  // quoted full path.
  EXPECT_NE(q.text.find("No such file or directory"), std::string::npos);
  EXPECT_TRUE(window_.AcceptingDrops);
  EXPECT_FALSE(window_.ImageLoaded());
  EXPECT_TRUE(window_.ListingFileName.empty());

  EXPECT_EQ(desktop_.text, "");
  EXPECT_EQ(desktop_.lastStatus(), "");

  // The run writes nothing beside the input: a directory where a temporary
  // listing once went is no obstacle.
  const std::string hex = Write("x.hex", kSmallHex);
  // A directory named like the old temporary listing, x.hex.$$$. The run still succeeds and asks
  // nothing new, which shows it never writes there.
  fs::create_directory(hex + ".$$$");
  window_.WMDropFiles({hex});
  window_.Timer1Timer();
  EXPECT_EQ(desktop_.questions.size(), 1u);
  EXPECT_EQ(desktop_.lastStatus().rfind("Reassembly is  ", 0), 0u);
  EXPECT_FALSE(window_.ImageLoaded());
  EXPECT_TRUE(window_.AcceptingDrops);
}

TEST_F(MainWindowTest, OpenForCommandsSetExtensionAndSwitch) {
  struct Case {
    void (MainWindow::*command)();
    std::string ext;
    std::string dialectSwitch;
    Dialect dialect;
  };
  const std::string hex = Write("o.hex", kSmallHex);
  const std::vector<Case> cases = {
      {&MainWindow::OpenforAVRstudio1Click, "asm", "-atmel", dialectAtmel},
      {&MainWindow::OpenforGNU1Click, "as", "-gnu", dialectGnu},
      {&MainWindow::OpenforIAR1Click, "a90", "-iar", dialectIar},
      {&MainWindow::OpenforICCAVR1Click, "avr.s", "-iccavr", dialectIccAvr},
      {&MainWindow::OpenforICCtiny1Click, "tiny.s", "-icctiny", dialectIccTiny},
  };
  for (const Case& c : cases) {
    ScriptedDesktop desktop;
    MainWindow window(desktop, definitions_, engine_);
    window.FormCreate({"/opt/vorlix"});
    // The member pointer calls each Open-for command in turn, and each shows the Open dialog,
    // answered here with hex.
    desktop.openAnswers.push_back(hex);
    (window.*c.command)();
    EXPECT_EQ(window.OutputExt, c.ext);
    EXPECT_EQ(window.DialectSwitch, c.dialectSwitch);
    EXPECT_EQ(window.Dialect, c.dialect);
    EXPECT_EQ(window.ListingFileName, hex + "." + c.ext);
    EXPECT_TRUE(desktop.searchEnabled);

    // A cancelled dialog clears the file and disables Search and Disas Settings.
    desktop.openAnswers.push_back(std::nullopt);
    (window.*c.command)();
    // Cancelling the same command clears both the input name and the listing name.
    EXPECT_TRUE(window.HexFileName.empty());
    EXPECT_TRUE(window.ListingFileName.empty());
    EXPECT_FALSE(desktop.searchEnabled);
    EXPECT_FALSE(desktop.presetsEnabled);
  }
}

TEST_F(MainWindowTest, CloseQueryBranches) {
  const std::string hex = Write("c.hex", kSmallHex);
  const Question saveDefs{Question::Kind::Box, "Leaving Vorlix", "Save user definitions?", ButtonSet::YesNoCancel,
                          MessageIcon::Question, Answer::No};
  const Question saveListing{Question::Kind::Box, "Leaving Vorlix", "Save disassembly as \"" + hex + ".as\"?",
                             ButtonSet::YesNoCancel, MessageIcon::None, Answer::No};
  struct Case {
    const char* name;
    bool open;          // a listing was shown
    bool defsModified;  // the labels list was changed
    bool viewModified;
    std::vector<Answer> answers;
    std::vector<Question> asked;
    bool canClose;
    bool listingSaved;
  };
  // Each row sets what is open and modified, the answers to give, and what must be asked and
  // written. The definitions question comes before the listing question. Cancel at either keeps
  // the window open, and Yes to the listing writes hex.as. With nothing opened, nothing is asked
  // even though both are marked modified.
  const std::vector<Case> cases = {
      {"nothing opened", false, true, true, {}, {}, true, false},
      {"defs Cancel", true, true, true, {Answer::Cancel}, {saveDefs}, false, false},
      {"defs No, listing No", true, true, true, {Answer::No, Answer::No}, {saveDefs, saveListing}, true, false},
      {"listing Cancel", true, false, true, {Answer::Cancel}, {saveListing}, false, false},
      {"listing Yes", true, false, true, {Answer::Yes}, {saveListing}, true, true},
      {"all saved", true, false, false, {}, {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDesktop desktop;
    EditedDefinitions definitions;
    MainWindow window(desktop, definitions, engine_);
    // The listing is removed before each row, so FileExists reports only what that row saved.
    fs::remove(hex + ".as");
    // With open false the file argument is an empty string and no tick runs, so no listing is ever
    // shown.
    window.FormCreate({"/opt/vorlix", "-gnu", c.open ? hex : ""});
    if (c.open) window.Timer1Timer();
    // The labels list and the view are marked by hand to set each row's modified state,
    // independent of what the open did.
    definitions.SetModified(ListKind::Labels, c.defsModified);
    desktop.modified = c.viewModified;
    desktop.answers.assign(c.answers.begin(), c.answers.end());
    bool canClose = true;
    window.FormCloseQuery(canClose);
    EXPECT_EQ(desktop.questions, c.asked);
    EXPECT_EQ(canClose, c.canClose);
    EXPECT_EQ(FileExists(hex + ".as"), c.listingSaved);
    EXPECT_TRUE(desktop.answers.empty());
  }
}

TEST_F(MainWindowTest, OpenAsksOnlyAboutDefinitionsAndGoesOnAfterCancel) {
  const std::string hex = Write("c.hex", kSmallHex);
  OpenByCommandLine(hex);
  definitions_.SetModified(ListKind::Header, true);
  desktop_.modified = true;
  // Cancel to "Save user definitions?" does not stop the open: the view still shows a new
  // reassembly. The modified view itself raises no question here.
  desktop_.answers.push_back(Answer::Cancel);
  window_.WMDropFiles({hex});
  window_.Timer1Timer();
  ASSERT_EQ(desktop_.questions.size(), 1u);
  EXPECT_EQ(desktop_.questions[0].text, "Save user definitions?");
  EXPECT_EQ(desktop_.lastStatus().rfind("Reassembly is  ", 0), 0u);
}

TEST_F(MainWindowTest, SaveWithoutUsableNameGoesToSaveAs) {
  Start({});
  desktop_.loadView("line one\nline two");
  window_.LastHexDir = dir_.string() + "/";
  const std::string target = (dir_ / "out.s").string();

  // A wildcard name: Save as, proposing that name; a chosen wildcard asks again.
  window_.ListingFileName = "*.s";
  // The first Save as answer is a wildcard, so the dialog shows again. The second answer names the
  // target. The view's "\n" lines are written with "\r\n" ends.
  desktop_.saveAnswers = {std::string("*.txt"), target};
  window_.MenuFile1Save1Click();
  ASSERT_EQ(desktop_.saveDialogs.size(), 2u);
  EXPECT_EQ(desktop_.saveDialogs[0],
            (FileDialog{"AVR asm sources (*.s)|*.s|Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*",
                        dir_.string() + "/", "*.s"}));
  EXPECT_EQ(desktop_.saveDialogs[1].fileName, "*.txt");
  EXPECT_EQ(window_.ListingFileName, target);
  EXPECT_EQ(ReadWholeFile(target), "line one\r\nline two\r\n");
  EXPECT_FALSE(desktop_.modified);

  // Cancel in Save as keeps the name and writes nothing.
  window_.ListingFileName.clear();
  desktop_.modified = true;
  // Cancel in Save as leaves the name empty and the view still marked modified.
  desktop_.saveAnswers = {std::nullopt};
  window_.MenuFile1Save1Click();
  EXPECT_TRUE(window_.ListingFileName.empty());
  EXPECT_TRUE(desktop_.modified);
}

TEST_F(MainWindowTest, SaveFailureKeepsModifiedState) {
  Start({});
  desktop_.loadView("x");
  // A listing name inside folders that do not exist makes the write fail. The error dialog names
  // the file, and both the name and the modified mark stay.
  window_.ListingFileName = (dir_ / "no" / "such" / "dir.asm").string();
  desktop_.answers.push_back(Answer::Ok);
  window_.MenuFile1Save1Click();
  ASSERT_EQ(desktop_.questions.size(), 1u);
  EXPECT_EQ(desktop_.questions[0].kind, Question::Kind::ErrorDialog);
  EXPECT_NE(desktop_.questions[0].text.find("dir.asm"), std::string::npos);
  EXPECT_TRUE(desktop_.modified);
  EXPECT_EQ(window_.ListingFileName, (dir_ / "no" / "such" / "dir.asm").string());
}

TEST_F(MainWindowTest, FindStepsThroughMatchesAndOffersRestart) {
  Start({});
  // With the main window at (300, 200), the find dialog shows at (400, 250): 100 to the right and
  // 50 down.
  desktop_.position = {300, 200};
  desktop_.loadView("abc ABC\nxabc abc");
  window_.MenuSearchFind1Click();
  ASSERT_EQ(desktop_.findDialogShown.size(), 1u);
  EXPECT_EQ(desktop_.findDialogShown[0].x, 400);
  EXPECT_EQ(desktop_.findDialogShown[0].y, 250);

  const Question restart = Confirm("Search reached end of text.\r\nRedo from start?\r\n");
  // findAll starts from a bare caret and runs at most six finds, collecting each found selection's
  // start, until the end-of-text question comes. That question is answered No.
  auto findAll = [&](FindOptions options) {
    std::vector<std::int64_t> starts;
    desktop_.selection = {5, 0};  // a caret without selection starts at the top
    desktop_.questions.clear();
    desktop_.answers = {Answer::No};
    for (int i = 0; i < 6 && desktop_.questions.empty(); ++i) {
      window_.FindDialog1Find(options);
      if (desktop_.questions.empty()) starts.push_back(desktop_.selection.start);
    }
    EXPECT_EQ(desktop_.questions, std::vector<Question>{restart});
    return starts;
  };
  // In "abc ABC\nxabc abc" the matches start at 0, 4, 9 and 13. With the second option set only
  // "ABC" at 4 matches. With the third, 9 drops out because it lies inside "xabc".
  EXPECT_EQ(findAll({"abc", false, false}), (std::vector<std::int64_t>{0, 4, 9, 13}));
  EXPECT_EQ(findAll({"ABC", true, false}), (std::vector<std::int64_t>{4}));
  EXPECT_EQ(findAll({"abc", false, true}), (std::vector<std::int64_t>{0, 4, 13}));
  EXPECT_EQ(desktop_.selection.length, 3);

  // Yes at the end starts again from the top.
  const int beeps = desktop_.beeps;
  // With the last match selected, Yes restarts the search from the top: the selection moves to 0
  // and one more beep sounds.
  desktop_.selection = {13, 3};
  desktop_.answers = {Answer::Yes};
  window_.FindDialog1Find({"abc", false, false});
  EXPECT_EQ(desktop_.selection.start, 0);
  EXPECT_EQ(desktop_.beeps, beeps + 1);

  // Text found nowhere: the question comes back after every Yes.
  desktop_.questions.clear();
  desktop_.answers = {Answer::Yes, Answer::Yes, Answer::No};
  // Each Yes searches again and finds nothing, so the three queued answers give three questions.
  window_.FindDialog1Find({"zzz", false, false});
  EXPECT_EQ(desktop_.questions.size(), 3u);
}

// The seven per-list commands, one row each.
TEST_F(MainWindowTest, PerListLoadAndSaveCommands) {
  struct Case {
    ListKind kind;
    std::string filter;
    std::string question;
  };
  const std::vector<Case> cases = {
      {ListKind::CBlocks, "Const Blocks files (*.vrlx_cbl)|*.vrlx_cbl|All files (*.*)|*.*",
       "Save Const Blocks as \"%s\"?"},
      {ListKind::QuickDWs, "Quick DWs files (*.vrlx_qdw)|*.vrlx_qdw|All files (*.*)|*.*", "Save Quick DWs as \"%s\"?"},
      {ListKind::Header, "Header text files (*.vrlx_hdr)|*.vrlx_hdr|All files (*.*)|*.*",
       "Save Header Text as \"%s\"?"},
      {ListKind::Labels, "Label files (*.vrlx_lbl)|*.vrlx_lbl|All files (*.*)|*.*", "Save Labels as \"%s\"?"},
      {ListKind::IORegs, "IO registers files (*.vrlx_ior)|*.vrlx_ior|All files (*.*)|*.*",
       "Save IO Registers as \"%s\"?"},
      {ListKind::Konsts, "k constants files (*.vrlx_kon)|*.vrlx_kon|All files (*.*)|*.*",
       "Save K constants as \"%s\"?"},
      {ListKind::Offsets, "LDD/STD offsets files (*.vrlx_off)|*.vrlx_off|All files (*.*)|*.*",
       "Save LDD/STD Offsets as \"%s\"?"},
  };
  const std::string hex = Write("l.hex", kSmallHex);
  fs::create_directory(dir_ / "other");
  OpenByCommandLine(hex);
  ASSERT_TRUE(desktop_.questions.empty());

  // For each list the test loads a foreign file, declines to save it, saves it under its own name,
  // loads that file back, then loads a name that does not exist.
  for (const Case& c : cases) {
    const std::string ext(ListExtension(c.kind));
    SCOPED_TRACE(ext);
    const std::string own = hex + "." + ext;
    const std::string other = Write("other/x." + ext, kDefinitionBanner + "ABC\r\n/eof/\r\n");
    desktop_.questions.clear();
    desktop_.presetsShown.clear();
    desktop_.openDialogs.clear();

    // Loading a file from elsewhere marks the list modified and shows the manager.
    desktop_.openAnswers.push_back(other);
    window_.LoadListClick(c.kind);
    ASSERT_EQ(desktop_.openDialogs.size(), 1u);
    // The Open dialog starts in the hex file's folder and proposes every file with the list's
    // extension.
    EXPECT_EQ(desktop_.openDialogs[0], (FileDialog{c.filter, dir_.string() + "/", "*." + ext}));
    EXPECT_TRUE(definitions_.NeedsSave(c.kind));
    ASSERT_EQ(desktop_.presetsShown.size(), 1u);
    EXPECT_EQ(desktop_.presetsShown[0].second, "  Vorlix - Disassembler Presets Manager");

    // Save user defs asks exactly about this list; No keeps it modified.
    std::string question = c.question;
    // The expected question names the list's own file, which is the hex path plus the list's
    // extension.
    question.replace(question.find("%s"), 2, own);
    const Question expected{Question::Kind::Box, "Saving Definitions File", question, ButtonSet::YesNo,
                            MessageIcon::None, Answer::Yes};
    desktop_.answers = {Answer::No};
    window_.SaveDefinesClick();
    EXPECT_EQ(desktop_.questions, std::vector<Question>{expected});
    EXPECT_TRUE(definitions_.NeedsSave(c.kind));
    EXPECT_FALSE(FileExists(own));

    // Yes writes the own file beside the hex file.
    desktop_.answers = {Answer::Yes};
    // Yes to SaveListClick writes the list's own file beside the hex file and leaves nothing to
    // save.
    window_.SaveListClick(c.kind);
    EXPECT_TRUE(FileExists(own));
    EXPECT_FALSE(definitions_.NeedsSave(c.kind));

    // Loading the own file brings the list in unchanged: nothing to save.
    desktop_.questions.clear();
    desktop_.openAnswers.push_back(own);
    // The list loaded from its own file needs no save, so SaveDefinesClick then asks nothing.
    window_.LoadListClick(c.kind);
    EXPECT_FALSE(definitions_.NeedsSave(c.kind));
    window_.SaveDefinesClick();
    EXPECT_TRUE(desktop_.questions.empty());

    // A name that does not exist resets the list.
    desktop_.openAnswers.push_back((dir_ / "typed.name").string());
    window_.LoadListClick(c.kind);
    EXPECT_FALSE(definitions_.NeedsSave(c.kind));
  }
  EXPECT_FALSE(window_.FreshOpen);
}

TEST_F(MainWindowTest, LoadUserDefsRunsTheSevenDialogsInOrder) {
  const std::string hex = Write("m.hex", kSmallHex);
  const std::string qdw = Write("elsewhere.vrlx_qdw", kDefinitionBanner + "0x0002\r\n/eof/\r\n");
  OpenByCommandLine(hex);
  // Seven answers for the seven dialogs, in list order. Only the second, for Quick DWs, picks a
  // file; the others cancel.
  desktop_.openAnswers = {std::nullopt, qdw, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  window_.LoadDefinesClick();
  ASSERT_EQ(desktop_.openDialogs.size(), 7u);
  const std::vector<std::string> names = {"*.vrlx_cbl", "*.vrlx_qdw", "*.vrlx_hdr", "*.vrlx_lbl",
                                          "*.vrlx_ior", "*.vrlx_kon", "*.vrlx_off"};
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(desktop_.openDialogs[i].fileName, names[i]);
  EXPECT_EQ(desktop_.presetsShown.size(), 1u);
  // Only the list loaded from another file needs saving.
  for (const ListKind kind : kAllListKinds) EXPECT_EQ(definitions_.NeedsSave(kind), kind == ListKind::QuickDWs);

  // Before any hex file the load commands do nothing.
  ScriptedDesktop desktop;
  MainWindow fresh(desktop, definitions_, engine_);
  // No hex file has been opened yet, so the load command shows no dialog at all.
  fresh.FormCreate({"/opt/vorlix"});
  fresh.LoadDefinesClick();
  EXPECT_TRUE(desktop.openDialogs.empty());
}

TEST_F(MainWindowTest, ClearUserDefs) {
  const Question clear{Question::Kind::Box, "Going to kill data ...",
                       "Do you really want to clear ALL user defintions?", ButtonSet::YesNo, MessageIcon::Question,
                       Answer::Yes};
  // No: nothing happens.
  Start({});
  desktop_.answers = {Answer::No};
  // No to the clear question leaves everything as it was and opens no dialog.
  window_.MenuFile1NewDefs1Click();
  EXPECT_EQ(desktop_.questions, std::vector<Question>{clear});
  EXPECT_TRUE(desktop_.openDialogs.empty());

  // Yes before any file: lists reset and the Open dialog shown.
  desktop_.answers = {Answer::Yes};
  desktop_.openAnswers = {std::nullopt};
  // Yes before any file resets the lists and shows the Open dialog, which the nullopt answer
  // cancels.
  window_.MenuFile1NewDefs1Click();
  EXPECT_EQ(desktop_.openDialogs.size(), 1u);
  EXPECT_FALSE(definitions_.DefsCleared);  // consumed by the re-run's check

  // Yes with a file open: the same file again, without definitions.
  const std::string hex = Write("k.hex", kSmallHex);
  Write("k.hex.vrlx_lbl", kDefinitionBanner + "main,L0002\r\n/eof/\r\n");
  desktop_.answers = {Answer::Yes};  // use the definition files
  window_.WMDropFiles({hex});
  window_.Timer1Timer();
  ASSERT_NE(desktop_.text.find("main:"), std::string::npos);
  desktop_.questions.clear();
  // Yes to the clear question runs the same file again without its labels. No definitions question
  // follows, because this reopening is not a fresh open.
  desktop_.answers = {Answer::Yes};
  window_.MenuFile1NewDefs1Click();
  EXPECT_EQ(desktop_.questions.size(), 1u);  // no definitions question: not a fresh open
  EXPECT_EQ(desktop_.text.find("main:"), std::string::npos);
  EXPECT_EQ(window_.HexFileName, hex);
}

TEST_F(MainWindowTest, PresetsWindowPlacement) {
  struct Case {
    ScreenPoint main;
    int x, y;
  };
  // The presets window goes 24 to the left of and 24 above the main window, kept at 0 or more:
  // (10, 300) gives (0, 276), (100, 10) gives (76, 0) and (24, 24) gives (0, 0).
  for (const Case c : {Case{{10, 300}, 0, 276}, Case{{100, 10}, 76, 0}, Case{{24, 24}, 0, 0}}) {
    desktop_.position = c.main;
    desktop_.presetsShown.clear();
    window_.PresetsClick();
    ASSERT_EQ(desktop_.presetsShown.size(), 1u);
    EXPECT_EQ(desktop_.presetsShown[0].first.x, c.x);
    EXPECT_EQ(desktop_.presetsShown[0].first.y, c.y);
  }
}

TEST_F(MainWindowTest, HelpWindowTogglesBetweenTheDocuments) {
  fs::create_directory(dir_ / "bin");
  // Minimal RTF documents whose shown text is "Help text" and "HowTo text".
  Write("bin/Vorlix3help.rtf", "{\\rtf1 Help text\\par}");
  Write("bin/HowTo.Templates.rtf", "{\\rtf1 HowTo text\\par}");
  Start({});
  const std::string help = "  Vorlix 3.2.0 - Help";

  window_.MenuHelp1Help1Click();
  EXPECT_EQ(desktop_.helpDocuments, std::vector<std::string>{"Help text"});
  EXPECT_EQ(desktop_.helpCaption, help);
  EXPECT_EQ(desktop_.helpToggle, "Open HowTo.Templates.rtf");

  // Each toggle switches the shown document, the caption's bracketed suffix and the toggle
  // button's text.
  window_.HelpButton2Click();
  EXPECT_EQ(desktop_.helpDocuments.back(), "HowTo text");
  EXPECT_EQ(desktop_.helpCaption, help + " [HowTo.Templates.rtf]");
  EXPECT_EQ(desktop_.helpToggle, "Open Help");

  window_.HelpButton2Click();
  EXPECT_EQ(desktop_.helpDocuments.back(), "Help text");
  EXPECT_EQ(desktop_.helpCaption, help + " ");  // cut before "[", the space stays
  EXPECT_EQ(desktop_.helpToggle, "Open HowTo.Templates.rtf");

  // Docs while visible: caption set again, document and toggle unchanged.
  window_.HelpButton2Click();
  const size_t shown = desktop_.helpDocuments.size();
  window_.MenuHelp1Help1Click();
  EXPECT_EQ(desktop_.helpCaption, help);
  EXPECT_EQ(desktop_.helpDocuments.size(), shown);
  EXPECT_EQ(desktop_.helpToggle, "Open Help");

  // Missing documents are named in the view; the toggle still changes.
  fs::remove_all(dir_ / "bin");
  // With help hidden, the next Help command loads its document again, this time from a file that
  // is gone.
  desktop_.helpVisible = false;
  window_.MenuHelp1Help1Click();
  const std::string bin = (dir_ / "bin").string() + "/";
  EXPECT_EQ(desktop_.helpDocuments.back(), "Missing Help File \"" + bin + "Vorlix3help.rtf\"");
  window_.HelpButton2Click();
  EXPECT_EQ(desktop_.helpDocuments.back(), "No Readme File \"" + bin + "HowTo.Templates.rtf\"");
  EXPECT_EQ(desktop_.helpToggle, "Open Help");
}

TEST_F(MainWindowTest, AboutTexts) {
  fs::create_directory(dir_ / "bin");
  // The program file must exist so FileDateText has a file date to give for the About text.
  Write("bin/vorlix", "program");
  Start({});
  window_.MenuHelp1Info1Click();
  ASSERT_EQ(desktop_.aboutShown.size(), 1u);
  const AboutTexts& about = desktop_.aboutShown[0];
  EXPECT_EQ(about.caption, "  About Vorlix");
  EXPECT_EQ(about.staticText1, "Version 3.2.0 beta");
  EXPECT_EQ(about.staticText2, FileDateText((dir_ / "bin" / "vorlix").string()));
  EXPECT_FALSE(about.staticText2.empty());
  EXPECT_EQ(about.staticText3, "Bug reports, comments, suggestions please");
  EXPECT_EQ(about.staticText4, "mail to:  see \"Reporting problems\" in README.md");
  EXPECT_NE(about.copyrightText.find("Vorlix project"), std::string::npos);
  // The section the About window names exists.
  EXPECT_NE(ReadWholeFile(VORLIX_SOURCE_DIR "/README.md").find("\n## Reporting problems\n"), std::string::npos);
}

TEST_F(MainWindowTest, InstalledHelpDocumentsAreFoundBesideTheProgramsFolder) {
  // PREFIX/bin/vorlix with the documents in PREFIX/share/vorlix.
  fs::create_directories(dir_ / "share" / "vorlix");
  // At first only share/vorlix holds the documents, as in an installed layout.
  fs::create_directory(dir_ / "bin");
  Write("share/vorlix/Vorlix3help.rtf", "{\\rtf1 Installed help\\par}");
  Write("share/vorlix/HowTo.Templates.rtf", "{\\rtf1 Installed HowTo\\par}");
  Start({});
  window_.MenuHelp1Help1Click();
  const std::string share = (dir_ / "share" / "vorlix").string() + "/";
  EXPECT_EQ(window_.HelpFileName, share + "Vorlix3help.rtf");
  EXPECT_EQ(window_.HowToFileName, share + "HowTo.Templates.rtf");
  EXPECT_EQ(desktop_.helpDocuments, std::vector<std::string>{"Installed help"});
  window_.HelpButton2Click();
  EXPECT_EQ(desktop_.helpDocuments.back(), "Installed HowTo");

  // Documents beside the program come first.
  Write("bin/Vorlix3help.rtf", "{\\rtf1 Beside\\par}");
  // Hiding help makes the next command look for the documents again, and now it finds the one in
  // bin first.
  desktop_.helpVisible = false;
  window_.MenuHelp1Help1Click();
  EXPECT_EQ(window_.HelpFileName, (dir_ / "bin" / "Vorlix3help.rtf").string());
  EXPECT_EQ(desktop_.helpDocuments.back(), "Beside");
}

TEST_F(MainWindowTest, ExitClosesThroughTheDesktop) {
  Start({});
  // Exit does not close the window itself; it asks the desktop to close.
  window_.MenuFile1Exit1Click();
  EXPECT_TRUE(desktop_.closeRequested);
}

}  // namespace
}  // namespace vorlix

namespace vorlix {
namespace {

// An ELF file opens like a hex file, a wrong checksum shows in the status
// line, and the command that saves the run's definitions writes them beside
// the input and takes them as the user's.
TEST_F(MainWindowTest, OtherInputFormatsChecksumsAndTheRunsDefinitions) {
  const std::string elf = (dir_ / "prog.elf").string();
  // The ELF is copied into the test's own folder, so anything written beside it is removed with
  // that folder.
  fs::copy_file(std::string(VORLIX_SOURCE_DIR) + "/tests/input/data/prog.elf", elf);
  OpenByCommandLine(elf);
  EXPECT_TRUE(desktop_.questions.empty());
  // The ELF's symbol main names the code the listing otherwise calls L005D.
  EXPECT_NE(desktop_.text.find("\nmain:\t; was L005D"), std::string::npos) << desktop_.text.substr(0, 300);
  EXPECT_EQ(desktop_.lastStatus().find("warning"), std::string::npos);

  // Yes to the question about saving this run's definitions beside the input.
  desktop_.answers.push_back(Answer::Yes);
  window_.SaveRunDefinitionsClick();
  ASSERT_EQ(desktop_.questions.size(), 1u);
  EXPECT_EQ(desktop_.questions[0].text,
            "Save the definitions of this disassembly (yours and those of the input) beside \"prog.elf\"?");
  EXPECT_TRUE(FileExists(elf + ".vrlx_lbl"));
  // The labels now hold the ELF's own symbols alongside the defaults, and saving them leaves no
  // definition marked modified.
  EXPECT_EQ(definitions_.committed().LabelsList,
            (EntryList{"/@0,L0000", "bad_interrupt,L0054", "counter,D0104", "greeting,C0068", "main,L005D",
                       "put,L0056", "table,D0100"}));  // the ELF's own MCU names its shared handler
  EXPECT_FALSE(definitions_.AnyDefinitionModified());

  // kSmallHex's first record, its checksum spoilt.
  std::string text = kSmallHex;
  const std::size_t end = text.find("\r\n");
  text[end - 1] = text[end - 1] == '0' ? '1' : '0';
  OpenByCommandLine(Write("bad.hex", text));
  EXPECT_NE(desktop_.lastStatus().find("  lines  -  warning: 1 record with a wrong checksum, at line 1"),
            std::string::npos)
      << desktop_.lastStatus();
}

// A word at 0x8000 with the AVR type ATmega328P (32 KB): the status line
// says the image lies beyond that flash, after the count.
TEST_F(MainWindowTest, StatusWarnsOfAnImageBeyondTheMcusFlash) {
  // Record type 02 sets a segment base of 0x0800 times 16, which is 0x8000. The two-byte data
  // record then ends the image at 0x8002, past the 32 KB flash.
  const std::string hex = Write("big.hex", ":020000020800F4\r\n:02000000FFCF30\r\n:00000001FF\r\n");
  // The IO registers file names atmega328p. With McuNamesFromType set and Yes to the definitions
  // question, the run takes the MCU from it.
  fs::copy_file(std::string(VORLIX_SOURCE_DIR) + "/tests/golden/cases/uart_m328p.hex.vrlx_ior", hex + ".vrlx_ior");
  window_.McuNamesFromType = true;
  desktop_.answers.push_back(Answer::Yes);
  OpenByCommandLine(hex);
  const std::string status = desktop_.lastStatus();
  EXPECT_NE(status.find("  lines  -  warning: the image ends at 0x8002, beyond the 32 KB flash of atmega328p"
                        "  -  MCU names of atmega328p"),
            std::string::npos)
      << status;
  EXPECT_NE(desktop_.text.find("\n; warning: the image ends at 0x8002"), std::string::npos);
}

// A definition file the user took that departs from the usual layout: the
// status line says which and where after the run; nothing of it stays for
// the next input, nor once the list is loaded from another file.
TEST_F(MainWindowTest, StatusNamesTheDefinitionFilesUnusualLayout) {
  const std::string hex = Write("odd.hex", kSmallHex);
  const std::string labels = Write("odd.hex.vrlx_lbl", kDefinitionBanner + "main,L0002\r\n");  // no end line
  desktop_.answers.push_back(Answer::Yes);
  OpenByCommandLine(hex);
  EXPECT_NE(desktop_.text.find("main:"), std::string::npos);
  const std::string status = desktop_.lastStatus();
  EXPECT_NE(status.find("  lines  -  \"" + labels + "\": warning: line 5: no end line \"/eof/\""),
            std::string::npos)
      << status;

  // The labels from a file in the usual layout instead.
  desktop_.openAnswers.push_back(Write("good.vrlx_lbl", kDefinitionBanner + "main,L0002\r\n/eof/\r\n"));
  window_.LoadLabelsClick();
  // After loading well-formed labels, RemakeListing runs again, and the status line must lose the
  // earlier warning.
  window_.RemakeListing();
  EXPECT_EQ(desktop_.lastStatus().find("warning"), std::string::npos) << desktop_.lastStatus();

  // Opened afresh, then another input without definition files.
  desktop_.answers.insert(desktop_.answers.end(), {Answer::No, Answer::Yes});  // keep the lists unsaved, use the files
  window_.WMDropFiles({hex});
  window_.Timer1Timer();
  EXPECT_NE(desktop_.lastStatus().find("no end line"), std::string::npos) << desktop_.lastStatus();
  // plain.hex has no definition files beside it, so the warning about odd.hex's labels must not
  // carry over.
  window_.WMDropFiles({Write("plain.hex", kSmallHex)});
  window_.Timer1Timer();
  EXPECT_EQ(desktop_.lastStatus().find("warning"), std::string::npos) << desktop_.lastStatus();
}

}  // namespace
}  // namespace vorlix
