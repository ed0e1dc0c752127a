// The desktop as a workbench, driven through the real window: following a
// name, back and forward, "Go to address...", the two panels, and each
// naming command, which must write its definition entry and show it in the
// listing made again.

#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <deque>

#include "qt_app.h"
#include "ui/listing_view.h"
#include "ui/main_form.h"
#include "ui/workbench_view.h"

namespace vorlix {
namespace {

using testing::App;
using testing::WhenModalOpens;

class WorkbenchTest : public ::testing::Test {
 protected:
  WorkbenchTest() : app_(App()) {}

  // The crafted image of the golden listings with its definition files,
  // opened for Atmel as a user would, answering Yes to using the files.
  void SetUp() override {
    qputenv("SOURCE_DATE_EPOCH", "1700000000");
    ASSERT_TRUE(dir_.isValid());
    for (const char* suffix : {"", ".vrlx_cbl", ".vrlx_hdr", ".vrlx_ior", ".vrlx_kon", ".vrlx_lbl", ".vrlx_off", ".vrlx_qdw"}) {
      ASSERT_TRUE(QFile::copy(QString(VORLIX_SOURCE_DIR "/tests/golden/cases/layout.hex") + suffix,
                              dir_.filePath(QString("layout.hex") + suffix)));
    }
    form_.resize(1000, 700);
    form_.show();
    bench().OutlineDock->show();
    bench().ReferencesDock->show();
    bench().askText = [this](const QString&, const QString&, const QString&) -> std::optional<QString> {
      if (answers_.empty()) return std::nullopt;
      QString answer = answers_.front();
      answers_.pop_front();
      return answer;
    };
    MainWindow& logic = form_.logic();
    logic.HexFileName = dir_.filePath("layout.hex").toStdString();
    logic.DialectSwitch = "-atmel";
    logic.FreshOpen = true;
    WhenModalOpens([](QWidget* box) { static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click(); });
    logic.OpenAndDisassemble();
    ASSERT_NE(LineOf("subroutine:\t; was L002C"), -1) << form_.viewText();
  }

  WorkbenchView& bench() { return form_.workbench(); }
  ListingView& view() { return *form_.MainEditor; }
  const EntryList& Working(ListKind kind) { return definitions_.Working(kind); }

  std::int64_t LineOf(std::string_view text) {
    for (std::int64_t line = 0; line < view().lineCount(); ++line) {
      if (LineText(line) == text) return line;
    }
    return -1;
  }
  std::string LineText(std::int64_t line) {
    return view().text().substr(static_cast<std::size_t>(view().lineStart(line)),
                                static_cast<std::size_t>(view().lineEnd(line) - view().lineStart(line)));
  }
  std::string CaretLineText() { return LineText(view().lineOf(view().caret())); }
  bool Shows(std::string_view text) { return LineOf(text) >= 0; }
  // Puts the caret on `word` in the line `text` (inside the word).
  std::int64_t CaretOn(std::string_view text, std::string_view word) {
    const std::int64_t line = LineOf(text);
    EXPECT_GE(line, 0) << text;
    if (line < 0) return -1;
    const std::int64_t at = view().lineStart(line) + static_cast<std::int64_t>(std::string(text).find(word)) + 1;
    view().select(at, at);
    return at;
  }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&view(), &event);
  }
  QTreeWidgetItem* OutlineItem(const QString& startsWith) {
    for (QTreeWidgetItemIterator it(bench().OutlineTree); *it != nullptr; ++it) {
      if ((*it)->parent() != nullptr && (*it)->text(0).startsWith(startsWith)) return *it;
    }
    return nullptr;
  }

  QApplication& app_;
  QTemporaryDir dir_;
  EditedDefinitions definitions_;
  DisassemblyService service_;
  MainForm form_{definitions_, service_};
  std::deque<QString> answers_;
};

