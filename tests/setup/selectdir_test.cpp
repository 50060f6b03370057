// The target directory: form check, write probe, free space, the start directory, existing
// contents, and directories that cannot be made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include <filesystem>

#include "setup/setupstate.h"
#include "tests/setup/setuptestkit.h"
#include "tests/support/files/faultyfiles.h"

namespace {

// Runs the installer in process against a scripted user who types a target directory, then checks
// which boxes appeared, what SetupState holds and which files reached the host folders.
// Single-case tests queue their box answers on the fixture's User and then call Install. Table
// tests clear SetupState and build a new TScriptedUser for each row, so no script, transcript or
// flag passes from one row to the next. Answers have to be queued first, because RunSetup returns
// only after the dialogs are over. Tests that fake a drive's condition put a TFaultyFileServices
// in with SetKernel and put Services() back afterwards.
const char* const BadName =
    "Cannot Use Directory Name - Please Verify That The Name Is A Legal Directory Name";
const char* const CannotCreate =
    "Cannot Create Directory - Please Verify That The Name Is A Legal Directory Name";
const char* const ContainsFiles =
    "The Installation Directory Selected Already Contains Files - Are You Sure You Want To Put "
    "The Files There?";

// The target goes into the sentence exactly as given, so a caller passes the spelling the box is
// expected to show.
std::string ReadOnlyText(const std::string& target) {
  return "The Path " + target +
         " Points To A Write-Protected Or Read-Only Disk (Perhaps a CDROM). The Program Cannot Be "
         "Installed Here.  Please Select Another Path For Installing Koplmate v4.1.";
}

class SetupSelectDirTest : public TSetupTest {
 protected:
  // One Continue with target typed, then Exit.
  void Install(const std::string& target) {
    // The two presses are used at different times: IDOK leads to the directory dialog, and
    // IDCANCEL waits until the welcome window has control again. The exit code is expected to be 0
    // for refused targets too, so a test has to prove success or refusal by files or boxes.
    User.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDCANCEL);
    User.OnDialog("DIALOG_SELECTDIRECTORY").Type(112, target.c_str()).Press(IDOK);
    EXPECT_EQ(RunSetup(), 0);
  }
  // Queues the two boxes that end a successful installation, so it has to come before Install.
  // Tests that expect a refusal leave it out.
  void DeclineGroup() {
    User.OnMessageBox("Create Group?").Press(IDNO);
    User.OnMessageBox("Windows Group Not Created").Press(IDOK);
  }
  bool Installed(const std::string& relative) { return HostExists(TargetHost(relative + "/README.TXT")); }
  bool HostHasReadme(char drive, const std::string& relative) {
    return HostExists(HostFile(drive, relative + "/README.TXT"));
  }
  // One installation into the folder of that drive through the services given, answering
  // the group questions when it is to pass and the free-space box when not; whether the
  // files came there.
  bool InstallOnSpace(TFaultyFileServices& services, char drive, const std::string& folder,
                      bool passes) {
    // The services belong to the caller and are in force only for this run. TearDown takes out
    // only the layer made by PutFaultyLayer, so a layer set directly like this one must be
    // replaced here, before the caller destroys it.
    SetKernel(services);
    TScriptedUser user;
    ScriptInstallation(user, std::string{drive} + ":\\" + folder, passes);
    RunSetup();
    SetKernel(Services());
    // The result is read from the disk and not from the passes argument, which chooses the script
    // only. README.TXT stands for the whole set of files.
    return HostHasReadme(drive, folder);
  }
};

TEST_F(SetupSelectDirTest, PathsFailingTheFormCheckCloseTheDialogWithTheMessage) {
  // Each of these breaks the pattern of letter, colon, backslash in its own way: no drive, a
  // semicolon for the colon, a digit for the letter, no backslash after the colon. '[' directly
  // follows 'Z' in ASCII, so that row catches a letter range that reaches one too far.
  const char* rows[] = {"\\KOPLMATE", "KOPLMATE", "C;\\KOPLMATE", "1:\\KOPLMATE", "C:KOPLMATE", "[:\\X", ""};
  for (size_t row = 0; row < std::size(rows); ++row) {
    SetupState = {};
    TScriptedUser user;
    user.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDCANCEL);
    user.OnDialog("DIALOG_SELECTDIRECTORY").Type(112, rows[row]).Press(IDOK);
    user.OnMessageBox("Error", BadName).Press(IDOK);
    RunSetup();
    std::vector<TTranscriptEntry> boxes = user.Shown("MessageBox");
    // A fatal check, because the lines below index boxes[0].
    ASSERT_EQ(boxes.size(), 1u) << "row " << row << user.TranscriptText();
    EXPECT_EQ(boxes[0].Shown.Flags, MB_ICONSTOP) << "row " << row;
    // The form check's box has no owner window, while the box after a failed write probe has one.
    EXPECT_EQ(boxes[0].Shown.Owner, nullptr) << "row " << row;
    EXPECT_EQ(SetupState.DirRejected, 1) << "row " << row;
  }
}

