// Files: handles, all-or-nothing creation, in-place writes, rename, erase and copies.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/dosview.h"
#include "kernel/fileservices.h"
#include "tests/support/files/faultyfiles.h"
#include "tests/support/files/testprefix.h"

namespace {

using TNames = std::vector<std::string>;

// Each test drives the layer through Kernel().Files() and then looks at the host directory itself,
// so a result is compared with what really lies on disk. Helpers ask for Kernel() on each call,
// which makes them follow a test that swaps in other services with SetKernel.
class KernelFilesTest : public TPrefixTest {
 protected:
  // Gives the error back instead of asserting, since many tests expect a write to fail. The byte
  // count is checked only on success, because a failed write may have stored a part: 4096 of 8192
  // bytes in the file size limit test.
  TDosError Write(THandle handle, const std::string& data) {
    uint32_t done = 0;
    TDosError error =
        Kernel().Files().BlockWrite(handle, data.data(), static_cast<uint32_t>(data.size()), done);
    if (!error) {
      EXPECT_EQ(done, data.size());
    }
    return error;
  }
  // The result of Write is dropped here. A created file remembers a failed write and reports it
  // from FileClose, so the returned error still covers both steps.
  TDosError CreateFile(const char* path, const std::string& data) {
    THandle handle = InvalidHandle;
    if (TDosError error = Kernel().Files().FileCreate(path, handle)) return error;
    Write(handle, data);
    return Kernel().Files().FileClose(handle);
  }
  mode_t ModeOf(const std::string& hostPath) {
    struct stat status {};
    EXPECT_EQ(stat(hostPath.c_str(), &status), 0) << hostPath;
    // The mask keeps the permission, set-id and sticky bits and drops the file type, so a regular
    // file compares equal to a plain value such as 0644.
    return status.st_mode & 07777;
  }
  // SRC.TXT holding text, open for reading, and DST.TXT created, for a copy between them.
  void OpenCopy(const std::string& text, THandle& source, THandle& dest) {
    // ASSERT macros need a void function, so the handles go out by reference. A fatal failure here
    // ends only this helper; callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    WriteHostFile(HostFile('C', "SRC.TXT"), text);
    ASSERT_EQ(Kernel().Files().FileOpen("C:\\SRC.TXT", OpenMode::ReadOnly, source), DosError::None);
    ASSERT_EQ(Kernel().Files().FileCreate("C:\\DST.TXT", dest), DosError::None);
  }
  // Closes both and gives what DST.TXT then holds.
  std::optional<std::string> CloseCopy(THandle source, THandle dest) {
    // The destination has to be closed before the host file is read, as created content takes its
    // name only at close.
    EXPECT_EQ(Kernel().Files().FileClose(dest), DosError::None);
    Kernel().Files().FileClose(source);
    return ReadHostFile(HostFile('C', "DST.TXT"));
  }
  TNames Listed() {
    TNames names;
    TSearchRec rec;
    // Asking for faHidden makes the listing as wide as it gets for files, so a name missing from
    // it is truly kept back. The loop ends at the first error, which is also how the end of the
    // listing shows.
    for (TDosError e = FindFirst("C:\\*.*", faHidden, rec); !e; e = FindNext(rec)) {
      names.emplace_back(rec.Name);
    }
    // Sorted so that tests can compare with a fixed list without relying on the order of the
    // search.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(KernelFilesTest, CreatedFileAppearsOnlyAtClose) {
  WriteHostFile(HostFile('C', "DOC.TXT"), "old");
  THandle handle = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileCreate("C:\\DOC.TXT", handle), DosError::None);
  EXPECT_GE(handle, 0);
  ASSERT_EQ(Write(handle, "new content"), DosError::None);
  // The write has succeeded, yet a reader of the host file still sees the old content until the
  // close.
  EXPECT_EQ(ReadHostFile(HostFile('C', "DOC.TXT")), "old");
  // The temporary file beside it is a dot name, never listed, not even as hidden.
  EXPECT_EQ(HostNames(DriveDir('C')).size(), 3u);
  // Of the three host names, DOC.TXT, WINDOWS and the temporary, one is listed: WINDOWS is a
  // directory, and the search did not ask for directories.
  EXPECT_EQ(Listed(), TNames{"DOC.TXT"});
  ASSERT_EQ(Kernel().Files().FileClose(handle), DosError::None);
  EXPECT_EQ(ReadHostFile(HostFile('C', "DOC.TXT")), "new content");
  // Back to two names: the close leaves no temporary behind.
  EXPECT_EQ(HostNames(DriveDir('C')), (TNames{"DOC.TXT", "WINDOWS"}));
}

TEST_F(KernelFilesTest, AbandonedFileLeavesTheOldOneAsItWas) {
  WriteHostFile(HostFile('C', "DOC.TXT"), "old");
  THandle handle = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileCreate("C:\\DOC.TXT", handle), DosError::None);
  Write(handle, "partial");
  // Abandoning drops the temporary and also gives up the handle, which is why the close further
  // down gets InvalidHandle.
  Kernel().Files().FileAbandon(handle);
  EXPECT_EQ(ReadHostFile(HostFile('C', "DOC.TXT")), "old");
  EXPECT_EQ(HostNames(DriveDir('C')), (TNames{"DOC.TXT", "WINDOWS"}));
  EXPECT_EQ(Kernel().Files().FileClose(handle), DosError::InvalidHandle);
}

