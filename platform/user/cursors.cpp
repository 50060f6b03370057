// The current cursor, shown over the program's windows as their Qt cursor.
#include "user/cursors.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QWidget>

#include "appfilter.h"
#include "user/window.h"

struct TCursorHandle {
  Qt::CursorShape Shape;
};

namespace {

TCursorHandle Arrow{Qt::ArrowCursor};
TCursorHandle IBeam{Qt::IBeamCursor};
TCursorHandle Wait{Qt::WaitCursor};
TCursorHandle Cross{Qt::CrossCursor};
HCURSOR Current = &Arrow;

// A window in a modal run (a message box, a modal dialog) waits for the person and so
// shows the arrow; every other window shows the current cursor.
void ShowOver(QWidget* window) {
  if (window->windowModality() != Qt::NonModal || Current == &Arrow) {
    window->unsetCursor();
    return;
  }
  window->setCursor(QCursor(Current->Shape));
}

// Windows shown after the cursor was set take it as they appear.
class TShowWatcher : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Show || !object->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(object);
    if (widget->isWindow()) ShowOver(widget);
    return false;
  }
};

void Apply() {
  if (!qApp) return;
  InstallApplicationFilter<TShowWatcher>();
  for (QWidget* window : QApplication::topLevelWidgets()) ShowOver(window);
}

HCURSOR HandleOf(Qt::CursorShape shape) {
  for (HCURSOR cursor : {&Arrow, &IBeam, &Wait, &Cross}) {
    if (cursor->Shape == shape) return cursor;
  }
  return &Arrow;
}

}  // namespace

HCURSOR LoadCursor(const void* instance, TCursorId id) {
  if (instance) return nullptr;
  switch (id.Value) {
    case IDC_ARROW.Value: return &Arrow;
    case IDC_IBEAM.Value: return &IBeam;
    case IDC_WAIT.Value: return &Wait;
    case IDC_CROSS.Value: return &Cross;
    default: return nullptr;
  }
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = Current;
  Current = cursor ? cursor : &Arrow;
  if (Current != previous) Apply();
  return previous;
}

HCURSOR GetCursor() { return Current; }

HCURSOR CursorOver(HWND window) {
  if (const QCursor* forced = QGuiApplication::overrideCursor()) return HandleOf(forced->shape());
  QWidget* widget = WidgetOf(window);
  if (!widget) return nullptr;
  QWidget* top = widget->window();
  return HandleOf(top->testAttribute(Qt::WA_SetCursor) ? top->cursor().shape() : Qt::ArrowCursor);
}
