/*
 * Shows a read-only listing held as one 8-bit string in a scroll area, where every position is a
 * byte offset into that string. setText indexes the line starts, measures the widest line and
 * resets the scroll bars. X coordinates come from counting characters and tab stops at the fixed
 * pitch, so no line needs a font query. Painting tokenises each visible line with the optional
 * syntax, draws it in runs of one colour, then draws the selected part again over its highlight.
 * Keys and the mouse move a caret and an anchor, and Enter or Ctrl-click emits followRequested.
 */
#include "ui/listing_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "ui/listing_font.h"

namespace vorlix {

namespace {

// Space between the viewport's edges and the text.
constexpr int kMargin = 4;

// These are the bytes a double-click takes as part of a word: letters, digits, '_', '$', '.', and
// bytes from 0xC0 up, which in Latin-1 are mostly letters.
bool IsWordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) != 0 || c == '_' || c == '$' || c == '.' || u >= 0xC0;
}

// Each byte becomes one character, so offsets in the string and in the QString agree.
QString Latin1(const char* data, std::size_t size) {
  return QString::fromLatin1(data, static_cast<qsizetype>(size));
}

}  // namespace

ListingView::ListingView(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(false);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);

  // ChooseFixedFont falls back to the system fixed font at 11 pixels when no family measures as
  // fixed pitch.
  setFont(ChooseFixedFont(ListingFontFamilies(), 11));
  // The selection stays as visible when the view loses the focus.
  QPalette colors = palette();
  colors.setColor(QPalette::Inactive, QPalette::Highlight, colors.color(QPalette::Active, QPalette::Highlight));
  colors.setColor(QPalette::Inactive, QPalette::HighlightedText,
                  colors.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(colors);
  // The font is measured before anything reads charWidth_ or lineHeight_. On the still empty text,
  // IndexLines leaves both start tables empty.
  MeasureFont();
  IndexLines();
  ChooseColours();
}

// Without a dialect every line is drawn in the palette's text colour.
void ListingView::setSyntax(std::optional<Dialect> dialect) {
  if (dialect) {
    syntax_ = std::make_unique<ListingSyntax>(*dialect);
  } else {
    syntax_.reset();
  }
  viewport()->update();
}

// Two schemes, each readable on its background: the dark one where the
// palette's base is dark.
void ListingView::ChooseColours() {
  // A base lightness below 128 of 255 counts as dark; for example, a base of #202020 has lightness
  // 32 and takes the dark column.
  const QColor base = palette().color(QPalette::Base);
  dark_ = base.lightness() < 128;
  const QColor text = palette().color(QPalette::Text);
  struct Pair {
    TokenKind kind;
    QRgb light;
    QRgb dark;
  };
  static constexpr Pair kScheme[] = {
      {TokenKind::Mnemonic, 0x0033A0, 0x6CB6FF},  {TokenKind::Register, 0x8B008B, 0xE19BE6},
      {TokenKind::LabelDef, 0xA04000, 0xFFB46A},  {TokenKind::LabelUse, 0x006B6B, 0x5FD7D7},
      {TokenKind::Number, 0x1E7B1E, 0x8FD18F},    {TokenKind::String, 0xB22222, 0xFF8C8C},
      {TokenKind::Directive, 0x7A5C00, 0xE6C75C}, {TokenKind::Comment, 0x6E6E6E, 0x9A9A9A},
      {TokenKind::Note, 0xD01070, 0xFF6EB4},
  };
  // Kinds missing from the scheme, such as Plain, keep the palette's text colour.
  colours_.fill(text);
  for (const Pair& pair : kScheme) colours_[static_cast<std::size_t>(pair.kind)] = QColor::fromRgb(dark_ ? pair.dark : pair.light);
}

// ---------------------------------------------------------------------------
// Text and lines

void ListingView::setText(std::string text) {
  // New text puts the caret, anchor and scroll position back at the top. Setting caretLine_ to -1
  // makes the next caret move emit caretMoved, because no line has the number -1.
  text_ = std::move(text);
  IndexLines();
  anchor_ = caret_ = 0;
  caretLine_ = -1;
  wantedX_ = -1;
  dragging_ = false;
  MeasureWidestLine();
  UpdateScrollBars();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
}

// The text is handed out by move, and setText({}) then empties the view, its indexes and its
// scroll ranges.
std::string ListingView::takeText() {
  std::string text = std::move(text_);
  setText({});
  return text;
}

