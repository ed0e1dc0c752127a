/*
 * Forms the names the listing prints for registers, constants, ports, offsets and bits, and the
 * labels for code and data addresses. Where the user's lists have a non-empty name at a position,
 * that name is used; otherwise a prefix and a hex number are printed. OperandNames builds the
 * fixed operand names once, so each instruction line only looks them up. LabelNamer maps addresses
 * to the user's label definitions through NumberIndex, a sorted list with a bucket table over it.
 * AppendReferenceNotes adds the "called from" and "jumped from" notes, and it keeps a cursor
 * between calls so that ascending targets are found by a forward scan.
 */
#include "engine/names.h"

#include <algorithm>
#include <array>

#include "engine/dialects.h"
#include "engine/flash_image.h"
#include "engine/text_format.h"

namespace vorlix {

namespace {

// An empty listed name counts as no name, so the default form is printed: the prefix, then the
// number through AppendHex with a digit count of 2.
void AppendListedOrDefault(std::string& out, std::string_view listed, char prefix, std::int64_t number) {
  if (!listed.empty()) {
    out += listed;
    return;
  }
  out.push_back(prefix);
  AppendHex(out, number, 2);
}

}  // namespace

// A negative position, or one past the end, yields an empty view, which callers take as "no user
// name".
std::string_view NameAt(const UserNameList& names, std::int64_t position) {
  if (position < 0 || position >= static_cast<std::int64_t>(names.size())) return {};
  return names[static_cast<std::size_t>(position)];
}

void AppendRegName(std::string& out, int n) {
  out.push_back('r');
  AppendDecimal(out, n);
}

void AppendConstName(std::string& out, int value, const UserNameList& konsts) {
  AppendListedOrDefault(out, NameAt(konsts, value), 'k', value);
}

// Indexes below 0x40 are their own number; from there on, 0x20 is added, so index 0x40 gives 0x60
// and index 0x45 gives 0x65.
std::int64_t PortNumber(std::int64_t index) { return index < 0x40 ? index : index + 0x20; }

// The first test wins. With ioDataOffset 0x20, address 0x25 gives 5. Outside that window, address
// 0x60 gives 0x40, which undoes PortNumber. Any other address gives -1.
std::int64_t IoPositionOfData(std::int64_t address, std::int32_t ioDataOffset) {
  if (address >= ioDataOffset && address < ioDataOffset + 0x40) return address - ioDataOffset;
  if (address >= 0x60) return address - 0x20;
  return -1;
}

// The default name uses PortNumber, not the index, so index 0x40 is printed as 'p' followed by
// 0x60 in hex.
void AppendPortName(std::string& out, std::int64_t index, const UserNameList& ioRegs) {
  AppendListedOrDefault(out, NameAt(ioRegs, index), 'p', PortNumber(index));
}

void AppendOffsetName(std::string& out, int q, const UserNameList& offsets) {
  AppendListedOrDefault(out, NameAt(offsets, q), 'o', q);
}

void AppendBitName(std::string& out, int n, Dialect dialect) {
  out += Tokens(dialect).bitPrefix;
  AppendDecimal(out, n);
}

std::string RegName(int n) {
  std::string out;
  AppendRegName(out, n);
  return out;
}
std::string ConstName(int value, const UserNameList& konsts) {
  std::string out;
  AppendConstName(out, value, konsts);
  return out;
}
std::string PortName(std::int64_t index, const UserNameList& ioRegs) {
  std::string out;
  AppendPortName(out, index, ioRegs);
  return out;
}
std::string OffsetName(int q, const UserNameList& offsets) {
  std::string out;
  AppendOffsetName(out, q, offsets);
  return out;
}
std::string BitName(int n, Dialect dialect) {
  std::string out;
  AppendBitName(out, n, dialect);
  return out;
}

// Precomputes 32 register names, 256 constant names, 64 offset names, 8 bit names and the names of
// ports 0 to ports - 1. ioRegs_ is kept so that Port can still name indexes outside that range.
OperandNames::OperandNames(const RunDefinitions& definitions, Dialect dialect, std::int64_t ports)
    : ioRegs_(definitions.ioNames) {
  for (int n = 0; n < 32; ++n) regs_.push_back(RegName(n));
  for (int v = 0; v < 256; ++v) consts_.push_back(ConstName(v, definitions.constNames));
  for (int q = 0; q < 64; ++q) offsets_.push_back(OffsetName(q, definitions.offsetNames));
  for (int n = 0; n < 8; ++n) bits_.push_back(BitName(n, dialect));
  for (std::int64_t i = 0; i < ports; ++i) ports_.push_back(PortName(i, definitions.ioNames));
  portBits_ = definitions.ioBitNames;
}

// The returned view may point into `scratch`, so it stays valid only until the caller changes
// scratch.
std::string_view OperandNames::Port(std::int64_t index, std::string& scratch) const {
  if (index >= 0 && index < static_cast<std::int64_t>(ports_.size())) return ports_[static_cast<std::size_t>(index)];
  scratch.clear();
  AppendPortName(scratch, index, ioRegs_);
  return scratch;
}

namespace {

// The two hex digits of every byte value.
constexpr std::array<char, 512> kHexPairs = [] {
  // Byte b owns slots 2b and 2b + 1. For example, 0xA7 fills slots 334 and 335 with 'A' and '7'.
  std::array<char, 512> pairs{};
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int b = 0; b < 256; ++b) {
    pairs[static_cast<std::size_t>(2 * b)] = kDigits[b >> 4];
    pairs[static_cast<std::size_t>(2 * b + 1)] = kDigits[b & 0xF];
  }
  return pairs;
}();

// Only the low byte is used, so callers can pass shifted whole numbers such as number >> 8.
void PutPair(char* at, std::int64_t byte) {
  const std::size_t k = static_cast<std::size_t>(2 * (byte & 0xFF));
  at[0] = kHexPairs[k];
  at[1] = kHexPairs[k + 1];
}

}  // namespace

