// Finding top-level windows across this user's processes, and acting on them.
#include "lookup/windowlookup.h"

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtimedir.h"
#include "windowentry.h"
#include "windowrequest.h"

namespace {

// Keeps a list of this process's top-level windows, mirrors them as entry files in the runtime
// directory and searches those files for windows of other processes. Registering a window starts
// the socket server if needed and writes the entry; changes of caption or state rewrite it, and
// destruction or unregistering removes it. A search tries the local list before the files. Calls
// on a local handle act on the widget directly, while a remote handle is split into process and
// window number and the call goes as a request to AnswerRequest in the owning process.
constexpr int ShowHide = 0;
constexpr int ShowNormal = 1;
constexpr int ShowMinimized = 2;
constexpr int ShowMaximized = 3;
constexpr int ShowRestore = 9;

struct TLocalWindow {
  QPointer<QWidget> Widget;
  const QWidget* Key = nullptr;  // the widget's address, which outlives the pointer
  uint32_t Id = 0;
  TWindowEntry Entry;
  std::string EntryPath;  // empty when the window could not be announced
};

struct TLookupState {
  std::vector<TLocalWindow> Windows;
  // Hidden windows whose entries wait under a name no reader lists (ParkedPath), so that a
  // window shown again unchanged takes its entry back with one rename instead of a new file.
  std::vector<TLocalWindow> Parked;
  // Widgets with a watcher: a window shown again after it was hidden is registered anew,
  // but watched once.
  std::unordered_set<const QWidget*> Watched;
  uint32_t NextId = 1;
  std::unique_ptr<TWindowServer> Server;

  // Entries of windows still registered when the process ends are taken away with it.
  ~TLookupState() {
    for (const std::vector<TLocalWindow>* list : {&Windows, &Parked}) {
      for (const TLocalWindow& window : *list) {
        if (!window.EntryPath.empty())
          unlink(window.EntryPath.c_str());
      }
    }
  }
};

TLookupState& State() {
  static TLookupState state;
  return state;
}

bool SameLetters(const std::string& a, const char* b) {
  const std::string other(b);
  if (a.size() != other.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters are folded: 'A' (65) becomes 'a' (97), while other bytes must be equal.
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(other[i]))
      return false;
  }
  return true;
}

bool Matches(const TWindowEntry& entry, const char* className, const char* caption) {
  if (className && !SameLetters(entry.ClassName, className))
    return false;
  // Captions are compared byte for byte. An empty caption is no wildcard as null is: it matches
  // only an entry whose caption is empty.
  return !caption || entry.Caption == caption;
}

// Handles of other processes' windows: odd, so that they never equal a widget's address.
HWND RemoteHandle(int64_t pid, uint32_t id) {
  // The pid fills the upper 32 bits, the id bits 1 to 31, and bit 0 marks the handle as remote.
  // Pid 5 and id 3 give 0x0000000500000007, from which RemotePid gets 5 and RemoteId 7 >> 1 = 3.
  // The layout needs 64-bit pointers.
  const uint64_t value = (static_cast<uint64_t>(pid) << 32) | (static_cast<uint64_t>(id) << 1) | 1;
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
}

bool IsRemoteHandle(HWND window) { return (reinterpret_cast<uintptr_t>(window) & 1) != 0; }

int64_t RemotePid(HWND window) {
  return static_cast<int64_t>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(window)) >> 32);
}

uint32_t RemoteId(HWND window) {
  return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(window) & 0xFFFFFFFFu) >> 1);
}

// A local handle is trusted only while it names a live widget of this process.
QWidget* LocalWidget(HWND window) {
  if (!window || IsRemoteHandle(window))
    return nullptr;
  auto* widget = reinterpret_cast<QWidget*>(window);
  // The pointer is only compared with the live widgets and not followed, so a handle kept after
  // its widget was destroyed can be passed in.
  return QApplication::allWidgets().contains(widget) ? widget : nullptr;
}

// Signal 0 delivers nothing and only tests whether the process can be signalled. Zero and negative
// numbers are kept out because kill takes them for process groups.
bool ProcessAlive(int64_t pid) { return pid > 0 && kill(static_cast<pid_t>(pid), 0) == 0; }

