// Editing KOPLMATE.INI in the system's text editor, and the wait for a started program.
#pragma once

#include <cstdint>

class TWindow;

// Starts the command line and waits, letting the program's own messages through, until no
// copy of the started program runs. Gives the start error (below 32) when it did not
// start, else 32. A quit message during the wait ends the program at once with its code.
uint16_t RunAndWait(const char* commandLine, uint16_t show);
// Opens the settings file in NOTEPAD.EXE; once the editor has ended, the program restarts
// to load what was changed. A missing or failing editor is reported and nothing else
// happens.
void EditSettingsFile(TWindow& mainWindow);
