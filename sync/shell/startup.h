// The program entry of the synchroniser: one copy only, BWCC.DLL, and the restart loop.
#pragma once

#include <string>
#include <vector>

#include "kernel/library.h"

// The loaded BWCC.DLL; below 32 when loading failed or was not tried.
extern HMODULE BwccModule;

// The full DOS path of the BWCC.DLL that FindBWCC found; empty when it found none.
extern std::string BwccPath;

// Sets BwccFound and BwccPath when the Windows system directory holds BWCC.DLL.
void FindBWCC();
// A second copy: brings the first copy's window forward (restored when minimised, else to
// the top), found by the class the settings file's UseBorDlg names.
void ActivateFirstCopy();
// Loads the BWCC.DLL of BwccPath, and nothing else, and takes its two entry points; when it
// does not load or lacks either, BwccFound goes back to 0.
void LoadBwcc();
// Passes of settings, application and main window until one ends without a restart. A
// quit message between passes ends the program at once with exit code 0.
void RunRestartLoop();

// The whole program up to the end of the restart loop, from the argument list (the program
// name first). Gives the exit code. BWCC.DLL stays loaded: Qt still holds objects the
// library made until the application object is gone.
int KoplmateMain(const std::vector<std::string>& arguments);
// Frees BWCC.DLL, if it was loaded; only once no Qt object of it is left.
void ReleaseBwcc();
