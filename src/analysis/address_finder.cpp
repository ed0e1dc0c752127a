#include "analysis/address_finder.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "analysis/label_places.h"
#include "analysis/table_walks.h"
#include "analysis/vtables.h"
#include "engine/decoder.h"
#include "engine/target_collection.h"

namespace vorlix::analysis {

namespace {

// What a register byte is known to hold along one path.
enum class VKind : std::uint8_t { Unknown, Const, Arg, Loaded };

struct Val {
  VKind kind = VKind::Unknown;
  std::uint8_t value = 0;  // Const: the value
  std::uint8_t arg = 0;    // Arg: the register this byte was in when the function was entered
  // The instruction whose immediate made this byte (ldi, or subi/sbci on
  // an unknown index), -1 none; the byte stays with its immediate while
  // an index is added or the register is copied.
  std::int32_t site = -1;
  std::uint8_t siteValue = 0;
  bool negated = false;     // the site is a subi/sbci: its immediate is a byte of -(address)
  std::uint32_t table = 0;  // Loaded: the address read (flash byte address, or data address)
  bool loadedKnown = false;
  bool fromRam = false;     // Loaded: read from RAM (ld, ldd, lds), else from flash
  std::int32_t baseSite = -1;  // Loaded: the low site of the pointer it was read through
  std::int64_t returnedBy = -1;  // the function whose return value this is, -1 none
  // A pointer's low byte: the low immediate of a subi/sbci pair until the
  // sbci.
  std::int16_t step = 0;
  // Shifted left once (lsl/rol) since the site: the immediates make a word
  // address, the register a byte address (avr-gcc's table jumps).
  bool doubled = false;
  // An index doubled (lsl, or added to itself) before a table's address
  // was added: the table's elements are words.
  bool indexDoubled = false;
  // The low byte of an index that is `scale` times a number read at
  // `origin` plus `offset` (unoptimised code multiplies an element's
  // number by the size of a struct with adds, then adds a field's
  // offset); kept when a table's address is added, so a read through it
  // knows the field and the struct's size. `scale` 0: none.
  std::int32_t origin = -1;
  std::int16_t scale = 0;
  std::int16_t offset = 0;
  // Loaded through a pointer that the function was entered with
  // (`viaArg`, by its low register) or that was read from a RAM variable
  // (`viaVariable`), at `field` bytes from where it points: a struct's
  // field.
  std::int8_t viaArg = -1;
  bool wordTable = false;  // viaArg: read from flash at twice that word address
  std::int8_t rampzArg = -1;  // wordTable: the argument that elpm took as the third byte
  // Loaded through a pointer that was itself loaded through argument
  // `viaArgOuter` at `outer` bytes from where it points (a vtable pointer),
  // at `field` bytes from where that one points.
  std::int8_t viaArgOuter = -1;
  std::int16_t outer = 0;
  std::int64_t viaVariableOuter = -1;  // the same through a pointer in a RAM variable
  std::int64_t viaVariable = -1;
  std::int16_t field = 0;
  // An index below `limit` (cpi and brcc passed): the number of a table's
  // elements; Loaded: the elements of the table it was read from. 0: none.
  std::int16_t limit = 0;
};

// A number read at `p` (from the frame or from memory): an index of
// itself, unless it already is one.
void Counted(Val& v, std::int64_t p) {
  if (v.scale != 0 || v.site >= 0) return;
  v.origin = static_cast<std::int32_t>(p);
  v.scale = 1;
  v.offset = 0;
}

// The index in `v` after `v` became `scale`/`offset` of it, where the
// factors stay small.
void Scaled(Val& v, const Val& from, int scale, int offset) {
  v.limit = from.limit;
  if (from.scale == 0 || scale <= 0 || scale > 256 || offset < -256 || offset > 256) {
    v.scale = 0;
    v.origin = -1;
    return;
  }
  v.origin = from.origin;
  v.scale = static_cast<std::int16_t>(scale);
  v.offset = static_cast<std::int16_t>(offset);
}

struct State {
  std::array<Val, 32> r{};
  Val rampz;
  // The byte the last push put on the stack, and where that push stands.
  Val pushed;
  std::int64_t pushedAt = -1;
  Val pushedBefore;  // the push before it
  std::int64_t pushedBeforeAt = -1;
  // The bytes this path has pushed and not popped (the arguments of the
  // next call on the stack), the last pushed at the end: the immediate
  // each one came from, where it did.
  struct Pushed {
    std::int32_t site = -1;  // -1: not an immediate's byte
    std::uint8_t value = 0;
  };
  std::array<Pushed, 16> stack{};
  std::uint8_t stacked = 0;
  // The frame that Y points at (Y+0 .. Y+63): what std put there, until Y
  // itself changes (unoptimised code keeps every value in it).
  std::array<Val, 64> frame{};
  // A subi whose immediate was its pointer's own low byte, -1 none.
  std::int64_t subiAt = -1;
  // The stack pointer's bytes as last written (out SPL, out SPH).
  Val spl, sph;
  // How far ld and st have moved X, Y and Z since their registers were
  // written (their values stay with the immediates they were made of).
  std::array<std::int16_t, 3> moved{};
  // The last cp or cpi: its low register, what it compared with, where.
  int cmpLow = -1;
  Val cmpWith;
  std::int64_t cmpAt = -1;
  // The last cpc that compared a pair with a bound: the pair's low site.
  std::int32_t pairCmpLow = -1;
  std::int64_t pairCmpAt = -1;
};

// What a function does with the register pairs it is entered with (by the
// even register): used as an address of a kind, or stored to memory.
constexpr std::int8_t kNoUse = -1;
constexpr std::int8_t kStored = 3;

struct Summary {
  std::array<std::int8_t, 32> uses;
  bool busy = false;
  bool returns = false;  // r24:r25 at a return hold an address's immediates
  Val ret24, ret25;
  // Each return's r24:r25 of that kind (a function returning one of
  // several addresses).
  std::vector<std::pair<Val, Val>> alternatives;
  // The field (bytes from where the pointer points) that the function
  // reads a code pointer from and calls, by the pointer's register pair
  // it is entered with; -1 none.
  std::array<std::int8_t, 32> calledField;
  // The register pairs the function takes as the word address of an entry
  // of a table of code addresses, which it jumps to.
  std::array<bool, 32> codeTable{};
  // For such a pair, the register the function takes as the third byte
  // of that word address (shifted into RAMPZ for elpm); -1 none.
  std::array<std::int8_t, 32> codeTableThird;
  // The virtual calls on the object each register pair points at: the
  // vtable pointer's place in the object, the entry's in the vtable.
  std::array<std::vector<std::pair<std::int16_t, std::int16_t>>, 32> virtualCalls;
  Summary() {
    uses.fill(kNoUse);
    calledField.fill(-1);
    codeTableThird.fill(-1);
  }
};

constexpr int kEind = 0x3C;  // IO addresses
constexpr int kRampz = 0x3B;
constexpr int kSpl = 0x3D;
constexpr int kSph = 0x3E;
constexpr int kMostSteps = 60000;
constexpr int kCaseSteps = 256;  // followed from each case of a switch
constexpr int kDeepestCalls = 64;  // callees followed one inside the other
// Instructions followed in all, per word of the image and at the least.
// Programs take about one a word; noise a few. Input made of jumps to the
// next word would have each function followed to the image's end.
constexpr std::int64_t kStepsPerWord = 16;
constexpr std::int64_t kFewestSteps = std::int64_t{1} << 20;

bool Sited(const Val& v) { return v.site >= 0; }

// A register pair as the function was entered with it (by its even
// register), unchanged.
bool ArgPair(const Val& lo, const Val& hi) {
  return lo.kind == VKind::Arg && hi.kind == VKind::Arg && lo.arg % 2 == 0 && hi.arg == lo.arg + 1 && !lo.doubled &&
         !hi.doubled;
}

bool IsText(std::uint8_t c) { return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r'; }

// What the cases of a switch start with: the state of the table jump,
// without what the jump itself used (Z, r0, the table's address).
State Cases(const State& st) {
  State after = st;
  for (Val& v : after.r) {
    if (v.site >= 0 && (v.negated || v.doubled)) v = Val{};
  }
  for (const int r : {0, 30, 31}) after.r[static_cast<std::size_t>(r)] = Val{};
  return after;
}

// Where a pointer pair points: its value where known, else the address its
// immediates make (a table's start, an index added).
std::int64_t PointsAt(const Val& lo, const Val& hi) {
  if (lo.kind == VKind::Const && hi.kind == VKind::Const) return std::int64_t{hi.value} << 8 | lo.value;
  std::int64_t base = std::int64_t{hi.siteValue} << 8 | lo.siteValue;
  if (lo.negated) base = (0x10000 - base) & 0xFFFF;
  if (lo.doubled) base *= 2;
  return base;
}
bool Returnable(const Val& v) { return Sited(v) || (v.kind == VKind::Loaded && v.loadedKnown); }
// The field a pointer made of a table's address and a counted index
// stands at, from the table's start.
std::int64_t FieldOf(const Val& lo) { return lo.kind != VKind::Const && lo.scale != 0 ? lo.offset : 0; }

// The lowest address a pointer holds: SRAM starts at 0x60 or above, and
// flash below it is the vector table.
constexpr int kLowestPointer = 0x60;
constexpr std::uint16_t kIcallWord = 0x9509, kEicallWord = 0x9519;

// A pair that subi takes a table's address to (`low`: the subi of its low
// byte) and that holds a number no pointer holds: the first value of a
// counter that an ldi pair started (a loop's index), not a pointer moved
// along.
bool Counter(const Val& lo, const Val& hi, bool low) {
  return low && lo.kind == VKind::Const && hi.kind == VKind::Const && (hi.value << 8 | lo.value) < kLowestPointer;
}

// Whether an argument pair of the last registers (r18 to r25) holds the
// immediates of an ldi pair that may be an address (no smaller number is
// a pointer).
bool SitedArgument(const State& st) {
  for (std::size_t low = 18; low < 26; low += 2) {
    const Val& lo = st.r[low];
    const Val& hi = st.r[low + 1];
    if (Sited(lo) && Sited(hi) && lo.site != hi.site && lo.kind == VKind::Const && hi.kind == VKind::Const &&
        (hi.value << 8 | lo.value) >= kLowestPointer) {
      return true;
    }
  }
  return false;
}

class Finder {
 public:
  explicit Finder(const AddressSearch& s)
      : s_(s),
        a_(*s.analysis),
        stamp_(static_cast<std::size_t>(std::max(s.imageEnd, 0)) + 4, 0),
        stepsLeft_(kFewestSteps + kStepsPerWord * (std::max(s.imageEnd, 0) / 2)),
        places_(static_cast<std::size_t>(std::max(s.imageEnd, 0)), kNoEntry) {
    for (const CodeEntry& e : a_.entries) {
      if (InImage(e.address)) Place(e.address) = static_cast<std::uint8_t>(e.kind);
    }
    // Calls and jumps that name their target (not icall or ijmp, which
    // the analysis follows through pointers).
    for (const Reference& r : a_.references) {
      if (r.from < s.imageStart || r.from + 2 > s.imageEnd) continue;
      const Instruction ins = Decode(WordAt(s.flash, r.from), WordAt(s.flash, r.from + 2), r.from);
      if (ins.op != Op::None && MeaningOf(ins.op).indirect) continue;
      // A function's own loop back to its start is no reference.
      if (r.kind == ReferenceKind::Jump && r.from > r.to) continue;
      // Nor is a stub that only jumps on (the linker's trampolines).
      if (r.kind == ReferenceKind::Jump && EntryAt(r.from)) continue;
      if (InImage(r.to)) Place(r.to) |= kReferenced;
    }
  }

  std::vector<AddressFact> Run();

 private:
  bool InImage(std::int64_t t) const { return t >= s_.imageStart && t < s_.imageEnd; }
  bool IsCode(std::int64_t t) const {
    return InImage(t) && t % 2 == 0 && a_.bytes[static_cast<std::size_t>(t)] == kCode;
  }
  bool IsFunction(std::int64_t t) const {
    return EntryAt(t) == EntryKind::Function && IsCode(t);
  }
  // Where a function can begin: after an instruction that does not fall
  // through (ret, reti, rjmp, jmp, ijmp), or after data.
  bool FunctionStart(std::int64_t t) const {
    if (t < s_.imageStart + 2) return false;
    if (a_.bytes[static_cast<std::size_t>(t - 1)] != kCode) return true;
    const Instruction one = Decode(WordAt(s_.flash, t - 2), WordAt(s_.flash, t), t - 2);
    if (one.defined() && one.words == 1 && !FallsThrough(one.flow)) return true;
    if (t < s_.imageStart + 4) return false;
    const Instruction two = Decode(WordAt(s_.flash, t - 4), WordAt(s_.flash, t - 2), t - 4);
    return two.words == 2 && !FallsThrough(two.flow);
  }
  const DataBlock* BlockAt(std::int64_t t) const {
    auto it = std::upper_bound(a_.blocks.begin(), a_.blocks.end(), t,
                               [](std::int64_t v, const DataBlock& b) { return v < b.first; });
    if (it == a_.blocks.begin()) return nullptr;
    --it;
    return t <= it->last ? &*it : nullptr;
  }

  Summary& Summarise(std::int64_t entry);
  void Walk(std::int64_t entry, Summary& sum);
  void Step(State& st, const Instruction& ins, std::int64_t p);
  void SubtractImmediate(State& st, bool low, int rd, std::uint8_t k, std::int64_t p);
  void AddRegister(State& st, Op op, int rd, int rr);
  void AddToPointer(State& st, int rd, int moved);
  void ReadFlash(State& st, const Instruction& ins);
  void ReadRam(State& st, const Instruction& ins, std::int64_t p);
  void WriteIo(State& st, int port, int rr);
  void Use(const State& st, int low, AddressKind kind, Summary& sum, bool extended = false);
  void Stored(const State& st, int reg, Summary& sum);
  void Note(std::int64_t at, AddressKind kind, AddressPart part, bool negated, std::int64_t target, bool sure = true);
  struct TableUse {
    AddressKind kind;
    std::int32_t baseSite;  // the pointer's low site: its step is the table's stride
    bool onlyStrings = false;  // the words are only known to be pushed: each must be a string's start
    bool jump = false;         // read by a table jump (ijmp): whole words, one after another
    int count = 0;             // the table's elements, where the index was bounded; 0 unknown
  };
  bool jumpUse_ = false;  // the use being followed is an ijmp
  // The largest constant each pointer (by its low site) was moved along
  // by: the size of a table's elements.
  std::map<std::int32_t, int> strides_;
  void Stride(std::int32_t site, int step) {
    if (site < 0 || step < 2 || step > 64) return;
    int& s = strides_[site];
    s = std::max(s, step);
  }
  void TableWords(std::int64_t table, const TableUse& use, bool inRam);
  int BoundedBy(const State& st, Op op, std::int64_t p) const;
  std::set<std::int64_t> tableStarts_;  // in flash: a table ends where the next begins
  void InitialiserMap();
  void InitialiserStrings();
  // The bytes of the RAM initialiser that code uses as strings in RAM.
  bool TextAt(std::int64_t at) const { return text_.count(at) != 0; }
  std::set<std::int64_t> text_;
  void DataWords();
  void UnsurePairs();
  void Compared();
  void PushedPair(const Val& lo, const Val& hi);
  // The first stack argument of each call, by the function called: low
  // and high byte.
  std::map<std::int64_t, std::vector<std::pair<Val, Val>>> firstStacked_;
  // The bytes on the stack at each of those calls, the first argument's
  // low byte first.
  std::map<std::int64_t, std::vector<std::vector<State::Pushed>>> stackedCalls_;
  void StackedStrings();
  void FormattedArguments(std::int64_t function);
  void PairedImmediates();

  const AddressSearch& s_;
  const AnalysisResult& a_;
  // Per byte of the image: the kind of the code entry there (kNoEntry:
  // none), and kReferenced where a call or a jump names it.
  static constexpr std::uint8_t kEntryBits = 0x0F, kNoEntry = 0x0F, kReferenced = 0x10;
  std::uint8_t& Place(std::int64_t t) { return places_[static_cast<std::size_t>(t)]; }
  std::optional<EntryKind> EntryAt(std::int64_t t) const {
    if (!InImage(t)) return std::nullopt;
    const std::uint8_t bits = places_[static_cast<std::size_t>(t)] & kEntryBits;
    if (bits == kNoEntry) return std::nullopt;
    return static_cast<EntryKind>(bits);
  }
  bool Referenced(std::int64_t t) const {
    return InImage(t) && (places_[static_cast<std::size_t>(t)] & kReferenced) != 0;
  }
  std::map<std::int64_t, Summary> summaries_;
  int depth_ = 0;     // callees being summarised, one inside the other
  Summary cutOff_;    // what a call beyond kDeepestCalls gets
  std::map<std::int64_t, AddressFact> facts_;
  std::map<std::uint32_t, TableUse> tables_;     // tables in flash read by lpm/elpm
  std::map<std::uint32_t, TableUse> ramTables_;  // tables in RAM (the initialiser's copy)
  // The RAM initialiser: its first byte in flash and the data address it
  // is copied to (-1 unknown).
  std::int64_t initFlash_ = -1;
  std::int64_t initRam_ = -1;
  // Immediates stored to RAM variables (sts, st, std through a known
  // pointer), by data address: what a table in RAM holds besides its copy.
  std::map<std::int64_t, Val> stores_;
  void StoredVariables();
  // A pair pointing at a struct whose field at `field` bytes holds a code
  // pointer that is called.
  void CalledThrough(const State& st, int low, int field, Summary& sum);
  void TableWalked(const State& st, int low, int third);
  void CalledVirtually(const State& st, int low, const Summary& callee, Summary& sum);
  void Vtables();
  std::optional<StoredWord> StoredAt(std::int64_t address) const;
  void StoredVtables(const VtableImage& image);
  bool CallsThroughPointers() const;
  std::vector<VirtualCall> virtualCalls_;
  // Virtual calls on the object a RAM variable points at: its address in
  // `object`.
  std::vector<VirtualCall> objectVariables_;
  void WalkedTables();
  // The walks of tables of code addresses, by the low site of the pointer's
  // first value.
  std::map<std::int32_t, TableWalk> walks_;
  // The site of the third byte of a walk's pointer, by its low site.
  std::map<std::int32_t, std::int32_t> walkThirds_;
  // A pair compared, then its third byte with cpc: the sites of the
  // pair's low byte, of its third byte and of the bound's third byte.
  struct ThirdComparison {
    std::int32_t low;
    std::int32_t third;
    std::int32_t bound;
    std::uint8_t value;
  };
  std::vector<ThirdComparison> thirdComparisons_;
  // RAM variables holding such a pointer, and the field; structs whose
  // address stands in an ldi pair (low and high site), and the field.
  std::set<std::pair<std::int64_t, int>> structVariables_;  // variable, field (each field called)
  struct CalledStruct {
    std::int32_t lowSite, highSite;
    std::int64_t address;
    int field;
  };
  std::vector<CalledStruct> calledStructs_;
  void CalledStructs();
  // Two pairs of immediates compared with cp/cpc (a pointer against the
  // end of its range): low and high sites of each.
  struct Comparison {
    std::int32_t a[2];
    std::int32_t b[2];
    std::int64_t bValue;
    // b is subtracted from the pointer a (the length of what a walked):
    // the same address.
    bool difference = false;
  };
  std::vector<Comparison> comparisons_;
  std::vector<std::uint32_t> stamp_;
  std::uint32_t generation_ = 0;
  // What may still be followed; at 0 the search is cut short, and what it
  // found is no longer sure (a use it did not reach could contradict it).
  std::int64_t stepsLeft_;
  std::vector<std::uint8_t> places_;
};

void Finder::Note(std::int64_t at, AddressKind kind, AddressPart part, bool negated, std::int64_t target, bool sure) {
  AddressFact fact{at, kind, part, negated, target, sure};
  auto [it, added] = facts_.emplace(at, fact);
  if (added) return;
  AddressFact& old = it->second;
  // Two uses that disagree: the number stays, marked.
  if (old.kind != kind || old.part != part || old.negated != negated || old.target != target) {
    old.sure = false;
  } else if (sure) {
    old.sure = true;
  }
}

void Finder::Use(const State& st, int low, AddressKind kind, Summary& sum, bool extended) {
  const Val& lo = st.r[static_cast<std::size_t>(low)];
  const Val& hi = st.r[static_cast<std::size_t>(low + 1)];
  // A function's return value: each address it may return is used so.
  if (lo.returnedBy >= 0 && lo.returnedBy == hi.returnedBy) {
    const auto callee = summaries_.find(lo.returnedBy);
    if (callee != summaries_.end() && !callee->second.busy) {
      const std::vector<std::pair<Val, Val>> alternatives = callee->second.alternatives;
      for (const auto& [a, b] : alternatives) {
        State one = st;
        one.r[static_cast<std::size_t>(low)] = a;
        one.r[static_cast<std::size_t>(low + 1)] = b;
        one.r[static_cast<std::size_t>(low)].returnedBy = -1;
        one.r[static_cast<std::size_t>(low + 1)].returnedBy = -1;
        Use(one, low, kind, sum, extended);
      }
      return;
    }
  }
  if (ArgPair(lo, hi)) {
    if (sum.uses[lo.arg] == kNoUse || sum.uses[lo.arg] == kStored) sum.uses[lo.arg] = static_cast<std::int8_t>(kind);
    return;
  }
  // A code address read from flash at twice an argument and jumped to or
  // called: the argument is the word address of a table of code addresses.
  if (kind == AddressKind::CodeWord && lo.kind == VKind::Loaded && hi.kind == VKind::Loaded && lo.wordTable &&
      hi.wordTable && lo.viaArg >= 0 && hi.viaArg == lo.viaArg) {
    sum.codeTable[static_cast<std::size_t>(lo.viaArg)] = true;
    if (lo.rampzArg >= 0) sum.codeTableThird[static_cast<std::size_t>(lo.viaArg)] = lo.rampzArg;
    return;
  }
  // A code address read through a pointer read through an argument, and
  // called: a virtual call on the object the argument points at. (ld Z+
  // then ld Z reads the high byte at the same field.)
  if (kind == AddressKind::CodeWord && lo.kind == VKind::Loaded && hi.kind == VKind::Loaded && lo.viaArgOuter >= 0 &&
      hi.viaArgOuter == lo.viaArgOuter && hi.outer == lo.outer && (hi.field == lo.field || hi.field == lo.field + 1)) {
    auto& calls = sum.virtualCalls[static_cast<std::size_t>(lo.viaArgOuter)];
    const std::pair<std::int16_t, std::int16_t> call{lo.outer, lo.field};
    if (calls.size() < 16 && std::find(calls.begin(), calls.end(), call) == calls.end()) calls.push_back(call);
    return;
  }
  if (kind == AddressKind::CodeWord && lo.kind == VKind::Loaded && hi.kind == VKind::Loaded &&
      lo.viaVariableOuter >= 0 && hi.viaVariableOuter == lo.viaVariableOuter && hi.outer == lo.outer &&
      (hi.field == lo.field || hi.field == lo.field + 1)) {
    if (objectVariables_.size() < 4096) objectVariables_.push_back({lo.viaVariableOuter, lo.outer, lo.field});
    return;
  }
  // A code pointer read from a struct's field and called: what points at
  // the struct.
  if (kind == AddressKind::CodeWord && !jumpUse_ && lo.kind == VKind::Loaded && hi.kind == VKind::Loaded &&
      hi.field == lo.field + 1) {
    if (lo.viaArg >= 0 && hi.viaArg == lo.viaArg) {
      if (sum.calledField[static_cast<std::size_t>(lo.viaArg)] < 0) {
        sum.calledField[static_cast<std::size_t>(lo.viaArg)] = static_cast<std::int8_t>(lo.field);
      }
      return;
    }
    if (lo.viaVariable >= 0 && hi.viaVariable == lo.viaVariable) {
      structVariables_.emplace(lo.viaVariable, lo.field);
      return;
    }
  }
  if (lo.kind == VKind::Loaded && hi.kind == VKind::Loaded && lo.loadedKnown && hi.loadedKnown &&
      lo.fromRam == hi.fromRam && (hi.table == lo.table || hi.table == lo.table + 1)) {
    // The pair was read from a table: its words are addresses of the kind.
    const TableUse use{kind, lo.baseSite, false, jumpUse_, lo.limit};
    if (lo.fromRam) {
      ramTables_.emplace(lo.table, use);
    } else if (kind != AddressKind::Ram) {
      tables_.emplace(lo.table, use);
    }
    return;
  }
  if (!Sited(lo) || !Sited(hi) || lo.site == hi.site || lo.negated != hi.negated || lo.doubled != hi.doubled) return;
  std::int64_t base = std::int64_t{hi.siteValue} << 8 | lo.siteValue;
  if (lo.negated) base = (0x10000 - base) & 0xFFFF;
  if (lo.doubled) {
    // A table's word address, read as bytes.
    if (kind != AddressKind::FlashByte || !InImage(2 * base) || a_.bytes[static_cast<std::size_t>(2 * base)] == kCode) return;
    Note(lo.site, AddressKind::CodeWord, AddressPart::Low, lo.negated, 2 * base);
    Note(hi.site, AddressKind::CodeWord, AddressPart::High, lo.negated, 2 * base);
    // The table's third byte, shifted into RAMPZ with the other two (the
    // 3-byte table jump of the large parts).
    const Val& third = st.rampz;
    if (extended && Sited(third) && third.doubled && third.negated == lo.negated && third.site != lo.site &&
        third.site != hi.site) {
      const std::int64_t full = lo.negated ? (0x1000000 - base) & 0xFFFFFF : base;
      if (third.siteValue == ((full >> 16) & 0xFF)) {
        Note(third.site, AddressKind::CodeWord, AddressPart::Third, lo.negated, 2 * base);
      }
    }
    return;
  }
  switch (kind) {
    case AddressKind::FlashByte: {
      std::int64_t target = base;
      bool third = false;
      if (extended && st.rampz.kind == VKind::Const) {
        target |= std::int64_t{st.rampz.value} << 16;
        third = Sited(st.rampz) && !st.rampz.negated;
      }
      if (!InImage(target)) return;
      Note(lo.site, kind, AddressPart::Low, lo.negated, target);
      Note(hi.site, kind, AddressPart::High, lo.negated, target);
      if (third) Note(st.rampz.site, kind, AddressPart::Third, false, target);
      return;
    }
    case AddressKind::CodeWord: {
      // Negated: an index into a table of rjmp instructions (ijmp).
      if (!IsCode(2 * base)) return;
      Note(lo.site, kind, AddressPart::Low, lo.negated, 2 * base);
      Note(hi.site, kind, AddressPart::High, lo.negated, 2 * base);
      return;
    }
    case AddressKind::Ram:
      if (base < s_.ramStart || base > s_.ramEnd) return;
      Note(lo.site, kind, AddressPart::Low, lo.negated, base);
      Note(hi.site, kind, AddressPart::High, lo.negated, base);
      return;
  }
}

// A register stored to memory: with its pair partner, maybe a code pointer
// when both hold the immediates of a function's address.
void Finder::Stored(const State& st, int reg, Summary& sum) {
  const int low = reg & ~1;
  const Val& lo = st.r[static_cast<std::size_t>(low)];
  const Val& hi = st.r[static_cast<std::size_t>(low + 1)];
  if (ArgPair(lo, hi)) {
    if (sum.uses[lo.arg] == kNoUse) sum.uses[lo.arg] = kStored;
    return;
  }
  if (!Sited(lo) || !Sited(hi) || lo.negated || hi.negated || lo.site == hi.site) return;
  // Only marked: what is stored may be any number (an IO register's data
  // address kept by a constructor); a use of the variable it went to
  // makes it sure.
  const std::int64_t t = 2 * (std::int64_t{hi.siteValue} << 8 | lo.siteValue);
  if (!IsFunction(t)) return;
  Note(lo.site, AddressKind::CodeWord, AddressPart::Low, false, t, false);
  Note(hi.site, AddressKind::CodeWord, AddressPart::High, false, t, false);
}

Summary& Finder::Summarise(std::int64_t entry) {
  const auto known = summaries_.find(entry);
  if (known != summaries_.end()) return known->second;
  // Callees are summarised depth first. A chain of calls deeper than any
  // program's (noise read as calls) is cut off there and counts as a
  // callee still being followed, so the stack stays bounded; so does every
  // function once the search is cut short, which keeps no more summaries.
  if (depth_ >= kDeepestCalls || stepsLeft_ <= 0) {
    cutOff_ = Summary{};
    cutOff_.busy = true;
    return cutOff_;
  }
  Summary& sum = summaries_[entry];
  sum.busy = true;
  ++depth_;
  Walk(entry, sum);
  --depth_;
  sum.busy = false;
  return sum;
}

void Finder::Step(State& st, const Instruction& ins, std::int64_t p) {
  const Op op = ins.op;
  const Operand& first = ins.operands[0];
  const Operand& second = ins.operands[1];
  const int rd = first.kind == OperandKind::Register ? static_cast<int>(first.value) : -1;
  const int rr = second.kind == OperandKind::Register ? static_cast<int>(second.value) : -1;
  auto reg = [&](int r) -> Val& { return st.r[static_cast<std::size_t>(r)]; };
  switch (op) {
    case Op::Ldi: {
      const auto k = static_cast<std::uint8_t>(second.value);
      reg(rd) = Val{VKind::Const, k, 0, static_cast<std::int32_t>(p), k, false, 0, false};
      break;
    }
    case Op::Mov:
      reg(rd) = reg(rr);
      break;
    case Op::Movw: {
      const Val lo = reg(rr), hi = reg(rr + 1);
      reg(rd) = lo;
      reg(rd + 1) = hi;
      break;
    }
    case Op::Clr:
      reg(rd) = Val{VKind::Const, 0};
      break;
    case Op::Subi:
    case Op::Sbci:
      SubtractImmediate(st, op == Op::Subi, rd, static_cast<std::uint8_t>(second.value), p);
      break;
    case Op::Lsl:
    case Op::Rol: {
      // The pair doubled: the immediates stay, read as a word address.
      Val& a = reg(rd);
      if (Sited(a) && !a.doubled) {
        a.kind = VKind::Unknown;
        a.doubled = true;
      } else if (a.kind == VKind::Arg && !a.doubled) {
        // An argument doubled: a word address made a byte address (the
        // table jump of the start-up code), or an index of words.
        a.doubled = true;
        a.indexDoubled = op == Op::Lsl;
      } else {
        const Val index = a;
        a = Val{};
        a.indexDoubled = op == Op::Lsl;
        if (op == Op::Lsl) Scaled(a, index, 2 * index.scale, 2 * index.offset);
      }
      break;
    }
    case Op::Add:
    case Op::Adc:
    case Op::Sub:
    case Op::Sbc:
      AddRegister(st, op, rd, rr);
      break;
    case Op::Adiw:
    case Op::Sbiw:
      AddToPointer(st, rd, op == Op::Adiw ? static_cast<int>(second.value) : -static_cast<int>(second.value));
      break;
    case Op::Ldd:
      // Y is the frame pointer, unless it holds an address or a pointer
      // the function was entered with.
      if ((second.value & kDisplacementY) && !Sited(reg(28)) && !ArgPair(reg(28), reg(29))) {
        reg(rd) = st.frame[static_cast<std::size_t>(second.value & 0x3F)];
        Counted(reg(rd), p);
        break;
      }
      [[fallthrough]];
    case Op::LdZ:
    case Op::LdZInc:
    case Op::LdZDec:
    case Op::LdYInc:
    case Op::LdYDec:
    case Op::LdX:
    case Op::LdXInc:
    case Op::LdXDec:
      ReadRam(st, ins, p);
      break;
    case Op::Lds: {
      Val loaded{VKind::Loaded};
      loaded.table = static_cast<std::uint32_t>(second.value);
      loaded.loadedKnown = true;
      loaded.fromRam = true;
      Counted(loaded, p);
      reg(rd) = loaded;
      break;
    }
    case Op::Std:
      if ((first.value & kDisplacementY) && rr >= 0 && !ArgPair(reg(28), reg(29))) {
        st.frame[static_cast<std::size_t>(first.value & 0x3F)] = reg(rr);
      }
      break;
    case Op::Out:
      if (rr >= 0) WriteIo(st, static_cast<int>(first.value), rr);
      break;
    case Op::Mul:
    case Op::Muls:
    case Op::Mulsu:
    case Op::Fmul:
    case Op::Fmuls:
    case Op::Fmulsu: {
      // A counted number times a constant (an element's number times its
      // size).
      const Val a = reg(rd), b = reg(rr);
      reg(0) = Val{};
      reg(1) = Val{};
      if (op == Op::Mul && a.kind == VKind::Const && b.scale != 0) Scaled(reg(0), b, b.scale * a.value, b.offset * a.value);
      if (op == Op::Mul && b.kind == VKind::Const && a.scale != 0) Scaled(reg(0), a, a.scale * b.value, a.offset * b.value);
      break;
    }
    default:
      if (MeaningOf(op).memory == Memory::ProgramRead) {
        ReadFlash(st, ins);
      } else if (MeaningOf(op).operands & kW1) {
        reg(rd) = Val{};
      }
      break;
  }
  // ld and st move X, Y and Z: the immediates stay with the pointer, and
  // how far it moved is kept beside it. A new Y (moved, or written): a new
  // frame.
  const Meaning& meaning = MeaningOf(op);
  const std::uint32_t written = RegistersWritten(ins);
  if (!(written & (kX | kY | kZ))) return;
  const int through = meaning.memory == Memory::ProgramRead ? -1 : PointerLow(ins);
  const bool own = (meaning.operands & kW1) && (first.value & ~1) == through;  // ld r30, Z+ and the like
  for (int low = 26; low <= 30; low += 2) {
    if (!(written & (3u << low))) continue;
    std::int16_t& moved = st.moved[static_cast<std::size_t>((low - 26) / 2)];
    if (through == low && !own && meaning.change == Change::PostIncrement) {
      ++moved;
    } else if (through == low && !own && meaning.change == Change::PreDecrement) {
      --moved;
    } else if (!((op == Op::Adiw || op == Op::Sbiw) && first.value == low)) {
      moved = 0;  // adiw and sbiw move the value itself
    }
  }
  if (written & kY) st.frame.fill(Val{});
}

void Finder::SubtractImmediate(State& st, bool low, int rd, std::uint8_t k, std::int64_t p) {
  auto reg = [&](int r) -> Val& { return st.r[static_cast<std::size_t>(r)]; };
  Val& v = reg(rd);
  // A pointer moved along (both bytes hold an address's immediates)
  // keeps them; an index (its high byte often an ldi of 0) plus a
  // table's address takes this immediate, a byte of the address'
  // negative.
  const Val& partner = reg(rd ^ 1);
  if (Sited(v) && !v.negated && Sited(partner) && !partner.negated && !Counter(v, partner, low && rd % 2 == 0)) {
    v.kind = VKind::Unknown;
    // subi/sbci of a pair: the pointer moves by the negative of both
    // immediates (the low one kept in `step` until the sbci). Where
    // they are the pointer's own start, it is the difference of the two:
    // the immediates are that address too.
    if (low && rd % 2 == 0) {
      v.step = static_cast<std::int16_t>(k);
      st.subiAt = k == v.siteValue ? p : -1;
    }
    if (!low && rd % 2 == 1) {
      Val& lowByte = reg(rd - 1);
      const std::int32_t moved = -static_cast<std::int32_t>(k << 8 | static_cast<std::uint8_t>(lowByte.step));
      Stride(lowByte.site, static_cast<std::int16_t>(moved));
      if (st.subiAt == p - 2 && k == v.siteValue) {
        comparisons_.push_back({{lowByte.site, v.site},
                                {static_cast<std::int32_t>(p - 2), static_cast<std::int32_t>(p)},
                                std::int64_t{v.siteValue} << 8 | lowByte.siteValue,
                                true});
      }
    }
  } else {
    const bool words = v.indexDoubled;
    const Val index = v;
    v = Val{VKind::Unknown, 0, 0, static_cast<std::int32_t>(p), k, true, 0, false};
    if (words) Stride(static_cast<std::int32_t>(p), 2);
    if (low) Scaled(v, index, index.scale, index.offset);
  }
}

// add, adc, sub, sbc of two different registers (the decoder names an add
// or adc of a register to itself lsl or rol).
void Finder::AddRegister(State& st, Op op, int rd, int rr) {
  Val& a = st.r[static_cast<std::size_t>(rd)];
  const Val b = st.r[static_cast<std::size_t>(rr)];
  const bool adds = op == Op::Add || op == Op::Adc;
  if (rd != rr && Sited(a) && (!Sited(b) || (adds && b.kind == VKind::Const && !a.negated))) {
    // An index or a step (a pointer moved along a table) added to an
    // address.
    a.kind = VKind::Unknown;
    if (op == Op::Add && b.kind == VKind::Const) Stride(a.site, b.value);
    if (op == Op::Add && !Sited(b)) Scaled(a, b, b.scale, b.offset);
  } else if (adds && rd != rr && !Sited(a) && Sited(b)) {
    const Val index = a;
    a = b;
    a.kind = VKind::Unknown;
    if (op == Op::Add) Scaled(a, index, index.scale, index.offset);
  } else {
    const Val index = a;
    a = Val{};
    if (op == Op::Add && index.scale != 0 && b.scale != 0 && index.origin == b.origin) {
      // The same number counted twice (i * 4 + i).
      Scaled(a, index, index.scale + b.scale, index.offset + b.offset);
    }
  }
}

// An offset added to a pointer: its bytes keep their immediates, and a
// known value moves along.
void Finder::AddToPointer(State& st, int rd, int moved) {
  // sbiw rd, 0 only tests the pair (a null pointer's check): it holds
  // what it held.
  if (moved == 0) return;
  Val& lo = st.r[static_cast<std::size_t>(rd)];
  Val& hi = st.r[static_cast<std::size_t>(rd + 1)];
  const Val index = lo;
  if (lo.kind == VKind::Const && hi.kind == VKind::Const) {
    const std::int64_t v = (std::int64_t{hi.value} << 8 | lo.value) + moved;
    lo.value = static_cast<std::uint8_t>(v);
    hi.value = static_cast<std::uint8_t>(v >> 8);
  } else {
    for (Val* b : {&lo, &hi}) {
      if (Sited(*b)) {
        b->kind = VKind::Unknown;
      } else {
        *b = Val{};
      }
    }
  }
  if (moved > 0) Stride(lo.site, moved);
  Scaled(lo, index, index.scale, index.offset + moved);
}

void Finder::ReadFlash(State& st, const Instruction& ins) {
  const bool extended = MeaningOf(ins.op).feature == Feature::Elpm;
  const int dest = ins.operandCount == 0 ? 0 : static_cast<int>(ins.operands[0].value);
  const Val& lo = st.r[30];
  const Val& hi = st.r[31];
  Val loaded{VKind::Loaded};
  if (Sited(lo) && Sited(hi) && lo.negated == hi.negated && lo.doubled == hi.doubled) {
    std::int64_t base = PointsAt(lo, hi) + FieldOf(lo);
    if (lo.scale >= 2 && lo.kind != VKind::Const) Stride(lo.site, lo.scale);
    if (extended && st.rampz.kind == VKind::Const) base |= std::int64_t{st.rampz.value} << 16;
    loaded.table = static_cast<std::uint32_t>(base);
    loaded.loadedKnown = true;
    loaded.baseSite = lo.site;
    loaded.limit = lo.limit;
  } else if (lo.kind == VKind::Arg && hi.kind == VKind::Arg && lo.arg % 2 == 0 && hi.arg == lo.arg + 1 && lo.doubled &&
             hi.doubled) {
    // Read at twice the word address the function was entered with.
    loaded.viaArg = static_cast<std::int8_t>(lo.arg);
    loaded.wordTable = true;
    // elpm with RAMPZ made of an argument doubled along: its third byte.
    const Val& z = st.rampz;
    if (extended && z.kind == VKind::Arg && z.doubled && z.arg != lo.arg && z.arg != hi.arg) {
      loaded.rampzArg = static_cast<std::int8_t>(z.arg);
    }
  }
  const bool increments = MeaningOf(ins.op).change == Change::PostIncrement;
  if (!increments || (dest != 30 && dest != 31)) {
    st.r[static_cast<std::size_t>(dest)] = loaded;
  } else {
    st.r[static_cast<std::size_t>(dest)] = Val{};
  }
  // Bytes read one after another: a table of words, at least.
  if (increments) Stride(lo.site, 2);
}

// A byte read from RAM through a pointer that holds an address's
// immediates: a table in RAM.
void Finder::ReadRam(State& st, const Instruction& ins, std::int64_t p) {
  const Operand& second = ins.operands[1];
  const int low = PointerLow(ins);
  const std::int64_t offset = (second.kind == OperandKind::Displacement ? (second.value & 0x3F) : 0) +
                              st.moved[static_cast<std::size_t>((low - 26) / 2)] -
                              (MeaningOf(ins.op).change == Change::PreDecrement ? 1 : 0);
  const Val& lo = st.r[static_cast<std::size_t>(low)];
  const Val& hi = st.r[static_cast<std::size_t>(low + 1)];
  Val loaded{VKind::Loaded};
  if (Sited(lo) && Sited(hi) && lo.negated == hi.negated && !lo.doubled && lo.site != hi.site) {
    loaded.table = static_cast<std::uint32_t>(PointsAt(lo, hi) + FieldOf(lo) + offset);
    loaded.loadedKnown = true;
    loaded.fromRam = true;
    loaded.baseSite = lo.site;
    loaded.limit = lo.limit;
    if (MeaningOf(ins.op).change == Change::PostIncrement) Stride(lo.site, 2);
  } else if (ArgPair(lo, hi)) {
    loaded.viaArg = static_cast<std::int8_t>(lo.arg);
    loaded.field = static_cast<std::int16_t>(offset);
  } else if (lo.kind == VKind::Loaded && hi.kind == VKind::Loaded && lo.loadedKnown && hi.loadedKnown &&
             lo.fromRam && hi.fromRam && hi.table == lo.table + 1) {
    loaded.viaVariable = lo.table;
    loaded.field = static_cast<std::int16_t>(offset);
  } else if (lo.kind == VKind::Loaded && hi.kind == VKind::Loaded && lo.viaArg >= 0 && hi.viaArg == lo.viaArg &&
             !lo.wordTable && !hi.wordTable && hi.field == lo.field + 1) {
    loaded.viaArgOuter = lo.viaArg;
    loaded.outer = lo.field;
    loaded.field = static_cast<std::int16_t>(offset);
  } else if (lo.kind == VKind::Loaded && hi.kind == VKind::Loaded && lo.viaVariable >= 0 &&
             hi.viaVariable == lo.viaVariable && hi.field == lo.field + 1) {
    loaded.viaVariableOuter = lo.viaVariable;
    loaded.outer = lo.field;
    loaded.field = static_cast<std::int16_t>(offset);
  }
  Counted(loaded, p);
  st.r[static_cast<std::size_t>(ins.operands[0].value)] = loaded;
}

void Finder::WriteIo(State& st, int port, int rr) {
  const Val& v = st.r[static_cast<std::size_t>(rr)];
  if (port == kRampz) st.rampz = v;
  // EIND: the third byte of the code word addresses that eicall and
  // eijmp go to. A 0 there is that of the image's start, as the start-up
  // code writes it; other values name no place.
  if (port == kEind && Sited(v) && v.kind == VKind::Const && v.value == 0 && !v.negated && !v.doubled &&
      s_.imageStart == 0 && IsCode(0)) {
    Note(v.site, AddressKind::CodeWord, AddressPart::Third, false, 0);
  }
  if (port == kSpl || port == kSph) {
    (port == kSpl ? st.spl : st.sph) = v;
    st.stacked = 0;  // a new stack pointer: what was pushed is out of reach
    // The stack's top: the end of the RAM.
    const Val &lo = st.spl, &hi = st.sph;
    const std::int64_t top = std::int64_t{hi.siteValue} << 8 | lo.siteValue;
    if (Sited(lo) && Sited(hi) && !lo.negated && !hi.negated && !lo.doubled && lo.site != hi.site &&
        lo.kind == VKind::Const && hi.kind == VKind::Const && top >= s_.ramStart && top <= s_.ramEnd) {
      Note(lo.site, AddressKind::Ram, AddressPart::Low, false, top);
      Note(hi.site, AddressKind::Ram, AddressPart::High, false, top);
    }
  }
}

// The constant that a branch on carry at `p` shows the last compared
// register to be below (cpi, or cpi then cpc of the pair's high byte with
// a zero); 0 none.
int Finder::BoundedBy(const State& st, Op op, std::int64_t p) const {
  if ((op != Op::Brcc && op != Op::Brcs) || st.cmpLow < 0 || st.cmpWith.kind != VKind::Const ||
      st.cmpWith.site != st.cmpAt || st.cmpWith.value <= 0) {
    return 0;
  }
  if (st.cmpAt == p - 2) return st.cmpWith.value;
  if (st.cmpAt != p - 4) return 0;
  const Instruction cpc = Decode(WordAt(s_.flash, p - 2), WordAt(s_.flash, p), p - 2);
  if (cpc.op != Op::Cpc || cpc.operands[0].value != st.cmpLow + 1) return 0;
  const auto rr = static_cast<std::size_t>(cpc.operands[1].value);
  const bool zero = rr == 1 || (st.r[rr].kind == VKind::Const && st.r[rr].value == 0);
  return zero ? st.cmpWith.value : 0;
}

void Finder::Walk(std::int64_t entry, Summary& sum) {
  State start;
  for (int r = 0; r < 32; ++r) start.r[static_cast<std::size_t>(r)] = Val{VKind::Arg, 0, static_cast<std::uint8_t>(r)};
  start.r[1] = Val{VKind::Const, 0};
  // A path to follow: from `p` with state `st`. Each instruction is
  // followed once per `gen`; the cases of a switch get a `gen` each (they
  // meet again on the way to the return, each with its own value) and at
  // most `budget` instructions (-1: no limit).
  struct Path {
    std::int64_t p;
    State st;
    std::uint32_t gen;
    int budget;
  };
  std::vector<Path> work;
  work.push_back({entry, start, ++generation_, -1});
  std::set<std::int64_t> dispatched;  // the table jumps whose cases are on the way
  std::map<std::int64_t, int> rejoined;  // routines entered again on paths of their own
  constexpr int kMostRejoins = 4;
  const std::int64_t words = std::max<std::int64_t>(s_.flashSize / 2, 1);
  int steps = 0;
  while (!work.empty() && steps < kMostSteps) {
    Path path = std::move(work.back());
    work.pop_back();
    std::int64_t p = path.p;
    State st = std::move(path.st);
    const std::uint32_t gen = path.gen;
    int budget = path.budget;
    // The cases of the table jump at `site`, each on a path of its own.
    auto cases = [&](std::int64_t site, const std::vector<std::int64_t>& targets) {
      if (!dispatched.insert(site).second) return;
      for (const std::int64_t t : targets) work.push_back({t, Cases(st), ++generation_, kCaseSteps});
    };
    for (; steps < kMostSteps && budget != 0 && stepsLeft_ > 0;
         ++steps, --stepsLeft_, budget -= budget > 0 ? 1 : 0) {
      if (!IsCode(p)) break;
      if (stamp_[static_cast<std::size_t>(p)] == gen) {
        // Fallen or branched into code walked before with an argument
        // that may be an address: on with a path of its own, as after a
        // jump.
        if (SitedArgument(st) && rejoined[p]++ < kMostRejoins) work.push_back({p, st, ++generation_, kCaseSteps});
        break;
      }
      stamp_[static_cast<std::size_t>(p)] = gen;
      const Instruction ins = Decode(WordAt(s_.flash, p), WordAt(s_.flash, p + 2), p);
      if (!ins.defined()) break;
      const Op op = ins.op;
      const Meaning& meaning = MeaningOf(op);
      const int size = 2 * ins.words;
      // Uses of a pointer pair, before the instruction changes it.
      if (meaning.memory == Memory::ProgramRead) {
        Use(st, 30, AddressKind::FlashByte, sum, meaning.feature == Feature::Elpm);
      } else if ((meaning.memory == Memory::DataRead || meaning.memory == Memory::DataWrite) &&
                 meaning.pointer != Pointer::None) {
        Use(st, PointerLow(ins), AddressKind::Ram, sum);
      }
      if (op == Op::Cp || op == Op::Cpi) {
        st.cmpLow = static_cast<int>(ins.operands[0].value);
        if (op == Op::Cp) {
          st.cmpWith = st.r[static_cast<std::size_t>(ins.operands[1].value)];
        } else {
          const auto k = static_cast<std::uint8_t>(ins.operands[1].value);
          st.cmpWith = Val{VKind::Const, k, 0, static_cast<std::int32_t>(p), k, false, 0, false};
        }
        st.cmpAt = p;
      }
      if (op == Op::Cpc && st.cmpLow == ins.operands[0].value - 1 && p - st.cmpAt <= 6) {
        // A pointer pair against the end of its range (cp/cpi, then cpc;
        // the bound's bytes may come from the same register in turn).
        const int rd = static_cast<int>(ins.operands[0].value);
        const Val &al = st.r[static_cast<std::size_t>(rd - 1)], &ah = st.r[static_cast<std::size_t>(rd)];
        const Val &bl = st.cmpWith, &bh = st.r[static_cast<std::size_t>(ins.operands[1].value)];
        if (Sited(al) && Sited(ah) && Sited(bl) && Sited(bh) && !al.negated && !ah.negated && !bl.negated &&
            !bh.negated && !al.doubled && !bl.doubled) {
          comparisons_.push_back({{al.site, ah.site}, {bl.site, bh.site}, std::int64_t{bh.siteValue} << 8 | bl.siteValue});
          comparisons_.push_back({{bl.site, bh.site}, {al.site, ah.site}, std::int64_t{ah.siteValue} << 8 | al.siteValue});
          st.pairCmpLow = al.site;
          st.pairCmpAt = p;
        }
      } else if (op == Op::Cpc && st.pairCmpAt >= 0 && p - st.pairCmpAt <= 4) {
        // cpc of a third byte right after the pair (an ldi of the bound's
        // third byte may stand between).
        const Val& a3 = st.r[static_cast<std::size_t>(ins.operands[0].value)];
        const Val& b3 = st.r[static_cast<std::size_t>(ins.operands[1].value)];
        if (Sited(a3) && Sited(b3) && !a3.negated && !b3.negated && !a3.doubled && !b3.doubled && a3.site != b3.site) {
          thirdComparisons_.push_back({st.pairCmpLow, a3.site, b3.site, b3.siteValue});
        }
        st.pairCmpAt = -1;
      }
      if (op == Op::Push) {
        // An argument on the stack (printf_P and the other functions with
        // variable arguments): the high byte is pushed first.
        const Val& byte = st.r[static_cast<std::size_t>(ins.operands[0].value)];
        if (st.pushedAt == p - 2 && Sited(st.pushed) && Sited(byte)) PushedPair(byte, st.pushed);
        // A pair read from a table in flash, pushed (unoptimised code
        // reads each byte from the frame before its push): the table may
        // hold string addresses.
        if (st.pushedAt >= p - 4 && st.pushedAt >= 0 && byte.kind == VKind::Loaded && st.pushed.kind == VKind::Loaded && byte.loadedKnown &&
            st.pushed.loadedKnown && !byte.fromRam && !st.pushed.fromRam && st.pushed.table == byte.table) {
          tables_.emplace(byte.table, TableUse{AddressKind::FlashByte, byte.baseSite, true});
        }
        st.pushedBefore = st.pushed;
        st.pushedBeforeAt = st.pushedAt;
        st.pushed = byte;
        st.pushedAt = p;
        if (st.stacked == st.stack.size()) {
          std::move(st.stack.begin() + 1, st.stack.end(), st.stack.begin());
          --st.stacked;
        }
        const bool plain = Sited(byte) && !byte.negated && !byte.doubled;
        st.stack[st.stacked++] = {plain ? byte.site : -1, byte.siteValue};
      } else if (op == Op::Pop && st.stacked > 0) {
        --st.stacked;
      }
      if (meaning.memory == Memory::DataWrite) {
        // The data address written, where it is known.
        const Operand& where = ins.operands[0];
        const Operand& value = ins.operands[1];
        std::int64_t address = -1;
        if (where.kind == OperandKind::DataAddress) {
          address = where.value;
        } else if (where.kind == OperandKind::Pointer || where.kind == OperandKind::Displacement) {
          const int low = PointerLow(ins);
          const Val& lo = st.r[static_cast<std::size_t>(low)];
          const Val& hi = st.r[static_cast<std::size_t>(low + 1)];
          if (Sited(lo) && Sited(hi) && !lo.negated && !hi.negated && !lo.doubled && lo.kind == VKind::Const &&
              hi.kind == VKind::Const) {
            address = (std::int64_t{hi.value} << 8 | lo.value) + st.moved[static_cast<std::size_t>((low - 26) / 2)] +
                      (where.kind == OperandKind::Displacement ? (where.value & 0x3F) : 0) -
                      (meaning.change == Change::PreDecrement ? 1 : 0);
          }
        }
        if (address >= 0 && value.kind == OperandKind::Register) {
          const Val& v = st.r[static_cast<std::size_t>(value.value)];
          if (Sited(v) && !stores_.count(address)) stores_.emplace(address, v);
          // A variable (not a spill to the frame) holding a pointer.
          Stored(st, static_cast<int>(value.value), sum);
        }
      }

      const std::int64_t t = TargetAddress(ins, words);
      bool ends = false;
      switch (ins.flow) {
        case Flow::Jump:
          if (meaning.indirect) {
            jumpUse_ = true;
            Use(st, 30, AddressKind::CodeWord, sum);
            jumpUse_ = false;
            // A jump to a known place (the return address that avr-gcc's
            // __prologue_saves__ jumps back to) goes on there.
            const Val& lo = st.r[30];
            const Val& hi = st.r[31];
            if (lo.kind == VKind::Const && hi.kind == VKind::Const) {
              p = 2 * (std::int64_t{hi.value} << 8 | lo.value);
              continue;
            }
            // A switch's table of code addresses: each case goes on.
            if (lo.kind == VKind::Loaded && hi.kind == VKind::Loaded && lo.loadedKnown && hi.loadedKnown &&
                !lo.fromRam && !hi.fromRam && lo.table == hi.table) {
              const DataBlock* table = BlockAt(lo.table);
              std::vector<std::int64_t> targets;
              for (std::int64_t at = lo.table; table != nullptr && at + 1 <= table->last; at += 2) {
                const std::int64_t t = 2 * std::int64_t{WordAt(s_.flash, at)};
                if (IsCode(t)) targets.push_back(t);
              }
              cases(p, targets);
            }
            ends = true;
          } else {
            Step(st, ins, p);
            // A pair holding an address's immediates, carried into code
            // that an earlier path of this walk went through already: Z
            // into a shared routine ahead (__tablejump2__), an argument
            // into the call after the branches of an if that each load a
            // string of their own (before or after the jump). On again
            // with a path of its own, a few times per place.
            const bool zAhead = t > p && Sited(st.r[30]) && Sited(st.r[31]);
            if (IsCode(t) && stamp_[static_cast<std::size_t>(t)] == gen && (zAhead || SitedArgument(st)) &&
                rejoined[t]++ < kMostRejoins) {
              work.push_back({t, st, ++generation_, kCaseSteps});
              break;
            }
            p = t;
            continue;
          }
          break;
        case Flow::Call:
          if (meaning.indirect) {
            Use(st, 30, AddressKind::CodeWord, sum);
          } else if (t >= 0) {
            // The pair pushed last, right before the call: the first of
            // the arguments on the stack.
            if (st.pushedAt == p - 2 && st.pushedBeforeAt == p - 4 && Sited(st.pushed) && Sited(st.pushedBefore)) {
              firstStacked_[t].emplace_back(st.pushed, st.pushedBefore);
              // All the call's bytes on the stack, for a format that says
              // what the later ones are.
              std::vector<State::Pushed>& bytes = stackedCalls_[t].emplace_back();
              for (int i = st.stacked - 1; i >= 0; --i) bytes.push_back(st.stack[static_cast<std::size_t>(i)]);
            }
            Summary& callee = Summarise(t);
            for (int r = 0; r < 32; r += 2) {
              const std::int8_t field = callee.calledField[static_cast<std::size_t>(r)];
              if (field >= 0) CalledThrough(st, r, field, sum);
              if (callee.codeTable[static_cast<std::size_t>(r)]) {
                TableWalked(st, r, callee.codeTableThird[static_cast<std::size_t>(r)]);
              }
              if (!callee.virtualCalls[static_cast<std::size_t>(r)].empty()) CalledVirtually(st, r, callee, sum);
              const std::int8_t use = callee.uses[static_cast<std::size_t>(r)];
              if (use == kStored) {
                Stored(st, r, sum);
              } else if (use != kNoUse) {
                Use(st, r, static_cast<AddressKind>(use), sum);
              }
            }
            if (!callee.busy) {
              const bool returns = callee.returns;
              const Val r24 = callee.ret24, r25 = callee.ret25;
              for (int r : {0, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31}) st.r[static_cast<std::size_t>(r)] = Val{};
              if (returns) {
                st.r[24] = r24;
                st.r[25] = r25;
                st.r[24].returnedBy = t;
                st.r[25].returnedBy = t;
              }
              p += size;
              continue;
            }
          }
          for (int r : {0, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31}) st.r[static_cast<std::size_t>(r)] = Val{};
          p += size;
          continue;
        case Flow::Return:
          // push low, push high, ret: a jump to the pushed code address
          // (unoptimised avr-gcc's switch tables).
          if (op == Op::Ret && st.pushedAt == p - 2 && st.pushedBeforeAt == p - 4) {
            State jump = st;
            jump.r[30] = st.pushedBefore;
            jump.r[31] = st.pushed;
            jumpUse_ = true;
            Use(jump, 30, AddressKind::CodeWord, sum);
            jumpUse_ = false;
            // Into a table of rjmp instructions: each case goes on.
            const Val& lo = st.pushedBefore;
            const Val& hi = st.pushed;
            if (Sited(lo) && Sited(hi) && lo.negated && hi.negated && !lo.doubled && lo.site != hi.site) {
              const std::int64_t first = 2 * ((0x10000 - (std::int64_t{hi.siteValue} << 8 | lo.siteValue)) & 0xFFFF);
              std::vector<std::int64_t> targets;
              for (std::int64_t at = first; IsCode(at) && EntryAt(at) && (WordAt(s_.flash, at) & 0xF000) == 0xC000;
                   at += 2) {
                targets.push_back(at);
              }
              cases(p, targets);
            }
          }
          // An address's immediates, or a pair read from a table, returned.
          if (Returnable(st.r[24]) && Returnable(st.r[25])) {
            if (!sum.returns) {
              sum.returns = true;
              sum.ret24 = st.r[24];
              sum.ret25 = st.r[25];
            }
            if (sum.alternatives.size() < 16) sum.alternatives.emplace_back(st.r[24], st.r[25]);
          }
          ends = true;
          break;
        case Flow::Branch:
          work.push_back({t, st, gen, budget});
          // cpi (and cpc of the high byte with 0), then brcc or brcs: the
          // register is below the constant on the way on past brcc, at
          // the target of brcs.
          if (const int limit = BoundedBy(st, op, p); limit > 0) {
            State& below = op == Op::Brcc ? st : work.back().st;
            below.r[static_cast<std::size_t>(st.cmpLow)].limit = static_cast<std::int16_t>(limit);
          }
          break;
        case Flow::Skip: {
          const std::int64_t next = p + size;
          const bool two = next + 2 <= s_.imageEnd &&
                           Decode(WordAt(s_.flash, next), WordAt(s_.flash, next + 2), next).words == 2;
          Step(st, ins, p);
          work.push_back({next + (two ? 4 : 2), st, gen, budget});
          p = next;
          continue;
        }
        case Flow::None:
          break;
      }
      if (ends) break;
      Step(st, ins, p);
      p += size;
    }
  }
}

void Finder::TableWords(std::int64_t table, const TableUse& use, bool inRam) {
  // A table in RAM is the copy of the initialiser: its words stand there.
  if (inRam) {
    if (initFlash_ < 0 || initRam_ < 0) return;
    table = table - initRam_ + initFlash_;
  }
  const DataBlock* block = BlockAt(table);
  if (block == nullptr) return;
  if (inRam && block->kind != BlockKind::DataInitialiser) return;
  // The pointer's step, else whole words one after another. The table
  // runs on while its words are addresses of the kind, through data only
  // (the analysis may have split it from what stands before).
  // Without a known step, a function pointer or data table is only known
  // at the word that was read (its elements may be structs).
  const auto known = strides_.find(use.baseSite);
  const bool whole = known != strides_.end() || use.jump || use.count > 0;
  const int stride = known != strides_.end() ? known->second : 2;
  int n = 0;
  for (std::int64_t at = table; at + 2 <= s_.imageEnd && BlockAt(at) != nullptr && BlockAt(at + 1) != nullptr &&
                                (use.count == 0 || n < use.count);
       at += stride, ++n) {
    if (inRam && (at + 1 > block->last || at < block->first)) break;
    if (at != table && tableStarts_.count(at)) break;
    const std::int64_t w = WordAt(s_.flash, at);
    if (use.kind == AddressKind::FlashByte) {
      // A pointer into flash data, not into the table itself.
      const DataBlock* to = BlockAt(w);
      if (to == nullptr || (w >= table && w <= at + 1)) break;
      if (use.onlyStrings && (to->kind != BlockKind::String || to->first != w)) break;
      Note(at, use.kind, AddressPart::Word, false, w);
    } else if (use.kind == AddressKind::CodeWord) {
      // A code entry, not the reset (0 ends a table of pointers). A table
      // jump with a bounded index names its number of cases: each may be
      // any code, a case that the flow met first as a plain jump's target
      // too (the default, shared with the bound's test).
      const std::optional<EntryKind> entry = EntryAt(2 * w);
      const bool bounded = use.jump && use.count > 0 && w != 0;
      if (!IsCode(2 * w) || (!bounded && (!entry || *entry == EntryKind::Root))) break;
      Note(at, use.kind, AddressPart::Word, false, 2 * w);
    } else {
      // A word that is a function's address as well is no RAM address for
      // certain.
      // Where the index was bounded, the table's end is known.
      if (w < s_.ramStart || w > s_.ramEnd || (at != table && use.count == 0 && IsFunction(2 * w))) break;
      Note(at, use.kind, AddressPart::Word, false, w);
    }
    if (!whole) break;
  }
}

// The initialiser's place in flash and in RAM: the copy loop loads Z with
// the one and X with the other.
// A RAM variable whose value is used as an address of a kind: the
// immediates stored to it are that address.
void Finder::StoredVariables() {
  for (const auto& [variable, use] : ramTables_) {
    const auto lo = stores_.find(variable), hi = stores_.find(std::int64_t{variable} + 1);
    if (lo == stores_.end() || hi == stores_.end()) continue;
    const Val& l = lo->second;
    const Val& h = hi->second;
    if (l.site == h.site || l.negated || h.negated || l.doubled || h.doubled) continue;
    const std::int64_t v = std::int64_t{h.siteValue} << 8 | l.siteValue;
    std::int64_t target = v;
    switch (use.kind) {
      case AddressKind::FlashByte:
        if (!InImage(v)) continue;
        break;
      case AddressKind::CodeWord:
        target = 2 * v;
        if (!IsCode(target)) continue;
        break;
      case AddressKind::Ram:
        if (v < s_.ramStart || v > s_.ramEnd) continue;
        break;
    }
    Note(l.site, use.kind, AddressPart::Low, false, target);
    Note(h.site, use.kind, AddressPart::High, false, target);
  }
}

void Finder::CalledThrough(const State& st, int low, int field, Summary& sum) {
  const Val& lo = st.r[static_cast<std::size_t>(low)];
  const Val& hi = st.r[static_cast<std::size_t>(low + 1)];
  if (ArgPair(lo, hi)) {
    if (sum.calledField[lo.arg] < 0) sum.calledField[lo.arg] = static_cast<std::int8_t>(field);
  } else if (lo.kind == VKind::Loaded && hi.kind == VKind::Loaded && lo.loadedKnown && hi.loadedKnown && lo.fromRam &&
             hi.fromRam && hi.table == lo.table + 1) {
    structVariables_.emplace(lo.table, field);
  } else if (Sited(lo) && Sited(hi) && lo.kind == VKind::Const && hi.kind == VKind::Const && !lo.negated &&
             !hi.negated && !lo.doubled && lo.site != hi.site) {
    calledStructs_.push_back({lo.site, hi.site, std::int64_t{hi.value} << 8 | lo.value, field});
  }
}

// A pointer handed to a routine that jumps to the code address at twice
// it: where it holds the immediates of a word address (the end of the
// constructors' table, moved down an entry), they are that code word
// address, and the entry read is a code address.
void Finder::TableWalked(const State& st, int low, int third) {
  const Val& lo = st.r[static_cast<std::size_t>(low)];
  const Val& hi = st.r[static_cast<std::size_t>(low + 1)];
  if (!Sited(lo) || !Sited(hi) || lo.site == hi.site || lo.negated || hi.negated || lo.doubled || hi.doubled ||
      lo.kind != VKind::Const || hi.kind != VKind::Const) {
    return;
  }
  const std::int64_t first = std::int64_t{hi.siteValue} << 8 | lo.siteValue;
  const std::int64_t entry = std::int64_t{hi.value} << 8 | lo.value;
  if (!InImage(2 * first) && 2 * first != s_.imageEnd) return;
  if (!IsCode(2 * std::int64_t{WordAt(s_.flash, 2 * entry)}) || !InImage(2 * entry)) return;
  Note(lo.site, AddressKind::CodeWord, AddressPart::Low, false, 2 * first);
  Note(hi.site, AddressKind::CodeWord, AddressPart::High, false, 2 * first);
  walks_.emplace(lo.site, TableWalk{first, entry, -1});
  // The pointer's third byte, where the walk passes one (the large parts).
  if (third < 0) return;
  const Val& t = st.r[static_cast<std::size_t>(third)];
  if (Sited(t) && !t.negated && !t.doubled && t.site != lo.site && t.site != hi.site &&
      t.siteValue == ((first >> 16) & 0xFF)) {
    Note(t.site, AddressKind::CodeWord, AddressPart::Third, false, 2 * first);
    walkThirds_.emplace(lo.site, t.site);
  }
}

// A function that calls virtually on the object a pair points at: the
// pair is the object's RAM address where it holds immediates; passed on
// from the caller's own argument, the caller calls virtually too.
void Finder::CalledVirtually(const State& st, int low, const Summary& callee, Summary& sum) {
  const Val& lo = st.r[static_cast<std::size_t>(low)];
  const Val& hi = st.r[static_cast<std::size_t>(low + 1)];
  const auto& calls = callee.virtualCalls[static_cast<std::size_t>(low)];
  if (ArgPair(lo, hi)) {
    auto& mine = sum.virtualCalls[lo.arg];
    for (const auto& call : calls) {
      if (mine.size() < 16 && std::find(mine.begin(), mine.end(), call) == mine.end()) mine.push_back(call);
    }
    return;
  }
  if (!Sited(lo) || !Sited(hi) || lo.site == hi.site || lo.negated || hi.negated || lo.doubled || hi.doubled ||
      lo.kind != VKind::Const || hi.kind != VKind::Const) {
    return;
  }
  const std::int64_t object = std::int64_t{hi.value} << 8 | lo.value;
  if (object < s_.ramStart || object > s_.ramEnd) return;
  for (const auto& [outer, inner] : calls) virtualCalls_.push_back({object, outer, inner});
}

// A pair of immediates stored to the word at a data address.
std::optional<StoredWord> Finder::StoredAt(std::int64_t address) const {
  const auto lo = stores_.find(address), hi = stores_.find(address + 1);
  if (lo == stores_.end() || hi == stores_.end()) return std::nullopt;
  const Val& l = lo->second;
  const Val& h = hi->second;
  if (l.site == h.site || l.negated || h.negated || l.doubled || h.doubled || l.kind != VKind::Const ||
      h.kind != VKind::Const) {
    return std::nullopt;
  }
  return StoredWord{l.site, h.site, std::int64_t{h.value} << 8 | l.value};
}

// Whether the code calls through a pointer anywhere (icall, eicall).
bool Finder::CallsThroughPointers() const {
  for (std::int64_t p = std::max<std::int32_t>(s_.imageStart, 0) & ~std::int64_t{1}; p + 2 <= s_.imageEnd; p += 2) {
    if (!IsCode(p)) continue;
    const std::uint16_t w = WordAt(s_.flash, p);
    if (w == kIcallWord || w == kEicallWord) return true;
  }
  return false;
}

// The vtable pointers that constructors store into their objects, in a
// program that calls through pointers: each names a vtable whose slots
// are code addresses, called or not (the calls through a vtable pointer
// in an object are not always followed to the object).
void Finder::StoredVtables(const VtableImage& image) {
  if (!CallsThroughPointers()) return;
  for (const auto& [address, value] : stores_) {
    const std::optional<StoredWord> stored = StoredAt(address);
    if (!stored || stored->value < image.initRam || stored->value >= image.initRam + image.initBytes) continue;
    for (const AddressFact& f : StoredVtableFacts(*stored, image)) Note(f.at, f.kind, f.part, f.negated, f.target);
  }
}

// What the virtual calls on objects at known addresses show.
void Finder::Vtables() {
  if (initFlash_ < 0 || initRam_ < 0) return;
  const DataBlock* block = BlockAt(initFlash_);
  if (block == nullptr) return;
  VtableImage image{s_.flash, initFlash_, initRam_, block->last + 1 - initFlash_, s_.ramStart, s_.ramEnd,
                    [this](std::int64_t t) { return IsCode(t); },
                    [this](std::int64_t t) { return IsCode(t) && (EntryAt(t).has_value() || FunctionStart(t)); }};
  const auto storedAt = [this](std::int64_t address) { return StoredAt(address); };
  // An object that a variable points at: the variable holds the object's
  // address, stored by code or set up by the initialiser.
  for (const VirtualCall& through : objectVariables_) {
    std::int64_t object = -1;
    if (const std::optional<StoredWord> stored = storedAt(through.object)) {
      object = stored->value;
      if (object >= s_.ramStart && object <= s_.ramEnd) {
        Note(stored->lowSite, AddressKind::Ram, AddressPart::Low, false, object);
        Note(stored->highSite, AddressKind::Ram, AddressPart::High, false, object);
      }
    } else if (through.object >= initRam_ && through.object + 2 <= initRam_ + image.initBytes) {
      object = WordAt(s_.flash, through.object - initRam_ + initFlash_);
    }
    if (object >= s_.ramStart && object <= s_.ramEnd) virtualCalls_.push_back({object, through.outer, through.inner});
  }
  for (const VirtualCall& call : virtualCalls_) {
    for (const AddressFact& f : VirtualCallFacts(call, storedAt, image)) Note(f.at, f.kind, f.part, f.negated, f.target);
  }
  StoredVtables(image);
}

// Each walked table's entries, between the pointer's start and the bound
// it is compared with.
void Finder::WalkedTables() {
  for (const Comparison& c : comparisons_) {
    const auto walk = walks_.find(c.a[0]);
    if (walk != walks_.end() && !c.difference) walk->second.bound = c.bValue;
  }
  // The bound's third byte, compared with the pointer's.
  for (const ThirdComparison& c : thirdComparisons_) {
    const auto walk = walks_.find(c.low);
    const auto third = walkThirds_.find(c.low);
    if (walk == walks_.end() || third == walkThirds_.end() || third->second != c.third) continue;
    const std::int64_t bound = walk->second.bound;
    if (bound < 0 || c.value != ((bound >> 16) & 0xFF)) continue;
    const auto low = facts_.find(c.low);
    if (low == facts_.end()) continue;
    Note(c.bound, AddressKind::CodeWord, AddressPart::Third, false, 2 * bound);
  }
  for (const auto& [site, walk] : walks_) {
    for (const AddressFact& f : TableWalkEntries(walk, s_.flash, s_.imageStart, s_.imageEnd,
                                                 [this](std::int64_t t) { return IsCode(t); })) {
      Note(f.at, f.kind, f.part, f.negated, f.target);
    }
  }
}

// A struct whose address code passes on, or stores to a variable, to be
// called through one of its fields: the address is a RAM address, and
// where the struct is set up by the RAM initialiser, the word of that
// field there is a code pointer.
void Finder::CalledStructs() {
  for (const auto& [variable, field] : structVariables_) {
    const auto lo = stores_.find(variable), hi = stores_.find(variable + 1);
    if (lo == stores_.end() || hi == stores_.end()) continue;
    const Val& l = lo->second;
    const Val& h = hi->second;
    if (l.site == h.site || l.negated || h.negated || l.doubled || h.doubled || l.kind != VKind::Const ||
        h.kind != VKind::Const) {
      continue;
    }
    calledStructs_.push_back({l.site, h.site, std::int64_t{h.value} << 8 | l.value, field});
  }
  for (const CalledStruct& c : calledStructs_) {
    if (c.address < s_.ramStart || c.address > s_.ramEnd) continue;
    Note(c.lowSite, AddressKind::Ram, AddressPart::Low, false, c.address);
    Note(c.highSite, AddressKind::Ram, AddressPart::High, false, c.address);
    if (initFlash_ < 0 || initRam_ < 0) continue;
    const DataBlock* block = BlockAt(initFlash_);
    const std::int64_t at = c.address + c.field - initRam_ + initFlash_;
    if (block == nullptr || at < block->first || at + 1 > block->last) continue;
    // A code entry (a field set up empty, to be filled in later, holds 0).
    const std::int64_t t = 2 * std::int64_t{WordAt(s_.flash, at)};
    const std::optional<EntryKind> entry = EntryAt(t);
    if (t == 0 || !entry || *entry == EntryKind::Root || !IsCode(t)) continue;
    Note(at, AddressKind::CodeWord, AddressPart::Word, false, t);
  }
}

void Finder::InitialiserMap() {
  for (const DataBlock& b : a_.blocks) {
    if (b.kind != BlockKind::DataInitialiser) continue;
    for (const auto& [at, fact] : facts_) {
      if (fact.kind != AddressKind::FlashByte || fact.part != AddressPart::Low || fact.target != b.first) continue;
      for (const auto& [ramAt, ram] : facts_) {
        if (ram.kind == AddressKind::Ram && ram.part == AddressPart::Low && ramAt >= at - 8 && ramAt <= at + 8) {
          initFlash_ = b.first;
          initRam_ = ram.target;
          return;
        }
      }
    }
  }
}

// The RAM addresses that code names, where the initialiser copies text
// ending in a NUL there: strings in RAM, whose bytes are no addresses.
void Finder::InitialiserStrings() {
  if (initFlash_ < 0 || initRam_ < 0) return;
  const DataBlock* block = BlockAt(initFlash_);
  if (block == nullptr) return;
  for (const auto& [at, fact] : facts_) {
    if (fact.kind != AddressKind::Ram || fact.part != AddressPart::Low || !fact.sure) continue;
    const std::int64_t start = fact.target - initRam_ + initFlash_;
    if (start < block->first || start > block->last) continue;
    std::int64_t end = start;
    while (end <= block->last && IsText(s_.flash[end])) ++end;
    if (end == start || end > block->last || s_.flash[end] != 0) continue;
    for (std::int64_t b = start; b <= end; ++b) text_.insert(b);
  }
}

void Finder::DataWords() {
  // Where the RAM variables end: the highest RAM address the code names
  // (the stack's top aside).
  std::int64_t ramVariablesEnd = -1;
  for (const auto& [at, fact] : facts_) {
    if (fact.kind == AddressKind::Ram && fact.target < s_.ramEnd) ramVariablesEnd = std::max(ramVariablesEnd, fact.target);
  }
  if (ramVariablesEnd < 0) ramVariablesEnd = s_.ramEnd;
  for (const DataBlock& b : a_.blocks) {
    if (b.kind == BlockKind::DataInitialiser) {
      // The address of a function that no code calls or jumps to (only
      // pointers reach it) among the RAM initialiser: a code pointer,
      // wherever it stands (structs need not align it). A function that
      // code calls too, or a number that is a RAM address as well, may
      // stand there by chance: only marked. (Constant tables get no such
      // guess: their code pointers are those that code reads.)
      // The bytes of a string that code uses are no address, whatever
      // number they make.
      for (std::int64_t at = b.first; at + 1 <= b.last; ++at) {
        if (facts_.count(at) || facts_.count(at - 1) || TextAt(at) || TextAt(at + 1)) continue;
        const std::int64_t t = 2 * std::int64_t{WordAt(s_.flash, at)};
        if (!IsFunction(t) || !FunctionStart(t)) continue;
        // A number that is the address of a RAM variable as well may be
        // either.
        const std::int64_t w = t / 2;
        const bool ram = w >= s_.ramStart && w <= ramVariablesEnd;
        Note(at, AddressKind::CodeWord, AddressPart::Word, false, t, !Referenced(t) && !ram);
        ++at;
      }
    }
  }
}

// ldi pairs that no use showed to be an address, whose value is a
// function's address or where a data block begins: marked, not changed.
void Finder::UnsurePairs() {
  for (std::int64_t p = std::max<std::int32_t>(s_.imageStart, 0); p + 4 <= s_.imageEnd; p += 2) {
    if (!IsCode(p) || !IsCode(p + 2)) continue;
    const std::uint16_t a = WordAt(s_.flash, p), b = WordAt(s_.flash, p + 2);
    if ((a & 0xF000) != 0xE000 || (b & 0xF000) != 0xE000) continue;
    const int ra = rh(a), rb = rh(b);
    if ((ra ^ rb) != 1) continue;
    const std::int64_t lowAt = ra < rb ? p : p + 2, highAt = ra < rb ? p + 2 : p;
    if (facts_.count(lowAt) || facts_.count(highAt)) continue;
    const std::uint16_t lw = WordAt(s_.flash, lowAt), hw = WordAt(s_.flash, highAt);
    if ((std::min(ra, rb) & 1) != 0) continue;
    const std::int64_t v = std::int64_t{k8(hw)} << 8 | k8(lw);
    if (v < 0x100) continue;
    if (IsFunction(2 * v)) {
      Note(lowAt, AddressKind::CodeWord, AddressPart::Low, false, 2 * v, false);
      Note(highAt, AddressKind::CodeWord, AddressPart::High, false, 2 * v, false);
    } else if (const DataBlock* block = BlockAt(v); block != nullptr && block->first == v) {
      Note(lowAt, AddressKind::FlashByte, AddressPart::Low, false, v, false);
      Note(highAt, AddressKind::FlashByte, AddressPart::High, false, v, false);
    }
  }
}

// A pair of immediates pushed as a stack argument, whose value is where a
// string in flash begins: the string's address (printf_P's format). Where
// the value is a RAM address as well, it is only marked.
void Finder::PushedPair(const Val& lo, const Val& hi) {
  if (lo.negated || hi.negated || lo.site == hi.site) return;
  const std::int64_t v = std::int64_t{hi.siteValue} << 8 | lo.siteValue;
  const DataBlock* block = BlockAt(v);
  if (block == nullptr || block->first != v || block->kind != BlockKind::String) return;
  const bool sure = v < s_.ramStart || v > s_.ramEnd;
  Note(lo.site, AddressKind::FlashByte, AddressPart::Low, false, v, sure);
  Note(hi.site, AddressKind::FlashByte, AddressPart::High, false, v, sure);
}

// A function whose first stack argument is a string in flash at every
// call, at least one of them a string that cannot be a RAM address (a
// format that printf_P reads with lpm): the strings that could be RAM
// addresses as well are its strings too. Any other number there leaves
// them marked.
void Finder::StackedStrings() {
  for (const auto& [function, pairs] : firstStacked_) {
    bool onlyFlash = false;
    bool strings = true;
    for (const auto& [lo, hi] : pairs) {
      const std::int64_t v = std::int64_t{hi.siteValue} << 8 | lo.siteValue;
      const DataBlock* block = BlockAt(v);
      if (lo.negated || hi.negated || lo.doubled || hi.doubled || lo.site == hi.site || block == nullptr ||
          block->first != v || block->kind != BlockKind::String) {
        strings = false;
        break;
      }
      if (v < s_.ramStart || v > s_.ramEnd) onlyFlash = true;
    }
    if (!strings || !onlyFlash) continue;
    for (const auto& [lo, hi] : pairs) {
      const std::int64_t v = std::int64_t{hi.siteValue} << 8 | lo.siteValue;
      Note(lo.site, AddressKind::FlashByte, AddressPart::Low, false, v);
      Note(hi.site, AddressKind::FlashByte, AddressPart::High, false, v);
    }
    FormattedArguments(function);
  }
}

// What a printf format asks of the arguments after it, in order: the
// conversion ('s' a string in RAM, 'S' one in flash, '?' anything else)
// and its size on the stack. Nothing where the format holds what
// avr-libc's printf does not know, or does not end.
struct FormatArgument {
  char conversion;
  int size;
};
std::optional<std::vector<FormatArgument>> FormatArguments(const std::uint8_t* flash, std::int64_t at,
                                                           std::int64_t end) {
  constexpr std::int64_t kLongest = 512;
  std::vector<FormatArgument> args;
  std::int64_t p = at;
  auto next = [&]() -> int { return p < end && p - at < kLongest ? flash[p++] : -1; };
  for (int c = next(); c != 0; c = next()) {
    if (c < 0) return std::nullopt;
    if (c != '%') continue;
    c = next();
    while (c == '-' || c == '+' || c == ' ' || c == '#' || c == '0') c = next();
    if (c == '*') {
      args.push_back({'?', 2});
      c = next();
    }
    while (c >= '0' && c <= '9') c = next();
    if (c == '.') {
      c = next();
      if (c == '*') {
        args.push_back({'?', 2});
        c = next();
      }
      while (c >= '0' && c <= '9') c = next();
    }
    int size = 2;
    if (c == 'h') {
      c = next();
    } else if (c == 'l') {
      size = 4;
      c = next();
    }
    switch (c) {
      case '%':
        break;
      case 'c': case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'p':
        args.push_back({'?', size});
        break;
      case 's': case 'S':
        if (size != 2) return std::nullopt;
        args.push_back({static_cast<char>(c), 2});
        break;
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G':
        args.push_back({'?', 4});
        break;
      default:
        return std::nullopt;
    }
  }
  return args;
}

// The calls of a function whose first stack argument is a format in
// flash: a %s argument is a string in RAM, a %S one a string in flash.
// Where such an argument is a pair of immediates, those are its address.
void Finder::FormattedArguments(std::int64_t function) {
  const auto calls = stackedCalls_.find(function);
  if (calls == stackedCalls_.end()) return;
  for (const std::vector<State::Pushed>& bytes : calls->second) {
    if (bytes.size() < 2 || bytes[0].site < 0 || bytes[1].site < 0) continue;
    const std::int64_t format = std::int64_t{bytes[1].value} << 8 | bytes[0].value;
    if (format < s_.imageStart || format >= s_.imageEnd) continue;
    const auto args = FormatArguments(s_.flash, format, s_.imageEnd);
    if (!args) continue;
    std::size_t at = 2;
    for (const FormatArgument& arg : *args) {
      if (at + static_cast<std::size_t>(arg.size) > bytes.size()) break;
      const State::Pushed &lo = bytes[at], &hi = bytes[at + 1];
      at += static_cast<std::size_t>(arg.size);
      if (arg.conversion == '?' || lo.site < 0 || hi.site < 0 || lo.site == hi.site) continue;
      const std::int64_t v = std::int64_t{hi.value} << 8 | lo.value;
      if (arg.conversion == 's' && v >= s_.ramStart && v <= s_.ramEnd) {
        Note(lo.site, AddressKind::Ram, AddressPart::Low, false, v);
        Note(hi.site, AddressKind::Ram, AddressPart::High, false, v);
      } else if (const DataBlock* block = BlockAt(v);
                 arg.conversion == 'S' && block != nullptr && block->first == v && block->kind == BlockKind::String) {
        Note(lo.site, AddressKind::FlashByte, AddressPart::Low, false, v);
        Note(hi.site, AddressKind::FlashByte, AddressPart::High, false, v);
      }
    }
  }
}

// An ldi of a register pair's one half that is a byte of an address, next
// to the ldi of its other half with the address' other byte: the two load
// the address together (unoptimised code loads a pair and then uses only
// one of its bytes).
void Finder::PairedImmediates() {
  std::vector<AddressFact> halves;
  for (const auto& [at, fact] : facts_) {
    if (!fact.sure || fact.negated || (fact.part != AddressPart::Low && fact.part != AddressPart::High)) continue;
    if (at < s_.imageStart || at + 2 > s_.imageEnd || !IsCode(at)) continue;
    const std::uint16_t w = WordAt(s_.flash, at);
    if ((w & 0xF000) != 0xE000) continue;
    const int reg = rh(w);
    const bool low = fact.part == AddressPart::Low;
    if ((reg % 2 == 0) != low) continue;
    const std::int64_t value = fact.kind == AddressKind::CodeWord ? fact.target / 2 : fact.target;
    if (k8(w) != ((low ? value : value >> 8) & 0xFF)) continue;
    for (const std::int64_t other : {at - 2, at + 2}) {
      if (!IsCode(other) || other + 2 > s_.imageEnd || facts_.count(other)) continue;
      const std::uint16_t o = WordAt(s_.flash, other);
      if ((o & 0xF000) != 0xE000 || rh(o) != (reg ^ 1) || k8(o) != ((low ? value >> 8 : value) & 0xFF)) continue;
      AddressFact half = fact;
      half.at = other;
      half.part = low ? AddressPart::High : AddressPart::Low;
      halves.push_back(half);
      break;
    }
  }
  for (const AddressFact& h : halves) Note(h.at, h.kind, h.part, false, h.target);
}

// The end of a range that a pointer is compared with: an address of the
// pointer's kind, up to just past the place it names.
void Finder::Compared() {
  for (const Comparison& c : comparisons_) {
    const auto lo = facts_.find(c.a[0]), hi = facts_.find(c.a[1]);
    if (lo == facts_.end() || hi == facts_.end() || !lo->second.sure || !hi->second.sure) continue;
    const AddressFact& f = lo->second;
    if (f.negated || f.part != AddressPart::Low || hi->second.part != AddressPart::High) continue;
    if (facts_.count(c.b[0]) || facts_.count(c.b[1])) continue;
    std::int64_t t = c.bValue;
    if (f.kind == AddressKind::CodeWord) t *= 2;
    if (c.difference && t != f.target) continue;
    const bool fits = f.kind == AddressKind::Ram ? t >= s_.ramStart && t <= s_.ramEnd + 1
                                                 : t > s_.imageStart && t <= s_.imageEnd && (t != f.target || c.difference);
    if (!fits) continue;
    Note(c.b[0], f.kind, AddressPart::Low, false, t);
    Note(c.b[1], f.kind, AddressPart::High, false, t);
    for (const std::int32_t at : c.b) {
      AddressFact& bound = facts_.at(at);
      if (bound.target == t && t > f.target && !c.difference) bound.pastEnd = true;
    }
  }
}

std::vector<AddressFact> Finder::Run() {
  if (s_.flash == nullptr || s_.imageEnd <= 0 || a_.bytes.size() < static_cast<std::size_t>(s_.imageEnd)) return {};
  Summarise(std::max<std::int32_t>(s_.imageStart, 0) + (s_.imageStart % 2 != 0 ? 1 : 0));
  for (const CodeEntry& e : a_.entries) Summarise(e.address);
  InitialiserMap();
  InitialiserStrings();
  for (const auto& [table, use] : tables_) tableStarts_.insert(table);
  if (initFlash_ >= 0) {
    for (const auto& [table, use] : ramTables_) tableStarts_.insert(std::int64_t{table} - initRam_ + initFlash_);
  }
  for (const auto& [table, use] : tables_) TableWords(table, use, false);
  for (const auto& [table, use] : ramTables_) TableWords(table, use, true);
  StoredVariables();
  CalledStructs();
  Vtables();
  StackedStrings();
  Compared();
  WalkedTables();
  DataWords();
  PairedImmediates();
  UnsurePairs();
  std::vector<AddressFact> facts;
  facts.reserve(facts_.size());
  for (const auto& [at, fact] : facts_) facts.push_back(fact);
  if (stepsLeft_ <= 0) {
    for (AddressFact& fact : facts) fact.sure = false;
  }
  return facts;
}

}  // namespace

std::vector<AddressFact> FindAddresses(const AddressSearch& search) {
  if (search.analysis == nullptr) return {};
  Finder finder(search);
  std::vector<AddressFact> facts = finder.Run();
  UnsureInsideInstructions(search, facts);
  return facts;
}

}  // namespace vorlix::analysis
