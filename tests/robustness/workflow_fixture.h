#pragma once

// The shell's open-and-disassemble workflow in this process, on files in a
// fresh directory, answered by a scripted desktop: what the user would see
// after opening a hex file with the definition and settings files beside it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "../app/scripted_desktop.h"
#include "../common/temp_dir.h"
#include "app/main_window.h"
#include "app/shell_files.h"
#include "common/text_file.h"
#include "definitions/definition_lists.h"
#include "service/disassembly_service.h"

namespace vorlix::testing {

// One Intel HEX record.
inline std::string HexRecord(int type, int address, std::string_view bytes) {
  char buffer[8];
  int sum = static_cast<int>(bytes.size()) + (address >> 8) + (address & 0xFF) + type;
  std::snprintf(buffer, sizeof buffer, ":%02X", static_cast<unsigned>(bytes.size()) & 0xFF);
  std::string line = buffer;
  std::snprintf(buffer, sizeof buffer, "%04X%02X", static_cast<unsigned>(address) & 0xFFFF,
                static_cast<unsigned>(type));
  line += buffer;
  for (const char b : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned char>(b));
    line += buffer;
    sum += static_cast<unsigned char>(b);
  }
  std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned>(-sum) & 0xFF);
  return line + buffer + "\r\n";
}

inline const std::string kEndRecord = ":00000001FF\r\n";

// A definition file: the four head lines (the IO registers file carries the
// MCU entries in lines 2 and 3), the entries, the end line.
inline std::string DefinitionFile(const std::vector<std::string>& entries, std::string_view mcuLine2 = "/#",
                                  std::string_view mcuLine3 = "/#") {
  std::string text = "/# This file is maintained by Vorlix. Please do not change.\r\n";
  text += std::string(mcuLine2) + "\r\n" + std::string(mcuLine3) + "\r\n";
  text += "/# -------------------------------------------------------\r\n";
  for (const std::string& entry : entries) text += entry + "\r\n";
  return text + "/eof/\r\n";
}

// Answers the two questions an open may ask: Yes to the offer of definition
// files, No to "Try other file?". Any other question fails the test.
class AnsweringDesktop : public ScriptedDesktop {
 public:
  Answer ask(const Question& q) override {
    questions.push_back(q);
    if (q.text.find("Use them?") != std::string::npos) return Answer::Yes;
    if (q.text.find("is no intel hex.") != std::string::npos) return Answer::No;
    if (q.text.find("lies beyond the largest AVR flash") != std::string::npos) return Answer::Ok;
    if (q.text.find("is the same file as the input") != std::string::npos) return Answer::Ok;
    ADD_FAILURE() << "unexpected question: " << q.text;
    return Answer::Ok;
  }
};

// What the user sees after opening a hex file.
enum class Outcome {
  Listing,     // the listing is in the view
  NoIntelHex,  // the "is no intel hex." question, answered No
  BeyondFlash, // data beyond the largest flash: refused before allocating
  NoListing,   // the fill pass gave up: the view keeps the hex text
};

class WorkflowTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1); }

  std::string HexPath() const { return dir_.File("test.hex"); }
  std::string ProgramPath() const { return dir_.File("vorlix"); }  // settings: vorlix.ini beside it

  // Writes `bytes` beside the hex file as `suffix` ("" the hex file itself,
  // ".vrlx_kon" a definition file, "ini" the settings file).
  void WriteBeside(std::string_view suffix, std::string_view bytes) const {
    const std::string path = suffix == "ini" ? dir_.File("vorlix.ini") : HexPath() + std::string(suffix);
    WriteFileAtomically(path, bytes);
  }

  // Opens the hex file as the command line does.
  Outcome Open(std::string_view dialectSwitch = "-gnu") {
    window_.FormCreate({ProgramPath(), std::string(dialectSwitch), HexPath()});
    window_.Timer1Timer();
    EXPECT_FALSE(FileExists(HexPath() + ".$$$")) << "the temporary listing stayed behind";
    EXPECT_TRUE(window_.AcceptingDrops);
    for (const Question& q : desktop_.questions) {
      if (q.text.find("is no intel hex.") != std::string::npos) {
        EXPECT_EQ(q.text, "\"test.hex\" is no intel hex.\r\nTry other file?\r\n");
        return Outcome::NoIntelHex;
      }
      if (q.text.find("lies beyond the largest AVR flash") != std::string::npos) {
        EXPECT_EQ(q.buttons, ButtonSet::Ok);
        EXPECT_EQ(q.text.rfind("\"test.hex\": data at 0x", 0), 0u) << q.text;
        return Outcome::BeyondFlash;
      }
    }
    const std::string& view = desktop_.text;
    constexpr std::string_view kEof = "\n;<eof>";
    if (view.size() >= kEof.size() && view.compare(view.size() - kEof.size(), kEof.size(), kEof) == 0) {
      return Outcome::Listing;
    }
    // A failed open leaves nothing of the file or of a listing behind.
    EXPECT_EQ(view, "") << "neither the listing nor an empty view";
    EXPECT_EQ(desktop_.lastStatus(), "");
    return Outcome::NoListing;
  }

  const std::string& View() const { return desktop_.text; }

  TempDir dir_;
  AnsweringDesktop desktop_;
  EditedDefinitions definitions_;
  DisassemblyService engine_;
  MainWindow window_{desktop_, definitions_, engine_};
};

}  // namespace vorlix::testing
