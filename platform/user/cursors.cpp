// The current cursor as Qt's application override cursor.
#include "platform/user/cursors.h"

#include <QCursor>
#include <QGuiApplication>

struct TCursorHandle {
  Qt::CursorShape Shape;
};

namespace {

TCursorHandle Arrow{Qt::ArrowCursor};
TCursorHandle IBeam{Qt::IBeamCursor};
TCursorHandle Wait{Qt::WaitCursor};
TCursorHandle Cross{Qt::CrossCursor};
HCURSOR Current = &Arrow;
bool Overriding = false;

void Apply(HCURSOR cursor) {
  if (!qGuiApp) return;
  if (cursor == &Arrow) {
    if (Overriding) QGuiApplication::restoreOverrideCursor();
    Overriding = false;
    return;
  }
  if (Overriding) QGuiApplication::changeOverrideCursor(QCursor(cursor->Shape));
  else QGuiApplication::setOverrideCursor(QCursor(cursor->Shape));
  Overriding = true;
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
  if (Current != previous) Apply(Current);
  return previous;
}

HCURSOR GetCursor() { return Current; }
