// The Qt views under the offscreen platform: menus, the listing view, the
// message boxes and dialogs behind the Desktop seam, drops, and the help
// documents' rich text.

#include "ui/main_form.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "ui/about_form.h"
#include "ui/dialog_filter.h"
#include "ui/find_dialog.h"
#include "ui/help_form.h"
#include "ui/listing_font.h"
#include "ui/listing_view.h"
#include "ui/recent_files.h"
#include "ui/rich_text_view.h"
#include "ui/window_geometry.h"
#include "qt_app.h"

namespace vorlix {
namespace {

using testing::App;
using testing::WhenModalOpens;

// The window as it looks at a step, kept beside the test binary's build
// (tests/artefacts) for a person to look at.
void KeepScreenshot(QWidget& window, const char* name) {
  // VORLIX_BINARY_DIR is a string literal joined to the suffix when compiled; mkpath makes missing
  // parents and succeeds when the folder is already there.
  const QString folder = VORLIX_BINARY_DIR "/tests/artefacts";
  QDir().mkpath(folder);
  // A failed save only marks the test failed; the test goes on.
  EXPECT_TRUE(window.grab().save(folder + "/" + name + ".png")) << name;
}

// Members are built in order of declaration, so definitions_ and engine_ exist before form_ takes
// them and are destroyed after it; app_ comes first, so a QApplication exists before any widget.
class MainFormTest : public ::testing::Test {
 protected:
  MainFormTest() : app_(App()) {}
  QApplication& app_;
  EditedDefinitions definitions_;
  DisassemblyService engine_;
  MainForm form_{definitions_, engine_};
};

TEST_F(MainFormTest, MenusCaptionsAndShortcuts) {
  struct Item {
    const char* name;
    const char* caption;
    QKeySequence shortcut;
  };
  // Captions keep their '&' mnemonics; each action is found by its objectName, so renaming the
  // object breaks the lookup.
  const std::vector<Item> items = {
      {"OpenforAVRstudio1", "&Open for Atmel", QKeySequence("Ctrl+O")},
      {"OpenforGNU1", "Open for &GNU", QKeySequence("Ctrl+G")},
      {"OpenforIAR1", "Open for IA&R", QKeySequence("Ctrl+I")},
      {"OpenforICCAVR1", "O&pen for ICCAVR", QKeySequence("Ctrl+Q")},
      {"OpenforICCtiny1", "Open for ICC&tiny", QKeySequence("Ctrl+T")},
      {"MenuFile1Save1", "&Save", QKeySequence("Ctrl+S")},
      {"MenuFile1SaveAs1", "Save &as ...", QKeySequence("Shift+Ctrl+S")},
      {"MenuFile1NewDefs1", "Clear user defs", QKeySequence()},
      {"MenuFile1LoadDefs", "Load user defs", QKeySequence()},
      {"MenuFile1SaveDefs", "Save user defs", QKeySequence()},
      {"MenuFile1SaveRunDefs", "Save defs of this run", QKeySequence()},
      {"MenuFile1Analyse1", "Analyse", QKeySequence()},
      {"MenuFile1Exit1", "&Exit", QKeySequence("Alt+F4")},
      {"MenuSearchFind1", "&Find", QKeySequence("Ctrl+F")},
      {"MenuSearchNext1", "&Next", QKeySequence("F3")},
      {"MenuOptions1McuNames1", "&MCU names from the AVR type", QKeySequence()},
      {"MenuOptions1PlainNumbers1", "&Plain numbers", QKeySequence()},
      {"MenuOptions1LineAddresses1", "Line &addresses", QKeySequence()},
      {"MenuOptions1LfLineEnds1", "&LF line ends", QKeySequence()},
      {"MenuPresets1", "  Disas &Settings  ", QKeySequence()},
      {"MenuHelp1Help1", "&Docs", QKeySequence("F1")},
      {"MenuHelp1Info1", "&About", QKeySequence()},
  };
  for (const Item& item : items) {
    const auto* action = form_.findChild<QAction*>(item.name);
    ASSERT_NE(action, nullptr) << item.name;
    EXPECT_EQ(action->text(), item.caption) << item.name;
    EXPECT_EQ(action->shortcut(), item.shortcut) << item.name;
  }
  QStringList titles;
  for (const QAction* top : form_.menuBar()->actions()) titles << top->text();
  // Each top-level caption is padded with two spaces on either side.
  EXPECT_EQ(titles, (QStringList{"  &File  ", "  &Edit  ", "  Search  ", "  &Options  ", "  Disas &Settings  ", "  &Help  "}));
  QStringList file;
  // Separators are listed as "-"; the recent-files submenu shows up as its own menu action,
  // MenuFile1Recent1Item.
  for (const QAction* a : form_.MenuFile1->actions()) file << (a->isSeparator() ? "-" : a->objectName());
  EXPECT_EQ(file, (QStringList{"OpenforAVRstudio1", "OpenforGNU1", "OpenforIAR1", "OpenforICCAVR1", "OpenforICCtiny1",
                               "MenuFile1Recent1Item", "-", "MenuFile1Save1", "MenuFile1SaveAs1", "-", "MenuFile1NewDefs1",
                               "MenuFile1LoadDefs", "MenuFile1SaveDefs", "MenuFile1SaveRunDefs", "MenuFile1Analyse1", "-",
                               "MenuFile1Exit1"}));

  EXPECT_EQ(form_.windowTitle(), "  Vorlix - Vorlixer for AVR");
  // Search is a submenu, so it is enabled through its menuAction; the Presets entry is enabled
  // directly.
  EXPECT_FALSE(form_.MenuSearch1->menuAction()->isEnabled());
  EXPECT_FALSE(form_.MenuPresets1->isEnabled());
  // Nothing to save before a listing is shown.
  QAction* save = form_.findChild<QAction*>("MenuFile1Save1");
  QAction* saveAs = form_.findChild<QAction*>("MenuFile1SaveAs1");
  EXPECT_FALSE(save->isEnabled());
  EXPECT_FALSE(saveAs->isEnabled());
  EXPECT_EQ(form_.Timer1.interval(), 137);
  form_.setMenuEnabled(MenuItem::Search, true);
  form_.setMenuEnabled(MenuItem::Presets, true);
  // One call for Save enables Save as too, as the checks below show.
  form_.setMenuEnabled(MenuItem::Save, true);
  EXPECT_TRUE(form_.MenuSearch1->menuAction()->isEnabled());
  EXPECT_TRUE(form_.MenuPresets1->isEnabled());
  EXPECT_TRUE(save->isEnabled());
  EXPECT_TRUE(saveAs->isEnabled());
}

// The status line's whole text shows in a window of the usual size: the
// count, the checksum warning and the MCU, not the first 200 pixels.
TEST_F(MainFormTest, StatusLineShowsItsWholeText) {
  // 758 by 594 is the size the form is centred with when it first opens.
  form_.resize(758, 594);
  form_.show();
  const std::string text =
      "Reassembly is  12345  lines  -  warning: 1 record with a wrong checksum, at line 7  -  MCU names of atmega328p";
  form_.setStatusText(text);
  QApplication::processEvents();
  const QLabel* panel = form_.StatusPanel0;
  EXPECT_EQ(panel->text().toStdString(), text);
  // The label's inner width must hold the whole text's advance, so nothing of it is cut off.
  EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text()));
  EXPECT_GT(panel->width(), 200);
  KeepScreenshot(form_, "status-line");
  // A text longer than the window does not widen it.
  form_.setStatusText(text + text + text);
  QApplication::processEvents();
  EXPECT_EQ(form_.width(), 758);
  form_.hide();
}

