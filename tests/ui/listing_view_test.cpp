// The listing view on its own: line index, tab expansion, selection, copy,
// keys and mouse.

#include "ui/listing_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <string>
#include <vector>

#include "qt_app.h"

namespace vorlix {
namespace {

// Each test gets its own view, sized and shown before any event is sent, so the viewport, the
// scroll bars and the count of visible lines have real values when keys and mouse events arrive.
class ListingViewTest : public ::testing::Test {
 protected:
  ListingViewTest() : app_(testing::App()) {
    view_.resize(400, 300);
    view_.show();
  }

  // Only a key press is sent, never a release; sendEvent delivers it at once, so the caret and the
  // selection can be checked on the very next line.
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&view_, &event);
  }

  void Mouse(QEvent::Type type, std::int64_t position, Qt::MouseButtons buttons) {
    // A point in the left half of the character at `position`.
    const std::int64_t line = view_.lineOf(position);
    const QPointF at(4 + view_.xOfPosition(position) + 1 - view_.horizontalScrollBar()->value(),
                     4 + (line - view_.firstVisibleLine()) * view_.lineHeight() + view_.lineHeight() / 2);
    // The event goes to the viewport, where a scroll area takes its mouse events; the button is
    // always Left, while `buttons` says what is held, so a move with NoButton is a plain hover.
    QMouseEvent event(type, at, view_.viewport()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view_.viewport(), &event);
  }

  std::string Lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\n";
    text.pop_back();
    return text;
  }

  QApplication& app_;
  ListingView view_;
};

TEST_F(ListingViewTest, IndexesLinesWithEitherLineEnd) {
  struct Case {
    std::string text;
    std::vector<std::int64_t> starts;
    std::vector<std::int64_t> ends;  // where each line's shown text ends
  };
  const std::vector<Case> cases = {
      {"", {}, {}},
      {"one", {0}, {3}},
      {"one\ntwo", {0, 4}, {3, 7}},
      {"one\n", {0, 4}, {3, 4}},
      {"one\r\ntwo\r\n", {0, 5, 10}, {3, 8, 10}},
      {"\n\r\n", {0, 1, 3}, {0, 1, 3}},
      {"a\rb\nc\r", {0, 4}, {3, 6}},  // a lone CR is text
  };
  for (const Case& c : cases) {
    view_.setText(c.text);
    ASSERT_EQ(view_.lineCount(), static_cast<std::int64_t>(c.starts.size())) << c.text;
    EXPECT_EQ(view_.text(), c.text);
    for (std::size_t line = 0; line < c.starts.size(); ++line) {
      const auto l = static_cast<std::int64_t>(line);
      EXPECT_EQ(view_.lineStart(l), c.starts[line]) << c.text << " line " << line;
      EXPECT_EQ(view_.lineEnd(l), c.ends[line]) << c.text << " line " << line;
      // The end position maps back to the same line, so lineOf counts the position just before a
      // line end as part of its line, not the next one.
      EXPECT_EQ(view_.lineOf(c.starts[line]), l) << c.text;
      EXPECT_EQ(view_.lineOf(c.ends[line]), l) << c.text;
    }
  }
}

TEST_F(ListingViewTest, TabsReachTheNextStopAndKeepTheirSpacingAfterTheLast) {
  const double w = view_.charWidth();
  view_.setTabStops({8 * w, 4 * w}, 4 * w);  // given in any order
  view_.setText("ab\tc\nabcd\tc\nabcdefghi\tc\n\t\t\t\tc\r\nx");
  struct Case {
    std::int64_t line;
    double cColumn;  // where the "c" after the tabs starts, in characters
  };
  for (const Case c : {Case{0, 4}, Case{1, 8}, Case{2, 12}, Case{3, 16}}) {
    const std::int64_t at = view_.lineEnd(c.line) - 1;
    ASSERT_EQ(view_.text()[static_cast<std::size_t>(at)], 'c');
    EXPECT_DOUBLE_EQ(view_.xOfPosition(at), c.cColumn * w) << "line " << c.line;
  }
  // The widest line counts its tabs but not its CR.
  EXPECT_DOUBLE_EQ(view_.widestLine(), 17 * w);
  // The widest line, 17 characters, fits in the 400-pixel view, so there is nothing to scroll
  // sideways.
  EXPECT_EQ(view_.horizontalScrollBar()->maximum(), 0);

  // New stops measure the text again.
  view_.setTabStops({40 * w}, 40 * w);
  EXPECT_DOUBLE_EQ(view_.widestLine(), 4 * 40 * w + w);
  EXPECT_GT(view_.horizontalScrollBar()->maximum(), 0);
}

