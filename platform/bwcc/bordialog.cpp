// The face of a Borland-look window, painted under its children on every paint.
#include "bordialog.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include "borpaint.h"

namespace {

constexpr const char* DressedProperty = "koplmateBorlandLook";

// Paints the face before the window's own paint handler runs, so the window keeps its
// behaviour and only its background changes.
class TBorFacePainter : public QObject {
 public:
  explicit TBorFacePainter(QWidget* window) : QObject(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint)
      return false;
    auto* window = static_cast<QWidget*>(watched);
    QPainter painter(window);
    DrawDialogFace(painter, window->rect());
    return false;
  }
};

}  // namespace

bool IsDressedInBorlandLook(const QWidget* window) {
  return window && window->property(DressedProperty).toBool();
}

void DressBorlandWindow(QWidget* window) {
  if (!window || IsDressedInBorlandLook(window))
    return;
  window->setProperty(DressedProperty, true);
  window->setPalette(BorlandPalette(window->palette()));
  window->setAutoFillBackground(true);
  window->installEventFilter(new TBorFacePainter(window));
  window->update();
}
