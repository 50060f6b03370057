// The accessibility interfaces of the window layer's controls and the names from labels.
#include "platform/user/accessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "platform/user/controls.h"
#include "platform/user/windowrecord.h"

namespace {

// Gives radio buttons their own accessible interface and names other controls after nearby labels.
// NameControlsFromLabels stores the label it chose on the control under these properties, and
// LabelTextChanged later finds the controls through them. The second property marks a name as
// taken from a label. Both paths read the text through LabelText, so first and later names are
// formed alike.
constexpr const char* LabelProperty = "koplmateLabel";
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
    // A press goes through ClickButton; other actions keep Qt's handling.
    if (action == pressAction()) {
      ClickButton(widget());
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  // The cast holds because the constructor accepts nothing but a QAbstractButton.
  QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* LayerKind(const QString&, QObject* object) {
  if (auto* radio = qobject_cast<QRadioButton*>(object)) return new TRadioAccessible(radio);
  // Null lets Qt go on to its other factories and its own interfaces.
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

}  // namespace

void InstallAccessibleKinds() {
  // The static's initialiser runs once, so repeated calls do not install the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(LayerKind);
    return true;
  }();
  (void)installed;
}

void NameControlsFromLabels(QWidget* dialog) {
  const std::vector<QWidget*> controls = ChildWindowsOf(dialog);
  for (size_t i = 0; i < controls.size(); ++i) {
    QWidget* control = controls[i];
    if (!TakesNameFromLabel(control) || !control->accessibleName().isEmpty()) continue;
    // Goes backwards from the control before this one: i = 3 tries 2, 1, 0, and i = 0 tries none.
    // The test precedes the decrement, so the unsigned index does not wrap inside the loop.
    for (size_t j = i; j-- > 0;) {
      QWidget* label = controls[j];
      // Nearest means nearest in child order, not in pixels; the first fit ends the search, and
      // several controls may share one label.
      if (!IsTextLabel(label) || !Stands(label, control)) continue;
      control->setProperty(LabelProperty, QVariant::fromValue(static_cast<QObject*>(label)));
      control->setProperty(NameFromLabelProperty, true);
      control->setAccessibleName(LabelText(label));
      break;
    }
  }
}

void LabelTextChanged(QLabel* label) {
  QWidget* dialog = label->parentWidget();
  if (!dialog) return;
  for (QWidget* control : ChildWindowsOf(dialog)) {
    // The stored pointer is only compared, not followed. A control without the property gives
    // null, which matches no label.
    if (control->property(LabelProperty).value<QObject*>() != label) continue;
    if (control->property(NameFromLabelProperty).toBool()) control->setAccessibleName(LabelText(label));
  }
}
