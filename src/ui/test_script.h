#pragma once

// For the end-to-end test only: when the environment variable
// VORLIX_TEST_SCRIPT names a file, the program runs its commands, one per
// line, against the real window:
//   wait-status TEXT   wait (up to 60 s) until the status text begins with TEXT
//   print-title        print the window title to standard output
//   print-status       print the status text to standard output
//   print-elapsed      print the milliseconds since the script started
//   print-geometry     print the window's outer frame and the screen area
//   print-help         wait for the Help window, print its caption and the
//                      first line of its document
//   wait-file PATH     wait (up to 60 s) until the file PATH exists
//   key SEQUENCE       press a key sequence (for instance Ctrl+S) in the window
//   close              close the main window (through the close query)
// and the workbench's commands (workbench_script.h).
// Anything else ends the program with exit status 2.

class QString;

namespace vorlix {

class MainForm;

// Starts the script when the variable is set; false when it is not.
bool StartTestScript(MainForm& form);

}  // namespace vorlix
