// Settings files under the Windows profile rules.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "shared/fileservices.h"
#include "tests/support/files/faultyfiles.h"
#include "tests/support/files/testprefix.h"

namespace {

// Fills buffers before a call, so that a byte which still holds it afterwards shows that the call
// did not write there.
constexpr char Sentinel = '\x5A';

// The helpers work on one file, TEST.INI in the Windows directory of drive C. The tests reach it
// by its host path to set it up and inspect it, and the profile calls reach the same file by its
// bare name.
class ProfileTest : public TPrefixTest {
 protected:
  std::string IniPath() { return HostFile('C', "WINDOWS/TEST.INI"); }
  void SetIni(const std::string& text) { WriteHostFile(IniPath(), text); }
  // A missing file gives the text "<missing>", so a comparison fails with a readable difference.
  std::string Ini() { return ReadHostFile(IniPath()).value_or("<missing>"); }
  // The value read with a buffer of the given size, checked to have written nothing past
  // its count and zero.
  std::string Read(const char* section, const char* key, const char* defaultValue,
                   uint16_t size = 256, const char* file = "TEST.INI") {
    // The buffer is eight bytes longer than the call is told, so a small overrun lands in memory
    // the test owns and shows at buffer[size]. With size 4 the call may use bytes 0 to 3, and byte
    // 4 must still hold the sentinel.
    std::string buffer(size + 8u, Sentinel);
    int16_t count = GetPrivateProfileString(section, key, defaultValue, buffer.data(), size, file);
    EXPECT_GE(count, 0);
    // The count leaves out the closing zero and so stays below size. This also means that size
    // must be at least 1 here: with size 0 even a count of 0 would fail.
    EXPECT_LT(count, size);
    EXPECT_EQ(buffer[count], '\0');
    EXPECT_EQ(buffer[size], Sentinel);
    return buffer.substr(0, static_cast<size_t>(count));
  }
};

// Each row reads one key with the default "dflt". That text as a result means the key was not
// found, while an empty result means it was found with an empty value. One enclosing pair of
// quotes is taken off, so ""x"" gives "x" with its quotes, and an opening quote without a partner
// stays. Of repeated keys or sections the first one wins.
TEST_F(ProfileTest, BadInputGivesDefinedResults) {
  // Far longer than the 256 bytes that Read offers by default, so the row that uses it expects the
  // first 255 characters and a zero.
  std::string longValue(6000, 'v');
  // The row with a zero byte passes its length, 14, because a std::string made from a plain
  // literal would end at that zero. The literal after \x7f is split because the E of ELF would
  // otherwise be read as another hex digit.
  struct TRow {
    std::string File;  // "" leaves the file missing
    const char* Section;
    const char* Key;
    std::string Expected;
  } rows[] = {
      {"", "S", "K", "dflt"},
      {"[S]\nK=1\n", "S", "K", "1"},
      {"[S]\r\nK=crlf\r\nL=2\r\n", "S", "K", "crlf"},
      {"[S]\nK=no final newline", "S", "K", "no final newline"},
      {"[S]\nK=" + longValue + "\n", "S", "K", longValue.substr(0, 255)},
      {"[S]\njust words\nK=after\n", "S", "K", "after"},
      {"[S]\njust words\n", "S", "just words", "dflt"},
      {"[S]\n\x01\x02\xff\xfe=\x80\x81\n"
       "K=bin\n",
       "S", "K", "bin"},
      {"\x7f"
       "ELF\x02\x01\x01\n[S]\nK=x\n",
       "S", "K", "x"},
      {std::string("[S]\nK=be\0fore\n", 14), "S", "K", "be"},
      {"[S]\n  K  =   spaced out  \n", "S", "K", "spaced out"},
      {"[S]\nK=\"quoted \"\n", "S", "K", "quoted "},
      {"[S]\nK=\"\"x\"\"\n", "S", "K", "\"x\""},
      {"[S]\nK=\"open\n", "S", "K", "\"open"},
      {"[S]\n;K=comment\n", "S", "K", "dflt"},
      {"[s]\nk=case\n", "S", "K", "case"},
      {"[S]\nK=first\nK=second\n", "S", "K", "first"},
      {"[S]\nK=first\n[S]\nK=second\n", "S", "K", "first"},
      {"[S]\n[T]\nK=other section\n", "S", "K", "dflt"},
      {"K=before any section\n[S]\n", "S", "K", "dflt"},
      {"[S\nK=unclosed header\n", "S", "K", "unclosed header"},
      {"[S]\nK=\n", "S", "K", ""},
      {"\n\n\n", "S", "K", "dflt"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    // Read has expectations of its own, and the trace lets their failures name the row too.
    SCOPED_TRACE("row " + std::to_string(i));
    // Row 0 needs the file to be absent, and the other rows must not see what the row before them
    // wrote.
    unlink(IniPath().c_str());
    if (!rows[i].File.empty()) SetIni(rows[i].File);
    EXPECT_EQ(Read(rows[i].Section, rows[i].Key, "dflt"), rows[i].Expected);
  }
}

TEST_F(ProfileTest, ValueIsCutToTheBufferAndDefaultLosesTrailingBlanks) {
  SetIni("[S]\nK=abcdef\n");
  // Four bytes hold three characters and the zero. In the next line a size of 1 leaves room for
  // the zero alone.
  EXPECT_EQ(Read("S", "K", "", 4), "abc");
  EXPECT_EQ(Read("S", "K", "", 1), "");
  EXPECT_EQ(Read("S", "MISSING", "def  \t ", 80), "def");
  EXPECT_EQ(Read("S", "MISSING", nullptr, 80), "");
  char buffer[4] = {Sentinel, Sentinel, Sentinel, Sentinel};
  // Called directly because Read cannot accept a size of 0. Not even the closing zero may be
  // written then.
  EXPECT_EQ(GetPrivateProfileString("S", "K", "", buffer, 0, "TEST.INI"), 0);
  EXPECT_EQ(buffer[0], Sentinel);
}

TEST_F(ProfileTest, KeyListEndsEachNameWithAZeroAndTheListWithAnother) {
  // Three lines must stay out of the list: the comment, "name", which repeats "Name" in another
  // case, and "lone", which has no equals sign.
  SetIni("[Batch1]\nName=x\n;Hidden=1\nPair1=a\nname=dup\nlone\nPair2=b\n[Next]\nOther=1\n");
  char buffer[64];
  memset(buffer, Sentinel, sizeof buffer);
  int16_t count = GetPrivateProfileString("BATCH1", nullptr, "", buffer, sizeof buffer, "TEST.INI");
  // Each name counts with its own zero: 5 for Name, 6 for Pair1 and 6 for Pair2 make 17. The zero
  // that ends the list is byte 18 and is not counted.
  EXPECT_EQ(count, 17);
  EXPECT_EQ(std::string(buffer, 18), std::string("Name\0Pair1\0Pair2\0\0", 18));
  EXPECT_EQ(buffer[18], Sentinel);

  // Too small: the last name is cut and followed by two zeros; the count is size - 2.
  memset(buffer, Sentinel, sizeof buffer);
  // Of nine bytes, "Name" and its zero take five. Two of the other four are kept for the closing
  // zeros, so "Pa" is what fits of Pair1, and the count is 7.
  count = GetPrivateProfileString("Batch1", nullptr, "", buffer, 9, "TEST.INI");
  EXPECT_EQ(count, 7);
  EXPECT_EQ(std::string(buffer, 9), std::string("Name\0Pa\0\0", 9));
  EXPECT_EQ(buffer[9], Sentinel);

  memset(buffer, Sentinel, sizeof buffer);
  // The default is not used for a key list: a missing section gives an empty list, just as a
  // section without keys does below.
  EXPECT_EQ(GetPrivateProfileString("Missing", nullptr, "dflt", buffer, sizeof buffer, "TEST.INI"),
            0);
  EXPECT_EQ(buffer[0], '\0');
  SetIni("[Empty]\n[Full]\nK=1\n");
  EXPECT_EQ(GetPrivateProfileString("Empty", nullptr, "", buffer, sizeof buffer, "TEST.INI"), 0);
}

TEST_F(ProfileTest, SectionListWithoutASection) {
  // "[one]" differs from "[One]" in case alone, so it must not be listed a second time.
  SetIni("[One]\nK=1\n[Two]\n[one]\n");
  char buffer[32];
  int16_t count = GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, "TEST.INI");
  // Taking count + 1 bytes checks the count as well: the expected text has nine bytes, so the
  // count must be 8.
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(count) + 1), std::string("One\0Two\0\0", 9));
}