// One failed write must spoil the whole created file, even if later writes succeed. Otherwise the
// close would put a file with a gap in its data in place of the good one.
TEST_F(KernelFilesTest, FailureInTheMiddleOfAWriteLeavesTheOldFileWhole) {
  std::string old(10000, 'o');
  WriteHostFile(HostFile('C', "DATA.BIN"), old);
  TFaultyFileServices faulty(Services());
  // The last argument picks the third write to that path: writes one and two pass, the third
  // fails, the fourth passes again.
  faulty.Fail(TFileOp::Write, DosError::WriteFault, TFaultTarget::Path("C:\\DATA.BIN"), 3);
  SetKernel(faulty);
  THandle handle = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileCreate("C:\\DATA.BIN", handle), DosError::None);
  EXPECT_EQ(Write(handle, std::string(2048, 'n')), DosError::None);
  EXPECT_EQ(Write(handle, std::string(2048, 'n')), DosError::None);
  EXPECT_EQ(Write(handle, std::string(2048, 'n')), DosError::WriteFault);
  EXPECT_EQ(Write(handle, std::string(2048, 'n')), DosError::None);
  // The close repeats the error of the third write although the fourth went through, so a caller
  // that checks only the close still learns of the loss.
  EXPECT_EQ(Kernel().Files().FileClose(handle), DosError::WriteFault);
  // The plain services go back in before the faulty ones, a local of this test, are destroyed.
  SetKernel(Services());
  EXPECT_EQ(ReadHostFile(HostFile('C', "DATA.BIN")), old);
  EXPECT_EQ(HostNames(DriveDir('C')), (TNames{"DATA.BIN", "WINDOWS"}));
}

// The host's file size limit makes a real write fail part way, as a full disk does.
TEST_F(KernelFilesTest, HostWriteFailurePoisonsTheCreatedFile) {
  std::string old(100, 'o');
  WriteHostFile(HostFile('C', "LIMIT.DAT"), old);
  // Written before the limit is lowered, since its 20000 bytes would not fit under it.
  WriteHostFile(HostFile('C', "SOURCE.DAT"), std::string(20000, 's'));
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. With the signal ignored, the write returns an error
  // instead, which is what the layer has to handle.
  sighandler_t handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit goes down; the hard limit stays, so the process may raise the soft one
  // again afterwards.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  THandle handle = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileCreate("C:\\LIMIT.DAT", handle), DosError::None);
  std::string data(8192, 'n');
  uint32_t done = 0;
  // Of the 8192 bytes the host takes 4096 and refuses the rest, so the call reports an error and a
  // count of 4096 together. BlockWrite is called directly to get at that count.
  TDosError error = Kernel().Files().BlockWrite(handle, data.data(), 8192, done);
  TDosError afterwards = Write(handle, "x");
  TDosError closed = Kernel().Files().FileClose(handle);

  THandle source = InvalidHandle, dest = InvalidHandle;
  Kernel().Files().FileOpen("C:\\SOURCE.DAT", OpenMode::ReadOnly, source);
  Kernel().Files().FileCreate("C:\\COPY.DAT", dest);
  int64_t copied = 0;
  // The same limit hits the copy: 4096 of the 20000 source bytes arrive, and the destination is
  // spoiled just as by a failed BlockWrite.
  TDosError copyError = Kernel().Files().CopyFileData(source, dest, copied);
  TDosError copyClosed = Kernel().Files().FileClose(dest);
  Kernel().Files().FileClose(source);

  // Limit and signal handler are restored before the checks, so that neither the checks nor the
  // test's own output run under the limit. That is why the results were collected in variables.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, handler);
  EXPECT_EQ(error, DosError::DiskFull);
  EXPECT_EQ(done, 4096u);
  EXPECT_EQ(afterwards, DosError::DiskFull);
  EXPECT_EQ(closed, DosError::DiskFull);
  EXPECT_EQ(ReadHostFile(HostFile('C', "LIMIT.DAT")), old);
  EXPECT_EQ(copyError, DosError::DiskFull);
  EXPECT_EQ(copied, 4096);
  EXPECT_EQ(copyClosed, DosError::DiskFull);
  // There was no COPY.DAT before, so after the failed copy there must be none at all, not a file
  // of 4096 bytes.
  EXPECT_FALSE(HostExists(HostFile('C', "COPY.DAT")));
  EXPECT_EQ(HostNames(DriveDir('C')), (TNames{"LIMIT.DAT", "SOURCE.DAT", "WINDOWS"}));
}

