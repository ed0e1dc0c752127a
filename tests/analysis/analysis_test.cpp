// The analysis on small hand-made images: which bytes are code, which data
// and of what kind, which code entries a computed jump or call reaches, and
// what it adds to the definition lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/analysis_definitions.h"
#include "analysis/data_classification.h"
#include "definitions/definition_lists.h"
#include "definitions/run_definitions.h"
#include "engine/flash_image.h"
#include "engine/names.h"

namespace vorlix::analysis {
namespace {

// Instruction words.
std::uint16_t Ldi(int r, int k) { return static_cast<std::uint16_t>(0xE000 | (k & 0xF0) << 4 | (r - 16) << 4 | (k & 0x0F)); }
std::uint16_t Rjmp(int words) { return static_cast<std::uint16_t>(0xC000 | (words & 0x0FFF)); }
std::uint16_t Rcall(int words) { return static_cast<std::uint16_t>(0xD000 | (words & 0x0FFF)); }
std::uint16_t TwoRegs(std::uint16_t op, int d, int r) {
  return static_cast<std::uint16_t>(op | (r & 0x10) << 5 | d << 4 | (r & 0x0F));
}
std::uint16_t Mov(int d, int r) { return TwoRegs(0x2C00, d, r); }
std::uint16_t Add(int d, int r) { return TwoRegs(0x0C00, d, r); }
std::uint16_t Adc(int d, int r) { return TwoRegs(0x1C00, d, r); }
std::uint16_t Movw(int d, int r) { return static_cast<std::uint16_t>(0x0100 | (d / 2) << 4 | r / 2); }
std::uint16_t Subi(int r, int k) { return static_cast<std::uint16_t>(0x5000 | (k & 0xF0) << 4 | (r - 16) << 4 | (k & 0x0F)); }
std::uint16_t Sbci(int r, int k) { return static_cast<std::uint16_t>(0x4000 | (k & 0xF0) << 4 | (r - 16) << 4 | (k & 0x0F)); }
std::uint16_t Cpi(int r, int k) { return static_cast<std::uint16_t>(0x3000 | (k & 0xF0) << 4 | (r - 16) << 4 | (k & 0x0F)); }
std::uint16_t LpmInc(int d) { return static_cast<std::uint16_t>(0x9005 | d << 4); }
std::uint16_t Lpm(int d) { return static_cast<std::uint16_t>(0x9004 | d << 4); }
std::uint16_t StXInc(int r) { return static_cast<std::uint16_t>(0x920D | r << 4); }
std::uint16_t Brne(int words) { return static_cast<std::uint16_t>(0xF401 | (words & 0x7F) << 3); }
constexpr std::uint16_t kRet = 0x9508, kIcall = 0x9509, kIjmp = 0x9409, kNop = 0x0000, kNoInstruction = 0xFFFF;
constexpr std::uint16_t kJmp = 0x940C;

// An image from words and bytes, from address 0.
struct Image {
  std::vector<std::uint8_t> flash;
  Image& Words(std::initializer_list<std::uint16_t> words) {
    for (const std::uint16_t w : words) {
      flash.push_back(static_cast<std::uint8_t>(w));
      flash.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return *this;
  }
  Image& Bytes(std::initializer_list<std::uint8_t> bytes) {
    flash.insert(flash.end(), bytes);
    return *this;
  }
  Image& Text(const std::string& text) {
    flash.insert(flash.end(), text.begin(), text.end());
    flash.push_back(0);
    return *this;
  }
  std::int32_t Here() const { return static_cast<std::int32_t>(flash.size()); }
  AnalysisResult Analyse(McuFacts mcu = {}) {
    if (flash.size() % 2 != 0) flash.push_back(0xFF);
    const std::int32_t end = Here();
    flash.resize(flash.size() + 3, 0xFF);
    AnalysisInput input;
    input.flash = flash.data();
    input.imageEnd = end;
    input.flashSize = 8192;
    input.mcu = mcu;
    return vorlix::analysis::Analyse(input);
  }
};

std::string Classes(const AnalysisResult& r, std::int64_t first, std::int64_t last) {
  std::string out;
  for (std::int64_t p = first; p <= last; ++p) out += "?CDU"[r.bytes[static_cast<std::size_t>(p)]];
  return out;
}

const DataBlock* BlockAt(const AnalysisResult& r, std::int64_t first) {
  for (const DataBlock& b : r.blocks)
    if (b.first == first) return &b;
  return nullptr;
}

const CodeEntry* EntryAt(const AnalysisResult& r, std::int64_t address) {
  for (const CodeEntry& e : r.entries)
    if (e.address == address) return &e;
  return nullptr;
}

// The addresses of the code entries found as functions.
std::vector<std::int64_t> FunctionEntries(const AnalysisResult& r) {
  std::vector<std::int64_t> functions;
  for (const CodeEntry& e : r.entries) {
    if (e.kind == EntryKind::Function) functions.push_back(e.address);
  }
  return functions;
}

TEST(AnalysisFlow, LdiPairIntoZFindsTheFunctionThatIcallCalls) {
  Image image;
  // 0: ldi r30,lo(w 6); ldi r31,hi; icall; rjmp .-1 (self); data word; 6*2: function
  image.Words({Ldi(30, 6), Ldi(31, 0), kIcall, Rjmp(-1), 0x1234, 0x5678, kNop, kRet});
  const AnalysisResult r = image.Analyse();
  ASSERT_NE(EntryAt(r, 12), nullptr);
  EXPECT_EQ(EntryAt(r, 12)->kind, EntryKind::Function);
  EXPECT_EQ(Classes(r, 0, 15), "CCCCCCCCDDDDCCCC");
  ASSERT_EQ(r.references.size(), 2u);  // the rjmp to itself, and the icall
  EXPECT_EQ(r.references.back().to, 12);
  EXPECT_EQ(r.references.back().kind, ReferenceKind::Call);
}

TEST(AnalysisFlow, SwitchTableThroughTableJumpRoutineGivesCodePointersAndCases) {
  // avr-gcc's switch: the index checked against 3 entries, Z = index minus
  // (minus the table's word address 7), then a jump to the routine that
  // doubles Z and jumps through the word that lpm reads there.
  Image image;
  image.Words({Cpi(24, 3), 0xF008 /* brcs .+2 */, kRet, Movw(30, 24), Subi(30, 0xF9), Sbci(31, 0xFF), Rjmp(4)});
  image.Words({17, 18, 19, 17});  // words 7..9: the table; word 10 looks like one more entry
  image.Words({Add(30, 30), Adc(31, 31), LpmInc(0), Lpm(31), Mov(30, 0), kIjmp});  // words 11..16
  image.Words({kRet, kNop, kRet, kRet});  // words 17..20: the cases (18 falls into 19)
  const AnalysisResult r = image.Analyse();
  const DataBlock* table = BlockAt(r, 14);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->kind, BlockKind::CodePointers);
  EXPECT_EQ(table->last, 19) << "the check against 3 entries bounds the table";
  for (const std::int64_t c : {34, 36}) {
    ASSERT_NE(EntryAt(r, c), nullptr) << c;
    EXPECT_EQ(EntryAt(r, c)->kind, EntryKind::Case);
  }
  EXPECT_EQ(Classes(r, 20, 21), "DD");
  EXPECT_EQ(Classes(r, 22, 41), std::string(20, 'C'));
}

TEST(AnalysisFlow, SwitchOfTheLargePartsWithAThreeByteTableAddress) {
  // The ATmega2560's switch on a number counted from 1: sbiw makes it the
  // index checked with cpi/cpc, the table's word address (11) is added in
  // three bytes (the third into RAMPZ for elpm) and the routine jumps with
  // eijmp.
  Image image;
  image.Words({Movw(30, 24), 0x9731 /* sbiw r30, 1 */, Cpi(30, 3), TwoRegs(0x0400, 31, 1) /* cpc r31, r1 */,
               0xF008 /* brcs .+2 */, kRet, TwoRegs(0x2400, 24, 24) /* eor r24, r24 */, Subi(30, 0xF5),
               Sbci(31, 0xFF), Sbci(24, 0xFF), Rjmp(4)});
  image.Words({23, 24, 25, 23});  // words 11..13: the table; word 14 looks like one more entry
  image.Words({Add(30, 30), Adc(31, 31), Adc(24, 24), 0xBF8B /* out RAMPZ, r24 */, 0x9007 /* elpm r0, Z+ */,
               0x91F6 /* elpm r31, Z */, Mov(30, 0), 0x9419 /* eijmp */});  // words 15..22
  image.Words({kRet, kRet, kRet});  // words 23..25: the cases
  const AnalysisResult r = image.Analyse();
  const DataBlock* table = BlockAt(r, 22);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->kind, BlockKind::CodePointers);
  EXPECT_EQ(table->first, 22);
  EXPECT_EQ(table->last, 27);
  for (const std::int64_t c : {46, 48, 50}) {
    ASSERT_NE(EntryAt(r, c), nullptr) << c;
    EXPECT_EQ(EntryAt(r, c)->kind, EntryKind::Case);
  }
}

TEST(AnalysisFlow, SwitchAtO0AddsTheTablesBaseBeforeZ) {
  // At -O0 the base (word 4) is added to the index in r24:r25, which then
  // moves into Z; nothing bounds the index.
  Image image;
  image.Words({Subi(24, 0xFC), Sbci(25, 0xFF), Movw(30, 24), Rjmp(2)});
  image.Words({12, 13});  // words 4, 5: the table
  image.Words({Add(30, 30), Adc(31, 31), LpmInc(0), Lpm(31), Mov(30, 0), kIjmp});  // words 6..11
  image.Words({kRet, kRet});  // words 12, 13: the cases
  const AnalysisResult r = image.Analyse();
  const DataBlock* table = BlockAt(r, 8);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->kind, BlockKind::CodePointers);
  EXPECT_EQ(table->last, 11);
  for (const std::int64_t c : {24, 26}) {
    ASSERT_NE(EntryAt(r, c), nullptr) << c;
    EXPECT_EQ(EntryAt(r, c)->kind, EntryKind::Case);
  }
}

