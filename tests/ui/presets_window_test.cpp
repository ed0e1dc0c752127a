// The definitions manager window under the offscreen platform: its
// controls, the keyboard, typing through the real line edits, and whole
// paths from typed definitions to the main window's new listing.

#include "ui/presets_window.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "common/text_file.h"
#include "qt_app.h"
#include "ui/main_form.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;
using testing::App;
using testing::WhenModalOpens;

// Sends a press and then a release straight to `target` with sendEvent, so both are handled before
// this returns. `text` defaults to empty, so keys such as Tab and Return carry no text.
void SendKey(QWidget* target, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &release);
}

// Types text key by key, as the keyboard would.
void Type(QWidget* target, const QString& text) {
  // Qt key codes for letters are the upper-case character, so 'x' goes out as key 0x58
  // (Qt::Key_X). The character itself, with its case kept, travels as the event text, and that
  // text is what the line edit inserts.
  for (const QChar c : text) SendKey(target, c.toUpper().unicode(), QString(c));
}

// Presses `button` in the next message box and returns its caption and text.
std::shared_ptr<QStringList> AnswerNextBox(QMessageBox::StandardButton button) {
  // The list is shared because the handler runs later, when the box opens inside the caller's next
  // action. The caller reads the list only after that action returns.
  auto seen = std::make_shared<QStringList>();
  WhenModalOpens([seen, button](QWidget* modal) {
    // If the modal is not a message box, the assertion fails and this handler returns without
    // pressing anything.
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    *seen << box->windowTitle() << box->text();
    box->button(button)->click();
  });
  return seen;
}

// Fails on, and closes, every modal window that opens while it lives.
class NoModalExpected {
 public:
  // Polls every 10 ms while the event loop runs. A modal that opened by mistake is reported and
  // then closed, so it cannot block the test forever.
  NoModalExpected() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        ADD_FAILURE() << "unexpected modal window: " << modal->windowTitle().toStdString();
        modal->close();
      }
    });
    timer_.start();
  }

 private:
  // Held by value, so destroying the guard destroys the timer and stops the polling.
  QTimer timer_;
};

// Members are built in declaration order. The application comes first so that widgets can exist.
// The definitions and the service come before the form that takes them, and the window comes last
// because it needs the form.
class PresetsWindowTest : public ::testing::Test {
 protected:
  // Registering the window lets the form's presets command (PresetsClick) show it, as the close
  // and run tests rely on.
  PresetsWindowTest() : app_(App()) { form_.setPresetsWindow(&window_); }
  ~PresetsWindowTest() override { window_.hide(); }

