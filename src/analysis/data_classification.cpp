#include "analysis/data_classification.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/target_collection.h"

namespace vorlix::analysis {

namespace {

constexpr std::int64_t kShortestErasedRun = 4;

constexpr bool IsPrintable(std::uint8_t c) { return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r'; }

// Bytes that may begin a string or a run of erased flash, by value.
constexpr std::array<bool, 256> kPrintable = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = IsPrintable(static_cast<std::uint8_t>(c));
  return table;
}();

bool Printable(std::uint8_t c) { return kPrintable[c]; }

// Cuts [first, last] into the kinds it holds and appends them to `out`.
class Segmenter {
 public:
  Segmenter(const ClassificationInput& in, LargeVector<DataBlock>& out) : in_(in), out_(out) {}

  void Segment(std::int64_t first, std::int64_t end) {
    std::int64_t p = first;
    std::int64_t tableStart = -1;
    auto flushTable = [&](std::int64_t upTo) {
      if (tableStart >= 0 && upTo > tableStart) Add(tableStart, upTo - 1, BlockKind::Table);
      tableStart = -1;
    };
    while (p < end) {
      // Most bytes of a table start nothing: not erased, not printable,
      // and no word of a code address at an even place.
      if (const std::uint8_t c = in_.flash[p]; c != 0xFF && !Printable(c) && (p % 2 != 0 || !PointerAt(p, end))) {
        if (tableStart < 0) tableStart = p;
        ++p;
        continue;
      }
      const std::int64_t erased = ErasedRun(p, end);
      if (erased > 0) {
        flushTable(p);
        Add(p, p + erased - 1, BlockKind::Erased);
        p += erased;
        continue;
      }
      // A printable run that ends in no zero ends so from each of its bytes.
      const std::int64_t text = p < noTextBefore_ ? 0 : StringLength(in_.flash, p, end);
      if (text == 0 && p >= noTextBefore_) {
        std::int64_t run = p;
        while (run < end && Printable(in_.flash[run])) ++run;
        noTextBefore_ = run;
      }
      if (text > 0) {
        flushTable(p);
        Add(p, p + text - 1, BlockKind::String);
        p += text;
        continue;
      }
      const std::int64_t pointers = PointerRun(p, end);
      if (pointers > 0) {
        flushTable(p);
        Add(p, p + pointers - 1, BlockKind::CodePointers);
        p += pointers;
        continue;
      }
      if (tableStart < 0) tableStart = p;
      ++p;
    }
    flushTable(end);
  }

 private:
  std::int64_t ErasedRun(std::int64_t p, std::int64_t end) const {
    std::int64_t n = 0;
    while (p + n < end && in_.flash[p + n] == 0xFF) ++n;
    return n >= kShortestErasedRun || (n >= 2 && p + n == end) ? n : 0;
  }

  // Whether the word at p (even) is the word address of an instruction
  // that code enters.
  bool PointerAt(std::int64_t p, std::int64_t end) const {
    if (p + 2 > end) return false;
    const std::uint16_t w = WordAt(in_.flash, p);
    const std::int64_t t = 2 * static_cast<std::int64_t>(w);
    if (t < in_.vectorEnd || t < in_.imageStart || t >= in_.imageEnd) return false;
    return (((*in_.targets)[w / 64] >> (w % 64)) & 1) != 0;
  }

  // Two or more words, each the word address of an instruction that code
  // enters (a code entry, or where a jump or call leads): a code pointer
  // points where code begins, not into the middle of it.
  std::int64_t PointerRun(std::int64_t p, std::int64_t end) const {
    if (p % 2 != 0) return 0;
    std::int64_t n = 0;
    while (PointerAt(p + n, end)) n += 2;
    return n >= 4 ? n : 0;
  }

  void Add(std::int64_t first, std::int64_t last, BlockKind kind) {
    // A single byte makes no block: it joins the block before it.
    if (first == last && !out_.empty() && out_.back().last + 1 == first) {
      out_.back().last = last;
      return;
    }
    out_.push_back({first, last, kind});
  }

