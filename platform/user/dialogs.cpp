// Dialog windows on QDialog: building them, showing them, and their modal runs.
#include "user/dialogs.h"

#include <string>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "button.h"
#include "user/codepage.h"
#include "controls.h"
#include "user/customclasses.h"
#include "dialogunits.h"
#include "user/messagequeue.h"
#include "user/paintrate.h"
#include "user/resourcetypes.h"
#include "user/useragent.h"
#include "user/windefs.h"
#include "windowrecord.h"

namespace {

// The handle of a widget the layer still knows; nullptr once its window was destroyed, so
// that the events of its last moments do not make it known again.
HWND KnownHandle(QWidget* widget) { return RecordOf(widget) ? HwndOf(widget) : nullptr; }

// Qt's own ways of closing are turned into messages here, so the dialog's handlers decide what
// happens. Loop points to a local of RunModalDialogAs and is null outside a modal run; Ended and
// Result carry the outcome back to it.
class TDialogWidget : public QDialog, public TModalLoop {
 public:
  TDialogWidget(QWidget* owner, Qt::WindowFlags flags) : QDialog(owner, flags) {}

  std::string TemplateName;
  TLook Look = TLook::Plain;
  QPoint Place;          // where the dialog was built
  bool Hidden = false;   // by HideModeless
  bool Ended = false;
  int Result = 0;
  // What a modal run returns when the program quits under it; SetQuitResult changes it.
  int QuitResult = IDCANCEL;
  QEventLoop* Loop = nullptr;

  // Quitting a loop that has not started has no effect, so Ended is set as well and
  // RunModalDialogAs tests it before it enters the loop.
  void End(int result) {
    Ended = true;
    Result = result;
    if (Loop) Loop->quit();
  }

  bool LoopRunning() const override { return Loop && !Ended; }
  // A result already given stays; the quit does not replace it.
  void EndForQuit() override {
    if (!Ended) End(QuitResult);
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Ignoring the event keeps Qt from hiding the window. By default, WM_CLOSE becomes an IDCANCEL
    // command, which ends a modal run.
    event->ignore();
    SendMessage(KnownHandle(this), WM_CLOSE, 0, 0);
  }
  // QDialog calls this for Escape. The base version is left out because it would hide the dialog
  // before its handlers had a say.
  void reject() override {
    SendMessage(KnownHandle(this), WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), 0);
  }
  void accept() override {
    SendMessage(KnownHandle(this), WM_COMMAND, MakeWParam(IDOK, BN_CLICKED), 0);
  }
  void hideEvent(QHideEvent* event) override {
    QDialog::hideEvent(event);
    // Code that hides the dialog during its modal run ends the run with -1, or the loop would wait
    // on an invisible window. Spontaneous hides come from the window system and do not count.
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
    // The high word tells whether the window is minimized: minimizing sends WA_INACTIVE with 1
    // there.
    SendMessage(KnownHandle(this), WM_ACTIVATE, state, MakeLParam(0, isMinimized() ? 1 : 0));
  }
};

TDialogWidget* DialogOf(HWND window) {
  // The class has no Q_OBJECT of its own, so qobject_cast could not tell it from another QDialog.
  // A null or foreign widget gives null.
  return dynamic_cast<TDialogWidget*>(WidgetOf(window));
}

Qt::WindowFlags FlagsOf(uint32_t style, bool owned) {
  // A window with a minimize box, or one with neither owner nor WS_POPUP, becomes a main window;
  // an owned one without the box stays a dialog.
  bool mainWindow = (style & WS_MINIMIZEBOX) != 0 || (!owned && !(style & WS_POPUP));
  Qt::WindowFlags flags = mainWindow ? Qt::Window : Qt::Dialog;
  // This hint turns off Qt's default decorations, so the window gets just the parts its style
  // names below.
  flags |= Qt::CustomizeWindowHint;
  // WS_CAPTION is made of two bits, and a border alone sets one of them, so both must be present.
  if ((style & WS_CAPTION) == WS_CAPTION) flags |= Qt::WindowTitleHint;
  else flags |= Qt::FramelessWindowHint;
  if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

QPoint OriginFor(QWidget* owner) {
  // Template positions count from the owner's client corner: with that corner at (200, 150), a
  // dialog at pixel (30, 20) is built at (230, 170).
  if (owner) return owner->mapToGlobal(QPoint(0, 0));
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry().topLeft() : QPoint(0, 0);
}

}  // namespace