TEST_F(WorkbenchTest, FollowGoesToDefinitionsAndBackAndForward) {
  // Enter on an operand.
  CaretOn("\trcall\tsubroutine\t; was L002C", "subroutine");
  Key(Qt::Key_Return);
  EXPECT_EQ(CaretLineText(), "subroutine:\t; was L002C");
  const std::int64_t top = view().firstVisibleLine();
  EXPECT_LE(top, view().lineOf(view().caret()));
  EXPECT_GT(top + view().visibleLines(), view().lineOf(view().caret()));

  // Ctrl+click on a default label named in a comment: its address's line.
  const std::int64_t line = LineOf("\trjmp\t_reset\t; L000B");
  view().scrollToLine(line);
  const std::int64_t at = view().lineStart(line) + 15;  // inside "L000B"
  const QPointF point(4 + view().xOfPosition(at) - view().horizontalScrollBar()->value() + 1,
                      4 + static_cast<double>(line - view().firstVisibleLine()) * view().lineHeight() + 2);
  QMouseEvent click(QEvent::MouseButtonPress, point, view().viewport()->mapToGlobal(point), Qt::LeftButton,
                    Qt::LeftButton, Qt::ControlModifier);
  QApplication::sendEvent(view().viewport(), &click);
  EXPECT_EQ(CaretLineText(), "_reset:");

  bench().GoBackAction->trigger();
  EXPECT_EQ(CaretLineText(), "\trjmp\t_reset\t; L000B");
  bench().GoBackAction->trigger();
  EXPECT_EQ(CaretLineText(), "\trcall\tsubroutine\t; was L002C");
  bench().GoForwardAction->trigger();
  EXPECT_EQ(CaretLineText(), "\trjmp\t_reset\t; L000B");
  EXPECT_EQ(bench().GoBackAction->shortcut(), QKeySequence("Alt+Left"));
  EXPECT_EQ(bench().GoForwardAction->shortcut(), QKeySequence("Alt+Right"));

  // A name with no definition goes nowhere and says so.
  CaretOn("\tmul\tr1,r2", "mul");
  Key(Qt::Key_Enter);
  EXPECT_EQ(CaretLineText(), "\tmul\tr1,r2");
  EXPECT_TRUE(form_.statusBar()->currentMessage().contains("mul"));
}

TEST_F(WorkbenchTest, GoToAddressTakesBytesOrWordsInHexOrDecimal) {
  struct Case {
    const char* typed;
    bool word;
    const char* line;
  };
  const Case cases[] = {{"0x2C", true, "subroutine:\t; was L002C"},
                        {"88", false, "subroutine:\t; was L002C"},
                        {"$10", false, "; begin of const block at 0x0008(0x0010)"},
                        {"0x0046", false, "\t.dw\t0xFFFF\t; pc=0x0023(0x0046)"}};
  for (const Case& c : cases) {
    view().select(0, 0);
    WhenModalOpens([&](QWidget* dialog) {
      dialog->findChild<QLineEdit*>("GoToAddressEdit")->setText(c.typed);
      dialog->findChild<QRadioButton*>(c.word ? "GoToWordButton" : "GoToByteButton")->setChecked(true);
      static_cast<QDialog*>(dialog)->accept();
    });
    bench().GoToAddressAction->trigger();
    const std::string shown = CaretLineText();
    // A block is reached at its label, after the notes.
    EXPECT_TRUE(shown == c.line || (std::string(c.typed) == "$10" && shown == "greeting:\t; was C0010")) << c.typed << ": " << shown;
  }
  view().select(0, 0);
  WhenModalOpens([](QWidget* dialog) {
    dialog->findChild<QLineEdit*>("GoToAddressEdit")->setText("0x9000");
    static_cast<QDialog*>(dialog)->accept();
  });
  bench().GoToAddressAction->trigger();
  EXPECT_EQ(view().caret(), 0);
  EXPECT_TRUE(form_.statusBar()->currentMessage().contains("0x9000"));
}

TEST_F(WorkbenchTest, OutlineListsAndGoesThere) {
  QTreeWidgetItem* buf = OutlineItem("buf");
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(buf->parent()->text(0), "RAM variables");
  ASSERT_NE(OutlineItem("subroutine"), nullptr);
  EXPECT_EQ(OutlineItem("subroutine")->parent()->text(0), "Functions");
  ASSERT_NE(OutlineItem("greeting"), nullptr);
  EXPECT_EQ(OutlineItem("greeting")->text(0), "greeting  (greeting)");
  EXPECT_EQ(OutlineItem("greeting")->text(1), "0x0010");

  emit bench().OutlineTree->itemClicked(OutlineItem("subroutine"), 0);
  EXPECT_EQ(CaretLineText(), "subroutine:\t; was L002C");
  bench().GoBackAction->trigger();
  EXPECT_EQ(view().lineOf(view().caret()), 0);

  // The filter keeps the entries whose name or address holds its text.
  bench().OutlineFilter->setText("SUB");
  ASSERT_NE(OutlineItem("subroutine"), nullptr);
  EXPECT_EQ(OutlineItem("buf"), nullptr);
  EXPECT_EQ(bench().OutlineTree->topLevelItemCount(), 1);
  bench().OutlineFilter->setText("0x0064");
  ASSERT_NE(OutlineItem("buf"), nullptr);
  EXPECT_EQ(OutlineItem("subroutine"), nullptr);
  bench().OutlineFilter->clear();
  EXPECT_NE(OutlineItem("subroutine"), nullptr);
}