// The default of -7 comes back for a missing key, while a key with an empty or unreadable value
// gives 0. Digits are read up to the first other character, so "12abc" gives 12. A minus sign is
// accepted, but "+3" gives 0. Larger numbers keep their low sixteen bits: 70000 - 65536 is 4464,
// and 32768 becomes -32768.
TEST_F(ProfileTest, IntegersAsSixteenBitValues) {
  SetIni(
      "[S]\nPlain=12\nNeg=-5\nWord=abc\nTail=12abc\nEmpty=\nBig=70000\nMinus=-\n"
      "Plus=+3\nSpaced=  7  \nQuoted=\"42\"\nHuge=99999999999999999999\nMax=32767\nWrap=32768\n");
  struct TRow {
    const char* Key;
    int16_t Expected;
  } rows[] = {
      {"Plain", 12},  {"Neg", -5},      {"Word", 0},     {"Tail", 12},  {"Empty", 0},
      {"Big", 4464},  {"Minus", 0},     {"Plus", 0},     {"Spaced", 7}, {"Quoted", 42},
      {"Max", 32767}, {"Wrap", -32768}, {"Missing", -7},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(GetPrivateProfileInt("s", rows[i].Key, -7, "TEST.INI"), rows[i].Expected)
        << "row " << i << ": " << rows[i].Key;
  }
  EXPECT_EQ(GetPrivateProfileInt("S", "Plain", 3, "NOFILE.INI"), 3);
  // Twenty nines do not fit even in 64 bits, so the digits cannot simply be added up in a wider
  // type.
  GetPrivateProfileInt("S", "Huge", 3, "TEST.INI");  // any result, but defined
}