bool DialogDefaultMessage(QWidget* dialog, unsigned message, WPARAM wParam, LPARAM,
                          LRESULT& result) {
  result = 0;
  auto* widget = dynamic_cast<TDialogWidget*>(dialog);
  if (!widget) return false;
  if (message == WM_CLOSE) {
    // The command goes through the dialog's message handling again, so a handler for the Cancel
    // button sees a close as well.
    SendCommand(widget, IDCANCEL);
    return true;
  }
  if (message == WM_COMMAND && HighWord(wParam) == BN_CLICKED) {
    int id = static_cast<int>(LowWord(wParam));
    // Only a modal run ends by itself on OK or Cancel; for a modeless dialog the command is
    // answered with no further effect.
    if ((id == IDOK || id == IDCANCEL) && widget->Loop) EndDialog(HwndOf(widget), id);
    return true;
  }
  return false;
}

HWND CreateEmptyDialog(HWND owner, const char* caption, const char* className) {
  if (!qApp) return nullptr;
  EnsureKeyboardRouting();
  QWidget* ownerWidget = WidgetOf(owner);
  // The owner may be a control, so its top-level window becomes the Qt parent.
  auto* dialog = new TDialogWidget(ownerWidget ? ownerWidget->window() : nullptr,
                                   FlagsOf(WS_POPUP | WS_CAPTION | WS_SYSMENU, ownerWidget));
  dialog->setFont(SystemFont());
  // Closing must not delete the widget, as its handle stays in use for showing it again.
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
  // The look changes only after a dresser has run, so a dialog of an unregistered class stays
  // plain.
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
  // The font is set before any control exists, and the base units come from the same font, so the
  // controls' sizes and their text agree.
  widget->setFont(font);
  TBaseUnits base = BaseUnitsOf(font);
  TWindowRecord& record = EnsureRecord(widget);
  record.ClassName = dialog.ClassName ? dialog.ClassName : "";
  record.Style = dialog.Style;
  // Target and procedure are in the record before the first message is sent, so that InitDialog
  // can reach them.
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
  // This waits for the last control, since labels and the tab order refer to controls that come
  // later in the template.
  FinishControls(widget);
  HWND handle = HwndOf(widget);
  DressDialog(handle, dialog.ClassName);
  // The handler may destroy the dialog, so from here on the widget pointer is left alone and the
  // handle is looked up before each use.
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
  LetHiddenWindowsLeave();
  NoteTopLevelShown(dialog, RecordOf(dialog)->ClassName.c_str(), dialog->windowTitle());
  // Activation gives the focus to the first control that takes it; a first group of radio
  // buttons gives it to its checked button instead.
  if (!dialog->focusWidget()) {
    QWidget* first = FirstTabStop(dialog);
    if (first && IsRadioButton(first)) first->setFocus(Qt::TabFocusReason);
  }
  dialog->show();
  dialog->raise();
  // Read before setActiveWindow, so that the window system is asked for activation only when the
  // focus is not already here.
  const bool active = dialog->windowHandle() != nullptr &&
                      QGuiApplication::focusWindow() == dialog->windowHandle();
  // Activation through the window system arrives later, if at all (offscreen); the dialog
  // has the keyboard from now on.
  QApplication::setActiveWindow(dialog);
  if (!active) dialog->activateWindow();
  if (!dialog->focusWidget()) FocusControl(FirstTabStop(dialog));
}

}  // namespace