TEST(AnalysisFlow, InlineTableOfCodeAddressesAndTableOfRjmpsThatIjmpEnters) {
  Image image;
  image.Words({Rcall(9)});  // word 0: to word 10
  // words 1..9: Z = the table at byte 34 + 2 * index; ijmp to the word read there
  image.Words({Ldi(30, 34), Ldi(31, 0), Add(24, 24), Add(30, 24), Adc(31, 1), LpmInc(0), Lpm(31), Mov(30, 0), kIjmp});
  // words 10..14: Z = word 15 + index; ijmp into the rjmp table
  image.Words({Ldi(30, 15), Ldi(31, 0), Add(30, 24), Adc(31, 1), kIjmp});
  image.Words({Rjmp(5), Rjmp(5)});  // words 15, 16: to words 21 and 22
  image.Words({23, 24});            // words 17, 18: the code addresses
  image.Text("ok").Bytes({0xFF});   // words 19, 20
  image.Words({kRet, kRet, kRet, kRet});  // words 21..24
  const AnalysisResult r = image.Analyse();
  EXPECT_EQ(Classes(r, 0, 49), std::string(34, 'C') + std::string(8, 'D') + std::string(8, 'C'));
  ASSERT_NE(BlockAt(r, 34), nullptr);
  EXPECT_EQ(BlockAt(r, 34)->kind, BlockKind::CodePointers);
  EXPECT_EQ(BlockAt(r, 34)->last, 37) << "the string's word is no code address";
  ASSERT_NE(BlockAt(r, 38), nullptr);
  EXPECT_EQ(BlockAt(r, 38)->kind, BlockKind::String);
  EXPECT_EQ(BlockAt(r, 38)->last, 41) << "the pad byte joins the string";
  for (const std::int64_t c : {30, 32}) {
    ASSERT_NE(EntryAt(r, c), nullptr) << c;
    EXPECT_EQ(EntryAt(r, c)->kind, EntryKind::Case);
  }
  for (const std::int64_t f : {46, 48}) ASSERT_NE(EntryAt(r, f), nullptr) << f;
}

