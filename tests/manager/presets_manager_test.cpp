/*
 * Tests the PresetsManager, which turns typed field text into entries of the working definition
 * lists. It checks the static typing rules and list searches, then the manager's linked address
 * fields and its add/modify, disable/enable, delete, SRAM start, commit and apply actions. The
 * fixture resets an EditedDefinitions and builds the manager over it and over ScriptedPrompts,
 * which records questions, beeps and focus requests and answers from a queue. Typing that is
 * accepted marks the field's tab pending. AddModify turns pending input into a working entry and
 * marks the list modified. Apply stores one tab's working list into the committed lists around a
 * callback.
 */
#include "manager/presets_manager.h"

#include <gtest/gtest.h>

#include "../definitions/test_files.h"
#include "scripted_prompts.h"

namespace vorlix {

// These overloads sit in the vorlix namespace so gtest finds them by argument-dependent lookup and
// prints readable values when a comparison fails.
void PrintTo(const FieldEdit& f, std::ostream* os) {
  *os << '"' << f.text << "\" caret " << f.caret << " selection " << f.selectionStart << '+'
      << f.selectionLength << (f.beep ? " beep" : "");
}

void PrintTo(const Question& q, std::ostream* os) {
  *os << "kind " << int(q.kind) << " \"" << q.text << "\" / \"" << q.caption << "\" buttons "
      << int(q.buttons) << " icon " << int(q.icon) << " default " << int(q.defaultAnswer);
}

namespace {

using testing::DefinitionFileBytes;
using testing::ScriptedPrompts;
using testing::TempDir;

// Builds the question the manager's ordinary box is expected to ask; its default answer is Ok for
// an Ok-only box and Yes for any other button set.
Question Works(const std::string& text, ButtonSet buttons,
             MessageIcon icon = MessageIcon::None) {
  return {Question::Kind::Box, "Vorlix works a list", text, buttons, icon,
          buttons == ButtonSet::Ok ? Answer::Ok : Answer::Yes};
}

// The warning asked when an action on a default entry is refused: Ok only, with an exclamation
// icon.
Question Suspicious(const std::string& text) {
  return {Question::Kind::Box, "Vorlix is suspicious :-)", text, ButtonSet::Ok, MessageIcon::Exclamation,
          Answer::Ok};
}

class PresetsManagerTest : public ::testing::Test {
 protected:
  PresetsManagerTest() { lists.ResetAll(); }

  // The caret goes to the end of the text, as after typing it.
  void Type(InputField field, const std::string& text) {
    manager.InputChanged(field, text, static_cast<int>(text.size()));
  }
  EntryList& Working(ListKind kind) { return lists.Working(kind); }