void ShowModeless(HWND dialog) {
  TDialogWidget* widget = DialogOf(dialog);
  if (!widget) return;
  KeepOnDisplay(widget);
  // A dialog brought back after HideModeless returns to where it was built, even if it was moved
  // since.
  if (widget->Hidden) {
    widget->Hidden = false;
    widget->move(widget->Place);
  }
  // An earlier modal run leaves its modality on the widget, and the dialog would go on blocking
  // other windows.
  widget->setWindowModality(Qt::NonModal);
  ShowAndFocus(widget);
  if (TUserAgent* agent = UserAgent()) agent->OnModeless(Describe(widget, TShownKind::ModelessDialog));
}

void HideModeless(HWND dialog) {
  TDialogWidget* widget = DialogOf(dialog);
  // A dialog in a modal run is left alone; EndDialog is the way out of that.
  if (!widget || widget->Loop) return;
  NoteTopLevelGone(widget);
  widget->Hidden = true;
  StartPaintingAfresh(dialog);
  HideAtNextWait(widget);
}

int RunModalDialogAs(HWND dialog, const TShownWindow* box) {
  // Handlers can destroy the dialog while the loop runs; the QPointer then turns null instead of
  // dangling.
  QPointer<TDialogWidget> widget = DialogOf(dialog);
  if (!widget) return -1;
  // A quit that is waiting ends a modal run before it begins, as it ends a running one.
  if (QuitPending()) return widget->QuitResult;
  // Cleared before the dialog is shown: an EndDialog called while it is being shown sets Ended
  // again, and the loop is then not entered.
  widget->Ended = false;
  // With an owner, only its chain of windows is blocked; without one, the whole program is.
  widget->setWindowModality(widget->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  ShowAndFocus(widget);
  QEventLoop loop;
  // Loop is set before the agent is told, so an agent that ends the dialog at once goes through
  // End and its result is kept.
  widget->Loop = &loop;
  EnterModalLoop(widget, widget);
  if (TUserAgent* agent = UserAgent()) {
    TShownWindow shown = box ? *box : Describe(widget, TShownKind::ModalDialog);
    agent->OnModal(shown);
  }
  if (widget && !widget->Ended) loop.exec(QEventLoop::DialogExec);
  // Every path past EnterModalLoop comes through here, even when the dialog is gone, so the two
  // calls stay paired.
  LeaveModalLoop(widget);
  if (!widget || !WidgetOf(dialog)) return -1;
  // The loop object dies with this function, so the pointer is cleared first; hideEvent then takes
  // the hide for an ordinary one and leaves Result alone.
  widget->Loop = nullptr;
  widget->hide();
  return widget->Result;
}

int RunModalDialog(HWND dialog) { return RunModalDialogAs(dialog, nullptr); }

bool EndDialog(HWND dialog, int result) {
  TDialogWidget* widget = DialogOf(dialog);
  if (!widget) return false;
  // In a modal run this only stores the result and stops the loop; RunModalDialogAs hides the
  // dialog once the loop has returned.
  if (widget->Loop) {
    widget->End(result);
    return true;
  }
  // Without a loop the dialog is hidden right here and not destroyed, so its handle can still be
  // used.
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
  // The pointer leads into the dialog's own string and is good only as long as the dialog exists.
  return widget ? widget->TemplateName.c_str() : "";
}

TLook GetDialogLook(HWND dialog) {
  TDialogWidget* widget = DialogOf(dialog);
  return widget ? widget->Look : TLook::Plain;
}

void SetQuitResult(HWND dialog, int result) {
  if (TDialogWidget* widget = DialogOf(dialog)) widget->QuitResult = result;
}

namespace {

// Top-level windows answer the dialog messages from the start of the program.
[[maybe_unused]] const bool DialogHandlerNamed = [] {
  SetDialogHandler(&DialogDefaultMessage);
  return true;
}();

}  // namespace
