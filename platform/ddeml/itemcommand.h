// The host program and arguments of a Program Manager item's command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class TItemKind { Program, Document };

// What a launcher runs: the host program with its arguments, and the host file the item is
// about (the program itself, or the document).
struct TItemCommand {
  std::vector<std::string> Argv;
  std::string File;
  TItemKind Kind = TItemKind::Program;
};

// Three forms are taken, and nothing else:
//   X:\...\NAME.EXE                         an installed program, run directly
//   <Windows directory>\WRITE.EXE X:\...    a document in the word processor
//   <Windows directory>\NOTEPAD.EXE X:\...  a text in the text editor
// Every path is a full DOS path of an existing file; the document's path is the whole rest
// of the line after the one blank that follows the program. An installed program runs
// through env with KOPLMATE_PREFIX set to this process's prefix, so that it starts on the
// installation's drives from any session. The word processor and the editor are the
// commands of WIN.INI [HostPrograms], else xdg-open, else the first known stand-in on PATH.
// False, with item untouched, for anything else.
bool HostCommandOfItem(std::string_view commandLine, TItemCommand& item);