// A listing shown, then a file that is no input of any format (a C source):
// the message box names no command-line option, and afterwards the view,
// the status line and Save hold nothing of either file.
TEST_F(MainFormTest, FailedOpenLeavesNothingToSave) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString hex = dir.filePath("uart.hex");
  const QString source = dir.filePath("blink.c");
  // A real listing is shown first, so the later failed open has something to clear.
  ASSERT_TRUE(QFile::copy(VORLIX_SOURCE_DIR "/examples/uart_m328p.hex", hex));
  {
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#include <avr/io.h>\nint main(void) { for (;;) {} }\n");
  }
  form_.resize(758, 594);
  form_.show();
  MainWindow& logic = form_.logic();
  logic.HexFileName = hex.toStdString();
  logic.FreshOpen = true;
  // OpenAndDisassemble reads HexFileName and FreshOpen, so both are set before each call.
  logic.OpenAndDisassemble();
  QAction* save = form_.findChild<QAction*>("MenuFile1Save1");
  ASSERT_TRUE(save->isEnabled());
  ASSERT_TRUE(form_.statusText().startsWith("Reassembly is  "));

  QString asked;
  // The message box is modal and blocks the call that shows it; WhenModalOpens answers it when it
  // opens. Clicking No lets OpenAndDisassemble return.
  WhenModalOpens([&asked](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    asked = box->text();
    box->button(QMessageBox::No)->click();
  });
  logic.HexFileName = source.toStdString();
  logic.FreshOpen = true;
  logic.OpenAndDisassemble();
  EXPECT_TRUE(asked.startsWith("\"blink.c\": unknown input format")) << asked.toStdString();
  // Any "--" would name a command-line option in the message.
  EXPECT_FALSE(asked.contains("--")) << asked.toStdString();
  EXPECT_EQ(form_.viewText(), "");
  EXPECT_EQ(form_.statusText(), "");
  EXPECT_FALSE(save->isEnabled());
  EXPECT_FALSE(form_.findChild<QAction*>("MenuFile1SaveAs1")->isEnabled());
  EXPECT_FALSE(form_.MenuSearch1->menuAction()->isEnabled());
  KeepScreenshot(form_, "failed-open");
  form_.hide();
}

TEST_F(MainFormTest, ListingViewSettings) {
  const ListingView* view = form_.MainEditor;
  EXPECT_EQ(view->objectName(), "MainEditor");
  EXPECT_EQ(form_.centralWidget(), view);
  EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // What the user sees: every character advances as far as the next, so the
  // columns line up, whichever fonts the machine has.
  const QFontMetricsF metrics(view->font());
  EXPECT_GT(metrics.horizontalAdvance('0'), 0);
  EXPECT_EQ(metrics.horizontalAdvance('i'), metrics.horizontalAdvance('0')) << view->font().family().toStdString();
  EXPECT_EQ(metrics.horizontalAdvance('W'), metrics.horizontalAdvance('0')) << view->font().family().toStdString();
  EXPECT_EQ(view->font().pixelSize(), 11);
  // The selection looks the same with and without the focus.
  EXPECT_EQ(view->palette().color(QPalette::Inactive, QPalette::Highlight),
            view->palette().color(QPalette::Active, QPalette::Highlight));

  // TabStopFormat comes from the logic; the view turns its twips into pixels as twips * dpi /
  // 1440.
  form_.setViewTabStops(form_.logic().TabStopFormat);
  const double dpi = view->logicalDpiX();
  const std::vector<double>& tabs = view->tabStops();
  ASSERT_EQ(tabs.size(), 32u);
  // 32 evenly spaced stops: at 96 dpi each step is 960 * 96 / 1440 = 64 pixels, and tab spacing
  // past the last stop is that same step.
  EXPECT_DOUBLE_EQ(tabs[0], 960 * dpi / 1440);
  EXPECT_DOUBLE_EQ(tabs[31], 32 * 960 * dpi / 1440);
  EXPECT_DOUBLE_EQ(view->tabSpacingAfter(), 960 * dpi / 1440);
  EXPECT_DOUBLE_EQ(TwipsToPixels(960, 96), 64.0);
}

