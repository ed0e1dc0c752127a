// The desktop program: creates the windows in their order and runs the
// message loop until the main window closes.

#include <QApplication>

#include "definitions/definition_lists.h"
#include "service/disassembly_service.h"
#include "ui/about_form.h"
#include "ui/help_form.h"
#include "ui/main_form.h"
#include "ui/presets_window.h"
#include "ui/test_script.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("vorlix");
  QApplication::setApplicationDisplayName(QString::fromUtf8(vorlix::kApplicationTitle.data()));
  QApplication::setQuitOnLastWindowClosed(false);

  // The disassembly service and the definition lists live as long as the program.
  vorlix::DefinitionLists definitions;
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