// 'L', 0x1234, four digits and a colon give "L1234:". Other widths, and numbers that are negative
// or too large for the width, go through PutHex instead.
void AppendDefaultLabel(std::string& out, char kind, std::int64_t number, int digits, bool colon) {
  // The labels of code and RAM addresses, four or six digits wide: a pair
  // of digits at a time.
  if ((digits == 4 || digits == 6) && number >= 0 && number < (std::int64_t{1} << (4 * digits))) {
    char label[8];
    label[0] = kind;
    char* at = label + 1;
    if (digits == 6) {
      PutPair(at, number >> 16);
      at += 2;
    }
    PutPair(at, number >> 8);
    PutPair(at + 2, number);
    at += 4;
    if (colon) *at++ = ':';
    out.append(label, static_cast<std::size_t>(at - label));
    return;
  }
  // Formed in a small buffer and appended at once: most lines of a
  // listing have a label in them.
  char text[kMostHexDigits + 2];
  // The buffer has room for the kind letter, up to kMostHexDigits digits and a colon. PutHex fills
  // the digits to end at `last`, the kind letter goes just before them, and the colon goes at
  // `last`.
  char* last = text + kMostHexDigits + 1;
  char* first = PutHex(last, number, digits);
  *--first = kind;
  if (colon) *last++ = ':';
  out.append(first, static_cast<std::size_t>(last - first));
}

std::string DefaultLabel(char kind, std::int64_t number, int digits, bool colon) {
  std::string out;
  AppendDefaultLabel(out, kind, number, digits, colon);
  return out;
}

