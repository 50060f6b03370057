// Message boxes built on the layer's own dialog window, so that both looks and the dialog
// keyboard apply to them as to any dialog.
#include "messagebox.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include "user/codepage.h"
#include "controls.h"
#include "user/customclasses.h"
#include "user/dialogs.h"
#include "dialogunits.h"
#include "mnemonic.h"
#include "user/resourcetypes.h"
#include "user/useragent.h"
#include "user/windefs.h"
#include "windowrecord.h"

namespace {

// Builds a message box from the caller's flags, runs it modally and returns the id of the button
// that answered. ButtonsOf turns the flags into a button list, and that one list decides the
// captions, the default button, what Escape gives and what a quit gives. BuildBox creates the
// dialog with its controls, and LayOut then sizes it around them. While the box runs, TBoxTarget
// turns commands and close requests into EndDialog calls. MessageBoxInLook ties these together and
// afterwards frees both the window and the target.
struct TButtonSpec {
  int Id;
  const char* Text;
};

// The order matters: buttons appear from left to right in it, the default button flag indexes into
// it, and the first entry is the last resort for a quit. An unknown type gives OK alone.
std::vector<TButtonSpec> ButtonsOf(unsigned flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
  }
}

bool HasButton(const std::vector<TButtonSpec>& buttons, int id) {
  return std::any_of(buttons.begin(), buttons.end(), [id](const TButtonSpec& b) { return b.Id == id; });
}

// The answer Escape and the close box give; 0 when they give none.
int EscapeAnswer(const std::vector<TButtonSpec>& buttons) {
  if (HasButton(buttons, IDCANCEL)) return IDCANCEL;
  if (buttons.size() == 1) return buttons.front().Id;
  return 0;
}

// Messages other than WM_CLOSE and WM_COMMAND are reported as not handled. The target holds its
// own copy of the button list, as BuildBox's list is gone by the time the box runs.
class TBoxTarget : public TMessageTarget {
 public:
  explicit TBoxTarget(std::vector<TButtonSpec> buttons) : Buttons(std::move(buttons)) {}
  bool HandleMessage(HWND window, unsigned message, WPARAM wParam, LPARAM,
                     LRESULT& result) override {
    result = 0;
    if (message == WM_CLOSE) {
      Answer(window, IDCANCEL);
      return true;
    }
    if (message != WM_COMMAND) return false;
    Answer(window, static_cast<int>(LowWord(wParam)));
    return true;
  }

 private:
  void Answer(HWND window, int id) {
    // A cancel without a Cancel button becomes the Escape answer: IDOK in a box with OK alone, 0
    // in a Yes/No box, which then stays open. Ids that match no button are ignored as well.
    if (id == IDCANCEL && !HasButton(Buttons, IDCANCEL)) id = EscapeAnswer(Buttons);
    if (id != 0 && HasButton(Buttons, id)) EndDialog(window, id);
  }
  std::vector<TButtonSpec> Buttons;
};

QStyle::StandardPixmap IconOf(unsigned flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONSTOP: return QStyle::SP_MessageBoxCritical;
    case MB_ICONQUESTION: return QStyle::SP_MessageBoxQuestion;
    case MB_ICONEXCLAMATION: return QStyle::SP_MessageBoxWarning;
    default: return QStyle::SP_MessageBoxInformation;
  }
}

QRect Centred(QWidget* owner, QSize size) {
  QRect area;
  // The owner may be a control inside a window, so its top-level window is used, frame included.
  if (owner) area = owner->window()->frameGeometry();
  else if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
  QRect box(QPoint(0, 0), size);
  box.moveCenter(area.center());
  return box;
}

// Needs the final label text and the button records, so it runs after the controls are made. The
// box is as wide as the widest of content, button row and caption, plus margins.
void LayOut(QWidget* box, QLabel* icon, QLabel* text, const std::vector<QWidget*>& buttons) {
  TBaseUnits base = BaseUnitsOf(box->font());
  QFontMetrics metrics(box->font());
  int marginX = DialogUnitsToPixelsX(8, base);
  int marginY = DialogUnitsToPixelsY(8, base);
  int gap = DialogUnitsToPixelsX(6, base);
  int maxTextWidth = DialogUnitsToPixelsX(240, base);
  // The height of 100000 is only a bound that keeps the measurement from being limited; the result
  // is the size of the text wrapped at maxTextWidth.
  QRect textRect = metrics.boundingRect(QRect(0, 0, maxTextWidth, 100000),
                                        Qt::TextWordWrap | Qt::AlignLeft, text->text());
  int iconSize = icon ? 32 : 0;
  int iconWidth = icon ? iconSize + gap : 0;
  int contentHeight = std::max(iconSize, textRect.height());

  int buttonHeight = DialogUnitsToPixelsY(14, base);
  int buttonWidth = DialogUnitsToPixelsX(40, base);
  for (QWidget* button : buttons) {
    auto* record = RecordOf(button);
    // The mnemonic's ampersand is not drawn, so it is left out of the width. All buttons then
    // share the widest width needed.
    int needed = metrics.horizontalAdvance(WithoutMnemonic(record->Text)) + 2 * gap;
    buttonWidth = std::max(buttonWidth, needed);
  }
  int buttonGap = DialogUnitsToPixelsX(4, base);
  // Three buttons of 80 pixels with gaps of 8 give 240 + 16 = 256.
  int rowWidth = static_cast<int>(buttons.size()) * buttonWidth +
                 static_cast<int>(buttons.size() - 1) * buttonGap;
  int captionWidth = metrics.horizontalAdvance(box->windowTitle()) + 4 * marginX;
  int width = std::max({iconWidth + textRect.width(), rowWidth, captionWidth}) + 2 * marginX;
  int buttonTop = marginY + contentHeight + marginY;
  int height = buttonTop + buttonHeight + marginY;

  int contentLeft = marginX;
  // Content is centred only when the box has room to spare and the button row is wider than the
  // text. With margins of 12, icon and gap 44, text 100 and a row of 256, the width is 280 and the
  // content starts at (280 - 144) / 2 = 68. A box widened by its caption alone, with a row no
  // wider than the text, keeps its content at the left margin.
  if (iconWidth + textRect.width() + 2 * marginX < width && rowWidth > textRect.width()) {
    contentLeft = (width - iconWidth - textRect.width()) / 2;
  }
  if (icon) icon->setGeometry(contentLeft, marginY, iconSize, iconSize);
  // Text shorter than the icon is centred beside it: 16 pixels of text next to a 32 pixel icon
  // starts 8 lower.
  int textTop = marginY + (contentHeight - textRect.height()) / 2;
  text->setGeometry(contentLeft + iconWidth, textTop, textRect.width() + 1, textRect.height());
  int left = (width - rowWidth) / 2;
  for (QWidget* button : buttons) {
    button->setGeometry(left, buttonTop, buttonWidth, buttonHeight);
    left += buttonWidth + buttonGap;
  }
  box->setFixedSize(width, height);
}

