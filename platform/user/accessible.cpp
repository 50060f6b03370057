// The accessibility interfaces of the window layer's controls and the names from labels.
#include "user/accessible.h"

#include <algorithm>
#include <vector>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "mnemonic.h"
#include "user/window.h"
#include "user/windefs.h"
#include "windowrecord.h"

namespace {

constexpr const char* LabelsProperty = "koplmateLabels";
constexpr const char* NameFromLabelProperty = "koplmateNameFromLabel";

// Qt reports a checkable button that does not keep its own group exclusive as a check box;
// the layer keeps radio groups itself, so its radio buttons say what they are here.
class TRadioAccessible : public QAccessibleWidget {
 public:
  explicit TRadioAccessible(QAbstractButton* button)
      : QAccessibleWidget(button, QAccessible::RadioButton) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) {
      // A name set on the widget wins over the button's caption.
      const QString own = widget()->accessibleName();
      return own.isEmpty() ? WithoutMnemonic(Button()->text()) : own;
    }
    return QAccessibleWidget::text(kind);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = Button()->isChecked();
    return state;
  }

  QStringList actionNames() const override {
    return QStringList(pressAction()) + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& action) override {
    if (action == pressAction()) {
      SendMessage(HwndOf(widget()), BM_CLICK, 0, 0);
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  // The cast holds because the constructor accepts nothing but a QAbstractButton.
  QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A template's icons are the program's logos: they say nothing the caption does not, so a
// screen reader does not meet them among the dialog's controls.
bool IsLogo(QObject* object) {
  auto* label = qobject_cast<QLabel*>(object);
  const TWindowRecord* record = label ? RecordOf(label) : nullptr;
  return record && (record->Style & SS_TYPEMASK) == SS_ICON && !label->pixmap().isNull();
}

class TDialogAccessible : public QAccessibleWidget {
 public:
  explicit TDialogAccessible(QWidget* dialog) : QAccessibleWidget(dialog, QAccessible::Dialog) {}

  int childCount() const override { return static_cast<int>(Children().size()); }

  QAccessibleInterface* child(int index) const override {
    const std::vector<QAccessibleInterface*> children = Children();
    return index >= 0 && index < static_cast<int>(children.size()) ? children[index] : nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    const std::vector<QAccessibleInterface*> children = Children();
    const auto found = std::find(children.begin(), children.end(), child);
    return found == children.end() ? -1 : static_cast<int>(found - children.begin());
  }

 private:
  std::vector<QAccessibleInterface*> Children() const {
    std::vector<QAccessibleInterface*> children;
    for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
      QAccessibleInterface* child = QAccessibleWidget::child(i);
      if (child && !IsLogo(child->object())) children.push_back(child);
    }
    return children;
  }
};

QAccessibleInterface* LayerKind(const QString&, QObject* object) {
  if (auto* radio = qobject_cast<QRadioButton*>(object)) return new TRadioAccessible(radio);
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget && widget->isWindow() && qobject_cast<QDialog*>(widget) && RecordOf(widget)) {
    return new TDialogAccessible(widget);
  }
  return nullptr;
}

bool IsTextLabel(QWidget* control) {
  auto* label = qobject_cast<QLabel*>(control);
  // Picture labels and empty ones have no text to give, so the search passes over them.
  if (label) return label->pixmap().isNull() && !label->text().isEmpty();
  auto* group = qobject_cast<QGroupBox*>(control);
  return group && !group->title().isEmpty();
}

bool TakesNameFromLabel(QWidget* control) {
  return qobject_cast<QListWidget*>(control) || qobject_cast<QComboBox*>(control) ||
         qobject_cast<QLineEdit*>(control);
}

// Both ends count, as QRect's right and bottom lie inside the rectangle: 0 to 9 overlaps 9 to 20
// but not 10 to 20.
bool Overlap(int a1, int a2, int b1, int b2) { return a1 <= b2 && b1 <= a2; }

// A label names a control it stands above or to the left of, or a group box around it.
bool Stands(QWidget* label, QWidget* control) {
  // Geometry is relative to the parent widget, so the two compare only as children of the same
  // parent.
  const QRect l = label->geometry();
  const QRect c = control->geometry();
  if (qobject_cast<QGroupBox*>(label)) return l.contains(c);
  if (l.bottom() <= c.top() && Overlap(l.left(), l.right(), c.left(), c.right())) return true;
  return l.right() <= c.left() && Overlap(l.top(), l.bottom(), c.top(), c.bottom());
}

