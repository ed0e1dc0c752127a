#pragma once

// The listing's columns line up only in a font whose characters all
// advance by the same width. Which font the system's "fixed" font resolves
// to depends on the fonts installed, and some that call themselves
// monospace report no fixed pitch or do not keep it at every size; so the
// font is chosen by measuring.

#include <QFont>
#include <QStringList>

namespace vorlix {

// True when the characters that differ most in a proportional font ("i",
// "W", "0", " ", "m", ".") all advance by the same width.
bool HasFixedAdvances(const QFont& font);

// The system's fixed font first, then well-known monospace families.
QStringList ListingFontFamilies();

// The first of `families` that, at `pixelSize`, has fixed advances; when
// none has, the system's fixed font at that size.
QFont ChooseFixedFont(const QStringList& families, int pixelSize);

}  // namespace vorlix