TEST_F(MainFormTest, ViewKeepsEightBitTextAndCountsLines) {
  // Bytes 0xA0, 0xFF and 0xE4 must come back unchanged; "\n\n" makes an empty third line, so there
  // are 4 lines.
  const std::string text = "\tldi\tr16,0xA0\t; '\xA0'\n;\xFF\xE4\n\nlast";
  form_.loadView(text);
  EXPECT_EQ(form_.viewText(), text);
  EXPECT_EQ(form_.viewLineCount(), 4);
  // loadView itself marks the view as modified.
  EXPECT_TRUE(form_.viewModified());
  form_.setViewModified(false);
  EXPECT_FALSE(form_.viewModified());

  // {start, length}: after "\tldi\t", position 5 is the start of "r16".
  form_.selectInView({5, 3});
  EXPECT_EQ(form_.viewSelection().start, 5);
  EXPECT_EQ(form_.viewSelection().length, 3);
  EXPECT_EQ(form_.MainEditor->selectedText(), "r16");
  // A start far past the end is clamped, and the length becomes 0.
  form_.selectInView({1000, 5});  // beyond the end: clamped, no crash
  EXPECT_EQ(form_.viewSelection().length, 0);

  form_.loadView("");
  EXPECT_EQ(form_.viewLineCount(), 0);
  EXPECT_EQ(form_.viewText(), "");

  // A listing of a 256 KiB image has well over 100,000 lines.
  std::string big;
  // 120000 lines, each ending in "\n", until pop_back takes the last one off.
  for (int i = 0; i < 120000; ++i) big += "\tnop\t; pc=0x" + std::to_string(i) + "\n";
  big.pop_back();
  form_.loadView(big);
  EXPECT_EQ(form_.viewLineCount(), 120000);
  EXPECT_EQ(form_.viewText().size(), big.size());
}

TEST_F(MainFormTest, QuestionsBecomeMessageBoxesWithTheirButtonsAndDefault) {
  struct Case {
    Question question;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton press;
    Answer answer;
  };
  // Each case: the question, then the buttons, default button and icon the box must show, the
  // button to press, and the answer ask must give back. The question's own default answer becomes
  // the default button, as Answer::No becomes QMessageBox::No.
  const std::vector<Case> cases = {
      {{Question::Kind::Box, "Leaving Vorlix", "Save user definitions?", ButtonSet::YesNoCancel,
        MessageIcon::Question, Answer::No},
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No, QMessageBox::Question,
       QMessageBox::Cancel, Answer::Cancel},
      {{Question::Kind::ErrorDialog, "Error", "\"a.hex\" is no intel hex.\r\nTry other file?\r\n", ButtonSet::YesNo,
        MessageIcon::Error, Answer::Yes},
       QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::Critical, QMessageBox::Yes, Answer::Yes},
      {{Question::Kind::Box, "Saving Definitions File", "Save Labels as \"x\"?", ButtonSet::YesNo, MessageIcon::None,
        Answer::Yes},
       QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::NoIcon, QMessageBox::No, Answer::No},
      {{Question::Kind::ErrorDialog, "Error", "Out of memory ...\r\nFree some and try again.\r\n", ButtonSet::Ok,
        MessageIcon::Error, Answer::Ok},
       QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Critical, QMessageBox::Ok, Answer::Ok},
  };
  for (const Case& c : cases) {
    QString title, text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The handler captures by reference, so each case's box writes into this case's locals while
    // ask is still blocked.
    WhenModalOpens([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      text = box->text();
      buttons = box->standardButtons();
      defaultButton = box->standardButton(box->defaultButton());
      icon = box->icon();
      // c.press is one of the box's own buttons in every case, so button() finds it.
      box->button(c.press)->click();
    });
    EXPECT_EQ(form_.ask(c.question), c.answer);
    EXPECT_EQ(title.toStdString(), c.question.caption);
    // The box shows CR LF as LF, and without the trailing line end.
    QString expectedText = QString::fromStdString(c.question.text).replace("\r\n", "\n").trimmed();
    EXPECT_EQ(text, expectedText);
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(defaultButton, c.defaultButton);
    EXPECT_EQ(icon, c.icon);
  }
}

TEST_F(MainFormTest, DropsHandTheFirstLocalFileToTheLogic) {
  // The enter event is sent first, and the drop only when it was accepted, as a platform drag
  // does; the lambda returns whether the form took the drag.
  auto drop = [&](const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form_, &enter);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    if (enter.isAccepted()) QApplication::sendEvent(&form_, &event);
    return enter.isAccepted();
  };
  MainWindow& logic = form_.logic();
  logic.HasPendingPath = false;
  EXPECT_TRUE(form_.acceptDrops());
  // The https link is not a local file and is skipped; of the two local files only the first is
  // handed on.
  EXPECT_TRUE(drop({QUrl("https://example.com/x.hex"), QUrl::fromLocalFile("/tmp/one.hex"),
                    QUrl::fromLocalFile("/tmp/two.hex")}));
  EXPECT_TRUE(logic.HasPendingPath);
  EXPECT_EQ(logic.PendingPath, "/tmp/one.hex");

  EXPECT_FALSE(drop({QUrl("https://example.com/x.hex")}));  // nothing local

  // With drops refused, the enter event is not accepted, so no drop is sent and PendingPath stays
  // empty.
  logic.StopAcceptingDrops();  // a run is going on
  EXPECT_FALSE(form_.acceptDrops());
  logic.PendingPath.reset();
  EXPECT_FALSE(drop({QUrl::fromLocalFile("/tmp/three.hex")}));
  EXPECT_FALSE(logic.PendingPath.has_value());
}