  // Looks the control up by object name anywhere under the window. A miss records a failure that
  // names the control but still returns null, so callers that dereference the result assert first.
  template <typename T = QWidget>
  T* Control(const char* name) {
    T* control = window_.findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  QLineEdit* Edit(const char* name) { return Control<QLineEdit>(name); }
  QPushButton* Button(const char* name) { return Control<QPushButton>(name); }
  // Brings a page to the front by the object name of its sheet; the Enter and Tab behaviour
  // checked below depends on the shown tab.
  void ShowTab(const char* sheet) {
    window_.VorlixtablesPageControl1->setCurrentWidget(Control(sheet));
  }

  QApplication& app_;
  EditedDefinitions definitions_;
  DisassemblyService engine_;
  MainForm form_{definitions_, engine_};
  PresetsWindow window_{form_};
};

// Checks the fixed layout: the window title, the order and captions of the seven tabs, every
// input's label, length and tab stop, the MCU drop-downs, and every tab's buttons.
TEST_F(PresetsWindowTest, TabsControlsAndCaptions) {
  EXPECT_EQ(window_.windowTitle(), "  Vorlix - Disassembler Presets Manager");
  EXPECT_FALSE(window_.isModal());
  // Equal minimum and maximum sizes mean the user cannot resize the window.
  EXPECT_EQ(window_.minimumSize(), window_.maximumSize());  // a fixed-size dialog

  const QTabWidget* pages = window_.VorlixtablesPageControl1;
  const QStringList captions = {"&Const Blocks", "&Header", "&IO Registers", "&K Consts",
                                "&Labels",       "&Quick DWs", "&Y/Z Offsets"};
  const QStringList sheets = {"VorlixtablesCBlTabSheet", "VorlixtablesHdrTabSheet", "VorlixtablesIORTabSheet",
                              "VorlixtablesIBCTabSheet", "VorlixtablesLblTabSheet", "VorlixtablesQDWTabSheet",
                              "VorlixtablesOffTabSheet"};
  // Asserted so that indexing `captions` and `sheets` in the loop below stays within both lists.
  ASSERT_EQ(pages->count(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(pages->tabText(i), captions[i]);
    EXPECT_EQ(pages->widget(i)->objectName(), sheets[i]);
  }
  // The IO Registers page, the third one, is the page shown when the window is built.
  EXPECT_EQ(pages->currentWidget()->objectName(), "VorlixtablesIORTabSheet");

  // Each input with the caption of its label, its length and whether the
  // user may type into it and reach it with the Tab key.
  struct Input {
    const char* name;
    const char* label;
    int maxLength;  // 0: not limited
    bool readOnly;
    bool tabStop;
  };
  // The byte address fields are not tab stops, so Tab moves from a word address to the next word
  // address. Read-only fields only display default and resulting names.
  const Input inputs[] = {
      {"CBlockDefEdit", "&Const Blocks List", 0, false, true},
      {"BOBwordaddrEdit", "&Begin of block (word addr)", 8, false, true},
      {"BOBbyteaddrEdit", "(byte addr)", 8, false, false},
      {"EOBwordaddrEdit", "&End of block (word addr)", 8, false, true},
      {"EOBbyteaddrEdit", "(byte addr)", 8, false, false},
      {"BlockTitleEdit", "&Title or comment (if any)", 200, false, true},
      {"FileHeaderRichEdit", "Yo&ur Disassebly's Header", 0, false, true},
      {"IORegsEdit", "IO &Registers List", 0, false, true},
      {"IORegsInputEdit1", "Default name", 0, true, true},
      {"IORegsInputEdit2", "&User defined name", 200, false, true},
      {"IORegsInputEdit3", "Name to be used", 0, true, true},
      {"MCUInputEdit1", "AVR type", 0, false, true},
      {"MCUInputEdit2", "Flash siize", 0, false, true},
      {"MCUInputEdit3", "SRAM start", 0, false, true},
      {"KonstsEdit", "K &Constants List", 0, false, true},
      {"KonstInputEdit1", "Default name", 0, true, true},
      {"KonstInputEdit2", "&User defined name", 200, false, true},
      {"KonstInputEdit3", "Name to be used", 0, true, true},
      {"LabelsEdit", "&Labels List", 0, false, true},
      {"LabelsInputEdit11", "&Vorlix's Label (L = word addresses)", 8, false, true},
      {"LabelsInputEdit22", "Yo&ur Label", 200, false, true},
      {"QuickDWsEdit", "&Quick DWs List", 0, false, true},
      {"QuickDWsInputEdit1", "&Word Address", 8, false, true},
      {"QuickDWsInputEdit2", "&Byte Address", 8, false, false},
      {"OffsetsEdit", "Y/Z &Offsets List", 0, false, true},
      {"OffsetInputEdit1", "Default name", 0, true, true},
      {"OffsetInputEdit2", "&User defined name", 200, false, true},
      {"OffsetInputEdit3", "Name to be used", 0, true, true},
  };
  // All labels are collected once; each input's label is then found as the label whose buddy it
  // is, which is the control its mnemonic focuses.
  const QList<QLabel*> labels = window_.findChildren<QLabel*>();
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    QWidget* control = Control(input.name);
    ASSERT_NE(control, nullptr);
    const auto label = std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->buddy() == control; });
    ASSERT_NE(label, labels.end());
    EXPECT_EQ((*label)->text(), input.label);
    // A control is a Tab stop exactly when its focus policy includes the TabFocus bit.
    EXPECT_EQ(bool(control->focusPolicy() & Qt::TabFocus), input.tabStop);
    // Line edits are also checked for read-only state and, when the table gives a positive limit,
    // for their length limit. Combo boxes must be non-editable, and the header editor is checked
    // only for its label and tab stop.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      EXPECT_EQ(edit->isReadOnly(), input.readOnly);
      if (input.maxLength > 0) {
        EXPECT_EQ(edit->maxLength(), input.maxLength);
      }
    } else if (auto* box = qobject_cast<QComboBox*>(control)) {
      EXPECT_FALSE(box->isEditable());  // a drop-down list, not typed into
    }
  }
  // The drop-downs must list flash sizes from 1KB to 8192KB and SRAM starts 0x60, 0x100 and 0x200
  // in exactly this order.
  QStringList sizes, starts;
  for (int i = 0; i < window_.MCUInputEdit2->count(); ++i) sizes << window_.MCUInputEdit2->itemText(i);
  for (int i = 0; i < window_.MCUInputEdit3->count(); ++i) starts << window_.MCUInputEdit3->itemText(i);
  EXPECT_EQ(sizes, (QStringList{"1KB", "2KB", "4KB", "8KB", "16KB", "32KB", "64KB", "128KB", "256KB", "512KB",
                                "1024KB", "2048KB", "4096KB", "8192KB"}));
  EXPECT_EQ(starts, (QStringList{"0x60", "0x100", "0x200"}));

  // The buttons of every tab; the shown tab's Apply is the default button.
  struct Buttons {
    // `one` and `many` are the singular and plural parts of the button object names. `add` is the
    // Add button's caption. The Header tab has no per-entry buttons, so its `one` and `add` are
    // null.
    const char* sheet;
    const char* one;
    const char* many;
    const char* add;
  };
  const Buttons tabs[] = {
      {"VorlixtablesCBlTabSheet", "CBlock", "CBlocks", "&Add / Modify"},
      {"VorlixtablesHdrTabSheet", nullptr, "Header", nullptr},
      {"VorlixtablesIORTabSheet", "IOReg", "IORegs", "&Add / Modify"},
      {"VorlixtablesIBCTabSheet", "Konst", "Konsts", "&Add / Modify"},
      {"VorlixtablesLblTabSheet", "Label", "Labels", "&Add / Modify"},
      {"VorlixtablesQDWTabSheet", "QDW", "QDWs", "&Add"},
      {"VorlixtablesOffTabSheet", "Offset", "Offsets", "&Add / Modify"},
  };
  for (const Buttons& t : tabs) {
    SCOPED_TRACE(t.sheet);
    QWidget* sheet = Control(t.sheet);
    // The comparison is order-sensitive: the per-entry buttons come first, then Save, Load, Apply
    // and Close, in the order findChildren yields them.
    std::vector<std::pair<QString, QString>> expected;
    if (t.one != nullptr) {
      expected = {{QString("Add") + t.one + "Button", t.add},
                  {QString("Disable") + t.one + "Button", "&Disable"},
                  {QString("Delete") + t.one + "Button", "Delete"}};
    }
    expected.insert(expected.end(), {{QString("Save") + t.many + "Button", "&Save list to file"},
                                     {QString("Load") + t.many + "Button", "L&oad list from file"},
                                     {QString("Apply") + t.many + "Button", "A&pply"},
                                     {QString("Close") + t.many + "Button", "Close"}});
    // Only the IO Registers tab has the extra button, and it comes last.
    if (QString(t.many) == "IORegs") expected.emplace_back("ClearMcuNamesButton", "Clear MCU names");
    std::vector<std::pair<QString, QString>> found;
    for (const QPushButton* b : sheet->findChildren<QPushButton*>()) found.emplace_back(b->objectName(), b->text());
    EXPECT_EQ(found, expected);
    // The default button follows the shown tab, so each sheet is made current before its Apply is
    // checked.
    window_.VorlixtablesPageControl1->setCurrentWidget(sheet);
    EXPECT_TRUE(sheet->findChild<QPushButton*>(QString("Apply") + t.many + "Button")->isDefault());
  }
}

