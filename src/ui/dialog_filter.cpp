#include "ui/dialog_filter.h"

namespace vorlix {

QtDialogFilter QtFilterFromPairs(std::string_view filter, std::string_view proposedName) {
  QtDialogFilter result;
  const QStringList parts = QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split('|');
  const QString proposed = QString::fromUtf8(proposedName.data(), static_cast<qsizetype>(proposedName.size()));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    if (patterns.contains(proposed)) result.selected = static_cast<int>(result.entries.size());
    for (QString& pattern : patterns) {
      if (pattern == "*.*") pattern = "*";
    }
    // The description already names the patterns; Qt reads the last
    // parenthesis as the pattern list, so it is replaced by the real one.
    const qsizetype open = description.lastIndexOf('(');
    if (open >= 0 && description.endsWith(')')) description.truncate(open);
    result.entries << description.trimmed() + " (" + patterns.join(' ') + ")";
  }
  return result;
}

}  // namespace vorlix
