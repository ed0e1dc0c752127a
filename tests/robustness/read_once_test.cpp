// Inputs that can be read only once (a pipe, a FIFO, standard input) and
// inputs out of all proportion (data far beyond any flash, huge or endless
// definition and settings files), given to vorlix-cli as a user's shell
// would: each ends in the listing of the file or in a clean error.

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "child_process.h"
#include "workflow_fixture.h"

namespace vorlix::testing {
namespace {

const std::string kCli = VORLIX_BINARY_DIR "/bin/vorlix-cli";
const std::string kFirmware = VORLIX_SOURCE_DIR "/examples/uart_m328p.hex";

// The listing from the second line on: the first names the input.
std::string Body(const std::string& listing) {
  const std::size_t lineEnd = listing.find('\n');
  return lineEnd == std::string::npos ? std::string() : listing.substr(lineEnd + 1);
}

struct InputCase {
  const char* name;
  // A bash command line; $CLI, $HEX (real firmware, no definition files
  // beside it) and $DIR (a fresh directory) are set.
  const char* command;
  int status;
  const char* listed;  // for status 0: "" the plain listing of $HEX, else a text the listing holds
  const char* error;   // what standard error ends with ("" nothing for status 0)
};

const InputCase kInputCases[] = {
    {"PipeAsDevStdin", "cat \"$HEX\" | $CLI -gnu /dev/stdin", 0, "", ""},
    {"ProcessSubstitution", "$CLI -gnu <(cat \"$HEX\")", 0, "", ""},
    {"DashIsStandardInput", "cat \"$HEX\" | $CLI -gnu -", 0, "", ""},
    {"DashFromARegularFile", "$CLI -gnu - < \"$HEX\"", 0, "", ""},
    {"DashTakesTheDefinitionsOfDefsName",
     "printf '/#\\r\\n/#\\r\\n/#\\r\\n/#\\r\\nmain_loop,L0000\\r\\n/eof/\\r\\n' > \"$DIR/named.hex.vrlx_lbl\"; "
     "cat \"$HEX\" | $CLI -gnu - --defs-name \"$DIR/named.hex\"",
     0, "main_loop:", ""},
    {"FifoFedAfterTheOpen", "mkfifo \"$DIR/f\"; (sleep 0.3; cat \"$HEX\" > \"$DIR/f\") & $CLI -gnu \"$DIR/f\"", 0, "",
     ""},
    {"FifoFedBeforeTheOpen", "mkfifo \"$DIR/f\"; cat \"$HEX\" > \"$DIR/f\" & sleep 0.3; $CLI -gnu \"$DIR/f\"", 0,
     "", ""},
    {"FifoNobodyWritesTo", "mkfifo \"$DIR/f\"; $CLI -gnu \"$DIR/f\"", 1, "",
     "/f: nothing is writing to it (waited 5 seconds)\n"},
    {"FifoAsDefinitionFile",
     "cp \"$HEX\" \"$DIR/a.hex\"; mkfifo \"$DIR/a.hex.vrlx_lbl\"; "
     "(printf '/#\\r\\n/#\\r\\n/#\\r\\n/#\\r\\nmain_loop,L0000\\r\\n/eof/\\r\\n' > \"$DIR/a.hex.vrlx_lbl\") & "
     "$CLI -gnu \"$DIR/a.hex\"",
     0, "main_loop:", ""},
    // Read once to load; --save-defs leaves it alone instead of reading it
    // again (which would wait for a writer that never comes).
    {"FifoAsDefinitionFileWithSaveDefs",
     "cp \"$HEX\" \"$DIR/a.hex\"; mkfifo \"$DIR/a.hex.vrlx_lbl\"; "
     "(printf '/#\\r\\n/#\\r\\n/#\\r\\n/#\\r\\nmain_loop,L0000\\r\\n/eof/\\r\\n' > \"$DIR/a.hex.vrlx_lbl\") & "
     "$CLI -gnu \"$DIR/a.hex\" --save-defs && [ -p \"$DIR/a.hex.vrlx_lbl\" ] && [ -f \"$DIR/a.hex.vrlx_kon\" ]",
     0, "main_loop:", "a.hex.vrlx_lbl\": no regular file; its definitions are not written back\n"},
    {"FifoAsSettingsFile",
     "mkfifo \"$DIR/s.ini\"; (printf 'OutCommonSeparator=;#####\\r\\n' > \"$DIR/s.ini\") & "
     "$CLI -gnu \"$HEX\" --settings \"$DIR/s.ini\"",
     0, ";#####", ""},
    {"BaseOf7FFF", "printf ':020000047FFFFA\\r\\n:0400000001020304F2\\r\\n:00000001FF\\r\\n' > \"$DIR/x.hex\"; "
     "$CLI \"$DIR/x.hex\"",
     1, "", "vorlix-cli: \"x.hex\": data at 0x7FFF0000 lies beyond the largest AVR flash (8 MiB).\n"},
    {"DataAtZeroAndAtTheTop",
     "printf ':0400000001020304F2\\r\\n:020000047FFFFA\\r\\n:04FFF00001020304F5\\r\\n:00000001FF\\r\\n' "
     "| $CLI -",
     1, "", "vorlix-cli: \"standard input\": data at 0x7FFFFFF0 lies beyond the largest AVR flash (8 MiB).\n"},
    {"RecordAcrossTheLargestFlash",
     "printf ':02000004007F7B\\r\\n:04FFFE0001020304F7\\r\\n' > \"$DIR/x.hex\"; $CLI \"$DIR/x.hex\"", 1, "",
     "vorlix-cli: \"x.hex\": data at 0x800000 lies beyond the largest AVR flash (8 MiB).\n"},
    {"DefinitionFileOf65MiB",
     "cp \"$HEX\" \"$DIR/a.hex\"; truncate -s 65M \"$DIR/a.hex.vrlx_cbl\"; $CLI \"$DIR/a.hex\"", 1, "",
     "a.hex.vrlx_cbl: File too large (more than 64 MiB)\n"},
    {"SettingsFileOf65MiB", "truncate -s 65M \"$DIR/s.ini\"; $CLI \"$HEX\" --settings \"$DIR/s.ini\"", 1, "",
     "s.ini: File too large (more than 64 MiB)\n"},
    {"EndlessDefinitionFile",
     "cp \"$HEX\" \"$DIR/a.hex\"; ln -s /dev/zero \"$DIR/a.hex.vrlx_kon\"; $CLI \"$DIR/a.hex\"", 1, "",
     "a.hex.vrlx_kon: File too large (more than 64 MiB)\n"},
    {"PipeOfMoreThan64MiB", "head -c 67108865 /dev/zero | $CLI -", 1, "",
     "vorlix-cli: standard input: File too large (more than 64 MiB)\n"},
};

class ReadOnceTest : public WorkflowTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(ReadOnceTest, EndsInTheListingOrACleanError) {
  const InputCase& c = GetParam();
  const std::string hex = dir_.File("firmware.hex");
  WriteFileAtomically(hex, ReadWholeFile(kFirmware));
  const ChildResult reference = RunProgram({kCli, "-gnu", hex});
  ASSERT_EQ(reference.status, 0) << reference.err;