  const ClassificationInput& in_;
  LargeVector<DataBlock>& out_;
  std::int64_t noTextBefore_ = 0;  // no string starts below it (from the last failed start on)
};

}  // namespace

std::int64_t StringLength(const std::uint8_t* flash, std::int64_t p, std::int64_t end) {
  std::int64_t n = 0;
  while (p + n < end && Printable(flash[p + n])) ++n;
  if (n < 2 || p + n >= end || flash[p + n] != 0) return 0;
  return n + 1;
}

Classification ClassifyData(const ClassificationInput& in) {
  Classification out;
  const LargeVector<std::uint8_t>& bytes = *in.bytes;
  const std::int64_t end = in.imageEnd;
  auto unknown = [&](std::int64_t p) { return p >= in.imageStart && p < end && bytes[static_cast<std::size_t>(p)] == kUnknown; };
  // The end of the unknown bytes from p (kUnknown is 0): eight at a time.
  auto unknownEnd = [&](std::int64_t p) {
    const std::uint8_t* b = bytes.data();
    while (p + 8 <= end) {
      std::uint64_t eight;
      std::memcpy(&eight, b + p, sizeof eight);
      if (eight != 0) break;
      p += 8;
    }
    while (p < end && b[p] == kUnknown) ++p;
    return p;
  };

  // Blocks the flow found, where their bytes are still free.
  std::vector<DataBlock> known;
  for (const DataBlock& b : in.known) {
    if (!unknown(b.first)) continue;
    std::int64_t last = b.first;
    while (last < b.last && unknown(last + 1)) ++last;
    if (last > b.first) known.push_back({b.first, last, b.kind});
  }
  std::sort(known.begin(), known.end(), [](const DataBlock& a, const DataBlock& b) { return a.first < b.first; });
  std::vector<DataBlock> kept;
  for (const DataBlock& b : known) {
    if (!kept.empty() && b.first <= kept.back().last) continue;  // overlapping: the first wins
    kept.push_back(b);
  }

  std::vector<std::int64_t> splits;
  for (const std::int64_t s : in.splits) {
    if (unknown(s)) splits.push_back(s);
  }
  for (const DataBlock& b : kept) {
    splits.push_back(b.first);
    splits.push_back(b.last + 1);
  }
  std::sort(splits.begin(), splits.end());
  splits.erase(std::unique(splits.begin(), splits.end()), splits.end());

  Segmenter segmenter(in, out.blocks);
  std::size_t nextKnown = 0;
  std::size_t nextSplit = 0;
  std::int64_t p = std::max<std::int64_t>(in.imageStart, 0);
  while (p < end) {
    if (!unknown(p)) {
      // To the next unknown byte (kUnknown is 0), eight at a time.
      ++p;
      while (p + 8 <= end) {
        std::uint64_t eight;
        std::memcpy(&eight, bytes.data() + p, sizeof eight);
        if (((eight - 0x0101010101010101ull) & ~eight & 0x8080808080808080ull) != 0) break;
        p += 8;
      }
      continue;
    }
    const std::int64_t runEnd = unknownEnd(p);
    // One word between code: a quick data word, unless the flow knows it
    // as a block (a table of one code address that start-up code walks,
    // such as .ctors with one constructor: its label names the table).
    const bool codeBefore = p > in.imageStart && bytes[static_cast<std::size_t>(p - 1)] == kCode;
    const bool codeAfter = runEnd < end && bytes[static_cast<std::size_t>(runEnd)] == kCode;
    while (nextKnown < kept.size() && kept[nextKnown].last < p) ++nextKnown;
    const bool knownBlock = nextKnown < kept.size() && kept[nextKnown].first == p;
    if (runEnd - p == 2 && p % 2 == 0 && codeBefore && codeAfter && !knownBlock) {
      while (nextKnown < kept.size() && kept[nextKnown].last < runEnd) ++nextKnown;
      out.quickWords.push_back(p);
      p = runEnd;
      continue;
    }
    while (p < runEnd) {
      while (nextKnown < kept.size() && kept[nextKnown].last < p) ++nextKnown;
      if (nextKnown < kept.size() && kept[nextKnown].first == p) {
        out.blocks.push_back(kept[nextKnown]);
        p = kept[nextKnown].last + 1;
        continue;
      }
      while (nextSplit < splits.size() && splits[nextSplit] <= p) ++nextSplit;
      const std::int64_t pieceEnd = nextSplit < splits.size() ? std::min(splits[nextSplit], runEnd) : runEnd;
      segmenter.Segment(p, pieceEnd);
      p = pieceEnd;
    }
  }
  // A block of one byte marks nothing: it joins a neighbour. The blocks
  // kept move down in place (`joined` of them so far).
  LargeVector<DataBlock>& blocks = out.blocks;
  std::size_t joined = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const DataBlock b = blocks[i];
    if (b.first == b.last) {
      if (i + 1 < blocks.size() && blocks[i + 1].first == b.last + 1) {
        blocks[i + 1].first = b.first;
        continue;
      }
      if (joined > 0 && blocks[joined - 1].last + 1 == b.first) {
        blocks[joined - 1].last = b.last;
        continue;
      }
    }
    blocks[joined++] = b;
  }
  blocks.resize(joined);
  return out;
}

}  // namespace vorlix::analysis