// Only one start table is filled: starts32_ when every offset fits in 32 bits, starts64_
// otherwise. Each line starts at 0 or just after a '\n', so a text ending in '\n' has a last line
// that is empty. With empty text both tables stay empty, and lineCount() is 0.
void ListingView::IndexLines() {
  starts32_.clear();
  starts64_.clear();
  starts32_.shrink_to_fit();
  starts64_.shrink_to_fit();
  if (text_.empty()) return;
  const char* const begin = text_.data();
  const char* const end = begin + text_.size();
  const std::size_t lines = static_cast<std::size_t>(std::count(begin, end, '\n')) + 1;
  const bool wide = text_.size() > std::numeric_limits<std::uint32_t>::max();
  if (wide) {
    starts64_.reserve(lines);
  } else {
    starts32_.reserve(lines);
  }
  const auto add = [&](std::size_t start) {
    if (wide) {
      starts64_.push_back(start);
    } else {
      starts32_.push_back(static_cast<std::uint32_t>(start));
    }
  };
  add(0);
  for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr;) {
    ++p;
    add(static_cast<std::size_t>(p - begin));
  }
}

// Reads whichever table IndexLines filled; a non-empty starts64_ marks the wide case.
std::int64_t ListingView::lineCount() const {
  return static_cast<std::int64_t>(starts64_.empty() ? starts32_.size() : starts64_.size());
}

// There is no range check, so line must lie between 0 and lineCount() - 1.
std::int64_t ListingView::lineStart(std::int64_t line) const {
  const auto index = static_cast<std::size_t>(line);
  return static_cast<std::int64_t>(starts64_.empty() ? starts32_[index] : starts64_[index]);
}

std::int64_t ListingView::lineEnd(std::int64_t line) const {
  if (line + 1 >= lineCount()) return static_cast<std::int64_t>(text_.size());
  std::int64_t end = lineStart(line + 1) - 1;  // the "\n"
  if (end > lineStart(line) && text_[static_cast<std::size_t>(end - 1)] == '\r') --end;
  return end;
}

std::int64_t ListingView::lineOf(std::int64_t position) const {
  const auto find = [position](const auto& starts) {
    const auto after = std::upper_bound(starts.begin(), starts.end(), static_cast<std::uint64_t>(position),
                                        [](std::uint64_t p, auto start) { return p < start; });
    return static_cast<std::int64_t>(after - starts.begin()) - 1;
  };
  if (lineCount() == 0) return 0;
  return std::max<std::int64_t>(0, starts64_.empty() ? find(starts32_) : find(starts64_));
}

// ---------------------------------------------------------------------------
// Selection

void ListingView::select(std::int64_t anchor, std::int64_t caret) {
  // Both ends are clamped to the text, and the view scrolls to the selection. Unlike MoveCaret,
  // this always emits caretMoved, even when the caret's line stays the same.
  const auto size = static_cast<std::int64_t>(text_.size());
  anchor_ = std::clamp<std::int64_t>(anchor, 0, size);
  caret_ = std::clamp<std::int64_t>(caret, 0, size);
  wantedX_ = -1;
  RevealSelection();
  viewport()->update();
  caretLine_ = lineOf(caret_);
  emit caretMoved(caret_);
}

// This moves no scroll bar and emits no caretMoved, so the caret goes to the text's end without
// being brought into view.
void ListingView::selectAll() {
  anchor_ = 0;
  caret_ = static_cast<std::int64_t>(text_.size());
  viewport()->update();
}

std::string ListingView::selectedText() const {
  return text_.substr(static_cast<std::size_t>(selectionStart()),
                      static_cast<std::size_t>(selectionEnd() - selectionStart()));
}

// An empty selection leaves the clipboard untouched. Each '\r\n' pair reaches the clipboard as a
// single '\n'.
void ListingView::copy() const {
  if (selectionEnd() == selectionStart()) return;
  QString copied = Latin1(text_.data() + selectionStart(), static_cast<std::size_t>(selectionEnd() - selectionStart()));
  copied.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QApplication::clipboard()->setText(copied);
}

// ---------------------------------------------------------------------------
// Geometry