TEST_F(MainFormTest, FindDialogSearchesTheView) {
  // "LDI" with matching case first occurs at 8; without it, the next search starts after that
  // selection and finds "ldi" at 16.
  form_.loadView("ldi r16\nLDI r17\nldi r18");
  FindDialog* find = form_.findDialog();
  // Find Next stays disabled while the search text is empty.
  EXPECT_FALSE(find->findNext()->isEnabled());
  find->findText()->setText("LDI");
  EXPECT_TRUE(find->findNext()->isEnabled());
  find->matchCase()->setChecked(true);
  const FindOptions options = find->options();
  EXPECT_EQ(options.text, "LDI");
  EXPECT_TRUE(options.matchCase);
  EXPECT_FALSE(options.wholeWord);

  find->findNext()->click();
  EXPECT_EQ(form_.MainEditor->selectionStart(), 8);
  EXPECT_EQ(form_.MainEditor->selectedText(), "LDI");
  EXPECT_TRUE(find->isVisible());

  find->matchCase()->setChecked(false);
  find->findNext()->click();
  EXPECT_EQ(form_.MainEditor->selectionStart(), 16);
  find->hide();
}

TEST_F(MainFormTest, HelpWindowShowsBothDocuments) {
  HelpForm help;
  form_.setHelpForm(&help);
  // The logic's menu handler opens the help window given to the form.
  form_.logic().MenuHelp1Help1Click();
  ASSERT_TRUE(help.isVisible());
  EXPECT_EQ(help.windowTitle(), "  Vorlix 3.2.0 - Help");
  EXPECT_EQ(help.Button2->text(), "Open HowTo.Templates.rtf");
  EXPECT_TRUE(help.Edit1->isReadOnly());
  EXPECT_TRUE(help.Edit1->toPlainText().contains("Assembling a listing back"));

  // Button2 switches between the two documents; the second one's file name goes into the caption,
  // and the cursor goes back to its start.
  help.Button2->click();
  EXPECT_EQ(help.windowTitle(), "  Vorlix 3.2.0 - Help [HowTo.Templates.rtf]");
  EXPECT_EQ(help.Button2->text(), "Open Help");
  EXPECT_TRUE(help.Edit1->toPlainText().contains("How to write the definition files"));
  EXPECT_EQ(help.Edit1->textCursor().position(), 0);

  // Hidden and shown again: the help document first.
  help.Button1->click();
  EXPECT_FALSE(help.isVisible());
  form_.logic().MenuHelp1Help1Click();
  EXPECT_EQ(help.Button2->text(), "Open HowTo.Templates.rtf");
  help.hide();
}

// The help names every command of the menu bar as the window does, and
// every file extension the Open dialog offers.
TEST_F(MainFormTest, HelpNamesEveryMenuCommandAndInputExtension) {
  HelpForm help;
  form_.setHelpForm(&help);
  form_.logic().MenuHelp1Help1Click();
  const QString text = help.Edit1->toPlainText();
  help.hide();
  ASSERT_TRUE(text.contains("Assembling a listing back"));

  // '&' and the padding spaces are taken off, so the help must name each command as the user reads
  // it.
  const auto caption = [](const QAction* action) { return action->text().remove('&').trimmed(); };
  for (const QAction* top : form_.menuBar()->actions()) {
    EXPECT_TRUE(text.contains(caption(top))) << caption(top).toStdString();
    // The recent-files submenu holds file names, which the help cannot contain; it must say
    // "Recent files" instead.
    if (top->menu() == nullptr || top->menu() == form_.MenuFile1Recent1) continue;
    for (const QAction* item : top->menu()->actions()) {
      if (item->isSeparator() || item->menu() == form_.MenuFile1Recent1) continue;
      EXPECT_TRUE(text.contains(caption(item))) << caption(item).toStdString();
    }
  }
  EXPECT_TRUE(text.contains("Recent files"));

  const std::string_view filter = kHexFilter;
  // 21 is the length of "All supported files ("; the patterns up to ")" are split on spaces, and
  // each must appear in the help without its '*', as ".hex".
  const std::size_t from = filter.find("All supported files (") + 21;
  const QStringList patterns =
      QString::fromStdString(std::string(filter.substr(from, filter.find(')', from) - from))).split(' ');
  ASSERT_GE(patterns.size(), 4);
  for (const QString& pattern : patterns) {
    EXPECT_TRUE(text.contains(QString(pattern).remove('*'))) << pattern.toStdString();
  }
  EXPECT_FALSE(text.contains("$$$"));
}

TEST_F(MainFormTest, AboutWindowShowsItsTexts) {
  AboutForm about(&form_);
  form_.setAboutForm(&about);
  QStringList shown;
  // The about window opens modally; the handler reads its caption and its four static labels, then
  // closes it with OK.
  WhenModalOpens([&](QWidget* modal) {
    EXPECT_EQ(modal, &about);
    shown << about.windowTitle();
    for (const QLabel* label : about.StaticText) shown << label->text();
    about.findChild<QPushButton*>("OkButton")->click();
  });
  form_.logic().MenuHelp1Info1Click();
  ASSERT_EQ(shown.size(), 5);
  EXPECT_EQ(shown[0], "  About Vorlix");
  EXPECT_EQ(shown[1], "Version 3.2.0 beta");
  EXPECT_FALSE(shown[2].isEmpty());  // the program file's date
  EXPECT_EQ(shown[3], "Bug reports, comments, suggestions please");
  EXPECT_EQ(shown[4], "mail to:  see \"Reporting problems\" in README.md");
  // 272 by 232 is the least size of the about window.
  EXPECT_GE(about.width(), 272);
  EXPECT_GE(about.height(), 232);
}