// avr-gcc makes room on the stack with a call of the next instruction:
// that instruction is no function, and nothing calls it.
TEST(AnalysisFlow, CallOfTheNextInstructionCallsNoFunction) {
  Image image;
  image.Words({Rcall(0), Rcall(1), kRet, kRet});  // word 1 reserves room; word 3 is a function
  const AnalysisResult r = image.Analyse();
  EXPECT_EQ(FunctionEntries(r), (std::vector<std::int64_t>{6}));
  ASSERT_EQ(r.references.size(), 1u);
  EXPECT_EQ(r.references[0].to, 6);
  EXPECT_EQ(r.bytes[4], kCode);
}

TEST(AnalysisFlow, WordThatIsNoInstructionEndsThePathAndMakesItsStartDoubtful) {
  Image image;
  image.Words({Rcall(1), kRet, kNop, kNoInstruction, kRet});  // the function at word 2 meets 0xFFFF
  const AnalysisResult r = image.Analyse();
  ASSERT_NE(EntryAt(r, 4), nullptr);
  EXPECT_TRUE(EntryAt(r, 4)->doubtful);
  EXPECT_EQ(Classes(r, 0, 9), "CCCCCCDDDD") << "code up to the bad word stays code";
}

TEST(AnalysisFlow, InstructionTheMcuLacksEndsThePath) {
  Image image;
  image.Words({kNop, kJmp, 0x0000, kRet});
  McuFacts small;
  small.known = true;
  small.hasJmp = false;
  EXPECT_EQ(Classes(image.Analyse(small), 0, 1), "CC");
  EXPECT_TRUE(image.Analyse(small).entries.front().doubtful);
  EXPECT_FALSE(image.Analyse().entries.front().doubtful) << "without the MCU, jmp is an instruction";
}

