// The help viewer: WinHelp shows a program's help file at its index or at a topic.
//
// A help file is an HTML file under its DOS name (KOPLMA41.HLP). Its top is the index;
// the topic of context number N is the anchor "context-N" (<h2 id="context-110"> or
// <a name="context-110">). Links between topics are plain fragment links ("#context-3").
#pragma once

#include <cstdint>
#include <string>

#include "shared/dialogservices.h"

class QWidget;

constexpr unsigned HELP_CONTEXT = 0x0001;
constexpr unsigned HELP_QUIT = 0x0002;
constexpr unsigned HELP_INDEX = 0x0003;

// HELP_INDEX opens the file at its index, HELP_CONTEXT at the topic of context number data
// (at the index when the file has no such topic), HELP_QUIT closes the viewer. A file
// name without a path is looked for in the current directory, the directory of the
// running program and the Windows directory. A file that cannot be found or read is
// reported in a message box with the caption "Help" and gives false, as does an unknown
// command; the viewer then stays as it was.
bool WinHelp(HWND window, const char* helpFile, unsigned command, uintptr_t data);

struct THelpTopic {
  bool Open = false;       // a viewer window is shown
  std::string File;        // the name the program gave
  std::string HostPath;    // the file shown
  unsigned Context = 0;    // the context number asked for; 0 for the index
  std::string Anchor;      // the anchor shown, "" for the index
};

// What the viewer shows now.
THelpTopic CurrentHelpTopic();
// The viewer window, or nullptr when none is open.
QWidget* HelpViewerWindow();
