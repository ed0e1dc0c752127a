/*
 * Implements Desktop for tests, answering the shell's calls from scripts and recording them. Each
 * of ask, openFile and saveFile records its request and then pops the next scripted answer from
 * its deque, adding a test failure when the script is empty. Every other override stores what it
 * receives in public fields that a test reads back. The listing view is modelled by a string with
 * a modified flag and a selection. Showing the Help window calls back into the window set in the
 * window field, so that field must point at the MainWindow before the shell can show help.
 */
#pragma once

// A Desktop that answers from a script and records what the shell asked,
// showed and set, so tests can assert every message exactly.

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/main_window.h"

namespace vorlix::testing {

class ScriptedDesktop : public Desktop {
 public:
  // Scripted answers, taken in order. Running out fails the test.
  std::deque<Answer> answers;
  // A scripted nullopt is handed to the shell as a cancelled dialog, without a failure.
  std::deque<std::optional<std::string>> openAnswers;
  std::deque<std::optional<std::string>> saveAnswers;

  // Records.
  std::vector<Question> questions;
  std::vector<FileDialog> openDialogs;
  std::vector<FileDialog> saveDialogs;
  std::vector<ScreenPoint> findDialogShown;
  std::vector<std::pair<ScreenPoint, std::string>> presetsShown;
  std::vector<AboutTexts> aboutShown;
  std::vector<std::string> statusTexts;
  int beeps = 0;
  std::string title;
  bool searchEnabled = true;
  bool presetsEnabled = true;
  bool saveEnabled = true;
  bool acceptDrops = false;
  bool timerEnabled = true;
  bool closeRequested = false;
  // The value windowPosition returns until a test changes it.
  ScreenPoint position{200, 150};

  // The listing view.
  std::string text;
  // Set by every loadView and by setViewModified.
  bool modified = false;
  TextRange selection;
  std::vector<int> tabStops;
  int loads = 0;

  // The Help window.
  MainWindow* window = nullptr;  // receives HelpFormShow
  bool helpVisible = false;
  std::string helpCaption;
  std::string helpToggle;
  std::vector<std::string> helpDocuments;  // plain text of each shown

  // On an empty script the fallback is Ok for a question with only an Ok button and Cancel
  // otherwise, so the shell can go on after the failure.
  Answer ask(const Question& q) override {
    questions.push_back(q);
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << q.caption << " / " << q.text;
      return q.buttons == ButtonSet::Ok ? Answer::Ok : Answer::Cancel;
    }
    const Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::optional<std::string> openFile(const FileDialog& d) override { return Take(openDialogs, openAnswers, d); }
  std::optional<std::string> saveFile(const FileDialog& d) override { return Take(saveDialogs, saveAnswers, d); }
  void beep() override { ++beeps; }
  void setTitle(const std::string& t) override { title = t; }
  void setStatusText(const std::string& t) override { statusTexts.push_back(t); }
  void setMenuEnabled(MenuItem item, bool enabled) override {
    switch (item) {
      case MenuItem::Search: searchEnabled = enabled; break;
      case MenuItem::Presets: presetsEnabled = enabled; break;
      case MenuItem::Save: saveEnabled = enabled; break;
    }
  }
  void setAcceptDrops(bool accept) override { acceptDrops = accept; }
  void setTimerEnabled(bool enabled) override { timerEnabled = enabled; }
  ScreenPoint windowPosition() override { return position; }
  void closeMainWindow() override { closeRequested = true; }
  // Loading text marks the view modified, clears the selection and counts the load, much as a text
  // control does when its content is replaced.
  void loadView(std::string t) override {
    text = std::move(t);
    modified = true;
    selection = {};
    ++loads;
  }
  const std::string& viewText() override { return text; }
  // Empty text counts as no lines; otherwise the count is the number of line feeds plus one, so
  // "a\nb" and "a\n" both count 2.
  std::int64_t viewLineCount() override {
    if (text.empty()) return 0;
    return 1 + static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
  }
  bool viewModified() override { return modified; }
  void setViewModified(bool m) override { modified = m; }
  TextRange viewSelection() override { return selection; }
  void selectInView(TextRange range) override { selection = range; }
  void setViewTabStops(const std::vector<int>& twips) override { tabStops = twips; }
  void showFindDialog(ScreenPoint at) override { findDialogShown.push_back(at); }
  void showAbout(const AboutTexts& texts) override { aboutShown.push_back(texts); }
  // Returns early when already visible, so HelpFormShow runs only when the window goes from hidden
  // to shown; nothing in this class hides it again.
  void showHelpWindow() override {
    if (helpVisible) return;
    helpVisible = true;
    if (window != nullptr) window->HelpFormShow();
  }
  bool helpWindowVisible() override { return helpVisible; }
  void setHelpCaption(const std::string& caption) override { helpCaption = caption; }
  void setHelpToggleCaption(const std::string& caption) override { helpToggle = caption; }
  // Only the plain text of each document is kept.
  void showHelpDocument(const RtfDocument& document) override { helpDocuments.push_back(document.PlainText()); }
  void showPresetsManager(ScreenPoint at, const std::string& caption) override {
    presetsShown.emplace_back(at, caption);
  }

  // Returns an empty string when no status text was ever set.
  std::string lastStatus() const { return statusTexts.empty() ? std::string() : statusTexts.back(); }

 private:
  // Shared by openFile and saveFile: the dialog is recorded before the script is checked, so even
  // an unexpected dialog shows up in the record.
  static std::optional<std::string> Take(std::vector<FileDialog>& record,
                                         std::deque<std::optional<std::string>>& script, const FileDialog& d) {
    record.push_back(d);
    if (script.empty()) {
      ADD_FAILURE() << "unexpected file dialog: " << d.filter;
      return std::nullopt;
    }
    auto answer = script.front();
    script.pop_front();
    return answer;
  }
};

}  // namespace vorlix::testing
