// The command line and the desktop make one run: for the same input and the
// same choices, the listing vorlix-cli writes and the listing the desktop
// shows are the same bytes, for every input format, with and without an
// MCU, the analysis and definition files.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/shell_files.h"
#include "common/text_file.h"
#include "scripted_desktop.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;

const std::string kCli = VORLIX_BINARY_DIR "/bin/vorlix-cli";
const std::string kSource = VORLIX_SOURCE_DIR;

enum class Mcu { Default, FromType };         // desktop "MCU names from the AVR type" = --mcu auto
enum class Analysis { None, Analyse, Relocatable };

struct AgreeCase {
  const char* input;  // one program in four forms, built for the ATmega328P
  Mcu mcu;
  Analysis analysis;
  bool definitions;   // a labels file and an IO registers file naming the ATmega328P beside it
};

std::vector<AgreeCase> AllCases() {
  std::vector<AgreeCase> cases;
  for (const char* input : {"prog.hex", "prog.elf", "prog.srec", "prog.bin"}) {
    for (const Mcu mcu : {Mcu::Default, Mcu::FromType}) {
      for (const Analysis analysis : {Analysis::None, Analysis::Analyse, Analysis::Relocatable}) {
        for (const bool definitions : {false, true}) cases.push_back({input, mcu, analysis, definitions});
      }
    }
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<AgreeCase>& info) {
  const AgreeCase& c = info.param;
  std::string name = fs::path(c.input).extension().string().substr(1);
  name += c.mcu == Mcu::FromType ? "_McuAuto" : "_McuDefault";
  name += c.analysis == Analysis::None ? "_Plain" : c.analysis == Analysis::Analyse ? "_Analyse" : "_Relocatable";
  name += c.definitions ? "_Definitions" : "_NoDefinitions";
  return name;
}

// Each case in a folder of its own, with the listing times fixed.
template <typename Case>
class InFolderTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vorlix-agree-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

class FrontEndsAgreeTest : public InFolderTest<AgreeCase> {};

// Runs vorlix-cli with `arguments` and gives what it wrote to `listing`.
std::string CliListing(const std::string& arguments, const std::string& listing) {
  const std::string command = kCli + " " + arguments + " -o " + listing + " 2>/dev/null";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  return ReadWholeFile(listing);
}

TEST_P(FrontEndsAgreeTest, SameBytes) {
  const AgreeCase& c = GetParam();
  const std::string input = (dir_ / c.input).string();
  fs::copy_file(kSource + "/tests/input/data/" + c.input, input);
  if (c.definitions) {
    fs::copy_file(kSource + "/tests/golden/cases/uart_m328p.hex.vrlx_ior", input + ".vrlx_ior");
    WriteFileAtomically(input + ".vrlx_lbl",
                        "/# This file is maintained by Vorlix. Please do not change.\r\n/#\r\n/#\r\n"
                        "/# -------------------------------------------------------\r\n"
                        "program_start,L005D\r\nsecond_word,L0001\r\n");
  }

  // The command line.
  std::string arguments = "-gnu";
  if (c.mcu == Mcu::FromType) arguments += " --mcu auto";
  if (c.analysis == Analysis::Analyse) arguments += " --analyse";
  if (c.analysis == Analysis::Relocatable) arguments += " --relocatable";
  const std::string expected = CliListing(arguments + " " + input, (dir_ / "cli.as").string());
  ASSERT_FALSE(HasFailure());

  // The desktop, with the same choices.
  testing::ScriptedDesktop desktop;
  EditedDefinitions lists;
  DisassemblyService service;
  MainWindow window(desktop, lists, service);
  desktop.window = &window;
  window.McuNamesFromType = c.mcu == Mcu::FromType;
  window.Relocatable = c.analysis == Analysis::Relocatable;
  if (c.definitions) desktop.answers.push_back(Answer::Yes);  // use the definition files
  window.FormCreate({(dir_ / "bin" / "vorlix").string(), "-gnu", input});
  window.Timer1Timer();
  if (c.analysis == Analysis::Analyse) window.AnalyseClick();
  ASSERT_TRUE(desktop.answers.empty());
  ASSERT_EQ(desktop.lastStatus().rfind("Reassembly is  ", 0), 0u) << desktop.lastStatus();

  ASSERT_NE(expected.find(";<eof>"), std::string::npos);
  EXPECT_TRUE(FileBytesFromViewText(desktop.text) == expected) << "the desktop's listing differs from vorlix-cli's";
}

INSTANTIATE_TEST_SUITE_P(Inputs, FrontEndsAgreeTest, ::testing::ValuesIn(AllCases()), CaseName);

// The readable forms: each menu toggle gives the bytes of the command line's
// switch in the file the desktop's Save writes (its line ends included), and
// the settings file turns them on for both alike.
struct ReadableCase {
  const char* name;
  const char* input;
  std::vector<void (MainWindow::*)(bool)> toggles;  // clicked on after the first listing shows
  const char* switches;                             // vorlix-cli's for the same
  const char* settings;                             // the settings file beside the program
};

void PrintTo(const ReadableCase& c, std::ostream* out) { *out << c.name << " " << c.input; }

std::vector<ReadableCase> ReadableCases() {
  std::vector<ReadableCase> cases;
  for (const char* input : {"prog.hex", "prog.elf"}) {
    cases.push_back({"PlainNumbers", input, {&MainWindow::PlainNumbersClick}, " --plain-numbers", ""});
    cases.push_back({"LineAddresses", input, {&MainWindow::LineAddressesClick}, " --addresses", ""});
    cases.push_back({"LfLineEnds", input, {&MainWindow::LfLineEndsClick}, " --lf", ""});
    cases.push_back({"AllThree", input,
                     {&MainWindow::PlainNumbersClick, &MainWindow::LineAddressesClick, &MainWindow::LfLineEndsClick},
                     " --plain-numbers --addresses --lf", ""});
    cases.push_back({"FromTheSettingsFile", input, {}, "", "ListingAddresses=yes\r\nListingLfLineEnds=yes\r\n"});
    // A toggle adds to what the settings file turns on.
    cases.push_back({"ToggleAndSettingsFile", input, {&MainWindow::PlainNumbersClick}, " --plain-numbers",
                     "ListingLfLineEnds=yes\r\n"});
  }
  return cases;
}

std::string ReadableCaseName(const ::testing::TestParamInfo<ReadableCase>& info) {
  return std::string(info.param.name) + "_" + fs::path(info.param.input).extension().string().substr(1);
}

class ReadableFormsAgreeTest : public InFolderTest<ReadableCase> {};

TEST_P(ReadableFormsAgreeTest, SavedListingIsTheCommandLines) {
  const ReadableCase& c = GetParam();
  const std::string input = (dir_ / c.input).string();
  fs::copy_file(kSource + "/tests/input/data/" + c.input, input);
  fs::create_directory(dir_ / "bin");
  // The desktop reads the settings file beside its program; vorlix-cli is told.
  const std::string settings = (dir_ / "bin" / "vorlix.ini").string();
  WriteFileAtomically(settings, c.settings);

  const std::string expected =
      CliListing("-gnu --settings " + settings + c.switches + " " + input, (dir_ / "cli.as").string());
  const std::string plain = CliListing("-gnu " + input, (dir_ / "plain.as").string());
  ASSERT_FALSE(HasFailure());
  ASSERT_NE(expected, plain) << "the case asks for no readable form";

  testing::ScriptedDesktop desktop;
  EditedDefinitions lists;
  DisassemblyService service;
  MainWindow window(desktop, lists, service);
  desktop.window = &window;
  window.FormCreate({(dir_ / "bin" / "vorlix").string(), "-gnu", input});
  window.Timer1Timer();
  for (const auto toggle : c.toggles) (window.*toggle)(true);
  ASSERT_EQ(desktop.lastStatus().rfind("Reassembly is  ", 0), 0u) << desktop.lastStatus();
  window.MenuFile1Save1Click();
  EXPECT_TRUE(ReadWholeFile(input + ".as") == expected) << "the desktop's saved listing differs from vorlix-cli's";
}

INSTANTIATE_TEST_SUITE_P(Forms, ReadableFormsAgreeTest, ::testing::ValuesIn(ReadableCases()), ReadableCaseName);

}  // namespace
}  // namespace vorlix