TEST(AnalysisFlow, GuessedCodeAddressThatRunsIntoOtherCodeIsNoFunction) {
  // The word at byte 8 names word 3 (the gap after ret): the bytes there
  // run on into the code at word 5 without a return of their own.
  Image image;
  image.Words({Rjmp(4), kRet, kRet, Ldi(16, 1), Ldi(17, 2), kRet});
  const AnalysisResult r = image.Analyse();
  EXPECT_EQ(Classes(r, 6, 9), "DDDD");
  EXPECT_EQ(EntryAt(r, 6), nullptr);
}

TEST(AnalysisFlow, FailedGuessLeavesTheCodeItRanOverAsItWas) {
  // Reset: lds r16 (its second word, at byte 2, reads as brne to word 5),
  // ret. The unreached function guessed at byte 6 branches into that second
  // word, whose branch leads to a word that is no instruction: the guess
  // fails, and the lds stays whole.
  Image image;
  image.Words({0x9100 /* lds r16, */, Brne(3), kRet, Brne(-3 & 0x7F), kRet, kNoInstruction});
  const AnalysisResult r = image.Analyse();
  EXPECT_EQ(Classes(r, 0, 5), "CCCCCC");
  EXPECT_EQ(Classes(r, 6, 11), "DDDDDD");
  EXPECT_TRUE(r.quickWords.empty()) << "no quick data word inside the lds";
  EXPECT_EQ(EntryAt(r, 6), nullptr);
}