// A failed open clears the view: the panels no longer list the listing
// that was shown before it.
TEST_F(WorkbenchTest, AFailedOpenLeavesThePanelsEmpty) {
  ASSERT_NE(OutlineItem("subroutine"), nullptr);
  CaretOn("subroutine:\t; was L002C", "subroutine");
  ASSERT_GT(bench().ReferencesTree->topLevelItemCount(), 0);
  const QString source = dir_.filePath("prog.c");
  QFile file(source);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("int main(void) { return 0; }\n");
  file.close();
  MainWindow& logic = form_.logic();
  logic.HexFileName = source.toStdString();
  logic.FreshOpen = true;
  // "Try other file?": No.
  WhenModalOpens([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::No)->click();
  });
  logic.OpenAndDisassemble();
  EXPECT_TRUE(form_.viewText().empty());
  EXPECT_EQ(bench().OutlineTree->topLevelItemCount(), 0);
  EXPECT_EQ(bench().ReferencesTree->topLevelItemCount(), 0);
}

TEST_F(WorkbenchTest, ReferencesOfTheLabelUnderTheCaret) {
  CaretOn("buf:\t; was D0064", "buf");
  QTreeWidget* tree = bench().ReferencesTree;
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->text(1), "writes");
  EXPECT_EQ(tree->topLevelItem(0)->text(2), "sts buf,r24");
  EXPECT_EQ(bench().ReferencesDock->windowTitle(), "References to buf (1)");

  CaretOn("L002A:", "L002A");
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->text(1), "jumps to");
  emit tree->itemClicked(tree->topLevelItem(0), 0);
  EXPECT_EQ(CaretLineText(), "\trjmp\tL002A");
}

// After an analysis the panel lists what the run found, on the lines that
// hold it: here a switch table, whose words the listing shows as bytes, so
// that no line of the text names the case they lead to.
TEST_F(WorkbenchTest, ReferencesFromTheRunsAnalysisIncludeCodePointers) {
  const QString hex = dir_.filePath("switch_table.hex");
  ASSERT_TRUE(QFile::copy(VORLIX_SOURCE_DIR "/tests/ui/data/switch_table.hex", hex));
  MainWindow& logic = form_.logic();
  form_.setViewModified(false);
  logic.HexFileName = hex.toStdString();
  logic.FreshOpen = true;
  logic.OpenAndDisassemble();
  EXPECT_TRUE(logic.LastRunReferences.empty()) << "a plain run has none: the text is the fallback";
  form_.setViewModified(false);
  logic.AnalyseClick();
  const std::string label = "case_0012:\t; was L0012, jumped from L0006";
  ASSERT_TRUE(Shows(label)) << form_.viewText();
  EXPECT_TRUE(ListingMap(form_.viewText(), dialectAtmel).ReferencesTo("case_0012").empty())
      << "no operand names the case";

  CaretOn(label, "case_0012");
  QTreeWidget* tree = bench().ReferencesTree;
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(bench().ReferencesDock->windowTitle(), "References to case_0012 (2)");
  struct Expected {
    const char* kind;
    const char* line;  // the start of the line a click goes to
  };
  const Expected expected[] = {{"jumps to", "\trjmp\tL000B"}, {"points to", "\t.db\t0x11,0x00,0x12,0x00,0x13,0x00"}};
  for (int i = 0; i < 2; ++i) {
    QTreeWidgetItem* item = tree->topLevelItem(i);
    EXPECT_EQ(item->text(1).toStdString(), expected[i].kind);
    emit tree->itemClicked(item, 0);
    EXPECT_EQ(CaretLineText().rfind(expected[i].line, 0), 0u) << CaretLineText();
  }
  // A label the code names keeps the lines its text names too.
  CaretOn("L000B:\t; jumped from L0006", "L000B");
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  emit tree->itemClicked(tree->topLevelItem(0), 0);
  EXPECT_EQ(CaretLineText(), "\trjmp\tL000B");
}