TEST_F(KernelFilesTest, ReadOnlyFileThatAppearedMeanwhileIsNotReplaced) {
  THandle handle = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileCreate("C:\\LATE.TXT", handle), DosError::None);
  Write(handle, "mine");
  // The name was free at FileCreate, so only a check at close can notice this file. Its mode 0444
  // has no write bit, which marks it read-only.
  WriteHostFile(HostFile('C', "LATE.TXT"), "theirs", 0444);
  EXPECT_EQ(Kernel().Files().FileClose(handle), DosError::AccessDenied);
  EXPECT_EQ(ReadHostFile(HostFile('C', "LATE.TXT")), "theirs");
  EXPECT_EQ(HostNames(DriveDir('C')), (TNames{"LATE.TXT", "WINDOWS"}));
}

TEST_F(KernelFilesTest, CreatedFileIsWriteOnly) {
  THandle handle = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileCreate("C:\\OUT.TXT", handle), DosError::None);
  uint32_t done = 0;
  char buffer[4];
  // The refused read must not count as a failure of the file: the write and the close after it
  // still succeed.
  EXPECT_EQ(Kernel().Files().BlockRead(handle, buffer, 4, done), DosError::AccessDenied);
  ASSERT_EQ(Write(handle, "fine"), DosError::None);
  EXPECT_EQ(Kernel().Files().FileClose(handle), DosError::None);
  EXPECT_EQ(ReadHostFile(HostFile('C', "OUT.TXT")), "fine");
}

// Checks the mapping by calling WriteError directly, so no real failure of each kind is needed.
// Several host errors may share one result, as ENOSPC and EDQUOT both give DiskFull.
TEST_F(KernelFilesTest, ErrnoOfAFailedWriteBecomesItsDosError) {
  struct TRow {
    int Errno;
    TDosError Error;
  } rows[] = {
      {ENOSPC, DosError::DiskFull},      {EDQUOT, DosError::DiskFull},
      {EROFS, DosError::WriteProtected}, {EACCES, DosError::AccessDenied},
      {EPERM, DosError::AccessDenied},   {EIO, DosError::WriteFault},
      {EXDEV, DosError::NotSameDevice},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(WriteError(rows[i].Errno), rows[i].Error) << "row " << i;
  }
}

TEST_F(KernelFilesTest, ReplacedFileKeepsOwnerAndPermissionBits) {
  // Bits the umask would take away from a new file.
  WriteHostFile(HostFile('C', "OWNED.TXT"), "old", 0666);
  // With this mask a new file asked for as 0666 would get 0644. Finding 0666 at the end therefore
  // shows that the bits came from the old file.
  mode_t mask = umask(022);
  // Giving a file to another owner needs privileges on the host, so the test passes only where the
  // process has them, as root does.
  ASSERT_EQ(chown(HostFile('C', "OWNED.TXT").c_str(), 1234, 5678), 0);
  ASSERT_EQ(CreateFile("C:\\OWNED.TXT", "new"), DosError::None);
  struct stat status {};
  ASSERT_EQ(stat(HostFile('C', "OWNED.TXT").c_str(), &status), 0);
  umask(mask);
  EXPECT_EQ(status.st_mode & 07777, 0666u);
  EXPECT_EQ(status.st_uid, 1234u);
  EXPECT_EQ(status.st_gid, 5678u);
  EXPECT_EQ(ReadHostFile(HostFile('C', "OWNED.TXT")), "new");
}

// The extension decides, in either case of letters: tool.com gets the bit like RUN.BAT. A file
// merely named EXE has no extension and stays without it.
TEST_F(KernelFilesTest, ProgramsGetTheExecuteBit) {
  // A fixed mask makes the expected modes exact: 0777 becomes 0755 and 0666 becomes 0644, whatever
  // mask the test was started with.
  mode_t mask = umask(022);
  struct TRow {
    const char* Path;
    const char* Host;
    mode_t Mode;
  } rows[] = {
      {"C:\\KOPLMA41.EXE", "KOPLMA41.EXE", 0755},
      {"C:\\tool.com", "tool.com", 0755},
      {"C:\\RUN.BAT", "RUN.BAT", 0755},
      {"C:\\README.TXT", "README.TXT", 0644},
      {"C:\\EXE", "EXE", 0644},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    ASSERT_EQ(CreateFile(rows[i].Path, "x"), DosError::None) << "row " << i;
    EXPECT_EQ(ModeOf(HostFile('C', rows[i].Host)), rows[i].Mode) << "row " << i;
  }
  umask(mask);
}

