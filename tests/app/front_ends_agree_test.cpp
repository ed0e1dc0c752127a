// The command line and the desktop make one run: for the same input and the
// same choices, the listing vorlix-cli writes and the listing the desktop
// shows are the same bytes, for every input format, with and without an
// MCU, the analysis and definition files.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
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

class FrontEndsAgreeTest : public ::testing::TestWithParam<AgreeCase> {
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
  const std::string cliListing = (dir_ / "cli.as").string();
  std::string command = kCli + " -gnu";
  if (c.mcu == Mcu::FromType) command += " --mcu auto";
  if (c.analysis == Analysis::Analyse) command += " --analyse";
  if (c.analysis == Analysis::Relocatable) command += " --relocatable";
  command += " -o " + cliListing + " " + input + " 2>/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

  // The desktop, with the same choices.
  testing::ScriptedDesktop desktop;
  DefinitionLists lists;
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

  const std::string expected = ReadWholeFile(cliListing);
  ASSERT_NE(expected.find(";<eof>"), std::string::npos);
  EXPECT_TRUE(FileBytesFromViewText(desktop.text) == expected) << "the desktop's listing differs from vorlix-cli's";
}

INSTANTIATE_TEST_SUITE_P(Inputs, FrontEndsAgreeTest, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace vorlix