  EditedDefinitions lists;
  ScriptedPrompts prompts;
  PresetsManager manager{lists, prompts};
};

using Rule = InputCheck (*)(std::string_view, int);

// Each case gives the value a rule returns and the field edit it asks for: the text, perhaps
// uppercased, then caret, selection start, selection length, and whether to beep.
TEST(TypingRules, AcceptOrRefuseWithCaretSelectionAndBeep) {
  struct Case {
    const char* rule;
    Rule check;
    const char* text;
    int caret;
    std::int32_t value;
    FieldEdit field;
  };
  // A lone "x" or "$" becomes "0x" quietly, with value -1 since no address is read yet; "0xG" is
  // refused with the caret at 2 and the "G" selected. Label and IO register text comes back
  // uppercased, as "portb" gives "PORTB".
  const Case cases[] = {
      {"address", ParseAddressInput, "x", 1, -1, {"0x", 2, 0, 0, false}},
      {"address", ParseAddressInput, "$", 1, -1, {"0x", 2, 0, 0, false}},
      {"address", ParseAddressInput, "0x1a0", 5, 0x1A0, {"0x1a0", 5, 0, 0, false}},
      {"address", ParseAddressInput, "0x", 2, -1, {"0x", 2, 0, 0, false}},
      {"address", ParseAddressInput, "", 0, -1, {"", 0, 0, 0, false}},
      {"address", ParseAddressInput, "0xG", 3, -1, {"0xG", 2, 2, 1, true}},
      {"address", ParseAddressInput, "G", 1, -1, {"G", 0, 0, 1, true}},
      {"address", ParseAddressInput, "G12", 0, -1, {"G12", 0, 0, 1, true}},
      {"address", ParseAddressInput, "0X", 2, -1, {"0X", 1, 1, 1, true}},
      {"name", CheckNameInput, "_count1@Z", 9, 0, {"_count1@Z", 9, 0, 0, false}},
      {"name", CheckNameInput, "", 0, 0, {"", 0, 0, 0, false}},
      {"name", CheckNameInput, "1abc", 1, -1, {"1abc", 0, 0, 1, true}},
      {"name", CheckNameInput, "ab-", 3, -1, {"ab-", 2, 2, 1, true}},
      {"ioreg", CheckIORegInput, "portb", 5, 0, {"PORTB", 5, 0, 0, false}},
      {"ioreg", CheckIORegInput, "/portb2", 7, 0, {"/PORTB2", 7, 0, 0, false}},
      {"ioreg", CheckIORegInput, "port_", 5, -1, {"port_", 4, 4, 1, true}},
      {"ioreg", CheckIORegInput, "P/", 2, -1, {"P/", 1, 1, 1, true}},
      {"ioreg", CheckIORegInput, "2P", 1, -1, {"2P", 0, 0, 1, true}},
      {"label", CheckLabelInput, "l00d0", 5, 0, {"L00D0", 5, 0, 0, false}},
      {"label", CheckLabelInput, "d", 1, 0, {"D", 1, 0, 0, false}},
      {"label", CheckLabelInput, "x", 1, -1, {"X", 0, 0, 1, true}},
      {"label", CheckLabelInput, "c00g", 4, -1, {"C00G", 3, 3, 1, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " \"" + c.text + '"');
    // Each case passes its own caret, because a refusal places the caret and selection relative to
    // the offending character.
    const InputCheck result = c.check(c.text, c.caret);
    EXPECT_EQ(result.value, c.value);
    EXPECT_EQ(result.field, c.field);
  }
}

// A disabled block never matches; a "#tag," prefix still reads; when two enabled blocks begin at
// 0x10, index 1 is returned, the first. The prefix search is case-sensitive, and "ma" finds "main"
// before the exact "ma".
TEST(ListSearch, BlocksByBeginAndEntriesByPrefix) {
  const EntryList blocks = {"/0x0010,0x0011,", "#tag,0x0010,0x0020,x", "0x10,0x12,y"};
  EXPECT_EQ(FindBlockByBegin(blocks, 0x10), 1);  // disabled entries do not read
  EXPECT_EQ(FindBlockByBegin(blocks, 0x11), -1);
  const EntryList labels = {"/@0,L0000", "main,L0013", "ma,L0001"};
  EXPECT_EQ(FindEntryByPrefix(labels, "ma"), 1);
  EXPECT_EQ(FindEntryByPrefix(labels, "Ma"), -1);
}

// A byte begin is twice the word, and a byte end is twice the word plus one: word 0x00FF gives end
// byte 0x01FF. A byte turns into a word by halving and dropping the remainder: 0x01A1 gives
// 0x00D0, and 0x12345 gives 0x91A2. Shown values use four hex digits.
TEST_F(PresetsManagerTest, AddressFieldsFollowEachOther) {
  struct Case {
    InputField typed;
    const char* text;
    InputField other;
    const char* shown;
    ListKind tab;
  };
  const Case cases[] = {
      {InputField::BOBwordaddr, "0x00D0", InputField::BOBbyteaddr, "0x01A0", ListKind::CBlocks},
      {InputField::BOBbyteaddr, "0x01A1", InputField::BOBwordaddr, "0x00D0", ListKind::CBlocks},
      {InputField::EOBwordaddr, "0x00FF", InputField::EOBbyteaddr, "0x01FF", ListKind::CBlocks},
      {InputField::EOBbyteaddr, "$1fe", InputField::EOBwordaddr, "0x00FF", ListKind::CBlocks},
      {InputField::QuickDWsWord, "x10", InputField::QuickDWsByte, "0x0020", ListKind::QuickDWs},
      {InputField::QuickDWsByte, "0x12345", InputField::QuickDWsWord, "0x91A2", ListKind::QuickDWs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Clearing pending on each pass proves that this pass's typing set it.
    lists.SetPending(c.tab, false);
    Type(c.typed, c.text);
    EXPECT_EQ(manager.Text(c.typed), c.text);
    EXPECT_EQ(manager.Text(c.other), c.shown);
    EXPECT_TRUE(lists.Pending(c.tab));
  }

  // "x" becomes "0x" quietly, a refused character beeps; neither is pending.
  lists.SetPending(ListKind::CBlocks, false);
  const std::string byteBefore = manager.Text(InputField::BOBbyteaddr);
  // The quiet "x" rewrite leaves the byte field alone and does not count as an accepted input.
  EXPECT_EQ(manager.InputChanged(InputField::BOBwordaddr, "x", 1), (FieldEdit{"0x", 2, 0, 0, false}));
  EXPECT_EQ(manager.Text(InputField::BOBwordaddr), "0x");
  EXPECT_EQ(manager.Text(InputField::BOBbyteaddr), byteBefore);
  Type(InputField::BOBwordaddr, "0xG");
  EXPECT_EQ(prompts.beeps, 1);
  EXPECT_FALSE(lists.Pending(ListKind::CBlocks));
}

TEST_F(PresetsManagerTest, NameFieldsSetPendingOnlyWhenAccepted) {
  // The returned edit and the stored field text are both uppercased, and the IO tab becomes
  // pending.
  EXPECT_EQ(manager.InputChanged(InputField::IORegName, "portb", 5).text, "PORTB");
  EXPECT_EQ(manager.Text(InputField::IORegName), "PORTB");
  EXPECT_TRUE(lists.Pending(ListKind::IORegs));

  // Names of K constants may hold "_", IO register names may not.
  EXPECT_EQ(manager.InputChanged(InputField::KonstName, "PORT_B", 5),
            (FieldEdit{"PORT_B", 5, 0, 0, false}));
  EXPECT_TRUE(lists.Pending(ListKind::Konsts));
  // Cleared so that the next assertion shows refused typing does not set pending.
  lists.SetPending(ListKind::IORegs, false);
  EXPECT_EQ(manager.InputChanged(InputField::IORegName, "PORT_", 5),
            (FieldEdit{"PORT_", 4, 4, 1, true}));
  // The refused text stays in the field; only the caret and selection move, onto the "_".
  EXPECT_EQ(manager.Text(InputField::IORegName), "PORT_");
  EXPECT_EQ(prompts.beeps, 1);
  EXPECT_FALSE(lists.Pending(ListKind::IORegs));

  // A block title accepts any text, even the separators ";" and ",".
  Type(InputField::VorlixLabel, "l1");
  Type(InputField::BlockTitle, "any text, even ; and ,");
  EXPECT_TRUE(lists.Pending(ListKind::Labels));
  EXPECT_TRUE(lists.Pending(ListKind::CBlocks));
  EXPECT_EQ(manager.Text(InputField::VorlixLabel), "L1");
}

TEST_F(PresetsManagerTest, LoadedTabsShowTheirFirstEnabledEntry) {
  TempDir dir;
  std::vector<ListKind> changed;
  manager.TabChanged = [&](ListKind kind) { changed.push_back(kind); };
  const std::string file =
      dir.Write("c", DefinitionFileBytes({"#tag,0x0068,0x0073,table, with comma", "/0x0001,0x0002,"}));
  // The loaded list comes back with the default entry first and is ordered by begin address, so
  // the tagged block that the file gives first ends up last.
  lists.Load(ListKind::CBlocks, file, file);
  EXPECT_EQ(lists.Working(ListKind::CBlocks),
            (EntryList{"/0,0,", "/0x0001,0x0002,", "#tag,0x0068,0x0073,table, with comma"}));
  EXPECT_EQ(lists.Position(ListKind::CBlocks), 2);
  EXPECT_EQ(manager.Text(InputField::BOBbyteaddr), "0x0068");
  // Byte 0x0068 halves to word 0x0034, and end byte 0x0073 to word 0x0039; the title keeps the
  // comma after the third field.
  EXPECT_EQ(manager.Text(InputField::BOBwordaddr), "0x0034");
  EXPECT_EQ(manager.Text(InputField::EOBbyteaddr), "0x0073");
  EXPECT_EQ(manager.Text(InputField::EOBwordaddr), "0x0039");
  EXPECT_EQ(manager.Text(InputField::BlockTitle), "table, with comma");
  EXPECT_EQ(manager.DisableCaption(ListKind::CBlocks), "Disable");
  EXPECT_EQ(changed, std::vector<ListKind>{ListKind::CBlocks});

  Working(ListKind::Konsts)[0x1F] = "COUNT";
  manager.Show(ListKind::Konsts, 0x1F);
  // The default name is the tab's letter plus the position in two hex digits: 0x1F gives "k1F".
  EXPECT_EQ(manager.DefaultName(ListKind::Konsts), "k1F");
  EXPECT_EQ(manager.Text(InputField::KonstName), "COUNT");
  EXPECT_EQ(manager.NameToBeUsed(ListKind::Konsts), "COUNT");
  manager.Show(ListKind::IORegs, 0x3F);
  EXPECT_EQ(manager.Text(InputField::IORegName), "/p3F");
  // A disabled default is used without its '/', so "/p3F" gives "p3F".
  EXPECT_EQ(manager.NameToBeUsed(ListKind::IORegs), "p3F");
  EXPECT_EQ(manager.DisableCaption(ListKind::IORegs), "Enable");
  // Reset lists hold 64 IO positions, so position 64 is ignored rather than clamped.
  manager.Show(ListKind::IORegs, 64);  // no such position: nothing changes
  EXPECT_EQ(lists.Position(ListKind::IORegs), 0x3F);

  // Quick DWs take a position beyond the last as the last.
  Working(ListKind::QuickDWs).push_back("0x00D0");
  // Position 9 is clamped to the last entry, 1, which shows word 0x00D0 as byte 0x01A0.
  manager.Show(ListKind::QuickDWs, 9);
  EXPECT_EQ(lists.Position(ListKind::QuickDWs), 1);
  EXPECT_EQ(manager.Text(InputField::QuickDWsByte), "0x01A0");
}

// Yes replaces the block that has the same begin, No adds the new block after it, and Cancel
// changes nothing and keeps the input pending. Word 0xD0 gives begin byte 0x01A0, and end word
// 0x100 gives end byte 0x0201.
TEST_F(PresetsManagerTest, ConstBlockWithAUsedBeginAsksThreeWays) {
  const std::string font = "0x01A0,0x01FF,font table";
  const Question question = Works("Start address already used. Modify block? (\"No\" adds new block)",
                                ButtonSet::YesNoCancel);
  struct Case {
    Answer answer;
    EntryList expected;
    bool modified;
  };
  const Case cases[] = {
      {Answer::Yes, {"/0,0,", "0x01A0,0x0201,more"}, true},
      {Answer::No, {"/0,0,", "0x01A0,0x01FF,font table", "0x01A0,0x0201,more"}, true},
      {Answer::Cancel, {"/0,0,", "0x01A0,0x01FF,font table"}, false},
  };
  for (const Case& c : cases) {
    // Each case starts from fresh lists and an empty question record, so exactly one question is
    // expected.
    lists.ResetAll();
    prompts.asked.clear();
    Working(ListKind::CBlocks).push_back(font);
    Type(InputField::BOBwordaddr, "0xD0");
    Type(InputField::EOBwordaddr, "0x100");
    Type(InputField::BlockTitle, "more");
    prompts.answers = {c.answer};
    manager.AddModify(ListKind::CBlocks);
    EXPECT_EQ(prompts.asked, std::vector<Question>{question});
    EXPECT_EQ(Working(ListKind::CBlocks), c.expected);
    EXPECT_EQ(lists.Modified(ListKind::CBlocks), c.modified);
    EXPECT_EQ(lists.Pending(ListKind::CBlocks), c.answer == Answer::Cancel);
    EXPECT_EQ(lists.committed().CBlocksList, EntryList{"/0,0,"});  // working copy only
  }
}

TEST_F(PresetsManagerTest, ConstBlockAddsInSortedPlaceOrWaitsForABegin) {
  Working(ListKind::CBlocks).push_back("0x0300,0x0301,");
  Type(InputField::BOBbyteaddr, "0x0100");
  Type(InputField::EOBbyteaddr, "");
  manager.AddModify(ListKind::CBlocks);
  // An empty end reads as -1: a block that readers ignore.
  EXPECT_EQ(Working(ListKind::CBlocks), (EntryList{"/0,0,", "0x0100,0xFFFFFFFF,", "0x0300,0x0301,"}));
  EXPECT_EQ(lists.Position(ListKind::CBlocks), 1);
  EXPECT_FALSE(lists.Pending(ListKind::CBlocks));

  lists.SetModified(ListKind::CBlocks, false);
  // "0x" reads as no begin, so AddModify adds nothing, keeps the tab pending and leaves the
  // modified flag cleared.
  Type(InputField::BOBbyteaddr, "0x");
  Type(InputField::BlockTitle, "t");
  manager.AddModify(ListKind::CBlocks);
  EXPECT_EQ(Working(ListKind::CBlocks).size(), 3u);
  EXPECT_TRUE(lists.Pending(ListKind::CBlocks));
  EXPECT_FALSE(lists.Modified(ListKind::CBlocks));
}

TEST_F(PresetsManagerTest, LabelsAskWhenAnEntryBeginsWithTheName) {
  Working(ListKind::Labels).push_back("main,L0013");
  Type(InputField::UserLabel, "ma");
  Type(InputField::VorlixLabel, "l0020");

  prompts.answers = {Answer::No};
  // "ma" matches "main,L0013" by prefix. Answering No changes nothing and shows the entry that was
  // found.
  manager.AddModify(ListKind::Labels);
  EXPECT_EQ(prompts.asked, std::vector<Question>{Works("Label already exists. Modify it?", ButtonSet::YesNo)});
  EXPECT_EQ(Working(ListKind::Labels), (EntryList{"/@0,L0000", "main,L0013"}));
  EXPECT_FALSE(lists.Modified(ListKind::Labels));
  EXPECT_EQ(manager.Text(InputField::UserLabel), "main");  // the entry found is shown

  Type(InputField::UserLabel, "ma");
  Type(InputField::VorlixLabel, "L0020");
  prompts.answers = {Answer::Yes};
  manager.AddModify(ListKind::Labels);
  // Yes replaces the found entry's name and address alike.
  EXPECT_EQ(Working(ListKind::Labels), (EntryList{"/@0,L0000", "ma,L0020"}));
  EXPECT_TRUE(lists.Modified(ListKind::Labels));

  // No name: a message; a label that names no address: a beep.
  prompts.asked.clear();
  Type(InputField::UserLabel, "");
  manager.AddModify(ListKind::Labels);
  EXPECT_EQ(prompts.asked, std::vector<Question>{Works("Please give label a name.", ButtonSet::Ok,
                                                     MessageIcon::Exclamation)});
  Type(InputField::UserLabel, "start");
  // "L12" names no address, so the add beeps instead of asking, and the input stays pending.
  Type(InputField::VorlixLabel, "L12");
  manager.AddModify(ListKind::Labels);
  EXPECT_EQ(prompts.beeps, 1);
  EXPECT_EQ(Working(ListKind::Labels).size(), 2u);
  EXPECT_TRUE(lists.Pending(ListKind::Labels));

  Type(InputField::VorlixLabel, "c0100");
  manager.AddModify(ListKind::Labels);
  // The label text is uppercased to C0100, and a successful add clears pending.
  EXPECT_EQ(Working(ListKind::Labels), (EntryList{"/@0,L0000", "ma,L0020", "start,C0100"}));
  EXPECT_FALSE(lists.Pending(ListKind::Labels));
}

TEST_F(PresetsManagerTest, QuickDWAlreadyPresentStillMarksTheListModified) {
  // The existing entry is matched by value despite its lowercase spelling: byte 0x1A0 is word
  // 0x00D0, so nothing is added, yet the list counts as modified.
  Working(ListKind::QuickDWs).push_back("0x00d0");  // a hand-edited file's spelling
  Type(InputField::QuickDWsByte, "0x1A0");
  manager.AddModify(ListKind::QuickDWs);
  EXPECT_EQ(Working(ListKind::QuickDWs), (EntryList{"/0", "0x00d0"}));
  EXPECT_TRUE(lists.Modified(ListKind::QuickDWs));
  EXPECT_FALSE(lists.Pending(ListKind::QuickDWs));
  EXPECT_EQ(lists.Position(ListKind::QuickDWs), 1);

  Type(InputField::QuickDWsWord, "0x0C");
  manager.AddModify(ListKind::QuickDWs);
  // The new word is stored as "0x000C" and sorted before 0x00d0, so it becomes position 1.
  EXPECT_EQ(Working(ListKind::QuickDWs), (EntryList{"/0", "0x000C", "0x00d0"}));
  EXPECT_EQ(lists.Position(ListKind::QuickDWs), 1);
}

TEST_F(PresetsManagerTest, DisableAndEnableABlock) {
  Working(ListKind::CBlocks).push_back("0x01A0,0x01FF,font table");
  manager.Show(ListKind::CBlocks, 1);
  manager.DisableEnable(ListKind::CBlocks);
  // Disabling prefixes '/', empties every block field and flips the caption to Enable.
  EXPECT_EQ(Working(ListKind::CBlocks)[1], "/0x01A0,0x01FF,font table");
  EXPECT_EQ(manager.DisableCaption(ListKind::CBlocks), "Enable");
  for (InputField f : {InputField::BOBwordaddr, InputField::BOBbyteaddr, InputField::EOBwordaddr,
                       InputField::EOBbyteaddr, InputField::BlockTitle}) {
    EXPECT_EQ(manager.Text(f), "");
  }
  EXPECT_TRUE(lists.Modified(ListKind::CBlocks));

  manager.DisableEnable(ListKind::CBlocks);
  EXPECT_EQ(Working(ListKind::CBlocks)[1], "0x01A0,0x01FF,font table");
  EXPECT_EQ(manager.DisableCaption(ListKind::CBlocks), "Disable");
  // Enabling shows the block again: end byte 0x01FF as word 0x00FF.
  EXPECT_EQ(manager.Text(InputField::EOBwordaddr), "0x00FF");

  // The default entry: a word of protest and no change.
  manager.Show(ListKind::CBlocks, 0);
  manager.DisableEnable(ListKind::CBlocks);
  EXPECT_EQ(prompts.asked, std::vector<Question>{Suspicious("You cannot enable default entry.")});
  EXPECT_EQ(Working(ListKind::CBlocks)[0], "/0,0,");
}

TEST_F(PresetsManagerTest, DisableOnPositionalListsTogglesUserNamesOnly) {
  // Offsets are positional, so disabling toggles a '/' on the user's name in place; while it is
  // disabled, the default o02 is the name used.
  Working(ListKind::Offsets)[2] = "IDX";
  manager.Show(ListKind::Offsets, 2);
  manager.DisableEnable(ListKind::Offsets);
  EXPECT_EQ(Working(ListKind::Offsets)[2], "/IDX");
  EXPECT_EQ(manager.NameToBeUsed(ListKind::Offsets), "o02");
  manager.DisableEnable(ListKind::Offsets);
  EXPECT_EQ(Working(ListKind::Offsets)[2], "IDX");

  manager.Show(ListKind::Offsets, 3);
  // Position 3 still holds its default, so the action is refused with a message and the entry
  // stays as it was.
  manager.DisableEnable(ListKind::Offsets);
  EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"Default definition may not react."});
  EXPECT_EQ(Working(ListKind::Offsets)[3], "/o03");
}

TEST_F(PresetsManagerTest, DeletePutsBackDefaultsAndProtectsThem) {
  Working(ListKind::Konsts)[0x1F] = "COUNT";
  manager.Show(ListKind::Konsts, 0x1F);
  // Delete on a positional list puts back the disabled default; a second Delete finds that default
  // and refuses.
  manager.Delete(ListKind::Konsts);
  EXPECT_EQ(Working(ListKind::Konsts)[0x1F], "/k1F");
  EXPECT_EQ(manager.Text(InputField::KonstName), "/k1F");
  EXPECT_TRUE(lists.Modified(ListKind::Konsts));
  manager.Delete(ListKind::Konsts);
  EXPECT_EQ(prompts.asked, std::vector<Question>{Suspicious("Default definition may not react.")});

  // IO positions above 64 get the default of the current SRAM start.
  manager.SramStartChanged(2);
  Working(ListKind::IORegs)[100] = "UDR";
  manager.Show(ListKind::IORegs, 100);
  manager.Delete(ListKind::IORegs);
  // Position 100 is data address 100 + 0x20 = 0x84, which forms its default name.
  EXPECT_EQ(Working(ListKind::IORegs)[100], "/p084");

  // Sorted lists: the default is not allowed to go; deleting the last entry
  // shows the one before it.
  prompts.asked.clear();
  Working(ListKind::Labels).push_back("main,L0013");
  manager.Show(ListKind::Labels, 0);
  // The default label entry may not be deleted; an error box asks Ok only.
  manager.Delete(ListKind::Labels);
  const Question notAllowed = {Question::Kind::Box, "Vorlix does not allow this",
                             "You must not shoot the pianist !", ButtonSet::Ok, MessageIcon::Error, Answer::Ok};
  EXPECT_EQ(prompts.asked, std::vector<Question>{notAllowed});
  manager.Show(ListKind::Labels, 1);
  // Deleting the last entry moves to the one before it, here the disabled default, so the caption
  // reads Enable.
  manager.Delete(ListKind::Labels);
  EXPECT_EQ(Working(ListKind::Labels), EntryList{"/@0,L0000"});
  EXPECT_EQ(lists.Position(ListKind::Labels), 0);
  EXPECT_EQ(manager.DisableCaption(ListKind::Labels), "Enable");
}

TEST_F(PresetsManagerTest, PositionalAddReplacesDefaultsAndAsksBeforeUserNames) {
  manager.Show(ListKind::IORegs, 0x18);
  Type(InputField::IORegName, "portb");
  // A position holding a default is replaced without a question.
  manager.AddModify(ListKind::IORegs);
  EXPECT_TRUE(prompts.asked.empty());
  EXPECT_EQ(Working(ListKind::IORegs)[0x18], "PORTB");
  EXPECT_TRUE(lists.Modified(ListKind::IORegs));
  EXPECT_FALSE(lists.Pending(ListKind::IORegs));

  Type(InputField::IORegName, "PORTX");
  prompts.answers = {Answer::No};
  // A user name is replaced only after a Yes; No shows the stored name again.
  manager.AddModify(ListKind::IORegs);
  EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"IO Reg already user defined. Modify?"});
  EXPECT_EQ(Working(ListKind::IORegs)[0x18], "PORTB");
  EXPECT_EQ(manager.Text(InputField::IORegName), "PORTB");  // shown again