TEST_F(KernelFilesTest, LeftoverOfADeadProcessGoesAtTheNextWrite) {
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Until it is waited for, an ended child still holds its process number. After this call the
  // number belongs to no running process, unless the host hands it out again.
  waitpid(child, nullptr, 0);
  std::string dead = ".~koplmate-" + std::to_string(child) + "-1";
  // The parent of the test process is still running, so a temporary carrying its number must be
  // taken for one in use.
  std::string alive = ".~koplmate-" + std::to_string(getppid()) + "-1";
  WriteHostFile(HostFile('C', "Dir/" + dead), "half a file");
  WriteHostFile(HostFile('C', "Dir/" + alive), "someone is writing");
  TSearchRec rec;
  // Neither temporary shows, so the folder looks empty. The path says DIR while the host folder is
  // Dir: the lookup ignores case.
  EXPECT_EQ(FindFirst("C:\\DIR\\*.*", faHidden, rec), DosError::FileNotFound);
  ASSERT_EQ(CreateFile("C:\\DIR\\NEW.TXT", "x"), DosError::None);
  // The file of the ended process is gone and that of the running one stays, so cleaning up never
  // takes a file another process is still writing.
  EXPECT_EQ(HostNames(HostFile('C', "Dir")), (TNames{alive, "NEW.TXT"}));
}

// The counterpart of FileCreate: an existing file opened for writing is changed directly, with no
// temporary and no replacement at close.
TEST_F(KernelFilesTest, OpeningForWritingWritesInPlace) {
  WriteHostFile(HostFile('C', "INPLACE.TXT"), "abcdef");
  struct stat before {};
  stat(HostFile('C', "INPLACE.TXT").c_str(), &before);
  THandle handle = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileOpen("C:\\INPLACE.TXT", OpenMode::ReadWrite, handle),
            DosError::None);
  int64_t position = 0;
  // Two bytes in, XY overwrites cd of abcdef, leaving abXYef. The position is then 4, so the read
  // below gets the remaining ef.
  ASSERT_EQ(Kernel().Files().FileSeek(handle, 2, SeekFrom::Start, position), DosError::None);
  ASSERT_EQ(Write(handle, "XY"), DosError::None);
  // Checked before the close, since a write in place is visible on the host at once.
  EXPECT_EQ(ReadHostFile(HostFile('C', "INPLACE.TXT")), "abXYef");
  char buffer[8] = {};
  uint32_t done = 0;
  ASSERT_EQ(Kernel().Files().BlockRead(handle, buffer, sizeof buffer, done), DosError::None);
  EXPECT_EQ(std::string(buffer, done), "ef");
  ASSERT_EQ(Kernel().Files().FileClose(handle), DosError::None);
  struct stat after {};
  stat(HostFile('C', "INPLACE.TXT").c_str(), &after);
  // An equal inode number means the very same host file was kept, not a new one moved under its
  // name.
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(KernelFilesTest, HandleErrors) {
  WriteHostFile(HostFile('C', "READ.TXT"), "abc");
  THandle handle = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileOpen("C:\\READ.TXT", OpenMode::ReadOnly, handle), DosError::None);
  EXPECT_EQ(Write(handle, "x"), DosError::AccessDenied);
  // Starts at 7 so that the zero below shows the failed call cleared the count.
  uint32_t done = 7;
  char buffer[8];
  EXPECT_EQ(Kernel().Files().BlockRead(999, buffer, 1, done), DosError::InvalidHandle);
  EXPECT_EQ(done, 0u);
  // Asking for more than there is counts as success with a short count: 3 of 8 bytes. At the end
  // of the file the next read succeeds with 0.
  ASSERT_EQ(Kernel().Files().BlockRead(handle, buffer, 8, done), DosError::None);
  EXPECT_EQ(done, 3u);
  ASSERT_EQ(Kernel().Files().BlockRead(handle, buffer, 8, done), DosError::None);
  EXPECT_EQ(done, 0u);
  int64_t position = 0;
  EXPECT_EQ(Kernel().Files().FileSeek(handle, -10, SeekFrom::Start, position),
            DosError::InvalidFunction);
  EXPECT_EQ(Kernel().Files().FileClose(handle), DosError::None);
  EXPECT_EQ(Kernel().Files().FileClose(handle), DosError::InvalidHandle);
  EXPECT_EQ(Kernel().Files().FileOpen("C:\\NONE.TXT", OpenMode::ReadOnly, handle),
            DosError::FileNotFound);
  // A missing folder on the way gives PathNotFound, while a missing last part, as in the call
  // above, gives FileNotFound.
  EXPECT_EQ(Kernel().Files().FileOpen("C:\\NONE\\X.TXT", OpenMode::ReadOnly, handle),
            DosError::PathNotFound);
  EXPECT_EQ(Kernel().Files().FileOpen("C:\\WINDOWS", OpenMode::ReadOnly, handle),
            DosError::AccessDenied);
  EXPECT_EQ(Kernel().Files().FileCreate("C:\\WINDOWS", handle), DosError::AccessDenied);
}