// At any font size the window grows until every text is whole.
TEST_F(MainFormTest, AboutWindowGrowsWithItsFont) {
  AboutForm about(&form_);
  AboutTexts texts;
  texts.caption = "  About Vorlix";
  texts.copyrightText = "Vorlix\nVorlixer for AVR\nVorlix project";
  texts.staticText1 = "Version 3.2.0 beta";
  texts.staticText2 = "12/13/26";
  texts.staticText3 = "Bug reports, comments, suggestions please";
  texts.staticText4 = "mail to:  see \"Reporting problems\" in README.md";
  // At each point size the labels must be at least their size hint and lie wholly inside the
  // window.
  for (const int points : {9, 14, 24}) {
    SCOPED_TRACE(points);
    QFont font = about.font();
    font.setPointSize(points);
    about.setFont(font);
    about.setTexts(texts);
    about.show();
    QCoreApplication::processEvents();
    EXPECT_GE(about.width(), 272);
    EXPECT_GE(about.height(), 232);
    std::vector<const QLabel*> labels(about.StaticText.begin(), about.StaticText.end());
    labels.push_back(about.CopyrightText);
    for (const QLabel* label : labels) {
      const QSize needed = label->sizeHint();
      EXPECT_GE(label->width(), needed.width()) << label->text().toStdString();
      EXPECT_GE(label->height(), needed.height()) << label->text().toStdString();
      EXPECT_TRUE(about.rect().contains(label->geometry())) << label->text().toStdString();
    }
    about.hide();
  }
}