TEST(AnalysisFlow, UnreachedFunctionAfterCodeThatALaterGuessFinds) {
  // The reset jumps over words 1 to 7 to a ret. The function guessed after
  // that ret (word 9) calls word 2, whose ret makes word 4 a place where a
  // function can start: one that nothing reaches, found in the next round.
  Image image;
  image.Words({Rjmp(7), kNoInstruction, kNop, kRet, kNop, kRet, kNoInstruction, kNoInstruction, kRet, Rcall(-8),
               kRet});
  const AnalysisResult r = image.Analyse();
  EXPECT_EQ(FunctionEntries(r), (std::vector<std::int64_t>{4, 8, 18}));
  EXPECT_EQ(Classes(r, 2, 15), "DDCCCCCCCCDDDD");
}

TEST(AnalysisFlow, CopyLoopOfTheRamInitialiserGivesItsBlock) {
  // avr-libc's __do_copy_data: 4 bytes from byte 24 to RAM 0x100..0x103.
  Image image;
  image.Words({Ldi(17, 0x01), Ldi(26, 0x00), Ldi(27, 0x01), Ldi(30, 24), Ldi(31, 0), Rjmp(2), LpmInc(0), StXInc(0),
               Cpi(26, 0x04), TwoRegs(0x0400, 27, 17) /* cpc r27,r17 */, Brne(-5 & 0x7F), 0xCFFF /* rjmp . */});
  image.Words({0x3231, 0x3433, 0x3635});  // "123456"
  const AnalysisResult r = image.Analyse();
  ASSERT_NE(BlockAt(r, 24), nullptr) << "Z gives the start";
  EXPECT_EQ(BlockAt(r, 24)->kind, BlockKind::DataInitialiser);
  EXPECT_EQ(BlockAt(r, 24)->last, 27) << "the RAM bounds give the length";
}

TEST(DataClassification, KindsOfUnreachedBytes) {
  // Code at words 0..1 and at the end; between them: a string, erased
  // flash, a table of code addresses and other bytes.
  Image image;
  image.Words({Rjmp(19), kRet});            // bytes 0..3: jumps to word 20
  image.Text("Hi!");                        // bytes 4..7
  image.Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // bytes 8..13
  image.Words({20, 21});                    // bytes 14..17: code addresses
  image.Bytes({1, 2, 3, 250, 0, 7});        // bytes 18..23
  image.Words({0, 0, 0, 0, 0, 0, 0, 0});    // bytes 24..39
  image.Words({kRet, kRet});                // words 20, 21
  const AnalysisResult r = image.Analyse();
  const std::vector<std::pair<std::int64_t, BlockKind>> expected = {
      {4, BlockKind::String}, {8, BlockKind::Erased}, {14, BlockKind::CodePointers}, {18, BlockKind::Table}};
  ASSERT_EQ(r.blocks.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(r.blocks[i].first, expected[i].first) << i;
    EXPECT_EQ(r.blocks[i].kind, expected[i].second) << i;
  }
  EXPECT_EQ(r.blocks.back().last, 39);
}

TEST(DataClassification, CodePointersPointWhereCodeIsEntered) {
  // Code at words 6..8, entered at word 6 only; the words between name
  // instructions of it.
  struct Case {
    std::uint16_t named;
    BlockKind kind;
  };
  for (const Case c : {Case{6, BlockKind::CodePointers}, Case{7, BlockKind::Table}}) {
    Image image;
    image.Words({Rjmp(5)});
    image.Words({c.named, c.named, c.named, c.named, 0x1234});  // bytes 2..11
    image.Words({kNop, kNop, kRet});
    const AnalysisResult r = image.Analyse();
    ASSERT_FALSE(r.blocks.empty()) << c.named;
    EXPECT_EQ(r.blocks.front().first, 2) << c.named;
    EXPECT_EQ(r.blocks.front().kind, c.kind) << c.named;
  }
}

TEST(DataClassification, OneWordBetweenCodeIsAQuickDataWord) {
  Image image;
  image.Words({Rjmp(1), 0x1234, kRet});
  const AnalysisResult r = image.Analyse();
  EXPECT_TRUE(r.blocks.empty());
  EXPECT_EQ(r.quickWords, std::vector<std::int64_t>{2});
}

