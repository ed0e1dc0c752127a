/*
 * Writes and times inputs whose cost follows their contents rather than the size of their image.
 * WriteOneByteRecords streams the same records to two files through Put, which closes the file it
 * failed on and throws FileError. InputObjectsAgainstUserBlocks builds DefinitionLists and
 * InputFacts in memory and times only the AddInputDefinitions call.
 */
#include "bench_inputs.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/file_error.h"
#include "definitions/definition_lists.h"
#include "input/input_definitions.h"

namespace vorlix {

namespace {

void Put(std::FILE* file, const std::string& path, const char* text, int length) {
  if (std::fwrite(text, 1, static_cast<std::size_t>(length), file) != static_cast<std::size_t>(length)) {
    std::fclose(file);
    throw FileError(path, "cannot be written");
  }
}

}  // namespace

void WriteOneByteRecords(const std::string& srecFile, const std::string& hexFile, std::size_t fileBytes) {
  std::FILE* srec = std::fopen(srecFile.c_str(), "wb");
  std::FILE* hex = std::fopen(hexFile.c_str(), "wb");
  // Both files are opened before any write. If an open fails, the other file is closed, and the
  // error names the S-record file whenever that one failed.
  if (srec == nullptr || hex == nullptr) {
    if (srec != nullptr) std::fclose(srec);
    if (hex != nullptr) std::fclose(hex);
    throw FileError(srec == nullptr ? srecFile : hexFile, "cannot be created");
  }
  constexpr std::size_t kRecordBytes = 14;  // "S104AAAADDCC\r\n"
  char line[32];
  // Makes fileBytes / 14 records, since each S1 line is 14 characters; 64 MiB gives 4793490
  // records.
  for (std::size_t i = 0; i < fileBytes / kRecordBytes; ++i) {
    // Even addresses, then odd ones: each record stands apart from the last.
    const unsigned address = static_cast<unsigned>((i * 2 + i / 32768) & 0xFFFF);
    const unsigned data = static_cast<unsigned>(i * 7) & 0xFF;
    // The Intel sum includes the length byte 1. The S1 checksum adds 3 more for its length byte 4
    // and takes the one's complement, where Intel takes the two's complement.
    const unsigned sum = 1 + (address >> 8) + (address & 0xFF) + data;
    Put(srec, srecFile, line, std::snprintf(line, sizeof line, "S104%04X%02X%02X\r\n", address, data, ~(sum + 3) & 0xFF));
    Put(hex, hexFile, line, std::snprintf(line, sizeof line, ":01%04X00%02X%02X\r\n", address, data, -sum & 0xFF));
  }
  Put(srec, srecFile, "S9030000FC\r\n", 12);
  Put(hex, hexFile, ":00000001FF\r\n", 13);
  const bool closed = std::fclose(srec) == 0;
  if (std::fclose(hex) != 0 || !closed) throw FileError(closed ? hexFile : srecFile, "cannot be written");
}

double InputObjectsAgainstUserBlocks(std::size_t objects, std::size_t blocks) {
  // Blocks of 8 bytes every 64 bytes from 0; objects of 4 bytes at every
  // 32nd byte, so that half of them meet a block.
  DefinitionLists lists;
  lists.CBlocksList.reserve(blocks);
  for (std::size_t b = 0; b < blocks; ++b) {
    // Block b covers 64b to 64b+7. Object o starts at 32o, so every even o lies inside block o/2
    // as long as o/2 < blocks.
    const auto first = static_cast<std::int32_t>(b * 64);
    std::string entry = FormatAddress(first);
    entry += ',';
    entry += FormatAddress(first + 7);
    entry += ",block";
    lists.CBlocksList.push_back(std::move(entry));
  }
  InputFacts facts;
  facts.symbols.reserve(objects);
  for (std::size_t o = 0; o < objects; ++o) {
    std::string name = "o";
    name += std::to_string(o);
    facts.symbols.push_back({SymbolKind::FlashObject, std::move(name), static_cast<std::uint32_t>(o * 32), 4});
  }
  // Only AddInputDefinitions is timed; building the lists and facts before it is not.
  const auto start = std::chrono::steady_clock::now();
  AddInputDefinitions(lists, facts, 0, static_cast<std::uint32_t>(objects * 32 + 32), true);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace vorlix
