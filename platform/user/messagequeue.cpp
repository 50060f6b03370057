// The message queue over Qt's event loop, keyboard routing and quit signals.
#include "user/messagequeue.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include "appfilter.h"
#include "user/codepage.h"
#include "user/useragent.h"
#include "user/windefs.h"
#include "windowrecord.h"
#include "kernel/fileservices.h"

namespace {

bool QuitPosted = false;
int QuitCode = 0;
TMessageFilter Filter;
constinit TDialogKeyboard DialogKeyboard = nullptr;
// The modifiers of the last key press that RouteKey saw; GetKeyState answers from these, not from
// the keyboard as it is at the call.
Qt::KeyboardModifiers KeyModifiers;
// Counts the events that pass the application filter, so that ProcessOnce can tell whether a round
// delivered something.
uint64_t EventsSeen = 0;
int SignalPipe[2] = {-1, -1};

// Letters and digits become their upper-case ASCII codes: Qt::Key_C gives 'A' + 2, that is 'C'. A
// key without a mapping gives 0, and RouteKey then offers no key-down message for it.
unsigned VirtualKeyOf(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    // Qt reports Shift+Tab as a key of its own; both become VK_TAB, and the Shift is still found
    // through GetKeyState.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    default: return 0;
  }
}

// The window of the layer that an event for object belongs to, or nullptr.
QWidget* LayerWindowOf(QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  QWidget* window = widget->window();
  // A window without a record is not the layer's, and the router leaves its events to Qt.
  return RecordOf(window) ? window : nullptr;
}

struct TModalEntry {
  QPointer<QWidget> Window;
  TModalLoop* Loop = nullptr;
};

// The modal loops, innermost last.
std::vector<TModalEntry>& ModalLoops() {
  static std::vector<TModalEntry> loops;
  return loops;
}

// True when the window runs a modal loop that was not told to end.
bool AnyModalRun(QWidget* window) {
  for (const TModalEntry& entry : ModalLoops()) {
    if (entry.Window == window && entry.Window && entry.Loop->LoopRunning()) return true;
  }
  return false;
}

// True when owner is window itself or one of its owners.
bool Owns(QWidget* owner, QWidget* window) {
  for (QWidget* w = window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
    if (w == owner) return true;
  }
  return false;
}

bool DialogKeys(QWidget* window, MSG& msg) {
  return DialogKeyboard && DialogKeyboard(HwndOf(window), &msg);
}

bool Offer(QWidget* window, MSG& msg) {
  if (AnyModalRun(window)) return DialogKeys(window, msg);
  if (Filter) return Filter(msg);
  return DialogKeys(window, msg);
}

// Turns one Qt key press into up to two offers: the key-down message and, if that is declined,
// WM_CHAR. True makes the event filter swallow the press, so the control does not see it.
bool RouteKey(QWidget* window, QWidget* receiver, QKeyEvent* event) {
  // Stored before the first offer, because the handlers may ask GetKeyState while they run.
  KeyModifiers = event->modifiers();
  bool alt = (KeyModifiers & Qt::AltModifier) != 0;
  MSG msg;
  msg.hwnd = HwndOf(receiver);
  msg.time = static_cast<uint32_t>(event->timestamp());
  if (unsigned key = VirtualKeyOf(event->key())) {
    msg.message = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    msg.wParam = key;
    // Bit 29 of lParam is the Win32 context code, set while Alt is down.
    msg.lParam = alt ? (LPARAM{1} << 29) : 0;
    if (Offer(window, msg)) return true;
  }
  QString text = event->text();
  // Enter or Escape gives an unprintable text, so such keys end with the key-down offer, as do
  // combinations with Ctrl or Alt.
  if (alt || (KeyModifiers & Qt::ControlModifier) || text.size() != 1 || !text[0].isPrint()) {
    return false;
  }
  msg.message = WM_CHAR;
  // Without the cast through unsigned char, a signed char above 0x7F would be sign-extended: 0xE9
  // must stay 0xE9 in wParam.
  msg.wParam = static_cast<unsigned char>(ToAnsi(text)[0]);
  msg.lParam = 0;
  return Offer(window, msg);
}

void HitTest(QWidget* window, QMouseEvent* event) {
  HWND handle = HwndOf(window);
  QPoint global = event->globalPosition().toPoint();
  LRESULT hit = SendMessage(handle, WM_NCHITTEST, 0,
                            MakeLParam(static_cast<unsigned>(global.x()),
                                       static_cast<unsigned>(global.y())));
  // The hit-test handler may have destroyed the window, so the handle is looked up again before
  // the second message.
  if (!WidgetOf(handle)) return;
  SendMessage(handle, WM_SETCURSOR, reinterpret_cast<WPARAM>(handle),
              MakeLParam(static_cast<unsigned>(hit ? hit : HTCLIENT), WM_MOUSEMOVE));
}

