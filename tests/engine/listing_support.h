#pragma once

// Runs the disassembly service on a small image in memory and cuts the
// listing into lines.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "definitions/definition_lists.h"
#include "engine/settings.h"
#include "input/input.h"
#include "service/disassembly_service.h"

namespace vorlix::testing_support {

// The lists as a fresh start leaves them (every list at its defaults).
inline DefinitionLists DefaultLists() {
  EditedDefinitions lists;
  lists.ResetAll();
  return lists.committed();
}

// Little-endian bytes of instruction words.
inline std::vector<std::uint8_t> Words(std::initializer_list<std::uint16_t> words) {
  std::vector<std::uint8_t> bytes;
  for (std::uint16_t w : words) {
    bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  return bytes;
}

struct EngineRun {
  std::vector<std::uint8_t> bytes;  // image content from `start` on
  std::int32_t start = 0;
  Dialect dialect = dialectAtmel;
  DefinitionLists lists = DefaultLists();
  ReadabilitySettings settings;
};

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find("\r\n", from);
    if (end == std::string::npos) {
      lines.push_back(text.substr(from));
      break;
    }
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

// The whole listing of a run, as text.
inline std::string ListingText(const EngineRun& run, Dialect* dialectAfter = nullptr,
                               std::int32_t* imageEndAfter = nullptr) {
  LoadedInput input;
  input.imageStart = run.start;
  input.imageEnd = run.start + static_cast<std::int32_t>(run.bytes.size());
  if (input.imageEnd % 2) ++input.imageEnd;
  input.flash = ErasedFlash(input.imageEnd);
  if (!input.flash) return {};
  std::copy(run.bytes.begin(), run.bytes.end(), input.flash.get() + run.start);
  const std::int32_t end = input.imageEnd;
  DisassemblyService service;
  if (!service.Adopt(std::move(input), "/some/dir/test.hex")) return {};
  service.settings = run.settings;
  std::string text;
  ListingWriter out(&text);
  RunRequest request;
  request.dialect = run.dialect;
  const RunDefinitions definitions = ReadDefinitions(run.lists);
  request.definitions = &definitions;
  request.versionText = "3.2.0";
  request.when = ListingTime{2024, 2, 29, 7, 8, 9};
  const Result<RunReport> report = service.Run(request, out);
  if (dialectAfter != nullptr) *dialectAfter = report ? report.value().dialect : NormalisedDialect(run.dialect);
  if (imageEndAfter != nullptr) *imageEndAfter = end;
  return text;
}

inline std::vector<std::string> Listing(const EngineRun& run) { return Lines(ListingText(run)); }

// The lines of the main loop: after the definitions block, up to the line
// "; last flash byte address = ..." of the summary (not included).
inline std::vector<std::string> Body(const std::vector<std::string>& lines) {
  std::size_t from = 0;
  while (from < lines.size() && lines[from] != "; bit numbers:") ++from;
  from += 12;  // ";", eight bits, separator, ";"
  std::size_t to = from;
  while (to < lines.size() && lines[to].rfind("; last flash byte address", 0) != 0) ++to;
  return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, to)),
                                  lines.begin() + static_cast<std::ptrdiff_t>(to));
}

// The instruction and data lines of the main loop (those with a leading TAB).
inline std::vector<std::string> CodeLines(const EngineRun& run) {
  std::vector<std::string> code;
  for (const std::string& line : Body(Listing(run))) {
    if (!line.empty() && line[0] == '\t') code.push_back(line);
  }
  return code;
}

// The first instruction line.
inline std::string FirstCodeLine(const EngineRun& run) {
  const std::vector<std::string> code = CodeLines(run);
  return code.empty() ? std::string() : code.front();
}

// True when `sequence` stands in `lines` as consecutive lines.
inline bool HasSequence(const std::vector<std::string>& lines, const std::vector<std::string>& sequence) {
  if (sequence.empty()) return true;
  for (std::size_t i = 0; i + sequence.size() <= lines.size(); ++i) {
    if (std::equal(sequence.begin(), sequence.end(), lines.begin() + static_cast<std::ptrdiff_t>(i))) return true;
  }
  return false;
}

// The listing for a failure message.
inline std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Image bytes: `count` nop words.
inline std::vector<std::uint8_t> Nops(int count) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(2 * count), 0);
}

// Stores a word at byte address `at` (the vector grows as needed).
inline void Put(std::vector<std::uint8_t>& bytes, std::size_t at, std::initializer_list<std::uint16_t> words) {
  for (std::uint16_t w : words) {
    if (bytes.size() < at + 2) bytes.resize(at + 2, 0);
    bytes[at] = static_cast<std::uint8_t>(w & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(w >> 8);
    at += 2;
  }
}

}  // namespace vorlix::testing_support