TEST_F(WorkbenchTest, RenameWritesAUserLabelAndUndoRedoGoThroughIt) {
  EXPECT_EQ(bench().RenameAction->shortcut(), QKeySequence("N"));
  EXPECT_FALSE(bench().UndoAction->isEnabled());
  EXPECT_FALSE(bench().RedoAction->isEnabled());
  CaretOn("L002A:", "L002A");
  const std::int64_t row = view().lineOf(view().caret()) - view().firstVisibleLine();
  answers_ = {"spin"};
  bench().RenameAction->trigger();
  EXPECT_NE(std::find(Working(ListKind::Labels).begin(), Working(ListKind::Labels).end(), "spin,L002A"),
            Working(ListKind::Labels).end());
  EXPECT_TRUE(definitions_.Modified(ListKind::Labels));
  EXPECT_TRUE(Shows("spin:\t; was L002A"));
  EXPECT_TRUE(Shows("\trjmp\tspin\t; was L002A"));
  // The place stays in sight, on the same row of the view, though the
  // head gained a line.
  EXPECT_EQ(CaretLineText(), "spin:\t; was L002A");
  EXPECT_EQ(view().lineOf(view().caret()) - view().firstVisibleLine(), row);

  // Renamed once more: the same entry takes the new name.
  answers_ = {"loop_forever"};
  bench().RenameAction->trigger();
  EXPECT_TRUE(Shows("loop_forever:\t; was L002A"));
  EXPECT_EQ(std::count_if(Working(ListKind::Labels).begin(), Working(ListKind::Labels).end(),
                          [](const std::string& e) { return e.ends_with(",L002A"); }),
            1);

  EXPECT_TRUE(bench().UndoAction->isEnabled());
  bench().UndoAction->trigger();
  EXPECT_TRUE(Shows("spin:\t; was L002A"));
  bench().UndoAction->trigger();
  EXPECT_TRUE(Shows("L002A:"));
  EXPECT_FALSE(bench().UndoAction->isEnabled());
  EXPECT_TRUE(bench().RedoAction->isEnabled());
  EXPECT_FALSE(definitions_.Modified(ListKind::Labels)) << "back to the list as loaded";
  bench().RedoAction->trigger();
  EXPECT_TRUE(Shows("spin:\t; was L002A"));
  EXPECT_TRUE(definitions_.Modified(ListKind::Labels));

  // Refused: a name taken by another label, and no name at all.
  CaretOn("spin:\t; was L002A", "spin");
  answers_ = {"subroutine"};
  bench().RenameAction->trigger();
  EXPECT_TRUE(Shows("spin:\t; was L002A"));
  EXPECT_TRUE(form_.statusBar()->currentMessage().contains("names something else"));
  answers_ = {"9lives"};
  bench().RenameAction->trigger();
  EXPECT_TRUE(Shows("spin:\t; was L002A"));

  // Save user defs writes the change as today.
  definitions_.Save(ListKind::Labels, form_.logic().LabelsFileName);
  QFile saved(dir_.filePath("layout.hex.vrlx_lbl"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(saved.readAll().contains("spin,L002A\r\n"));
}

TEST_F(WorkbenchTest, MarkAsDataThenAsCode) {
  // The six nops from byte 4 to byte 15.
  const std::int64_t first = LineOf("\trjmp\tisr\t; was L002E") + 1;
  ASSERT_EQ(LineText(first), "\tnop");
  view().select(view().lineStart(first), view().lineEnd(first + 5));
  answers_ = {"padding"};
  bench().MarkAsDataAction->trigger();
  EXPECT_NE(std::find(Working(ListKind::CBlocks).begin(), Working(ListKind::CBlocks).end(), "0x0004,0x000F,padding"),
            Working(ListKind::CBlocks).end());
  EXPECT_TRUE(Shows("; begin of const block at 0x0002(0x0004)"));
  EXPECT_TRUE(Shows("; padding"));
  EXPECT_TRUE(Shows("; end of const block at 0x0007(0x000F)"));

  // Not saved yet: Mark as code takes it away.
  CaretOn("; padding", "padding");
  bench().MarkAsCodeAction->trigger();
  EXPECT_EQ(std::find(Working(ListKind::CBlocks).begin(), Working(ListKind::CBlocks).end(), "0x0004,0x000F,padding"),
            Working(ListKind::CBlocks).end());
  EXPECT_EQ(LineText(first), "\tnop");

  // The user's block from the file is disabled, so the manager can enable it.
  CaretOn("greeting:\t; was C0010", "greeting");
  bench().MarkAsCodeAction->trigger();
  EXPECT_NE(std::find(Working(ListKind::CBlocks).begin(), Working(ListKind::CBlocks).end(), "/0x0010,0x0014,greeting"),
            Working(ListKind::CBlocks).end());
  EXPECT_FALSE(Shows("; begin of const block at 0x0008(0x0010)"));

  // Where no block is, nothing changes.
  CaretOn("\tmul\tr1,r2", "mul");
  bench().MarkAsCodeAction->trigger();
  EXPECT_TRUE(form_.statusBar()->currentMessage().startsWith("No constant block holds"));
}

TEST_F(WorkbenchTest, DataWordAndNamesOfRegistersAndConstants) {
  CaretOn("\twdr", "wdr");
  bench().DataWordAction->trigger();
  EXPECT_NE(std::find(Working(ListKind::QuickDWs).begin(), Working(ListKind::QuickDWs).end(), "0x002B"),
            Working(ListKind::QuickDWs).end());
  EXPECT_TRUE(Shows("\t.dw\t0x95A8\t; i-o-m ; pc=0x002B(0x0056)"));
  EXPECT_EQ(CaretLineText(), "\t.dw\t0x95A8\t; i-o-m ; pc=0x002B(0x0056)");

  CaretOn("\tlds\tr25,(PORTX+0x20)\t; io register", "PORTX");
  answers_ = {"portq"};  // register names are upper case
  bench().NameOperandAction->trigger();
  EXPECT_EQ(Working(ListKind::IORegs)[5], "PORTQ");
  EXPECT_TRUE(Shows("\tlds\tr25,(PORTQ+0x20)\t; io register"));

  CaretOn("\tldi\tr16,k0D", "k0D");
  answers_ = {"CR"};
  bench().NameOperandAction->trigger();
  EXPECT_EQ(Working(ListKind::Konsts)[13], "CR");
  EXPECT_TRUE(Shows("\tldi\tr16,CR"));
  EXPECT_TRUE(definitions_.Modified(ListKind::Konsts));

  // A register operand is neither.
  CaretOn("\tmul\tr1,r2", "r1");
  answers_ = {"x"};
  bench().NameOperandAction->trigger();
  EXPECT_TRUE(form_.statusBar()->currentMessage().startsWith("There is no IO register or constant"));

  // Undo goes back through both lists, the last change first.
  bench().UndoAction->trigger();
  EXPECT_TRUE(Shows("\tldi\tr16,k0D"));
  EXPECT_TRUE(Shows("\tlds\tr25,(PORTQ+0x20)\t; io register"));
}

}  // namespace
}  // namespace vorlix

