// CreateDirectoryPath against a test prefix: levels made one by one, truncation, failures.
#include "kernel/dirpath.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "kernel/fileservices.h"
#include "tests/support/files/faultyfiles.h"
#include "tests/support/files/testprefix.h"

namespace {

// Runs CreateDirectoryPath on a real prefix and checks three results: the success flag, the
// directories on the host, and the current directory, which moves down as levels are made.
// Failures come from bad paths or from a faulty file service put in as the kernel for the length
// of one call.
class KernelDirPath : public TPrefixTest {
 protected:
  int16_t Create(const char* path) {
    // Starts as success, so a failure shows only if the call itself writes 0.
    int16_t ok = 1;
    CreateDirectoryPath(path, ok);
    return ok;
  }
  std::string CurrentDir() {
    std::string dir;
    GetDir(0, dir);
    // GetDir keeps the host's spelling, so case is levelled before comparing.
    for (char& c : dir) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return dir;
  }
};

TEST_F(KernelDirPath, MakesEachMissingLevelAndEndsInTheNewDirectory) {
  MakeHostDir(HostFile('C', "WORK"));
  EXPECT_EQ(Create("c:\\work\\new\\sub"), 1);
  EXPECT_TRUE(HostExists(HostFile('C', "WORK/new/sub")));
  EXPECT_EQ(CurrentDir(), "C:\\WORK\\NEW\\SUB");
}

TEST_F(KernelDirPath, MakesADirectoryUnderTheRoot) {
  EXPECT_EQ(Create("c:\\new"), 1);
  EXPECT_TRUE(HostExists(HostFile('C', "new")));
}

TEST_F(KernelDirPath, CutsLongComponentsToTwelveCharacters) {
  // Sixteen letters, a to p, are cut to the twelve from a to l.
  EXPECT_EQ(Create("c:\\abcdefghijklmnop\\x"), 1);
  EXPECT_TRUE(HostExists(HostFile('C', "abcdefghijkl/x")));
}

TEST_F(KernelDirPath, TrailingBackslashNamesTheSameDirectory) {
  EXPECT_EQ(Create("c:\\trail\\"), 1);
  EXPECT_TRUE(HostExists(HostFile('C', "trail")));
}

struct TFailureRow {
  const char* Path;
  const char* Why;
};

TEST_F(KernelDirPath, RefusedPathsReportFailureAndMakeNothing) {
  const TFailureRow rows[] = {
      {"q:\\nowhere\\sub", "a drive that is not mapped"},
      {"c:\\a\\b\\c\\d\\e\\f\\g\\h\\i\\j", "more components than the table holds"},
      {"bare", "a name without a backslash"},
  };
  for (const TFailureRow& row : rows) {
    EXPECT_EQ(Create(row.Path), 0) << row.Why;
  }
  // Not even the first of the ten levels exists, so the count is checked before anything is made.
  EXPECT_FALSE(HostExists(HostFile('C', "a")));
}

// Existing levels on the way are passed through, as WORK is here, but the last one must be new.
TEST_F(KernelDirPath, ExistingLastComponentIsCreatedAgainAndFails) {
  MakeHostDir(HostFile('C', "WORK/DONE"));
  EXPECT_EQ(Create("c:\\work\\done"), 0);
}

TEST_F(KernelDirPath, LevelsMadeBeforeAFailureStay) {
  TFaultyFileServices faulty(Services());
  faulty.Fail(TFileOp::MkDir, DosError::AccessDenied, TFaultTarget::Path("C:\\ONE\\TWO"));
  std::optional<TKernel> previous = SetKernel(faulty);
  EXPECT_EQ(Create("c:\\one\\two\\three"), 0);
  // The real kernel must be back before faulty goes out of scope and before CurrentDir asks for
  // the directory.
  SetKernel(previous);
  EXPECT_TRUE(HostExists(HostFile('C', "one")));
  EXPECT_FALSE(HostExists(HostFile('C', "one/two")));
  EXPECT_EQ(CurrentDir(), "C:\\ONE");
}

TEST_F(KernelDirPath, WriteProtectedDriveMakesNothing) {
  TFaultyFileServices faulty(Services());
  faulty.WriteProtect('C');
  std::optional<TKernel> previous = SetKernel(faulty);
  EXPECT_EQ(Create("c:\\locked"), 0);
  SetKernel(previous);
  EXPECT_FALSE(HostExists(HostFile('C', "locked")));
}

}  // namespace
