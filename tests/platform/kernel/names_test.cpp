// Names and directory searches: which host entries the DOS view shows, and patterns.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/dosname.h"
#include "kernel/hostdir.h"
#include "platform/kernel/hostkernel.h"
#include "kernel/fileservices.h"
#include "tests/support/files/testprefix.h"

namespace {

class KernelNamesTest : public TPrefixTest {
 protected:
  // Names a search gives, sorted; the error of FindFirst when it finds nothing.
  std::vector<std::string> List(const char* pattern, uint16_t attr, TDosError* error = nullptr) {
    std::vector<std::string> names;
    TSearchRec rec;
    TDosError result = FindFirst(pattern, attr, rec);
    if (error != nullptr) *error = result;
    for (; result == DosError::None; result = FindNext(rec)) names.emplace_back(rec.Name);
    std::sort(names.begin(), names.end());
    return names;
  }
  using TNames = std::vector<std::string>;

  // The folder Old on C: with one file, changed an hour ago as far as its times tell, so
  // that the layer trusts the listings it reads of it.
  void MakeLongUnchangedFolder(const std::string& fileName) {
    MakeHostDir(HostFile('C', "Old"));
    WriteHostFile(HostFile('C', "Old/" + fileName), "x");
    timespec longAgo{};
    longAgo.tv_sec = time(nullptr) - 3600;
    SetHostTime(HostFile('C', "Old"), longAgo);
  }
};

TEST(KernelFoldLetters, EveryWindows1252LetterWithAnUpperCaseFolds) {
  struct TRow {
    const char* Name;
    const char* Folded;
  } rows[] = {
      {"abc.txt", "ABC.TXT"},
      {"\xE9t\xE9.txt", "\xC9T\xC9.TXT"},          // é
      {"\xE0\xFE", "\xC0\xDE"},                    // à and þ, the ends of the range
      {"\xF7\xDF", "\xF7\xDF"},                    // ÷ and ß have no upper case
      {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F"},  // š œ ž ÿ
      {"\xC9\x8A" "1_~", "\xC9\x8A" "1_~"},          // upper case and others stay
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(FoldLetters(rows[i].Name), rows[i].Folded) << "row " << i;
  }
}

TEST(KernelMatchesPattern, DosWildcards) {
  struct TRow {
    const char* Pattern;
    const char* Name;
    bool Matches;
  } rows[] = {
      {"*.*", "README", true},
      {"*.*", "A.TXT", true},
      {"*.*", ".hidden", true},
      {"*", "README", true},
      {"*", "A.TXT", false},
      {"*.TXT", "notes.txt", true},
      {"*.TXT", "NOTES.TX", false},
      {"*.TXT", "a.b.txt", true},
      {"A?.TXT", "A.TXT", true},
      {"A?.TXT", "AB.TXT", true},
      {"A?.TXT", "ABC.TXT", false},
      {"A*Z.TXT", "ABC.TXT", true},  // what follows * in a part is ignored
      {"???????.???", "KOPLMA41.EXE", false},
      {"????????.???", "KOPLMA41.EXE", true},
      {"KOPLMATE.INI", "koplmate.ini", true},
      {"KOPLMATE.INI", "koplmate.inx", false},
      {"FILE", "FILE.TXT", false},
      {"FILE.", "FILE", true},
      {"*.", "FILE", true},
      {"*.", "FILE.TXT", false},
      {"é.TXT", "É.TXT", false},  // only A to Z fold
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(MatchesPattern(rows[i].Pattern, rows[i].Name), rows[i].Matches)
        << "row " << i << ": " << rows[i].Pattern << " " << rows[i].Name;
  }
}

TEST_F(KernelNamesTest, NamesOf12BytesAreListedAnd13AreNot) {
  WriteHostFile(HostFile('C', "ABCDEFGH.TXT"), "12");
  WriteHostFile(HostFile('C', "ABCDEFGHI.TXT"), "13");
  WriteHostFile(HostFile('C', "abcdefghijkl"), "12 without dot");
  EXPECT_EQ(List("C:\\*.*", 0), (TNames{"ABCDEFGH.TXT", "abcdefghijkl"}));
  uint16_t attr = 0;
  EXPECT_EQ(GetFAttr("C:\\ABCDEFGH.TXT", attr), DosError::None);
  EXPECT_EQ(GetFAttr("C:\\ABCDEFGHI.TXT", attr), DosError::PathNotFound);
}

TEST_F(KernelNamesTest, NamesWithForbiddenCharactersAreNotListed) {
  const char* bad[] = {"a:b", "a*b",  "a?b",    "a\"b",   "a<b",    "a>b",
                       "a|b", "a\\b", "a\x01z", "tab\tx", "del\x7f"};
  for (const char* name : bad) WriteHostFile(HostFile('C', name), "x");
  WriteHostFile(HostFile('C', "A B.TXT"), "space is allowed");
  WriteHostFile(HostFile('C', "PLAIN.TXT"), "x");
  EXPECT_EQ(List("C:\\*.*", 0), (TNames{"A B.TXT", "PLAIN.TXT"}));
}

TEST_F(KernelNamesTest, NamesDifferingOnlyInCaseAreNeitherListedNorTouched) {
  WriteHostFile(HostFile('C', "Report.txt"), "first");
  WriteHostFile(HostFile('C', "REPORT.TXT"), "second");
  WriteHostFile(HostFile('C', "OTHER.TXT"), "other");
  EXPECT_EQ(List("C:\\*.*", 0), TNames{"OTHER.TXT"});
  uint16_t attr = 0;
  EXPECT_EQ(GetFAttr("C:\\REPORT.TXT", attr), DosError::AccessDenied);
  EXPECT_EQ(GetFAttr("C:\\Report.txt", attr), DosError::AccessDenied);
  THandle handle = InvalidHandle;
  EXPECT_EQ(Kernel().Files().FileOpen("C:\\report.txt", OpenMode::ReadOnly, handle),
            DosError::AccessDenied);
  EXPECT_EQ(Kernel().Files().FileCreate("C:\\REPORT.TXT", handle), DosError::AccessDenied);
  EXPECT_EQ(handle, InvalidHandle);
  EXPECT_EQ(Erase("C:\\REPORT.TXT"), DosError::AccessDenied);
  EXPECT_EQ(Rename("C:\\REPORT.TXT", "C:\\NEW.TXT"), DosError::AccessDenied);
  EXPECT_EQ(Rename("C:\\OTHER.TXT", "C:\\report.txt"), DosError::AccessDenied);
  EXPECT_EQ(ReadHostFile(HostFile('C', "Report.txt")), "first");
  EXPECT_EQ(ReadHostFile(HostFile('C', "REPORT.TXT")), "second");
  EXPECT_EQ(HostNames(DriveDir('C')), (TNames{"OTHER.TXT", "REPORT.TXT", "Report.txt", "WINDOWS"}));
}

TEST_F(KernelNamesTest, FoldersDifferingOnlyInCaseCannotBeEntered) {
  WriteHostFile(HostFile('C', "Data/IN.TXT"), "x");
  WriteHostFile(HostFile('C', "DATA/IN.TXT"), "y");
  uint16_t attr = 0;
  EXPECT_EQ(GetFAttr("C:\\DATA\\IN.TXT", attr), DosError::AccessDenied);
  EXPECT_NE(ChDir("C:\\DATA"), DosError::None);
  EXPECT_EQ(List("C:\\*.*", faDirectory), TNames{"WINDOWS"});
}

TEST_F(KernelNamesTest, CreatingAnotherSpellingReplacesTheFileUnderItsHostName) {
  WriteHostFile(HostFile('C', "Letter.Doc"), "old");
  THandle handle = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileCreate("C:\\LETTER.DOC", handle), DosError::None);
  uint32_t done = 0;
  Kernel().Files().BlockWrite(handle, "new", 3, done);
  ASSERT_EQ(Kernel().Files().FileClose(handle), DosError::None);
  EXPECT_EQ(ReadHostFile(HostFile('C', "Letter.Doc")), "new");
  EXPECT_EQ(HostNames(DriveDir('C')), (TNames{"Letter.Doc", "WINDOWS"}));
}

TEST_F(KernelNamesTest, SearchReturnsHostSpellingAndMatchesTheDosWay) {
  for (const char* name : {"Notes.txt", "README", "a.b.txt", "AB.TXT", "ABC.TXT"}) {
    WriteHostFile(HostFile('C', std::string("Dir/") + name), "x");
  }
  EXPECT_EQ(List("C:\\DIR\\*.*", 0),
            (TNames{"AB.TXT", "ABC.TXT", "Notes.txt", "README", "a.b.txt"}));
  EXPECT_EQ(List("c:\\dir\\*.txt", 0), (TNames{"AB.TXT", "ABC.TXT", "Notes.txt", "a.b.txt"}));
  EXPECT_EQ(List("C:\\DIR\\A?.TXT", 0), TNames{"AB.TXT"});
  EXPECT_EQ(List("C:\\DIR\\*", 0), TNames{"README"});
  ASSERT_EQ(ChDir("C:\\DIR"), DosError::None);
  EXPECT_EQ(List("notes.TXT", 0), TNames{"Notes.txt"});
}

TEST_F(KernelNamesTest, DirectoriesOnlyWhenAskedAndNeverDotEntries) {
  WriteHostFile(HostFile('C', "Top/FILE.TXT"), "x");
  MakeHostDir(HostFile('C', "Top/Sub"));
  EXPECT_EQ(List("C:\\TOP\\*.*", 0), TNames{"FILE.TXT"});
  EXPECT_EQ(List("C:\\TOP\\*.*", faDirectory), (TNames{"FILE.TXT", "Sub"}));
  EXPECT_EQ(List("C:\\*.*", faDirectory), (TNames{"Top", "WINDOWS"}));
  TSearchRec rec;
  ASSERT_EQ(FindFirst("C:\\TOP\\SUB", faDirectory, rec), DosError::None);
  EXPECT_EQ(rec.Attr, faDirectory);
  EXPECT_EQ(rec.Size, 0);
}

TEST_F(KernelNamesTest, HiddenOnlyWhenAskedSystemEntriesNever) {
  WriteHostFile(HostFile('C', "D/.profile"), "x");
  WriteHostFile(HostFile('C', "D/SHOWN.TXT"), "x");
  WriteHostFile(HostFile('C', "D/TARGET.TXT"), "x");
  ASSERT_EQ(symlink("TARGET.TXT", HostFile('C', "D/LINK.TXT").c_str()), 0);
  ASSERT_EQ(mkfifo(HostFile('C', "D/PIPE").c_str(), 0644), 0);
  EXPECT_EQ(List("C:\\D\\*.*", 0), (TNames{"SHOWN.TXT", "TARGET.TXT"}));
  EXPECT_EQ(List("C:\\D\\*.*", faHidden), (TNames{".profile", "SHOWN.TXT", "TARGET.TXT"}));
  EXPECT_EQ(List("C:\\D\\*.*", faAnyFile), (TNames{".profile", "SHOWN.TXT", "TARGET.TXT"}));
}

TEST_F(KernelNamesTest, SearchErrors) {
  TDosError error = DosError::None;
  EXPECT_TRUE(List("C:\\NOWHERE\\*.*", 0, &error).empty());
  EXPECT_EQ(error, DosError::PathNotFound);
  EXPECT_TRUE(List("C:\\*.XYZ", 0, &error).empty());
  EXPECT_EQ(error, DosError::FileNotFound);
  EXPECT_TRUE(List("Q:\\*.*", 0, &error).empty());
  EXPECT_EQ(error, DosError::InvalidDrive);
  WriteHostFile(HostFile('C', "ONE.TXT"), "x");
  TSearchRec rec;
  ASSERT_EQ(FindFirst("C:\\*.TXT", 0, rec), DosError::None);
  EXPECT_EQ(FindNext(rec), DosError::NoMoreFiles);
  EXPECT_EQ(FindNext(rec), DosError::NoMoreFiles);
}

TEST_F(KernelNamesTest, SearchFillsSizeTimeAndAttributes) {
  timespec when{};
  when.tv_sec = 1'000'000'000;  // 2001-09-09
  WriteHostFile(HostFile('C', "SIZE.DAT"), std::string(5000, 'x'), 0444, when);
  TSearchRec rec;
  ASSERT_EQ(FindFirst("C:\\SIZE.DAT", 0, rec), DosError::None);
  EXPECT_STREQ(rec.Name, "SIZE.DAT");
  EXPECT_EQ(rec.Size, 5000);
  EXPECT_EQ(rec.Attr, faArchive | faReadOnly);
  EXPECT_EQ(rec.Time >> 25, 2001u - 1980u);
}

// The listing cache must not hide changes made behind the layer's back, also when the
// directory has been unchanged for a long time (when cached listings are trusted).
TEST_F(KernelNamesTest, ChangesBehindTheLayerAreSeenAtOnce) {
  MakeLongUnchangedFolder("a.txt");
  uint16_t attr = 0;
  ASSERT_EQ(GetFAttr("C:\\OLD\\A.TXT", attr), DosError::None);
  ASSERT_EQ(GetFAttr("C:\\OLD\\A.TXT", attr), DosError::None);
  WriteHostFile(HostFile('C', "Old/B.TXT"), "new");
  EXPECT_EQ(GetFAttr("C:\\OLD\\B.TXT", attr), DosError::None);
  WriteHostFile(HostFile('C', "Old/A.TXT"), "twin");
  EXPECT_EQ(GetFAttr("C:\\OLD\\A.TXT", attr), DosError::AccessDenied);
  unlink(HostFile('C', "Old/a.txt").c_str());
  EXPECT_EQ(GetFAttr("C:\\OLD\\A.TXT", attr), DosError::None);
}

// Searches of a directory unchanged for long share its cached listing, but see every
// change made behind the layer's back, and read each entry's size and time afresh.
TEST_F(KernelNamesTest, SearchesOfAnUnchangedDirectorySeeChangesBehindTheLayer) {
  MakeLongUnchangedFolder("A.TXT");
  ASSERT_EQ(List("C:\\OLD\\*.*", 0), TNames{"A.TXT"});
  ASSERT_EQ(List("C:\\OLD\\*.*", 0), TNames{"A.TXT"});
  WriteHostFile(HostFile('C', "Old/A.TXT"), "longer now");
  TSearchRec rec;
  ASSERT_EQ(FindFirst("C:\\OLD\\A.TXT", 0, rec), DosError::None);
  EXPECT_EQ(rec.Size, 10);
  WriteHostFile(HostFile('C', "Old/B.TXT"), "new");
  EXPECT_EQ(List("C:\\OLD\\*.*", 0), (TNames{"A.TXT", "B.TXT"}));
  unlink(HostFile('C', "Old/A.TXT").c_str());
  EXPECT_EQ(List("C:\\OLD\\*.*", 0), TNames{"B.TXT"});
}

// The layer's own creates, renames and deletes go into the listing it keeps, so that a
// folder written file by file is not read again for every file, and every change shows.
TEST_F(KernelNamesTest, OwnWritesKeepTheListingCurrentWithoutReadingItAgain) {
  MakeLongUnchangedFolder("A.TXT");
  // The drive's root too, whose listing every path on the drive goes through.
  timespec longAgo{};
  longAgo.tv_sec = time(nullptr) - 3600;
  SetHostTime(HostFile('C', "."), longAgo);
  ASSERT_EQ(List("C:\\OLD\\*.*", 0), TNames{"A.TXT"});
  const TDirCache& cache = dynamic_cast<THostFileServices&>(Services()).ListingCache();
  const uint64_t readsBefore = cache.Reads();
  const auto start = std::chrono::steady_clock::now();
  const int files = 60;
  TNames expected = {"A.TXT"};
  for (int i = 0; i < files; ++i) {
    const std::string name = "F" + std::to_string(i) + ".TXT";
    const std::string path = "C:\\OLD\\" + name;
    THandle out = InvalidHandle;
    ASSERT_EQ(Kernel().Files().FileCreate(path.c_str(), out), DosError::None) << name;
    uint32_t done = 0;
    ASSERT_EQ(Kernel().Files().BlockWrite(out, "data", 4, done), DosError::None) << name;
    ASSERT_EQ(Kernel().Files().FileClose(out), DosError::None) << name;
    TSearchRec rec;
    ASSERT_EQ(FindFirst(path.c_str(), 0, rec), DosError::None) << name;
    EXPECT_EQ(rec.Size, 4) << name;
    expected.push_back(name);
  }
  ASSERT_EQ(Rename("C:\\OLD\\F0.TXT", "C:\\OLD\\G0.TXT"), DosError::None);
  ASSERT_EQ(Rename("C:\\OLD\\F2.TXT", "C:\\OLD\\f2.txt"), DosError::None);
  ASSERT_EQ(Erase("C:\\OLD\\F1.TXT"), DosError::None);
  ASSERT_EQ(Kernel().Directories().MkDir("C:\\OLD\\SUB"), DosError::None);
  uint16_t attr = 0;
  EXPECT_EQ(GetFAttr("C:\\OLD\\F0.TXT", attr), DosError::FileNotFound);
  EXPECT_EQ(GetFAttr("C:\\OLD\\F1.TXT", attr), DosError::FileNotFound);
  EXPECT_EQ(GetFAttr("C:\\OLD\\G0.TXT", attr), DosError::None);
  EXPECT_EQ(GetFAttr("C:\\OLD\\SUB", attr), DosError::None);
  EXPECT_EQ(attr, faDirectory);
  const auto took = std::chrono::steady_clock::now() - start;
  const uint64_t reads = cache.Reads() - readsBefore;
  std::replace(expected.begin(), expected.end(), std::string("F0.TXT"), std::string("G0.TXT"));
  std::replace(expected.begin(), expected.end(), std::string("F2.TXT"), std::string("f2.txt"));
  expected.erase(std::find(expected.begin(), expected.end(), "F1.TXT"));
  expected.push_back("SUB");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(List("C:\\OLD\\*.*", faDirectory), expected);
  // A listing that holds the layer's own changes is read again once its margin of 50 ms
  // is over; never once per file.
  const auto margins = std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 50;
  EXPECT_LE(reads, static_cast<uint64_t>(margins) + 2) << files << " files in "
                                                        << margins * 50 << " ms or more";
}

// Deep paths through folders whose listings are trusted are opened in one call; a
// symbolic link on the way is still never followed, also one put there behind the layer.
TEST_F(KernelNamesTest, DeepPathsThroughLongUnchangedFoldersFollowNoSymbolicLink) {
  MakeHostDir(HostFile('C', "Old"));
  MakeHostDir(HostFile('C', "Old/Sub"));
  MakeHostDir(HostFile('C', "Elsewhere"));
  WriteHostFile(HostFile('C', "Old/Sub/A.TXT"), "in sub");
  WriteHostFile(HostFile('C', "Elsewhere/A.TXT"), "elsewhere");
  ASSERT_EQ(symlink("../Elsewhere", HostFile('C', "Old/Link").c_str()), 0);
  timespec longAgo{};
  longAgo.tv_sec = time(nullptr) - 3600;
  for (const char* dir : {".", "Old", "Old/Sub"}) SetHostTime(HostFile('C', dir), longAgo);
  auto contentOf = [](const char* path) {
    THandle in = InvalidHandle;
    if (Kernel().Files().FileOpen(path, OpenMode::ReadOnly, in) != DosError::None)
      return std::string();
    char buffer[32] = {};
    uint32_t done = 0;
    Kernel().Files().BlockRead(in, buffer, sizeof buffer - 1, done);
    Kernel().Files().FileClose(in);
    return std::string(buffer, done);
  };
  for (int round = 0; round < 2; ++round) {  // the second round finds the listings cached
    EXPECT_EQ(contentOf("C:\\OLD\\SUB\\A.TXT"), "in sub") << round;
    THandle in = InvalidHandle;
    EXPECT_EQ(Kernel().Files().FileOpen("C:\\OLD\\LINK\\A.TXT", OpenMode::ReadOnly, in),
              DosError::PathNotFound)
        << round;
    TSearchRec rec;
    EXPECT_EQ(FindFirst("C:\\OLD\\LINK\\A.TXT", 0, rec), DosError::PathNotFound) << round;
  }
  // Behind the layer, Sub becomes a link to Elsewhere.
  ASSERT_EQ(rename(HostFile('C', "Old/Sub").c_str(), HostFile('C', "Old/Gone").c_str()), 0);
  ASSERT_EQ(symlink("../Elsewhere", HostFile('C', "Old/Sub").c_str()), 0);
  THandle in = InvalidHandle;
  EXPECT_EQ(Kernel().Files().FileOpen("C:\\OLD\\SUB\\A.TXT", OpenMode::ReadOnly, in),
            DosError::PathNotFound);
  EXPECT_EQ(contentOf("C:\\OLD\\GONE\\A.TXT"), "in sub");
}

// Files of one folder opened one after another reach it through a descriptor held for a
// moment. Whatever changes a folder on the way, behind the layer or through it, is seen
// by the next file.
TEST_F(KernelNamesTest, AFolderChangedSinceTheLastFileIsLookedForAgain) {
  const std::string driveC = DriveDir('C'), otherC = Root() + "/other_c";
  struct TRow {
    const char* Top;
    const char* Change;
    std::function<void()> Apply;
    std::string LandsIn;  // the host file B.TXT is written to; empty for PathNotFound
    std::string NotIn;
  } rows[] = {
      {"R0", "removed and made anew behind the layer",
       [&] {
         unlink(HostFile('C', "R0/Sub/A.TXT").c_str());
         rmdir(HostFile('C', "R0/Sub").c_str());
         MakeHostDir(HostFile('C', "R0/Sub"));
       },
       HostFile('C', "R0/Sub/B.TXT"), ""},
      {"R1", "moved away and another folder moved in behind the layer",
       [&] {
         rename(HostFile('C', "R1/Sub").c_str(), HostFile('C', "R1/Gone").c_str());
         rename(HostFile('C', "R1/Other").c_str(), HostFile('C', "R1/Sub").c_str());
       },
       HostFile('C', "R1/Sub/B.TXT"), HostFile('C', "R1/Gone/B.TXT")},
      {"R2", "its parent replaced behind the layer",
       [&] {
         rename(HostFile('C', "R2").c_str(), HostFile('C', "R2Old").c_str());
         MakeHostDir(HostFile('C', "R2/Sub"));
       },
       HostFile('C', "R2/Sub/B.TXT"), HostFile('C', "R2Old/Sub/B.TXT")},
      {"R3", "renamed through the layer",
       [&] {
         EXPECT_EQ(Kernel().Directories().Rename("C:\\R3\\SUB", "C:\\R3\\GONE"), DosError::None);
       },
       "", HostFile('C', "R3/Gone/B.TXT")},
      {"R4", "removed and made anew through the layer",
       [&] {
         EXPECT_EQ(Kernel().Directories().Erase("C:\\R4\\SUB\\A.TXT"), DosError::None);
         EXPECT_EQ(Kernel().Directories().RmDir("C:\\R4\\SUB"), DosError::None);
         EXPECT_EQ(Kernel().Directories().MkDir("C:\\R4\\SUB"), DosError::None);
       },
       HostFile('C', "R4/SUB/B.TXT"), ""},
      {"R5", "on a drive whose link now leads to another folder",
       [&] {
         MakeHostDir(otherC + "/R5/Sub");
         MapDrive('C', otherC);
       },
       otherC + "/R5/Sub/B.TXT", driveC + "/R5/Sub/B.TXT"},
  };
  for (const TRow& row : rows) {
    const std::string top = row.Top, sub = top + "/Sub";
    MakeHostDir(HostFile('C', sub));
    MakeHostDir(HostFile('C', top + "/Other"));
    BackdateHostDirs({DriveDir('C'), HostFile('C', top), HostFile('C', sub)});
    const std::string dosSub = "C:\\" + top + "\\SUB\\";
    THandle out = InvalidHandle;
    ASSERT_EQ(Kernel().Files().FileCreate((dosSub + "A.TXT").c_str(), out), DosError::None)
        << row.Change;
    Kernel().Files().FileClose(out);
    EXPECT_EQ(DescriptorsOpenOn(HostFile('C', sub)), 1) << row.Change << ": the folder is held";
    row.Apply();
    TDosError error = Kernel().Files().FileCreate((dosSub + "B.TXT").c_str(), out);
    if (row.LandsIn.empty()) {
      EXPECT_EQ(error, DosError::PathNotFound) << row.Change;
    } else {
      ASSERT_EQ(error, DosError::None) << row.Change;
      uint32_t done = 0;
      Kernel().Files().BlockWrite(out, "second", 6, done);
      Kernel().Files().FileClose(out);
      EXPECT_EQ(ReadHostFile(row.LandsIn), "second") << row.Change;
    }
    if (!row.NotIn.empty()) {
      EXPECT_FALSE(HostExists(row.NotIn)) << row.Change;
    }
  }
}

// A folder is held only while the program works: not while it waits for its user, and
// not past a flush, the moment a user takes as safe to pull a drive.
TEST_F(KernelNamesTest, NoFolderIsHeldOnceTheProgramWaitsOrFlushes) {
  MakeHostDir(HostFile('C', "Docs"));
  WriteHostFile(HostFile('C', "Docs/A.TXT"), "x");
  BackdateHostDirs({DriveDir('C'), HostFile('C', "Docs")});
  struct TRow {
    const char* Moment;
    std::function<void()> Apply;
  } rows[] = {
      {"waiting", [] { KernelIdle(); }},
      {"flushing", [] { EXPECT_EQ(Kernel().Drives().FlushDrive(3), DosError::None); }},
  };
  for (const TRow& row : rows) {
    THandle in = InvalidHandle;
    ASSERT_EQ(Kernel().Files().FileOpen("C:\\DOCS\\A.TXT", OpenMode::ReadOnly, in), DosError::None);
    Kernel().Files().FileClose(in);
    EXPECT_EQ(DescriptorsOpenOn(HostFile('C', "Docs")), 1) << row.Moment;
    row.Apply();
    EXPECT_EQ(DescriptorsOpenOn(HostFile('C', "Docs")), 0) << row.Moment;
  }
}

// A search for a name without wildcards looks that one name up; it finds exactly what a
// search of the whole folder would give for it.
TEST_F(KernelNamesTest, ASearchForOneNameFindsWhatTheWholeListingGives) {
  MakeHostDir(HostFile('C', "T"));
  for (const char* name : {"Alpha.txt", "BETA.TXT", "beta.txt", ".hid.txt", "README", "README.",
                           "\xC3\x9C" "bung.txt"}) {
    WriteHostFile(HostFile('C', std::string("T/") + name), "x");
  }
  MakeHostDir(HostFile('C', "T/Dir.DAT"));
  struct TRow {
    const char* Pattern;
    uint16_t Attr;
    TNames Found;  // empty: FileNotFound
  };
  const TRow rows[] = {
      {"C:\\T\\ALPHA.TXT", 0, {"Alpha.txt"}},
      {"C:\\T\\alpha.TXT", 0, {"Alpha.txt"}},
      {"C:\\T\\BETA.TXT", 0, {}},  // two spellings: neither is seen
      {"C:\\T\\.HID.TXT", 0, {}},
      {"C:\\T\\.HID.TXT", faHidden, {".hid.txt"}},
      {"C:\\T\\DIR.DAT", 0, {}},
      {"C:\\T\\DIR.DAT", faDirectory, {"Dir.DAT"}},
      {"C:\\T\\GAMMA.TXT", 0, {}},
      {"C:\\T\\README", 0, {"README"}},  // never "README.": such a name is not seen
      {"C:\\T\\\xDC" "BUNG.TXT", 0, {"\xDC" "bung.txt"}},  // a UTF-8 name, seen in Windows-1252
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    TDosError error = DosError::None;
    const TNames found = List(rows[i].Pattern, rows[i].Attr, &error);
    EXPECT_EQ(found, rows[i].Found) << "row " << i << " " << rows[i].Pattern;
    if (rows[i].Found.empty()) {
      EXPECT_EQ(error, DosError::FileNotFound) << "row " << i;
    }
  }
}

// Entries that come and go keep the folded names' slots right: the remaining spelling of
// a name held twice becomes the one found.
TEST(KernelDirListing, EntriesMadeAndRemovedKeepEachNamesSpellingsCounted) {
  TDirListing listing;
  listing.Add("a.txt");
  listing.Add("A.TXT");
  listing.Add("b.txt");
  std::string host;
  EXPECT_EQ(listing.Find("A.TXT", host), 2);
  listing.Enter("b.txt");  // listed already: no second entry
  EXPECT_EQ(listing.Find("B.TXT", host), 1);
  listing.Remove("a.txt");
  EXPECT_EQ(listing.Find("a.txt", host), 1);
  EXPECT_EQ(host, "A.TXT");
  EXPECT_FALSE(listing.IsAmbiguous("A.TXT"));
  listing.Remove("c.txt");  // not listed: nothing happens
  listing.Remove("A.TXT");
  EXPECT_EQ(listing.Find("A.TXT", host), 0);
  listing.Enter("C.TXT");
  EXPECT_EQ(listing.Find("c.txt", host), 1);
  EXPECT_EQ(host, "C.TXT");
  EXPECT_EQ(listing.Names, (std::vector<std::string>{"b.txt", "C.TXT"}));
  // An entry in UTF-8 is counted under its name in Windows-1252 ("\xDC" is U with diaeresis).
  listing.Enter("\xC3\x9C" "bung.txt");
  EXPECT_EQ(listing.Find("\xDC" "BUNG.TXT", host), 1);
  EXPECT_EQ(host, "\xC3\x9C" "bung.txt");
  listing.Remove("\xC3\x9C" "bung.txt");
  EXPECT_EQ(listing.Find("\xDC" "BUNG.TXT", host), 0);
  EXPECT_EQ(listing.Names, (std::vector<std::string>{"b.txt", "C.TXT"}));
}

// A name that ends in a dot names the entry without the dot, so a host entry whose own name
// ends in one could never be reached: it is not seen at all, and an entry beside it named
// without the dot is the one every path reaches.
TEST_F(KernelNamesTest, HostNamesEndingInADotAreNeitherListedNorReached) {
  for (const char* name : {"dot.", "x.y.", "...", "TWIN.", "TWIN"}) {
    WriteHostFile(HostFile('C', std::string("D/") + name), name);
  }
  WriteHostFile(HostFile('C', "D/dir./IN.TXT"), "in");
  EXPECT_EQ(List("C:\\D\\*.*", faDirectory | faHidden), TNames{"TWIN"});
  EXPECT_EQ(List("C:\\D\\*.", faDirectory | faHidden), TNames{"TWIN"});
  struct TRow {
    const char* Path;
    TDosError Error;
    const char* Content;  // what an open for reading gives, when it succeeds
  } rows[] = {
      {"C:\\D\\dot.", DosError::FileNotFound, nullptr},
      {"C:\\D\\DOT", DosError::FileNotFound, nullptr},
      {"C:\\D\\x.y.", DosError::FileNotFound, nullptr},
      {"C:\\D\\TWIN.", DosError::None, "TWIN"},
      {"C:\\D\\twin", DosError::None, "TWIN"},
      {"C:\\D\\dir.\\IN.TXT", DosError::PathNotFound, nullptr},
  };
  for (const TRow& row : rows) {
    THandle in = InvalidHandle;
    EXPECT_EQ(Kernel().Files().FileOpen(row.Path, OpenMode::ReadOnly, in), row.Error) << row.Path;
    if (row.Error != DosError::None) continue;
    char buffer[16] = {};
    uint32_t done = 0;
    Kernel().Files().BlockRead(in, buffer, sizeof buffer - 1, done);
    Kernel().Files().FileClose(in);
    EXPECT_EQ(std::string(buffer, done), row.Content) << row.Path;
  }
  TDosError error = DosError::None;
  EXPECT_TRUE(List("C:\\D\\DIR\\*.*", 0, &error).empty());
  EXPECT_EQ(error, DosError::PathNotFound);
}

TEST_F(KernelNamesTest, NameEndingInADotIsTheNameWithoutIt) {
  THandle handle = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileCreate("C:\\~A.", handle), DosError::None);
  ASSERT_EQ(Kernel().Files().FileClose(handle), DosError::None);
  EXPECT_TRUE(HostExists(HostFile('C', "~A")));
  EXPECT_FALSE(HostExists(HostFile('C', "~A.")));
  uint16_t attr = 0;
  EXPECT_EQ(GetFAttr("~a.", attr), DosError::None);
  EXPECT_EQ(Rename("C:\\~A.", "C:\\~B."), DosError::None);
  EXPECT_TRUE(HostExists(HostFile('C', "~B")));
  EXPECT_EQ(Erase("C:\\~B."), DosError::None);
  EXPECT_FALSE(HostExists(HostFile('C', "~B")));
}

TEST_F(KernelNamesTest, FileSearchLooksInTheCurrentDirectoryThenTheList) {
  WriteHostFile(HostFile('C', "WINDOWS/SYSTEM/Bwcc.Dll"), "dll");
  WriteHostFile(HostFile('C', "Here/LOCAL.TXT"), "x");
  ASSERT_EQ(ChDir("C:\\HERE"), DosError::None);
  EXPECT_EQ(FileSearch("BWCC.DLL", "C:\\NONE;C:\\WINDOWS\\SYSTEM"),
            "C:\\WINDOWS\\SYSTEM\\Bwcc.Dll");
  EXPECT_EQ(FileSearch("local.txt", "C:\\WINDOWS"), "C:\\Here\\LOCAL.TXT");
  EXPECT_EQ(FileSearch("MISSING.TXT", "C:\\WINDOWS;C:\\WINDOWS\\SYSTEM"), "");
  EXPECT_EQ(FileSearch("SYSTEM", "C:\\WINDOWS"), "");  // a directory is no match
}

}  // namespace