// The window each key went down in, and when it last came up. Its repeats and its release
// belong to that window alone: a key that opened a dialog does not go on to act in the
// dialog. Where the display sends a repeat as a release and a press of the same moment,
// Qt may take the two for a new press when it reads them apart, as it does under load.
struct TKeyDown {
  QPointer<QWidget> Window;
  bool Up = false;
  unsigned long UpAt = 0;
};
std::map<int, TKeyDown>& KeysDown() {
  static std::map<int, TKeyDown> keys;
  return keys;
}

// A window that a modal run or the program disabled takes no keys, whoever sends them.
bool TakesInput(QWidget* window) { return window->isEnabled() && !DisabledByModalRun(window); }

// Keys that press a button or end a dialog act once, when they go down: a repeat of one may
// reach its window while the program is still busy with what the key started.
bool PressesOrCloses(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space ||
         key == Qt::Key_Escape;
}

// False for a key event that must not act in the window it reached.
bool KeyActsIn(QWidget* window, QKeyEvent* event) {
  std::map<int, TKeyDown>& keys = KeysDown();
  const auto found = keys.find(event->key());
  QWidget* wentDown = found == keys.end() ? nullptr : found->second.Window.data();
  const bool known = found != keys.end() && wentDown;
  if (event->type() == QEvent::KeyPress) {
    const bool repeat = event->isAutoRepeat() ||
                        (known && found->second.Up && event->timestamp() != 0 &&
                         event->timestamp() == found->second.UpAt);
    if (repeat) {
      if (found != keys.end()) found->second.Up = false;
      if (PressesOrCloses(event->key())) return false;
      return known && wentDown == window && TakesInput(window);
    }
    if (!TakesInput(window)) return false;
    keys[event->key()] = TKeyDown{window};
    return true;
  }
  if (event->isAutoRepeat()) return known && wentDown == window && TakesInput(window);
  if (found != keys.end()) {
    found->second.Up = true;
    found->second.UpAt = event->timestamp();
  }
  return (!known || wentDown == window) && TakesInput(window);
}

// On X a key event names the window it was sent to, but Qt hands it to the window that has
// the focus. A key sent to a window that a modal run disables (a tool types into it) would so
// act in the dialog on top: it is dropped before Qt sees it, as that window takes no input.
class TX11KeyFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    // The X protocol's key event: the type in the low seven bits of the first byte (2 press,
    // 3 release), the window it was sent to as the 32-bit word at byte 12.
    const auto* bytes = static_cast<const unsigned char*>(message);
    const unsigned kind = bytes[0] & 0x7F;
    if (kind != 2 && kind != 3) return false;
    uint32_t sentTo = 0;
    std::memcpy(&sentTo, bytes + 12, sizeof sentTo);
    QWidget* widget = QWidget::find(static_cast<WId>(sentTo));
    return widget && !TakesInput(widget->window());
  }
};

void InstallX11KeyFilter() {
  static TX11KeyFilter filter;
  static QPointer<QCoreApplication> installedOn;
  if (!qApp || installedOn == qApp) return;
  qApp->installNativeEventFilter(&filter);
  installedOn = qApp;
}

class TRouter : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    ++EventsSeen;
    QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
      auto* widget = qobject_cast<QWidget*>(object);
      if (widget && !KeyActsIn(widget->window(), static_cast<QKeyEvent*>(event))) return true;
    }
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress &&
        type != QEvent::MouseMove) {
      return false;
    }
    QWidget* window = LayerWindowOf(object);
    if (!window) return false;
    if (type == QEvent::ShortcutOverride) {
      // The layer's dialog keyboard, not Qt's shortcuts, handles mnemonics.
      event->accept();
      return true;
    }
    if (type == QEvent::MouseMove) {
      HitTest(window, static_cast<QMouseEvent*>(event));
      return false;
    }
    return RouteKey(window, static_cast<QWidget*>(object), static_cast<QKeyEvent*>(event));
  }
};

// With `remove` false the quit stays posted and the next call reports it again. `msg` may be null.
bool TakeQuit(MSG* msg, bool remove) {
  if (!QuitPosted) return false;
  if (msg) {
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(QuitCode);
  }
  if (remove) QuitPosted = false;
  return true;
}

// Lets Qt deliver what is waiting; true when anything was.
bool ProcessOnce() {
  LetHiddenWindowsLeave();
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher) return false;
  uint64_t before = EventsSeen;
  bool processed = dispatcher->processEvents(QEventLoop::AllEvents);
  return processed || EventsSeen != before;
}

// Runs in signal context, so it does no more than write a byte, which is allowed there. The pipe
// does not block: when it is full the write fails, and the bytes already in it wake the notifier
// anyway. errno is restored for the code that was interrupted.
void OnSignal(int) {
  int saved = errno;
  char byte = 1;
  ssize_t written = write(SignalPipe[1], &byte, 1);
  (void)written;
  errno = saved;
}