// `references` must be sorted by `to`. All entries with the target address `to` form one range. Up
// to kReferencesShown sources are listed as L labels of word address from / 2, followed by "and N
// more". Call notes come before jump notes.
void AppendReferenceNotes(std::string& out, const LargeVector<CodeReference>& references, std::int64_t to, int digits,
                          bool commentOpen, std::size_t& cursor) {
  auto first = references.begin();
  // The cursor is reused only when the entry before it lies below `to`; for example, targets 10
  // and then 12 scan forward. A target lower than the last one falls back to a binary search.
  if (cursor <= references.size() && (cursor == 0 || references[cursor - 1].to < to)) {
    first += static_cast<std::ptrdiff_t>(cursor);
    while (first != references.end() && first->to < to) ++first;
  } else {
    first = std::lower_bound(references.begin(), references.end(), to,
                             [](const CodeReference& r, std::int64_t a) { return r.to < a; });
  }
  auto last = first;
  bool calls = false, jumps = false;
  for (; last != references.end() && last->to == to; ++last) (last->call ? calls : jumps) = true;
  auto note = [&](bool call, std::string_view verb) {
    out += commentOpen ? ", " : "\t; ";
    // Once one note has opened the comment, the next one is joined with ", " instead of opening a
    // new comment.
    commentOpen = true;
    out += verb;
    out += " from ";
    std::int64_t count = 0;
    for (auto r = first; r != last; ++r) {
      if (r->call != call) continue;
      if (count < kReferencesShown) {
        if (count > 0) out += ", ";
        AppendDefaultLabel(out, 'L', r->from / 2, digits, false);
      }
      ++count;
    }
    if (count > kReferencesShown) {
      out += " and ";
      AppendDecimal(out, count - kReferencesShown);
      out += " more";
    }
  };
  if (calls) note(true, "called");
  if (jumps) note(false, "jumped");
  // The cursor is left just past this target's range, ready for the next, higher target.
  cursor = static_cast<std::size_t>(last - references.begin());
}

// ---------------------------------------------------------------------------

void NumberIndex::Finish() {
  // Added in list order: a stable sort keeps equal numbers so. Most lists
  // come in runs that are sorted already (the user's entries, then those an
  // analysis adds in address order).
  const auto byNumber = [](const Entry& a, const Entry& b) { return a.number < b.number; };
  if (!std::is_sorted(entries_.begin(), entries_.end(), byNumber)) {
    std::stable_sort(entries_.begin(), entries_.end(), byNumber);
  }
  buckets_.clear();
  // Because the list is sorted, a negative last number means every number is negative. Then no
  // buckets are built, and LowerBound always falls back to a binary search.
  if (entries_.empty() || entries_.back().number < 0) return;
  const std::int64_t covered = std::min<std::int64_t>(entries_.back().number, (std::int64_t{1} << kMostCoveredBits) - 1);
  // With kBucketBits 4 and numbers 3, 17 and 18, the covered number is 18, which gives 18 >> 4 + 2
  // = 3 buckets holding 0, 1 and 3. The extra bucket marks the end of the last covered bucket.
  buckets_.resize(static_cast<std::size_t>((covered >> kBucketBits) + 2));
  std::size_t i = 0;
  for (std::size_t b = 0; b < buckets_.size(); ++b) {
    const std::int64_t first = static_cast<std::int64_t>(b) << kBucketBits;
    while (i < entries_.size() && entries_[i].number < first) ++i;
    buckets_[b] = static_cast<std::uint32_t>(i);
  }
}

std::size_t NumberIndex::LowerBound(std::int64_t n) const {
  const std::int64_t bucket = n >> kBucketBits;
  // An n inside the covered buckets scans only its own bucket. With the example above,
  // LowerBound(17) scans from 1 to 3 and returns 1. Negative or larger numbers use a binary search
  // over all entries.
  if (n >= 0 && bucket + 1 < static_cast<std::int64_t>(buckets_.size())) {
    std::size_t i = buckets_[static_cast<std::size_t>(bucket)];
    const std::size_t last = buckets_[static_cast<std::size_t>(bucket) + 1];
    while (i < last && entries_[i].number < n) ++i;
    return i;
  }
  return static_cast<std::size_t>(
      std::lower_bound(entries_.begin(), entries_.end(), n, [](const Entry& e, std::int64_t v) { return e.number < v; }) -
      entries_.begin());
}

// Each label is filed under its list position by kind: 'L' by word number, 'C' by byte address,
// 'D' by data address. Any other kind is not indexed.
LabelNamer::LabelNamer(const LargeVector<LabelDefinition>& labels, const std::uint8_t* markers, int codeDigits,
                       int dataDigits, Dialect dialect)
    : labels_(labels),
      markers_(markers),
      codeDigits_(codeDigits),
      dataDigits_(dataDigits),
      codeAddressesInBytes_(Tokens(dialect).codeAddressesInBytes) {
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const int index = static_cast<int>(i);
    switch (labels[i].kind) {
      case 'L': byWord_.Add(labels[i].number, index); break;
      case 'C': byByte_.Add(labels[i].number, index); break;
      case 'D': byData_.Add(labels[i].number, index); break;
      default: break;
    }
  }
  byWord_.Finish();
  byByte_.Finish();
  byData_.Finish();
}

