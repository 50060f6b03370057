// The host program and arguments of a Program Manager item's command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Three forms are taken, and nothing else:
//   X:\...\NAME.EXE                         an installed program, run directly
//   <Windows directory>\WRITE.EXE X:\...    a document in the word processor
//   <Windows directory>\NOTEPAD.EXE X:\...  a text in the text editor
// Every path is a full DOS path of an existing file; the document's path is the whole rest
// of the line after the one blank that follows the program. The word processor and the
// editor are the commands of WIN.INI [HostPrograms], else the first known stand-in on PATH,
// else xdg-open. False, with argv untouched, for anything else.
bool HostCommandOfItem(std::string_view commandLine, std::vector<std::string>& argv);