// Checks where Tab and Enter move the focus on several tabs, and that Enter in the header editor
// inserts a new line instead.
TEST_F(PresetsWindowTest, TabSkipsByteFieldsAndEnterMovesTheFocusOn) {
  const NoModalExpected noModal;  // an Enter that reached Apply would open one
  definitions_.ResetAll();
  // The window is shown and activated so that focus moves and key navigation run as they would for
  // a user.
  window_.show();
  window_.activateWindow();
  struct Step {
    const char* sheet;
    const char* from;
    int key;
    const char* to;
  };
  // Tab skips the byte address fields. Enter in a field moves on to the next input, and even a
  // byte field passes the focus to the next word field. From a tab's last input, Enter lands on
  // its Add button rather than Apply.
  const Step steps[] = {
      {"VorlixtablesCBlTabSheet", "BOBwordaddrEdit", Qt::Key_Tab, "EOBwordaddrEdit"},
      {"VorlixtablesCBlTabSheet", "EOBwordaddrEdit", Qt::Key_Tab, "BlockTitleEdit"},
      {"VorlixtablesCBlTabSheet", "CBlockDefEdit", Qt::Key_Return, "BOBwordaddrEdit"},
      {"VorlixtablesCBlTabSheet", "BOBbyteaddrEdit", Qt::Key_Enter, "EOBwordaddrEdit"},
      {"VorlixtablesCBlTabSheet", "BlockTitleEdit", Qt::Key_Return, "AddCBlockButton"},
      {"VorlixtablesQDWTabSheet", "QuickDWsInputEdit1", Qt::Key_Tab, "AddQDWButton"},
      {"VorlixtablesLblTabSheet", "LabelsInputEdit11", Qt::Key_Return, "LabelsInputEdit22"},
      {"VorlixtablesIORTabSheet", "IORegsInputEdit2", Qt::Key_Return, "IORegsInputEdit3"},
      {"VorlixtablesIORTabSheet", "MCUInputEdit1", Qt::Key_Return, "MCUInputEdit2"},
      {"VorlixtablesIORTabSheet", "MCUInputEdit3", Qt::Key_Return, "AddIORegButton"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.from) + " -> " + step.to);
    ShowTab(step.sheet);
    QWidget* from = Control(step.from);
    from->setFocus();
    // Confirms the starting focus, so that a wrong result below comes from the key and not from
    // setFocus.
    ASSERT_EQ(window_.focusWidget(), from);
    SendKey(from, step.key);
    // Asserted before the object name is read, since a null focus widget would crash the
    // dereference.
    ASSERT_NE(window_.focusWidget(), nullptr);
    EXPECT_EQ(window_.focusWidget()->objectName(), step.to);
  }
  // The header editor takes Enter as a new line.
  ShowTab("VorlixtablesHdrTabSheet");
  window_.FileHeaderRichEdit->setFocus();
  Type(window_.FileHeaderRichEdit, "a");
  SendKey(window_.FileHeaderRichEdit, Qt::Key_Return);
  Type(window_.FileHeaderRichEdit, "b");
  EXPECT_EQ(window_.focusWidget(), window_.FileHeaderRichEdit);
  // Typing goes straight into the definitions as the header text, with the Return key becoming a
  // newline, and the typing marks the header as modified.
  EXPECT_EQ(definitions_.HeaderText, "a\nb");
  EXPECT_TRUE(definitions_.Modified(ListKind::Header));
}

