// File expansion and BWCC.DLL: missing and corrupt files, the library present, absent,
// older or newer, and a backup left from an earlier installation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>

#include "setup/expand.h"
#include "setup/setupstate.h"
#include "tests/setup/setuptestkit.h"

namespace {

// Runs the installer against a prepared disk and target, then compares the files it leaves and the
// boxes it shows with what the setup kit knows each archive expands to. A test first plants, cuts
// or removes files and queues answers for the boxes it expects; the installation runs only after
// that, and the assertions come last. A failed program file costs the user the group, while a
// library that could not be replaced does not. The last test leaves the dialogs out and calls the
// date comparison and the file probe directly.
const char* const UpdateCaption = "Update C:\\WINDOWS\\SYSTEM\\BWCC.DLL?";
// A file of the table that could not be written: no claim that the files are in place, and
// no group.
const char* const Incomplete =
    "The Installation Of Koplmate v4.1 Is Incomplete - Not All Of Its Files Could Be Copied To "
    "The C:\\KOPLMATE Directory.  Please Correct The Problem And Run The Installation Again.";

class SetupExpandTest : public TSetupTest {
 protected:
  // Queues the answers of a plain installation and runs it to the end, so a test must queue its
  // own boxes and plant its files before calling this. The welcome window gets OK to install and
  // Cancel to leave when it comes back. Pass false where a file of the table fails, because the
  // group question is then not expected.
  void Install(bool groupOffered = true) {
    User.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDCANCEL);
    User.OnDialog("DIALOG_SELECTDIRECTORY").Press(IDOK);
    if (groupOffered) {
      User.OnMessageBox("Create Group?").Press(IDNO);
      User.OnMessageBox("Windows Group Not Created").Press(IDOK);
    }
    RunSetup();
  }
  std::string Library() { return TargetHost("WINDOWS/SYSTEM/BWCC.DLL"); }
  // The name the old library is moved to when the user accepts the update.
  std::string Backup() { return TargetHost("WINDOWS/SYSTEM/BWCC.UPD"); }
  // An even second, so it falls exactly on the two-second steps in which stamps are compared.
  timespec ArchiveTime() { return {1700000000, 0}; }
};

TEST_F(SetupExpandTest, MissingHelpFileGivesOneMessageAndTheRestIsInstalled) {
  unlink((Disk + "/HELPFILE.WR_").c_str());
  User.OnMessageBox("Error", "Cannot Copy File").Press(IDOK);
  User.OnMessageBox("Error", Incomplete).Press(IDOK);
  Install(false);
  EXPECT_EQ(BoxLines(), (std::vector<std::string>{"Error|Cannot Copy File",
                                                  std::string("Error|") + Incomplete}));
  // A single failed file is a warning; the closing verdict on the whole installation carries the
  // stop sign.
  EXPECT_EQ(User.Shown("MessageBox")[0].Shown.Flags, MB_ICONEXCLAMATION);
  EXPECT_EQ(User.Shown("MessageBox")[1].Shown.Flags, MB_ICONSTOP);
  EXPECT_FALSE(HostExists(TargetHost("KOPLMATE/HELPFILE.WRI")));
  EXPECT_EQ(ReadHostFile(TargetHost("KOPLMATE/KOPLMA41.HLP")), Files.Expanded["KOPLMA41.HL_"]);
  EXPECT_EQ(ReadHostFile(TargetHost("KOPLMATE/README.TXT")), Files.Expanded["README.TXT"]);
}

