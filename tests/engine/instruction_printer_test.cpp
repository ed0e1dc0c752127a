// The instruction printer on its own: the text of a word and the typed
// facts the layout reads from it (flow, noted addresses, groups, what the
// text names), without any listing around it.

#include "engine/instruction_printer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/flash_image.h"
#include "engine/target_collection.h"

namespace vorlix {
namespace {

// An image of 64 bytes, collected as a run does before printing.
class PrinterImage {
 public:
  explicit PrinterImage(std::initializer_list<std::uint16_t> words, Dialect dialect = dialectAtmel) {
    std::size_t at = 0;
    for (const std::uint16_t w : words) {
      flash_[at++] = static_cast<std::uint8_t>(w & 0xFF);
      flash_[at++] = static_cast<std::uint8_t>(w >> 8);
    }
    definitions_.flashSize = 64;
    frame_ = MakeRunFrame({flash_.data(), markers_.data(), 0, kEnd}, dialect, definitions_);
    CollectRun(frame_, {}, usage_);
    NormaliseMarkers(markers_.data(), kEnd, frame_.dialect);
  }
  const RunFrame& frame() const { return frame_; }

 private:
  static constexpr std::int32_t kEnd = 64;
  std::vector<std::uint8_t> flash_ = std::vector<std::uint8_t>(kEnd + 3, 0);
  std::vector<std::uint8_t> markers_ = std::vector<std::uint8_t>(kEnd + 3, 0);
  RunDefinitions definitions_;
  RunFrame frame_;
  UsageTables usage_;
};

// Prints the words from byte 0 on, as the layout asks for them.
struct Printed {
  std::vector<std::string> texts;
  std::vector<PrintedWord> words;
};

class PrinterTest : public ::testing::Test {
 protected:
  Printed PrintAll(InstructionPrinter& printer, std::int64_t end) {
    Printed printed;
    for (std::int64_t p = 0; p < end;) {
      PrintedWord word;
      printer.Word(p, word);
      printed.texts.emplace_back(word.text);
      printed.words.push_back(word);
      p += word.bytes;
    }
    return printed;
  }
};

TEST_F(PrinterTest, FlowGroupsAndNotedAddressesTravelAsValues) {
  // rjmp +1, brne -1 (to itself), wdr, rjmp to itself, ret, ret.
  const PrinterImage image({0xC001, 0xF7F9, 0x95A8, 0xCFFF, 0x9508, 0x9508});
  const RunDefinitions& lists = image.frame().lists();
  const LabelNamer labels(lists.labels, image.frame().image.markers, 4, 4, dialectAtmel);
  const OperandNames names(lists, dialectAtmel, 64);
  InstructionPrinter printer(image.frame(), labels, names);
  const Printed printed = PrintAll(printer, 12);
  ASSERT_EQ(printed.words.size(), 6u);

  // The reset jump names the start symbol and tells its target.
  EXPECT_EQ(printed.texts[0], "rjmp\t_reset\t; L0002");
  EXPECT_EQ(printer.ResetTarget(), 2);
  EXPECT_TRUE(printer.NamedStart());
  EXPECT_EQ(printed.words[0].flow, Flow::Jump);

  // A branch to a label brings the branch group, no noted address.
  EXPECT_EQ(printed.texts[1], "brne\tL0001");
  EXPECT_TRUE(printed.words[1].branchGroup);
  EXPECT_FALSE(printed.words[1].selfJump);

  // wdr notes the address after it; a jump to itself too, as a fact of
  // its own.
  EXPECT_TRUE(printed.words[2].pcAfter);
  EXPECT_FALSE(printed.words[3].pcAfter);
  EXPECT_TRUE(printed.words[3].selfJump);

  // The same word twice: the second text comes from the formed texts,
  // with the same flow.
  EXPECT_EQ(printed.texts[4], "ret");
  EXPECT_EQ(printed.texts[5], "ret");
  EXPECT_EQ(printed.words[5].flow, Flow::Return);
  EXPECT_EQ(printed.words[5].kind, WordLine::Instruction);

  // Code labels the texts name, by word address.
  std::vector<std::int64_t> named;
  printer.NamedCode().ForEachNotIn(WordBits(64), [&](std::int64_t w) { named.push_back(w); });
  EXPECT_EQ(named, (std::vector<std::int64_t>{1, 3}));
}

TEST_F(PrinterTest, DataWordsAndRamNames) {
  // lds r16,0x0100; jmp beyond the 64-byte flash; an undefined word; sts 0x0061,r16.
  const PrinterImage image({0x9100, 0x0100, 0x940C, 0x4000, 0x0001, 0x9300, 0x0061}, dialectGnu);
  const RunDefinitions& lists = image.frame().lists();
  const LabelNamer labels(lists.labels, image.frame().image.markers, 4, 4, dialectGnu);
  const OperandNames names(lists, dialectGnu, 64);
  InstructionPrinter printer(image.frame(), labels, names);
  const Printed printed = PrintAll(printer, 14);
  ASSERT_EQ(printed.words.size(), 5u);

  EXPECT_EQ(printed.texts[0], "lds\tr16,D0100");
  EXPECT_EQ(printed.words[0].bytes, 4);
  // A jump beyond the flash is a data word of its own; the word after it
  // is the next line.
  EXPECT_EQ(printed.words[1].kind, WordLine::Data);
  EXPECT_EQ(printed.words[1].bytes, 2);
  EXPECT_EQ(printed.texts[2], "sbci\tr16,k00");
  EXPECT_EQ(printed.words[3].kind, WordLine::Data);  // 0x0001
  EXPECT_EQ(printed.texts[4], "sts\tD0061,r16");

  EXPECT_EQ(printer.HighestNamedRam(), 0x100);
  EXPECT_EQ(printer.NamedRam()[0x100], 1);
  EXPECT_EQ(printer.NamedRam()[0x61], 1);
  EXPECT_EQ(printer.NamedRam()[0x60], 0);
}

}  // namespace
}  // namespace vorlix
