// KOPLMA41, the directory synchroniser.
#include <string>
#include <vector>

#include <QApplication>

#include "sync/shell/startup.h"

// Runs KoplmateMain while the QApplication lives, and releases BWCC only after that object is
// destroyed.
int main(int argc, char** argv) {
  int exitCode = 0;
  {
    QApplication application(argc, argv);
    std::vector<std::string> arguments(argv, argv + argc);
    exitCode = KoplmateMain(arguments);
  }
  ReleaseBwcc();
  return exitCode;
}
