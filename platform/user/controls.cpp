// Template controls: the table of built-in classes, building a template's controls, and
// the messages and texts every control kind answers.
#include "controls.h"

#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "user/accessible.h"
#include "user/codepage.h"
#include "controlkinds.h"
#include "user/customclasses.h"
#include "user/resourcetypes.h"
#include "user/windefs.h"
#include "windowrecord.h"

namespace {

// The built-in classes. A template's class name picks the row that builds its control;
// every row's handlers see every control, and each takes the widgets of its kind.
const TBuiltInClass* const BuiltInClasses[] = {
    &ButtonClass, &StaticClass, &EditClass, &ListBoxClass, &ComboBoxClass,
};

const TBuiltInClass* BuiltInClass(const char* className) {
  const std::string name = Upper(className);
  for (const TBuiltInClass* kind : BuiltInClasses) {
    if (name == kind->Name) return kind;
  }
  return nullptr;
}

// The plain kind that stands in for a library class that is not loaded.
QWidget* MakeFallback(const TControlTemplate& control, QWidget* dialog, uint32_t& style) {
  std::string name = Upper(control.ClassName);
  if (name == "BORBTN") return ButtonClass.Make(control, dialog);
  if (name == "BORCHECK") {
    if ((style & BS_TYPEMASK) != BS_CHECKBOX) style = (style & ~BS_TYPEMASK) | BS_AUTOCHECKBOX;
    return new QCheckBox(dialog);
  }
  if (name == "BORRADIO") {
    if ((style & BS_TYPEMASK) != BS_RADIOBUTTON) {
      style = (style & ~BS_TYPEMASK) | BS_AUTORADIOBUTTON;
    }
    return new QRadioButton(dialog);
  }
  auto* frame = new QFrame(dialog);
  frame->setFocusPolicy(Qt::NoFocus);
  if (name == "BORSHADE") frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return frame;
}

QWidget* MakeWidget(const TBuiltInClass* own, const TControlTemplate& control, QWidget* dialog,
                    const QRect& pixels, uint32_t& style) {
  if (own) return own->Make(control, dialog);
  if (TControlFactory factory = FindControlFactory(control.ClassName)) {
    if (QWidget* widget = factory(control, dialog, pixels)) return widget;
  }
  return MakeFallback(control, dialog, style);
}

// The part of the template's rectangle that the widget covers: all of it unless its kind
// says otherwise.
QRect VisibleRect(QWidget* widget, const QRect& pixels) {
  QRect place;
  for (const TBuiltInClass* kind : BuiltInClasses) {
    if (kind->Fit && kind->Fit(widget, pixels, place)) return place;
  }
  return pixels;
}

// Looks at later controls only and does not wrap round; a label after the last focusable control
// gets nullptr and so no buddy.
QWidget* NextFocusable(const std::vector<QWidget*>& controls, size_t from) {
  for (size_t i = from + 1; i < controls.size(); ++i) {
    if (controls[i]->focusPolicy() != Qt::NoFocus) return controls[i];
  }
  return nullptr;
}

}  // namespace

QWidget* CreateControl(const TControlTemplate& control, QWidget* dialog, const QRect& pixels) {
  InstallAccessibleKinds();
  uint32_t style = control.Style;
  const TBuiltInClass* own = BuiltInClass(control.ClassName);
  QWidget* widget = MakeWidget(own, control, dialog, pixels, style);
  TWindowRecord& record = EnsureRecord(widget);
  record.Id = control.Id;
  record.ClassName = control.ClassName ? control.ClassName : "";
  record.Style = style;
  for (const TBuiltInClass* kind : BuiltInClasses) {
    if (kind->Wire) kind->Wire(widget, style);
  }
  if (!own || !own->ShowTemplate || !own->ShowTemplate(widget, record, control, pixels)) {
    widget->setGeometry(VisibleRect(widget, pixels));
    SetControlText(widget, record, ToQString(control.Text));
  }
  widget->setEnabled(!(style & WS_DISABLED));
  widget->setVisible((style & WS_VISIBLE) != 0);
  return widget;
}