TEST(DataClassification, OneWordTableThatStartUpCodeWalksIsABlockOfCodePointers) {
  // avr-libc's __do_global_ctors with one constructor: the .ctors table is
  // a single word between the vector and the start-up code, walked down
  // from its end (word 2) to its start (word 1) through __tablejump2__.
  // Its label must exist for the walk's bounds and the entry to be
  // written as expressions of it.
  Image image;
  image.Words({Rjmp(1), 19});  // word 0: the vector; word 1: .ctors
  image.Words({Ldi(17, 0), Ldi(28, 2), Ldi(29, 0), Rjmp(3)});  // words 2..5
  image.Words({0x9721 /* sbiw r28, 1 */, Movw(30, 28), Rcall(4)});  // words 6..8
  image.Words({Cpi(28, 1), TwoRegs(0x0400, 29, 17) /* cpc r29, r17 */, Brne(-6), Rjmp(-1)});  // words 9..12
  image.Words({Add(30, 30), Adc(31, 31), LpmInc(0), Lpm(31), Mov(30, 0), kIjmp});  // words 13..18
  image.Words({kRet});  // word 19: the constructor
  const AnalysisResult r = image.Analyse();
  ASSERT_NE(EntryAt(r, 38), nullptr);
  EXPECT_TRUE(r.quickWords.empty());
  ASSERT_NE(BlockAt(r, 2), nullptr);
  EXPECT_EQ(BlockAt(r, 2)->kind, BlockKind::CodePointers);
  EXPECT_EQ(BlockAt(r, 2)->last, 3);
}

TEST(DataClassification, StringNeedsTwoPrintableCharactersAndItsZero) {
  const std::string texts[] = {"ab", "a", "ab\x01"};
  const std::int64_t lengths[] = {3, 0, 0};
  for (int i = 0; i < 3; ++i) {
    std::vector<std::uint8_t> bytes(texts[i].begin(), texts[i].end());
    bytes.push_back(0);
    EXPECT_EQ(StringLength(bytes.data(), 0, static_cast<std::int64_t>(bytes.size())), lengths[i]) << texts[i];
  }
  const std::uint8_t unterminated[] = {'a', 'b', 'c'};
  EXPECT_EQ(StringLength(unterminated, 0, 3), 0);
}

TEST(DataClassification, StringAfterAPrintableRunWithoutItsZero) {
  // Unreached bytes 2..9: a printable run that a byte 1 ends, then a string.
  Image image;
  image.Words({Rjmp(4)});
  image.Bytes({'x', 'y', 'z', 'w', 0x01});
  image.Text("Hi");
  image.Words({kRet});
  const AnalysisResult r = image.Analyse();
  ASSERT_EQ(r.blocks.size(), 2u);
  EXPECT_EQ(std::make_tuple(r.blocks[0].first, r.blocks[0].last, r.blocks[0].kind), std::make_tuple(2, 6, BlockKind::Table));
  EXPECT_EQ(std::make_tuple(r.blocks[1].first, r.blocks[1].last, r.blocks[1].kind), std::make_tuple(7, 9, BlockKind::String));
}

// --- definition entries -----------------------------------------------------

AnalysisResult SmallResult() {
  AnalysisResult r;
  r.blocks = {{0x20, 0x2F, BlockKind::String}, {0x40, 0x47, BlockKind::CodePointers}};
  r.quickWords = {0x60};
  r.entries = {{0x00, EntryKind::Root, false}, {0x80, EntryKind::Function, true}, {0x90, EntryKind::Case, false}};
  r.references = {{0x02, 0x80, ReferenceKind::Call}, {0x04, 0x80, ReferenceKind::Call}, {0x06, 0x80, ReferenceKind::Call},
                  {0x08, 0x80, ReferenceKind::Call}, {0x0A, 0x80, ReferenceKind::Call}, {0x0C, 0x80, ReferenceKind::Call},
                  {0x0E, 0x90, ReferenceKind::Jump}};
  return r;
}