TEST_F(ListingViewTest, SelectionClampsAndCopiesWithPlainLineEnds) {
  // The text is 11 bytes, and positions 2 to 7 cover "e\r\ntw"; copying turns CR LF into LF. The
  // last two bytes are above 0x7F.
  view_.setText("one\r\ntwo\n\xE4\xFF");
  view_.select(2, 7);
  EXPECT_EQ(view_.selectedText(), "e\r\ntw");
  view_.copy();
  EXPECT_EQ(QApplication::clipboard()->text(), "e\ntw");

  // Both ends are clamped into 0..11, whichever order they come in.
  view_.select(100, -5);  // backwards and out of range
  EXPECT_EQ(view_.selectionStart(), 0);
  EXPECT_EQ(view_.selectionEnd(), 11);
  EXPECT_EQ(view_.caret(), 0);

  // The selection is emptied first, so only Ctrl+A can make the whole text selected.
  view_.select(0, 0);
  Press(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view_.selectedText(), view_.text());
  Press(Qt::Key_C, Qt::ControlModifier);
  // The clipboard gets LF line ends, and the two high bytes come out as their Latin-1 characters.
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1("one\ntwo\n\xE4\xFF"));

  view_.setText("new");  // a new text drops the selection
  EXPECT_EQ(view_.selectedText(), "");
  EXPECT_EQ(view_.caret(), 0);
}

TEST_F(ListingViewTest, SelectingFarAwayScrollsTheSelectionIntoView) {
  view_.setText(Lines(10000));
  const std::int64_t line = 5000;
  view_.select(view_.lineStart(line), view_.lineEnd(line));
  EXPECT_EQ(view_.selectedText(), "line 5000");
  EXPECT_GE(line, view_.firstVisibleLine() + 1);
  EXPECT_LT(line, view_.firstVisibleLine() + view_.visibleLines() - 1);

  // Far to the right as well.
  view_.setText(std::string(2000, ' ') + "end");
  // 2000 spaces before "end": selecting "end" has to scroll sideways until its left edge is inside
  // the viewport.
  view_.select(2000, 2003);
  const double x = view_.xOfPosition(2000) - view_.horizontalScrollBar()->value();
  EXPECT_GE(x, 0);
  EXPECT_LT(x, view_.viewport()->width());
}

TEST_F(ListingViewTest, SelectionIsPaintedWhereItsTextIsAndWithoutTheFocus) {
  view_.setText("ldi\tr16,1\nnop");
  // Positions 4 to 7 are "r16", right after the tab at 3; with the focus cleared, the palette's
  // inactive highlight is the colour to look for.
  view_.select(4, 7);
  view_.clearFocus();
  const QImage shown = view_.viewport()->grab().toImage();
  const QColor highlight = view_.palette().color(QPalette::Inactive, QPalette::Highlight);
  const QColor base = view_.palette().color(QPalette::Base);
  // One pixel below the 4-pixel margin, above the glyphs, so the pixel there is either background
  // or highlight, never ink.
  const int top = 4 + 1;  // above the glyphs
  const auto at = [&](double x, int y) { return shown.pixelColor(static_cast<int>(4 + x), y); };
  EXPECT_EQ(at(view_.xOfPosition(4) + 2, top), highlight);
  EXPECT_EQ(at(view_.xOfPosition(7) - 2, top), highlight);
  // Three pixels left of position 4 lies inside the tab's cell, which is not selected.
  EXPECT_EQ(at(view_.xOfPosition(4) - 3, top), base);  // the tab before it
  EXPECT_EQ(at(view_.xOfPosition(7) + 2, top), base);
  EXPECT_EQ(at(view_.xOfPosition(4) + 2, top + view_.lineHeight()), base);  // the next line
}