TEST_F(SetupExpandTest, CorruptCompressedFileLeavesTheOldCopyAndTheOthersFollow) {
  std::string archive = ReadWhole(Disk + "/KOPLMA41.EX_");
  // Half of the archive stays in place, so the failure comes from the content and not from a
  // missing file.
  WriteHostFile(Disk + "/KOPLMA41.EX_", archive.substr(0, archive.size() / 2));
  MakeHostDir(TargetHost("KOPLMATE"));
  WriteHostFile(TargetHost("KOPLMATE/KOPLMA41.EXE"), "old program");
  User.OnMessageBox("Error", "Cannot Copy File").Press(IDOK);
  User.OnMessageBox("Error", Incomplete).Press(IDOK);
  Install(false);
  EXPECT_EQ(ReadHostFile(TargetHost("KOPLMATE/KOPLMA41.EXE")), "old program");
  EXPECT_EQ(ReadHostFile(TargetHost("KOPLMATE/KOPLMA41.HLP")), Files.Expanded["KOPLMA41.HL_"]);
}

// Another program rewrites a distribution file while it is expanded (after the header is
// read, before its data): no cut file takes the old one's place, and the others follow.
TEST_F(SetupExpandTest, ASourceRewrittenWhileItIsExpandedLeavesTheOldCopy) {
  MakeHostDir(TargetHost("KOPLMATE"));
  WriteHostFile(TargetHost("KOPLMATE/README.TXT"), "old readme");
  WriteHostFile(TargetHost("KOPLMATE/KOPLMA41.EXE"), "old program");
  TFaultyFileServices& faulty = PutFaultyLayer();
  int written = 0;
  // One file stored plain and one compressed, so both ways of expanding are covered.
  for (const char* name : {"README.TXT", "KOPLMA41.EX_"}) {
    const std::string host = Disk + "/" + name;
    // The hook runs before the second read of the file. It holds its own copy of the path, since
    // the loop's string is gone by the time the installer reads; the counter is held by reference
    // and has to outlive the installation.
    faulty.BeforeRead(TFaultTarget::Path(std::string("D:\\") + name), 2, [host, &written] {
      if (RunOtherProgram("printf %s cut > \"$1\"", {host})) ++written;
    });
  }
  User.OnMessageBox("Directory Exists").Press(IDYES);
  User.OnMessageBox("Error", "Cannot Copy File").Press(IDOK);
  User.OnMessageBox("Error", "Cannot Copy File").Press(IDOK);
  User.OnMessageBox("Error", Incomplete).Press(IDOK);
  Install(false);
  // Shows that both hooks ran and that the other program succeeded each time; without this the
  // test could not tell a rewrite from some other failure.
  EXPECT_EQ(written, 2);
  // The existing directory, two files that failed and the closing verdict make four.
  EXPECT_EQ(BoxLines().size(), 4u);
  EXPECT_EQ(ReadHostFile(TargetHost("KOPLMATE/README.TXT")), "old readme");
  EXPECT_EQ(ReadHostFile(TargetHost("KOPLMATE/KOPLMA41.EXE")), "old program");
  EXPECT_EQ(ReadHostFile(TargetHost("KOPLMATE/VENDOR.TXT")), Files.Expanded["VENDOR.TXT"]);
  EXPECT_EQ(ReadHostFile(TargetHost("KOPLMATE/KOPLMA41.HLP")), Files.Expanded["KOPLMA41.HL_"]);
}

struct TLibraryRow {
  long InstalledOffset;  // seconds from the archive's stamp
  // Decides both whether the question is scripted and whether the library is expected to be
  // replaced and backed up.
  bool Asked;
};