TEST(AnalysisDefinitions, AddsBlocksLabelsQuickWordsAndReferenceNotes) {
  EditedDefinitions lists;
  lists.ResetAll();
  DefinitionLists set = lists.committed();
  AddAnalysisDefinitions(set, SmallResult(), 0x100);
  auto has = [](const EntryList& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
  };
  EXPECT_TRUE(has(set.CBlocksList, "0x0020,0x002F,string"));
  EXPECT_TRUE(has(set.CBlocksList, "0x0040,0x0047,code pointers"));
  EXPECT_TRUE(has(set.LabelsList, "str_0020,C0020"));
  EXPECT_TRUE(has(set.LabelsList, "ptrs_0040,C0040"));
  EXPECT_TRUE(has(set.LabelsList, "fn_0040,L0040"));
  EXPECT_TRUE(has(set.LabelsList, "case_0048,L0048"));
  EXPECT_TRUE(has(set.QuickDWsList, "0x0030"));
  EXPECT_EQ(set.CodeEntries, (std::vector<std::int64_t>{0x80, 0x90}));
  const std::vector<std::pair<std::int64_t, std::string>> notes = {
      {0x80, "doubtful code: a path from here meets a word that is no instruction"}};
  EXPECT_EQ(set.CodeNotes, notes);
}

// The label line of a code address names who calls and jumps to it.
TEST(AnalysisDefinitions, LabelLinesNameTheirReferences) {
  LargeVector<CodeReference> references = CodeReferencesOf(SmallResult());
  references.push_back({0x90, 0x20, true});  // 0x90 is called and jumped to
  struct Case {
    std::int64_t to;
    bool commentOpen;
    std::string text;
  };
  const Case cases[] = {
      {0x80, false, "\t; called from L0001, L0002, L0003, L0004 and 2 more"},
      {0x90, true, ", called from L0010, jumped from L0007"},
      {0x84, false, ""},
      {0x90, false, "\t; called from L0010, jumped from L0007"},
  };
  // In address order, then back (a search from the start).
  std::size_t cursor = 0;
  for (const Case& c : cases) {
    std::string text;
    AppendReferenceNotes(text, references, c.to, 4, c.commentOpen, cursor);
    EXPECT_EQ(text, c.text) << c.to;
  }
}

TEST(AnalysisDefinitions, TheUsersEntriesWin) {
  EditedDefinitions lists;
  lists.ResetAll();
  DefinitionLists set = lists.committed();
  set.CBlocksList.push_back("0x0028,0x0030,my text");  // overlaps the string
  set.LabelsList.push_back("handler,L0040");           // names the function
  set.LabelsList.push_back("ptrs_0040,L0070");         // takes the table's name
  set.QuickDWsList.push_back("0x0030");
  const EntryList before = set.CBlocksList;
  AddAnalysisDefinitions(set, SmallResult(), 0x100);
  EXPECT_EQ(std::count(set.CBlocksList.begin(), set.CBlocksList.end(), "0x0020,0x002F,string"), 0);
  EXPECT_EQ(std::count(set.CBlocksList.begin(), set.CBlocksList.end(), "0x0028,0x0030,my text"), 1);
  EXPECT_EQ(std::count(set.LabelsList.begin(), set.LabelsList.end(), "fn_0040,L0040"), 0);
  EXPECT_EQ(std::count(set.LabelsList.begin(), set.LabelsList.end(), "handler,L0040"), 1);
  EXPECT_EQ(std::count(set.LabelsList.begin(), set.LabelsList.end(), "ptrs_0040_2,C0040"), 1);
  EXPECT_EQ(std::count(set.QuickDWsList.begin(), set.QuickDWsList.end(), "0x0030"), 1);
}

