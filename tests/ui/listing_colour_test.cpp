// The listing view's colours: each part of a line in the colour of its
// kind, one colour for a text that is no listing, and a scheme that follows
// the palette.

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <set>

#include "qt_app.h"
#include "ui/listing_view.h"

namespace vorlix {
namespace {

// The colours of the glyph pixels between two text positions of line 0
// (pixels that are neither the background nor blended edges).
std::set<QRgb> GlyphColours(ListingView& view, std::int64_t from, std::int64_t to) {
  const QImage shown = view.viewport()->grab().toImage();
  const QColor base = view.palette().color(QPalette::Base);
  std::set<QRgb> colours;
  for (int x = 4 + static_cast<int>(view.xOfPosition(from)); x < 4 + static_cast<int>(view.xOfPosition(to)); ++x) {
    for (int y = 4; y < 4 + view.lineHeight(); ++y) {
      const QColor pixel = shown.pixelColor(x, y);
      if (pixel != base) colours.insert(pixel.rgb());
    }
  }
  return colours;
}

class ListingColourTest : public ::testing::Test {
 protected:
  ListingColourTest() : app_(testing::App()) {
    view_.resize(900, 200);
    // Glyphs without blended edges: every pixel drawn is the pen's colour.
    QFont font = view_.font();
    font.setPixelSize(20);
    font.setStyleStrategy(QFont::NoAntialias);
    view_.setFont(font);
    view_.setText("\tldi\tr16,k05\t; note\n");
  }
  QApplication& app_;
  ListingView view_;
};

TEST_F(ListingColourTest, PartsTakeTheColoursOfTheirKinds) {
  view_.setSyntax(dialectAtmel);
  struct Part {
    std::int64_t from, to;
    TokenKind kind;
  };
  // "\tldi\tr16,k05\t; note": the mnemonic, the register, the name, the comment.
  for (const Part& part : {Part{1, 4, TokenKind::Mnemonic}, Part{5, 8, TokenKind::Register},
                           Part{9, 12, TokenKind::LabelUse}, Part{13, 19, TokenKind::Comment}}) {
    const std::set<QRgb> colours = GlyphColours(view_, part.from, part.to);
    EXPECT_TRUE(colours.count(view_.colourOf(part.kind).rgb()) == 1)
        << "part at " << part.from << " lacks its colour " << view_.colourOf(part.kind).name().toStdString();
  }
  // Every kind has a colour of its own.
  std::set<QRgb> distinct;
  for (int kind = 1; kind < kTokenKindCount; ++kind) distinct.insert(view_.colourOf(static_cast<TokenKind>(kind)).rgb());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kTokenKindCount - 1));

  // No syntax: the mnemonic is drawn in the text colour.
  view_.setSyntax(std::nullopt);
  const std::set<QRgb> plain = GlyphColours(view_, 1, 4);
  EXPECT_TRUE(plain.count(view_.palette().color(QPalette::Text).rgb()) == 1);
  EXPECT_TRUE(plain.count(view_.colourOf(TokenKind::Mnemonic).rgb()) == 0);
}

TEST_F(ListingColourTest, DarkPaletteGivesTheDarkScheme) {
  const QColor lightMnemonic = view_.colourOf(TokenKind::Mnemonic);
  EXPECT_FALSE(view_.darkScheme());
  QPalette dark = view_.palette();
  dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
  dark.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
  view_.setPalette(dark);
  EXPECT_TRUE(view_.darkScheme());
  EXPECT_NE(view_.colourOf(TokenKind::Mnemonic), lightMnemonic);
  // Readable: every colour of the dark scheme is light.
  for (int kind = 0; kind < kTokenKindCount; ++kind) {
    EXPECT_GT(view_.colourOf(static_cast<TokenKind>(kind)).lightness(), 128) << kind;
  }
}

}  // namespace
}  // namespace vorlix