void ListingView::setTabStops(std::vector<double> stops, double spacingAfter) {
  // The stops are sorted so that nextTabStop can binary-search them. A spacing of zero or less
  // means eight character widths past the last stop. Because tabs change line widths, the widest
  // line and the scroll ranges are measured again.
  std::sort(stops.begin(), stops.end());
  tabStops_ = std::move(stops);
  tabSpacing_ = spacingAfter > 0 ? spacingAfter : 8 * charWidth_;
  MeasureWidestLine();
  UpdateScrollBars();
  viewport()->update();
}

// Returns the first stop strictly right of x, or else the next multiple of tabSpacing_ past the
// last stop. With stops {40, 80} and spacing 24, x = 79 gives 80, x = 80 and x = 100 give 104, and
// x = 104 gives 128. With no stops, the multiples count from 0.
double ListingView::nextTabStop(double x) const {
  // A little slack, so that rounding never skips a stop the text just reaches.
  constexpr double kSlack = 1e-6;
  const auto stop = std::upper_bound(tabStops_.begin(), tabStops_.end(), x + kSlack);
  if (stop != tabStops_.end()) return *stop;
  const double last = tabStops_.empty() ? 0 : tabStops_.back();
  return last + (std::floor((x + kSlack - last) / tabSpacing_) + 1) * tabSpacing_;
}

// Adds character widths and tab jumps from the line's start. A position inside a '\r\n' counts as
// the line's end.
double ListingView::xOfPosition(std::int64_t position) const {
  position = std::clamp<std::int64_t>(position, 0, static_cast<std::int64_t>(text_.size()));
  const std::int64_t line = lineOf(position);
  if (lineCount() == 0) return 0;
  const std::int64_t end = std::min(position, lineEnd(line));
  double x = 0;
  for (std::int64_t i = lineStart(line); i < end; ++i) {
    x = text_[static_cast<std::size_t>(i)] == '\t' ? nextTabStop(x) : x + charWidth_;
  }
  return x;
}

// Returns the character boundary nearest x: a point in the left half of a cell falls before that
// character, and one in the right half falls after it. With charWidth_ 8, x = 11 gives offset 1,
// since 11 is less than the midpoint 12, and x = 12 gives offset 2.
std::int64_t ListingView::PositionInLine(std::int64_t line, double x) const {
  const std::int64_t end = lineEnd(line);
  double left = 0;
  for (std::int64_t i = lineStart(line); i < end; ++i) {
    const double right = text_[static_cast<std::size_t>(i)] == '\t' ? nextTabStop(left) : left + charWidth_;
    if (x < (left + right) / 2) return i;
    left = right;
  }
  return end;
}

// The vertical scroll bar counts lines, so its value is the number of the top line.
std::int64_t ListingView::firstVisibleLine() const { return verticalScrollBar()->value(); }

// The result is at least 1, even when the viewport is shorter than one line.
int ListingView::visibleLines() const { return std::max(1, (viewport()->height() - kMargin) / lineHeight_); }

// A point above the top margin maps to the line before the first visible one, and the line is
// clamped to the text. Dragging past the top edge therefore moves the caret up, and MoveCaret
// scrolls.
std::int64_t ListingView::positionAt(QPoint point) const {
  if (lineCount() == 0) return 0;
  const std::int64_t row = point.y() < kMargin ? -1 : (point.y() - kMargin) / lineHeight_;
  const std::int64_t line = std::clamp<std::int64_t>(firstVisibleLine() + row, 0, lineCount() - 1);
  return PositionInLine(line, point.x() - kMargin + horizontalScrollBar()->value());
}

void ListingView::MeasureFont() {
  const QFontMetricsF metrics(font());
  // The width of '0' stands for every character in a fixed-pitch font. Both values are at least 1,
  // so nothing divides by zero.
  charWidth_ = std::max(1.0, metrics.horizontalAdvance(QLatin1Char('0')));
  lineHeight_ = std::max(1, static_cast<int>(std::ceil(metrics.height())));
  ascent_ = static_cast<int>(std::ceil(metrics.ascent()));
  rawFont_ = QRawFont::fromFont(font());
  glyphsReady_ = false;
  // The glyph table is used only when the raw font gives a nonzero glyph for every character from
  // '!' to '~'. The space comes first in the string and is left out of that check.
  if (rawFont_.isValid()) {
    QString printable;
    for (char c = ' '; c < 127; ++c) printable += QLatin1Char(c);
    const QList<quint32> indexes = rawFont_.glyphIndexesForString(printable);
    glyphsReady_ = indexes.size() == printable.size() &&
                   std::none_of(indexes.begin() + 1, indexes.end(), [](quint32 glyph) { return glyph == 0; });
    // glyphs_ is indexed by character code, so entries 32 to 126 are filled.
    for (qsizetype i = 0; glyphsReady_ && i < indexes.size(); ++i) glyphs_[static_cast<std::size_t>(' ' + i)] = indexes[i];
  }
}

