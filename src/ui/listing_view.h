#pragma once

// A read-only view of a large 8-bit text such as a listing. It keeps the
// bytes as they are plus the offsets where lines start, and paints only the
// lines that are visible, so that a listing of millions of lines opens at
// once and takes little more memory than its own size.
//
// Positions are byte offsets into text(): one byte is one character. Lines
// end at "\n"; a "\r" before it belongs to the line end and is not shown.

#include <QAbstractScrollArea>
#include <QColor>
#include <QGlyphRun>
#include <QRawFont>
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/listing_syntax.h"

class QMenu;
class QPainter;

namespace vorlix {

class ListingView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit ListingView(QWidget* parent = nullptr);

  // Replaces the text; the caret goes to the start, nothing is selected,
  // and the view scrolls to the top left.
  void setText(std::string text);
  const std::string& text() const { return text_; }
  // Moves the text out; the view is left empty.
  std::string takeText();
  // Lines of the text; an empty text has none, a final line end starts one.
  std::int64_t lineCount() const;
  std::int64_t lineStart(std::int64_t line) const;
  // End of a line's shown text (before its "\r\n" or "\n").
  std::int64_t lineEnd(std::int64_t line) const;
  std::int64_t lineOf(std::int64_t position) const;

  bool isModified() const { return modified_; }
  void setModified(bool modified) { modified_ = modified; }

  // The selection runs from the anchor to the caret, either way round.
  // Both are clamped to the text. select() scrolls the selection into view.
  void select(std::int64_t anchor, std::int64_t caret);
  void selectAll();
  std::int64_t selectionStart() const { return std::min(anchor_, caret_); }
  std::int64_t selectionEnd() const { return std::max(anchor_, caret_); }
  std::int64_t caret() const { return caret_; }
  std::string selectedText() const;
  // Puts the selection on the clipboard, lines ending in "\n".
  void copy() const;

  // Tab stops in pixels from the text's left edge, ascending; past the last
  // one, stops follow every `spacingAfter` pixels.
  void setTabStops(std::vector<double> stops, double spacingAfter);
  const std::vector<double>& tabStops() const { return tabStops_; }
  double tabSpacingAfter() const { return tabSpacing_; }

  // Geometry of the text, in pixels relative to the text's left edge.
  double charWidth() const { return charWidth_; }
  int lineHeight() const { return lineHeight_; }
  double nextTabStop(double x) const;
  double xOfPosition(std::int64_t position) const;
  double widestLine() const { return widest_; }
  std::int64_t firstVisibleLine() const;
  int visibleLines() const;
  // The position nearest to a point of the viewport.
  std::int64_t positionAt(QPoint point) const;
  // Puts a line at the top of the view (as far as the text reaches).
  void scrollToLine(std::int64_t line);

  // Colours the parts of each line in sight by the dialect's syntax; none:
  // one colour, as for a text that is no listing.
  void setSyntax(std::optional<Dialect> dialect);
  const ListingSyntax* syntax() const { return syntax_.get(); }
  // The colour of a part, from the scheme that suits the palette.
  QColor colourOf(TokenKind kind) const { return colours_[static_cast<std::size_t>(kind)]; }
  bool darkScheme() const { return dark_; }

 signals:
  // Ctrl+click or Enter at a position of the text.
  void followRequested(std::int64_t position);
  // The caret moved to another line.
  void caretMoved(std::int64_t position);
  // The context menu is about to show: its owner may add its commands.
  void contextMenuAboutToShow(QMenu* menu, std::int64_t position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void IndexLines();
  void MeasureFont();
  void MeasureWidestLine();
  void UpdateScrollBars();
  void MoveCaret(std::int64_t position, bool extend);
  void EnsureCaretVisible();
  void RevealSelection();
  std::int64_t PositionInLine(std::int64_t line, double x) const;
  void ChooseColours();
  void DrawRun(QPainter& painter, QPointF at, const char* text, std::size_t size);

  std::string text_;
  // Line starts: 32-bit offsets while the text allows, else 64-bit.
  std::vector<std::uint32_t> starts32_;
  std::vector<std::uint64_t> starts64_;
  bool modified_ = false;
  std::int64_t anchor_ = 0;
  std::int64_t caret_ = 0;
  double wantedX_ = -1;  // keeps the column while moving up and down
  bool dragging_ = false;
  std::vector<double> tabStops_;
  double tabSpacing_ = 80;
  double charWidth_ = 8;
  int lineHeight_ = 14;
  int ascent_ = 11;
  double widest_ = 0;
  std::unique_ptr<ListingSyntax> syntax_;
  std::array<QColor, kTokenKindCount> colours_;
  bool dark_ = false;
  std::vector<Token> tokens_;           // of the line being painted
  std::vector<std::uint8_t> kinds_;     // per character of that line
  std::int64_t caretLine_ = -1;
  // Glyphs of the printable ASCII characters in the view's font: runs of
  // them are drawn without shaping.
  QRawFont rawFont_;
  std::array<quint32, 128> glyphs_{};
  bool glyphsReady_ = false;
  QList<quint32> runGlyphs_;
  QList<QPointF> runPositions_;
};

}  // namespace vorlix