TEST_F(ProfileTest, WriteKeepsEveryOtherLine) {
  const std::string before =
      "; settings of the synchroniser\n"
      "\n"
      "[Other]\n"
      "Key=untouched\n"
      "\n"
      "[KOPLMATE]\n"
      "; a comment inside\n"
      "Path1=C:\\OLD\n"
      "not a key line\n"
      "Path2=D:\\\n"
      "\n"
      "[koplmate]\n"
      "Path1=duplicate section\n";
  SetIni(before);
  // The key is found without regard to case, and the rewritten line keeps the file's spelling,
  // Path1, not the caller's PATH1.
  ASSERT_NE(WritePrivateProfileString("koplmate", "PATH1", "C:\\NEW", "TEST.INI"), 0);
  ASSERT_NE(WritePrivateProfileString("KOPLMATE", "LastBatch", "3", "TEST.INI"), 0);
  std::string expected = before;
  // find stops at the first match, so the second section stays as it was. The text replaced is 12
  // characters long.
  expected.replace(expected.find("Path1=C:\\OLD"), 12, "Path1=C:\\NEW");
  // A new key goes after the last line of its section that is not blank, which keeps the empty
  // line before the next header. The offset of 10 steps over "Path2=D:\" and its newline.
  expected.insert(expected.find("Path2=D:\\\n") + 10, "LastBatch=3\n");
  EXPECT_EQ(Ini(), expected);
  EXPECT_EQ(Read("KOPLMATE", "Path1", ""), "C:\\NEW");
}

TEST_F(ProfileTest, WriteMakesTheFileAndTheSection) {
  ASSERT_NE(WritePrivateProfileString("KOPLMATE", "Path1", "C:\\", "NEW.INI"), 0);
  EXPECT_EQ(ReadHostFile(HostFile('C', "WINDOWS/NEW.INI")), "[KOPLMATE]\nPath1=C:\\\n");
  // A section added to a file that has text is set off by an empty line; the first section of a
  // new file, above, is not.
  ASSERT_NE(WritePrivateProfileString("Batch1", "Name", "Work", "NEW.INI"), 0);
  EXPECT_EQ(ReadHostFile(HostFile('C', "WINDOWS/NEW.INI")),
            "[KOPLMATE]\nPath1=C:\\\n\n[Batch1]\nName=Work\n");
  // Without a line end put in first, the new key would run on as "X=1Y=2".
  SetIni("[A]\nX=1");  // no final newline
  ASSERT_NE(WritePrivateProfileString("A", "Y", "2", "TEST.INI"), 0);
  EXPECT_EQ(Ini(), "[A]\nX=1\nY=2\n");
}