// Types into each field and checks the field's own text, selection and caret, and the companion
// field that the typing fills in.
TEST_F(PresetsWindowTest, TypingShowsTheRulesInTheFields) {
  definitions_.ResetAll();
  struct Case {
    const char* field;
    const char* typed;
    const char* shown;
    const char* selected;  // the refused character
    int caret;
    const char* companion;
    const char* companionText;
  };
  // Worked numbers: word 0x00D0 gives byte 0x01A0 (twice as large), and end word 0x00FF gives end
  // byte 0x01FF, the last byte of that word. Byte "$1ff" is shown as "0x1ff" and gives word
  // 0x00FF, and QDW byte 0x20 gives word 0x0010. Labels and IO names are upper-cased, and a
  // refused "9" stays in its field, selected.
  const Case cases[] = {
      {"BOBwordaddrEdit", "x", "0x", "", 2, "BOBbyteaddrEdit", ""},
      {"BOBwordaddrEdit", "0x00D0", "0x00D0", "", 6, "BOBbyteaddrEdit", "0x01A0"},
      {"EOBwordaddrEdit", "0x00FF", "0x00FF", "", 6, "EOBbyteaddrEdit", "0x01FF"},
      {"EOBbyteaddrEdit", "$1ff", "0x1ff", "", 5, "EOBwordaddrEdit", "0x00FF"},
      {"QuickDWsInputEdit2", "0x20", "0x20", "", 4, "QuickDWsInputEdit1", "0x0010"},
      {"LabelsInputEdit11", "l00d0", "L00D0", "", 5, "LabelsInputEdit22", ""},
      {"IORegsInputEdit2", "portb", "PORTB", "", 5, "IORegsInputEdit3", "p00"},
      {"KonstInputEdit2", "9", "9", "9", 1, "KonstInputEdit3", "k00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " \"" + c.typed + '"');
    QLineEdit* edit = Edit(c.field);
    // Selecting everything first makes the typed text replace the field's old content instead of
    // being appended to it.
    edit->selectAll();  // what is typed replaces the field's text
    Type(edit, c.typed);
    EXPECT_EQ(edit->text(), c.shown);
    EXPECT_EQ(edit->selectedText(), c.selected);
    EXPECT_EQ(edit->cursorPosition(), c.caret);
    EXPECT_EQ(Edit(c.companion)->text(), c.companionText);
  }
  // "0xG" refuses the "G" at once; the text stays as typed.
  QLineEdit* begin = Edit("BOBbyteaddrEdit");
  begin->selectAll();
  Type(begin, "0xG");
  EXPECT_EQ(begin->text(), "0xG");
  EXPECT_EQ(begin->selectedText(), "G");
  // "PORT_B" is refused at the "_".
  QLineEdit* io = Edit("IORegsInputEdit2");
  io->selectAll();
  Type(io, "PORT_");
  EXPECT_EQ(io->selectedText(), "_");
  // The manager's copy of the field keeps the refused text as well.
  EXPECT_EQ(window_.manager().Text(InputField::IORegName), "PORT_");
}