  // K Consts without a name: message, focus, input stays pending.
  prompts.asked.clear();
  manager.Show(ListKind::Konsts, 1);
  Type(InputField::KonstName, "");
  // An empty K const name gives a message and focus on the name input, and the input stays
  // pending.
  manager.AddModify(ListKind::Konsts);
  EXPECT_EQ(prompts.asked, std::vector<Question>{Works("Please give an K const name.", ButtonSet::Ok,
                                                     MessageIcon::Exclamation)});
  EXPECT_EQ(prompts.focused, std::vector<ManagerInput>{ManagerInput::KonstName});
  EXPECT_TRUE(lists.Pending(ListKind::Konsts));
}

TEST_F(PresetsManagerTest, IOAddWithoutANameStillCommitsTheMcuInputs) {
  // Changing the type marks the MCU inputs pending; AddModify on the IO tab with no IO input
  // commits them without touching the IO list.
  manager.TypeInputChanged("ATmega8");
  manager.AddModify(ListKind::IORegs);
  EXPECT_TRUE(prompts.asked.empty());
  EXPECT_EQ(lists.Working(ListKind::IORegs), lists.committed().IORegsList);
  EXPECT_FALSE(lists.Modified(ListKind::IORegs));
  EXPECT_TRUE(lists.MCUModified());
  EXPECT_FALSE(lists.MCUPending);
  EXPECT_EQ(lists.committed().MCUList[0], "AVR_TYPE=ATmega8");

  // An emptied name field with the IO mark set: message, mark cleared.
  Type(InputField::IORegName, "");
  manager.AddModify(ListKind::IORegs);
  EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"Please give an IO reg name."});
  EXPECT_FALSE(lists.Pending(ListKind::IORegs));
}