// Names are trimmed in the file, so the names asked for are trimmed too: a key or section
// written under a name with blanks at its ends reads back and is replaced in place, never
// added again. The first row is the fuzzer's input that found the key lost.
TEST_F(ProfileTest, NamesWithBlanksAtTheirEndsReadBackAndAreReplacedInPlace) {
  struct TRow {
    std::string File;
    const char* Section;
    const char* Key;
    std::string Expected;  // the file after writing "v", then "w"
  } rows[] = {
      {"", "", "\x11\t", "[]\n\x11=w\n"},
      {"[S]\nK=1\n", "S", "K ", "[S]\nK=w\n"},
      {"[S]\nK=1\n", " S\t", "\tK", "[S]\nK=w\n"},
      {"[ S ]\n K =1\n", "S", "K", "[ S ]\nK=w\n"},
      {"[A]\n", "B ", "K", "[A]\n\n[B ]\nK=w\n"},
  };
  // The second write shows whether the first one can be found again: if not, "w" would be added as
  // another line and "v" would still be read. In the fourth row the rewritten key loses its blanks
  // while the header "[ S ]" stays as it was.
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.File + "|" + row.Section + "|" + row.Key);
    SetIni(row.File);
    ASSERT_NE(WritePrivateProfileString(row.Section, row.Key, "v", "TEST.INI"), 0);
    EXPECT_EQ(Read(row.Section, row.Key, "dflt"), "v");
    ASSERT_NE(WritePrivateProfileString(row.Section, row.Key, "w", "TEST.INI"), 0);
    EXPECT_EQ(Read(row.Section, row.Key, "dflt"), "w");
    EXPECT_EQ(Ini(), row.Expected);
  }
}

TEST_F(ProfileTest, WriteKeepsCrlfLineEnds) {
  SetIni("[A]\r\nX=1\r\n\r\n[B]\r\nZ=3\r\n");
  // The three writes cover an added key, a replaced value and a new section with its empty line;
  // each must end its lines as the file does.
  ASSERT_NE(WritePrivateProfileString("A", "Y", "2", "TEST.INI"), 0);
  ASSERT_NE(WritePrivateProfileString("A", "X", "9", "TEST.INI"), 0);
  ASSERT_NE(WritePrivateProfileString("C", "W", "4", "TEST.INI"), 0);
  EXPECT_EQ(Ini(), "[A]\r\nX=9\r\nY=2\r\n\r\n[B]\r\nZ=3\r\n\r\n[C]\r\nW=4\r\n");
}

TEST_F(ProfileTest, NullValueRemovesTheKeyAndNullKeyTheSection) {
  SetIni("[A]\nX=1\nY=2\n[B]\nZ=3\n[a]\nX=4\n");
  // Removing a key touches the first matching section alone, so X=4 under [a] stays. Removing a
  // section, below, takes out both [A] and [a].
  ASSERT_NE(WritePrivateProfileString("A", "X", nullptr, "TEST.INI"), 0);
  EXPECT_EQ(Ini(), "[A]\nY=2\n[B]\nZ=3\n[a]\nX=4\n");
  ASSERT_NE(WritePrivateProfileString("a", nullptr, nullptr, "TEST.INI"), 0);
  EXPECT_EQ(Ini(), "[B]\nZ=3\n");
  // Removing something from a file that does not exist succeeds and must not create the file.
  ASSERT_NE(WritePrivateProfileString("Gone", "K", nullptr, "MISSING.INI"), 0);
  EXPECT_FALSE(HostExists(HostFile('C', "WINDOWS/MISSING.INI")));
}

