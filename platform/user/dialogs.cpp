// Dialog windows on QDialog, their modal runs and their keyboard interface.
#include "user/dialogs.h"

#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>

#include "button.h"
#include "user/codepage.h"
#include "controls.h"
#include "user/customclasses.h"
#include "dialogunits.h"
#include "user/messagequeue.h"
#include "mnemonic.h"
#include "user/resourcetypes.h"
#include "user/useragent.h"
#include "user/windefs.h"
#include "windowrecord.h"

namespace {

// The handle of a widget the layer still knows; nullptr once its window was destroyed, so
// that the events of its last moments do not make it known again.
HWND KnownHandle(QWidget* widget) { return RecordOf(widget) ? HwndOf(widget) : nullptr; }

class TDialogWidget : public QDialog, public TModalLoop {
 public:
  TDialogWidget(QWidget* owner, Qt::WindowFlags flags) : QDialog(owner, flags) {}

  std::string TemplateName;
  TLook Look = TLook::Plain;
  QPoint Place;          // where the dialog was built
  bool Hidden = false;   // by HideModeless
  bool Ended = false;
  int Result = 0;
  int QuitResult = IDCANCEL;
  QEventLoop* Loop = nullptr;

  void End(int result) {
    Ended = true;
    Result = result;
    if (Loop) Loop->quit();
  }

  bool LoopRunning() const override { return Loop && !Ended; }
  void EndForQuit() override {
    if (!Ended) End(QuitResult);
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    SendMessage(KnownHandle(this), WM_CLOSE, 0, 0);
  }
  void reject() override {
    SendMessage(KnownHandle(this), WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), 0);
  }
  void accept() override {
    SendMessage(KnownHandle(this), WM_COMMAND, MakeWParam(IDOK, BN_CLICKED), 0);
  }
  void hideEvent(QHideEvent* event) override {
    QDialog::hideEvent(event);
    if (!event->spontaneous() && Loop && !Ended) End(-1);
  }
  void changeEvent(QEvent* event) override {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
      SendActivate(isActiveWindow() ? WA_ACTIVE : WA_INACTIVE);
    } else if (event->type() == QEvent::WindowStateChange) {
      SendActivate(isMinimized() ? WA_INACTIVE : WA_ACTIVE);
    }
  }

 private:
  void SendActivate(unsigned state) {
    SendMessage(KnownHandle(this), WM_ACTIVATE, state, MakeLParam(0, isMinimized() ? 1 : 0));
  }
};

TDialogWidget* DialogOf(HWND window) {
  return dynamic_cast<TDialogWidget*>(WidgetOf(window));
}