std::string SocketPathFor(const std::string& directory, int64_t pid) {
  return directory + "/" + std::to_string(pid) + ".sock";
}

// Where the entry of a hidden window waits, under a name that no search for windows takes.
constexpr char ParkedSuffix[] = ".hidden";
std::string ParkedPath(const std::string& entryPath) { return entryPath + ParkedSuffix; }

// Entries are trusted only where their file name and socket agree with their content.
bool WellPlaced(const std::string& directory, const std::string& path, const TWindowEntry& entry) {
  // With pid 12 and id 3 the file must be 12-3.win and the socket 12.sock, both in this directory.
  // Callers check this before ForgetDeadProcess, which deletes files by the pid the entry states.
  return path == WindowEntryPath(directory, entry.Pid, entry.Id) &&
         entry.Socket == SocketPathFor(directory, entry.Pid);
}

void ForgetDeadProcess(const std::string& directory, const std::string& entryPath,
                       const TWindowEntry& entry) {
  // Removes this one entry and the socket shared by all windows of the process; its other entries
  // go when a later lookup reaches them.
  unlink(entryPath.c_str());
  unlink(SocketPathFor(directory, entry.Pid).c_str());
}

TLocalWindow* LocalWindowById(uint32_t id) {
  for (TLocalWindow& window : State().Windows) {
    if (window.Id == id && window.Widget)
      return &window;
  }
  return nullptr;
}

bool ShowLocal(QWidget* widget, int command) {
  // Read before the command acts, because the result tells whether the window was visible earlier,
  // not whether the command worked.
  const bool wasVisible = widget->isVisible();
  switch (command) {
    case ShowHide: widget->hide(); break;
    case ShowMinimized: widget->showMinimized(); break;
    case ShowMaximized: widget->showMaximized(); break;
    case ShowNormal:
    case ShowRestore:
      widget->showNormal();
      widget->raise();
      widget->activateWindow();
      break;
    default: widget->show(); break;
  }
  return wasVisible;
}

void RaiseLocal(QWidget* widget) {
  widget->raise();
  widget->activateWindow();
}

int AnswerRequest(const TWindowRequest& request) {
  // The id is looked up afresh for each request, so one that arrives after the window was
  // destroyed gets -1.
  TLocalWindow* window = LocalWindowById(request.Id);
  if (!window)
    return -1;
  QWidget* widget = window->Widget;
  switch (request.Verb) {
    case TWindowVerb::Iconic: return widget->isMinimized() ? 1 : 0;
    case TWindowVerb::Show: return ShowLocal(widget, request.Argument) ? 1 : 0;
    case TWindowVerb::ToTop: RaiseLocal(widget); return 1;
  }
  return -1;
}

// The socket on which this process answers, made in the current runtime directory.
std::string ServerSocket(const std::string& directory) {
  TLookupState& state = State();
  const std::string path = SocketPathFor(directory, getpid());
  // One server answers for all windows of the process. It is made anew when the runtime directory
  // has changed or the last Listen failed, which leaves Path empty.
  if (state.Server && state.Server->Path() == path)
    return path;
  state.Server = std::make_unique<TWindowServer>(AnswerRequest);
  return state.Server->Listen(path) ? path : std::string();
}

void Announce(TLocalWindow& window) {
  // An announced window keeps its path and socket, and only the content is rewritten. One that
  // could not be announced has an empty path and gets another try at its next change.
  if (!window.EntryPath.empty()) {
    WriteWindowEntry(window.EntryPath, window.Entry);
    return;
  }
  const std::string directory = WindowRuntimeDirectory();
  if (directory.empty())
    return;
  // The server has to listen before the entry is written; otherwise another process could find the
  // window and get no answer.
  window.Entry.Socket = ServerSocket(directory);
  if (window.Entry.Socket.empty())
    return;
  const std::string path = WindowEntryPath(directory, window.Entry.Pid, window.Id);
  if (WriteWindowEntry(path, window.Entry))
    window.EntryPath = path;
}