// A run of characters at a position of the baseline. Printable ASCII goes
// straight to its glyphs, the fixed pitch giving every position; anything
// else takes the font's full text layout.
void ListingView::DrawRun(QPainter& painter, QPointF at, const char* text, std::size_t size) {
  // Any byte outside 32 to 126, such as a Latin-1 letter, sends the whole run through drawText.
  const bool plain = glyphsReady_ && std::all_of(text, text + size, [](char c) { return c >= ' ' && c < 127; });
  if (!plain) {
    painter.drawText(at, Latin1(text, size));
    return;
  }
  // The glyph and position buffers are members and are reused from run to run.
  runGlyphs_.resize(static_cast<qsizetype>(size));
  runPositions_.resize(static_cast<qsizetype>(size));
  for (std::size_t i = 0; i < size; ++i) {
    runGlyphs_[static_cast<qsizetype>(i)] = glyphs_[static_cast<unsigned char>(text[i])];
    // Glyph i sits i character widths right of at, the same x that xOfPosition computes.
    runPositions_[static_cast<qsizetype>(i)] = QPointF(static_cast<double>(i) * charWidth_, 0);
  }
  QGlyphRun run;
  run.setRawFont(rawFont_);
  run.setGlyphIndexes(runGlyphs_);
  run.setPositions(runPositions_);
  painter.drawGlyphRun(at, run);
}

void ListingView::MeasureWidestLine() {
  // One pass over the text; a line's width follows from its characters and
  // the tab stops, as the font has a fixed pitch.
  widest_ = 0;
  double x = 0;
  for (const char c : text_) {
    if (c == '\n') {
      widest_ = std::max(widest_, x);
      x = 0;
    } else if (c == '\t') {
      x = nextTabStop(x);
    } else if (c != '\r') {
      x += charWidth_;
    }
  }
  widest_ = std::max(widest_, x);
}

void ListingView::UpdateScrollBars() {
  const int page = visibleLines();
  QScrollBar* vertical = verticalScrollBar();
  // The top line can go no lower than the last full page, so that the last line sits at the
  // bottom. For example, 100 lines with 30 visible give a range of 0 to 70, and the range is
  // capped at the int maximum.
  const std::int64_t lastTop = std::max<std::int64_t>(0, lineCount() - page);
  vertical->setRange(0, static_cast<int>(std::min<std::int64_t>(lastTop, std::numeric_limits<int>::max())));
  vertical->setPageStep(page);
  vertical->setSingleStep(1);

  QScrollBar* horizontal = horizontalScrollBar();
  // The content width is the widest line, plus one character for a caret at a line's end, plus
  // both margins.
  const int width = static_cast<int>(std::ceil(widest_ + charWidth_)) + 2 * kMargin;
  horizontal->setRange(0, std::max(0, width - viewport()->width()));
  horizontal->setPageStep(viewport()->width());
  horizontal->setSingleStep(std::max(1, static_cast<int>(charWidth_)));
}

// Scrolls only as far as needed. A caret above the view becomes the top line, and one below it
// becomes the bottom line. Horizontally, one character's width is kept free at the right edge.
void ListingView::EnsureCaretVisible() {
  const std::int64_t line = lineOf(caret_);
  const std::int64_t first = firstVisibleLine();
  if (line < first) {
    verticalScrollBar()->setValue(static_cast<int>(line));
  } else if (line >= first + visibleLines()) {
    verticalScrollBar()->setValue(static_cast<int>(line - visibleLines() + 1));
  }
  const int x = static_cast<int>(xOfPosition(caret_));
  QScrollBar* horizontal = horizontalScrollBar();
  const int room = viewport()->width() - 2 * kMargin - static_cast<int>(charWidth_);
  if (x < horizontal->value()) {
    horizontal->setValue(x);
  } else if (x > horizontal->value() + room) {
    horizontal->setValue(x - room);
  }
}

