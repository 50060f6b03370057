// The file test kit: the temporary prefix and the fault-injecting services.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "kernel/fileservices.h"
#include "tests/support/files/faultyfiles.h"
#include "tests/support/files/testprefix.h"

namespace {

// Makes the file through whichever services are in force and gives the first error met. A failed
// create returns at once, as there is no handle to close; after a failed write the handle is still
// closed, and the write's error wins over the close's.
TDosError WriteFile(const char* path, const std::string& content) {
  THandle handle = InvalidHandle;
  if (TDosError error = Kernel().Files().FileCreate(path, handle)) return error;
  uint32_t done = 0;
  TDosError error = Kernel().Files().BlockWrite(handle, content.data(),
                                              static_cast<uint32_t>(content.size()), done);
  TDosError closed = Kernel().Files().FileClose(handle);
  return error ? error : closed;
}

TEST(SupportTestPrefix, RemovesItsFolderAndRestoresWhatWasBefore) {
  // SetKernel gives back the services it replaces, so taking them out and putting them straight
  // back is how the test reads what is in force. The same pair of calls reads it again after the
  // prefix has gone.
  std::optional<TKernel> before = SetKernel(std::nullopt);
  SetKernel(before);
  const char* variable = getenv("KOPLMATE_PREFIX");
  // A copy is needed because the prefix changes the variable meanwhile. An unset variable and an
  // empty one both become "" here, so the last check does not tell them apart.
  std::string saved = variable != nullptr ? variable : "";
  std::string root;
  {
    // The inner scope ends the prefix before the checks that follow it, which look at what its
    // destructor left.
    TTestPrefix prefix;
    root = prefix.Root();
    EXPECT_TRUE(Kernel() == TKernel(prefix.Services()));
    EXPECT_EQ(std::string(getenv("KOPLMATE_PREFIX")), prefix.Prefix());
    // The file goes in before its folder loses write permission. Removing an entry needs write
    // permission on the folder holding it, so this pair makes the destructor open up RO before it
    // can delete the tree.
    prefix.WriteHostFile(prefix.HostFile('C', "RO/FILE.TXT"), "x", 0444);
    chmod(prefix.HostFile('C', "RO").c_str(), 0555);
  }
  struct stat status {};
  EXPECT_NE(lstat(root.c_str(), &status), 0);
  std::optional<TKernel> after = SetKernel(std::nullopt);
  SetKernel(after);
  EXPECT_TRUE(after == before);
  const char* restored = getenv("KOPLMATE_PREFIX");
  EXPECT_EQ(restored != nullptr ? std::string(restored) : "", saved);
}

// Each test runs with the faulty services laid over the prefix's host services. The base class is
// built first, so Services() is ready for Faulty, and the destructor body puts the host services
// back in force before the Faulty member is destroyed; the prefix then restores what was there
// before it.
class SupportFaultyFilesTest : public TPrefixTest {
 protected:
  SupportFaultyFilesTest() : Faulty(Services()) { SetKernel(Faulty); }
  ~SupportFaultyFilesTest() override { SetKernel(Services()); }
  TFaultyFileServices Faulty;
};

TEST_F(SupportFaultyFilesTest, FailsOnlyTheNthMatchingCall) {
  // The path is given in lower case yet matches C:\A.TXT, and also the relative a.txt, since the
  // current directory is C:\. B.TXT does not match, so the first A.TXT is match 1, a.txt is match
  // 2 and fails, and the next create succeeds again.
  Faulty.Fail(TFileOp::Create, DosError::AccessDenied, TFaultTarget::Path("c:\\a.txt"), 2);
  EXPECT_EQ(WriteFile("C:\\B.TXT", "b"), DosError::None);
  EXPECT_EQ(WriteFile("C:\\A.TXT", "1"), DosError::None);
  EXPECT_EQ(WriteFile("a.txt", "2"), DosError::AccessDenied);
  EXPECT_EQ(WriteFile("C:\\A.TXT", "3"), DosError::None);
  // The count takes in the create that failed and the one on the other path: B, A, a and A make 4.
  EXPECT_EQ(Faulty.Calls(TFileOp::Create), 4);
  EXPECT_EQ(Faulty.FaultsInjected(), 1);
  EXPECT_EQ(ReadHostFile(HostFile('C', "A.TXT")), "3");
}

TEST_F(SupportFaultyFilesTest, FaultChosenByOperationName) {
  // An operation name that is not known is refused with false, so a misspelt name in a test can be
  // noticed by checking the result.
  EXPECT_FALSE(Faulty.Fail("no such operation", DosError::AccessDenied));
  ASSERT_TRUE(Faulty.Fail("setftime", DosError::AccessDenied, TFaultTarget::Drive('C')));
  THandle handle = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileCreate("C:\\T.TXT", handle), DosError::None);
  EXPECT_EQ(Kernel().Files().SetFTime(handle, 0x00210000), DosError::AccessDenied);
  // A failed stamp does not carry over to the close, unlike a failed write, which makes the close
  // fail too.
  EXPECT_EQ(Kernel().Files().FileClose(handle), DosError::None);
  Faulty.ClearFaults();
  ASSERT_EQ(Kernel().Files().FileCreate("C:\\T.TXT", handle), DosError::None);
  EXPECT_EQ(Kernel().Files().SetFTime(handle, 0x00210000), DosError::None);
  EXPECT_EQ(Kernel().Files().FileClose(handle), DosError::None);
}