TEST_F(SetupSelectDirTest, LowerCaseDriveLetterPasses) {
  DeclineGroup();
  Install("c:\\lower");
  // The target was typed in lower case, but the folder is looked up under its upper-case name.
  EXPECT_TRUE(Installed("LOWER"));
}

TEST_F(SetupSelectDirTest, MissingDriveIsRefusedByTheProbeBeforeTheFreeSpace) {
  User.OnMessageBox("Read-Only Disk Warning", ReadOnlyText("Q:\\KOPLMATE").c_str()).Press(IDOK);
  Install("Q:\\KOPLMATE");
  std::vector<TTranscriptEntry> boxes = User.Shown("MessageBox");
  // Exactly one box means that the free-space message did not follow the probe's refusal. Drive Q:
  // is never mapped in this test.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Shown.Flags, MB_ICONSTOP);
  EXPECT_NE(boxes[0].Shown.Owner, nullptr);
}

TEST_F(SetupSelectDirTest, WriteProtectedDiskIsRefusedAndTheProbeLeavesNothing) {
  std::string floppy = MapDrive('A');
  TFaultyFileServices faulty(Services());
  faulty.WriteProtect('A');
  SetKernel(faulty);
  User.OnMessageBox("Read-Only Disk Warning", ReadOnlyText("A:\\KOPLMATE").c_str()).Press(IDOK);
  Install("A:\\KOPLMATE");
  SetKernel(Services());
  // One create call is the probe itself. A second would mean that setup went on to write files
  // after the refusal.
  EXPECT_EQ(faulty.Calls(TFileOp::Create), 1);
  EXPECT_TRUE(HostNames(floppy).empty());
}

TEST_F(SetupSelectDirTest, ProbeOnAWritableDiskIsDeletedAgain) {
  DeclineGroup();
  // The installation has to get past the probe for the next check to mean anything, hence the
  // group answers queued above. The probe file is looked for in the root of C:, not in the target
  // folder.
  Install("C:\\KOPLMATE");
  EXPECT_FALSE(HostExists(TargetHost("X2Y3Z1A4.ZZZ")));
}

// The room the installation needs on the target's drive: what the seven files of the
// table expand to, and BWCC.DLL when it will be written into C:\WINDOWS\SYSTEM on the same
// drive; the check wants 1000 bytes more.
struct TFreeRow {
  char Drive;
  bool LibraryCurrent;  // an installed BWCC.DLL newer than the disk's: it is not written
  // Counted from the files plus the library, even in rows where the library is not needed. Those
  // rows subtract its size again, which makes the value negative.
  int64_t FreeBeyondNeed;
  bool Passes;
};

