// The BUTTON class: push buttons, check boxes, radio buttons and group boxes.
#include "button.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "controlkinds.h"
#include "user/resourcetypes.h"
#include "user/windefs.h"
#include "windowrecord.h"

namespace {

constexpr const char* PriorCheckProperty = "koplmatePriorCheck";

uint32_t ButtonKind(QWidget* control) {
  TWindowRecord* record = RecordOf(control);
  return record ? (record->Style & BS_TYPEMASK) : 0;
}

bool IsManualButton(uint32_t kind) {
  return kind == BS_CHECKBOX || kind == BS_RADIOBUTTON || kind == BS_3STATE;
}

void CheckButton(QAbstractButton* button, unsigned state) {
  QSignalBlocker blocker(button);
  if (auto* box = qobject_cast<QCheckBox*>(button); box && box->isTristate()) {
    box->setCheckState(state == 2 ? Qt::PartiallyChecked
                                  : (state ? Qt::Checked : Qt::Unchecked));
    return;
  }
  button->setChecked(state != 0);
}

unsigned CheckOf(QAbstractButton* button) {
  if (auto* box = qobject_cast<QCheckBox*>(button); box && box->isTristate()) {
    return box->checkState() == Qt::PartiallyChecked ? 2 : (box->isChecked() ? 1 : 0);
  }
  return button->isChecked() ? 1 : 0;
}

// After Qt's own toggle: the kind decides the state the click leaves.
void ButtonClicked(QAbstractButton* button) {
  uint32_t kind = ButtonKind(button);
  if (IsManualButton(kind)) {
    CheckButton(button, button->property(PriorCheckProperty).toUInt());
  } else if (kind == BS_AUTORADIOBUTTON) {
    CheckButton(button, 1);
    for (QWidget* other : GroupOf(button)) {
      if (other != button && IsRadioButton(other)) {
        CheckButton(static_cast<QAbstractButton*>(other), 0);
      }
    }
  }
  NotifyParent(button, BN_CLICKED);
}

void WireButtonKind(QAbstractButton* button, uint32_t style) {
  uint32_t kind = style & BS_TYPEMASK;
  bool checkable = kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
                   kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE;
  button->setCheckable(checkable);
  button->setAutoExclusive(false);
  if (auto* push = qobject_cast<QPushButton*>(button)) {
    push->setAutoDefault(true);
    push->setDefault(kind == BS_DEFPUSHBUTTON);
  }
  if (auto* box = qobject_cast<QCheckBox*>(button)) {
    box->setTristate(kind == BS_3STATE || kind == BS_AUTO3STATE);
  }
  QObject::connect(button, &QAbstractButton::pressed, button, [button] {
    button->setProperty(PriorCheckProperty, CheckOf(button));
  });
  QObject::connect(button, &QAbstractButton::clicked, button, [button] { ButtonClicked(button); });
}

QWidget* MakeButton(const TControlTemplate& control, QWidget* dialog) {
  uint32_t kind = control.Style & BS_TYPEMASK;
  if (kind == BS_GROUPBOX) {
    auto* group = new QGroupBox(dialog);
    group->setFocusPolicy(Qt::NoFocus);
    return group;
  }
  if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
      kind == BS_AUTO3STATE) {
    return new QCheckBox(dialog);
  }
  if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) return new QRadioButton(dialog);
  return new QPushButton(dialog);
}

bool ButtonMessage(QAbstractButton* button, unsigned message, WPARAM wParam, LPARAM,
                   LRESULT& result) {
  if (message == BM_GETCHECK) {
    result = button->isCheckable() ? CheckOf(button) : 0;
    return true;
  }
  if (message == BM_SETCHECK) {
    if (button->isCheckable()) CheckButton(button, static_cast<unsigned>(wParam));
    result = 0;
    return true;
  }
  // Pressed as a click would: the kind decides the check state and the dialog hears of it.
  if (message == BM_CLICK) {
    ClickButton(button);
    result = 0;
    return true;
  }
  return false;
}

void WireButton(QWidget* widget, uint32_t style) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) WireButtonKind(button, style);
}

bool SetButtonText(QWidget* widget, TWindowRecord&, const QString& text) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(text);
    return true;
  }
  if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(text);
    return true;
  }
  return false;
}

}  // namespace

const TBuiltInClass ButtonClass = {.Name = "BUTTON",
                                   .Make = MakeButton,
                                   .Wire = WireButton,
                                   .Message = KindMessage<QAbstractButton, ButtonMessage>,
                                   .SetText = SetButtonText};

bool IsPushButton(QWidget* control) {
  return qobject_cast<QPushButton*>(control) && !qobject_cast<QAbstractButton*>(control)->isCheckable();
}

bool IsDefaultPushButton(QWidget* control) {
  return IsPushButton(control) && ButtonKind(control) == BS_DEFPUSHBUTTON;
}

bool IsRadioButton(QWidget* control) {
  uint32_t kind = ButtonKind(control);
  return qobject_cast<QAbstractButton*>(control) &&
         (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON);
}

void ClickButton(QWidget* control) {
  auto* button = qobject_cast<QAbstractButton*>(control);
  if (!button || !button->isEnabled()) return;
  button->click();
}