TLocalWindow* LocalWindowOf(QWidget* widget) {
  for (TLocalWindow& window : State().Windows) {
    if (window.Widget == widget)
      return &window;
  }
  return nullptr;
}

// Keeps the entry's iconic state in step with the window. The caption comes only from the
// window layer, which knows the program's own text for it.
class TWindowWatcher : public QObject {
 public:
  // The widget is the parent, so the watcher is destroyed along with it.
  explicit TWindowWatcher(QWidget* widget) : QObject(widget) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::WindowStateChange)
      return false;
    auto* widget = static_cast<QWidget*>(watched);
    TLocalWindow* window = LocalWindowOf(widget);
    if (!window)
      return false;
    window->Entry.Iconic = widget->isMinimized();
    Announce(*window);
    // False passes the event on, so the window still handles its own state change.
    return false;
  }
};

void RemoveLocalsOf(const QWidget* key) {
  for (std::vector<TLocalWindow>* windows : {&State().Windows, &State().Parked}) {
    for (const TLocalWindow& window : *windows) {
      if (window.Key == key && !window.EntryPath.empty()) unlink(window.EntryPath.c_str());
    }
    std::erase_if(*windows, [key](const TLocalWindow& window) { return window.Key == key; });
  }
  State().Watched.erase(key);
}

// The window leaves the lookup; its entry is parked for its next showing, or removed when
// it cannot be.
void ParkLocal(uint32_t id) {
  std::vector<TLocalWindow>& windows = State().Windows;
  for (auto it = windows.begin(); it != windows.end(); ++it) {
    if (it->Id != id)
      continue;
    TLocalWindow window = std::move(*it);
    windows.erase(it);
    if (window.EntryPath.empty())
      return;
    const std::string parked = ParkedPath(window.EntryPath);
    if (rename(window.EntryPath.c_str(), parked.c_str()) != 0) {
      unlink(window.EntryPath.c_str());
      return;
    }
    window.EntryPath = parked;
    State().Parked.push_back(std::move(window));
    return;
  }
}

// Brings back the parked entry of a window registered again, when it says what the entry
// of local would say and lies where local's would be announced now; false when local is
// to be announced afresh. A parked entry not taken back is removed.
bool TakeParked(TLocalWindow& local) {
  std::vector<TLocalWindow>& parked = State().Parked;
  auto it = std::find_if(parked.begin(), parked.end(),
                         [&](const TLocalWindow& window) { return window.Key == local.Key; });
  if (it == parked.end())
    return false;
  TLocalWindow window = std::move(*it);
  parked.erase(it);
  const TWindowEntry& entry = window.Entry;
  const std::string directory = WindowRuntimeDirectory();
  const std::string path =
      directory.empty() ? std::string() : WindowEntryPath(directory, entry.Pid, entry.Id);
  const bool same = !path.empty() && window.EntryPath == ParkedPath(path) &&
                    entry.ClassName == local.Entry.ClassName &&
                    entry.Caption == local.Entry.Caption && entry.Iconic == local.Entry.Iconic &&
                    entry.Pid == local.Entry.Pid && entry.Socket == ServerSocket(directory);
  if (!same || rename(window.EntryPath.c_str(), path.c_str()) != 0) {
    unlink(window.EntryPath.c_str());
    return false;
  }
  local.Id = entry.Id;
  local.Entry = entry;
  local.EntryPath = path;
  return true;
}

HWND FindLocal(const char* className, const char* caption) {
  for (const TLocalWindow& window : State().Windows) {
    if (window.Widget && Matches(window.Entry, className, caption))
      return reinterpret_cast<HWND>(window.Widget.data());
  }
  return nullptr;
}