TEST_F(SupportFaultyFilesTest, TargetsByPathPrefixAndDrive) {
  MakeHostDir(HostFile('C', "DIR/SUB"));
  MapDrive('D');
  Faulty.Fail(TFileOp::Erase, DosError::AccessDenied, TFaultTarget::Under("C:\\DIR"));
  // The drive letter may be given in either case: 'd' here catches the folder made as D:\NEW.
  Faulty.Fail(TFileOp::MkDir, DosError::CannotMake, TFaultTarget::Drive('d'));
  WriteHostFile(HostFile('C', "DIR/SUB/X.TXT"), "x");
  // DIRX.TXT begins with the same letters as C:\DIR but does not lie in it, so its erase must
  // succeed: Under matches whole folder names, at any depth below, and not just leading
  // characters.
  WriteHostFile(HostFile('C', "DIRX.TXT"), "x");
  EXPECT_EQ(Erase("C:\\DIR\\SUB\\X.TXT"), DosError::AccessDenied);
  EXPECT_EQ(Erase("C:\\DIRX.TXT"), DosError::None);
  EXPECT_EQ(MkDir("D:\\NEW"), DosError::CannotMake);
  EXPECT_EQ(MkDir("C:\\NEW"), DosError::None);
}

TEST_F(SupportFaultyFilesTest, FailedWriteKeepsTheCreatedFileOutOfPlace) {
  WriteHostFile(HostFile('C', "KEEP.TXT"), "old content");
  // The first write of the handle passes and the second fails, so the file is abandoned with part
  // of its new content already written.
  Faulty.Fail(TFileOp::Write, DosError::WriteFault, TFaultTarget::Path("C:\\KEEP.TXT"), 2);
  THandle handle = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileCreate("C:\\KEEP.TXT", handle), DosError::None);
  uint32_t done = 0;
  EXPECT_EQ(Kernel().Files().BlockWrite(handle, "new ", 4, done), DosError::None);
  EXPECT_EQ(Kernel().Files().BlockWrite(handle, "data", 4, done), DosError::WriteFault);
  // The close reports the earlier write's fault although no fault was set on closing. The new
  // content does not take the name, so the old file is still whole.
  EXPECT_EQ(Kernel().Files().FileClose(handle), DosError::WriteFault);
  EXPECT_EQ(ReadHostFile(HostFile('C', "KEEP.TXT")), "old content");
}

TEST_F(SupportFaultyFilesTest, WriteProtectedDriveRefusesEveryChange) {
  std::string d = MapDrive('D');
  // The host helpers go round the services in force, so they can set up a drive whatever faults
  // are set on it.
  WriteHostFile(d + "/FILE.TXT", "x");
  MakeHostDir(d + "/DIR");
  Faulty.WriteProtect('D');
  THandle handle = InvalidHandle;
  EXPECT_EQ(Kernel().Files().FileCreate("D:\\NEW.TXT", handle), DosError::WriteProtected);
  EXPECT_EQ(Kernel().Files().FileOpen("D:\\FILE.TXT", OpenMode::ReadWrite, handle),
            DosError::WriteProtected);
  EXPECT_EQ(Erase("D:\\FILE.TXT"), DosError::WriteProtected);
  EXPECT_EQ(Rename("D:\\FILE.TXT", "D:\\OTHER.TXT"), DosError::WriteProtected);
  EXPECT_EQ(MkDir("D:\\NEWDIR"), DosError::WriteProtected);
  EXPECT_EQ(Kernel().Directories().RmDir("D:\\DIR"), DosError::WriteProtected);
  EXPECT_EQ(SetFAttr("D:\\FILE.TXT", faReadOnly), DosError::WriteProtected);
  // Profile calls report failure as 0 and not with a DOS error code, so the refusal shows as 0
  // here.
  EXPECT_EQ(WritePrivateProfileString("S", "K", "V", "D:\\X.INI"), 0);
  // Protection stops changes but not reading: the file that could not be opened for ReadWrite
  // opens for ReadOnly.
  EXPECT_EQ(Kernel().Files().FileOpen("D:\\FILE.TXT", OpenMode::ReadOnly, handle), DosError::None);
  Kernel().Files().FileClose(handle);
  EXPECT_EQ(WriteFile("C:\\NEW.TXT", "c"), DosError::None);
  // Exactly the two entries made at the start remain, so the refused calls neither removed
  // anything nor left a new or temporary entry behind.
  EXPECT_EQ(HostNames(d), (std::vector<std::string>{"DIR", "FILE.TXT"}));
}