TEST_F(PresetsManagerTest, SramStartTruncationNeedsAYes) {
  const Question question = Works("You're going to truncate IO Reg list.\r\nReally sure you want to do so?",
                                ButtonSet::YesNo);
  // Position 1 grows the committed IO list to 224 entries, and growing asks nothing.
  manager.SramStartChanged(1);
  EXPECT_TRUE(prompts.asked.empty());
  EXPECT_EQ(lists.committed().IORegsList.size(), 224u);

  prompts.answers = {Answer::No, Answer::Yes};
  // Position 0 would shrink the list to 64, so it asks; with No, the position and the list stay as
  // they were.
  manager.SramStartChanged(0);
  EXPECT_EQ(prompts.asked, std::vector<Question>{question});
  EXPECT_EQ(lists.SramStartPosition(), 1);
  EXPECT_EQ(lists.committed().IORegsList.size(), 224u);

  // The queued Yes lets the same choice go through, truncating to 64 and writing the matching SRAM
  // start.
  manager.SramStartChanged(0);
  EXPECT_EQ(lists.committed().IORegsList.size(), 64u);
  EXPECT_EQ(lists.committed().MCUList[2], "SRAM_START=0x60");

  // -1 means no item is selected: no question and no change.
  manager.SramStartChanged(-1);  // no item selected: nothing at all
  EXPECT_EQ(prompts.asked.size(), 2u);
  EXPECT_EQ(lists.SramStartPosition(), 0);
}