TEST_F(SetupExpandTest, OnlyAnOlderInstalledLibraryRaisesTheUpdateQuestion) {
  // With the archive at 1700000000, the installed copy is stamped the same, then 1699999940, then
  // 1700000060; only the second is older and raises the question.
  const TLibraryRow rows[] = {{0, false}, {-60, true}, {60, false}};
  for (size_t row = 0; row < std::size(rows); ++row) {
    // All rows run in one process, so what the previous installation left in the shared state must
    // be cleared.
    SetupState = {};
    // The second row leaves a backup behind; the third expects none, and a leftover one would also
    // block a replacement.
    unlink(Backup().c_str());
    SetHostTime(Disk + "/BWCC.DL_", ArchiveTime());
    WriteHostFile(Library(), "installed", 0644, timespec{ArchiveTime().tv_sec + rows[row].InstalledOffset, 0});
    TScriptedUser user;
    user.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDCANCEL);
    // A new directory for each row, C:\L0 to C:\L2, so no row installs over the files of an
    // earlier one.
    user.OnDialog("DIALOG_SELECTDIRECTORY").Type(112, ("C:\\L" + std::to_string(row)).c_str()).Press(IDOK);
    if (rows[row].Asked) user.OnMessageBox(UpdateCaption).Press(IDYES);
    user.OnMessageBox("Create Group?").Press(IDNO);
    user.OnMessageBox("Windows Group Not Created").Press(IDOK);
    RunSetup();
    EXPECT_EQ(ReadHostFile(Library()), rows[row].Asked ? Files.Expanded["BWCC.DL_"] : "installed") << "row " << row;
    EXPECT_EQ(HostExists(Backup()), rows[row].Asked) << "row " << row;
  }
}

TEST_F(SetupExpandTest, YesKeepsTheOldLibraryAsTheBackupWithTheExactQuestion) {
  SetHostTime(Disk + "/BWCC.DL_", ArchiveTime());
  WriteHostFile(Library(), "old library", 0644, timespec{ArchiveTime().tv_sec - 60, 0});
  // The expected wording letter for letter, spelling and double spaces included; a change to the
  // installer's text has to be made here too.
  std::string text =
      "The File C:\\WINDOWS\\SYSTEM\\BWCC.DLL In Your \\WINDOWS\\SYSTEM Directory Is Older Than The "
      "One Included With Koplmate v4.1.  Do You Wish To Upate To The Later Version?  If You Don't "
      "UpdateThis File, Koplmate v4.1 _MAY_ Not Run Properly.  If You Select Yes, "
      "C:\\WINDOWS\\SYSTEM\\BWCC.DLL Will Be Renamed To C:\\WINDOWS\\SYSTEM\\BWCC.UPD";
  User.OnMessageBox(UpdateCaption, text.c_str()).Press(IDYES);
  Install();
  EXPECT_EQ(User.Shown("MessageBox")[0].Shown.Flags, MB_ICONQUESTION | MB_YESNO);
  EXPECT_EQ(ReadHostFile(Backup()), "old library");
  EXPECT_EQ(ReadHostFile(Library()), Files.Expanded["BWCC.DL_"]);
}

TEST_F(SetupExpandTest, NoLeavesTheOlderLibrary) {
  SetHostTime(Disk + "/BWCC.DL_", ArchiveTime());
  WriteHostFile(Library(), "old library", 0644, timespec{ArchiveTime().tv_sec - 60, 0});
  User.OnMessageBox(UpdateCaption).Press(IDNO);
  Install();
  EXPECT_EQ(ReadHostFile(Library()), "old library");
  EXPECT_FALSE(HostExists(Backup()));
}

// The first backup is never overwritten: although the user says Yes, the old library stays and one
// error is shown. The group is still offered, unlike after a failed file of the table.
TEST_F(SetupExpandTest, ABackupFromAnEarlierInstallationBlocksTheReplacement) {
  SetHostTime(Disk + "/BWCC.DL_", ArchiveTime());
  WriteHostFile(Library(), "old library", 0644, timespec{ArchiveTime().tv_sec - 60, 0});
  WriteHostFile(Backup(), "first backup");
  User.OnMessageBox(UpdateCaption).Press(IDYES);
  User.OnMessageBox("Error", "Cannot Copy File").Press(IDOK);
  Install();
  EXPECT_EQ(ReadHostFile(Library()), "old library");
  EXPECT_EQ(ReadHostFile(Backup()), "first backup");
  EXPECT_EQ(ReadHostFile(TargetHost("KOPLMATE/README.TXT")), Files.Expanded["README.TXT"]);
}