namespace vorlix {
namespace {

// The panels can be hidden, and the window remembers which.
TEST(WorkbenchPanels, TheirStateIsRemembered) {
  testing::App();
  QSettings().remove(kWindowStateKey);
  EditedDefinitions definitions;
  DisassemblyService service;
  {
    MainForm form(definitions, service);
    form.show();
    EXPECT_TRUE(form.workbench().OutlineDock->isVisible());
    EXPECT_TRUE(form.workbench().ReferencesDock->isVisible());
    form.workbench().ReferencesDock->toggleViewAction()->trigger();
    EXPECT_FALSE(form.workbench().ReferencesDock->isVisible());
    form.close();
  }
  MainForm form(definitions, service);
  form.show();
  EXPECT_TRUE(form.workbench().OutlineDock->isVisible());
  EXPECT_FALSE(form.workbench().ReferencesDock->isVisible());
  EXPECT_FALSE(form.workbench().ReferencesDock->toggleViewAction()->isChecked());
}

// A long run goes off the window's thread; Cancel ends it and leaves the
// listing that was shown before, with nothing of the cancelled run in the
// lists.
TEST(LongRun, CancelLeavesThePreviousListing) {
  testing::App();
  qputenv("SOURCE_DATE_EPOCH", "1700000000");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // 1 MiB of pseudo-random words: the analysis of it takes a while.
  const QString hex = dir.filePath("big.hex");
  {
    QFile file(hex);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    std::uint32_t seed = 12345;
    QByteArray text;
    for (std::uint32_t address = 0; address < (1u << 20); address += 16) {
      if (address % 0x10000 == 0) {
        const unsigned upper = address >> 16;
        text += QString(":02000004%1%2\r\n").arg(upper, 4, 16, QChar('0')).arg((0x100 - ((6 + (upper >> 8) + (upper & 255)) & 255)) & 255, 2, 16, QChar('0')).toUpper().toLatin1();
      }
      unsigned sum = 16 + ((address >> 8) & 255) + (address & 255);
      QString line = QString(":10%1").arg(address & 0xFFFF, 4, 16, QChar('0')) + "00";
      for (int i = 0; i < 16; ++i) {
        seed = seed * 1103515245u + 12345u;
        const unsigned byte = (seed >> 16) & 255;
        line += QString("%1").arg(byte, 2, 16, QChar('0'));
        sum += byte;
      }
      line += QString("%1").arg((0x100 - (sum & 255)) & 255, 2, 16, QChar('0'));
      text += line.toUpper().toLatin1() + "\r\n";
    }
    text += ":00000001FF\r\n";
    file.write(text);
  }
  EditedDefinitions definitions;
  DisassemblyService service;
  MainForm form(definitions, service);
  form.show();
  MainWindow& logic = form.logic();
  logic.HexFileName = hex.toStdString();
  logic.DialectSwitch = "-gnu";
  logic.FreshOpen = true;
  form.LongWorkMs = 600000;  // the first listing without a progress bar
  logic.OpenAndDisassemble();
  const std::string before = form.viewText();
  ASSERT_NE(before.find("; last flash byte address = 0x0FFFFF"), std::string::npos);
  form.setViewModified(false);  // no question before the next run

  form.LongWorkMs = 0;
  bool sawProgress = false;
  WhenModalOpens([&](QWidget* modal) {
    auto* progress = qobject_cast<QProgressDialog*>(modal);
    ASSERT_NE(progress, nullptr);
    sawProgress = true;
    QPushButton* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
  });
  logic.AnalyseClick();
  EXPECT_TRUE(sawProgress);
  EXPECT_TRUE(logic.RunCancelled);
  EXPECT_TRUE(form.viewText() == before) << "the listing from before is shown";
  EXPECT_EQ(form.statusText(), "Cancelled: the listing shown is the one from before.");
  EXPECT_FALSE(definitions.Modified(ListKind::CBlocks)) << "nothing of the analysis joined the lists";
  EXPECT_FALSE(definitions.Modified(ListKind::Labels));
  EXPECT_EQ(logic.ListingFileName, hex.toStdString() + ".as") << "Save still saves the listing shown";
  EXPECT_NE(form.MainEditor->syntax(), nullptr);

  // Cancelled once the work is under way (in the analysis' loops or the
  // listing's chunks), the run ends without its listing: the one from
  // before stays. (How soon it stops is the service's test, by the bytes
  // a cancelled listing writes.)
  form.setViewModified(false);
  WhenModalOpens([&](QWidget* modal) {
    auto* progress = qobject_cast<QProgressDialog*>(modal);
    ASSERT_NE(progress, nullptr);
    QTimer::singleShot(30, progress, [progress] { progress->findChild<QPushButton*>()->click(); });
  });
  logic.AnalyseClick();
  ASSERT_TRUE(logic.RunCancelled) << "the click came after the run's end";
  EXPECT_TRUE(form.viewText() == before) << "the listing from before is shown";
  EXPECT_FALSE(definitions.Modified(ListKind::CBlocks));

  // Not cancelled, the same run shows its listing and gives its entries.
  form.setViewModified(false);
  logic.AnalyseClick();
  EXPECT_FALSE(logic.RunCancelled);
  EXPECT_NE(form.viewText(), before);
  EXPECT_TRUE(definitions.Modified(ListKind::CBlocks) || definitions.Modified(ListKind::Labels));
  // Strings, tables and notes of the analysis: every label still stands
  // where the sizes of the lines before it lead.
  const ListingMap map(form.viewText(), dialectGnu);
  EXPECT_EQ(map.SyncMismatches(), 0);
}

}  // namespace
}  // namespace vorlix