Qt::WindowFlags FlagsOf(uint32_t style, bool owned) {
  bool mainWindow = (style & WS_MINIMIZEBOX) != 0 || (!owned && !(style & WS_POPUP));
  Qt::WindowFlags flags = mainWindow ? Qt::Window : Qt::Dialog;
  flags |= Qt::CustomizeWindowHint;
  if ((style & WS_CAPTION) == WS_CAPTION) flags |= Qt::WindowTitleHint;
  else flags |= Qt::FramelessWindowHint;
  if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

QPoint OriginFor(QWidget* owner) {
  if (owner) return owner->mapToGlobal(QPoint(0, 0));
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry().topLeft() : QPoint(0, 0);
}

bool Usable(QWidget* control) {
  return control->isVisibleTo(control->window()) && control->isEnabled();
}

bool IsTabStop(QWidget* control) {
  return (RecordOf(control)->Style & WS_TABSTOP) && Usable(control) &&
         control->focusPolicy() != Qt::NoFocus;
}

// The next entry of a ring after (or before) from that passes the test; from itself when
// no other does.
template <typename Test>
QWidget* Step(const std::vector<QWidget*>& ring, QWidget* from, bool previous, Test test) {
  if (ring.empty()) return nullptr;
  auto found = std::find(ring.begin(), ring.end(), from);
  size_t start = found == ring.end() ? (previous ? 0 : ring.size() - 1) : found - ring.begin();
  for (size_t step = 1; step <= ring.size(); ++step) {
    size_t index = previous ? (start + ring.size() - step) % ring.size() : (start + step) % ring.size();
    if (test(ring[index])) return ring[index];
  }
  return nullptr;
}

void FocusControl(QWidget* control) {
  if (!control) return;
  control->setFocus(Qt::TabFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

// A group of radio buttons takes the focus at its checked button; the focus never lands
// on another one, where the next arrow key would change the choice.
QWidget* CheckedOfGroup(QWidget* control) {
  if (!control || !IsRadioButton(control)) return control;
  for (QWidget* member : GroupOf(control)) {
    if (IsRadioButton(member) && Usable(member) && static_cast<QAbstractButton*>(member)->isChecked()) {
      return member;
    }
  }
  return control;
}

QWidget* FirstTabStop(QWidget* dialog) {
  for (QWidget* control : ChildWindowsOf(dialog)) {
    if (IsTabStop(control)) return CheckedOfGroup(control);
  }
  return nullptr;
}

// Tab and Shift+Tab: the next tab stop, a radio group at its checked button. From a checked
// button that is not the group's tab stop, Shift+Tab passes over its own group.
QWidget* NextTabStop(QWidget* dialog, QWidget* focus, bool previous) {
  const std::vector<QWidget*> ring = ChildWindowsOf(dialog);
  QWidget* from = focus;
  for (size_t step = 0; step < ring.size(); ++step) {
    QWidget* next = Step(ring, from, previous, IsTabStop);
    if (!next) return nullptr;
    QWidget* target = CheckedOfGroup(next);
    if (target != focus || next == focus) return target;
    from = next;
  }
  return focus;
}

void SendCommand(QWidget* dialog, int id) {
  HWND control = GetDlgItem(HwndOf(dialog), id);
  SendMessage(HwndOf(dialog), WM_COMMAND, MakeWParam(static_cast<unsigned>(id), BN_CLICKED),
              reinterpret_cast<LPARAM>(control));
}

bool PressEnter(QWidget* dialog, QWidget* focus) {
  if (focus && IsPushButton(focus)) {
    ClickButton(focus);
    return true;
  }
  for (QWidget* control : ChildWindowsOf(dialog)) {
    if (!IsDefaultPushButton(control)) continue;
    if (control->isEnabled()) ClickButton(control);
    return true;
  }
  SendCommand(dialog, IDOK);
  return true;
}

bool Arrow(QWidget* dialog, QWidget* focus, bool previous) {
  if (!focus || WantsArrows(focus)) return false;
  std::vector<QWidget*> group = GroupOf(focus);
  QWidget* next = Step(group, focus, previous, [](QWidget* c) {
    return Usable(c) && c->focusPolicy() != Qt::NoFocus;
  });
  (void)dialog;
  if (!next || next == focus) return true;
  FocusControl(next);
  if (IsRadioButton(next) && (RecordOf(next)->Style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
    ClickButton(next);
  }
  return true;
}

bool Mnemonic(QWidget* dialog, QWidget* focus, int letter) {
  std::vector<QWidget*> controls = ChildWindowsOf(dialog);
  QWidget* hit = Step(controls, focus, false, [letter](QWidget* c) {
    return Usable(c) && MnemonicOf(RecordOf(c)->Text) == letter &&
           !(IsStaticText(c) && (RecordOf(c)->Style & SS_NOPREFIX));
  });
  if (!hit) return false;
  if (IsStaticText(hit) || qobject_cast<QGroupBox*>(hit)) {
    QWidget* next = Step(controls, hit, false, [](QWidget* c) {
      return Usable(c) && c->focusPolicy() != Qt::NoFocus;
    });
    FocusControl(next);
    return true;
  }
  if (qobject_cast<QAbstractButton*>(hit)) {
    hit->setFocus(Qt::ShortcutFocusReason);
    ClickButton(hit);
    return true;
  }
  FocusControl(hit);
  return true;
}

int LetterOf(WPARAM key) {
  int letter = static_cast<int>(key);
  if (letter >= 'a' && letter <= 'z') letter -= 'a' - 'A';
  return letter;
}

}  // namespace

bool DialogDefaultMessage(QWidget* dialog, unsigned message, WPARAM wParam, LPARAM,
                          LRESULT& result) {
  result = 0;
  auto* widget = dynamic_cast<TDialogWidget*>(dialog);
  if (!widget) return false;
  if (message == WM_CLOSE) {
    SendCommand(widget, IDCANCEL);
    return true;
  }
  if (message == WM_COMMAND && HighWord(wParam) == BN_CLICKED) {
    int id = static_cast<int>(LowWord(wParam));
    if ((id == IDOK || id == IDCANCEL) && widget->Loop) EndDialog(HwndOf(widget), id);
    return true;
  }
  return false;
}

HWND CreateEmptyDialog(HWND owner, const char* caption, const char* className) {
  if (!qApp) return nullptr;
  EnsureKeyboardRouting();
  QWidget* ownerWidget = WidgetOf(owner);
  auto* dialog = new TDialogWidget(ownerWidget ? ownerWidget->window() : nullptr,
                                   FlagsOf(WS_POPUP | WS_CAPTION | WS_SYSMENU, ownerWidget));
  dialog->setFont(SystemFont());
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  TWindowRecord& record = EnsureRecord(dialog);
  record.ClassName = className ? className : "";
  record.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  SetControlText(dialog, record, ToQString(caption));
  return HwndOf(dialog);
}

bool DressDialog(HWND dialog, const char* className) {
  TDialogWidget* widget = DialogOf(dialog);
  if (!widget || !className || !*className) return false;
  TDialogDresser dresser = FindDialogDresser(className);
  if (!dresser) return false;
  dresser(widget);
  widget->Look = TLook::Borland;
  return true;
}

HWND CreateDialogFromTemplate(const TDialogTemplate& dialog, HWND owner, TMessageTarget* target,
                              WNDPROC procedure) {
  if (!qApp) return nullptr;
  EnsureKeyboardRouting();
  QWidget* ownerWidget = WidgetOf(owner);
  auto* widget = new TDialogWidget(ownerWidget ? ownerWidget->window() : nullptr,
                                   FlagsOf(dialog.Style, ownerWidget));
  widget->TemplateName = dialog.Name ? dialog.Name : "";
  QFont font = DialogFont(dialog);
  widget->setFont(font);
  TBaseUnits base = BaseUnitsOf(font);
  TWindowRecord& record = EnsureRecord(widget);
  record.ClassName = dialog.ClassName ? dialog.ClassName : "";
  record.Style = dialog.Style;
  record.Target = target;
  record.Procedure = procedure;
  SetControlText(widget, record, ToQString(dialog.Caption));
  QRect frame = DialogRectToPixels(dialog.X, dialog.Y, dialog.Cx, dialog.Cy, base);
  widget->setFixedSize(frame.size());
  widget->Place = OriginFor(ownerWidget) + frame.topLeft();
  widget->move(widget->Place);
  for (int i = 0; i < dialog.ControlCount; ++i) {
    const TControlTemplate& control = dialog.Controls[i];
    CreateControl(control, widget,
                  DialogRectToPixels(control.X, control.Y, control.Cx, control.Cy, base));
  }
  FinishControls(widget);
  HWND handle = HwndOf(widget);
  DressDialog(handle, dialog.ClassName);
  SendMessage(handle, UserMessage::InitDialog, 0, 0);
  if (WidgetOf(handle) && (dialog.Style & WS_VISIBLE)) ShowModeless(handle);
  return WidgetOf(handle) ? handle : nullptr;
}

HWND CreateDialogByName(const char* templateName, HWND owner, TMessageTarget* target,
                        WNDPROC procedure) {
  const TDialogTemplate* dialog = templateName ? FindDialogTemplate(templateName) : nullptr;
  return dialog ? CreateDialogFromTemplate(*dialog, owner, target, procedure) : nullptr;
}

namespace {

TShownWindow Describe(TDialogWidget* dialog, TShownKind kind) {
  TShownWindow shown;
  shown.Kind = kind;
  shown.Window = HwndOf(dialog);
  QWidget* owner = dialog->parentWidget();
  shown.Owner = owner ? HwndOf(owner) : nullptr;
  shown.Caption = ToAnsi(dialog->windowTitle());
  shown.TemplateName = dialog->TemplateName;
  shown.ClassName = RecordOf(dialog)->ClassName;
  shown.Look = dialog->Look;
  return shown;
}

void ShowAndFocus(TDialogWidget* dialog) {
  NoteTopLevelShown(dialog, RecordOf(dialog)->ClassName.c_str(), dialog->windowTitle());
  // Activation gives the focus to the first control that takes it; a first group of radio
  // buttons gives it to its checked button instead.
  if (!dialog->focusWidget()) {
    QWidget* first = FirstTabStop(dialog);
    if (first && IsRadioButton(first)) first->setFocus(Qt::TabFocusReason);
  }
  dialog->show();
  dialog->raise();
  // Activation through the window system arrives later, if at all (offscreen); the dialog
  // has the keyboard from now on.
  QApplication::setActiveWindow(dialog);
  dialog->activateWindow();
  if (!dialog->focusWidget()) FocusControl(FirstTabStop(dialog));
}

}  // namespace

void ShowModeless(HWND dialog) {
  TDialogWidget* widget = DialogOf(dialog);
  if (!widget) return;
  if (widget->Hidden) {
    widget->Hidden = false;
    widget->move(widget->Place);
  }
  widget->setWindowModality(Qt::NonModal);
  ShowAndFocus(widget);
  if (TUserAgent* agent = UserAgent()) agent->OnModeless(Describe(widget, TShownKind::ModelessDialog));
}

void HideModeless(HWND dialog) {
  TDialogWidget* widget = DialogOf(dialog);
  if (!widget || widget->Loop) return;
  NoteTopLevelGone(widget);
  widget->Hidden = true;
  widget->hide();
}

int RunModalDialogAs(HWND dialog, const TShownWindow* box) {
  QPointer<TDialogWidget> widget = DialogOf(dialog);
  if (!widget) return -1;
  // A quit that is waiting ends a modal run before it begins, as it ends a running one.
  if (QuitPending()) return widget->QuitResult;
  widget->Ended = false;
  widget->setWindowModality(widget->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  ShowAndFocus(widget);
  QEventLoop loop;
  widget->Loop = &loop;
  EnterModalLoop(widget, widget);
  if (TUserAgent* agent = UserAgent()) {
    TShownWindow shown = box ? *box : Describe(widget, TShownKind::ModalDialog);
    agent->OnModal(shown);
  }
  if (widget && !widget->Ended) loop.exec(QEventLoop::DialogExec);
  LeaveModalLoop(widget);
  if (!widget || !WidgetOf(dialog)) return -1;
  widget->Loop = nullptr;
  widget->hide();
  return widget->Result;
}

int RunModalDialog(HWND dialog) { return RunModalDialogAs(dialog, nullptr); }

bool EndDialog(HWND dialog, int result) {
  TDialogWidget* widget = DialogOf(dialog);
  if (!widget) return false;
  if (widget->Loop) {
    widget->End(result);
    return true;
  }
  widget->Ended = true;
  widget->Result = result;
  widget->hide();
  return true;
}

bool IsModalRunning(HWND dialog) {
  TDialogWidget* widget = DialogOf(dialog);
  return widget && widget->Loop && !widget->Ended;
}

const char* GetDialogTemplateName(HWND dialog) {
  TDialogWidget* widget = DialogOf(dialog);
  return widget ? widget->TemplateName.c_str() : "";
}

TLook GetDialogLook(HWND dialog) {
  TDialogWidget* widget = DialogOf(dialog);
  return widget ? widget->Look : TLook::Plain;
}

void SetQuitResult(HWND dialog, int result) {
  if (TDialogWidget* widget = DialogOf(dialog)) widget->QuitResult = result;
}

HWND GetFocus() {
  QWidget* focus = QApplication::focusWidget();
  return focus && RecordOf(focus) ? HwndOf(focus) : nullptr;
}

HWND SetFocus(HWND window) {
  HWND previous = GetFocus();
  QWidget* widget = WidgetOf(window);
  if (widget) widget->setFocus(Qt::OtherFocusReason);
  return previous;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, bool previous) {
  QWidget* next = Step(ChildWindowsOf(WidgetOf(dialog)), WidgetOf(control), previous, IsTabStop);
  return next ? HwndOf(next) : nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, bool previous) {
  (void)dialog;
  QWidget* next = Step(GroupOf(WidgetOf(control)), WidgetOf(control), previous, Usable);
  return next ? HwndOf(next) : nullptr;
}

bool IsDialogMessage(HWND dialog, MSG* msg) {
  QWidget* widget = WidgetOf(dialog);
  QWidget* target = msg ? WidgetOf(msg->hwnd) : nullptr;
  if (!widget || !target || target->window() != widget) return false;
  QWidget* focus = widget->focusWidget();
  while (focus && focus->parentWidget() != widget) focus = focus->parentWidget();
  if (msg->message == WM_SYSKEYDOWN) return Mnemonic(widget, focus, LetterOf(msg->wParam));
  if (msg->message == WM_CHAR) {
    if (!focus || !qobject_cast<QAbstractButton*>(focus)) return false;
    return Mnemonic(widget, focus, LetterOf(msg->wParam));
  }
  if (msg->message != WM_KEYDOWN) return false;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  switch (msg->wParam) {
    case VK_TAB:
      FocusControl(NextTabStop(widget, focus, shift));
      return true;
    case VK_LEFT:
    case VK_UP:
      return Arrow(widget, focus, true);
    case VK_RIGHT:
    case VK_DOWN:
      return Arrow(widget, focus, false);
    case VK_RETURN:
      return PressEnter(widget, focus);
    case VK_ESCAPE:
      SendCommand(widget, IDCANCEL);
      return true;
    case VK_F1:
      SendMessage(dialog, WM_HELP, 0, 0);
      return true;
    default:
      return false;
  }
}

namespace {

// Top-level windows answer the dialog messages, and the queue offers keyboard messages to
// the dialog keyboard, from the start of the program.
[[maybe_unused]] const bool DialogHandlersNamed = [] {
  SetDialogHandler(&DialogDefaultMessage);
  SetDialogKeyboard(&IsDialogMessage);
  return true;
}();

}  // namespace