TEST_F(SetupSelectDirTest, FreeSpaceNeedsWhatTheFilesExpandToAndAThousandMore) {
  int64_t files = 0;
  for (const char* name : {"FILE_ID.DIZ", "HELPFILE.WR_", "README.TXT", "VENDINFO.DIZ",
                           "VENDOR.TXT", "KOPLMA41.EX_", "KOPLMA41.HL_"}) {
    // at() throws for a name that MakeDisk did not fill in, where operator[] would add an empty
    // entry and count it as zero bytes.
    files += static_cast<int64_t>(Files.Expanded.at(name).size());
  }
  const int64_t library = static_cast<int64_t>(Files.Expanded.at("BWCC.DL_").size());
  // A marker that is never added to the sizes: the loop replaces it with -1 as the drive's free
  // space, and the free-space box is expected.
  constexpr int64_t Unmapped = INT64_MIN;
  // The library expands to 3007 bytes, so 1000 - library is -2007 and the free space becomes files
  // + 3007 - 2007, that is files + 1000: just enough when the library is not written to that
  // drive. One byte less must fail. In the last row the low 32 bits of 5 << 32 are zero, so a sum
  // cut to 32 bits would lose the extra room, fall 1000 bytes short and be refused.
  const TFreeRow rows[] = {
      {'C', false, 1000, true},
      {'C', false, 999, false},
      {'C', true, 1000 - library, true},
      {'C', true, 999 - library, false},
      {'E', false, 1000 - library, true},
      {'E', false, 999 - library, false},
      {'C', false, Unmapped, false},
      {'C', false, int64_t(5) << 32, true},
  };
  MapDrive('E');
  const std::string libraryHost = TargetHost("WINDOWS/SYSTEM/BWCC.DLL");
  for (size_t row = 0; row < std::size(rows); ++row) {
    SetupState = {};
    // A row that passes can leave the library installed, and a LibraryCurrent row writes one
    // itself. Without this, the next row would start with the wrong need.
    unlink(libraryHost.c_str());
    if (rows[row].LibraryCurrent) {
      // The explicit time stamp is later than that of the library just compressed onto the disk,
      // which makes the installed copy the newer one.
      WriteHostFile(libraryHost, "installed", 0644, timespec{2000000000, 0});
    }
    TFaultyFileServices faulty(Services());
    const int64_t freeBytes = rows[row].FreeBeyondNeed == Unmapped
                                  ? -1
                                  : files + library + rows[row].FreeBeyondNeed;
    faulty.SetFreeBytes(rows[row].Drive, freeBytes);
    // Each row gets a folder of its own, F0, F1 and so on, so files from an earlier row cannot
    // raise the question about existing contents.
    EXPECT_EQ(InstallOnSpace(faulty, rows[row].Drive, "F" + std::to_string(row), rows[row].Passes),
              rows[row].Passes)
        << "row " << row;
  }
}

// On a drive of 64 KB clusters every file takes whole clusters: the room of the files, not
// their bytes, and a thousand more. The library counts only on its own drive.
struct TUnitFreeRow {
  char Drive;
  bool Rooms;  // the free space is counted from the rooms, else from the bytes
  int64_t Beyond;
  bool Passes;
};

TEST_F(SetupSelectDirTest, FreeSpaceCountsWholeClustersOfTheTargetDrive) {
  constexpr int64_t Cluster = 65'536;
  int64_t bytes = 0, rooms = 0;
  for (const char* name : {"FILE_ID.DIZ", "HELPFILE.WR_", "README.TXT", "VENDINFO.DIZ",
                           "VENDOR.TXT", "KOPLMA41.EX_", "KOPLMA41.HL_"}) {
    const auto size = static_cast<int64_t>(Files.Expanded.at(name).size());
    bytes += size;
    // Rounds up to whole clusters: 3007 bytes give (3007 + 65535) / 65536 = 1 cluster, so 65536.
    // An exact multiple stays as it is. Each file is rounded before adding, since rounding the
    // total would come out too small.
    rooms += (size + Cluster - 1) / Cluster * Cluster;
  }
  const auto library = static_cast<int64_t>(Files.Expanded.at("BWCC.DL_").size());
  const int64_t libraryRoom = (library + Cluster - 1) / Cluster * Cluster;
  // Guards the bytes-only row. If the rooms were not larger than the bytes with their margin, that
  // row could offer enough space and would no longer tell the two ways of counting apart.
  ASSERT_GT(rooms + libraryRoom, bytes + library + 1000);
  const TUnitFreeRow rows[] = {
      {'C', true, 1000, true},
      {'C', true, 999, false},
      {'C', false, 1000, false},  // enough for the bytes only
      {'E', true, 1000 - libraryRoom, true},
      {'E', true, 999 - libraryRoom, false},
  };
  MapDrive('E');
  for (size_t row = 0; row < std::size(rows); ++row) {
    SetupState = {};
    unlink(TargetHost("WINDOWS/SYSTEM/BWCC.DLL").c_str());
    TFaultyFileServices faulty(Services());
    faulty.SetFreeBytes(rows[row].Drive, (rows[row].Rooms ? rooms + libraryRoom : bytes + library) +
                                             rows[row].Beyond);
    // Set together with the free bytes and for the same drive, because the need is rounded by the
    // target drive's unit.
    faulty.SetAllocationUnit(rows[row].Drive, Cluster);
    EXPECT_EQ(InstallOnSpace(faulty, rows[row].Drive, "U" + std::to_string(row), rows[row].Passes),
              rows[row].Passes)
        << "row " << row;
  }
}

