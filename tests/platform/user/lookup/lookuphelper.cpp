// A second process for the lookup tests: announces one window and reports what is done to it.
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstring>

#include "lookup/windowlookup.h"

namespace {

// Each change of the window's state is written to stdout, where the test reads it.
class TStateReporter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange) {
      const bool minimized = static_cast<QWidget*>(watched)->isMinimized();
      std::printf("state %s\n", minimized ? "minimized" : "normal");
      std::fflush(stdout);
    }
    return false;
  }
};

}  // namespace

// Arguments: class name, caption, and "minimized" or "normal".
int main(int argc, char** argv) {
  if (argc != 4)
    return 2;
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QString::fromLatin1(argv[2]));
  TStateReporter reporter;
  window.installEventFilter(&reporter);
  if (std::strcmp(argv[3], "minimized") == 0)
    window.showMinimized();
  else
    window.show();
  RegisterTopLevelWindow(&window, argv[1], argv[2]);
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