TEST_F(SupportFaultyFilesTest, DiskFillsAfterTheGivenBytes) {
  std::string d = MapDrive('D');
  WriteHostFile(d + "/BIG.DAT", "previous");
  // Of the 10 bytes the first write takes 6, which leaves 4. The second asks for 6, stores 4 and
  // reports DiskFull, with done telling the part that fitted.
  Faulty.FillDiskAfter('D', 10);
  THandle handle = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileCreate("D:\\BIG.DAT", handle), DosError::None);
  uint32_t done = 0;
  EXPECT_EQ(Kernel().Files().BlockWrite(handle, "123456", 6, done), DosError::None);
  EXPECT_EQ(done, 6u);
  EXPECT_EQ(Kernel().Files().BlockWrite(handle, "789012", 6, done), DosError::DiskFull);
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(Kernel().Files().FileClose(handle), DosError::DiskFull);
  EXPECT_EQ(ReadHostFile(d + "/BIG.DAT"), "previous");
}

TEST_F(SupportFaultyFilesTest, CopyIntoAFillingDiskStopsShort) {
  MapDrive('D');
  WriteHostFile(HostFile('C', "SOURCE.DAT"), std::string(100000, 's'));
  // The source has 100000 bytes and the disk takes 70000, so the copy must stop inside the data
  // and still say how far it came.
  Faulty.FillDiskAfter('D', 70000);
  THandle source = InvalidHandle, dest = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileOpen("C:\\SOURCE.DAT", OpenMode::ReadOnly, source),
            DosError::None);
  ASSERT_EQ(Kernel().Files().FileCreate("D:\\COPY.DAT", dest), DosError::None);
  int64_t copied = 0;
  EXPECT_EQ(Kernel().Files().CopyFileData(source, dest, copied), DosError::DiskFull);
  EXPECT_EQ(copied, 70000);
  EXPECT_EQ(Kernel().Files().FileClose(dest), DosError::DiskFull);
  Kernel().Files().FileClose(source);
  // There was no COPY.DAT before, so after the failed close the name must not exist at all, not
  // even with the 70000 bytes.
  EXPECT_FALSE(HostExists(HostFile('D', "COPY.DAT")));
}

// Block reads and copies of the data count as reads of their source; other files' reads
// and writes do not. The action runs before its read, which then sees what it did.
TEST_F(SupportFaultyFilesTest, ARunsItsActionBeforeTheNthReadOfTheFileOnly) {
  WriteHostFile(HostFile('C', "SOURCE.DAT"), "0123456789");
  WriteHostFile(HostFile('C', "OTHER.DAT"), "other");
  int runs = 0;
  // The read of OTHER.DAT does not count. The 3-byte read of the source is its first, so the
  // action waits for the second, which is the CopyFileData call.
  Faulty.BeforeRead(TFaultTarget::Path("C:\\SOURCE.DAT"), 2, [&] {
    ++runs;
    // The shell's > empties and refills the same file instead of replacing it, so the handle
    // already open on the source sees the new bytes.
    EXPECT_TRUE(RunOtherProgram("printf %s changed!!! > \"$1\"", {HostFile('C', "SOURCE.DAT")}));
  });
  THandle source = InvalidHandle, other = InvalidHandle, dest = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileOpen("C:\\SOURCE.DAT", OpenMode::ReadOnly, source),
            DosError::None);
  ASSERT_EQ(Kernel().Files().FileOpen("C:\\OTHER.DAT", OpenMode::ReadOnly, other), DosError::None);
  ASSERT_EQ(Kernel().Files().FileCreate("C:\\COPY.DAT", dest), DosError::None);
  char buffer[8] = {};
  uint32_t done = 0;
  ASSERT_EQ(Kernel().Files().BlockRead(other, buffer, 5, done), DosError::None);
  ASSERT_EQ(Kernel().Files().BlockRead(source, buffer, 3, done), DosError::None);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(std::string(buffer, 3), "012");
  int64_t copied = 0;
  ASSERT_EQ(Kernel().Files().CopyFileData(source, dest, copied), DosError::None);
  EXPECT_EQ(runs, 1);
  ASSERT_EQ(Kernel().Files().FileClose(dest), DosError::None);
  // The first read left the source at offset 3, and the copy goes on from there: "changed!!!"
  // without its first three characters is "nged!!!".
  EXPECT_EQ(ReadHostFile(HostFile('C', "COPY.DAT")), "nged!!!");
  ASSERT_EQ(Kernel().Files().BlockRead(source, buffer, 3, done), DosError::None);
  // A third read does not run the action again; it belongs to the second read alone.
  EXPECT_EQ(runs, 1);
  Kernel().Files().FileClose(source);
  Kernel().Files().FileClose(other);
}