TEST_F(SetupExpandTest, PresentLibraryWithoutArchiveIsLeftAloneQuietly) {
  unlink((Disk + "/BWCC.DL_").c_str());
  WriteHostFile(Library(), "installed");
  Install();
  EXPECT_EQ(ReadHostFile(Library()), "installed");
  // An installed library is enough for the group, even with no archive to compare it with.
  EXPECT_EQ(SetupState.GroupAllowed, 1);
}

TEST_F(SetupExpandTest, NoLibraryAnywhereStillExpandsButNeverOffersTheGroup) {
  unlink((Disk + "/BWCC.DL_").c_str());
  std::string text =
      "The File BWCC.DLL Is Not Present In Your \\WINDOWS\\SYSTEM Directory And Is Not Available In "
      "The Directory You Are Running In Order To Successfully Install Koplmate v4.1.  Please Obtain "
      "This File (It Is Almost Certainly Available FromThe Source Where You Obtained Koplmate "
      "v4.1) And Place It In Your \\WINDOWS\\SYSTEM Directory Before Proceeding.  We Apologize For "
      "The Inconvenience.";
  // Two installations in one run, to show that the refusal is repeated the second time and that
  // the files are expanded both times.
  User.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDOK).Press(IDCANCEL);
  User.OnDialog("DIALOG_SELECTDIRECTORY").Type(112, "C:\\FIRST").Press(IDOK);
  User.OnDialog("DIALOG_SELECTDIRECTORY").Type(112, "C:\\SECOND").Press(IDOK);
  User.OnMessageBox("PLSetup Cannot Complete Installation", text.c_str()).Press(IDOK);
  User.OnMessageBox("PLSetup Cannot Complete Installation", text.c_str()).Press(IDOK);
  RunSetup();
  EXPECT_EQ(User.Shown("MessageBox")[0].Shown.Flags, MB_ICONSTOP);
  EXPECT_EQ(ReadHostFile(TargetHost("FIRST/README.TXT")), Files.Expanded["README.TXT"]);
  EXPECT_EQ(ReadHostFile(TargetHost("SECOND/README.TXT")), Files.Expanded["README.TXT"]);
  // No command for a group was sent in either round.
  EXPECT_TRUE(ProgmanCommands().empty());
}

// The result is 1 when the first file is newer, 0 when it is older and 2 when the stamps are
// equal. A missing first file also gives 0, so 0 alone does not prove that the file exists.
TEST_F(SetupExpandTest, CompareFileDatesByStamp) {
  WriteHostFile(TargetHost("A.DAT"), "a", 0644, timespec{1700000000, 0});
  WriteHostFile(TargetHost("B.DAT"), "b", 0644, timespec{1700000060, 0});
  WriteHostFile(TargetHost("C.DAT"), "c", 0644, timespec{1700000001, 0});
  EXPECT_EQ(CompareFileDates("C:\\B.DAT", "C:\\A.DAT"), 1);
  EXPECT_EQ(CompareFileDates("C:\\A.DAT", "C:\\B.DAT"), 0);
  // 1700000001 falls into the same two-second step as 1700000000, so the two count as equal.
  EXPECT_EQ(CompareFileDates("C:\\A.DAT", "C:\\C.DAT"), 2);  // seconds are kept in steps of two
  EXPECT_EQ(CompareFileDates("C:\\NONE.DAT", "C:\\A.DAT"), 0);
  EXPECT_EQ(ProbeFile("C:\\A.DAT"), TFileState::Present);
  EXPECT_EQ(ProbeFile("C:\\NONE.DAT"), TFileState::Missing);
  // A missing directory gives the same answer as a missing file, not an error of its own.
  EXPECT_EQ(ProbeFile("C:\\NODIR\\NONE.DAT"), TFileState::Missing);
}

}  // namespace