TEST(ListingFont, SkipsFamiliesWhoseAdvancesDiffer) {
  App();
  // A proportional family first: the monospace one after it is chosen.
  EXPECT_FALSE(HasFixedAdvances(QFont("DejaVu Sans")));
  // The families are tried in order; QFontInfo gives the family actually used, so a substituted
  // font would show up here. Both families must be installed.
  const QFont chosen = ChooseFixedFont({"DejaVu Sans", "DejaVu Sans Mono"}, 11);
  EXPECT_EQ(QFontInfo(chosen).family(), "DejaVu Sans Mono");
  EXPECT_TRUE(HasFixedAdvances(chosen));
  EXPECT_EQ(chosen.pixelSize(), 11);
  // The families tried by default begin with the system's fixed font.
  const QStringList families = ListingFontFamilies();
  EXPECT_EQ(families.front(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  EXPECT_TRUE(families.contains("DejaVu Sans Mono"));
}

TEST(WindowGeometry, FitsTheAvailableArea) {
  struct Case {
    const char* name;
    QRect wanted;
    QRect area;
    QRect fitted;
  };
  // kFrameAllowanceX and kFrameAllowanceY keep room for the window frame. Off the edges: x = 1920
  // - kFrameAllowanceX - 758, so the framed window ends at the area's right edge.
  const std::vector<Case> cases = {
      {"fits as it is", {100, 80, 758, 594}, {0, 0, 1920, 1080}, {100, 80, 758, 594}},
      {"too big at scale 2: shrunk to the area less the frame", {0, 0, 758, 594}, {0, 0, 640, 450},
       {0, 0, 640 - kFrameAllowanceX, 450 - kFrameAllowanceY}},
      {"off the right and bottom edges: moved in", {1500, 900, 758, 594}, {0, 0, 1920, 1080},
       {1920 - kFrameAllowanceX - 758, 1080 - kFrameAllowanceY - 594, 758, 594}},
      {"above and left of the area (a panel on top): moved in", {-300, -20, 758, 594}, {0, 32, 1280, 868},
       {0, 32, 758, 594}},
      {"second screen", {2000, 100, 758, 594}, {1920, 0, 1280, 1024}, {2000, 100, 758, 594}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FitIntoArea(c.wanted, c.area), c.fitted);
  }
  // Centring uses the area less the frame allowance: x = (1920 - 758 - kFrameAllowanceX) / 2.
  EXPECT_EQ(CentredInArea({758, 594}, {0, 0, 1920, 1080}),
            QRect((1920 - 758 - kFrameAllowanceX) / 2, (1080 - 594 - kFrameAllowanceY) / 2, 758, 594));
}

TEST(MainFormPlace, FirstWindowFitsAndTheLastPlaceIsRestored) {
  App();
  EditedDefinitions definitions;
  DisassemblyService engine;
  // The saved place is removed first, so the first form opens in its default place.
  QSettings().remove("MainWindow");
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  {
    MainForm form(definitions, engine);
    const QRect place(form.pos(), form.size());
    EXPECT_EQ(place, CentredInArea({758, 594}, area));
    EXPECT_LE(form.width(), area.width());
    EXPECT_LE(form.height(), area.height());
    form.show();
    form.move(area.topLeft() + QPoint(20, 30));
    form.resize(300, 200);
    // Closing stores the place that the next form reads back.
    form.close();  // nothing opened: closes without a question
  }
  {
    MainForm form(definitions, engine);
    EXPECT_EQ(form.pos(), area.topLeft() + QPoint(20, 30));
    EXPECT_EQ(form.size(), QSize(300, 200));
  }
  // A place saved on a larger screen comes back inside this one.
  QSettings().setValue("MainWindow/pos", QPoint(area.right() - 10, area.bottom() - 10));
  QSettings().setValue("MainWindow/size", QSize(area.width() * 2, area.height() * 2));
  {
    MainForm form(definitions, engine);
    EXPECT_TRUE(area.contains(QRect(form.pos(), form.size())));
  }
  QSettings().remove("MainWindow");
}

TEST_F(MainFormTest, RecentFilesOpenLikeADrop) {
  QSettings().remove(kRecentFilesKey);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList files;
  // Ten files, but the menu keeps eight.
  for (int i = 0; i < 10; ++i) {
    files << dir.filePath(QString("f%1.hex").arg(i));
    QFile file(files.back());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const auto captions = [&] {
    QStringList shown;
    for (const QAction* action : form_.MenuFile1Recent1->actions()) shown << action->text();
    return shown;
  };
  EXPECT_FALSE(form_.MenuFile1Recent1->menuAction()->isEnabled());  // nothing yet
  for (const QString& file : files) form_.listingShown(file.toStdString());
  form_.listingShown(files[5].toStdString());  // again: moves to the front
  QStringList expected;
  // Newest first: 9, 8, 7, 6 after 5, then 5 again moves to the front; expected.size() + 1 numbers
  // the captions 1 to 8.
  for (const int i : {5, 9, 8, 7, 6, 4, 3, 2}) expected << QString("&%1 %2").arg(expected.size() + 1).arg(files[i]);
  EXPECT_EQ(captions(), expected);
  EXPECT_TRUE(form_.MenuFile1Recent1->menuAction()->isEnabled());

  // A file that is gone is left out when the menu is shown next.
  QFile::remove(files[9]);
  // The check for missing files runs when the File menu is about to show, so emitting the signal
  // stands for opening the menu.
  emit form_.MenuFile1->aboutToShow();
  EXPECT_EQ(captions().size(), 7);
  EXPECT_FALSE(captions().contains(QString("&2 %1").arg(files[9])));

  // Choosing one hands it over as a drop, in the dialect of the last run.
  form_.logic().Dialect = dialectIar;
  // With f9 gone the list reads 5, 8, 7, ..., so entry 1 is f8; the dialect of the last run
  // becomes the switch "-iar".
  form_.MenuFile1Recent1->actions().at(1)->trigger();
  EXPECT_EQ(form_.logic().PendingPath, files[8].toStdString());
  EXPECT_EQ(form_.logic().DialectSwitch, "-iar");

  // A second window of the program sees the same list.
  MainForm other(definitions_, engine_);
  EXPECT_EQ(other.MenuFile1Recent1->actions().size(), 7);
  QSettings().remove(kRecentFilesKey);
}

TEST_F(MainFormTest, McuNamesFromTheAvrTypeAreOptInAndRemembered) {
  QSettings().remove(kMcuNamesKey);
  // SOURCE_DATE_EPOCH is fixed while the test runs, so listings made at different moments can be
  // compared as text.
  qputenv("SOURCE_DATE_EPOCH", "1700000000");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString hex = dir.filePath("tiny85.hex");
  const QString elf = dir.filePath("tiny85.elf");
  ASSERT_TRUE(QFile::copy(VORLIX_SOURCE_DIR "/tests/ui/data/tiny85.hex", hex));
  ASSERT_TRUE(QFile::copy(VORLIX_SOURCE_DIR "/tests/ui/data/tiny85.elf", elf));
  QAction* toggle = form_.MenuOptions1McuNames1;
  ASSERT_TRUE(toggle->isCheckable());

  // With the settings key removed, a new form starts with MCU names off.
  MainForm fresh(definitions_, engine_);
  EXPECT_FALSE(fresh.MenuOptions1McuNames1->isChecked()) << "off unless the user turns it on";
  EXPECT_FALSE(fresh.logic().McuNamesFromType);

  MainWindow& logic = form_.logic();
  logic.HexFileName = hex.toStdString();
  logic.FreshOpen = true;
  logic.OpenAndDisassemble();
  // The AVR type set in the manager, as a user does on the IO Registers tab.
  definitions_.TypeInputChanged("ATtiny85");
  logic.OpenAndDisassemble();
  const std::string off = form_.viewText();
  ASSERT_NE(off.find("AVR_TYPE=ATtiny85"), std::string::npos);

  toggle->setChecked(true);  // the listing shown is made again
  const std::string on = form_.viewText();
  // Only the named listing has these: the vector note, the handler's name, the shared default
  // handler, and the register and bit names of the sbi lines in tiny85.c.
  for (const char* text : {"\n; vector 5: TIM0_OVF\n", "\n\trjmp\tTIM0_OVF", "\nTIM0_OVF:", "\trjmp\tbad_interrupt",
                           "\n\tsbi\tDDRB,DDB3", "\n\tsbi\tPORTB,PB4"}) {
    EXPECT_NE(on.find(text), std::string::npos) << text;
    EXPECT_EQ(off.find(text), std::string::npos) << text;
  }
  // The status line names the MCU in lower case.
  EXPECT_NE(form_.statusText().indexOf("MCU names of attiny85"), -1) << form_.statusText().toStdString();
  EXPECT_TRUE(QSettings().value(kMcuNamesKey).toBool());
  {
    MainForm second(definitions_, engine_);
    EXPECT_TRUE(second.MenuOptions1McuNames1->isChecked());
    EXPECT_TRUE(second.logic().McuNamesFromType);
  }

  toggle->setChecked(false);
  // Turning it off again gives back exactly the plain text, and the status line drops the MCU.
  EXPECT_EQ(form_.viewText(), off);
  EXPECT_EQ(form_.statusText().indexOf("MCU"), -1);

  // Without an AVR type, the MCU an ELF file was built for names them.
  toggle->setChecked(true);
  logic.HexFileName = elf.toStdString();
  logic.FreshOpen = true;
  logic.OpenAndDisassemble();
  EXPECT_NE(form_.viewText().find("\n; vector 5: TIM0_OVF\n"), std::string::npos);
  EXPECT_NE(form_.viewText().find("\n\tsbi\tPORTB,PB4"), std::string::npos);
  // Neither: the listing is the plain one, and the status bar says why.
  logic.HexFileName = hex.toStdString();
  logic.FreshOpen = true;
  logic.OpenAndDisassemble();
  EXPECT_EQ(form_.viewText().find("; vector "), std::string::npos);
  EXPECT_NE(form_.statusText().indexOf("no MCU names"), -1) << form_.statusText().toStdString();

  QSettings().remove(kMcuNamesKey);
  qunsetenv("SOURCE_DATE_EPOCH");
}

// Each readable form is off at first, makes the listing shown again when
// turned on or off, and is remembered. "LF line ends" shows no different
// text; the file Save writes has no CR then.
TEST_F(MainFormTest, ReadableFormsAreOptInAndRemembered) {
  struct Toggle {
    // A pointer to the form's action, the settings key and a pointer to the ListingForm field, so
    // one loop checks all three options.
    QAction* MainForm::*action;
    const char* key;
    bool ListingForm::*field;
  };
  const Toggle toggles[] = {
      {&MainForm::MenuOptions1PlainNumbers1, kPlainNumbersKey, &ListingForm::plainNumbers},
      {&MainForm::MenuOptions1LineAddresses1, kLineAddressesKey, &ListingForm::addresses},
      {&MainForm::MenuOptions1LfLineEnds1, kLfLineEndsKey, &ListingForm::lfLineEnds},
  };
  for (const Toggle& t : toggles) QSettings().remove(t.key);
  qputenv("SOURCE_DATE_EPOCH", "1700000000");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString hex = dir.filePath("tiny85.hex");
  ASSERT_TRUE(QFile::copy(VORLIX_SOURCE_DIR "/tests/ui/data/tiny85.hex", hex));
  MainWindow& logic = form_.logic();
  logic.HexFileName = hex.toStdString();
  logic.FreshOpen = true;
  logic.OpenAndDisassemble();
  const std::string plain = form_.viewText();
  ASSERT_NE(plain.find(";<eof>"), std::string::npos);
  // Each call saves again through the menu handler and reads the bytes of ListingFileName back.
  const auto savedBytes = [&] {
    logic.MenuFile1Save1Click();
    QFile saved(QString::fromStdString(logic.ListingFileName));
    EXPECT_TRUE(saved.open(QIODevice::ReadOnly));
    return saved.readAll();
  };
  // By default the saved listing has CR LF line ends.
  ASSERT_TRUE(savedBytes().contains("\r\n"));

  for (const Toggle& t : toggles) {
    SCOPED_TRACE(t.key);
    const bool lf = t.field == &ListingForm::lfLineEnds;
    QAction* toggle = form_.*t.action;
    ASSERT_TRUE(toggle->isCheckable());
    EXPECT_FALSE(toggle->isChecked()) << "off unless the user turns it on";
    EXPECT_FALSE(logic.ReadableForm.*t.field);

    toggle->setChecked(true);  // the listing shown is made again
    EXPECT_NE(form_.viewText().find(";<eof>"), std::string::npos);
    // Plain numbers and line addresses change the shown text; LF line ends change only the saved
    // file, which then has no CR at all.
    EXPECT_EQ(form_.viewText() != plain, !lf);
    EXPECT_EQ(savedBytes().contains('\r'), !lf);
    EXPECT_TRUE(QSettings().value(t.key).toBool());
    {
      MainForm second(definitions_, engine_);
      EXPECT_TRUE((second.*t.action)->isChecked());
      EXPECT_TRUE(second.logic().ReadableForm.*t.field);
    }

    toggle->setChecked(false);
    EXPECT_EQ(form_.viewText(), plain);
    EXPECT_TRUE(savedBytes().contains("\r\n"));
    EXPECT_FALSE(QSettings().value(t.key).toBool());
  }
  qunsetenv("SOURCE_DATE_EPOCH");
}

TEST_F(MainFormTest, AnalyseFillsTheListsAsUnsavedChangesAndShowsTheListingAgain) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString hex = dir.filePath("uart.hex");
  ASSERT_TRUE(QFile::copy(VORLIX_SOURCE_DIR "/examples/uart_m328p.hex", hex));
  QAction* analyse = form_.findChild<QAction*>("MenuFile1Analyse1");
  ASSERT_NE(analyse, nullptr);

  MainWindow& logic = form_.logic();
  // The GNU dialect is chosen by its command-line switch before the run.
  logic.DialectSwitch = "-gnu";
  logic.HexFileName = hex.toStdString();
  logic.FreshOpen = true;
  logic.OpenAndDisassemble();
  const std::string plain = form_.viewText();
  ASSERT_NE(plain.find("; last flash byte address"), std::string::npos);
  // A copy, so the size before Analyse stays to compare with.
  const EntryList blocksBefore = definitions_.Working(ListKind::CBlocks);

  analyse->trigger();
  const std::string analysed = form_.viewText();
  EXPECT_NE(analysed.find("called from L"), std::string::npos);
  EXPECT_NE(analysed.find("; begin of const block"), std::string::npos);
  EXPECT_EQ(plain.find("; begin of const block"), std::string::npos);
  const EntryList& blocks = definitions_.Working(ListKind::CBlocks);
  EXPECT_GT(blocks.size(), blocksBefore.size());
  // At least one const block is a string, and the list is kept in EntryLess order.
  EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(), [](const std::string& e) { return e.ends_with(",string"); }));
  EXPECT_TRUE(std::is_sorted(blocks.begin(), blocks.end(), [](const std::string& a, const std::string& b) { return EntryLess(a, b); }));
  // The working and committed lists are equal and still marked modified, and no definitions file
  // is written next to the hex file.
  EXPECT_EQ(definitions_.Committed(ListKind::CBlocks), blocks);
  EXPECT_TRUE(definitions_.Modified(ListKind::CBlocks));
  EXPECT_TRUE(definitions_.Modified(ListKind::Labels));
  EXPECT_FALSE(QFile::exists(hex + ".vrlx_cbl")) << "nothing is saved";

  // Each later run first asks whether to save the changed definitions.
  QString asked;
  // Each run that asks first needs a fresh handler, so answerNo is called before each one.
  const auto answerNo = [&asked] {
    WhenModalOpens([&asked](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      asked = box->text();
      box->button(QMessageBox::No)->click();
    });
  };
  // A second Analyse finds nothing new: the lists already say it all.
  const EntryList labels = definitions_.Working(ListKind::Labels);
  answerNo();
  analyse->trigger();
  EXPECT_EQ(asked, "Save user definitions?");
  EXPECT_EQ(definitions_.Working(ListKind::Labels), labels);
  EXPECT_NE(form_.viewText().find("called from L"), std::string::npos);
  // Runs after it show what the lists say, without the analysis' comments.
  answerNo();
  logic.OpenAndDisassemble();
  EXPECT_EQ(form_.viewText().find("called from L"), std::string::npos);
  // A plain run after Analyse shows the const blocks from the lists, but not the analysis' "called
  // from" comments.
  EXPECT_NE(form_.viewText().find("; begin of const block"), std::string::npos);
}

