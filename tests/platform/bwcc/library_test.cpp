// LoadLibrary, GetProcAddress and FreeLibrary on BWCC.DLL and on files that are not
// loadable libraries, in a prefix of the test's own.
#include "kernel/library.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "user/customclasses.h"
#include "tests/platform/bwcc/placefile.h"

namespace {

// The current directory is C:\WORK.
class BwccLibraryTest : public TPrefixTest {
 protected:
  void SetUp() override {
    MakeHostDir(HostFile('C', "WORK"));
    ASSERT_EQ(ChDir("C:\\WORK"), DosError::None);
  }
  void Place(const char* source, const std::string& dosDir, const std::string& name) {
    ASSERT_TRUE(PlaceFile(*this, source, dosDir + "/" + name)) << source;
  }
  void PlaceText(const std::string& dosDir, const std::string& name) {
    WriteHostFile(HostFile('C', dosDir + "/" + name), "This is a text file, not a library.\r\n");
  }
};

TEST_F(BwccLibraryTest, BwccLoadsFromTheSystemDirectoryWithBothEntryPoints) {
  Place(BWCC_DLL_PATH, "WINDOWS/SYSTEM", "BWCC.DLL");
  const HMODULE module = LoadLibrary("BWCC.DLL");
  // LoadLibrary answers with a handle or a LoadError code in the same HMODULE type. These tests
  // take 32 as the lowest handle, and the ASSERT stops the test before an error code is used as a
  // module.
  ASSERT_GE(module, 32);
  EXPECT_NE(GetProcAddress(module, "BWCCMESSAGEBOX"), nullptr);
  EXPECT_NE(GetProcAddress(module, "BWCCDEFDLGPROC"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "BWCCNOSUCHTHING"), nullptr);
  for (const char* name : {"BorDlg", "BorDlgUp"})
    EXPECT_TRUE(DialogClassRegistered(name)) << name;
  // Dialog and control classes are asked for through two separate queries, so a name moved between
  // the two lists would fail even with the library loaded.
  for (const char* name : {"BorShade", "BorBtn", "BorCheck", "BorRadio"})
    EXPECT_TRUE(ControlClassRegistered(name)) << name;
  FreeLibrary(module);
  // This load was the only one, so one free must both kill the handle and take back the window
  // classes the library registered.
  EXPECT_EQ(GetProcAddress(module, "BWCCMESSAGEBOX"), nullptr);
  EXPECT_FALSE(ControlClassRegistered("BorBtn"));
  EXPECT_FALSE(DialogClassRegistered("BorDlg"));
}

TEST_F(BwccLibraryTest, LoadingTwiceSharesOneLoadUntilTheLastFree) {
  Place(TESTLIB_PLAIN_PATH, "WINDOWS/SYSTEM", "PLAIN.DLL");
  const HMODULE first = LoadLibrary("PLAIN.DLL");
  ASSERT_GE(first, 32);
  // The lower-case full path has to lead to the same module as the plain name. It still counts as
  // a second load, which is why two FreeLibrary calls follow.
  EXPECT_EQ(LoadLibrary("c:\\windows\\system\\plain.dll"), first);
  using TRuns = int (*)();
  auto runs = reinterpret_cast<TRuns>(GetProcAddress(first, "PlainEntryRuns"));
  ASSERT_NE(runs, nullptr);
  // EntryRuns starts at 0 and LibMain adds 1 for each run, so 1 here proves that the second
  // LoadLibrary did not run the entry point again. The pointer leads into the library's own code
  // and must be called before the last free.
  EXPECT_EQ(runs(), 1);
  FreeLibrary(first);
  EXPECT_NE(GetProcAddress(first, "PlainEntryRuns"), nullptr);
  FreeLibrary(first);
  EXPECT_EQ(GetProcAddress(first, "PlainEntryRuns"), nullptr);
}

TEST_F(BwccLibraryTest, PlainNamesAreSearchedInTheSystemThenTheWindowsDirectoryOnly) {
  struct TRow {
    const char* Dir;
    const char* Name;
    HMODULE Expected;  // 0: loads
  };
  const TRow rows[] = {
      {"WINDOWS/SYSTEM", "INSYS.DLL", 0},
      {"WINDOWS", "INWIN.DLL", 0},
      {"WORK", "INWORK.DLL", LoadError::FileNotFound},  // the current directory
      {"DOCS", "INDOCS.DLL", LoadError::FileNotFound},  // a document's folder
  };
  // Each row has a file name of its own, so a copy placed for an earlier row cannot satisfy a
  // later one.
  for (size_t i = 0; i < std::size(rows); ++i) {
    Place(TESTLIB_PLAIN_PATH, rows[i].Dir, rows[i].Name);
    const HMODULE module = LoadLibrary(rows[i].Name);
    if (rows[i].Expected == 0) EXPECT_GE(module, 32) << "row " << i;
    else EXPECT_EQ(module, rows[i].Expected) << "row " << i;
    // The two failing rows pass their error code to FreeLibrary, which has to put up with values
    // that are not handles; UnknownHandlesGiveNothing covers the same case.
    FreeLibrary(module);
  }
}

// The planted library leaves a mark the moment the host's loader maps it, before any entry
// point; no mark means it was never opened.
class BwccPlantedLibraryTest : public BwccLibraryTest {
 protected:
  void SetUp() override {
    BwccLibraryTest::SetUp();
    Mark = HostFile('C', "PLANTED.RAN");
    // The planted library's constructor reads this variable while it is being loaded, so it must
    // be set before the first LoadLibrary. Without it the mark would go to the process's own
    // directory, where Ran does not look.
    setenv("PLANTED_LIBRARY_MARK", Mark.c_str(), 1);
  }
  void TearDown() override { unsetenv("PLANTED_LIBRARY_MARK"); }
  // The mark stays once written, so a false result speaks for all the loads a test has made so
  // far.
  bool Ran() const { return ReadHostFile(Mark).has_value(); }
  std::string Mark;
};

// This is the counter-check for the tests that expect no mark: if the fixture could not leave one,
// they would pass without proving anything.
TEST_F(BwccPlantedLibraryTest, AMarkShowsThePlantedLibraryRanWhenLoadedByItsPath) {
  Place(TESTLIB_PLANTED_PATH, "WORK", "BWCC.DLL");
  const HMODULE module = LoadLibrary("C:\\WORK\\BWCC.DLL");
  EXPECT_GE(module, 32);
  EXPECT_TRUE(Ran()) << "the fixture itself must leave its mark";
  FreeLibrary(module);
}

TEST_F(BwccPlantedLibraryTest, ABwccInTheCurrentDirectoryNeverRuns) {
  Place(TESTLIB_PLANTED_PATH, "WORK", "BWCC.DLL");
  EXPECT_EQ(LoadLibrary("BWCC.DLL"), LoadError::FileNotFound);
  EXPECT_EQ(LoadLibrary("bwcc.dll"), LoadError::FileNotFound);
  EXPECT_FALSE(Ran());

  // With the real library in the system directory, that one loads and the planted stays
  // untouched.
  Place(BWCC_DLL_PATH, "WINDOWS/SYSTEM", "BWCC.DLL");
  const HMODULE module = LoadLibrary("BWCC.DLL");
  ASSERT_GE(module, 32);
  EXPECT_NE(GetProcAddress(module, "BWCCMESSAGEBOX"), nullptr);
  EXPECT_FALSE(Ran());
  FreeLibrary(module);
}

TEST_F(BwccPlantedLibraryTest, TheSystemDirectoryComesBeforeTheWindowsDirectory) {
  // The two fixtures can be told apart: the planted one leaves a mark and the plain one exports
  // PlainEntryRuns, so the checks below show which of the two TWICE.DLL files was taken.
  Place(TESTLIB_PLANTED_PATH, "WINDOWS", "TWICE.DLL");
  Place(TESTLIB_PLAIN_PATH, "WINDOWS/SYSTEM", "TWICE.DLL");
  const HMODULE module = LoadLibrary("TWICE.DLL");
  ASSERT_GE(module, 32);
  EXPECT_NE(GetProcAddress(module, "PlainEntryRuns"), nullptr);
  EXPECT_FALSE(Ran());
  FreeLibrary(module);
}

TEST_F(BwccLibraryTest, FilesThatAreNotUsableLibrariesAreRefused) {
  PlaceText("WINDOWS/SYSTEM", "BWCC.DLL");
  // Both files are real shared libraries. NOENTRY exports a function but no LibMain, and REFUSING
  // has a LibMain that returns 0; both must end in InvalidLibrary, unlike the text file.
  Place(TESTLIB_NOENTRY_PATH, "WINDOWS/SYSTEM", "NOENTRY.DLL");
  Place(TESTLIB_REFUSING_PATH, "WINDOWS/SYSTEM", "REFUSING.DLL");
  struct TRow {
    const char* Name;
    HMODULE Expected;
  };
  // A missing file in an existing folder and a missing folder give different codes, and a path
  // that names a folder gives a third. The empty and null names count as files not found.
  const TRow rows[] = {
      {"BWCC.DLL", LoadError::NotALibrary},
      {"C:\\WINDOWS\\SYSTEM\\BWCC.DLL", LoadError::NotALibrary},
      {"NOENTRY.DLL", LoadError::InvalidLibrary},
      {"REFUSING.DLL", LoadError::InvalidLibrary},
      {"MISSING.DLL", LoadError::FileNotFound},
      {"C:\\WINDOWS\\MISSING.DLL", LoadError::FileNotFound},
      {"C:\\NODIR\\BWCC.DLL", LoadError::PathNotFound},
      {"C:\\WINDOWS", LoadError::AccessDenied},
      {"", LoadError::FileNotFound},
      {nullptr, LoadError::FileNotFound},
  };
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(LoadLibrary(rows[i].Name), rows[i].Expected) << "row " << i;
  EXPECT_FALSE(ControlClassRegistered("BorBtn"));
}

TEST_F(BwccLibraryTest, UnknownHandlesGiveNothing) {
  for (HMODULE module : {HMODULE{0}, HMODULE{2}, HMODULE{31}, HMODULE{0x1000}, HMODULE{0xFFFF}}) {
    EXPECT_EQ(GetProcAddress(module, "LibMain"), nullptr) << module;
    FreeLibrary(module);
  }
}

}  // namespace