// Runs from the event loop, where posting a quit is allowed. Reading until the pipe is empty
// merges several signals into one quit.
void DrainSignalPipe() {
  char bytes[64];
  while (read(SignalPipe[0], bytes, sizeof bytes) > 0) {
  }
  PostQuitMessage(0);
}

}  // namespace

void EnterModalLoop(QWidget* window, TModalLoop* loop) {
  ModalLoops().push_back(TModalEntry{window, loop});
}

void LeaveModalLoop(QWidget* window) {
  std::erase_if(ModalLoops(), [window](const TModalEntry& entry) {
    return !entry.Window || entry.Window == window;
  });
}

bool DisabledByModalRun(QWidget* window) {
  if (!window) return false;
  for (const TModalEntry& entry : ModalLoops()) {
    QWidget* run = entry.Window;
    if (!run || !entry.Loop->LoopRunning() || Owns(run, window)) continue;
    QWidget* owner = run->parentWidget() ? run->parentWidget()->window() : nullptr;
    if (!owner || Owns(window, owner)) return true;
  }
  return false;
}

void EnsureKeyboardRouting() {
  InstallApplicationFilter<TRouter>();
  InstallX11KeyFilter();
}

bool QuitPending() { return QuitPosted; }

bool PeekMessage(MSG* msg, HWND, unsigned, unsigned, unsigned remove) {
  EnsureKeyboardRouting();
  // A round of peeks lasts until the queue is found empty; the agent sees each round once,
  // as the moment the program lets its waiting messages through.
  static bool inRound = false;
  if (!inRound) {
    inRound = true;
    if (TUserAgent* agent = UserAgent()) agent->OnPump();
  }
  bool removing = (remove & PM_REMOVE) != 0;
  if (TakeQuit(msg, removing)) {
    inRound = false;
    return true;
  }
  // Qt's events cannot be looked at without being delivered, so a peek without PM_REMOVE does no
  // Qt work.
  bool work = removing && ProcessOnce();
  // An event just delivered may have posted a quit, which goes before the blank message.
  if (TakeQuit(msg, true)) {
    inRound = false;
    return true;
  }
  if (!work) {
    inRound = false;
    return false;
  }
  if (msg) *msg = MSG{};
  return true;
}

bool GetMessage(MSG* msg, HWND, unsigned, unsigned) {
  EnsureKeyboardRouting();
  for (;;) {
    if (TakeQuit(msg, true)) return false;
    if (ProcessOnce()) {
      if (TakeQuit(msg, true)) return false;
      if (msg) *msg = MSG{};
      return true;
    }
    if (TUserAgent* agent = UserAgent(); agent && agent->OnIdle()) continue;
    KernelIdle();
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
      dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
  }
}

bool TranslateMessage(const MSG*) { return false; }

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg || !msg->hwnd || msg->message == WM_NULL) return 0;
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  QuitPosted = true;
  QuitCode = exitCode;
  const std::vector<TModalEntry> loops = ModalLoops();
  for (const TModalEntry& entry : loops) {
    if (entry.Window) entry.Loop->EndForQuit();
  }
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    dispatcher->wakeUp();
  }
}

TPumpResult PumpWaitingMessages() {
  TPumpResult result;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The peek has already removed the quit, so the caller must act on the result; a later pump
    // does not report it again.
    if (msg.message == WM_QUIT) {
      result.QuitReceived = true;
      result.ExitCode = static_cast<int>(msg.wParam);
      return result;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return result;
}

void SetDialogKeyboard(TDialogKeyboard keyboard) { DialogKeyboard = keyboard; }

TMessageFilter SetMessageFilter(TMessageFilter filter) {
  EnsureKeyboardRouting();
  TMessageFilter previous = std::move(Filter);
  Filter = std::move(filter);
  return previous;
}

// Knows Shift, Control and Alt; other keys give 0. -128 has the high bit of the 16-bit result set,
// which callers test as negative.
int16_t GetKeyState(int virtualKey) {
  Qt::KeyboardModifier modifier = virtualKey == VK_SHIFT     ? Qt::ShiftModifier
                                  : virtualKey == VK_CONTROL ? Qt::ControlModifier
                                  : virtualKey == VK_MENU    ? Qt::AltModifier
                                                             : Qt::NoModifier;
  if (modifier == Qt::NoModifier) return 0;
  return (KeyModifiers & modifier) ? static_cast<int16_t>(-128) : 0;
}

void InstallQuitSignals() {
  static QPointer<QSocketNotifier> notifier;
  // The QPointer clears itself when the notifier goes with its QApplication, so a later
  // application gets a new notifier on the same pipe.
  if (notifier || !qApp) return;
  if (SignalPipe[0] < 0 && pipe2(SignalPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, [] { DrainSignalPipe(); });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // The handlers come last: from here on OnSignal may run, and it needs the pipe to be open. If
  // the pipe cannot be made, the signals keep their former handling.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}