  const std::string script = "CLI='" + kCli + "'; HEX='" + hex + "'; DIR='" + dir_.path() + "'; " + c.command;
  const ChildResult run = RunProgram({"/bin/bash", "-c", script});
  ASSERT_EQ(run.status, c.status) << run.err;
  const std::string error = c.error;
  if (c.status == 0) {
    // What standard error says, if anything, ends the same way.
    EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), error.size())), error) << run.err;
    if (error.empty()) {
      EXPECT_EQ(run.err, "");
    }
    if (*c.listed == '\0') {
      EXPECT_EQ(Body(run.out), Body(reference.out));
    } else {
      EXPECT_NE(run.out.find(c.listed), std::string::npos) << run.out.substr(0, 2000);
    }
  } else {
    EXPECT_EQ(run.out, "");
    ASSERT_GE(run.err.size(), error.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - error.size()), error) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReadOnceTest, ::testing::ValuesIn(kInputCases),
                         [](const ::testing::TestParamInfo<InputCase>& info) { return info.param.name; });

// A 75-byte file that places its data at 0x7FFF0000 is refused before any
// image is allocated: the program's memory stays that of a tiny run.
TEST_F(ReadOnceTest, HugeAddressCostsNoMemory) {
  WriteBeside("", ":020000047FFFFA\r\n:0400000001020304F2\r\n:00000001FF\r\n");
  const ChildResult run = RunProgram({kCli, "-gnu", HexPath()});
  ASSERT_EQ(run.status, 1) << run.err;
  RecordProperty("peak_kib", static_cast<int>(run.peakKilobytes));
  std::int64_t bound = std::int64_t{20} << 20;
#if defined(__SANITIZE_ADDRESS__)
  bound *= 4;  // the sanitizer's own tables
#endif
  EXPECT_LT(std::int64_t{run.peakKilobytes} * 1024, bound) << run.peakKilobytes << " KiB";
}

// The desktop opens a FIFO named on its command line: read once, so the
// listing holds the firmware, and a re-run (Apply) uses what was read
// instead of waiting for a writer that is gone.
TEST_F(ReadOnceTest, DesktopReadsAFifoOnceAndReRunsFromWhatItRead) {
  ASSERT_EQ(::mkfifo(HexPath().c_str(), 0600), 0);
  const std::string hex = HexRecord(0, 0, std::string("\x08\x95\xFF\xCF", 4)) + kEndRecord;  // ret; rjmp .-2
  std::thread writer([&] { std::ofstream(HexPath(), std::ios::binary) << hex; });
  EXPECT_EQ(Open(), Outcome::Listing);
  writer.join();
  EXPECT_NE(View().find("\tret"), std::string::npos) << View();
  const std::string first = View();
  window_.OpenAndDisassemble();
  EXPECT_EQ(View(), first);
}

}  // namespace
}  // namespace vorlix::testing
