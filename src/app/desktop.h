#pragma once

// The one seam between the shell's logic and the desktop: every question,
// message box, file dialog, beep, status text, view update and window the
// shell shows goes through this interface. The Qt main window implements it;
// the tests implement it with a script of answers and a record of what was
// asked.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/rtf_reader.h"
#include "common/question.h"

namespace vorlix {

// A file dialog. `filter` is a list of "description|pattern" pairs joined by
// "|" (for instance "Intel-Hex files (*.hex)|*.hex|All files (*.*)|*.*").
// `fileName` is the proposed name; a wildcard pattern such as "*.hex" only
// preselects the filter.
struct FileDialog {
  std::string filter;
  std::string initialDir;
  std::string fileName;

  bool operator==(const FileDialog&) const = default;
};

// The options of the find dialog at the moment its find button is pressed.
struct FindOptions {
  std::string text;
  bool matchCase = false;
  bool wholeWord = false;
};

// Selection in the listing view; positions index the view text as
// viewText() returns it.
struct TextRange {
  std::int64_t start = 0;
  std::int64_t length = 0;
};

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// Search, Disas Settings, and Save with Save as.
enum class MenuItem { Search, Presets, Save };

// Texts of the About window.
struct AboutTexts {
  std::string caption;
  std::string copyrightText;  // three lines, separated by "\n"
  std::string staticText1;    // version
  std::string staticText2;    // program file date
  std::string staticText3;
  std::string staticText4;    // contact
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Modal questions and messages; returns the button pressed. A box closed
  // without a button answers Cancel (Yes/No/Cancel), No (Yes/No) or Ok.
  virtual Answer ask(const Question& q) = 0;
  virtual std::optional<std::string> openFile(const FileDialog& d) = 0;
  virtual std::optional<std::string> saveFile(const FileDialog& d) = 0;
  virtual void beep() = 0;

  // Main window.
  virtual void setTitle(const std::string& title) = 0;
  virtual void setStatusText(const std::string& text) = 0;  // repaints at once
  virtual void setMenuEnabled(MenuItem item, bool enabled) = 0;
  virtual void setAcceptDrops(bool accept) = 0;
  virtual void setTimerEnabled(bool enabled) = 0;
  virtual ScreenPoint windowPosition() = 0;  // outer top-left corner
  virtual void closeMainWindow() = 0;        // runs the close query

  // The listing view. Text crosses the seam as 8-bit characters, one byte
  // one character, lines separated by a single "\n" with no line end after
  // the last line. Loading replaces the text, leaves the caret at the start,
  // and marks the view as modified (a listing that was not saved yet).
  // The listing is moved in and read in place: a large listing is never
  // copied across the seam.
  virtual void loadView(std::string text) = 0;
  virtual const std::string& viewText() = 0;
  virtual std::int64_t viewLineCount() = 0;
  virtual bool viewModified() = 0;
  virtual void setViewModified(bool modified) = 0;
  virtual TextRange viewSelection() = 0;
  virtual void selectInView(TextRange range) = 0;  // also gives the view focus
  // Tab stops of every line, in twips (1/1440 inch) from the left edge.
  virtual void setViewTabStops(const std::vector<int>& twips) = 0;
  // A run has shown the listing of this hex file (full path).
  virtual void listingShown(const std::string& hexFileName) { (void)hexFileName; }
  // Long work (a run): `work` may run off the window's thread, with a
  // progress bar and Cancel once it takes longer than about half a second;
  // `cancel` (called on the window's thread) asks it to end soon. Returns
  // when the work has ended: true when it finished, false when the user
  // cancelled it. Here: at once, on this thread.
  virtual bool runLong(const std::function<void()>& work, const std::function<void()>& cancel) {
    (void)cancel;
    work();
    return true;
  }
  // A cancelled re-run: the listing shown before it comes back, as it was.
  virtual void restoreListing() {}

  // The modeless find dialog at a screen position, up/down choice hidden.
  virtual void showFindDialog(ScreenPoint at) = 0;

  // Other windows.
  virtual void showAbout(const AboutTexts& texts) = 0;  // modal
  // The Help window: shows it (or brings it forward); its FormShow comes
  // back through MainWindow::HelpFormShow when it becomes visible.
  virtual void showHelpWindow() = 0;
  virtual bool helpWindowVisible() = 0;
  virtual void setHelpCaption(const std::string& caption) = 0;
  virtual void setHelpToggleCaption(const std::string& caption) = 0;
  virtual void showHelpDocument(const RtfDocument& document) = 0;
  // The definitions manager window, modeless, at a screen position.
  virtual void showPresetsManager(ScreenPoint at, const std::string& caption) = 0;
};

}  // namespace vorlix
