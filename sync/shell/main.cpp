// KOPLMA41, the directory synchroniser.
#include <string>
#include <vector>

#include <QApplication>

#include "sync/shell/startup.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  std::vector<std::string> arguments(argv, argv + argc);
  return KoplmateMain(arguments);
}