TEST_F(SetupSelectDirTest, StartDirectoryInAnotherLetterCaseIsRefused) {
  std::string start = TargetHost("Disk");
  MakeHostDir(start);
  // The start folder gets a full distribution, so setup finds its own files there and the refusal
  // can only come from the directory comparison.
  MakeDisk(start);
  StartOn(start);
  User.OnMessageBox("Error",
                    "PLSetUp Cannot Install To The Same Directory In Which It Is Located - Please "
                    "Select A Different Directory In Which To Install")
      .Press(IDOK);
  Install("c:\\disk");
  // The start directory keeps its mixed case while the typed target is all lower case, so the
  // comparison has to ignore case.
  EXPECT_STREQ(SetupState.StartDir, "C:\\Disk");
  EXPECT_EQ(SetupState.DirAccepted, 0);
  // README.TXT would prove nothing here, since the disk in this folder already holds it. The
  // expanded program is there only if setup wrote it, as the disk carries KOPLMA41.EX_.
  EXPECT_FALSE(HostExists(start + "/KOPLMA41.EXE"));
}

struct TContentsRow {
  std::vector<const char*> Files;
  std::vector<const char*> Folders;
  bool Asked;
};

TEST_F(SetupSelectDirTest, OnlyTwoOrMoreOrdinaryFilesRaiseTheQuestion) {
  // One file is below the limit and two reach it. The last row has four entries, but names with a
  // leading dot and folders do not count, so no question is expected.
  const TContentsRow rows[] = {
      {{}, {}, false},
      {{"ONE.TXT"}, {}, false},
      {{"ONE.TXT", "TWO.TXT"}, {}, true},
      {{".hidden1", ".hidden2"}, {"SUB1", "SUB2"}, false},
  };
  for (size_t row = 0; row < std::size(rows); ++row) {
    SetupState = {};
    std::string relative = "T" + std::to_string(row);
    MakeHostDir(TargetHost(relative));
    for (const char* file : rows[row].Files) WriteHostFile(TargetHost(relative + "/" + file), "x");
    for (const char* folder : rows[row].Folders) MakeHostDir(TargetHost(relative + "/" + folder));
    TScriptedUser user;
    user.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDCANCEL);
    user.OnDialog("DIALOG_SELECTDIRECTORY").Type(112, ("C:\\" + relative).c_str()).Press(IDOK);
    if (rows[row].Asked) user.OnMessageBox("Directory Exists", ContainsFiles).Press(IDYES);
    user.OnMessageBox("Create Group?").Press(IDNO);
    user.OnMessageBox("Windows Group Not Created").Press(IDOK);
    RunSetup();
    EXPECT_TRUE(Installed(relative)) << "row " << row;
    if (rows[row].Asked) {
      // The contents question comes before the group boxes, so it is the first in the transcript.
      EXPECT_EQ(user.Shown("MessageBox")[0].Shown.Flags, MB_YESNO | MB_ICONINFORMATION);
    }
  }
}

TEST_F(SetupSelectDirTest, NoToTheContentsQuestionStopsBeforeAnyFileIsWritten) {
  MakeHostDir(TargetHost("FULL"));
  // Two files are needed, as a single one would not raise the question.
  WriteHostFile(TargetHost("FULL/A.TXT"), "a");
  WriteHostFile(TargetHost("FULL/B.TXT"), "b");
  User.OnMessageBox("Directory Exists", ContainsFiles).Press(IDNO);
  Install("C:\\FULL");
  EXPECT_FALSE(Installed("FULL"));
  // The library goes outside the target folder, so its absence is checked separately.
  EXPECT_FALSE(HostExists(TargetHost("WINDOWS/SYSTEM/BWCC.DLL")));
}

TEST_F(SetupSelectDirTest, MissingLevelsAreMadeOneByOne) {
  DeclineGroup();
  Install("C:\\ONE\\TWO\\THREE");
  EXPECT_TRUE(Installed("ONE/TWO/THREE"));
}

TEST_F(SetupSelectDirTest, ALevelThatCannotBeMadeStopsWithTheMessageAndEarlierLevelsStay) {
  TFaultyFileServices faulty(Services());
  // Only the second level fails. ONE is made before it and is not removed again when setup gives
  // up.
  faulty.Fail(TFileOp::MkDir, DosError::AccessDenied, TFaultTarget::Path("C:\\ONE\\TWO"));
  SetKernel(faulty);
  User.OnMessageBox("Error", CannotCreate).Press(IDOK);
  Install("C:\\ONE\\TWO\\THREE");
  SetKernel(Services());
  EXPECT_TRUE(HostExists(TargetHost("ONE")));
  EXPECT_FALSE(HostExists(TargetHost("ONE/TWO")));
}

