#include "ui/recent_files.h"

#include <QFileInfo>

namespace vorlix {

QStringList WithRecentFile(QStringList files, const QString& file) {
  files.removeAll(file);
  files.prepend(file);
  while (files.size() > kRecentFilesMax) files.removeLast();
  return files;
}

QStringList ExistingFiles(const QStringList& files) {
  QStringList existing;
  for (const QString& file : files) {
    if (QFileInfo(file).isFile()) existing << file;
  }
  return existing;
}

QString RecentFileCaption(qsizetype index, const QString& file) {
  QString path = file;
  path.replace('&', "&&");
  return index < 9 ? QString("&%1 %2").arg(index + 1).arg(path) : path;
}

}  // namespace vorlix
