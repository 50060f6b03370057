// The EDIT class: one-line edit fields.
#include <algorithm>

#include <QLineEdit>

#include "controlkinds.h"
#include "user/resourcetypes.h"
#include "user/windefs.h"

namespace {

constexpr int DefaultEditLimit = 30000;
constexpr const char* TypedLimitProperty = "koplmateTypedLimit";

int TypedLimit(const QLineEdit* edit) {
  QVariant limit = edit->property(TypedLimitProperty);
  return limit.isValid() ? limit.toInt() : DefaultEditLimit;
}

// What may be typed never exceeds the limit, nor the text already there.
void FitLimitToText(QLineEdit* edit) {
  edit->setMaxLength(std::max(TypedLimit(edit), static_cast<int>(edit->text().size())));
}

void SetTypedLimit(QLineEdit* edit, int limit) {
  edit->setProperty(TypedLimitProperty, limit);
  FitLimitToText(edit);
}

QWidget* MakeEdit(const TControlTemplate& control, QWidget* dialog) {
  auto* edit = new QLineEdit(dialog);
  edit->setFrame((control.Style & WS_BORDER) != 0);
  SetTypedLimit(edit, DefaultEditLimit);
  // The limit holds for typing only: a longer text the program put there stays whole, and
  // the person may shorten it but not lengthen it.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString&) {
    FitLimitToText(edit);
  });
  edit->setReadOnly((control.Style & ES_READONLY) != 0);
  if (control.Style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
  uint32_t alignment = control.Style & (ES_CENTER | ES_RIGHT);
  edit->setAlignment(alignment == ES_CENTER ? Qt::AlignHCenter
                     : alignment == ES_RIGHT ? Qt::AlignRight : Qt::AlignLeft);
  if (control.Style & (ES_UPPERCASE | ES_LOWERCASE)) {
    bool upper = (control.Style & ES_UPPERCASE) != 0;
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, upper](const QString& text) {
      int cursor = edit->cursorPosition();
      edit->setText(upper ? text.toUpper() : text.toLower());
      edit->setCursorPosition(cursor);
    });
  }
  return edit;
}

bool EditMessage(QLineEdit* edit, unsigned message, WPARAM wParam, LPARAM lParam,
                 LRESULT& result) {
  if (message == EM_LIMITTEXT) {
    int limit = static_cast<int>(wParam);
    SetTypedLimit(edit, limit <= 0 ? DefaultEditLimit : std::min(limit, 32767));
    result = 0;
    return true;
  }
  if (message == EM_SETSEL) {
    int length = static_cast<int>(edit->text().size());
    int start = static_cast<int>(wParam);
    int end = static_cast<int>(lParam);
    if (start < 0) {
      edit->deselect();
    } else {
      if (end < 0 || end > length) end = length;
      start = std::min(start, length);
      if (end < start) std::swap(start, end);
      edit->setSelection(start, end - start);
    }
    result = 1;
    return true;
  }
  return false;
}

bool SetEditText(QLineEdit* edit, TWindowRecord&, const QString& text) {
  edit->setMaxLength(std::max(TypedLimit(edit), static_cast<int>(text.size())));
  edit->setText(text);
  return true;
}

bool EditText(QLineEdit* edit, QString& text) {
  text = edit->text();
  return true;
}

}  // namespace

const TBuiltInClass EditClass = {.Name = "EDIT",
                                 .Make = MakeEdit,
                                 .Message = KindMessage<QLineEdit, EditMessage>,
                                 .SetText = KindSetText<QLineEdit, SetEditText>,
                                 .Text = KindText<QLineEdit, EditText>};