TEST_F(KernelFilesTest, SizesAndPositionsAre64Bit) {
  THandle handle = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileCreate("C:\\SPARSE.DAT", handle), DosError::None);
  // 5 << 30 is 5368709120, above the 4294967296 values of 32 bits. The int64_t has to come before
  // the shift, or the shift itself would overflow an int.
  const int64_t beyond = int64_t{5} << 30;
  int64_t position = 0;
  ASSERT_EQ(Kernel().Files().FileSeek(handle, beyond, SeekFrom::Start, position), DosError::None);
  EXPECT_EQ(position, beyond);
  // One byte past the gap makes the size 5368709121. On a host file system with sparse files the
  // gap takes hardly any space.
  ASSERT_EQ(Write(handle, "z"), DosError::None);
  int64_t size = 0;
  ASSERT_EQ(Kernel().Files().FileSize(handle, size), DosError::None);
  EXPECT_EQ(size, beyond + 1);
  // The file must be closed before the search, which finds it by its name.
  ASSERT_EQ(Kernel().Files().FileClose(handle), DosError::None);
  TSearchRec rec;
  ASSERT_EQ(FindFirst("C:\\SPARSE.DAT", 0, rec), DosError::None);
  EXPECT_EQ(rec.Size, beyond + 1);
}

TEST_F(KernelFilesTest, CopyFileDataCopiesTheRestToTheEnd) {
  WriteHostFile(HostFile('C', "SRC.TXT"), "0123456789");
  THandle source = InvalidHandle, dest = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileOpen("C:\\SRC.TXT", OpenMode::ReadOnly, source), DosError::None);
  ASSERT_EQ(Kernel().Files().FileCreate("C:\\DST.TXT", dest), DosError::None);
  ASSERT_EQ(Write(dest, "head:"), DosError::None);
  int64_t position = 0;
  // The copy starts at the source's current position: from 4 on, 456789 remains, 6 bytes, which
  // land after the head: already written.
  Kernel().Files().FileSeek(source, 4, SeekFrom::Start, position);
  int64_t copied = 0;
  ASSERT_EQ(Kernel().Files().CopyFileData(source, dest, copied), DosError::None);
  EXPECT_EQ(copied, 6);
  ASSERT_EQ(Kernel().Files().FileClose(dest), DosError::None);
  Kernel().Files().FileClose(source);
  EXPECT_EQ(ReadHostFile(HostFile('C', "DST.TXT")), "head:456789");
}

TEST_F(KernelFilesTest, ReadsWritesAndCopiesGoOnWhereTheLastOneLeftOff) {
  THandle source = InvalidHandle, dest = InvalidHandle;
  ASSERT_NO_FATAL_FAILURE(OpenCopy("0123456789", source, dest));
  // Expects success even at the end of the file, where it returns an empty string. The buffer
  // takes at most 16 bytes, so count must not exceed that.
  auto read = [&](uint32_t count) {
    char buffer[16] = {};
    uint32_t done = 0;
    EXPECT_EQ(Kernel().Files().BlockRead(source, buffer, count, done), DosError::None);
    return std::string(buffer, done);
  };
  auto seek = [&](int64_t offset, SeekFrom from) {
    int64_t position = -1;
    EXPECT_EQ(Kernel().Files().FileSeek(source, offset, from, position), DosError::None);
    return position;
  };
  int64_t copied = 0;
  EXPECT_EQ(read(2), "01");
  // Reading 2 bytes left the position at 2, and 2 more makes 4. The copy that follows thus takes
  // 10 - 4 = 6 bytes.
  EXPECT_EQ(seek(2, SeekFrom::Current), 4);
  ASSERT_EQ(Write(dest, "head:"), DosError::None);
  ASSERT_EQ(Kernel().Files().CopyFileData(source, dest, copied), DosError::None);
  EXPECT_EQ(copied, 6);
  // The copy read to the end; the next read finds nothing, one after a seek back the rest.
  EXPECT_EQ(read(4), "");
  EXPECT_EQ(seek(-3, SeekFrom::Current), 7);
  EXPECT_EQ(read(8), "789");
  EXPECT_EQ(seek(1, SeekFrom::Start), 1);
  EXPECT_EQ(read(2), "12");
  EXPECT_EQ(seek(0, SeekFrom::Current), 3);
  // A seek before the start fails and leaves the position where it was.
  int64_t position = -1;
  EXPECT_EQ(Kernel().Files().FileSeek(source, -4, SeekFrom::Current, position),
            DosError::InvalidFunction);
  EXPECT_EQ(Kernel().Files().FileSeek(source, -1, SeekFrom::Start, position),
            DosError::InvalidFunction);
  // The position was 3 before the two refused seeks, so this read returns the digit 3.
  EXPECT_EQ(read(1), "3");
  EXPECT_EQ(seek(-2, SeekFrom::End), 8);
  EXPECT_EQ(read(4), "89");
  // The destination takes a write and a second copy at its end.
  ASSERT_EQ(Write(dest, "!"), DosError::None);
  // Back to the start, so the second copy takes all 10 bytes and not just what the last read left.
  EXPECT_EQ(seek(0, SeekFrom::Start), 0);
  ASSERT_EQ(Kernel().Files().CopyFileData(source, dest, copied), DosError::None);
  EXPECT_EQ(copied, 10);
  // The source has been read to its end and not changed since its open. Seeking back and forth in
  // between does not spoil that.
  EXPECT_EQ(Kernel().Files().FileReadWhole(source), DosError::None);
  EXPECT_EQ(CloseCopy(source, dest), "head:456789!0123456789");
}