void FinishControls(QWidget* dialog) {
  // A local list is walked because lower() below changes the order of the dialog's children in Qt.
  std::vector<QWidget*> controls = ChildWindowsOf(dialog);
  // Mouse moves reach the window's hit test and cursor messages without a button held.
  dialog->setMouseTracking(true);
  for (QWidget* control : controls) control->setMouseTracking(true);
  QWidget* previous = nullptr;
  for (size_t i = 0; i < controls.size(); ++i) {
    QWidget* control = controls[i];
    if (qobject_cast<QGroupBox*>(control) || qobject_cast<QFrame*>(control)) {
      // Labels and item views are QFrames too but must stay where they are; group boxes and plain
      // frames go to the bottom, so they neither cover nor take clicks from the controls inside
      // them.
      if (!qobject_cast<QLabel*>(control) && !qobject_cast<QAbstractItemView*>(control)) {
        control->lower();
      }
    }
    if (auto* label = qobject_cast<QLabel*>(control);
        label && label->pixmap().isNull() && !(RecordOf(label)->Style & SS_NOPREFIX)) {
      label->setBuddy(NextFocusable(controls, i));
      // The text is set again because SetControlText keeps the mnemonic marks for a label with a
      // buddy and strips them for one without. The record still has the marks, which the label's
      // own text has lost by now.
      SetControlText(label, *RecordOf(label), RecordOf(label)->Text);
    }
    if (control->focusPolicy() == Qt::NoFocus) continue;
    // Links neighbouring focusable controls in pairs, so the chain follows the order of the list
    // and skips those that take no focus.
    if (previous) QWidget::setTabOrder(previous, control);
    previous = control;
  }
  // Now that every control has its place, one-line texts see the room their row leaves.
  for (QWidget* control : controls) {
    auto* label = qobject_cast<QLabel*>(control);
    if (label && IsOneLineStatic(label)) SetControlText(label, *RecordOf(label), RecordOf(label)->Text);
  }
  NameControlsFromLabels(dialog);
}

bool WantsArrows(QWidget* control) {
  return qobject_cast<QLineEdit*>(control) || qobject_cast<QListWidget*>(control) ||
         qobject_cast<QComboBox*>(control);
}

// Icon statics are labels as well and give true, whereas the rectangle and frame statics are plain
// QFrames and give false.
bool IsStaticText(QWidget* control) { return qobject_cast<QLabel*>(control) != nullptr; }

bool ControlMessage(QWidget* control, unsigned message, WPARAM wParam, LPARAM lParam,
                    LRESULT& result) {
  for (const TBuiltInClass* kind : BuiltInClasses) {
    if (kind->Message && kind->Message(control, message, wParam, lParam, result)) return true;
  }
  return false;
}

void SetControlText(QWidget* control, TWindowRecord& record, const QString& text) {
  record.Text = text;
  if (control->isWindow()) {
    control->setWindowTitle(text);
    NoteTopLevelCaption(control, text);
    return;
  }
  for (const TBuiltInClass* kind : BuiltInClasses) {
    if (kind->SetText && kind->SetText(control, record, text)) return;
  }
}

QString ControlText(QWidget* control, const TWindowRecord& record) {
  if (control->isWindow()) return control->windowTitle();
  QString text;
  for (const TBuiltInClass* kind : BuiltInClasses) {
    if (kind->Text && kind->Text(control, text)) return text;
  }
  return record.Text;
}

namespace {

// Every window of the layer answers the control messages and texts through these from the
// start of the program.
[[maybe_unused]] const bool ControlHandlersNamed = [] {
  SetControlHandlers({&ControlMessage, &SetControlText, &ControlText});
  return true;
}();

}  // namespace
