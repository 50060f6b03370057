// WinHelp: one viewer window per process, opened, moved and closed by the program's calls.
#include "winhelp/winhelp.h"

#include <QString>
#include <QTextBrowser>
#include <QUrl>

#include "user/useragent.h"
#include "helpfile.h"
#include "helpviewer.h"

namespace {

// Carries out the program's help calls on a single viewer kept in a process-wide state. An open
// command finds the file, creates the viewer if needed, shows the topic and then records it; a
// quit command deletes the viewer and clears the record. A query combines that record with what
// the browser shows at the moment.
struct THelpState {
  THelpViewer* Viewer = nullptr;
  THelpTopic Topic;
};

THelpState& State() {
  static THelpState state;
  return state;
}

void CloseViewer() {
  THelpState& state = State();
  // The viewer has no parent widget to delete it. Deleting null is harmless, so quitting without a
  // viewer works.
  delete state.Viewer;
  state.Viewer = nullptr;
  state.Topic = THelpTopic{};
}

void ReportMissingFile(HWND window, const std::string& name) {
  const std::string text = "The Help File " + name + " Cannot Be Found";
  MessageBox(window, text.c_str(), "Help", MB_OK | MB_ICONEXCLAMATION);
}

bool OpenAt(HWND window, const std::string& name, unsigned context) {
  // Looked up before the viewer is touched, so a missing file changes nothing in it.
  const std::string hostPath = FindHelpFile(name);
  if (hostPath.empty()) {
    ReportMissingFile(window, name);
    return false;
  }
  THelpState& state = State();
  if (!state.Viewer)
    state.Viewer = new THelpViewer;
  // Context 110 becomes "context-110"; 0 stands for the index and gives no anchor.
  const QString anchor = context == 0 ? QString() : QStringLiteral("context-%1").arg(context);
  QString shown;
  if (!state.Viewer->ShowTopic(QString::fromStdString(hostPath), anchor, shown)) {
    ReportMissingFile(window, name);
    return false;
  }
  state.Viewer->show();
  // A viewer already visible may lie behind other windows, and show() alone would not bring it
  // forward.
  state.Viewer->raise();
  state.Viewer->activateWindow();
  // Context keeps the number asked for even if the file lacks the topic; the anchor is then empty.
  state.Topic = THelpTopic{true, name, hostPath, context, shown.toStdString()};
  return true;
}

}  // namespace

bool WinHelp(HWND window, const char* helpFile, unsigned command, uintptr_t data) {
  // The agent hears of every call, including those refused below.
  if (TUserAgent* agent = UserAgent())
    agent->OnHelp(window, helpFile, command, static_cast<unsigned long>(data));
  // Handled before the name is checked, because quitting needs no file.
  if (command == HELP_QUIT) {
    CloseViewer();
    return true;
  }
  if (!helpFile)
    return false;
  if (command == HELP_INDEX)
    return OpenAt(window, helpFile, 0);
  if (command == HELP_CONTEXT)
    return OpenAt(window, helpFile, static_cast<unsigned>(data));
  return false;
}

// The user may have closed the window or followed links in it since the program's call.
THelpTopic CurrentHelpTopic() {
  const THelpState& state = State();
  THelpTopic topic = state.Topic;
  // The stored record is left as it is; only the copy is adjusted. After opening context 3 and
  // following a link to "#context-5", Anchor is "context-5" while Context is still 3.
  topic.Open = state.Viewer && state.Viewer->isVisible();
  if (state.Viewer)
    topic.Anchor = state.Viewer->Browser()->source().fragment().toStdString();
  return topic;
}

QWidget* HelpViewerWindow() { return State().Viewer; }