void ListingView::RevealSelection() {
  // A selection out of sight comes to the middle of the view.
  const std::int64_t line = lineOf(selectionStart());
  const std::int64_t first = firstVisibleLine();
  if (line < first || line >= first + visibleLines()) {
    verticalScrollBar()->setValue(static_cast<int>(std::max<std::int64_t>(0, line - visibleLines() / 2)));
  }
  // EnsureCaretVisible works on caret_, so caret_ is set to each end of the selection in turn and
  // then restored. The start is placed second, so it stays in view when both ends cannot fit.
  const std::int64_t keep = caret_;
  caret_ = selectionEnd();
  EnsureCaretVisible();
  caret_ = selectionStart();
  EnsureCaretVisible();
  caret_ = keep;
}

// ---------------------------------------------------------------------------
// Painting

void ListingView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QPalette& colors = palette();
  const QColor textColor = colors.color(QPalette::Text);
  const QColor highlight = colors.color(QPalette::Highlight);
  const QColor highlightedText = colors.color(QPalette::HighlightedText);
  // left is the screen x of column 0, shifted by the horizontal scroll.
  const int left = kMargin - horizontalScrollBar()->value();
  const std::int64_t first = firstVisibleLine();
  // One line more than a full page is drawn, for a last line that is only partly visible.
  const std::int64_t last = std::min(lineCount(), first + visibleLines() + 1);
  const std::int64_t selStart = selectionStart();
  const std::int64_t selEnd = selectionEnd();

  for (std::int64_t line = first; line < last; ++line) {
    const int top = kMargin + static_cast<int>(line - first) * lineHeight_;
    // Lines below the region being repainted are not drawn.
    if (top > event->rect().bottom()) break;
    const std::int64_t start = lineStart(line);
    const std::int64_t end = lineEnd(line);

    // The kind of each character, where the line is coloured.
    const bool coloured = syntax_ != nullptr;
    if (coloured) {
      const auto length = static_cast<std::size_t>(end - start);
      syntax_->Tokenize(std::string_view(text_.data() + start, length), tokens_);
      kinds_.assign(length, static_cast<std::uint8_t>(TokenKind::Plain));
      // What lies between two parts (commas, blanks, operators) takes the
      // colour of the part before it, so that a line is drawn in few runs.
      std::size_t from = 0;
      for (std::size_t k = 0; k < tokens_.size(); ++k) {
        const Token& token = tokens_[k];
        const std::size_t to = k + 1 < tokens_.size() ? tokens_[k + 1].start : length;
        // Each token's kind fills from its own start, or from the end of the previous fill, up to
        // the next token's start. For example, tokens at 0 and 4 on a 10-byte line colour bytes 0
        // to 3 and 4 to 9, while bytes before the first token stay Plain.
        std::fill(kinds_.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(from, token.start)),
                  kinds_.begin() + static_cast<std::ptrdiff_t>(to), static_cast<std::uint8_t>(token.kind));
        from = to;
      }
    }
    // Runs between tabs and changes of colour, each at its own position.
    const auto drawLine = [&](bool inColour) {
      int penKind = -1;
      double x = 0;
      std::int64_t run = start;
      const auto kindAt = [&](std::int64_t i) { return kinds_[static_cast<std::size_t>(i - start)]; };
      for (std::int64_t i = start; i <= end; ++i) {
        const bool tab = i < end && text_[static_cast<std::size_t>(i)] == '\t';
        // A run ends at a tab, at the line's end, or where the kind changes; any other character
        // just extends it. i goes one past the last character so that the final run is drawn.
        if (i < end && !tab && !(inColour && i > run && kindAt(i) != kindAt(run))) continue;
        if (i > run) {
          // The pen changes only when a run's kind differs from that of the last run drawn.
          if (inColour && kindAt(run) != penKind) {
            penKind = kindAt(run);
            painter.setPen(colours_[penKind]);
          }
          DrawRun(painter, QPointF(left + x, top + ascent_), text_.data() + run, static_cast<std::size_t>(i - run));
          // x advances at the fixed pitch, matching the glyph positions used by DrawRun.
          x += static_cast<double>(i - run) * charWidth_;
        }
        // A tab is never drawn; the next run starts after it, at the next tab stop.
        if (tab) {
          x = nextTabStop(x);
          run = i + 1;
        } else {
          run = i;
        }
      }
    };
    painter.setPen(textColor);
    // Without a syntax, the whole line keeps the palette's text pen.
    drawLine(coloured);

    // The selected part once more, over its highlight.
    if (selStart < selEnd && selStart <= end && selEnd >= start) {
      const double from = xOfPosition(std::max(selStart, start));
      double to = xOfPosition(std::min(selEnd, end));
      if (selEnd > end && line + 1 < lineCount()) to += charWidth_;  // the line end is selected too
      if (to > from) {
        const QRectF band(left + from, top, to - from, lineHeight_);
        painter.fillRect(band, highlight);
        painter.save();
        // The clip keeps the redrawn text inside the band, so a run that is only partly selected
        // changes colour only where it is selected.
        painter.setClipRect(band);
        painter.setPen(highlightedText);
        // The redraw uses the single highlighted-text pen and ignores the syntax colours.
        drawLine(false);
        painter.restore();
      }
    }
  }

  if (hasFocus()) {
    const std::int64_t line = lineOf(caret_);
    if (line >= first && line < last) {
      const int x = left + static_cast<int>(xOfPosition(caret_));
      const int top = kMargin + static_cast<int>(line - first) * lineHeight_;
      // The caret is a one-pixel bar, drawn only while the view has focus; the focus events
      // repaint so that it appears and disappears.
      painter.fillRect(QRect(x, top, 1, lineHeight_), textColor);
    }
  }
}