TEST_F(PresetsManagerTest, CommitRunsPendingTabsInTheirOrder) {
  Working(ListKind::CBlocks).push_back("0x0010,0x0011,");
  Working(ListKind::Labels).push_back("main,L0013");
  Working(ListKind::Konsts)[1] = "ONE";
  manager.Show(ListKind::Konsts, 1);
  Type(InputField::KonstName, "UNO");
  Type(InputField::UserLabel, "main");
  Type(InputField::VorlixLabel, "L0014");
  // Byte 0x10 equals the begin of the existing block, which raises the block question.
  Type(InputField::BOBbyteaddr, "0x10");
  prompts.answers = {Answer::Yes, Answer::Yes, Answer::Yes};
  // Pending tabs run in a fixed order, block, label, then K const, as the questions below show;
  // each one takes a Yes from the queue.
  manager.CommitPendingInputs();
  EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{
                                 "Start address already used. Modify block? (\"No\" adds new block)",
                                 "Label already exists. Modify it?",
                                 "K const already user defined. Modify it?"}));
  EXPECT_EQ(Working(ListKind::Konsts)[1], "UNO");
  for (ListKind kind : kAllListKinds) EXPECT_FALSE(lists.Pending(kind));
}

TEST_F(PresetsManagerTest, ApplyStoresOnlyItsOwnTabAndForcesTheFlagForTheRun) {
  Working(ListKind::Labels).push_back("main,L0013");
  manager.Show(ListKind::Konsts, 3);
  Type(InputField::KonstName, "THREE");
  int runs = 0;
  // Apply first turns the pending K const input into its working entry, yet stores only the Labels
  // list, and the Labels flag is forced on for the callback.
  manager.Apply(ListKind::Labels, [&] {
    ++runs;
    EXPECT_TRUE(lists.Modified(ListKind::Labels));
    EXPECT_EQ(lists.committed().LabelsList, (EntryList{"/@0,L0000", "main,L0013"}));
    EXPECT_EQ(lists.Working(ListKind::Konsts)[3], "THREE");
    EXPECT_EQ(lists.committed().KonstsList[3], "/k03");
  });
  EXPECT_EQ(runs, 1);
  // The flag is put back to what it was before the run.
  EXPECT_FALSE(lists.Modified(ListKind::Labels));  // put back
  EXPECT_TRUE(lists.Modified(ListKind::Konsts));

  // A save during the run keeps the flag cleared.
  lists.SetModified(ListKind::Konsts, true);
  // A callback that clears the flag, as a save would, leaves it cleared.
  manager.Apply(ListKind::Konsts, [&] { lists.SetModified(ListKind::Konsts, false); });
  EXPECT_FALSE(lists.Modified(ListKind::Konsts));
  EXPECT_EQ(lists.committed().KonstsList[3], "THREE");

  // The header stores its trimmed text; IO rebuilds and shows position 0.
  manager.HeaderTextChanged("; hello  \n\n");
  manager.Apply(ListKind::Header, [] {});
  // Trailing spaces and blank lines are trimmed off the header before it is stored.
  EXPECT_EQ(lists.committed().HeaderList, EntryList{"; hello"});
  EXPECT_TRUE(lists.Modified(ListKind::Header));
  manager.Show(ListKind::IORegs, 9);
  // A null callback is accepted; applying IO rebuilds the list and moves to position 0.
  manager.Apply(ListKind::IORegs, nullptr);
  EXPECT_EQ(lists.Position(ListKind::IORegs), 0);
  EXPECT_EQ(manager.DefaultName(ListKind::IORegs), "p00");
}

}  // namespace
}  // namespace vorlix
