#include "ui/workbench_script.h"

#include <QImage>
#include <QPixmap>
#include <set>

#include "ui/listing_view.h"
#include "ui/main_form.h"
#include "ui/workbench_view.h"

namespace vorlix {

bool RunWorkbenchCommand(MainForm& form, const QString& command, const QString& argument, QString& output,
                         QString& error) {
  ListingView& view = *form.MainEditor;
  if (command == "resize") {
    form.resize(argument.section(' ', 0, 0).toInt(), argument.section(' ', 1, 1).toInt());
    return true;
  }
  if (command == "caret") {
    const std::string wanted = argument.toStdString();
    for (std::int64_t line = 0; line < view.lineCount(); ++line) {
      if (view.text().compare(static_cast<std::size_t>(view.lineStart(line)), wanted.size(), wanted) == 0) {
        form.workbench().GoToLine(line);
        return true;
      }
    }
    error = "no line begins with " + argument;
    return true;
  }
  if (command == "screenshot") {
    const QImage window = form.grab().toImage();
    if (!window.save(argument, "PNG")) error = "cannot write " + argument;
    const QImage listing = view.viewport()->grab().toImage();
    std::set<QRgb> shown;
    for (int y = 0; y < listing.height(); ++y) {
      for (int x = 0; x < listing.width(); ++x) shown.insert(listing.pixel(x, y));
    }
    int syntax = 0;
    for (int kind = 1; kind < kTokenKindCount; ++kind) {
      syntax += shown.count(view.colourOf(static_cast<TokenKind>(kind)).rgb()) != 0 ? 1 : 0;
    }
    std::set<QRgb> all;
    for (int y = 0; y < window.height(); ++y) {
      for (int x = 0; x < window.width(); ++x) all.insert(window.pixel(x, y));
    }
    output = QString("screenshot: %1 of %2 syntax colours, %3 colours in all")
                 .arg(syntax).arg(kTokenKindCount - 1).arg(all.size());
    return true;
  }
  return false;
}

}  // namespace vorlix
