#pragma once

// The end-to-end test script's commands for the workbench:
//   resize W H        gives the main window that size
//   caret TEXT        puts the caret on the first line that begins with
//                     TEXT (the References panel follows it)
//   screenshot PATH   saves the main window as a PNG image and prints how
//                     many of the listing's syntax colours the view shows
//                     and how many colours the image holds

#include <QString>

namespace vorlix {

class MainForm;

// Runs a command; false when it is none of these. `output` is what to
// print, `error` why the command failed.
bool RunWorkbenchCommand(MainForm& form, const QString& command, const QString& argument, QString& output,
                         QString& error);

}  // namespace vorlix
