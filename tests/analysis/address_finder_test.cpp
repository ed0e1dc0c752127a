// Finding the numbers that are addresses, on small hand-made images: each
// case is a program, its data, and the facts the relocatable listing must
// get (and none beside them).

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "analysis/address_finder.h"
#include "analysis/analysis.h"

namespace vorlix::analysis {
namespace {

std::uint16_t Imm(std::uint16_t op, int r, int k) {
  return static_cast<std::uint16_t>(op | (k & 0xF0) << 4 | (r - 16) << 4 | (k & 0x0F));
}
std::uint16_t Ldi(int r, int k) { return Imm(0xE000, r, k); }
std::uint16_t Subi(int r, int k) { return Imm(0x5000, r, k); }
std::uint16_t Sbci(int r, int k) { return Imm(0x4000, r, k); }
std::uint16_t Cpi(int r, int k) { return Imm(0x3000, r, k); }
std::uint16_t Rjmp(int words) { return static_cast<std::uint16_t>(0xC000 | (words & 0x0FFF)); }
std::uint16_t Rcall(int words) { return static_cast<std::uint16_t>(0xD000 | (words & 0x0FFF)); }
std::uint16_t Movw(int d, int r) { return static_cast<std::uint16_t>(0x0100 | (d / 2) << 4 | r / 2); }
std::uint16_t Mov(int d, int r) { return static_cast<std::uint16_t>(0x2C00 | (r & 0x10) << 5 | d << 4 | (r & 0x0F)); }
std::uint16_t Sbc(int d, int r) { return static_cast<std::uint16_t>(0x0800 | (r & 0x10) << 5 | d << 4 | (r & 0x0F)); }
std::uint16_t Cpc(int d, int r) { return static_cast<std::uint16_t>(0x0400 | (r & 0x10) << 5 | d << 4 | (r & 0x0F)); }
std::uint16_t Lpm(int d) { return static_cast<std::uint16_t>(0x9004 | d << 4); }
std::uint16_t LpmInc(int d) { return static_cast<std::uint16_t>(0x9005 | d << 4); }
std::uint16_t StXInc(int r) { return static_cast<std::uint16_t>(0x920D | r << 4); }
std::uint16_t Out(int a, int r) { return static_cast<std::uint16_t>(0xB800 | (a & 0x30) << 5 | r << 4 | (a & 0x0F)); }
std::uint16_t Add(int d, int r) { return static_cast<std::uint16_t>(0x0C00 | (r & 0x10) << 5 | d << 4 | (r & 0x0F)); }
std::uint16_t Adc(int d, int r) { return static_cast<std::uint16_t>(0x1C00 | (r & 0x10) << 5 | d << 4 | (r & 0x0F)); }
std::uint16_t Adiw(int d, int k) { return static_cast<std::uint16_t>(0x9600 | (k & 0x30) << 2 | (d - 24) / 2 << 4 | (k & 0x0F)); }
std::uint16_t Sbiw(int d, int k) { return static_cast<std::uint16_t>(0x9700 | (k & 0x30) << 2 | (d - 24) / 2 << 4 | (k & 0x0F)); }
std::uint16_t LddZ(int d, int q) {
  return static_cast<std::uint16_t>(0x8000 | (q & 0x20) << 8 | (q & 0x18) << 7 | d << 4 | (q & 0x07));
}
std::uint16_t Sts(int r) { return static_cast<std::uint16_t>(0x9200 | r << 4); }
std::uint16_t Push(int r) { return static_cast<std::uint16_t>(0x920F | r << 4); }
constexpr std::uint16_t kPopR0 = 0x900F;
std::uint16_t Lds(int d) { return static_cast<std::uint16_t>(0x9000 | d << 4); }
std::uint16_t Brcc(int words) { return static_cast<std::uint16_t>(0xF400 | (words & 0x7F) << 3); }
std::uint16_t Brcs(int words) { return static_cast<std::uint16_t>(0xF000 | (words & 0x7F) << 3); }
std::uint16_t Brne(int words) { return static_cast<std::uint16_t>(0xF401 | (words & 0x7F) << 3); }
constexpr std::uint16_t kRet = 0x9508, kIcall = 0x9509, kIjmp = 0x9409, kPushR28 = 0x93CF;

struct Expected {
  std::int64_t at;
  AddressKind kind;
  AddressPart part;
  bool negated;
  std::int64_t target;
  bool sure = true;
};

// avr-libc's copy of the RAM initialiser: 4 bytes from flash `from` to RAM
// 0x100; the words up to brne make 20 bytes.
std::vector<std::uint16_t> CopyInitialiser(int from) {
  return {Ldi(17, 0x01), Ldi(26, 0x00), Ldi(27, 0x01), Ldi(30, from), Ldi(31, 0), LpmInc(0), StXInc(0),
          Cpi(26, 0x04), Cpc(27, 17), Brne(-5 & 0x7F)};
}
std::vector<std::uint16_t> Joined(std::vector<std::uint16_t> a, std::initializer_list<std::uint16_t> b) {
  a.insert(a.end(), b);
  return a;
}

// `code`, words that are no instruction up to byte `at`, and `more` there.
std::vector<std::uint16_t> Padded(std::vector<std::uint16_t> code, std::size_t at,
                                  std::initializer_list<std::uint16_t> more) {
  code.resize(at / 2, 0xFFFF);
  code.insert(code.end(), more);
  return code;
}

// After `codeBytes` of code: "hi!" right there, a filler string, and
// "yo!" at 0x100, the first SRAM address of these cases.
std::vector<std::uint8_t> StringsAround(std::size_t codeBytes) {
  const std::string text = std::string("hi!", 4) + std::string(0x100 - codeBytes - 5, 'x') + std::string("\0yo!", 5);
  return {text.begin(), text.end()};
}

struct Case {
  const char* name;
  std::vector<std::uint16_t> code;  // from address 0
  std::vector<std::uint8_t> data;   // right after the code
  std::vector<Expected> facts;
};

constexpr auto kFlash = AddressKind::FlashByte;
constexpr auto kCodeWord = AddressKind::CodeWord;
constexpr auto kRam = AddressKind::Ram;
constexpr auto kLow = AddressPart::Low;
constexpr auto kHigh = AddressPart::High;
constexpr auto kWord = AddressPart::Word;

const std::vector<std::uint8_t> kString = {'h', 'i', '!', 0};

// The facts of a copy of the RAM initialiser from flash `from` to RAM
// 0x100 up to `end` (the RAM start in X and the end it is compared with,
// the initialiser's place in Z), then `more`.
std::vector<Expected> CopyFacts(int from, int end, std::initializer_list<Expected> more) {
  std::vector<Expected> facts = {{0, kRam, kHigh, false, end},     {2, kRam, kLow, false, 0x100},
                                 {4, kRam, kHigh, false, 0x100},   {6, kFlash, kLow, false, from},
                                 {8, kFlash, kHigh, false, from},  {14, kRam, kLow, false, end}};
  facts.insert(facts.end(), more);
  return facts;
}

// The copy's facts and the address in r24:r25 after it, then `more`.
std::vector<Expected> WithInitialiserFacts(int from, std::initializer_list<Expected> more) {
  std::vector<Expected> facts = CopyFacts(from, 0x104, {{20, kRam, kLow, false, 0x100}, {22, kRam, kHigh, false, 0x100}});
  facts.insert(facts.end(), more);
  return facts;
}

std::vector<AddressFact> Find(const Case& c) {
  std::vector<std::uint8_t> flash;
  for (const std::uint16_t w : c.code) {
    flash.push_back(static_cast<std::uint8_t>(w));
    flash.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  flash.insert(flash.end(), c.data.begin(), c.data.end());
  if (flash.size() % 2 != 0) flash.push_back(0xFF);
  const auto end = static_cast<std::int32_t>(flash.size());
  flash.insert(flash.end(), 3, 0xFF);
  AnalysisInput in;
  in.flash = flash.data();
  in.imageEnd = end;
  const AnalysisResult result = Analyse(in);
  AddressSearch search;
  search.flash = flash.data();
  search.imageEnd = end;
  search.analysis = &result;
  search.ramStart = 0x100;
  search.ramEnd = 0x8FF;
  return FindAddresses(search);
}

std::string Listed(const std::vector<AddressFact>& facts) {
  std::string text = "found:";
  for (const AddressFact& f : facts) {
    text += " {" + std::to_string(f.at) + " kind " + std::to_string(static_cast<int>(f.kind)) + " part " +
            std::to_string(static_cast<int>(f.part)) + (f.negated ? " negated" : "") + " target " +
            std::to_string(f.target) + (f.sure ? "" : " unsure") + "}";
  }
  return text;
}

TEST(AddressFinder, FindsTheAddressesThatCodeUsesAndNoOthers) {
  const std::vector<Case> cases = {
      {"ldi pair into Z read by lpm", {Ldi(30, 8), Ldi(31, 0), Lpm(24), kRet}, kString,
       {{0, kFlash, kLow, false, 8}, {2, kFlash, kHigh, false, 8}}},
      {"the same number sent to a port stays a number", {Ldi(24, 8), Ldi(25, 0), Out(0x05, 24), Out(0x05, 25), kRet},
       kString, {}},
      {"argument in r24:r25 that the callee reads with lpm",
       {Ldi(24, 14), Ldi(25, 0), Rcall(1), kRet, Movw(30, 24), Lpm(24), kRet}, kString,
       {{0, kFlash, kLow, false, 14}, {2, kFlash, kHigh, false, 14}}},
      {"index plus table with subi/sbci", {Mov(30, 24), Ldi(31, 0), Subi(30, 0xF4), Sbci(31, 0xFF), Lpm(24), kRet},
       kString, {{4, kFlash, kLow, true, 12}, {6, kFlash, kHigh, true, 12}}},
      {"code word address into Z for icall", {Ldi(30, 4), Ldi(31, 0), kIcall, kRet, kRet}, {},
       {{0, kCodeWord, kLow, false, 8}, {2, kCodeWord, kHigh, false, 8}}},
      {"return address that a shared prologue jumps back to", {Ldi(30, 3), Ldi(31, 0), Rjmp(1), kRet, kPushR28, kIjmp},
       {}, {{0, kCodeWord, kLow, false, 6}, {2, kCodeWord, kHigh, false, 6}}},
      // A second class's constructor stores its vtable pointer (0x10E) into
      // an object that no virtual call here is followed to: in a program
      // that calls through pointers, the second vtable's slot is a code
      // address too.
      {"the vtable pointer that a constructor stores",
       {Ldi(17, 0x01), Ldi(26, 0x00), Ldi(27, 0x01), Ldi(30, 62), Ldi(31, 0), LpmInc(0), StXInc(0), Cpi(26, 0x12),
        Cpc(27, 17), Brne(-5 & 0x7F), Ldi(24, 0x0E), Ldi(25, 0x01), Sts(24), 0x0200, Sts(25), 0x0201, Ldi(24, 0x08),
        Ldi(25, 0x01), Rcall(2), Rcall(9), Rjmp(-1 & 0xFFF), Movw(30, 24), 0x81A0 /* ld r26, Z */, LddZ(27, 1),
        0x91ED /* ld r30, X+ */, 0x91FC /* ld r31, X */, kIcall, kRet, kRet, kRet, 0xFFFF},
       {0, 0, 0, 0, 28, 0, 29, 0, 0x04, 0x01, 0, 0, 0, 0, 29, 0, 0, 0},
       CopyFacts(62, 0x112,
                 {{20, kRam, kLow, false, 0x10E},
                  {22, kRam, kHigh, false, 0x10E},
                  {32, kRam, kLow, false, 0x108},
                  {34, kRam, kHigh, false, 0x108},
                  {66, kCodeWord, kWord, false, 56},
                  {68, kCodeWord, kWord, false, 58},
                  {76, kCodeWord, kWord, false, 58}})},
      // Both branches of an if load a string of their own and meet at the
      // call that prints it: each string's pair reaches the callee's read.
      {"two paths that meet before the use, each with its own address",
       {Cpi(22, 1), Brne(4), Ldi(24, 0x00), Ldi(25, 0x01), Rcall(4), kRet, Ldi(24, 0x10), Ldi(25, 0x01),
        Rjmp(-5 & 0xFFF), Movw(30, 24), 0x8180 /* ld r24, Z */, kRet},
       {},
       {{4, kRam, kLow, false, 0x100}, {6, kRam, kHigh, false, 0x100}, {12, kRam, kLow, false, 0x110},
        {14, kRam, kHigh, false, 0x110}}},
      // The same with the other branch falling into the call.
      {"a path that falls into code another path reached by a jump",
       {Cpi(22, 1), Brne(3), Ldi(24, 0x00), Ldi(25, 0x01), Rjmp(2), Ldi(24, 0x10), Ldi(25, 0x01), Rcall(1), kRet,
        Movw(30, 24), 0x8180 /* ld r24, Z */, kRet},
       {},
       {{4, kRam, kLow, false, 0x100}, {6, kRam, kHigh, false, 0x100}, {10, kRam, kLow, false, 0x110},
        {12, kRam, kHigh, false, 0x110}}},
      // Print::write(const char*): the pointer tested for null with sbiw
      // before strlen reads through it.
      {"argument tested for null, then read through Z",
       {Ldi(24, 0x00), Ldi(25, 0x01), Rcall(1), kRet, Sbiw(24, 0), 0xF021 /* breq .+8 */, Movw(30, 24),
        0x9001 /* ld r0, Z+ */, 0x2000 /* tst r0 */, Brne(-3 & 0x7F), kRet},
       {},
       {{0, kRam, kLow, false, 0x100}, {2, kRam, kHigh, false, 0x100}}},
      {"RAM address in X written through", {Ldi(26, 0x00), Ldi(27, 0x01), StXInc(0), kRet}, {},
       {{0, kRam, kLow, false, 0x100}, {2, kRam, kHigh, false, 0x100}}},
      // A switch: each case returns a RAM address of its own, through the
      // same ret, and the caller writes through what it returns.
      {"the cases of a table jump, each returning an address",
       {Rcall(3), Movw(26, 24), 0x921C /* st X, r1 */, kRet, Lds(24), 0x0100, Cpi(24, 2), Brcc(16), Mov(30, 24),
        Ldi(31, 0), Subi(30, 0xE5), Sbci(31, 0xFF), Add(30, 30), Adc(31, 31), LpmInc(0), Lpm(31), Mov(30, 0), kIjmp,
        Ldi(24, 0x00), Ldi(25, 0x02), Rjmp(5), Ldi(24, 0x10), Ldi(25, 0x02), Rjmp(2), Ldi(24, 0x20), Ldi(25, 0x02),
        kRet},
       {18, 0, 21, 0},
       {{20, kCodeWord, kLow, true, 54},
        {22, kCodeWord, kHigh, true, 54},
        {36, kRam, kLow, false, 0x200},
        {38, kRam, kHigh, false, 0x200},
        {42, kRam, kLow, false, 0x210},
        {44, kRam, kHigh, false, 0x210},
        {48, kRam, kLow, false, 0x220},
        {50, kRam, kHigh, false, 0x220},
        {54, kCodeWord, kWord, false, 36},
        {56, kCodeWord, kWord, false, 42}}},
      // The large parts' table jump: the table's three bytes negated and
      // doubled, the third into RAMPZ for elpm.
      {"a 3-byte table jump's table",
       {Lds(24), 0x0100, Mov(30, 24), Ldi(31, 0), 0x2788 /* eor r24, r24 */, Subi(30, 0xEE), Sbci(31, 0xFF),
        Sbci(24, 0xFF), Add(30, 30), Adc(31, 31), Adc(24, 24), Out(0x3B, 24), 0x9007 /* elpm r0, Z+ */,
        0x91F6 /* elpm r31, Z */, Mov(30, 0), 0x9419 /* eijmp */, kRet, kRet},
       {16, 0, 17, 0},
       {{10, kCodeWord, kLow, true, 36},
        {12, kCodeWord, kHigh, true, 36},
        {14, kCodeWord, AddressPart::Third, true, 36},
        {36, kCodeWord, kWord, false, 32},
        {38, kCodeWord, kWord, false, 34}}},
      // The index tested with cpi/cpc and brcs: the table has as many
      // entries as the bound says, the default case (met first through the
      // plain jump) among them; the word after the table is no entry.
      {"a table jump bounded by cpi, cpc and brcs",
       {Lds(24), 0x0100, Mov(30, 24), Ldi(31, 0), Cpi(30, 2), Cpc(31, 1), Brcs(1), Rjmp(9), Subi(30, 0xEE),
        Sbci(31, 0xFF), Add(30, 30), Adc(31, 31), LpmInc(0), Lpm(31), Mov(30, 0), kIjmp, kRet, kRet},
       {16, 0, 17, 0, 16, 0},
       {{16, kCodeWord, kLow, true, 36},
        {18, kCodeWord, kHigh, true, 36},
        {36, kCodeWord, kWord, false, 32},
        {38, kCodeWord, kWord, false, 34}}},
      // The routine that doubles Z and jumps was gone through already on
      // another path of the same function (with a pointer it was entered
      // with); the switch's table still reaches it.
      {"a table jump through a routine that another path went through first",
       {Cpi(24, 5), Brcc(2), Movw(30, 22), Rjmp(9), Mov(30, 24), Ldi(31, 0), Cpi(30, 2), Brcs(1), kRet, Subi(30, 0xEB),
        Sbci(31, 0xFF), Rjmp(1), kRet, Add(30, 30), Adc(31, 31), LpmInc(0), Lpm(31), Mov(30, 0), kIjmp, kRet, kRet},
       {19, 0, 20, 0},
       {{18, kCodeWord, kLow, true, 42},
        {20, kCodeWord, kHigh, true, 42},
        {42, kCodeWord, kWord, false, 38},
        {44, kCodeWord, kWord, false, 40}}},
      {"0 written to EIND is the third byte of the image's start", {Ldi(16, 0), Out(0x3C, 16), kRet}, {},
       {{0, kCodeWord, AddressPart::Third, false, 0}}},
      {"any other number written to EIND stays a number", {Ldi(16, 1), Out(0x3C, 16), kRet}, {}, {}},
      {"X below the SRAM is no variable", {Ldi(26, 0x3F), Ldi(27, 0x00), StXInc(0), kRet}, {}, {}},
      {"a table walked to its end: the bound is an address too",
       {Ldi(30, 16), Ldi(31, 0), LpmInc(24), Cpi(30, 20), Ldi(25, 0), Cpc(31, 25), Brne(-5 & 0x7F), kRet}, kString,
       {{0, kFlash, kLow, false, 16},
        {2, kFlash, kHigh, false, 16},
        {6, kFlash, kLow, false, 20},
        {8, kFlash, kHigh, false, 20}}},
      {"a field of a table of 5-byte structs, the element's number counted with adds",
       {Lds(24), 0x0100, Mov(18, 24), Ldi(19, 0), Movw(24, 18), Add(24, 24), Adc(25, 25), Add(24, 24), Adc(25, 25),
        Add(24, 18), Adc(25, 19), Adiw(24, 1), Subi(24, 0xD0), Sbci(25, 0xFF), Movw(30, 24), LpmInc(18), Lpm(19),
        Movw(30, 18), kIcall, Rcall(2), Rcall(2), kRet, kRet, kRet},
       {'a', 22, 0, 0, 0, 'b', 23, 0, 0, 0},
       {{24, kFlash, kLow, true, 48},
        {26, kFlash, kHigh, true, 48},
        {49, kCodeWord, kWord, false, 44},
        {54, kCodeWord, kWord, false, 46}}},
      // A function's first stack argument: a string at every call, one of
      // them below the SRAM, so the one that is a RAM address as well is a
      // string too; a number that is no string's start at another call
      // leaves it marked.
      {"the first stack argument: strings only",
       {Ldi(24, 32), Ldi(25, 0), Push(25), Push(24), Rcall(10), kPopR0, kPopR0, Ldi(24, 0x00), Ldi(25, 0x01), Push(25),
        Push(24), Rcall(3), kPopR0, kPopR0, kRet, kRet},
       StringsAround(32),
       {{0, kFlash, kLow, false, 32},
        {2, kFlash, kHigh, false, 32},
        {14, kFlash, kLow, false, 0x100},
        {16, kFlash, kHigh, false, 0x100}}},
      {"the first stack argument: a number among the strings",
       {Ldi(24, 46), Ldi(25, 0), Push(25), Push(24), Rcall(17), kPopR0, kPopR0, Ldi(24, 0x00), Ldi(25, 0x01), Push(25),
        Push(24), Rcall(10), kPopR0, kPopR0, Ldi(24, 0x02), Ldi(25, 0x01), Push(25), Push(24), Rcall(3), kPopR0, kPopR0,
        kRet, kRet},
       StringsAround(46),
       {{0, kFlash, kLow, false, 46},
        {2, kFlash, kHigh, false, 46},
        {14, kFlash, kLow, false, 0x100, false},
        {16, kFlash, kHigh, false, 0x100, false}}},
      // printf_P(format, number, string) as unoptimised code pushes it:
      // the format says the second argument is a string in RAM, so the
      // pair that makes it is its address (and so are the halves of the
      // ldi pairs it was taken from), while the number stays a number.
      {"a format's %s argument",
       {Ldi(18, 0x00), Ldi(19, 0x03), Mov(18, 19), Push(18), Ldi(18, 0x00), Ldi(19, 0x03), Push(18), Ldi(24, 0x00),
        Ldi(25, 0x02), Push(25), Push(24), Ldi(24, 48), Ldi(25, 0), Push(25), Push(24), Rcall(7), kPopR0, kPopR0,
        kPopR0, kPopR0, kPopR0, kPopR0, kRet, kRet},
       {'%', 'd', '%', 's', 0},
       {{0, kRam, kLow, false, 0x300},
        {2, kRam, kHigh, false, 0x300},
        {8, kRam, kLow, false, 0x300},
        {10, kRam, kHigh, false, 0x300},
        {22, kFlash, kLow, false, 48},
        {24, kFlash, kHigh, false, 48}}},
      // A struct set up by the RAM initialiser, whose field +2 a callee
      // calls: the struct's address passed in r24:r25, or stored to a
      // variable that the caller reads back. The function is called
      // directly too, so only the call through the field shows that the
      // initialiser's word is its address.
      {"a code pointer in a struct of the RAM initialiser, called through an argument",
       Joined(CopyInitialiser(44), {Ldi(24, 0x00), Ldi(25, 0x01), Rcall(2), Rcall(7), kRet, Movw(30, 24), LddZ(0, 2),
                                    LddZ(31, 3), Mov(30, 0), kIcall, kRet, kRet}),
       {0, 0, 21, 0},
       WithInitialiserFacts(44, {{46, kCodeWord, kWord, false, 42}})},
      {"a code pointer in a struct of the RAM initialiser, called through a variable",
       Joined(CopyInitialiser(60), {Ldi(24, 0x00), Ldi(25, 0x01), Sts(24), 0x0110, Sts(25), 0x0111, Lds(24), 0x0110,
                                    Lds(25), 0x0111, Rcall(2), Rcall(7), kRet, Movw(30, 24), LddZ(0, 2), LddZ(31, 3),
                                    Mov(30, 0), kIcall, kRet, kRet}),
       {0, 0, 29, 0},
       WithInitialiserFacts(60, {{62, kCodeWord, kWord, false, 58}})},
      // A constructor that keeps its arguments in its object: an IO
      // register's data address (0x25) that happens to be the word address
      // of a function (byte 0x4A) stays a number, only marked; stored to a
      // variable that is then called through, the same pair is the
      // function's address.
      {"an IO address kept by a constructor",
       Padded({Ldi(22, 0x25), Ldi(23, 0), Rcall(0x4A / 2 - 3), kRet}, 0x4A,
              {Sts(22), 0x0100, Sts(23), 0x0101, kRet}),
       {},
       {{0, kCodeWord, kLow, false, 0x4A, false}, {2, kCodeWord, kHigh, false, 0x4A, false}}},
      {"a code address stored to a variable that is called through",
       Padded({Ldi(22, 0x25), Ldi(23, 0), Sts(22), 0x0110, Sts(23), 0x0111, Lds(30), 0x0110, Lds(31), 0x0111, kIcall,
               Rcall((0x4A - 24) / 2), kRet},
              0x4A, {kRet}),
       {},
       {{0, kCodeWord, kLow, false, 0x4A}, {2, kCodeWord, kHigh, false, 0x4A}}},
      // A string in the RAM initialiser ("x", copied to 0x100 and printed
      // through X) whose bytes make the word address of a function that
      // code calls through Z: the bytes stay a string.
      {"a string of the RAM initialiser that reads as a function's address",
       Padded(Joined(CopyInitialiser(0xF2), {Ldi(24, 0x00), Ldi(25, 0x01), Rcall(4), Ldi(30, 0x78), Ldi(31, 0), kIcall,
                                            kRet, Movw(26, 24), 0x918C /* ld r24, X */, kRet}),
              0xF0, {kRet}),
       {'x', 0, 0, 0},
       WithInitialiserFacts(0xF2, {{26, kCodeWord, kLow, false, 0xF0}, {28, kCodeWord, kHigh, false, 0xF0}})},
      // __do_global_ctors: Y from the end of the constructors' table (word
      // address 21) down to its start (19, compared with cpi/cpc), each
      // entry jumped to by __tablejump2__ (Z doubled, the entry read with
      // lpm, ijmp). The pointers' immediates and the bound are word
      // addresses, the entries code addresses.
      {"the constructors' table walked by the start-up code",
       {Ldi(17, 0), Ldi(28, 21), Ldi(29, 0), Rjmp(3), Sbiw(28, 1), Movw(30, 28), Rcall(4), Cpi(28, 19), Cpc(29, 17),
        Brne(-6 & 0x7F), kRet, Add(30, 30), Adc(31, 31), LpmInc(0), Lpm(31), Mov(30, 0), kIjmp, kRet, kRet, 17, 18},
       {},
       {{0, kCodeWord, kHigh, false, 38},
        {2, kCodeWord, kLow, false, 42},
        {4, kCodeWord, kHigh, false, 42},
        {14, kCodeWord, kLow, false, 38},
        {38, kCodeWord, kWord, false, 34},
        {40, kCodeWord, kWord, false, 36}}},
      // The same on the large parts: the pointer's third byte (r16) goes
      // along into RAMPZ for elpm and is compared with the bound's.
      {"the constructors' table walked with a 3-byte pointer",
       {Ldi(17, 0), Ldi(28, 28), Ldi(29, 0), Ldi(16, 0), Rjmp(5), Sbiw(28, 1), Sbc(16, 1), Mov(24, 16), Movw(30, 28),
        Rcall(6), Cpi(28, 26), Cpc(29, 17), Ldi(24, 0), Cpc(16, 24), Brne(-10 & 0x7F), kRet, Add(30, 30), Adc(31, 31),
        Adc(24, 24), Out(0x3B, 24), 0x9007 /* elpm r0, Z+ */, 0x91F6 /* elpm r31, Z */, Mov(30, 0),
        0x9419 /* eijmp */, kRet, kRet, 24, 25},
       {},
       {{0, kCodeWord, kHigh, false, 52},
        {2, kCodeWord, kLow, false, 56},
        {4, kCodeWord, kHigh, false, 56},
        {6, kCodeWord, AddressPart::Third, false, 56},
        {20, kCodeWord, kLow, false, 52},
        {24, kCodeWord, AddressPart::Third, false, 52},
        {52, kCodeWord, kWord, false, 48},
        {54, kCodeWord, kWord, false, 50}}},
      // avr-g++'s virtual call: the object's vtable pointer read through
      // the argument, the slot read through that and called. The RAM
      // initialiser copies the vtable (two zero words, then the slots of f
      // and g) and the object (its vtable pointer) to 0x100. g is called
      // directly as well, so only the vtable shows that its slot is a code
      // address.
      {"the slots of a vtable that a virtual call reads",
       {Ldi(17, 0x01), Ldi(26, 0x00), Ldi(27, 0x01), Ldi(30, 50), Ldi(31, 0), LpmInc(0), StXInc(0), Cpi(26, 0x0C),
        Cpc(27, 17), Brne(-5 & 0x7F), Ldi(24, 0x08), Ldi(25, 0x01), Rcall(2), Rcall(9), Rjmp(-1 & 0xFFF),
        Movw(30, 24), 0x81A0 /* ld r26, Z */, LddZ(27, 1), 0x91ED /* ld r30, X+ */, 0x91FC /* ld r31, X */, kIcall,
        kRet, kRet, kRet, 0xFFFF},
       {0, 0, 0, 0, 22, 0, 23, 0, 0x04, 0x01, 0, 0},
       CopyFacts(50, 0x10C,
                 {{20, kRam, kLow, false, 0x108},
                  {22, kRam, kHigh, false, 0x108},
                  {54, kCodeWord, kWord, false, 44},
                  {56, kCodeWord, kWord, false, 46}})},
      // The loop's index starts as an ldi pair of 2: the subi/sbci pair is
      // the table's address, not a move of a pointer from 2.
      {"a loop's index started by an ldi pair, plus a table's address",
       {Ldi(18, 2), Ldi(19, 0), Movw(30, 18), Subi(30, 0xE8), Sbci(31, 0xFF), Lpm(24), Subi(18, 0xFF),
        Sbci(19, 0xFF), Cpi(18, 5), Cpc(19, 1), Brne(-9 & 0x7F), kRet},
       {1, 2, 3, 4, 5},
       {{6, kFlash, kLow, true, 24}, {8, kFlash, kHigh, true, 24}}},
      // A pointer from 2 to 4 read with lpm: it lands in the second word of
      // the reset jmp, where no label can stand, so it stays a number.
      {"a pointer into the middle of a jmp",
       {0x940C, 2, Ldi(28, 2), Ldi(29, 0), Movw(30, 28), Lpm(24), Adiw(28, 1), Cpi(28, 5), Cpc(29, 1),
        Brne(-6 & 0x7F), kRet},
       {1, 2, 3, 4, 5},
       {{4, kFlash, kLow, false, 2, false}, {6, kFlash, kHigh, false, 2, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<AddressFact> found = Find(c);
    EXPECT_EQ(found.size(), c.facts.size()) << Listed(found);
    if (found.size() != c.facts.size()) continue;
    for (std::size_t i = 0; i < found.size(); ++i) {
      const Expected& e = c.facts[i];
      const AddressFact& f = found[i];
      EXPECT_EQ(f.at, e.at);
      EXPECT_EQ(f.kind, e.kind) << "at " << f.at;
      EXPECT_EQ(f.part, e.part) << "at " << f.at;
      EXPECT_EQ(f.negated, e.negated) << "at " << f.at;
      EXPECT_EQ(f.target, e.target) << "at " << f.at;
      EXPECT_EQ(f.sure, e.sure) << "at " << f.at;
    }
  }
}

// Noise decodes to chains of calls far deeper than any program's: each
// function here calls the next, and the last reads a string with lpm.
// Following them must neither run out of stack nor lose the last one's
// addresses.
TEST(AddressFinder, ChainsOfCallsDeeperThanAnyProgram) {
  constexpr int kFunctions = 15000;
  Case c{"chain", {}, kString, {}};
  for (int k = 0; k < kFunctions; ++k) c.code.insert(c.code.end(), {Rcall(1), kRet});
  const int leaf = 2 * static_cast<int>(c.code.size());
  const int text = leaf + 8;
  c.code.insert(c.code.end(), {Ldi(30, text & 0xFF), Ldi(31, text >> 8), Lpm(24), kRet});
  const std::vector<AddressFact> found = Find(c);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].at, leaf);
  EXPECT_EQ(found[0].part, kLow);
  EXPECT_EQ(found[1].at, leaf + 2);
  EXPECT_EQ(found[1].part, kHigh);
  for (const AddressFact& f : found) {
    EXPECT_EQ(f.kind, kFlash);
    EXPECT_EQ(f.target, text);
    EXPECT_TRUE(f.sure);
  }
}

// Each word a jump to the next: followed from every place a jump leads
// to, the search would take time growing with the square of the image
// (seconds for these 64 KiB, four times as long for each doubling). It is
// cut short in bounded time instead, and what it found before then is no
// longer sure, since a use it did not reach could contradict it.
TEST(AddressFinder, SearchCutShortOnJumpsToTheNextWord) {
  constexpr int kWords = 32 * 1024;
  Case c{"jumps", {Ldi(30, 8), Ldi(31, 0), Lpm(24), Rjmp(0)}, {}, {}};
  c.code.resize(kWords, Rjmp(0));
  c.code.push_back(kRet);
  const std::vector<AddressFact> found = Find(c);
  ASSERT_EQ(found.size(), 2u);
  for (const AddressFact& f : found) {
    EXPECT_EQ(f.kind, kFlash);
    EXPECT_EQ(f.target, 8);
    EXPECT_FALSE(f.sure) << "at " << f.at;
  }
}

}  // namespace
}  // namespace vorlix::analysis
