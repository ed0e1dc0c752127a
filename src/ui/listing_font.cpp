/*
 * Picks the listing's font by measuring it. Each candidate family becomes a fixed-pitch typewriter
 * font at the requested pixel size, and it is kept only if six sample characters advance by the
 * same width as '0'. ListingFontFamilies supplies the candidates, with the system fixed font first
 * and duplicates removed.
 */
#include "ui/listing_font.h"

#include <QFontDatabase>
#include <QFontMetricsF>

namespace vorlix {

namespace {

QFont FontOfFamily(const QString& family, int pixelSize) {
  QFont font(family);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace

bool HasFixedAdvances(const QFont& font) {
  const QFontMetricsF metrics(font);
  const double width = metrics.horizontalAdvance(QLatin1Char('0'));
  // A width of zero or less means nothing was measured, so the font is refused.
  if (width <= 0) return false;
  for (const char c : {'i', 'W', ' ', 'm', '.', '_'}) {
    if (metrics.horizontalAdvance(QLatin1Char(c)) != width) return false;
  }
  return true;
}

QStringList ListingFontFamilies() {
  QStringList families{QFontDatabase::systemFont(QFontDatabase::FixedFont).family(), "DejaVu Sans Mono",
                       "Liberation Mono", "Noto Mono", "Noto Sans Mono", "monospace"};
  families.removeDuplicates();
  return families;
}

QFont ChooseFixedFont(const QStringList& families, int pixelSize) {
  for (const QString& family : families) {
    const QFont font = FontOfFamily(family, pixelSize);
    if (HasFixedAdvances(font)) return font;
  }
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace vorlix
