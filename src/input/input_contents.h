#pragma once

// What a loader makes of one input file: the flash bytes it holds, as runs
// of bytes at byte addresses below kLargestFlashBytes, and the facts the
// file states beside them (entry address, symbols, erased bytes left out,
// records with a wrong checksum). Loaders report bad input as an Error
// value; a file that cannot be read at all throws FileError.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "input/intel_hex_reader.h"

namespace vorlix {

// One past the highest flash byte address, to compare addresses read from
// files with.
inline constexpr std::uint64_t kFlashAddressEnd = kLargestFlashBytes;

// Bytes at consecutive flash byte addresses.
struct ImageSegment {
  std::uint32_t address = 0;
  std::vector<std::uint8_t> bytes;
};

// A symbol of the program, in the terms the definition lists use.
enum class SymbolKind : std::uint8_t {
  Function,     // code in flash: a code label
  FlashObject,  // data in flash: a constant block and its label
  RamObject,    // a variable in data memory: a data label
};

struct InputSymbol {
  SymbolKind kind;
  std::string name;
  std::uint32_t address;  // flash byte address, or data address for RamObject
  std::uint32_t size;     // in bytes; 0 when the file does not say
};

// What an input states about its program beyond the flash bytes.
struct InputFacts {
  std::optional<std::uint32_t> entry;  // byte address the program starts at
  std::vector<InputSymbol> symbols;
  std::uint32_t erasedBytesLeftOut = 0;  // raw binary: 0xFF bytes past the image
  int badChecksums = 0;                  // records whose checksum is wrong
  int firstBadChecksumLine = 0;          // line of the first of them (1-based)
  std::string device;                    // the MCU the program was built for, as the file names it
  // Where the program's interrupt vector table starts (avr-gcc's symbol
  // __vectors), when the file says.
  std::optional<std::uint32_t> vectorTable;
  // Damage found while reading that left the input readable, each a text
  // for the user ("the symbol table (section 12) ends past the end of the
  // file: its symbols are left out"); what could be read is there.
  std::vector<std::string> warnings;
};

struct InputContents {
  // In the order the file gives them; where two overlap, the later wins.
  std::vector<ImageSegment> segments;
  std::optional<std::uint32_t> entry;  // byte address the program starts at
  std::vector<InputSymbol> symbols;
  std::uint32_t erasedBytesLeftOut = 0;  // raw binary: 0xFF bytes past the image
  int badChecksums = 0;                  // records whose checksum is wrong
  int firstBadChecksumLine = 0;          // line of the first of them (1-based)
  std::string device;                    // the MCU the program was built for, as the file names it
  std::optional<std::uint32_t> vectorTable;  // where the vector table starts (__vectors)
  std::vector<std::string> warnings;     // damage that left the input readable

  // Lowest byte address and one past the highest that the segments cover;
  // {0, 0} without data.
  std::uint32_t Start() const;
  std::uint32_t End() const;
  bool Empty() const;

  // Writes the segments into `flash`, whose bytes [0, size) the caller has
  // set (to 0xFF); bytes at or past `size` are left out.
  void CopyInto(std::uint8_t* flash, std::uint32_t size) const;

  // Appends bytes at `address`, joining them to the last segment when they
  // follow it directly.
  void Append(std::uint32_t address, const std::uint8_t* bytes, std::size_t count);

  // The facts, moved out.
  InputFacts TakeFacts();
};

// Bytes written anywhere in the flash address range, in any order, a later
// write winning over an earlier one, in memory that grows with the address
// range written, not with the number of writes: 4 KiB pages, allocated as
// they are first written.
class PagedImage {
 public:
  PagedImage();
  ~PagedImage();
  PagedImage(PagedImage&&) noexcept;
  PagedImage& operator=(PagedImage&&) noexcept;

  // Writes `count` bytes at `address` (address + count <= kFlashAddressEnd).
  void Write(std::uint32_t address, const std::uint8_t* bytes, std::size_t count);
  bool Empty() const;

  // The bytes written, as segments in address order, the pages freed as
  // they are taken. Written bytes less than kJoinedGap apart share a
  // segment, with 0xFF between them (what an image holds where nothing is
  // written), so that scattered bytes do not each cost a segment.
  std::vector<ImageSegment> TakeSegments();

  static constexpr std::uint32_t kPageBytes = 4096;
  static constexpr std::uint32_t kJoinedGap = 64;

 private:
  struct Page;
  Page& PageAt(std::uint32_t number);

  std::map<std::uint32_t, std::unique_ptr<Page>> pages_;  // by page number
  Page* last_ = nullptr;  // the page written last, and its number
  std::uint32_t lastNumber_ = 0;
};

// What a loader gives: the contents, or the error of input it cannot take
// (its InputText names the file and what is wrong).
using LoadResult = Result<InputContents>;

// A BadInput error reading "\"NAME\": " + text + ".".
Error MakeInputError(const std::string& path, std::string_view text);

// The OutOfBounds error for data at `address`, beyond the largest flash:
// "\"NAME\": data at 0x7FFF0000 lies beyond the largest AVR flash (8 MiB).".
Error BeyondFlashError(const std::string& path, std::uint64_t address);

}  // namespace vorlix