TEST_F(ProfileTest, FailedWritesReturnZeroAndChangeNothing) {
  SetIni("[A]\nX=1\n");
  chmod(IniPath().c_str(), 0444);
  EXPECT_EQ(WritePrivateProfileString("A", "X", "2", "TEST.INI"), 0);
  EXPECT_EQ(WritePrivateProfileString("A", "X", "2", "Q:\\TEST.INI"), 0);
  EXPECT_EQ(WritePrivateProfileString("A", "X", "2", "C:\\NODIR\\TEST.INI"), 0);
  EXPECT_EQ(WritePrivateProfileString("A", "X", "2", "C:\\WINDOWS"), 0);
  // Line breaks in names or values would make lines of their own.
  chmod(IniPath().c_str(), 0644);
  EXPECT_EQ(WritePrivateProfileString("A", "X", "2\n[Injected]\nK=1", "TEST.INI"), 0);
  EXPECT_EQ(WritePrivateProfileString("A]\n[B", "X", "2", "TEST.INI"), 0);
  // The line would be "X=Y=2", which reads back as key X with the value "Y=2".
  EXPECT_EQ(WritePrivateProfileString("A", "X=Y", "2", "TEST.INI"), 0);
  EXPECT_EQ(Ini(), "[A]\nX=1\n");
  TFaultyFileServices faulty(Services());
  faulty.WriteProtect('C');
  SetFileServices(&faulty);
  EXPECT_EQ(WritePrivateProfileString("A", "X", "2", "TEST.INI"), 0);
  // The fixture's services go back in before the file is read and before the local object goes out
  // of scope.
  SetFileServices(&Services());
  EXPECT_EQ(Ini(), "[A]\nX=1\n");
  // The listing shows that no failed write left a stray file beside the real one.
  EXPECT_EQ(HostNames(HostFile('C', "WINDOWS")), (std::vector<std::string>{"SYSTEM", "TEST.INI"}));
}

TEST_F(ProfileTest, ReplacedFileKeepsItsPermissionBits) {
  SetIni("[A]\nX=1\n");
  chmod(IniPath().c_str(), 0666);
  // Under this mask a file newly made with mode 0666 would end up as 0644, so a replacement that
  // does not carry the old bits over is noticed.
  mode_t mask = umask(022);
  int written = WritePrivateProfileString("A", "X", "2", "TEST.INI");
  // The mask belongs to the whole process, so it is restored before an assertion can leave the
  // test.
  umask(mask);
  ASSERT_NE(written, 0);
  struct stat status {};
  ASSERT_EQ(stat(IniPath().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0666u);
}

TEST_F(ProfileTest, NamesWithAPathAndTheWindowsDirectory) {
  WriteHostFile(HostFile('C', "Work/OPTIONS.UPD"), "[Options]\nAddBothWays=1\n");
  EXPECT_EQ(GetPrivateProfileInt("Options", "AddBothWays", 0, "C:\\WORK\\OPTIONS.UPD"), 1);
  ASSERT_EQ(ChDir("C:\\WORK"), DosError::None);
  // A bare name is looked up in the Windows directory and not in the current one, so the default
  // comes back. The leading ".\" in the next call selects the current directory.
  EXPECT_EQ(GetPrivateProfileInt("Options", "AddBothWays", 0, "OPTIONS.UPD"), 0);
  EXPECT_EQ(GetPrivateProfileInt("Options", "AddBothWays", 0, ".\\OPTIONS.UPD"), 1);
  char buffer[80];
  memset(buffer, Sentinel, sizeof buffer);
  EXPECT_EQ(GetWindowsDirectory(buffer, sizeof buffer), 10);
  EXPECT_STREQ(buffer, "C:\\WINDOWS");
  // The path has 10 characters and needs 11 bytes with its zero, so a size of 10 gives 0.
  EXPECT_EQ(GetWindowsDirectory(buffer, 10), 0);
  WriteHostFile(HostFile('C', "WINDOWS/WIN.INI"), "[intl]\nsDate=.\niDate=1\n");
  // These calls take no file name and read WIN.INI; section and key match without regard to case
  // here too.
  EXPECT_EQ(GetProfileString("INTL", "sdate", "/", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, ".");
  EXPECT_EQ(GetProfileInt("intl", "iDate", 0), 1);
}

}  // namespace