TEST_F(SetupSelectDirTest, AQuoteInTheNameCannotBeMade) {
  User.OnMessageBox("Error", CannotCreate).Press(IDOK);
  // The name has a proper drive, colon and backslash, so it passes the form check and fails only
  // when the directory is made. That is why the box is CannotCreate and not BadName.
  Install("C:\\MY\"DIR");
  EXPECT_TRUE(ProgmanCommands().empty());
}

// Every target the field takes installs all seven files, whatever its length, and a
// trailing backslash names the directory itself.
TEST_F(SetupSelectDirTest, EveryTargetTheFieldTakesGetsAllSevenFiles) {
  const std::string twelve = "\\AAAAAAAAAAAA";  // one 12-character level with its backslash
  struct TRow {
    std::string Typed;
    std::string Target;    // as the installer keeps it
    std::string Relative;  // its host folder under drive C:
  };
  // The lengths are 2 for the drive, 5 times 13 for the levels, which makes 67, and 5 more for the
  // last level, which makes 72. With an X added, 73 characters are typed and the last is dropped,
  // so the target is long72 again.
  const std::string long72 = "C:" + twelve + twelve + twelve + twelve + twelve + "\\BBBB";
  const std::string long67 = "C:" + twelve + twelve + twelve + twelve + twelve;
  const std::string path = "AAAAAAAAAAAA/AAAAAAAAAAAA/AAAAAAAAAAAA/AAAAAAAAAAAA/AAAAAAAAAAAA";
  const TRow rows[] = {
      {"C:\\TRAIL\\", "C:\\TRAIL", "TRAIL"},
      {"C:\\TWO\\LEVELS\\", "C:\\TWO\\LEVELS", "TWO/LEVELS"},
      {long67, long67, path},
      {long72, long72, path + "/BBBB"},
      {long67 + "\\", long67, path},
      {long72 + "X", long72, path + "/BBBB"},  // the field takes 72 characters
  };
  ASSERT_EQ(long67.size(), 67u);
  ASSERT_EQ(long72.size(), 72u);
  // Goes in step with the disk array below: entry i is the installed name, and the same entry
  // there is the key of its content in Files.Expanded. Change the order of both or of neither.
  const char* names[] = {"FILE_ID.DIZ", "HELPFILE.WRI", "README.TXT", "VENDINFO.DIZ",
                         "VENDOR.TXT", "KOPLMA41.EXE", "KOPLMA41.HLP"};
  const char* disk[] = {"FILE_ID.DIZ", "HELPFILE.WR_", "README.TXT", "VENDINFO.DIZ",
                        "VENDOR.TXT", "KOPLMA41.EX_", "KOPLMA41.HL_"};
  for (size_t row = 0; row < std::size(rows); ++row) {
    SetupState = {};
    TScriptedUser user;
    user.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDCANCEL);
    user.OnDialog("DIALOG_SELECTDIRECTORY").Type(112, rows[row].Typed.c_str()).Press(IDOK);
    user.OnMessageBox("Create Group?").Press(IDNO);
    user.OnMessageBox("Windows Group Not Created").Press(IDOK);
    EXPECT_EQ(RunSetup(), 0) << "row " << row;
    EXPECT_EQ(std::string(SetupState.TargetDir), rows[row].Target) << "row " << row;
    const std::vector<TTranscriptEntry> boxes = user.Shown("MessageBox");
    // The two boxes are the group question and the notice that follows No. The notice, boxes[1],
    // names the target.
    ASSERT_EQ(boxes.size(), 2u) << "row " << row << user.TranscriptText();
    // The whole sentence, however long the target.
    const std::string placed = "The Files For Koplmate v4.1 Have Been Placed In The " +
                               rows[row].Target +
                               " Directory.  You May Install The Program Manually Using The "
                               "Standard Windows Procedures - See Your Windows Users Guide For "
                               "More Detailed Information.";
    EXPECT_EQ(boxes[1].Shown.Text, placed) << "row " << row;
    for (size_t i = 0; i < std::size(names); ++i) {
      EXPECT_EQ(ReadHostFile(TargetHost(rows[row].Relative + "/" + names[i])), Files.Expanded[disk[i]])
          << "row " << row << ": " << names[i];
    }
    // The next row finds no files there, so no question about existing contents.
    std::filesystem::remove_all(TargetHost(rows[row].Relative.substr(0, rows[row].Relative.find('/'))));
  }
}

}  // namespace
