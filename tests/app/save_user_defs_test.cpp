// Save user defs after editing every list through the definitions
// manager's logic writes files that load back to the very same lists.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "app/main_window.h"
#include "common/text_file.h"
#include "manager/presets_manager.h"
#include "scripted_desktop.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedDesktop;

// The manager must not ask anything here.
class SilentPrompts : public ManagerPrompts {
 public:
  // Any question fails the test; Cancel is returned so the manager can go on after the failure is
  // recorded.
  Answer Ask(const Question& question) override {
    ADD_FAILURE() << "unexpected question: " << question.text;
    return Answer::Cancel;
  }
  // A beep counts as a failure too, since none of these edits should be refused.
  void Beep() override { ADD_FAILURE() << "unexpected beep"; }
  // Focus changes are expected and ignored.
  void Focus(ManagerInput) override {}
};

// Edits every list through PresetsManager and the main window, saves them all with every question
// answered Yes, then loads each file into a fresh EditedDefinitions and compares the lists.
TEST(SaveUserDefs, EveryEditedListLoadsBackTheSame) {
  // mkdtemp fills in the trailing XXXXXX in place, so the string must stay writable; afterwards it
  // holds the name of the created directory.
  std::string pattern = (fs::temp_directory_path() / "vorlix-defs-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const std::string hex = (dir / "t.hex").string();
  // A minimal hex file, one data record and an end record, so the window has an input to list and
  // the definition files get a base name.
  WriteFileAtomically(hex, ":0400000001C0000039\r\n:00000001FF\r\n");

  ScriptedDesktop desktop;
  EditedDefinitions lists;
  DisassemblyService engine;
  MainWindow window(desktop, lists, engine);
  SilentPrompts prompts;
  PresetsManager manager(lists, prompts);
  window.FormCreate({(dir / "vorlix").string(), "-gnu", hex});
  // The listing is made only once the timer handler runs, and the ASSERT stops the test if no
  // listing name was set.
  window.Timer1Timer();
  ASSERT_FALSE(window.ListingFileName.empty());

  // Passes the text to the manager with its length as the third argument.
  const auto type = [&](InputField field, const std::string& text) {
    manager.InputChanged(field, text, static_cast<int>(text.size()));
  };
  type(InputField::BOBwordaddr, "0x00D0");
  type(InputField::EOBwordaddr, "0x00FF");
  type(InputField::BlockTitle, "font table, 8 x 8");
  // AddModify takes the fields typed since the last add, so the second block below keeps the title
  // typed for the first, as the expected block list shows.
  manager.AddModify(ListKind::CBlocks);
  type(InputField::BOBwordaddr, "0x0200");
  type(InputField::EOBwordaddr, "0x0201");
  manager.AddModify(ListKind::CBlocks);
  // The typed block addresses are word addresses: 0x00D0..0x00FF are saved as 0x01A0..0x01FF, and
  // 0x0200..0x0201 as 0x0400..0x0403, since 2 * 0x0201 + 1 = 0x0403.
  manager.DisableEnable(ListKind::CBlocks);  // a disabled block is kept too
  type(InputField::QuickDWsWord, "0x0040");
  manager.AddModify(ListKind::QuickDWs);
  type(InputField::VorlixLabel, "L0013");
  type(InputField::UserLabel, "main");
  manager.AddModify(ListKind::Labels);
  manager.HeaderTextChanged("; my header  \n\n.include \"m8def.inc\"\n\n");

  // A larger SRAM start first, so that the IO list grows to 480 entries.
  manager.TypeInputChanged("ATmega128");
  // The expected MCU list shows these choices end as FLASH_SIZE=128KB and SRAM_START=0x200.
  manager.FlashSizeChanged(7);
  manager.SramStartChanged(1);
  manager.SramStartChanged(2);
  // Show selects the entry at that index, and the following AddModify replaces it.
  manager.Show(ListKind::IORegs, 0x18);
  // Typed in lower case, it loads back as PORTB.
  type(InputField::IORegName, "portb");
  manager.AddModify(ListKind::IORegs);
  // Index 0x1C0 exists only because the list has grown to 480 entries.
  manager.Show(ListKind::IORegs, 0x1C0);
  type(InputField::IORegName, "UDR1");
  manager.AddModify(ListKind::IORegs);
  manager.Show(ListKind::Konsts, 0x55);
  type(InputField::KonstName, "Count");
  manager.AddModify(ListKind::Konsts);
  // The disabled constant loads back with a leading "/".
  manager.DisableEnable(ListKind::Konsts);
  manager.Show(ListKind::Offsets, 5);
  type(InputField::OffsetName, "FIVE");
  manager.AddModify(ListKind::Offsets);

  // Every kind must be dirty before the save, or the check afterwards would prove nothing.
  for (const ListKind kind : kAllListKinds) ASSERT_TRUE(lists.NeedsSave(kind)) << ListExtension(kind);
  // The save must ask exactly seven questions, each answered Yes.
  desktop.answers.assign(7, Answer::Yes);
  window.SaveDefinesClick();
  EXPECT_EQ(desktop.questions.size(), 7u);
  for (const ListKind kind : kAllListKinds) EXPECT_FALSE(lists.NeedsSave(kind)) << ListExtension(kind);

  EditedDefinitions again;
  for (const ListKind kind : kAllListKinds) {
    // Each file name is the hex file's path, a dot and the kind's extension.
    const std::string file = hex + "." + std::string(ListExtension(kind));
    // Load returning true counts as a failure here.
    EXPECT_FALSE(again.Load(kind, file, file)) << file;
  }
  const DefinitionLists& saved = lists.committed();
  const DefinitionLists& loaded = again.committed();
  // A disabled entry keeps its place until a load sorts the list again.
  const auto sorted = [](EntryList list) {
    SortEntries(list);
    return list;
  };
  // Only these three lists are compared sorted; the other lists keep their order through a load.
  EXPECT_EQ(loaded.CBlocksList, sorted(saved.CBlocksList));
  EXPECT_EQ(loaded.QuickDWsList, sorted(saved.QuickDWsList));
  EXPECT_EQ(loaded.LabelsList, sorted(saved.LabelsList));
  EXPECT_EQ(loaded.HeaderList, saved.HeaderList);
  EXPECT_EQ(loaded.IORegsList, saved.IORegsList);
  EXPECT_EQ(loaded.MCUList, saved.MCUList);
  EXPECT_EQ(loaded.KonstsList, saved.KonstsList);
  EXPECT_EQ(loaded.OffsetsList, saved.OffsetsList);

  // What was typed is really there.
  EXPECT_EQ(loaded.CBlocksList,
            (EntryList{"/0,0,", "/0x0400,0x0403,font table, 8 x 8", "0x01A0,0x01FF,font table, 8 x 8"}));
  EXPECT_EQ(loaded.QuickDWsList, (EntryList{"/0", "0x0040"}));
  EXPECT_EQ(loaded.LabelsList, (EntryList{"/@0,L0000", "main,L0013"}));
  // Trailing blanks and trailing empty lines are dropped, while the inner empty line is kept.
  EXPECT_EQ(loaded.HeaderList, (EntryList{"; my header", "", ".include \"m8def.inc\""}));
  EXPECT_EQ(loaded.MCUList, (EntryList{"AVR_TYPE=ATmega128", "FLASH_SIZE=128KB", "SRAM_START=0x200"}));
  ASSERT_EQ(loaded.IORegsList.size(), 480u);
  EXPECT_EQ(loaded.IORegsList[0x18], "PORTB");
  EXPECT_EQ(loaded.IORegsList[0x1C0], "UDR1");
  // The last entry holds the default name for address 479 + 32 = 0x1FF, the same offset of 32
  // above entry 63 that the IO registers file built in the CLI tests uses.
  EXPECT_EQ(loaded.IORegsList[479], "/p1FF");
  EXPECT_EQ(loaded.KonstsList[0x55], "/Count");
  EXPECT_EQ(loaded.OffsetsList[5], "FIVE");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vorlix
