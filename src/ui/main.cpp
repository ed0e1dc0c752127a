// The desktop program: creates the windows in their order and runs the
// message loop until the main window closes.

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <string>
#include <vector>

#include "app/program_options.h"

#include "definitions/definition_lists.h"
#include "service/disassembly_service.h"
#include "ui/about_form.h"
#include "ui/help_form.h"
#include "ui/main_form.h"
#include "ui/presets_window.h"
#include "ui/test_script.h"

int main(int argc, char* argv[]) {
  // --help and --version print and end before any window (or display) is
  // needed.
  if (const auto answer = vorlix::DesktopProgramAnswer(std::vector<std::string>(argv, argv + argc))) {
    std::fputs(answer->c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  QApplication application(argc, argv);
  // Settings (window place, recent files) live in the user's
  // configuration folder, vorlix/vorlix.conf.
  QApplication::setOrganizationName("vorlix");
  QApplication::setApplicationName("vorlix");
  // No display name: the window system would append it to every title,
  // and the main window's caption already names the program. The task bar
  // groups the window under the desktop entry, which carries the name.
  QApplication::setDesktopFileName("vorlix");
  QApplication::setWindowIcon(QIcon::fromTheme("vorlix", QApplication::windowIcon()));
  QApplication::setQuitOnLastWindowClosed(false);

  // The disassembly service and the definition lists live as long as the program.
  vorlix::EditedDefinitions definitions;
  vorlix::DisassemblyService service;

  vorlix::MainForm mainForm(definitions, service);
  vorlix::AboutForm aboutForm(&mainForm);
  vorlix::HelpForm helpForm;
  vorlix::PresetsWindow presetsWindow(mainForm);
  mainForm.setAboutForm(&aboutForm);
  mainForm.setHelpForm(&helpForm);
  mainForm.setPresetsWindow(&presetsWindow);

  mainForm.show();
  mainForm.startTimer1();
  vorlix::StartTestScript(mainForm);
  return QApplication::exec();
}
