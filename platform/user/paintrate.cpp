// Windows whose text changes faster than anyone can read: their painting kept to a rate.
#include "user/paintrate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>

#include "user/window.h"

namespace {

// Qt paints a top-level widget when it receives an update request, which it posts once
// for any number of changes until that request is handled. Holding a request back keeps
// the window due for a paint without further requests, until the interval is over.
class TPaintRateLimit;
// The limit of each window that has one; a limit goes with its window.
std::unordered_map<QWidget*, TPaintRateLimit*> Limits;

class TPaintRateLimit : public QObject {
 public:
  TPaintRateLimit(QWidget* window, int intervalMilliseconds)
      : QObject(window), Window(window), Interval(intervalMilliseconds) {
    Held.setSingleShot(true);
    Held.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Held, &QTimer::timeout, this, [this] { PaintNow(); });
    window->installEventFilter(this);
    Limits[window] = this;
  }
  ~TPaintRateLimit() override { Limits.erase(Window); }

  // Makes the change now when a paint is due, else once the interval is over.
  void Show(std::function<void()> change) {
    if (!Held.isActive() && (!LastPaint.isValid() || LastPaint.elapsed() >= Interval)) {
      change();
      return;
    }
    Pending = std::move(change);
    HoldUntilDue();
  }

  void PaintNow() {
    MakeHeldChange();
    QEvent request(QEvent::UpdateRequest);
    Releasing = true;
    QCoreApplication::sendEvent(Window, &request);
    Releasing = false;
  }

  bool Holding() const { return Held.isActive(); }

  // Makes the held change, and the first change from now on at once.
  void StartAfresh() {
    MakeHeldChange();
    LastPaint.invalidate();
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object != Window) return false;
    // A window taken off the screen holds its latest texts, and is shown again as a new
    // one is: its first change at once.
    if (event->type() == QEvent::Hide) {
      StartAfresh();
      return false;
    }
    // A modal box over the window stops what it shows: it shows the latest at once.
    if (event->type() == QEvent::WindowBlocked && Held.isActive()) PaintNow();
    if (event->type() != QEvent::UpdateRequest) return false;
    if (Releasing || !LastPaint.isValid() || LastPaint.elapsed() >= Interval) {
      Held.stop();
      LastPaint.start();
      return false;
    }
    HoldUntilDue();
    return true;
  }

 private:
  void MakeHeldChange() {
    Held.stop();
    if (!Pending) return;
    std::function<void()> change = std::move(Pending);
    Pending = nullptr;
    change();
  }

  // Keeps the window due for a paint until its interval after the last one is over.
  void HoldUntilDue() {
    if (Held.isActive()) return;
    Held.start(static_cast<int>(std::max<qint64>(0, Interval - LastPaint.elapsed())));
  }

  QWidget* Window;
  const int Interval;
  QElapsedTimer LastPaint;
  QTimer Held;
  bool Releasing = false;
  std::function<void()> Pending;  // the latest change held back
};

TPaintRateLimit* LimitOf(QWidget* window) {
  auto found = Limits.find(window);
  return found == Limits.end() ? nullptr : found->second;
}

}  // namespace

void LimitPaintRate(HWND window, int perSecond) {
  QWidget* widget = WidgetOf(window);
  if (widget == nullptr || !widget->isWindow() || perSecond <= 0 || LimitOf(widget) != nullptr) {
    return;
  }
  new TPaintRateLimit(widget, 1000 / perSecond);
}

void ShowAtPaintRate(HWND window, std::function<void()> change) {
  TPaintRateLimit* limit = LimitOf(WidgetOf(window));
  if (limit == nullptr) {
    change();
    return;
  }
  limit->Show(std::move(change));
}

void StartPaintingAfresh(HWND window) {
  if (TPaintRateLimit* limit = LimitOf(WidgetOf(window))) limit->StartAfresh();
}

void PaintHeldChanges(HWND window) {
  TPaintRateLimit* limit = LimitOf(WidgetOf(window));
  if (limit != nullptr && limit->Holding()) limit->PaintNow();
}
