// The largest flash the MCU settings offer, 8192KB, filled to the last byte:
// vorlix-cli disassembles it, and its memory stays bounded by the image,
// well below the size of the hex text it reads and the listing it writes.
// (The desktop program holds the listing in its view, so only the command
// line can show this.)

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include "child_process.h"
#include "workflow_fixture.h"

namespace vorlix::testing {
namespace {

const std::string kCli = VORLIX_BINARY_DIR "/bin/vorlix-cli";
constexpr std::int64_t kImageBytes = std::int64_t{8192} * 1024;
constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kSmallImageBytes = 2 * kMiB;

// Appends one record (formatted by hand: eight million bytes through
// snprintf would take most of the test's time).
void AppendRecord(std::string& hex, int type, int address, const std::uint8_t* bytes, int count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  auto byte = [&](int b) {
    hex += kDigits[(b >> 4) & 0xF];
    hex += kDigits[b & 0xF];
  };
  int sum = count + (address >> 8) + (address & 0xFF) + type;
  hex += ':';
  byte(count);
  byte(address >> 8);
  byte(address & 0xFF);
  byte(type);
  for (int i = 0; i < count; ++i) {
    byte(bytes[i]);
    sum += bytes[i];
  }
  byte(-sum & 0xFF);
  hex += "\r\n";
}

// Pseudo-random bytes as Intel HEX, 32 a record, with a linear base
// record before every 64 KiB: every kind of instruction, data and target.
std::string LargeHexFile(std::int64_t imageBytes = kImageBytes) {
  std::string hex;
  hex.reserve(static_cast<std::size_t>(imageBytes / 32 * 80));
  std::uint32_t state = 12345;
  std::uint8_t record[32];
  for (std::int64_t address = 0; address < imageBytes; address += 32) {
    if (address % 0x10000 == 0) {
      const std::uint8_t base[2] = {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16)};
      AppendRecord(hex, 4, 0, base, 2);
    }
    for (std::uint8_t& b : record) {
      state = state * 1664525u + 1013904223u;
      b = static_cast<std::uint8_t>(state >> 24);
    }
    AppendRecord(hex, 0, static_cast<int>(address & 0xFFFF), record, 32);
  }
  return hex + kEndRecord;
}

using LargeImageTest = WorkflowTest;

// The listing to standard output and into a file (-o): both keep memory
// bounded, whatever the size of the listing.
TEST_F(LargeImageTest, EightMegabyteImageWithBoundedMemory) {
  const std::string hex = LargeHexFile();
  WriteBeside("", hex);
  WriteBeside(".vrlx_ior", DefinitionFile({}, "AVR_TYPE=ATmega2560", "FLASH_SIZE=8192KB; SRAM_START=0x200"));
  const std::string output = dir_.File("test.hex.as");

  // The same program on a 2 MiB image is the room the program itself takes
  // in this build (the sanitizers' shadow and runtime included) with that
  // image; the 6 MiB more add both buffers and some slack. Holding the hex
  // text (about 24 MB) or the listing (about 65 MB) would not fit. (A run
  // on a one-record image is over before its memory is first looked at,
  // every 10 ms, so it cannot stand for the program's own room.)
#if defined(__SANITIZE_ADDRESS__)
  // Freed memory that the address sanitizer holds back is not the
  // program's: the instrumented program runs without that quarantine.
  const char* options = std::getenv("ASAN_OPTIONS");
  const std::string saved = options != nullptr ? options : "";
  ::setenv("ASAN_OPTIONS", (saved + ":quarantine_size_mb=0").c_str(), 1);
#endif
  const std::string smallDir = dir_.File("small");
  ASSERT_EQ(::mkdir(smallDir.c_str(), 0755), 0);
  std::ofstream(smallDir + "/test.hex", std::ios::binary) << LargeHexFile(kSmallImageBytes);
  std::ofstream(smallDir + "/test.hex.vrlx_ior", std::ios::binary)
      << DefinitionFile({}, "AVR_TYPE=ATmega2560", "FLASH_SIZE=8192KB; SRAM_START=0x200");
  const ChildResult small = RunProgram({kCli, "-gnu", smallDir + "/test.hex", "-o", smallDir + "/test.hex.as"});
  ASSERT_EQ(small.status, 0) << small.err;
  ASSERT_GT(small.peakKilobytes, 0) << "the memory of the 2 MiB run was never seen";
  const std::int64_t bound =
      std::int64_t{small.peakKilobytes} * 1024 + 2 * (kImageBytes - kSmallImageBytes) + 8 * kMiB;
  const ChildResult toStdout = RunProgram({kCli, "-gnu", HexPath()}, RLIM_INFINITY, 256);
  const ChildResult toFile = RunProgram({kCli, "-gnu", HexPath(), "-o", output});
#if defined(__SANITIZE_ADDRESS__)
  ::setenv("ASAN_OPTIONS", saved.c_str(), 1);
#endif
  const std::string end = ";---------------------------------------\r\n;<eof>\r\n";
  ASSERT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_EQ(toStdout.err, "");
  EXPECT_NE(toStdout.out.find(end), std::string::npos) << toStdout.out;
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  std::ifstream file(output, std::ios::binary | std::ios::ate);
  const auto size = static_cast<std::uint64_t>(file.tellg());
  EXPECT_EQ(size, toStdout.outBytes);
  std::string tail(end.size(), '\0');
  file.seekg(static_cast<std::streamoff>(size - end.size()));
  file.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  EXPECT_EQ(tail, end);

  RecordProperty("peak_kib_small", static_cast<int>(small.peakKilobytes));
  RecordProperty("peak_kib_stdout", static_cast<int>(toStdout.peakKilobytes));
  RecordProperty("peak_kib_file", static_cast<int>(toFile.peakKilobytes));
  RecordProperty("listing_bytes", std::to_string(size));
  for (const ChildResult* run : {&toStdout, &toFile}) {
    const std::int64_t peak = std::int64_t{run->peakKilobytes} * 1024;
    EXPECT_LT(peak, bound) << "peak " << peak / kMiB << " MiB, listing " << size / kMiB << " MiB";
  }
}

// A line is read only as far as its record goes: 64 MiB of junk after a
// record's checksum cost no memory, and the records after it still count.
// The bound is the same program's peak on the file without the junk, plus
// a quarter of the junk: whatever the build (the sanitizers' own memory
// included), holding the line would pass it.
TEST_F(LargeImageTest, HugeLineWithBoundedMemory) {
  std::string hex;
  const std::uint8_t bytes[4] = {0x00, 0x00, 0xFF, 0xCF};  // nop; rjmp .-2
  AppendRecord(hex, 0, 0, bytes, 2);
  AppendRecord(hex, 0, 2, bytes + 2, 2);
  hex += kEndRecord;
  WriteBeside("", hex);
  const ChildResult plain = RunProgram({kCli, "-gnu", "--no-defs", HexPath()});
  ASSERT_EQ(plain.status, 0) << plain.err;

  constexpr std::int64_t kJunk = 64 * kMiB;
  hex.insert(hex.find("\r\n"), std::string(kJunk, 'A'));
  WriteBeside("", hex);
  hex = std::string();
  const ChildResult run = RunProgram({kCli, "-gnu", "--no-defs", HexPath()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\tnop\r\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\trjmp\t"), std::string::npos) << run.out;
  RecordProperty("peak_kib_plain", static_cast<int>(plain.peakKilobytes));
  RecordProperty("peak_kib_junk", static_cast<int>(run.peakKilobytes));
  EXPECT_LT(std::int64_t{run.peakKilobytes} * 1024, std::int64_t{plain.peakKilobytes} * 1024 + kJunk / 4)
      << "peak " << run.peakKilobytes << " KiB, without the junk " << plain.peakKilobytes << " KiB";
}

}  // namespace
}  // namespace vorlix::testing
