// Attributes: directory, read-only (enforced for root too), hidden, system, archive.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "kernel/fileservices.h"
#include "tests/support/files/testprefix.h"

namespace {

// Checks how host modes and file kinds appear as DOS attributes, and that the kernel enforces
// those attributes by itself. The tests plant entries on the host side of drive C, act on them
// through DOS paths, then look at the host again to see what really changed. Attr starts from
// 0xFFFF, so a lookup that fails without writing its result cannot pass for a real attribute
// value.
class KernelAttributesTest : public TPrefixTest {
 protected:
  uint16_t Attr(const char* path) {
    uint16_t attr = 0xFFFF;
    EXPECT_EQ(GetFAttr(path, attr), DosError::None) << path;
    return attr;
  }
};

// The owner's write bit alone decides faReadOnly: mode 0466 lets group and others write, yet the
// file counts as read-only. A link is judged as itself, so LINK.TXT is faSysFile although its
// target is a plain archive file.
TEST_F(KernelAttributesTest, AttributesOfEachKindOfEntry) {
  WriteHostFile(HostFile('C', "PLAIN.TXT"), "x", 0644);
  WriteHostFile(HostFile('C', "LOCKED.TXT"), "x", 0444);
  WriteHostFile(HostFile('C', "GROUPRO.TXT"), "x", 0644 & ~0020);
  WriteHostFile(HostFile('C', "OWNERRO.TXT"), "x", 0466);
  WriteHostFile(HostFile('C', ".hidden"), "x", 0644);
  MakeHostDir(HostFile('C', "FOLDER"));
  ASSERT_EQ(symlink("PLAIN.TXT", HostFile('C', "LINK.TXT").c_str()), 0);
  ASSERT_EQ(mkfifo(HostFile('C', "FIFO").c_str(), 0644), 0);
  struct TRow {
    const char* Path;
    uint16_t Attr;
  } rows[] = {
      {"C:\\PLAIN.TXT", faArchive},
      {"C:\\LOCKED.TXT", faArchive | faReadOnly},
      {"C:\\GROUPRO.TXT", faArchive},
      {"C:\\OWNERRO.TXT", faArchive | faReadOnly},
      {"C:\\.HIDDEN", faArchive | faHidden},
      {"C:\\FOLDER", faDirectory},
      {"C:\\LINK.TXT", faSysFile},
      {"C:\\FIFO", faSysFile},
      {"C:\\", faDirectory},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(Attr(rows[i].Path), rows[i].Attr) << "row " << i;
  }
}

// The tests run as root, for whom the host itself would allow all of this.
TEST_F(KernelAttributesTest, ReadOnlyFileCannotBeWrittenOrErasedYetCanBeRenamed) {
  // The text is there so that the later reads can prove that no refused call truncated or replaced
  // the file, FileCreate above all.
  WriteHostFile(HostFile('C', "RO.TXT"), "keep me", 0444);
  THandle handle = InvalidHandle;
  EXPECT_EQ(Kernel().Files().FileOpen("C:\\RO.TXT", OpenMode::ReadWrite, handle),
            DosError::AccessDenied);
  EXPECT_EQ(Kernel().Files().FileOpen("C:\\RO.TXT", OpenMode::WriteOnly, handle),
            DosError::AccessDenied);
  EXPECT_EQ(Kernel().Files().FileCreate("C:\\RO.TXT", handle), DosError::AccessDenied);
  EXPECT_EQ(Erase("C:\\RO.TXT"), DosError::AccessDenied);
  EXPECT_EQ(WritePrivateProfileString("S", "K", "V", "C:\\RO.TXT"), 0);
  EXPECT_EQ(ReadHostFile(HostFile('C', "RO.TXT")), "keep me");
  ASSERT_EQ(Kernel().Files().FileOpen("C:\\RO.TXT", OpenMode::ReadOnly, handle), DosError::None);
  EXPECT_EQ(Kernel().Files().FileClose(handle), DosError::None);
  // Renaming changes the directory entry and not the contents, so read-only does not forbid it,
  // and the attribute moves along to the new name.
  EXPECT_EQ(Rename("C:\\RO.TXT", "C:\\RO.BAK"), DosError::None);
  EXPECT_EQ(ReadHostFile(HostFile('C', "RO.BAK")), "keep me");
  EXPECT_EQ(Attr("C:\\RO.BAK"), faArchive | faReadOnly);
}

// Setting faReadOnly clears all three write bits, 0664 to 0444. Clearing it gives back the owner's
// bit alone, so the result is 0644 and the group's former write permission is lost.
TEST_F(KernelAttributesTest, SetFAttrTogglesTheWriteBits) {
  WriteHostFile(HostFile('C', "FILE.TXT"), "x", 0664);
  ASSERT_EQ(SetFAttr("C:\\FILE.TXT", faReadOnly | faArchive), DosError::None);
  struct stat status {};
  ASSERT_EQ(stat(HostFile('C', "FILE.TXT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0444u);
  EXPECT_EQ(Erase("C:\\FILE.TXT"), DosError::AccessDenied);
  ASSERT_EQ(SetFAttr("C:\\FILE.TXT", faArchive), DosError::None);
  ASSERT_EQ(stat(HostFile('C', "FILE.TXT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  EXPECT_EQ(SetFAttr("C:\\FILE.TXT", faDirectory), DosError::AccessDenied);
  EXPECT_EQ(SetFAttr("C:\\NONE.TXT", 0), DosError::FileNotFound);
  EXPECT_EQ(Erase("C:\\FILE.TXT"), DosError::None);
}

TEST_F(KernelAttributesTest, SymbolicLinkIsNeverWrittenThrough) {
  WriteHostFile(HostFile('C', "REAL.TXT"), "real", 0644);
  ASSERT_EQ(symlink("REAL.TXT", HostFile('C', "LINK.TXT").c_str()), 0);
  THandle handle = InvalidHandle;
  EXPECT_EQ(Kernel().Files().FileOpen("C:\\LINK.TXT", OpenMode::WriteOnly, handle),
            DosError::AccessDenied);
  EXPECT_EQ(Kernel().Files().FileOpen("C:\\LINK.TXT", OpenMode::ReadOnly, handle),
            DosError::AccessDenied);
  EXPECT_EQ(Kernel().Files().FileCreate("C:\\LINK.TXT", handle), DosError::AccessDenied);
  EXPECT_EQ(SetFAttr("C:\\LINK.TXT", faReadOnly), DosError::AccessDenied);
  EXPECT_EQ(Erase("C:\\LINK.TXT"), DosError::AccessDenied);
  // The profile writer reports failure as 0, not as a DosError.
  EXPECT_EQ(WritePrivateProfileString("S", "K", "V", "C:\\LINK.TXT"), 0);
  EXPECT_EQ(ReadHostFile(HostFile('C', "REAL.TXT")), "real");
  struct stat status {};
  // lstat looks at the link itself; stat would follow it and could not tell whether the link had
  // been replaced by a regular file.
  ASSERT_EQ(lstat(HostFile('C', "LINK.TXT").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  TSearchRec rec;
  // LINK.TXT fits both the pattern and faAnyFile, yet the search passes over it.
  ASSERT_EQ(FindFirst("C:\\*.TXT", faAnyFile, rec), DosError::None);
  EXPECT_STREQ(rec.Name, "REAL.TXT");
  EXPECT_EQ(FindNext(rec), DosError::NoMoreFiles);
}

TEST_F(KernelAttributesTest, DotFileIsHidden) {
  WriteHostFile(HostFile('C', ".config"), "x");
  EXPECT_EQ(Attr("C:\\.CONFIG") & faHidden, faHidden);
  TSearchRec rec;
  // A search finds hidden entries only when its mask asks for them, so mask 0 sees an empty root.
  EXPECT_EQ(FindFirst("C:\\*.*", 0, rec), DosError::FileNotFound);
  ASSERT_EQ(FindFirst("C:\\*.*", faHidden, rec), DosError::None);
  EXPECT_STREQ(rec.Name, ".config");
  EXPECT_EQ(rec.Attr, faHidden | faArchive);
}

}  // namespace