TEST(RecentFiles, CaptionsShowThePathAsWritten) {
  // The first nine entries get an "&N " mnemonic, with N one more than the index; the tenth gets
  // none, and a '&' in the path is doubled so it shows as written.
  EXPECT_EQ(RecentFileCaption(0, "/a&b/x.hex"), "&1 /a&&b/x.hex");
  EXPECT_EQ(RecentFileCaption(8, "/y.hex"), "&9 /y.hex");
  EXPECT_EQ(RecentFileCaption(9, "/z.hex"), "/z.hex");
}

TEST_F(MainFormTest, PresetsWindowIsPlacedAndCaptioned) {
  QWidget presets(nullptr, Qt::Window);
  form_.setPresetsWindow(&presets);
  // The window gets the given position and caption when it is shown.
  form_.showPresetsManager({30, 40}, "  Vorlix - Disassembler Presets Manager");
  EXPECT_TRUE(presets.isVisible());
  EXPECT_EQ(presets.windowTitle(), "  Vorlix - Disassembler Presets Manager");
  EXPECT_EQ(presets.pos(), QPoint(30, 40));
  presets.hide();
}

TEST(DialogFilter, PairsBecomeQtFilters) {
  // Each "caption|patterns" pair becomes one entry; "*.*" becomes "*", and the second argument
  // picks the entry whose pattern it matches.
  const QtDialogFilter hex = QtFilterFromPairs("Intel-Hex files (*.hex)|*.hex|All files (*.*)|*.*", "*.hex");
  EXPECT_EQ(hex.entries, (QStringList{"Intel-Hex files (*.hex)", "All files (*)"}));
  EXPECT_EQ(hex.selected, 0);
  const QtDialogFilter listing = QtFilterFromPairs(
      "AVR asm sources (*.s)|*.s|Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*", "/x/prog.hex.as");
  EXPECT_EQ(listing.entries, (QStringList{"AVR asm sources (*.s)", "Textdateien (*.txt)", "Alle Dateien (*)"}));
  EXPECT_EQ(listing.selected, 0);
  // A caption without patterns gets them added in parentheses, with ';' turned into spaces; "*.c"
  // is in the second pair, so entry 1 is selected.
  EXPECT_EQ(QtFilterFromPairs("A|*.a|B|*.b;*.c", "*.c").entries, (QStringList{"A (*.a)", "B (*.b *.c)"}));
  EXPECT_EQ(QtFilterFromPairs("A|*.a|B|*.b;*.c", "*.c").selected, 1);
  EXPECT_TRUE(QtFilterFromPairs("", "").entries.isEmpty());
}

