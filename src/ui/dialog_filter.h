#pragma once

// File dialog filters: the shell writes them as "description|pattern" pairs
// joined by "|"; Qt wants "description (patterns)" entries joined by ";;".

#include <QString>
#include <QStringList>
#include <string_view>

namespace vorlix {

struct QtDialogFilter {
  QStringList entries;  // one per pair, for QFileDialog::setNameFilters
  int selected = 0;     // the entry to preselect
};

// Converts a filter. "*.*" patterns become "*", so that files without an
// extension are listed too. The entry whose pattern equals `proposedName`
// (a wildcard such as "*.hex") is preselected.
QtDialogFilter QtFilterFromPairs(std::string_view filter, std::string_view proposedName);

}  // namespace vorlix