TEST_F(KernelFilesTest, ACopyIntoAFileSeekedIntoGoesToItsEnd) {
  THandle source = InvalidHandle, dest = InvalidHandle;
  ASSERT_NO_FATAL_FAILURE(OpenCopy("abc", source, dest));
  ASSERT_EQ(Write(dest, "0123"), DosError::None);
  int64_t position = 0;
  // Writing X at 1 turns 0123 into 0X23 and leaves the position at 2. The copy still goes to the
  // end, at 4, so 23 survives, and the ! follows the copied abc.
  ASSERT_EQ(Kernel().Files().FileSeek(dest, 1, SeekFrom::Start, position), DosError::None);
  ASSERT_EQ(Write(dest, "X"), DosError::None);
  int64_t copied = 0;
  ASSERT_EQ(Kernel().Files().CopyFileData(source, dest, copied), DosError::None);
  ASSERT_EQ(Write(dest, "!"), DosError::None);
  EXPECT_EQ(CloseCopy(source, dest), "0X23abc!");
}

// Opened for reading one after another in one folder, as a copy does: only regular files
// open, and a pipe neither opens nor blocks the open.
TEST_F(KernelFilesTest, OnlyRegularFilesOpenForReadingInAFolderJustUsed) {
  WriteHostFile(HostFile('C', "Dir/A.TXT"), "a");
  WriteHostFile(HostFile('C', "Dir/B.TXT"), "b");
  // Opening a pipe for reading normally waits until someone opens it for writing, and nobody does
  // here.
  ASSERT_EQ(mkfifo(HostFile('C', "Dir/PIPE.TXT").c_str(), 0644), 0);
  // The link leads to a regular file in the same folder and is refused all the same: the name
  // itself has to be a regular file.
  ASSERT_EQ(symlink("A.TXT", HostFile('C', "Dir/LINK.TXT").c_str()), 0);
  MakeHostDir(HostFile('C', "Dir/SUB.TXT"));
  // Folders whose last change is this old have listings and a way down that may be kept.
  usleep(200 * 1000);
  struct TRow {
    const char* Path;
    TDosError Expected;
  };
  // Good opens stand between the refused ones, so a refusal is also tested right after a success
  // in the same folder.
  const TRow rows[] = {
      {"C:\\DIR\\A.TXT", DosError::None},       {"C:\\DIR\\PIPE.TXT", DosError::AccessDenied},
      {"C:\\DIR\\B.TXT", DosError::None},       {"C:\\DIR\\LINK.TXT", DosError::AccessDenied},
      {"C:\\DIR\\SUB.TXT", DosError::AccessDenied}, {"C:\\DIR\\NONE.TXT", DosError::FileNotFound},
  };
  // If an open did block on the pipe, SIGALRM would end the process after 20 seconds rather than
  // let the run hang. The alarm(0) after the loop cancels it.
  alarm(20);
  for (const TRow& row : rows) {
    THandle handle = InvalidHandle;
    EXPECT_EQ(Kernel().Files().FileOpen(row.Path, OpenMode::ReadOnly, handle), row.Expected)
        << row.Path;
    // The handle was set to InvalidHandle before the open, so after a refused open there is
    // nothing to close.
    if (handle != InvalidHandle) Kernel().Files().FileClose(handle);
  }
  alarm(0);
  // A regular file removed behind the listing's back is not found.
  ASSERT_EQ(unlink(HostFile('C', "Dir/B.TXT").c_str()), 0);
  THandle handle = InvalidHandle;
  // This name opened moments ago in the loop, so the layer may still hold it in a kept listing.
  // The open must go by the host's present state.
  EXPECT_EQ(Kernel().Files().FileOpen("C:\\DIR\\B.TXT", OpenMode::ReadOnly, handle),
            DosError::FileNotFound);
}