void ListingView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The page size and the horizontal range depend on the viewport's size.
  UpdateScrollBars();
}

void ListingView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    ChooseColours();
    viewport()->update();
  }
  if (event->type() == QEvent::FontChange) {
    // A new font changes charWidth_, lineHeight_ and the glyph table, and so the width of every
    // line.
    MeasureFont();
    MeasureWidestLine();
    UpdateScrollBars();
    viewport()->update();
  }
}

// Painting reads its offsets from the scroll bars, so a scroll needs only a full repaint.
void ListingView::scrollContentsBy(int, int) { viewport()->update(); }

void ListingView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void ListingView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

// ---------------------------------------------------------------------------
// Keys and mouse

void ListingView::MoveCaret(std::int64_t position, bool extend) {
  // Without extend the anchor follows the caret and the selection collapses. caretMoved is emitted
  // only when the caret changes line.
  caret_ = std::clamp<std::int64_t>(position, 0, static_cast<std::int64_t>(text_.size()));
  if (!extend) anchor_ = caret_;
  EnsureCaretVisible();
  viewport()->update();
  if (const std::int64_t line = lineOf(caret_); line != caretLine_) {
    caretLine_ = line;
    emit caretMoved(caret_);
  }
}

void ListingView::scrollToLine(std::int64_t line) {
  // A line past the last page scrolls to the last page.
  verticalScrollBar()->setValue(static_cast<int>(std::clamp<std::int64_t>(line, 0, verticalScrollBar()->maximum())));
}