// Adds a const block, then toggles it off and on, then checks Delete on both the default entry and
// the new one.
TEST_F(PresetsWindowTest, AddDisableEnableAndDeleteABlock) {
  definitions_.ResetAll();
  ShowTab("VorlixtablesCBlTabSheet");
  Type(Edit("BOBwordaddrEdit"), "0x00D0");
  Type(Edit("EOBwordaddrEdit"), "0x00FF");
  Type(Edit("BlockTitleEdit"), "font table");
  Button("AddCBlockButton")->click();
  auto* blocks = Control<QComboBox>("CBlockDefEdit");
  // The new block joins the default entry and becomes the current item, shown as begin byte, end
  // byte and title: 0x00D0 becomes 0x01A0, and 0x00FF becomes 0x01FF.
  ASSERT_EQ(blocks->count(), 2);
  EXPECT_EQ(blocks->currentText(), "0x01A0,0x01FF,font table");
  EXPECT_TRUE(definitions_.Modified(ListKind::CBlocks));

  // Disabling puts a "/" in front of the entry, empties the five inputs and turns the button
  // caption into "Enable". Enabling fills the inputs back in from the entry.
  QPushButton* disable = Button("DisableCBlockButton");
  disable->click();
  EXPECT_EQ(disable->text(), "Enable");
  EXPECT_EQ(blocks->currentText(), "/0x01A0,0x01FF,font table");
  for (const char* name : {"BOBwordaddrEdit", "BOBbyteaddrEdit", "EOBwordaddrEdit", "EOBbyteaddrEdit",
                           "BlockTitleEdit"}) {
    EXPECT_EQ(Edit(name)->text(), "") << name;
  }
  disable->click();
  EXPECT_EQ(disable->text(), "Disable");
  EXPECT_EQ(Edit("BOBbyteaddrEdit")->text(), "0x01A0");
  EXPECT_EQ(Edit("BlockTitleEdit")->text(), "font table");

  // Choosing the default entry in the box shows it; Delete refuses it.
  blocks->setCurrentIndex(0);
  EXPECT_EQ(disable->text(), "Enable");
  const auto seen = AnswerNextBox(QMessageBox::Ok);
  Button("DeleteCBlockButton")->click();
  EXPECT_EQ(*seen, (QStringList{"Vorlix does not allow this", "You must not shoot the pianist !"}));
  // Deleting the added block leaves only the default entry.
  blocks->setCurrentIndex(1);
  Button("DeleteCBlockButton")->click();
  EXPECT_EQ(blocks->count(), 1);
  EXPECT_EQ(blocks->currentText(), "/0,0,");
}