TEST(AnalysisDefinitions, AUsersBlockWinsWhereverItReaches) {
  // The analysis' string covers 0x20..0x2F.
  struct Case {
    std::vector<std::string> userBlocks;
    bool stringAdded;
  };
  const Case cases[] = {
      {{"0x0000,0x0050,outer", "0x0010,0x0012,inner"}, false},  // a long block begun before a short one
      {{"0x0010,0x001F,before", "0x0030,0x0040,after"}, true},  // neighbours on both sides
      {{"0x002F,0x0031,edge"}, false},                          // one byte in common
  };
  for (const Case& c : cases) {
    EditedDefinitions lists;
    lists.ResetAll();
    DefinitionLists set = lists.committed();
    for (const std::string& block : c.userBlocks) set.CBlocksList.push_back(block);
    AddAnalysisDefinitions(set, SmallResult(), 0x100);
    const bool added = std::find(set.CBlocksList.begin(), set.CBlocksList.end(), "0x0020,0x002F,string") !=
                       set.CBlocksList.end();
    EXPECT_EQ(added, c.stringAdded) << c.userBlocks.front();
  }
}

// A run takes the entries typed; reading the lists that gained them as text
// must give the same definitions, or the listing of a run would differ from
// the listing of its saved definitions.
TEST(AnalysisDefinitions, TypedEntriesReadAsTheirText) {
  AnalysisResult result = SmallResult();
  // A block of one byte at address 0 marks nothing and is listed as none.
  result.blocks.insert(result.blocks.begin(), DataBlock{0x00, 0x00, BlockKind::Table});
  result.blocks.push_back({0x12345, 0x12366, BlockKind::Erased});
  for (const bool userEntries : {false, true}) {
    EditedDefinitions lists;
    lists.ResetAll();
    DefinitionLists set = lists.committed();
    if (userEntries) {
      set.CBlocksList.push_back("0x0028,0x0030,my text");
      set.LabelsList.push_back("handler,L0040");
      set.LabelsList.push_back("ptrs_0040,L0070");
      set.QuickDWsList.push_back("0x0031");
      set.CodeNotes.emplace_back(0x90, "vector 2");
      set.CodeEntries.push_back(0x84);
    }
    RunDefinitions typed = ReadDefinitions(set);
    AnalysisEntries entries = EntriesFor(typed, result, 0x20000, typed.blocks.size(), typed.labels.size());
    AddEntriesToLists(entries, set);
    AddEntriesToDefinitions(std::move(entries), typed);
    const RunDefinitions read = ReadDefinitions(set);

    SCOPED_TRACE(userEntries ? "with the user's entries" : "alone");
    ASSERT_EQ(typed.blocks.size(), read.blocks.size());
    for (std::size_t i = 0; i < read.blocks.size(); ++i) {
      const BlockDefinition& a = typed.blocks[i];
      const BlockDefinition& b = read.blocks[i];
      EXPECT_EQ(std::tie(a.marks, a.first, a.last, a.titleAt, a.title, a.listed),
                std::tie(b.marks, b.first, b.last, b.titleAt, b.title, b.listed))
          << "block " << i;
      std::string listedA, listedB;
      AppendListedFields(listedA, a);
      AppendListedFields(listedB, b);
      EXPECT_EQ(listedA, listedB) << "block " << i;
    }
    ASSERT_EQ(typed.labels.size(), read.labels.size());
    for (std::size_t i = 0; i < read.labels.size(); ++i) {
      const LabelDefinition& a = typed.labels[i];
      const LabelDefinition& b = read.labels[i];
      EXPECT_EQ(std::tie(a.name, a.was, a.markAt, a.kind, a.number),
                std::tie(b.name, b.was, b.markAt, b.kind, b.number))
          << "label " << i;
    }
    EXPECT_EQ(typed.quickWords, read.quickWords);
    EXPECT_EQ(typed.codeEntries, read.codeEntries);
    EXPECT_EQ(typed.codeNotes, read.codeNotes);
  }
}

}  // namespace
}  // namespace vorlix::analysis
