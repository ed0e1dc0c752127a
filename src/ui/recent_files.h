#pragma once

// The File menu's list of recent hex files, kept in the user's settings.

#include <QString>
#include <QStringList>

namespace vorlix {

inline constexpr int kRecentFilesMax = 8;
inline constexpr const char* kRecentFilesKey = "RecentFiles";

// `file` in front of `files`, each file once, at most kRecentFilesMax.
QStringList WithRecentFile(QStringList files, const QString& file);

// The files of `files` that still exist, in their order.
QStringList ExistingFiles(const QStringList& files);

// The menu caption of the file at `index`: an access key for the first
// nine, then the path with its "&" doubled so that it shows as written.
QString RecentFileCaption(qsizetype index, const QString& file);

}  // namespace vorlix