// A child made by fork names its temporaries after itself, so that its leftovers go once it
// is gone, even where its parent wrote files before.
TEST_F(KernelFilesTest, ATemporaryNamesTheProcessThatWritesIt) {
  WriteHostFile(HostFile('C', "Dir/OLD.TXT"), "o");
  // The parent writes first, so that a process number remembered from this write would be
  // inherited by the child and show up as the wrong one.
  ASSERT_EQ(CreateFile("C:\\DIR\\PARENT.TXT", "p"), DosError::None);
  pid_t child = fork();
  if (child == 0) {
    THandle handle = InvalidHandle;
    // The child reports by exit code: 2 if the create failed, 0 if a temporary with its own number
    // exists, 1 if none does. It uses _exit to skip the cleanup and test reporting copied from the
    // parent.
    if (Kernel().Files().FileCreate("C:\\DIR\\CHILD.TXT", handle) != DosError::None) _exit(2);
    // The dash at the end matters: without it, number 12 would also match a temporary of process
    // 123.
    const std::string own = ".~koplmate-" + std::to_string(getpid()) + "-";
    for (const std::string& name : HostNames(HostFile('C', "Dir"))) {
      if (name.compare(0, own.size(), own) == 0) _exit(0);
    }
    _exit(1);
  }
  ASSERT_GT(child, 0);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// What another program may do to a file between its open and the end of its reading, and
// whether the layer still calls the file read whole. A file replaced under its name by a
// rename counts as changed too: the open file lost its name, which changes it.
struct TReadWholeRow {
  const char* Name;
  const char* Meanwhile;  // shell script; $1 the host path, $2 the old time in seconds
  // True asks for 64 bytes and so gets all 10; false reads 5 and leaves the rest unread.
  bool ReadAll;
  TDosError Expected;
};

// Each row opens the file, lets another program act on it, reads, and then asks. SharingViolation
// stands for both ways of failing: the file changed, or it was not read to its end.
TEST_F(KernelFilesTest, FileReadWholeSaysWhetherTheFileChangedSinceItWasOpened) {
  // In the row that puts size and time back, the new content has the same 10 bytes and the old
  // modification time. What still differs is the inode's change time, which touch cannot set back.
  const TReadWholeRow rows[] = {
      {"untouched", "true", true, DosError::None},
      {"untouched, read in part", "true", false, DosError::SharingViolation},
      {"rewritten in place, size and time put back",
       "printf %s 9876543210 > \"$1\" && touch -d \"@$2\" \"$1\"", true,
       DosError::SharingViolation},
      {"grown", "printf %s more >> \"$1\"", true, DosError::SharingViolation},
      {"shrunk", "truncate -s 4 \"$1\"", true, DosError::SharingViolation},
      {"time set", "touch -d @1000000000 \"$1\"", true, DosError::SharingViolation},
      {"replaced by a rename", "printf %s other > \"$1.new\" && mv \"$1.new\" \"$1\"", true,
       DosError::SharingViolation},
  };
  // A fixed time well in the past, so any later write gives the file a different one.
  const timespec stamp = {1600000000, 0};
  for (size_t row = 0; row < std::size(rows); ++row) {
    const std::string host = HostFile('C', "SRC.TXT");
    // Written afresh for each row, since the script of the row before may have changed or replaced
    // it.
    WriteHostFile(host, "0123456789", 0644, stamp);
    THandle handle = InvalidHandle;
    ASSERT_EQ(Kernel().Files().FileOpen("C:\\SRC.TXT", OpenMode::ReadOnly, handle), DosError::None);
    ASSERT_TRUE(RunOtherProgram(rows[row].Meanwhile, {host, std::to_string(stamp.tv_sec)}))
        << rows[row].Name;
    char buffer[64];
    uint32_t done = 0;
    ASSERT_EQ(Kernel().Files().BlockRead(handle, buffer, rows[row].ReadAll ? 64 : 5, done),
              DosError::None);
    EXPECT_EQ(Kernel().Files().FileReadWhole(handle), rows[row].Expected)
        << "row " << row << ": " << rows[row].Name;
    Kernel().Files().FileClose(handle);
  }
}

TEST_F(KernelFilesTest, FileReadWholeCountsTheHostCopyOfTheData) {
  WriteHostFile(HostFile('C', "SRC.TXT"), std::string(300000, 's'));
  THandle source = InvalidHandle, dest = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileOpen("C:\\SRC.TXT", OpenMode::ReadOnly, source), DosError::None);
  ASSERT_EQ(Kernel().Files().FileCreate("C:\\DST.TXT", dest), DosError::None);
  // Nothing has been read yet, so even an unchanged file is not read whole.
  EXPECT_EQ(Kernel().Files().FileReadWhole(source), DosError::SharingViolation);
  int64_t copied = 0;
  // These bytes never pass through BlockRead, yet the copy has to count as reading them, or every
  // copied file would seem incomplete.
  ASSERT_EQ(Kernel().Files().CopyFileData(source, dest, copied), DosError::None);
  EXPECT_EQ(Kernel().Files().FileReadWhole(source), DosError::None);
  // Only a file opened for reading has a state at its open to compare with.
  EXPECT_EQ(Kernel().Files().FileReadWhole(dest), DosError::AccessDenied);
  EXPECT_EQ(Kernel().Files().FileReadWhole(InvalidHandle), DosError::InvalidHandle);
  // The copy was only needed for its reading, so the destination is dropped and DST.TXT never
  // appears.
  Kernel().Files().FileAbandon(dest);
  Kernel().Files().FileClose(source);
}