// Checks how the SRAM start changes the size of the IO register list, and the question asked
// before the list shrinks.
TEST_F(PresetsWindowTest, SmallerSramStartAsksBeforeTruncating) {
  definitions_.ResetAll();
  auto* io = Control<QComboBox>("IORegsEdit");
  // The counts equal the SRAM start minus 0x20: 0x60 (96) gives 64 registers, and 0x100 (256)
  // gives 224.
  ASSERT_EQ(io->count(), 64);
  window_.MCUInputEdit3->setCurrentIndex(1);
  EXPECT_EQ(io->count(), 224);
  // The new SRAM start is written into the third line of the committed MCU list at once.
  EXPECT_EQ(definitions_.committed().MCUList[2], "SRAM_START=0x100");

  // A smaller start would truncate the list, so the user is asked first. Answering No puts the
  // drop-down back to 0x100 and keeps all 224 entries.
  const auto no = AnswerNextBox(QMessageBox::No);
  window_.MCUInputEdit3->setCurrentIndex(0);
  EXPECT_EQ(*no, (QStringList{"Vorlix works a list", "You're going to truncate IO Reg list.\nReally sure you want "
                                                     "to do so?"}));
  EXPECT_EQ(window_.MCUInputEdit3->currentIndex(), 1);
  EXPECT_EQ(io->count(), 224);

  // Answering Yes truncates the list back to 64 entries and writes the smaller start into the MCU
  // list.
  const auto yes = AnswerNextBox(QMessageBox::Yes);
  window_.MCUInputEdit3->setCurrentIndex(0);
  EXPECT_EQ(yes->size(), 2);
  EXPECT_EQ(io->count(), 64);
  EXPECT_EQ(definitions_.committed().MCUList[2], "SRAM_START=0x60");
  EXPECT_FALSE(definitions_.MCUModified());  // until the IO tab commits

  // The type reaches the list at once.
  Type(window_.MCUInputEdit1, "x");
  EXPECT_EQ(definitions_.committed().MCUList[0], "AVR_TYPE=<unknown>x");
  Button("AddIORegButton")->click();
  EXPECT_TRUE(definitions_.MCUModified());
}

// Close only hides the window. Reopening it through the form's command still shows what was typed:
// word 0x40 has produced byte 0x0080, and the QDW entry is still pending.
TEST_F(PresetsWindowTest, CloseHidesTheWindowAndKeepsWhatWasTyped) {
  definitions_.ResetAll();
  form_.logic().PresetsClick();
  ASSERT_TRUE(window_.isVisible());
  ShowTab("VorlixtablesQDWTabSheet");
  Type(Edit("QuickDWsInputEdit1"), "0x40");
  Button("CloseQDWsButton")->click();
  EXPECT_FALSE(window_.isVisible());
  form_.logic().PresetsClick();
  EXPECT_TRUE(window_.isVisible());
  EXPECT_EQ(Edit("QuickDWsInputEdit2")->text(), "0x0080");
  EXPECT_TRUE(definitions_.Pending(ListKind::QuickDWs));
}

// rjmp +1, nop, ldi r16,0x55, out 0x18,r16, ldd r24,Y+5, rjmp back to 0,
// then two words of data.
const char kHex[] =
    ":1000000001C0000005E508BB8D81FACF1234567897\r\n"
    ":00000001FF\r\n";

// Before each test this fixture writes the hex file into a fresh temporary directory and loads it.
// It then checks the first listing and opens the presets window, so each test can apply
// definitions and compare the listing they produce.
class PresetsWindowRunTest : public PresetsWindowTest {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vorlix-presets-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why it gets the string's writable buffer. A
    // failure stops the test before any file is written.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    hex_ = (dir_ / "t.hex").string();
    WriteFileAtomically(hex_, kHex);
    MainWindow& logic = form_.logic();
    logic.HasPendingPath = true;
    logic.PendingPath = hex_;
    logic.DialectSwitch = "-gnu";
    // Runs the pending open right away, disassembling the file with the chosen dialect.
    logic.Timer1Timer();
    // The baseline must show the constant under its default name, so a renamed constant later
    // proves the definitions took effect.
    ASSERT_NE(form_.viewText().find("\tldi\tr16,k55"), std::string::npos) << form_.viewText();
    logic.PresetsClick();
    ASSERT_TRUE(window_.isVisible());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `apply` (a click or a key), answers the run's question about
  // saving the definitions with No, and returns the new listing.
  std::string ApplyAndList(const std::function<void()>& apply) {
    const auto seen = AnswerNextBox(QMessageBox::No);
    apply();
    EXPECT_EQ(*seen, (QStringList{"Leaving Vorlix", "Save user definitions?"}));
    return form_.viewText();
  }

  fs::path dir_;
  std::string hex_;
};

