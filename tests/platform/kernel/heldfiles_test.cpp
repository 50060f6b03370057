// New files held back from their names until their drive is flushed: what the host shows
// meanwhile, what the services show, and what a flush does when a name cannot be taken.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/fileservices.h"
#include "tests/support/files/testprefix.h"

namespace {

using TNames = std::vector<std::string>;

constexpr const char* TempPrefix = ".~koplmate-";
constexpr uint8_t DriveD = 4;

class KernelHeldFilesTest : public TPrefixTest {
 public:
  void SetUp() override {
    Dir = MapDrive('D') + "/WORK";
    MakeHostDir(Dir);
  }
  void TearDown() override { Services().HoldNewFiles(false); }

  // A new file written, stamped and closed through the services.
  void MakeFile(const char* path, const std::string& data, uint32_t stamp) {
    WriteStampedFile(Services(), path, data, stamp);
  }
  std::string ReadFile(const char* path) {
    THostKernel& files = Services();
    THandle in = InvalidHandle;
    if (files.FileOpen(path, OpenMode::ReadOnly, in) != DosError::None) return "<cannot open>";
    char buffer[256];
    uint32_t done = 0;
    files.BlockRead(in, buffer, sizeof buffer, done);
    files.FileClose(in);
    return std::string(buffer, done);
  }
  int Temporaries() {
    TNames names = HostNames(Dir);
    return static_cast<int>(std::count_if(names.begin(), names.end(), [](const std::string& n) {
      return n.rfind(TempPrefix, 0) == 0;
    }));
  }
  // The names the host shows in the folder, temporaries left out.
  TNames Visible() {
    TNames names;
    for (const std::string& name : HostNames(Dir)) {
      if (name.rfind(TempPrefix, 0) != 0) names.push_back(name);
    }
    return names;
  }
  uint32_t HostStamp(const std::string& name) {
    TSearchRec rec;
    const std::string path = "D:\\WORK\\" + name;
    if (Services().FindFirst(path.c_str(), 0, rec) != DosError::None) return 0;
    return rec.Time;
  }