TEST(RichTextView, RunsAndParagraphsKeepTheirFormat) {
  App();
  QTextDocument document;
  // \qc centres, \b bolds, and \fs32 is in half points, so the title is 16 pt; braces scope each
  // format, \par starts a new block, \tab gives a tab and \line a line separator in the same
  // block.
  FillTextDocument(document, ParseRtf(R"({\rtf1\qc{\b\fs32 Title}\par\pard plain {\i it}{\ul u}\tab x\line y\par})"));
  ASSERT_EQ(document.blockCount(), 2);
  const QTextBlock title = document.firstBlock();
  EXPECT_EQ(title.text(), "Title");
  EXPECT_EQ(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  const QTextCharFormat titleFormat = title.begin().fragment().charFormat();
  EXPECT_EQ(titleFormat.fontWeight(), QFont::Bold);
  EXPECT_DOUBLE_EQ(titleFormat.fontPointSize(), 16.0);

  const QTextBlock body = title.next();
  EXPECT_EQ(body.text(), QString("plain itu\tx") + QChar::LineSeparator + "y");
  std::vector<std::pair<QString, QTextCharFormat>> fragments;
  for (auto it = body.begin(); !it.atEnd(); ++it) fragments.emplace_back(it.fragment().text(), it.fragment().charFormat());
  ASSERT_GE(fragments.size(), 3u);
  EXPECT_EQ(fragments[1].first, "it");
  EXPECT_TRUE(fragments[1].second.fontItalic());
  EXPECT_EQ(fragments[2].first, "u");
  EXPECT_TRUE(fragments[2].second.fontUnderline());
  // Filling the document does not count as an edit.
  EXPECT_FALSE(document.isModified());
}

}  // namespace
}  // namespace vorlix