void ListingView::keyPressEvent(QKeyEvent* event) {
  // Copy and Select All are matched against the platform's standard keys before any other
  // handling.
  if (event == QKeySequence::Copy) {
    copy();
    return;
  }
  if (event == QKeySequence::SelectAll) {
    selectAll();
    return;
  }
  const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
  const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
  // With no text, Enter emits nothing and passes on to the scroll area.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !text_.empty()) {
    emit followRequested(caret_);
    return;
  }
  const std::int64_t line = lineOf(caret_);
  // wantedX_ keeps the x of the first vertical move, so moving Up or Down through a short line
  // returns to the old column. Home, End, Left, Right and clicks set it back to -1.
  const auto toLine = [&](std::int64_t target) {
    if (lineCount() == 0) return;
    if (wantedX_ < 0) wantedX_ = xOfPosition(caret_);
    const double x = wantedX_;
    MoveCaret(PositionInLine(std::clamp<std::int64_t>(target, 0, lineCount() - 1), x), extend);
    wantedX_ = x;
  };
  // Ctrl+Up and Ctrl+Down scroll the view without moving the caret.
  const auto scrollBy = [&](QScrollBar* bar, int steps) { bar->setValue(bar->value() + steps); };

  if (control) {
    switch (event->key()) {
      case Qt::Key_Home: wantedX_ = -1; MoveCaret(0, extend); return;
      case Qt::Key_End: wantedX_ = -1; MoveCaret(static_cast<std::int64_t>(text_.size()), extend); return;
      case Qt::Key_Up: scrollBy(verticalScrollBar(), -1); return;
      case Qt::Key_Down: scrollBy(verticalScrollBar(), 1); return;
      default: break;
    }
  } else {
    switch (event->key()) {
      case Qt::Key_Up: toLine(line - 1); return;
      case Qt::Key_Down: toLine(line + 1); return;
      case Qt::Key_PageUp:
        // The page keys scroll by a page and move the caret by the same number of lines, so the
        // caret keeps its place on screen unless the scroll hits an end.
        scrollBy(verticalScrollBar(), -visibleLines());
        toLine(line - visibleLines());
        return;
      case Qt::Key_PageDown:
        scrollBy(verticalScrollBar(), visibleLines());
        toLine(line + visibleLines());
        return;
      case Qt::Key_Home: wantedX_ = -1; MoveCaret(lineCount() == 0 ? 0 : lineStart(line), extend); return;
      case Qt::Key_End: wantedX_ = -1; MoveCaret(lineCount() == 0 ? 0 : lineEnd(line), extend); return;
      case Qt::Key_Left:
        wantedX_ = -1;
        // Left with a selection and no Shift collapses the selection to its start, just as Right
        // collapses it to its end.
        if (!extend && anchor_ != caret_) {
          MoveCaret(selectionStart(), false);
        } else if (caret_ > 0 && lineCount() > 0 && caret_ == lineStart(line)) {
          MoveCaret(lineEnd(line - 1), extend);  // over a whole line end
        } else {
          MoveCaret(caret_ - 1, extend);
        }
        return;
      case Qt::Key_Right:
        wantedX_ = -1;
        if (!extend && anchor_ != caret_) {
          MoveCaret(selectionEnd(), false);
        } else if (lineCount() > 0 && caret_ >= lineEnd(line) && line + 1 < lineCount()) {
          MoveCaret(lineStart(line + 1), extend);
        } else {
          MoveCaret(caret_ + 1, extend);
        }
        return;
      default: break;
    }
  }
  // Any key not handled above goes to the scroll area's own handler.
  QAbstractScrollArea::keyPressEvent(event);
}

void ListingView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  wantedX_ = -1;
  const std::int64_t at = positionAt(event->position().toPoint());
  // Ctrl-click places the caret and asks to follow the clicked position, without starting a drag.
  if ((event->modifiers() & Qt::ControlModifier) != 0 && !text_.empty()) {
    MoveCaret(at, false);
    emit followRequested(at);
    return;
  }
  dragging_ = true;
  // Shift-click extends the selection from the existing anchor.
  MoveCaret(at, (event->modifiers() & Qt::ShiftModifier) != 0);
}

void ListingView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || (event->buttons() & Qt::LeftButton) == 0) return;
  // Past the viewport's edge the view scrolls along.
  MoveCaret(positionAt(event->position().toPoint()), true);
}

void ListingView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void ListingView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || text_.empty()) return;
  // Selects the word under the pointer.
  const std::int64_t at = positionAt(event->position().toPoint());
  // The word grows in both directions from the click over word bytes and stops at the line's ends,
  // so a click between two non-word bytes selects nothing. Anchor and caret are set directly, so
  // this neither scrolls nor emits caretMoved.
  const std::int64_t line = lineOf(at);
  std::int64_t from = at;
  std::int64_t to = at;
  while (from > lineStart(line) && IsWordByte(text_[static_cast<std::size_t>(from - 1)])) --from;
  while (to < lineEnd(line) && IsWordByte(text_[static_cast<std::size_t>(to)])) ++to;
  anchor_ = from;
  caret_ = to;
  dragging_ = false;
  viewport()->update();
}

void ListingView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copyAction = menu.addAction("&Copy", [this] { copy(); });
  copyAction->setShortcut(QKeySequence::Copy);
  copyAction->setEnabled(selectionStart() != selectionEnd());
  QAction* allAction = menu.addAction("Select &All", [this] { selectAll(); });
  allAction->setShortcut(QKeySequence::SelectAll);
  allAction->setEnabled(!text_.empty());
  // The signal carries the menu before it opens, together with the text position under the
  // pointer.
  emit contextMenuAboutToShow(&menu, positionAt(viewport()->mapFrom(this, event->pos())));
  menu.exec(event->globalPos());
}

}  // namespace vorlix