// Word addresses 6 and 7 cover bytes 0x000C to 0x000F. The listing marks both ends as word(byte)
// and shows those four bytes as .byte data instead of decoding them as instructions.
TEST_F(PresetsWindowRunTest, TypedConstBlockReachesTheListing) {
  ShowTab("VorlixtablesCBlTabSheet");
  Type(Edit("BOBwordaddrEdit"), "0x0006");
  Type(Edit("EOBwordaddrEdit"), "0x0007");
  Type(Edit("BlockTitleEdit"), "my table");
  const std::string listing = ApplyAndList([&] { Button("ApplyCBlocksButton")->click(); });
  EXPECT_NE(listing.find("; begin of const block at 0x0006(0x000C)\n; my table\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\t.byte\t0x12,0x34,0x56,0x78"), std::string::npos);
  EXPECT_NE(listing.find("; end of const block at 0x0007(0x000F)"), std::string::npos);
  EXPECT_EQ(listing.find("\tcpi\t"), std::string::npos);  // no longer code
  // Apply committed the block and put the modified flag back.
  EXPECT_EQ(Control<QComboBox>("CBlockDefEdit")->currentText(), "0x000C,0x000F,my table");
  EXPECT_TRUE(definitions_.Modified(ListKind::CBlocks));
}

TEST_F(PresetsWindowRunTest, NamesAndLabelsReachTheListing) {
  // A name typed into a positional tab, each applied from its own tab.
  struct Name {
    const char* sheet;
    const char* selection;
    int position;
    const char* field;
    const char* typed;
    const char* apply;
    const char* line;
  };
  // Each position matches an operand in the test program: IO register 0x18 in the out, constant
  // 0x55 in the ldi, and offset 5 in the ldd. "portb" is listed upper-cased, while "Count" keeps
  // its case.
  const Name names[] = {
      {"VorlixtablesIORTabSheet", "IORegsEdit", 0x18, "IORegsInputEdit2", "portb", "ApplyIORegsButton",
       "\tout\tPORTB,r16"},
      {"VorlixtablesIBCTabSheet", "KonstsEdit", 0x55, "KonstInputEdit2", "Count", "ApplyKonstsButton",
       "\tldi\tr16,Count"},
      {"VorlixtablesOffTabSheet", "OffsetsEdit", 5, "OffsetInputEdit2", "FIVE", "ApplyOffsetsButton",
       "\tldd\tr24,Y+FIVE"},
  };
  for (const Name& n : names) {
    SCOPED_TRACE(n.field);
    ShowTab(n.sheet);
    Control<QComboBox>(n.selection)->setCurrentIndex(n.position);
    Edit(n.field)->selectAll();
    Type(Edit(n.field), n.typed);
    const std::string listing = ApplyAndList([&] { Button(n.apply)->click(); });
    EXPECT_NE(listing.find(n.line), std::string::npos) << listing;
  }

  // Enter in the user label field presses the Labels tab's Apply.
  ShowTab("VorlixtablesLblTabSheet");
  Type(Edit("LabelsInputEdit11"), "L0002");
  QLineEdit* user = Edit("LabelsInputEdit22");
  Type(user, "loop_top");
  const std::string listing = ApplyAndList([&] { SendKey(user, Qt::Key_Return); });
  EXPECT_NE(listing.find("; \"loop_top\" was L0002"), std::string::npos) << listing;
  // The committed labels keep the disabled default entry first, followed by the new label.
  EXPECT_EQ(definitions_.committed().LabelsList, (EntryList{"/@0,L0000", "loop_top,L0002"}));
}