HWND BuildBox(HWND owner, const char* text, const char* caption, unsigned flags, bool borland) {
  std::vector<TButtonSpec> specs = ButtonsOf(flags);
  HWND box = CreateEmptyDialog(owner, caption ? caption : "Error", MessageBoxClass);
  if (!box) return nullptr;
  QWidget* widget = WidgetOf(box);
  QLabel* icon = nullptr;
  if (flags & MB_ICONMASK) {
    icon = new QLabel(widget);
    icon->setPixmap(widget->style()->standardIcon(IconOf(flags)).pixmap(32, 32));
  }
  auto* label = new QLabel(widget);
  QString message = ToQString(text);
  // Done before the text reaches the label, so that measuring and drawing see the same line
  // breaks.
  message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Without this QLabel guesses the format, and a message containing tags could be drawn as rich
  // text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setText(message);
  SetWindowRecord(label, 0xFFFF, "STATIC", WS_CHILD | WS_VISIBLE | SS_NOPREFIX);
  RecordOf(label)->Text = message;

  // MB_DEFBUTTON2 is 0x0100, which shifts down to index 1. MB_DEFBUTTON3 in an OK/Cancel box gives
  // 2, past the end, and falls back to the first button.
  unsigned defaultIndex = (flags & MB_DEFMASK) >> 8;
  if (defaultIndex >= specs.size()) defaultIndex = 0;
  const char* buttonClass = borland && ControlClassRegistered("BorBtn") ? "BorBtn" : "BUTTON";
  std::vector<QWidget*> buttons;
  for (size_t i = 0; i < specs.size(); ++i) {
    uint32_t style = WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                     (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    if (i == 0) style |= WS_GROUP;
    // The position and size are left at zero because LayOut sets them once all captions are known.
    TControlTemplate control{specs[i].Text, specs[i].Id, buttonClass, style, 0, 0, 0, 0, 0, 0};
    buttons.push_back(CreateControl(control, widget, QRect()));
  }
  FinishControls(widget);
  LayOut(widget, icon, label, buttons);
  // The same boxes for which EscapeAnswer gives 0: a close box there would do nothing.
  if (!HasButton(specs, IDCANCEL) && specs.size() > 1) {
    widget->setWindowFlag(Qt::WindowCloseButtonHint, false);
  }
  // Must follow LayOut, which gives the box its final size.
  widget->move(Centred(WidgetOf(owner), widget->size()).topLeft());
  if (borland) DressDialog(box, "BorDlg");
  buttons[defaultIndex]->setFocus();
  int quitAnswer = EscapeAnswer(specs);
  // Unlike Escape, a quit must always end the box, so a box without an Escape answer falls back to
  // No or else to its first button.
  SetQuitResult(box, quitAnswer ? quitAnswer : (HasButton(specs, IDNO) ? IDNO : specs.front().Id));
  // The target is allocated here and deleted by MessageBoxInLook after the run.
  SetMessageTarget(box, new TBoxTarget(specs));
  return box;
}

}  // namespace

int MessageBoxInLook(HWND owner, const char* text, const char* caption, unsigned flags,
                     TLook look) {
  if (!qApp) return 0;
  EnsureKeyboardRouting();
  // The Borland look needs its dialog class registered; otherwise the box is built plain.
  bool borland = look == TLook::Borland && DialogClassRegistered("BorDlg");
  HWND box = BuildBox(owner, text, caption, flags, borland);
  if (!box) return 0;
  TShownWindow shown;
  shown.Kind = TShownKind::MessageBox;
  shown.Window = box;
  shown.Owner = WidgetOf(owner) ? owner : nullptr;
  shown.Caption = caption ? caption : "Error";
  shown.Text = text ? text : "";
  shown.Flags = flags;
  shown.ClassName = MessageBoxClass;
  // Read back from the box rather than taken from the argument, since the requested look may not
  // have been available.
  shown.Look = GetDialogLook(box);
  int answer = RunModalDialogAs(box, &shown);
  // Fetched while the window still exists, but deleted only after DestroyWindow, so that messages
  // sent during destruction do not reach a freed target.
  TMessageTarget* target = MessageTargetOf(box);
  DestroyWindow(box);
  delete target;
  // A negative result from the modal run is reported as 0, the same as a box that could not be
  // made.
  return answer < 0 ? 0 : answer;
}

int MessageBox(HWND owner, const char* text, const char* caption, unsigned flags) {
  return MessageBoxInLook(owner, text, caption, flags, TLook::Plain);
}
