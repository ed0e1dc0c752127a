/*
 * Tests the naming rules. A name comes from a user list entry when one is readable, and otherwise
 * from a default built from the number. LabelNamer picks a label's text and form from the
 * byte-address markers together with the parsed label entries. BlockEntryIndex finds
 * constant-block entries by their start address.
 */
#include "engine/names.h"

#include <gtest/gtest.h>

#include "engine/flash_image.h"

namespace vorlix {
namespace {

// The label entries as a run reads them.
LargeVector<LabelDefinition> Labels(const EntryList& entries) {
  // Only LabelsList is filled in, so ReadDefinitions parses just these entries into label
  // definitions.
  DefinitionLists lists;
  lists.LabelsList = entries;
  return ReadDefinitions(lists).labels;
}

TEST(NamesTest, DefaultNamesAndListOverrides) {
  EntryList io(224);
  // A leading "/" disables an entry, so every slot here falls back to its default name unless it
  // is overwritten below.
  for (int i = 0; i < 224; ++i) io[i] = "/p";
  io[0x05] = "PORTB";
  io[0x06] = std::string(1, 'X');  // one character: ignored
  io[0x07] = "/DDRB";  // disabled
  io[0x60] = "UCSR0A";
  const UserNameList ioNames = UserNames(io);
  // Default names use PortNumber: indexes up to 0x3F stay as they are, and higher ones gain 0x20,
  // so 0x40 gives p60, 0xDF gives pFF and 0xE0 gives p100. A user name is still looked up by
  // index, which is why io[0x60] names index 0x60.
  EXPECT_EQ(PortName(0x3F, ioNames), "p3F");
  EXPECT_EQ(PortName(0x40, ioNames), "p60");
  EXPECT_EQ(PortName(0xDF, ioNames), "pFF");
  EXPECT_EQ(PortName(0xE0, ioNames), "p100");
  EXPECT_EQ(PortName(0x1DF, ioNames), "p1FF");  // beyond the list
  EXPECT_EQ(PortName(0x05, ioNames), "PORTB");
  EXPECT_EQ(PortName(0x06, ioNames), "p06");
  EXPECT_EQ(PortName(0x07, ioNames), "p07");
  EXPECT_EQ(PortName(0x60, ioNames), "UCSR0A");
  EXPECT_EQ(PortNumber(0x3F), 0x3F);
  EXPECT_EQ(PortNumber(0x40), 0x60);

  EntryList konsts(256, "/k");
  konsts[0x41] = "AB";
  EXPECT_EQ(ConstName(0x41, UserNames(konsts)), "AB");
  // Constant defaults use two hex digits after "k", and an empty list falls back the same way.
  EXPECT_EQ(ConstName(0x0A, UserNames(konsts)), "k0A");
  EXPECT_EQ(ConstName(0xFF, UserNameList{}), "kFF");
  EntryList offsets(64, "/o");
  offsets[0] = "next";
  EXPECT_EQ(OffsetName(0, UserNames(offsets)), "next");
  EXPECT_EQ(OffsetName(0x3F, UserNames(offsets)), "o3F");
  EXPECT_EQ(RegName(0), "r0");
  EXPECT_EQ(RegName(31), "r31");
  EXPECT_EQ(BitName(5, dialectIar), "bit5");
  for (Dialect d : {dialectAtmel, dialectIccAvr, dialectIccTiny, dialectGnu}) EXPECT_EQ(BitName(5, d), "b5");
  // Arguments are prefix, value, digit count and colon: 0x13 with four digits and a colon gives
  // "L0013:".
  EXPECT_EQ(DefaultLabel('L', 0x13, 4, true), "L0013:");
  EXPECT_EQ(DefaultLabel('C', 0x12345, 6, false), "C012345");
}

TEST(NamesTest, CodeLabelTexts) {
  // Markers are indexed by byte address. L entries give word addresses, so L0013 names byte 0x26
  // and L0034 names byte 0x68. C entries give byte addresses.
  std::vector<std::uint8_t> markers(0x200, 0);
  markers[0x26] = mkTarget | mkUserLabel;
  markers[0x40] = mkBlockStart | mkInBlock | mkUserLabel;
  markers[0x60] = mkTarget;
  markers[0x62] = mkBlockStart | mkInBlock;
  markers[0x64] = mkTarget | mkBlockStart;
  markers[0x66] = mkUserLabel;  // marked, but no entry reads
  markers[0x68] = mkUserLabel;
  // Several entries are never read. "/off" is disabled, "l0033" uses a lower-case letter, "L1" has
  // no comma and "odd,L0033x" has trailing text. That leaves byte 0x66 marked as a user label with
  // no entry to name it.
  const LargeVector<LabelDefinition> labels = Labels({"/off,L0033", "main,l0033", "tab,C0040", "main,L0013",
                                                      "late,L0013", "both,C0068", "first,L0034", "L1", "odd,L0033x"});
  const LabelNamer namer(labels, markers.data(), 4, 4, dialectAtmel);
  struct Case {
    std::int64_t address;
    bool colon;
    const char* text;
    LabelForm form;
  };
  // For one address the earlier list entry wins, as main does over late. A target marker wins over
  // a block start at 0x64. A user label keeps its "; was" note without a colon at 0x26 but not at
  // 0x40. Unresolved addresses print as words in Atmel, so byte 0x10 becomes 0x0008.
  const Case cases[] = {
      {0x26, true, "main:\t; was L0013", LabelForm::User},
      {0x26, false, "main\t; was L0013", LabelForm::User},
      {0x40, true, "tab:\t; was C0040", LabelForm::User},
      {0x40, false, "tab", LabelForm::User},
      {0x60, true, "L0030:", LabelForm::Target},
      {0x62, false, "C0062", LabelForm::BlockStart},
      {0x64, true, "L0032:", LabelForm::Target},
      {0x66, true, "0x0033\t; what is this?", LabelForm::Unresolved},
      {0x68, true, "both:\t; was C0068", LabelForm::User},  // before first,L0034 in the list
      {0x10, false, "0x0008\t; what is this?", LabelForm::Unresolved},
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(namer.AppendCode(text, c.address, c.colon), c.form) << c.text;
    EXPECT_EQ(text, c.text);
  }
  std::string text;
  const LabelNamer gnu(labels, markers.data(), 4, 4, dialectGnu);
  // In the GNU dialect the unresolved text is the byte address 0x0010, not the word address.
  gnu.AppendCode(text, 0x10, false);
  EXPECT_EQ(text, "0x0010\t; what is this?");
}

TEST(NamesTest, DataLabelTexts) {
  // Data label addresses are not markers, so a null marker array is passed. "buf" wins over
  // "other" at 0x100, and "D13" is read at 0x13. "D1" names nothing, so 0x1 gets the default
  // "D0001:" with no note.
  const LargeVector<LabelDefinition> labels = Labels({"buf,D0100", "other,D0100", "short,D13", "tiny,D1"});
  const LabelNamer namer(labels, nullptr, 4, 4, dialectAtmel);
  std::string text;
  namer.AppendData(text, 0x100, true);
  EXPECT_EQ(text, "buf:\t; was D0100");
  text.clear();
  namer.AppendData(text, 0x100, false);
  EXPECT_EQ(text, "buf");
  text.clear();
  namer.AppendData(text, 0x13, false);
  EXPECT_EQ(text, "short");
  text.clear();
  namer.AppendData(text, 0x1, true);
  EXPECT_EQ(text, "D0001:");
}

TEST(NamesTest, BlockEntriesFirstInListWithinOneByte) {
  DefinitionLists lists;
  // Find returns an entry's position in CBlocksList, where the disabled entry still holds position
  // 0. It matches start addresses within one byte and does not test whether an address lies inside
  // a block, so 0x13 finds nothing even though it falls within 0x11..0x20.
  lists.CBlocksList = {"/0,0,", "0x11,0x20,second", "0x10,0x20,first", "#x,0x30,0x40,hash", "0x50"};
  const RunDefinitions definitions = ReadDefinitions(lists);
  const BlockEntryIndex blocks(definitions.blocks);
  EXPECT_EQ(blocks.Find(0x10), 1);  // 0x11 lies within one byte and comes first
  EXPECT_EQ(blocks.Find(0x0F), 2);
  EXPECT_EQ(blocks.Find(0x12), 1);
  EXPECT_EQ(blocks.Find(0x13), -1);
  EXPECT_EQ(blocks.Find(0x30), -1);  // "#x" is no number
  EXPECT_EQ(blocks.Find(0x50), -1);  // no "," at all: no field 1
  EXPECT_EQ(blocks.Find(0x00), -1);
}

}  // namespace
}  // namespace vorlix