int LabelNamer::Find(char kind, std::int64_t number) const {
  switch (kind) {
    case 'L': return byWord_.First(number);
    case 'C': return byByte_.First(number);
    case 'D': return byData_.First(number);
    default: return -1;
  }
}

// A code byte may be named by a word label (address / 2) or by a byte label; when both exist, the
// one earlier in the list wins.
int LabelNamer::FindCodeEntry(std::int64_t address) const {
  const int byWord = Find('L', address / 2);
  const int byByte = Find('C', address);
  if (byWord < 0) return byByte;
  if (byByte < 0) return byWord;
  return std::min(byWord, byByte);
}

int LabelNamer::FindDataEntry(std::int64_t address) const { return Find('D', address); }

// The marker bits are tested in order: user label, then target, then block start. A user-label
// marker whose entry cannot be found falls through to the unresolved form. A user 'L' label always
// gets its "was L" note, while a 'C' label gets one only when printed with a colon.
LabelForm LabelNamer::AppendCode(std::string& out, std::int64_t a, bool colon) const {
  const std::uint8_t marker = markers_[a];
  if (marker & mkUserLabel) {
    int index = FindCodeEntry(a);
    // A block that began at an odd byte starts one byte lower, and its
    // label moved along with it.
    if (index < 0 && (marker & mkBlockStart)) index = Find('C', a + 1);
    if (index >= 0) {
      const LabelDefinition& label = labels_[static_cast<std::size_t>(index)];
      out += label.name;
      if (colon) out.push_back(':');
      if (label.kind == 'L') {
        out += "\t; was L";
        AppendHex(out, a / 2, codeDigits_);
      } else if (colon) {
        out += "\t; was C";
        AppendHex(out, a, codeDigits_);
      }
      return LabelForm::User;
    }
  } else if (marker & mkTarget) {
    AppendDefaultLabel(out, 'L', a / 2, codeDigits_, colon);
    return LabelForm::Target;
  } else if (marker & mkBlockStart) {
    AppendDefaultLabel(out, 'C', a, codeDigits_, colon);
    return LabelForm::BlockStart;
  }
  // The unresolved form prints the byte address or the word address, depending on the dialect's
  // codeAddressesInBytes.
  out += "0x";
  AppendHex(out, codeAddressesInBytes_ ? a : a / 2, 4);
  out += "\t; what is this?";
  return LabelForm::Unresolved;
}

void LabelNamer::AppendData(std::string& out, std::int64_t a, bool colon) const {
  const int index = FindDataEntry(a);
  if (index < 0) {
    AppendDefaultLabel(out, 'D', a, dataDigits_, colon);
    return;
  }
  out += labels_[static_cast<std::size_t>(index)].name;
  if (colon) {
    out += ":\t; was D";
    AppendHex(out, a, dataDigits_);
  }
}

// ---------------------------------------------------------------------------

BlockEntryIndex::BlockEntryIndex(const LargeVector<BlockDefinition>& blocks) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].titleAt != -1) starts_.Add(blocks[i].titleAt, static_cast<int>(i));
  }
  starts_.Finish();
}

int BlockEntryIndex::Find(std::int64_t p) const {
  // The first entry, in list order, of those at p - 1, p and p + 1.
  int found = -1;
  const LargeVector<NumberIndex::Entry>& starts = starts_.entries();
  // The scan starts at the first entry at p - 1 and stops once numbers pass p + 1, keeping the
  // smallest list index found.
  for (std::size_t i = starts_.LowerBound(p - 1); i < starts.size() && starts[i].number <= p + 1; ++i) {
    if (found < 0 || starts[i].index < found) found = starts[i].index;
  }
  return found;
}

}  // namespace vorlix
