#pragma once

// The code section of a large image, formed in chunks on two threads and
// written in order. It drives the layout's writer of one part of the code
// section and knows nothing else of the listing: whatever it does, the
// listing is the same byte for byte as when formed in one part.

#include <cstdint>
#include <memory>

#include "engine/instruction_printer.h"
#include "engine/listing_writer.h"

namespace vorlix {

// How the print step may use the machine. Whatever they say, the listing
// is the same byte for byte.
struct PrintOptions {
  // A code section of at least `chunksFrom` bytes is formed in chunks of
  // about `chunkBytes` on two threads (where the machine has two cores),
  // and written in order; 0: in one part.
  std::int64_t chunksFrom = std::int64_t{512} << 10;
  std::int64_t chunkBytes = std::int64_t{16} << 10;
  // The chunks start at every `chunkBytes` exactly, not at a place where
  // the lines are sure to meet (tests: the lines then often do not meet).
  bool exactChunks = false;
};

// How the code section was formed.
struct ChunkReport {
  int chunks = 0;         // 0: in one part
  int startsMet = 0;      // chunk starts where the lines met; after the first
                          // that they missed, the rest is formed in one part
};

// The layout's writer of one part of the code section. A writer made by
// NewPart() forms the lines of other chunks of the same run into a writer
// of their own, and keeps the code labels its lines define and name.
class CodePartWriter {
 public:
  virtual ~CodePartWriter() = default;

  // The code lines from `from` on while they start below `to`; the address
  // after the last of them.
  virtual std::int64_t WriteCode(std::int64_t from, std::int64_t to) = 0;
  // Sets this writer to go on at the chunk start p, into `out`, with the
  // reset jump's target that the image's first line found.
  virtual void StartChunk(std::int64_t p, std::int64_t resetTarget, ListingWriter& out) = 0;
  // Whether the lines so far leave the state in which a chunk may start: a
  // line starts there as after any plain line, whatever came before.
  virtual bool AfterPlainLines() const = 0;
  // Goes on where the lines of `other`, made by NewPart(), ended.
  virtual void TakeStateOf(const CodePartWriter& other) = 0;
  // Takes in what the lines of `other`, made by NewPart(), defined and named.
  virtual void Absorb(const CodePartWriter& other) = 0;
  // A writer of other chunks of this run, into `out`.
  virtual std::unique_ptr<CodePartWriter> NewPart(ListingWriter& out) const = 0;

  virtual ListingWriter& Out() = 0;
  virtual InstructionPrinter& Printer() = 0;
  // The code labels its lines define on a line of their own, by word
  // address.
  virtual WordBits& Defined() = 0;
};

// The span of the code section and what decides where it may be cut.
struct CodeSpan {
  std::int64_t first = 0;  // the first line's address
  std::int64_t end = 0;    // the image's end
  const std::uint8_t* markers = nullptr;
  // False where the lines must be formed in one go (an erased tail counted
  // from the first label, address facts).
  bool divisible = true;
};

// The code lines of `span` with `writer`: in chunks where `options` and the
// machine allow, in one part otherwise.
ChunkReport WriteCodeSection(CodePartWriter& writer, const CodeSpan& span, const PrintOptions& options);

}  // namespace vorlix
