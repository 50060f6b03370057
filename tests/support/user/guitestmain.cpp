// One QApplication per test program, offscreen unless the caller chose a platform, with a
// runtime directory of its own so that windows announced for lookup across processes never
// meet those of other test programs running at the same time.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string runtimeTemplate =
      (std::filesystem::temp_directory_path() / "koplmate-gui-XXXXXX").string();
  const char* runtimeDir = mkdtemp(runtimeTemplate.data());
  if (runtimeDir != nullptr) setenv("XDG_RUNTIME_DIR", runtimeDir, 1);

  int result = 0;
  {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  std::error_code ignored;
  if (runtimeDir != nullptr) std::filesystem::remove_all(runtimeDir, ignored);
  return result;
}