// Names register 0x3F "flags" and adds it. It then picks an MCU type from the completer, applies
// it, and finally clears the MCU names.
TEST_F(PresetsWindowRunTest, ChosenMcuNamesTheRegistersUntilClearTakesThemOut) {
  ShowTab("VorlixtablesIORTabSheet");
  auto* io = Control<QComboBox>("IORegsEdit");
  io->setCurrentIndex(0x3F);
  Edit("IORegsInputEdit2")->selectAll();
  Type(Edit("IORegsInputEdit2"), "flags");
  Button("AddIORegButton")->click();

  // Typing offers the names that contain the text; Enter in the list
  // chooses one.
  QLineEdit* type = window_.MCUInputEdit1;
  type->selectAll();
  Type(type, "TINY8");
  QAbstractItemView* popup = window_.MCUCompleter->popup();
  ASSERT_TRUE(popup->isVisible());
  QStringList offered;
  for (int row = 0; row < popup->model()->rowCount(); ++row) offered << popup->model()->index(row, 0).data().toString();
  EXPECT_TRUE(offered.contains("attiny85")) << offered.join(" ").toStdString();
  EXPECT_TRUE(offered.contains("attiny861a"));
  EXPECT_FALSE(offered.contains("atmega8"));
  popup->setCurrentIndex(popup->model()->index(static_cast<int>(offered.indexOf("attiny85")), 0));
  SendKey(popup, Qt::Key_Return);

  // Choosing a type fills in its flash size and SRAM start. The 64 IO entries then show the MCU's
  // register names, while the user's own name at 0x3F stays.
  EXPECT_EQ(type->text(), "attiny85");
  EXPECT_EQ(window_.MCUInputEdit2->currentText(), "8KB");
  EXPECT_EQ(window_.MCUInputEdit3->currentText(), "0x60");
  ASSERT_EQ(io->count(), 64);
  EXPECT_EQ(io->itemText(0x18), "PORTB");
  EXPECT_EQ(io->itemText(0x3F), "FLAGS");
  EXPECT_TRUE(definitions_.MCUPending);
  // The MCU names are still pending: the committed entry at 0x18 keeps its default disabled name
  // until Apply.
  EXPECT_EQ(definitions_.committed().IORegsList[0x18], "/p18");

  std::string listing = ApplyAndList([&] { Button("ApplyIORegsButton")->click(); });
  EXPECT_NE(listing.find("; AVR_TYPE=attiny85"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\tout\tPORTB,r16"), std::string::npos) << listing;
  EXPECT_TRUE(definitions_.MCUModified());

  // The fixed-size window has room for the button.
  QPushButton* clear = window_.ClearMcuNamesButton;
  EXPECT_TRUE(window_.rect().contains(QRect(clear->mapTo(&window_, QPoint(0, 0)), clear->size())));
  EXPECT_GE(clear->height(), clear->sizeHint().height());
  EXPECT_GE(clear->width(), clear->sizeHint().width());
  // Clear removes only the names that came from the MCU. The user name FLAGS and the chosen type
  // stay, so the next listing falls back to p18.
  clear->click();
  EXPECT_EQ(io->itemText(0x18), "/p18");
  EXPECT_EQ(io->itemText(0x3F), "FLAGS");
  EXPECT_EQ(type->text(), "attiny85");
  listing = ApplyAndList([&] { Button("ApplyIORegsButton")->click(); });
  EXPECT_NE(listing.find("\tout\tp18,r16"), std::string::npos) << listing;
}

// Checks that the header tab's Load and Save buttons run the main window's file commands, through
// the file dialog and the save question.
TEST_F(PresetsWindowRunTest, LoadAndSaveButtonsRunTheMainWindowsCommands) {
  const std::string other = (dir_ / "other.vrlx_hdr").string();
  WriteFileAtomically(other, "/# banner\r\n/#\r\n/#\r\n/# ----\r\n; first\r\n; second\r\n/eof/\r\n");
  ShowTab("VorlixtablesHdrTabSheet");
  window_.FileHeaderRichEdit->setPlainText("typed before");  // replaced by the load
  // The handler picks the other file in the file dialog and accepts it as the Open button would.
  WhenModalOpens([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(QString::fromStdString(other));
    static_cast<QDialog*>(dialog)->accept();  // the Open button
  });
  Button("LoadHeaderButton")->click();
  // Only the two "; " lines of the loaded file reach the editor. The text typed before the load is
  // gone, and the caret sits at the start with no selection.
  EXPECT_EQ(window_.FileHeaderRichEdit->toPlainText(), "; first\n; second");
  EXPECT_EQ(window_.FileHeaderRichEdit->textCursor().position(), 0);
  EXPECT_FALSE(window_.FileHeaderRichEdit->textCursor().hasSelection());
  EXPECT_TRUE(definitions_.Modified(ListKind::Header));  // from another file

  // Saving asks whether to write the header next to the hex file, with ".vrlx_hdr" appended to its
  // path. Answering Yes writes the file and clears the modified flag.
  const auto seen = AnswerNextBox(QMessageBox::Yes);
  Button("SaveHeaderButton")->click();
  EXPECT_EQ(*seen, (QStringList{"Saving Definitions File",
                                QString::fromStdString("Save Header Text as \"" + hex_ + ".vrlx_hdr\"?")}));
  EXPECT_FALSE(definitions_.Modified(ListKind::Header));
  const EntryList lines = ReadLines(hex_ + ".vrlx_hdr");
  // The saved file has at least seven lines, with the two header lines at indexes 4 and 5.
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[4], "; first");
  EXPECT_EQ(lines[5], "; second");
}

}  // namespace
}  // namespace vorlix