// Reads the window record, which serves static texts and group boxes alike; without a record the
// name is empty. simplified turns line breaks and runs of spaces into single spaces.
QString LabelText(QWidget* label) {
  const TWindowRecord* record = RecordOf(label);
  return WithoutMnemonic(record ? record->Text : QString()).simplified();
}

// The name that labels give: their texts, top to bottom, as one line.
QString NameOf(const QVariantList& labels) {
  QStringList texts;
  for (const QVariant& label : labels) {
    if (auto* widget = qobject_cast<QWidget*>(label.value<QObject*>())) texts.append(LabelText(widget));
  }
  return texts.join(QLatin1Char(' ')).simplified();
}

// The label before the control in the template that stands by it, or nullptr.
QWidget* LabelBefore(const std::vector<QWidget*>& controls, size_t index) {
  for (size_t j = index; j-- > 0;) {
    if (IsTextLabel(controls[j]) && Stands(controls[j], controls[index])) return controls[j];
  }
  return nullptr;
}

bool IsTextLine(QWidget* control) { return qobject_cast<QLabel*>(control) && IsTextLabel(control); }

// A control that the template puts before its text: the lines of text right above it, as
// far up as they stand one under the other in the same column, read as one paragraph.
QVariantList ParagraphAbove(const std::vector<QWidget*>& controls, QWidget* control) {
  const QRect c = control->geometry();
  QWidget* nearest = nullptr;
  for (QWidget* label : controls) {
    const QRect l = label->geometry();
    if (!IsTextLine(label) || l.bottom() > c.top() || !Overlap(l.left(), l.right(), c.left(), c.right())) continue;
    if (!nearest || l.bottom() > nearest->geometry().bottom()) nearest = label;
  }
  QVariantList lines;
  for (QWidget* line = nearest; line;) {
    lines.prepend(QVariant::fromValue(static_cast<QObject*>(line)));
    const QRect below = line->geometry();
    line = nullptr;
    for (QWidget* label : controls) {
      const QRect l = label->geometry();
      if (!IsTextLine(label) || l.left() != below.left() || l.width() != below.width()) continue;
      if (l.bottom() <= below.top() && below.top() - l.bottom() <= below.height()) line = label;
    }
  }
  return lines;
}

}  // namespace

void InstallAccessibleFactory(QAccessible::InterfaceFactory factory) {
  static std::vector<QAccessible::InterfaceFactory> installed;
  if (std::find(installed.begin(), installed.end(), factory) != installed.end()) return;
  installed.push_back(factory);
  QAccessible::installFactory(factory);
}

void InstallAccessibleKinds() { InstallAccessibleFactory(LayerKind); }

void NameControlsFromLabels(QWidget* dialog) {
  const std::vector<QWidget*> controls = ChildWindowsOf(dialog);
  for (size_t i = 0; i < controls.size(); ++i) {
    QWidget* control = controls[i];
    if (!TakesNameFromLabel(control) || !control->accessibleName().isEmpty()) continue;
    QVariantList labels;
    if (QWidget* label = LabelBefore(controls, i)) {
      labels.append(QVariant::fromValue(static_cast<QObject*>(label)));
    } else {
      labels = ParagraphAbove(controls, control);
    }
    if (labels.isEmpty()) continue;
    control->setProperty(LabelsProperty, labels);
    control->setProperty(NameFromLabelProperty, true);
    control->setAccessibleName(NameOf(labels));
  }
}

void LabelTextChanged(QLabel* label) {
  QWidget* dialog = label->parentWidget();
  if (!dialog) return;
  for (QWidget* control : ChildWindowsOf(dialog)) {
    const QVariantList labels = control->property(LabelsProperty).toList();
    const bool named = std::any_of(labels.begin(), labels.end(), [label](const QVariant& v) {
      return v.value<QObject*>() == label;
    });
    if (named && control->property(NameFromLabelProperty).toBool()) control->setAccessibleName(NameOf(labels));
  }
}