HWND FindRemote(const char* className, const char* caption) {
  const std::string directory = WindowRuntimeDirectory();
  if (directory.empty())
    return nullptr;
  const QStringList names =
      QDir(QString::fromStdString(directory))
          .entryList({QStringLiteral("*.win"), QStringLiteral("*.win") + ParkedSuffix},
                     QDir::Files, QDir::Name);
  const int64_t ownPid = getpid();
  for (const QString& name : names) {
    const std::string path = directory + "/" + name.toStdString();
    // A hidden window is never found; its entry goes only with a process that has ended.
    const bool parked = name.endsWith(QLatin1String(ParkedSuffix));
    const std::string shownPath =
        parked ? path.substr(0, path.size() - (sizeof ParkedSuffix - 1)) : path;
    TWindowEntry entry;
    if (!ReadWindowEntry(path, entry) || entry.Pid == ownPid)
      continue;
    if (!WellPlaced(directory, shownPath, entry))
      continue;
    if (!ProcessAlive(entry.Pid)) {
      ForgetDeadProcess(directory, path, entry);
      continue;
    }
    if (!parked && Matches(entry, className, caption))
      return RemoteHandle(entry.Pid, entry.Id);
  }
  return nullptr;
}

// The entry of another process's window, when that process still runs.
bool RemoteEntry(HWND window, TWindowEntry& entry) {
  const std::string directory = WindowRuntimeDirectory();
  if (directory.empty())
    return false;
  const std::string path = WindowEntryPath(directory, RemotePid(window), RemoteId(window));
  if (!ReadWindowEntry(path, entry) || !WellPlaced(directory, path, entry))
    return false;
  if (ProcessAlive(entry.Pid))
    return true;
  ForgetDeadProcess(directory, path, entry);
  return false;
}

int AskRemote(HWND window, TWindowVerb verb, int argument) {
  TWindowEntry entry;
  if (!RemoteEntry(window, entry))
    return -1;
  return SendWindowRequest(entry.Socket, TWindowRequest{verb, entry.Id, argument});
}

}  // namespace

void RegisterTopLevelWindow(QWidget* window, const char* className, const char* caption) {
  if (!window || LocalWindowOf(window))
    return;
  TLookupState& state = State();
  TLocalWindow local;
  local.Widget = window;
  local.Key = window;
  local.Entry.ClassName = className ? className : "";
  local.Entry.Caption = caption ? caption : "";
  local.Entry.Pid = getpid();
  local.Entry.Iconic = window->isMinimized();
  const bool takenBack = TakeParked(local);
  if (!takenBack) {
    local.Id = state.NextId++;
    local.Entry.Id = local.Id;
  }
  state.Windows.push_back(local);
  if (!takenBack) Announce(state.Windows.back());
  if (!state.Watched.insert(window).second) return;
  const QWidget* key = window;
  QObject::connect(window, &QObject::destroyed, [key] { RemoveLocalsOf(key); });
  window->installEventFilter(new TWindowWatcher(window));
}

void UpdateTopLevelWindow(QWidget* window, const char* caption) {
  TLocalWindow* local = LocalWindowOf(window);
  if (!local)
    return;
  local->Entry.Caption = caption ? caption : "";
  local->Entry.Iconic = window->isMinimized();
  Announce(*local);
}

void UnregisterTopLevelWindow(QWidget* window) {
  TLocalWindow* local = LocalWindowOf(window);
  if (local)
    ParkLocal(local->Id);
}

HWND FindWindow(const char* className, const char* caption) {
  if (HWND local = FindLocal(className, caption))
    return local;
  return FindRemote(className, caption);
}

bool IsIconic(HWND window) {
  if (QWidget* widget = LocalWidget(window))
    return widget->isMinimized();
  // Neither a live widget nor a remote handle: null, or a local window already destroyed, so there
  // is no one to ask.
  if (!IsRemoteHandle(window))
    return false;
  return AskRemote(window, TWindowVerb::Iconic, 0) == 1;
}

bool ShowWindow(HWND window, int command) {
  if (QWidget* widget = LocalWidget(window))
    return ShowLocal(widget, command);
  if (!IsRemoteHandle(window))
    return false;
  // Comparing with 1 makes both the reply 0 and the failure value -1 false, so a caller cannot
  // tell a hidden window from an unanswered request.
  return AskRemote(window, TWindowVerb::Show, command) == 1;
}

bool BringWindowToTop(HWND window) {
  if (QWidget* widget = LocalWidget(window)) {
    RaiseLocal(widget);
    return true;
  }
  if (!IsRemoteHandle(window))
    return false;
  return AskRemote(window, TWindowVerb::ToTop, 0) == 1;
}