  std::string Dir;
  // 2021-03-04 05:06:08, packed.
  const uint32_t Stamp = ((2021u - 1980u) << 25) | (3u << 21) | (4u << 16) | (5u << 11) |
                         (6u << 5) | (8u / 2u);
};

TEST_F(KernelHeldFilesTest, ANewFileTakesItsNameAtTheFlushOfItsDrive) {
  WriteHostFile(Dir + "/OLD.TXT", "old");
  Services().HoldNewFiles(true);
  MakeFile("D:\\WORK\\NEW.TXT", "new data", Stamp);
  // A file that replaces another is in place at its close.
  MakeFile("D:\\WORK\\OLD.TXT", "replaced", Stamp);
  EXPECT_EQ(ReadHostFile(Dir + "/OLD.TXT"), "replaced");
  EXPECT_EQ(Visible(), TNames{"OLD.TXT"});
  EXPECT_EQ(Temporaries(), 1);
  // A flush of another drive leaves it held.
  ASSERT_EQ(Services().FlushDrive(3), DosError::None);
  EXPECT_EQ(Visible(), TNames{"OLD.TXT"});
  ASSERT_EQ(Services().FlushDrive(DriveD), DosError::None);
  EXPECT_EQ(Visible(), (TNames{"NEW.TXT", "OLD.TXT"}));
  EXPECT_EQ(Temporaries(), 0);
  EXPECT_EQ(ReadHostFile(Dir + "/NEW.TXT"), "new data");
  EXPECT_EQ(HostStamp("NEW.TXT"), Stamp);
}

TEST_F(KernelHeldFilesTest, EndingTheHoldPutsTheFilesInPlaceAndLaterFilesAppearAtTheirClose) {
  Services().HoldNewFiles(true);
  MakeFile("D:\\WORK\\ONE.TXT", "one", Stamp);
  MakeFile("D:\\WORK\\TWO.TXT", "two", Stamp);
  EXPECT_EQ(Visible(), TNames{});
  Services().HoldNewFiles(false);
  EXPECT_EQ(Visible(), (TNames{"ONE.TXT", "TWO.TXT"}));
  EXPECT_EQ(ReadHostFile(Dir + "/TWO.TXT"), "two");
  MakeFile("D:\\WORK\\THREE.TXT", "three", Stamp);
  EXPECT_EQ(ReadHostFile(Dir + "/THREE.TXT"), "three");
  EXPECT_EQ(Temporaries(), 0);
}

// Waiting for the user, the services keep nothing open on a drive that may be unplugged.
TEST_F(KernelHeldFilesTest, WaitingForTheUserPutsTheHeldFilesInPlace) {
  Services().HoldNewFiles(true);
  MakeFile("D:\\WORK\\WAIT.TXT", "wait", Stamp);
  EXPECT_EQ(Visible(), TNames{});
  KernelIdle();
  EXPECT_EQ(ReadHostFile(Dir + "/WAIT.TXT"), "wait");
  EXPECT_EQ(Temporaries(), 0);
  EXPECT_EQ(DescriptorsOpenOn(Dir), 0);
}

TEST_F(KernelHeldFilesTest, TheHeldServicesGoWithTheirFilesPutInPlace) {
  {
    auto services = CreateHostKernel(THostSetup{Prefix(), DriveDir('C'), Home(), RuntimeDir(), {}});
    services->HoldNewFiles(true);
    THandle out = InvalidHandle;
    ASSERT_EQ(services->FileCreate("D:\\WORK\\LAST.TXT", out), DosError::None);
    uint32_t done = 0;
    services->BlockWrite(out, "last", 4, done);
    ASSERT_EQ(services->FileClose(out), DosError::None);
    EXPECT_EQ(Visible(), TNames{});
  }
  EXPECT_EQ(ReadHostFile(Dir + "/LAST.TXT"), "last");
  EXPECT_EQ(Temporaries(), 0);
}

template <typename TRow>
std::string RowName(const ::testing::TestParamInfo<TRow>& info) {
  return info.param.What;
}

// Every operation that names a held file, or searches or removes its folder, finds it
// under its name, as it would find a file put in place at its close.
struct TSeeingRow {
  const char* What;
  std::function<void(KernelHeldFilesTest&)> Check;
  TNames VisibleAfter;
};

class KernelHeldFilesSeenTest : public KernelHeldFilesTest,
                          public ::testing::WithParamInterface<TSeeingRow> {};

TEST_P(KernelHeldFilesSeenTest, AnOperationOnAHeldFileFindsItUnderItsName) {
  Services().HoldNewFiles(true);
  MakeFile("D:\\WORK\\HELD.TXT", "held data", Stamp);
  ASSERT_EQ(Visible(), TNames{});
  GetParam().Check(*this);
  EXPECT_EQ(Visible(), GetParam().VisibleAfter);
  EXPECT_EQ(Temporaries(), 0);
}

const TSeeingRow SeeingRows[] = {
    {"SearchOfTheFolder",
     [](KernelHeldFilesTest&) {
       TSearchRec rec;
       ASSERT_EQ(Kernel().Directories().FindFirst("D:\\WORK\\*.*", 0, rec), DosError::None);
       EXPECT_STREQ(rec.Name, "HELD.TXT");
       EXPECT_EQ(rec.Size, 9);
       EXPECT_EQ(Kernel().Directories().FindNext(rec), DosError::NoMoreFiles);
     },
     {"HELD.TXT"}},
    {"SearchForItsNameInAnotherCase",
     [](KernelHeldFilesTest& test) {
       TSearchRec rec;
       ASSERT_EQ(Kernel().Directories().FindFirst("d:\\work\\held.txt", 0, rec), DosError::None);
       EXPECT_EQ(rec.Time, test.Stamp);
     },
     {"HELD.TXT"}},
    {"OpeningIt",
     [](KernelHeldFilesTest& test) { EXPECT_EQ(test.ReadFile("D:\\WORK\\HELD.TXT"), "held data"); },
     {"HELD.TXT"}},
    {"ItsAttributes",
     [](KernelHeldFilesTest&) {
       uint16_t attr = 0;
       ASSERT_EQ(Kernel().Directories().GetFAttr("D:\\WORK\\HELD.TXT", attr), DosError::None);
       EXPECT_EQ(attr, faArchive);
     },
     {"HELD.TXT"}},
    {"MakingItReadOnly",
     [](KernelHeldFilesTest& test) {
       ASSERT_EQ(Kernel().Directories().SetFAttr("D:\\WORK\\HELD.TXT", faReadOnly), DosError::None);
       struct stat status {};
       ASSERT_EQ(stat((test.Dir + "/HELD.TXT").c_str(), &status), 0);
       EXPECT_EQ(status.st_mode & 0222, 0u);
     },
     {"HELD.TXT"}},
    {"RenamingIt",
     [](KernelHeldFilesTest&) {
       EXPECT_EQ(Kernel().Directories().Rename("D:\\WORK\\HELD.TXT", "D:\\WORK\\MOVED.TXT"),
                 DosError::None);
     },
     {"MOVED.TXT"}},
    {"RenamingAnotherFileToItsName",
     [](KernelHeldFilesTest& test) {
       test.WriteHostFile(test.Dir + "/OTHER.TXT", "other");
       EXPECT_EQ(Kernel().Directories().Rename("D:\\WORK\\OTHER.TXT", "D:\\WORK\\HELD.TXT"),
                 DosError::AccessDenied);
       EXPECT_EQ(test.ReadHostFile(test.Dir + "/HELD.TXT"), "held data");
     },
     {"HELD.TXT", "OTHER.TXT"}},
    {"ErasingIt",
     [](KernelHeldFilesTest&) {
       EXPECT_EQ(Kernel().Directories().Erase("D:\\WORK\\HELD.TXT"), DosError::None);
     },
     {}},
    {"MakingItAgain",
     [](KernelHeldFilesTest& test) {
       test.MakeFile("D:\\WORK\\HELD.TXT", "second", test.Stamp);
       EXPECT_EQ(test.ReadHostFile(test.Dir + "/HELD.TXT"), "second");
     },
     {"HELD.TXT"}},
    {"DirectoryOfItsName",
     [](KernelHeldFilesTest&) {
       EXPECT_EQ(Kernel().Directories().MkDir("D:\\WORK\\HELD.TXT"), DosError::AccessDenied);
     },
     {"HELD.TXT"}},
    {"RemovingItsFolder",
     [](KernelHeldFilesTest&) {
       EXPECT_EQ(Kernel().Directories().RmDir("D:\\WORK"), DosError::AccessDenied);
     },
     {"HELD.TXT"}},
    {"ItsHostPath",
     [](KernelHeldFilesTest& test) {
       std::string host;
       ASSERT_EQ(Kernel().Directories().HostPath("D:\\WORK\\HELD.TXT", host), DosError::None);
       EXPECT_EQ(test.ReadHostFile(host), "held data");
     },
     {"HELD.TXT"}},
    {"FileSearch",
     [](KernelHeldFilesTest&) {
       EXPECT_EQ(Kernel().Directories().FileSearch("HELD.TXT", "D:\\WORK"), "D:\\WORK\\HELD.TXT");
     },
     {"HELD.TXT"}},
};

INSTANTIATE_TEST_SUITE_P(Operations, KernelHeldFilesSeenTest, ::testing::ValuesIn(SeeingRows),
                         RowName<TSeeingRow>);

TEST_F(KernelHeldFilesTest, OtherNamesAndFoldersLeaveTheFilesHeld) {
  MakeHostDir(Dir + "/SUB");
  WriteHostFile(Dir + "/SUB/INNER.TXT", "inner");
  Services().HoldNewFiles(true);
  MakeFile("D:\\WORK\\HELD.TXT", "held data", Stamp);
  TSearchRec rec;
  EXPECT_EQ(Kernel().Directories().FindFirst("D:\\WORK\\*.DOC", 0, rec), DosError::FileNotFound);
  EXPECT_EQ(Kernel().Directories().FindFirst("D:\\WORK\\SUB\\*.*", 0, rec), DosError::None);
  EXPECT_EQ(ReadFile("D:\\WORK\\SUB\\INNER.TXT"), "inner");
  MakeFile("D:\\WORK\\SECOND.TXT", "second", Stamp);
  uint16_t attr = 0;
  EXPECT_EQ(Kernel().Directories().GetFAttr("D:\\WORK\\OTHER.TXT", attr), DosError::FileNotFound);
  EXPECT_EQ(Visible(), TNames{"SUB"});
  EXPECT_EQ(Temporaries(), 2);
}

// FAT and exFAT hold été.txt and ÉTÉ.txt as one name, so a held file that a drive may take
// for the new name is put in place before that name is made, and the drive's answer counts.
TEST_F(KernelHeldFilesTest, ANameDifferingOnlyInTheCaseOfAccentedLettersPutsTheHeldFileInPlace) {
  Services().HoldNewFiles(true);
  MakeFile("D:\\WORK\\\xE9T\xE9.TXT", "small", Stamp);
  MakeFile("D:\\WORK\\OTHER.TXT", "other", Stamp);
  EXPECT_EQ(Visible(), TNames{});
  THandle out = InvalidHandle;
  ASSERT_EQ(Services().FileCreate("D:\\WORK\\\xC9T\xC9.TXT", out), DosError::None);
  EXPECT_EQ(Visible(), (TNames{"OTHER.TXT", "\u00E9T\u00E9.TXT"}));
  Services().FileAbandon(out);
}

// A held file whose name another program took meanwhile, or whose temporary another
// program removed, is reported by the flush and leaves nothing of its own behind.
struct TCommitFailureRow {
  const char* What;
  std::function<void(KernelHeldFilesTest&)> Meanwhile;
  TDosError Reported;
  TNames VisibleAfter;
};

// A file created in a folder that holds files stays where it was created while those files
// take their names and the folder is let go, and its descriptors are used for others.
TEST_F(KernelHeldFilesTest, AFileOpenWhileItsFolderIsFlushedIsPutInThatFolder) {
  const std::string other = Dir.substr(0, Dir.rfind('/')) + "/OTHER";
  MakeHostDir(other);
  // Folders this old have listings and a way down that may be kept.
  usleep(200 * 1000);
  Services().HoldNewFiles(true);
  MakeFile("D:\\WORK\\ONE.TXT", "one", Stamp);
  THandle out = InvalidHandle;
  ASSERT_EQ(Services().FileCreate("D:\\WORK\\TWO.TXT", out), DosError::None);
  ASSERT_EQ(Services().FlushDrive(DriveD), DosError::None);
  EXPECT_EQ(Visible(), TNames{"ONE.TXT"});
  // Whatever descriptor went is taken by another folder now.
  std::vector<int> others;
  for (int i = 0; i < 8; ++i) others.push_back(open(other.c_str(), O_RDONLY | O_DIRECTORY));
  uint32_t done = 0;
  ASSERT_EQ(Services().BlockWrite(out, "two", 3, done), DosError::None);
  EXPECT_EQ(Services().FileClose(out), DosError::None);
  EXPECT_EQ(Services().FlushDrive(DriveD), DosError::None);
  for (int fd : others) close(fd);
  EXPECT_EQ(Visible(), (TNames{"ONE.TXT", "TWO.TXT"}));
  EXPECT_EQ(ReadHostFile(Dir + "/TWO.TXT"), "two");
  EXPECT_EQ(HostNames(other), TNames{});
  EXPECT_EQ(Temporaries(), 0);
}

// A name another program takes while the new file is still being written keeps what that
// program put there, as one taken after the close does: the file is held, and the flush
// tells that it could not take its name.
TEST_F(KernelHeldFilesTest, ANameTakenWhileTheNewFileIsWrittenKeepsWhatTheOtherProgramPutThere) {
  Services().HoldNewFiles(true);
  THandle out = InvalidHandle;
  ASSERT_EQ(Services().FileCreate("D:\\WORK\\HELD.TXT", out), DosError::None);
  uint32_t done = 0;
  ASSERT_EQ(Services().BlockWrite(out, "held data", 9, done), DosError::None);
  ASSERT_TRUE(RunOtherProgram("printf theirs > \"$1\"", {Dir + "/HELD.TXT"}));
  ASSERT_EQ(Services().FileClose(out), DosError::None);
  EXPECT_EQ(ReadHostFile(Dir + "/HELD.TXT"), "theirs");
  EXPECT_EQ(Services().FlushDrive(DriveD), DosError::AccessDenied);
  EXPECT_EQ(ReadHostFile(Dir + "/HELD.TXT"), "theirs");
  EXPECT_EQ(Visible(), TNames{"HELD.TXT"});
  EXPECT_EQ(Temporaries(), 0);
}

// A flush of many held files across folders names them side by side: each file takes its
// own name with its own data, and one that cannot is told once, whichever folder it is in.
TEST_F(KernelHeldFilesTest, AFlushOfManyFoldersNamesEveryFileInItsOwnFolder) {
  constexpr int Folders = 6, FilesEach = 30;
  Services().HoldNewFiles(true);
  for (int f = 0; f < Folders; ++f) {
    const std::string folder = "D:\\WORK\\F" + std::to_string(f);
    ASSERT_EQ(Services().MkDir(folder.c_str()), DosError::None);
    for (int i = 0; i < FilesEach; ++i) {
      const std::string path = folder + "\\N" + std::to_string(i) + ".TXT";
      MakeFile(path.c_str(), "data " + std::to_string(f) + "." + std::to_string(i), Stamp);
    }
  }
  ASSERT_TRUE(RunOtherProgram("printf theirs > \"$1\"", {Dir + "/F3/N7.TXT"}));
  EXPECT_EQ(Services().FlushDrive(DriveD), DosError::AccessDenied);
  for (int f = 0; f < Folders; ++f) {
    const std::string host = Dir + "/F" + std::to_string(f);
    EXPECT_EQ(HostNames(host).size(), size_t(FilesEach)) << "no temporary is left in " << host;
    for (int i = 0; i < FilesEach; ++i) {
      const std::string name = "N" + std::to_string(i) + ".TXT";
      const std::string expected = f == 3 && i == 7 ? "theirs"
                                                     : "data " + std::to_string(f) + "." +
                                                           std::to_string(i);
      EXPECT_EQ(ReadHostFile(host + "/" + name), expected);
      const std::string path = "D:\\WORK\\F" + std::to_string(f) + "\\" + name;
      EXPECT_EQ(ReadFile(path.c_str()), expected) << "the services see the name taken";
    }
  }
  EXPECT_EQ(Services().FlushDrive(DriveD), DosError::None);
}

class KernelHeldFilesCommitTest : public KernelHeldFilesTest,
                            public ::testing::WithParamInterface<TCommitFailureRow> {};

TEST_P(KernelHeldFilesCommitTest, AHeldFileThatCannotTakeItsNameIsReportedByTheFlush) {
  Services().HoldNewFiles(true);
  MakeFile("D:\\WORK\\HELD.TXT", "held data", Stamp);
  MakeFile("D:\\WORK\\FINE.TXT", "fine", Stamp);
  GetParam().Meanwhile(*this);
  EXPECT_EQ(Services().FlushDrive(DriveD), GetParam().Reported);
  EXPECT_EQ(Visible(), GetParam().VisibleAfter);
  EXPECT_EQ(Temporaries(), 0);
  EXPECT_EQ(ReadHostFile(Dir + "/FINE.TXT"), "fine");
  EXPECT_NE(ReadHostFile(Dir + "/HELD.TXT"), "held data");
  // The error is told once.
  EXPECT_EQ(Services().FlushDrive(DriveD), DosError::None);
}

const TCommitFailureRow CommitFailureRows[] = {
    {"NameTakenByAnotherProgram",
     [](KernelHeldFilesTest& test) {
       ASSERT_TRUE(RunOtherProgram("printf theirs > \"$1\"", {test.Dir + "/HELD.TXT"}));
     },
     DosError::AccessDenied,
     {"FINE.TXT", "HELD.TXT"}},
    {"TemporaryRemovedByAnotherProgram",
     [](KernelHeldFilesTest& test) {
       // The older temporary is the first file's.
       TNames temporaries;
       for (const std::string& name : test.HostNames(test.Dir)) {
         if (name.rfind(TempPrefix, 0) == 0) temporaries.push_back(name);
       }
       ASSERT_EQ(temporaries.size(), 2u);
       std::sort(temporaries.begin(), temporaries.end(), [](const std::string& a,
                                                           const std::string& b) {
         return a.size() != b.size() ? a.size() < b.size() : a < b;
       });
       ASSERT_TRUE(RunOtherProgram("rm \"$1\"", {test.Dir + "/" + temporaries[0]}));
     },
     DosError::FileNotFound,
     {"FINE.TXT"}},
};

INSTANTIATE_TEST_SUITE_P(Failures, KernelHeldFilesCommitTest, ::testing::ValuesIn(CommitFailureRows),
                         RowName<TCommitFailureRow>);

}  // namespace