TEST_F(ListingViewTest, KeysMoveTheCaretAndScroll) {
  // Lines: "abc" 0..3, then CR LF; "a" 5..6, then CR LF; "abcdef" 8..14; then 1000 numbered lines.
  // The caret starts at the end of "abc".
  view_.setText("abc\r\na\r\nabcdef\n" + Lines(1000));
  view_.select(3, 3);
  Press(Qt::Key_Down);
  // Column 3 does not exist on "a", so the caret stops at that line's end, 6.
  EXPECT_EQ(view_.caret(), 6);  // end of the short line
  Press(Qt::Key_Down);
  // The column remembered from before the short line is used again: 8 + 3 = 11.
  EXPECT_EQ(view_.caret(), 11);  // back in the column it came from
  Press(Qt::Key_Up, Qt::ShiftModifier);
  // Shift+Up from 11 lands at 6, the end of "a", so 6..11 is selected, CR LF included.
  EXPECT_EQ(view_.selectedText(), "\r\nabc");
  Press(Qt::Key_Right);  // ends the selection at its end
  EXPECT_EQ(view_.caret(), 11);
  EXPECT_EQ(view_.selectedText(), "");
  Press(Qt::Key_Home);
  EXPECT_EQ(view_.caret(), 8);
  // From 8, the start of "abcdef", one step left skips both CR and LF and lands at 6.
  Press(Qt::Key_Left);  // over the whole CR LF
  EXPECT_EQ(view_.caret(), 6);
  Press(Qt::Key_Right);
  EXPECT_EQ(view_.caret(), 8);
  Press(Qt::Key_End);
  EXPECT_EQ(view_.caret(), 14);

  Press(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view_.caret(), static_cast<std::int64_t>(view_.text().size()));
  // Ctrl+End puts the last line on the last row of the view.
  EXPECT_EQ(view_.firstVisibleLine(), view_.lineCount() - view_.visibleLines());
  Press(Qt::Key_PageUp);
  EXPECT_EQ(view_.firstVisibleLine(), view_.lineCount() - 2 * view_.visibleLines());
  // PageUp moves the view and the caret one page each, so the caret's line stays on the same row.
  EXPECT_EQ(view_.lineOf(view_.caret()), view_.lineCount() - 1 - view_.visibleLines());
  Press(Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(view_.firstVisibleLine(), 0);
  EXPECT_EQ(view_.selectionStart(), 0);
  // Ctrl+Shift+Home keeps the anchor where PageUp left the caret and stretches the selection from
  // there to 0.
  EXPECT_EQ(view_.selectionEnd(), view_.lineEnd(view_.lineCount() - 1 - view_.visibleLines()));
  Press(Qt::Key_PageDown);
  EXPECT_EQ(view_.firstVisibleLine(), view_.visibleLines());
}

TEST_F(ListingViewTest, MouseDragSelectsAndDoubleClickTakesAWord) {
  // Positions: "r16,0x10" is 4..11, LF at 12, "rjmp" 13..16, tab 17, "label_1" 18..24.
  view_.setText("ldi\tr16,0x10\nrjmp\tlabel_1\n");
  Mouse(QEvent::MouseButtonPress, 4, Qt::LeftButton);
  Mouse(QEvent::MouseMove, 18, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, 18, Qt::NoButton);
  // A drag from 4 to 18 selects from the press to the release, the line end and tab included.
  EXPECT_EQ(view_.selectedText(), "r16,0x10\nrjmp\t");
  Mouse(QEvent::MouseMove, 2, Qt::NoButton);  // no button: no change
  EXPECT_EQ(view_.selectionStart(), 4);

  // A double click inside "label_1" takes the whole word, with its underscore and digit.
  Mouse(QEvent::MouseButtonDblClick, 20, Qt::LeftButton);
  EXPECT_EQ(view_.selectedText(), "label_1");
}

}  // namespace
}  // namespace vorlix
