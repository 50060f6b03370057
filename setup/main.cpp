// SETUPKM: the installer of Koplmate.
#include <QApplication>

#include "setup/welcome.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  return SetupMain(argc > 1 ? argv[1] : nullptr);
}