// One look at a drive's space is a call of each of the two it stands for: each is counted,
// made up and failed as its own call is, the nth of each counted with its own calls.
TEST_F(SupportFaultyFilesTest, DriveSpaceIsACallOfEachFigure) {
  MapDrive('D');
  // Drives are numbered from 1 for A:, so 3 is C:, 4 is D: and 17 is Q:, which is not mapped.
  // Asking Services() directly passes by Faulty and its counts.
  const TDriveSpace host = Services().DriveSpace(4);
  // The host's unit must differ from 1, or the unit of 1 that comes with a made-up free space
  // could not be told from it.
  ASSERT_GT(host.Unit, 1);
  TDriveSpace d = DriveSpace(4);
  EXPECT_EQ(d.Unit, host.Unit);
  EXPECT_GT(d.Free, 0);
  Faulty.SetFreeBytes('D', 12345);
  d = DriveSpace(4);
  EXPECT_EQ(d.Free, 12345);
  EXPECT_EQ(d.Unit, 1);
  Faulty.SetAllocationUnit('D', 4096);
  EXPECT_EQ(DriveSpace(4).Unit, 4096);
  // Clearing drops the chosen figures as well as the faults, which is why the free space is the
  // host's again below.
  Faulty.ClearFaults();
  Faulty.SetAllocationUnit('D', 512);
  d = DriveSpace(4);
  EXPECT_EQ(d.Unit, 512);
  EXPECT_GT(d.Free, 12345) << "the host's free space";

  Faulty.ClearFaults();
  // The looks at D: made before this do not count. The DiskFree call is the first, the one within
  // DriveSpace is the second and fails, and the next look succeeds.
  Faulty.Fail(TFileOp::DiskFree, DosError::ReadFault, TFaultTarget::Drive('D'), 2);
  EXPECT_GT(DiskFree(4), 0);
  d = DriveSpace(4);
  EXPECT_EQ(d.Free, -1);
  EXPECT_EQ(d.Unit, host.Unit);
  EXPECT_GT(DriveSpace(4).Free, 0);
  Faulty.ClearFaults();
  Faulty.Fail(TFileOp::AllocationUnit, DosError::ReadFault, TFaultTarget::Drive('D'), 1);
  d = DriveSpace(4);
  // A figure that fails leaves the other one good. The failed unit is 0, while a failed free space
  // is -1, since 0 free bytes would be a valid answer.
  EXPECT_EQ(d.Unit, 0);
  EXPECT_GT(d.Free, 0);
  EXPECT_EQ(AllocationUnit(4), host.Unit);
  EXPECT_EQ(DriveSpace(3).Unit, Services().AllocationUnit(3));
  // The counts have grown through the whole test, so only their increase over one look is checked.
  const int freeCalls = Faulty.Calls(TFileOp::DiskFree);
  const int unitCalls = Faulty.Calls(TFileOp::AllocationUnit);
  DriveSpace(3);
  EXPECT_EQ(Faulty.Calls(TFileOp::DiskFree), freeCalls + 1);
  EXPECT_EQ(Faulty.Calls(TFileOp::AllocationUnit), unitCalls + 1);
  d = DriveSpace(17);
  EXPECT_EQ(d.Free, -1);
  EXPECT_EQ(d.Unit, 0);
}

