/*
 * Builds the benchmark's inputs in memory and on disk: byte images drawn from BenchRandom or tiled
 * from a firmware, images read back through LoadInput, Intel HEX text, and a set of definition
 * files. The anonymous helpers do the text work: AppendRecord composes each HEX line from
 * AppendHexByte, while HexText and Numbered make the zero-padded names and addresses that
 * WriteHeavyDefinitions puts into its entries. WriteHeavyDefinitions draws every position from one
 * BenchRandom in a fixed order, so the same seed always gives the same files. Each file is written
 * through WriteFileAtomically.
 */
#include "bench_images.h"

#include <algorithm>
#include <set>

#include "common/text_file.h"
#include "definitions/definition_lists.h"
#include "input/input.h"

namespace vorlix {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Two uppercase hex digits of the low byte, high nibble first: 0x3C gives "3C". Bits above the low
// 8 are dropped.
void AppendHexByte(std::string& out, unsigned value) {
  out.push_back(kHexDigits[(value >> 4) & 0xF]);
  out.push_back(kHexDigits[value & 0xF]);
}

// One record: count, 16-bit offset, type, data, checksum.
void AppendRecord(std::string& out, unsigned offset, unsigned type, const std::uint8_t* data,
                  std::size_t count) {
  // The checksum is the two's complement of the low byte of the sum of every byte in the record.
  // For the end record (count 0, offset 0, type 1) the sum is 1 and the checksum 0xFF, giving
  // ":00000001FF".
  unsigned sum = static_cast<unsigned>(count) + (offset >> 8) + (offset & 0xFF) + type;
  out.push_back(':');
  AppendHexByte(out, static_cast<unsigned>(count));
  AppendHexByte(out, offset >> 8);
  AppendHexByte(out, offset & 0xFF);
  AppendHexByte(out, type);
  for (std::size_t i = 0; i < count; ++i) {
    AppendHexByte(out, data[i]);
    sum += data[i];
  }
  AppendHexByte(out, (0x100 - (sum & 0xFF)) & 0xFF);
  out += "\r\n";
}

// "0x" and at least `digits` uppercase hex digits.
std::string HexText(std::uint64_t value, int digits) {
  std::string text;
  do {
    // Digits are built from the least significant end; the do-while makes a zero value still yield
    // "0".
    text.insert(text.begin(), kHexDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  while (static_cast<int>(text.size()) < digits) text.insert(text.begin(), '0');
  return text;
}

// Decimal `number`, zero-padded to `digits`, after the prefix: Numbered("tab_", 7, 4) is
// "tab_0007".
std::string Numbered(const char* prefix, int number, int digits) {
  std::string text = std::to_string(number);
  while (static_cast<int>(text.size()) < digits) text.insert(text.begin(), '0');
  return prefix + text;
}

// A definition file as the program writes it: four head lines, the
// entries, the end line; CR LF throughout.
void WriteDefinitionFileText(const std::string& path, const std::vector<std::string>& entries,
                             const std::string& mcuLine2 = "/#", const std::string& mcuLine3 = "/#") {
  // The second and third head lines default to "/#"; only the IO register file passes other lines.
  std::string text = "/# This file is maintained by Vorlix. Please do not change.\r\n";
  text += mcuLine2 + "\r\n";
  text += mcuLine3 + "\r\n";
  text += "/# " + std::string(55, '-') + "\r\n";
  for (const std::string& entry : entries) text += entry + "\r\n";
  text += "/eof/\r\n";
  WriteFileAtomically(path, text);
}

}  // namespace

std::vector<std::uint8_t> RandomImage(std::size_t bytes, std::uint64_t seed) {
  BenchRandom random(seed);
  std::vector<std::uint8_t> image(bytes);
  // Each draw supplies one 16-bit little-endian word, low byte first. With an odd `bytes`, the
  // last byte keeps the zero the vector starts with.
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    const std::uint64_t word = random.Next();
    image[i] = static_cast<std::uint8_t>(word);
    image[i + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  return image;
}

std::vector<std::uint8_t> TiledImage(const std::vector<std::uint8_t>& firmware, std::size_t bytes) {
  // An empty firmware leaves the image all 0xFF. Otherwise copies start at multiples of the
  // firmware size: 3 firmware bytes into 8 give copies at 0, 3 and 6, the last cut to 2 bytes.
  std::vector<std::uint8_t> image(bytes, 0xFF);
  if (firmware.empty()) return image;
  for (std::size_t at = 0; at < bytes; at += firmware.size()) {
    std::copy_n(firmware.begin(), std::min(firmware.size(), bytes - at), image.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return image;
}

std::vector<std::uint8_t> ReadImage(const std::string& hexFile) {
  const Result<LoadedInput> input = LoadInput(InputSource{hexFile, std::nullopt});
  // Any failure of LoadInput gives an empty vector, which Run reports as no Intel HEX.
  if (!input) return {};
  const LoadedInput& image = input.value();
  // Copies flash only up to imageEnd, so the vector's size equals the image's end address.
  return std::vector<std::uint8_t>(image.flash.get(), image.flash.get() + image.imageEnd);
}

void WriteIntelHex(const std::string& path, const std::vector<std::uint8_t>& image) {
  constexpr std::size_t kRecordBytes = 16;
  std::string text;
  // A full data line is 45 characters: the colon, 8 header digits, 32 data digits, 2 checksum
  // digits and CR LF. The extra 64 is slack for the address and end records.
  text.reserve(image.size() / kRecordBytes * 45 + 64);
  std::size_t upper = 0;
  for (std::size_t at = 0; at < image.size(); at += kRecordBytes) {
    // upper starts at 0, so the first 64 KiB need no address record. At 0x10000 a type-4 record
    // carrying 0x0001 comes before the data, and each data record then holds only the low 16 bits
    // of its address.
    if ((at >> 16) != upper) {
      upper = at >> 16;
      const std::uint8_t base[2] = {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)};
      AppendRecord(text, 0, 4, base, 2);
    }
    // The last record is cut to the bytes left: a 40-byte image ends with an 8-byte record at
    // 0x20.
    AppendRecord(text, at & 0xFFFF, 0, image.data() + at, std::min(kRecordBytes, image.size() - at));
  }
  // Type 1 with no data is the end-of-file record that closes the text.
  AppendRecord(text, 0, 1, nullptr, 0);
  WriteFileAtomically(path, text);
}

HeavyDefinitionCounts WriteHeavyDefinitions(const std::string& hexFile, std::size_t imageBytes, int labels,
                                            int blocks, std::uint64_t seed) {
  constexpr int kSramStart = 0x200;
  BenchRandom random(seed);
  HeavyDefinitionCounts counts;
  // Hex names get six digits beyond 64 KiB, since a 4 MiB image has word addresses up to 0x1FFFFF.
  const int digits = imageBytes > 0x10000 ? 6 : 4;

  // Constant blocks of 16 to 271 bytes, one in each of `blocks` equal
  // stretches of the image, starting at even and odd addresses alike.
  std::vector<std::string> blockEntries;
  std::vector<std::string> labelEntries;
  // For 4 MiB and 2000 blocks, a stretch is 2097 bytes. A start lies within the first stretch-290
  // bytes of its stretch, and the end lies at most 270 bytes later, so each block stays inside its
  // stretch. Stretches of 300 bytes or less produce no blocks at all.
  const std::size_t stretch = imageBytes / static_cast<std::size_t>(std::max(blocks, 1));
  for (int b = 0; b < blocks && stretch > 300; ++b) {
    const std::size_t start = static_cast<std::size_t>(b) * stretch + random.Below(stretch - 290);
    const std::size_t end = start + 15 + random.Below(256);
    blockEntries.push_back(FormatAddress(static_cast<std::int32_t>(start)) + "," +
                           FormatAddress(static_cast<std::int32_t>(end)) + "," + Numbered("table ", b, 4));
    // Every block start gets a name: one user label in five.
    if (static_cast<int>(labelEntries.size()) < labels / 5) {
      // With 10000 labels, at most 2000 block labels are made, so with 2000 blocks every one of
      // them gets a name.
      labelEntries.push_back(Numbered("tab_", b, 4) + ",C" + HexText(start, digits));
    }
  }
  counts.blocks = static_cast<int>(blockEntries.size());

  // Data labels, one in ten, at distinct SRAM addresses.
  std::set<std::uint64_t> dataAddresses;
  const int dataLabels = labels / 10;
  // The set drops repeated draws, so the loop runs until dataLabels distinct addresses from 0x200
  // to 0xFFFF exist; 10000 labels give 1000 of them.
  while (static_cast<int>(dataAddresses.size()) < dataLabels) {
    dataAddresses.insert(kSramStart + random.Below(0x10000 - kSramStart));
  }
  int number = 0;
  // The set iterates in ascending order, so var_ numbers rise with the address.
  for (const std::uint64_t a : dataAddresses) labelEntries.push_back(Numbered("var_", number++, 4) + ",D" + HexText(a, 4));

  // Code labels for the rest, at distinct word addresses.
  std::set<std::uint64_t> words;
  const std::size_t imageWords = imageBytes / 2;
  // Code labels fill up to `labels` in total: 7000 of 10000 when 2000 block labels and 1000 data
  // labels exist. The second test stops the loop once every word address of the image is taken.
  while (static_cast<int>(labelEntries.size() + words.size()) < labels && words.size() < imageWords) {
    words.insert(random.Below(imageWords));
  }
  number = 0;
  for (const std::uint64_t w : words) labelEntries.push_back(Numbered("f_", number++, 5) + ",L" + HexText(w, digits));
  counts.labels = static_cast<int>(labelEntries.size());
  SortEntries(labelEntries);
  SortEntries(blockEntries);

  // Every IO register (data addresses 0x20 .. SRAM start - 1), constant and
  // displacement named.
  std::vector<std::string> io;
  // kSramStart - 32 gives 480 registers, named IOR000 to IOR1DF.
  for (int i = 0; i < kSramStart - 32; ++i) io.push_back("IOR" + HexText(static_cast<unsigned>(i), 3));
  std::vector<std::string> konsts;
  for (int k = 0; k < 256; ++k) konsts.push_back("KON_" + HexText(static_cast<unsigned>(k), 2));
  std::vector<std::string> offsets;
  for (int q = 0; q < 64; ++q) offsets.push_back("OFS_" + HexText(static_cast<unsigned>(q), 2));
  counts.ioRegisters = static_cast<int>(io.size());
  counts.constants = static_cast<int>(konsts.size());
  counts.offsets = static_cast<int>(offsets.size());

  // Each file sits beside the hex file, named after it with the list kind's extension appended.
  const auto path = [&](ListKind kind) { return hexFile + "." + std::string(ListExtension(kind)); };
  WriteDefinitionFileText(path(ListKind::CBlocks), blockEntries);
  WriteDefinitionFileText(path(ListKind::Labels), labelEntries);
  // Only the IO register file carries the MCU head lines.
  WriteDefinitionFileText(path(ListKind::IORegs), io, "AVR_TYPE=ATmega2560",
                          "FLASH_SIZE=256KB; SRAM_START=" + FormatAddress(kSramStart));
  WriteDefinitionFileText(path(ListKind::Konsts), konsts);
  WriteDefinitionFileText(path(ListKind::Offsets), offsets);
  return counts;
}

}  // namespace vorlix