TEST_F(KernelFilesTest, RenameNeverReplaces) {
  WriteHostFile(HostFile('C', "A.TXT"), "a");
  WriteHostFile(HostFile('C', "Taken.txt"), "b");
  MakeHostDir(HostFile('C', "Sub"));
  std::string d = MapDrive('D');
  // TAKEN.TXT meets the host's Taken.txt: a target counts as taken whatever the case of its
  // letters.
  EXPECT_EQ(Rename("C:\\A.TXT", "C:\\TAKEN.TXT"), DosError::AccessDenied);
  EXPECT_EQ(Rename("C:\\A.TXT", "C:\\SUB"), DosError::AccessDenied);
  EXPECT_EQ(Rename("C:\\A.TXT", "D:\\A.TXT"), DosError::NotSameDevice);
  EXPECT_EQ(Rename("C:\\NONE.TXT", "C:\\B.TXT"), DosError::FileNotFound);
  // After the refused renames both files still have their names and content.
  EXPECT_EQ(ReadHostFile(HostFile('C', "A.TXT")), "a");
  EXPECT_EQ(ReadHostFile(HostFile('C', "Taken.txt")), "b");
  EXPECT_EQ(Rename("C:\\A.TXT", "C:\\SUB\\MOVED.TXT"), DosError::None);
  EXPECT_EQ(ReadHostFile(HostFile('C', "Sub/MOVED.TXT")), "a");
  EXPECT_EQ(Rename("C:\\TAKEN.TXT", "C:\\TAKEN.TXT"), DosError::None);
  // Source and target are the same file here, so the rule against replacing must not refuse it.
  // Afterwards the host name is TAKEN.TXT, in the new case.
  EXPECT_EQ(Rename("C:\\taken.txt", "C:\\TAKEN.TXT"), DosError::None);
  EXPECT_EQ(HostNames(DriveDir('C')), (TNames{"Sub", "TAKEN.TXT", "WINDOWS"}));
  // A directory can be renamed too and takes its content along.
  EXPECT_EQ(Rename("C:\\SUB", "C:\\SUBDIR"), DosError::None);
  EXPECT_TRUE(HostExists(HostFile('C', "SUBDIR/MOVED.TXT")));
}

TEST_F(KernelFilesTest, EraseRemovesFilesOnly) {
  WriteHostFile(HostFile('C', "GONE.TXT"), "x");
  MakeHostDir(HostFile('C', "DIR"));
  EXPECT_EQ(Erase("C:\\GONE.TXT"), DosError::None);
  EXPECT_FALSE(HostExists(HostFile('C', "GONE.TXT")));
  EXPECT_EQ(Erase("C:\\GONE.TXT"), DosError::FileNotFound);
  // Refused even though the directory is empty.
  EXPECT_EQ(Erase("C:\\DIR"), DosError::AccessDenied);
  EXPECT_TRUE(HostExists(HostFile('C', "DIR")));
}

TEST_F(KernelFilesTest, OpenCreatedFilesAreAbandonedWhenTheServicesGo) {
  WriteHostFile(HostFile('C', "KEEP.TXT"), "old");
  {
    // A separate set of services on the same drive, living only in this block. Its destruction at
    // the closing brace happens with the handle still open, and the checks below come after that.
    auto services = CreateHostKernel(THostSetup{Prefix(), DriveDir('C'), Home(), RuntimeDir(), {}});
    THandle handle = InvalidHandle;
    ASSERT_EQ(services->FileCreate("C:\\KEEP.TXT", handle), DosError::None);
    uint32_t done = 0;
    services->BlockWrite(handle, "new", 3, done);
  }
  EXPECT_EQ(ReadHostFile(HostFile('C', "KEEP.TXT")), "old");
  EXPECT_EQ(HostNames(DriveDir('C')), (TNames{"KEEP.TXT", "WINDOWS"}));
}

}  // namespace