TEST_F(SupportFaultyFilesTest, ReportsChosenFreeBytes) {
  MapDrive('D');
  Faulty.SetFreeBytes('D', 12345);
  EXPECT_EQ(DiskFree(4), 12345);
  EXPECT_GT(DiskFree(3), 0);
  EXPECT_NE(DiskFree(3), 12345);
  EXPECT_EQ(DiskFree(17), -1);
}

// A drive whose free space is made up counts in bytes unless its unit is made up too;
// any other drive's unit is the host's.
TEST_F(SupportFaultyFilesTest, ReportsChosenAllocationUnits) {
  MapDrive('D');
  MapDrive('E');
  const int64_t host = Services().AllocationUnit(4);
  ASSERT_GT(host, 1);
  EXPECT_EQ(AllocationUnit(4), host);
  Faulty.SetFreeBytes('D', 12345);
  EXPECT_EQ(AllocationUnit(4), 1);
  Faulty.SetAllocationUnit('d', 262'144);
  EXPECT_EQ(AllocationUnit(4), 262'144);
  Faulty.SetAllocationUnit('E', 32'768);
  EXPECT_EQ(AllocationUnit(5), 32'768);
  // A chosen unit leaves the drive's free space the host's own, which others may change
  // between two readings: it lies within what the host gave just before and just after.
  const int64_t before = Services().DiskFree(5);
  const int64_t seen = DiskFree(5);
  const int64_t after = Services().DiskFree(5);
  // 64 MiB either way, for what other programs write or free between the readings.
  constexpr int64_t Slack = int64_t{64} << 20;
  EXPECT_GE(seen, std::min(before, after) - Slack);
  EXPECT_LE(seen, std::max(before, after) + Slack);
  // Above Slack the figure is too large to be the 12345 chosen for D:.
  EXPECT_GT(seen, Slack);
  EXPECT_EQ(AllocationUnit(3), Services().AllocationUnit(3));
  EXPECT_EQ(AllocationUnit(17), 0);
  Faulty.Fail(TFileOp::AllocationUnit, DosError::ReadFault, TFaultTarget::Drive('C'));
  EXPECT_EQ(AllocationUnit(3), 0);
  EXPECT_EQ(AllocationUnit(4), 262'144);
  // The 8 are the calls made through Faulty so far: five for D:, E: and C: before the unmapped
  // drive, that one, the failed one and the one after it. Those made on Services() are not among
  // them.
  EXPECT_EQ(Faulty.Calls(TFileOp::AllocationUnit), 8);
  Faulty.ClearFaults();
  EXPECT_EQ(AllocationUnit(3), Services().AllocationUnit(3));
  EXPECT_EQ(AllocationUnit(4), host);
}

TEST_F(SupportFaultyFilesTest, ProfileFaultsOnTheWindowsDirectory) {
  Faulty.Fail(TFileOp::Create, DosError::WriteFault,
              TFaultTarget::Path("C:\\WINDOWS\\KOPLMATE.INI"));
  Faulty.Fail(TFileOp::Open, DosError::ReadFault, TFaultTarget::Path("C:\\WINDOWS\\WIN.INI"));
  EXPECT_EQ(WritePrivateProfileString("S", "K", "V", "KOPLMATE.INI"), 0);
  EXPECT_EQ(WritePrivateProfileString("S", "K", "V", "OTHER.INI"), 1);
  // The file does hold a value for sDate, so getting the default "/" back, with its length 1,
  // shows that the failed open was taken as a missing file.
  WriteHostFile(HostFile('C', "WINDOWS/WIN.INI"), "[intl]\nsDate=.\n");
  char buffer[16];
  EXPECT_EQ(GetProfileString("intl", "sDate", "/", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "/");
  // Each write looks for the file it changes and makes it anew; the read finds none.
  EXPECT_EQ(Faulty.Calls(TFileOp::Open), 3);
  EXPECT_EQ(Faulty.Calls(TFileOp::Create), 2);
}

TEST(SupportFileOpNames, RoundTrip) {
  for (int i = 0; i < FileOpCount; ++i) {
    TFileOp op = static_cast<TFileOp>(i);
    // A start value that is a real operation lets the comparison catch a lookup that says true but
    // leaves back unset, for every operation but Instance itself.
    TFileOp back = TFileOp::Instance;
    EXPECT_TRUE(FileOpFromName(FileOpName(op), back)) << i;
    EXPECT_EQ(back, op) << FileOpName(op);
  }
  TFileOp op;
  EXPECT_FALSE(FileOpFromName("nonsense", op));
}

}  // namespace
