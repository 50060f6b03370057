// Settings files under the Windows profile rules.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/codepage.h"
#include "kernel/fileservices.h"
#include "tests/support/files/faultyfiles.h"
#include "tests/support/files/testprefix.h"

namespace {

constexpr char Sentinel = '\x5A';

class KernelProfileTest : public TPrefixTest {
 protected:
  std::string IniPath() { return HostFile('C', "WINDOWS/TEST.INI"); }
  void SetIni(const std::string& text) { WriteHostFile(IniPath(), text); }
  std::string Ini() { return ReadHostFile(IniPath()).value_or("<missing>"); }
  // The value read with a buffer of the given size, checked to have written nothing past
  // its count and zero.
  std::string Read(const char* section, const char* key, const char* defaultValue,
                   uint16_t size = 256, const char* file = "TEST.INI") {
    std::string buffer(size + 8u, Sentinel);
    int16_t count = GetPrivateProfileString(section, key, defaultValue, buffer.data(), size, file);
    EXPECT_GE(count, 0);
    EXPECT_LT(count, size);
    EXPECT_EQ(buffer[count], '\0');
    EXPECT_EQ(buffer[size], Sentinel);
    return buffer.substr(0, static_cast<size_t>(count));
  }
};

TEST_F(KernelProfileTest, BadInputGivesDefinedResults) {
  std::string longValue(6000, 'v');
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
    SCOPED_TRACE("row " + std::to_string(i));
    unlink(IniPath().c_str());
    if (!rows[i].File.empty()) SetIni(rows[i].File);
    EXPECT_EQ(Read(rows[i].Section, rows[i].Key, "dflt"), rows[i].Expected);
  }
}

constexpr char Mark[] = "\xEF\xBB\xBF";

// Quotes of either kind, CR LF, LF and a lone CR as line ends, and a UTF-8 byte-order
// mark, as the Windows profile functions read them.
TEST_F(KernelProfileTest, QuotesLineEndsAndByteOrderMarkReadAsWindowsReadsThem) {
  const std::string mark = Mark;
  struct TRow {
    std::string File;
    const char* Section;
    const char* Key;
    std::string Expected;
  } rows[] = {
      {"[S]\nK='5'\n", "S", "K", "5"},
      {"[S]\nK=''x''\n", "S", "K", "'x'"},
      {"[S]\nK='quoted '\n", "S", "K", "quoted "},
      {"[S]\nK=''\n", "S", "K", ""},
      {"[S]\nK='\"x\"'\n", "S", "K", "\"x\""},
      // Unmatched quotes stay.
      {"[S]\nK='open\n", "S", "K", "'open"},
      {"[S]\nK=close'\n", "S", "K", "close'"},
      {"[S]\nK=\"mixed'\n", "S", "K", "\"mixed'"},
      {"[S]\nK='\n", "S", "K", "'"},
      {"[S]\nK=\"\n", "S", "K", "\""},
      {"[S]\nK=a'b'\n", "S", "K", "a'b'"},
      // A file of CR-only lines.
      {"[S]\rA=1\rK=cr only\r", "S", "K", "cr only"},
      {"[S]\rK=first\r[T]\rK=second", "T", "K", "second"},
      // A lone CR in an LF file ends its line: the header after it starts a section.
      {"[S]\nA=1\r[T]\nK=2\n", "S", "K", "dflt"},
      {"[S]\nA=1\r[T]\nK=2\n", "T", "K", "2"},
      {"[S]\nA=1\rK=2\n", "S", "A", "1"},
      {"[S]\nA=1\rK=2\n", "S", "K", "2"},
      {"[S]\r\r\nK=x\r\r\n", "S", "K", "x"},
      // The mark is no part of the first line, with any line ends and in either form.
      {mark + "[S]\nK=1\n", "S", "K", "1"},
      {mark + "[S]\rK=cr\r", "S", "K", "cr"},
      {mark + "[S]\r\nK=\xFC\r\n", "S", "K", "\xFC"},
      {mark, "S", "K", "dflt"},
      {mark + mark + "[S]\nK=1\n", "S", "K", "dflt"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    SetIni(rows[i].File);
    EXPECT_EQ(Read(rows[i].Section, rows[i].Key, "dflt"), rows[i].Expected);
  }
}

// A file that is valid UTF-8 gives its text in Windows-1252; any other file byte for byte.
// In a UTF-8 file a piece of a path or list with a character Windows-1252 lacks is given
// byte for byte, as the directory lists show such a name.
TEST_F(KernelProfileTest, Utf8FilesReadInWindows1252AndOtherFilesByteForByte) {
  struct TRow {
    std::string File;
    const char* Section;
    const char* Key;
    std::string Expected;
  } rows[] = {
      {"[Batch1]\nDirPair1=c:\\\xC3\x9C" "bung a:\\\xC3\x9C" "bung\n", "Batch1", "DirPair1",
       "c:\\\xDC" "bung a:\\\xDC" "bung"},
      {"[S]\nK=5 \xE2\x82\xAC, \xC2\x81\n", "S", "K", "5 \x80, \x81"},
      // Windows-1252 files, and a file mixing both: byte for byte.
      {"[KOPLMATE]\nPath1=c:\\\xDC" "bung\n", "KOPLMATE", "Path1", "c:\\\xDC" "bung"},
      {"[S]\nA=\xC3\x9C\nB=\xFC\n", "S", "A", "\xC3\x9C"},
      {"[S]\nA=\xC3\x9C\nB=\xFC\n", "S", "B", "\xFC"},
      {"[S]\nK=\xC0\xAF\n", "S", "K", "\xC0\xAF"},
      {"[\xDC" "bung]\n\xC4=\xE4\n", "\xDC" "bung", "\xC4", "\xE4"},
      // Names in UTF-8; letter case matters only for A to Z.
      {"[\xC3\x9C" "bung]\nGr\xC3\xB6\xC3\x9F" "e=1\n", "\xDC" "BUNG", "GR\xF6\xDF" "E", "1"},
      {"[\xC3\x9C" "bung]\nGr\xC3\xB6\xC3\x9F" "e=1\n", "\xFC" "bung", "Gr\xF6\xDF" "e", "dflt"},
      // Characters Windows-1252 lacks: only their own piece is byte for byte.
      {"[S]\nK=c:\\\xC3\x9C" "bung\\\xE4\xB8\xAD\xE6\x96\x87\n", "S", "K",
       "c:\\\xDC" "bung\\\xE4\xB8\xAD\xE6\x96\x87"},
      {"[S]\nK=\xC3\x9C\xE4\xB8\xAD.txt,\xC3\x84rger.txt\n", "S", "K",
       "\xC3\x9C\xE4\xB8\xAD.txt,\xC4rger.txt"},
      {"[\xE4\xB8\xAD]\n\xE6\x96\x87=x\n", "\xE4\xB8\xAD", "\xE6\x96\x87", "x"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    SetIni(rows[i].File);
    EXPECT_EQ(Read(rows[i].Section, rows[i].Key, "dflt"), rows[i].Expected);
  }
  // The buffer counts Windows-1252 characters, so a cut never splits a UTF-8 sequence.
  SetIni("[S]\nK=\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\n");
  EXPECT_EQ(Read("S", "K", "", 4), "\xDC\xDC\xDC");
}

// A write stores the file in the form it was read in, a new file in UTF-8 with CR LF,
// and a write whose file would read in the other form is refused.
TEST_F(KernelProfileTest, WriteKeepsTheFormTheFileWasReadIn) {
  const std::string mark = Mark;
  const std::string mixed = "[S]\nA=\xC3\x9C\nB=\xFC\n";
  struct TRow {
    std::optional<std::string> Before;  // nullopt: no file
    const char* Section;
    const char* Key;
    const char* Value;  // null removes the key
    bool Written;
    std::string After;
  } rows[] = {
      {std::nullopt, "KOPLMATE", "Path1", "c:\\\xDC" "bung", true,
       "[KOPLMATE]\r\nPath1=c:\\\xC3\x9C" "bung\r\n"},
      {std::nullopt, "\xDC" "bung", "Gr\xF6\xDF" "e", "1", true,
       "[\xC3\x9C" "bung]\r\nGr\xC3\xB6\xC3\x9F" "e=1\r\n"},
      {"[KOPLMATE]\nDirPair1=c:\\\xC3\x9C" "bung a:\\x\nPath1=c:\\\n", "KOPLMATE", "Path1",
       "d:\\M\xFCll", true,
       "[KOPLMATE]\nDirPair1=c:\\\xC3\x9C" "bung a:\\x\nPath1=d:\\M\xC3\xBCll\n"},
      {"[S]\nGR\xC3\x96SSE=1\n", "s", "gr\xD6sse", "\xD6", true, "[S]\nGR\xC3\x96SSE=\xC3\x96\n"},
      // A piece that is UTF-8 for characters Windows-1252 lacks keeps its bytes.
      {"[S]\nK=x\n", "S", "K", "c:\\\xDC" "bung\\\xE4\xB8\xAD", true,
       "[S]\nK=c:\\\xC3\x9C" "bung\\\xE4\xB8\xAD\n"},
      // The value the key has already leaves its line as the file spells it.
      {"[S]\nK = '\xE4\xB8\xAD'  \n", "S", "K", "\xE4\xB8\xAD", true, "[S]\nK = '\xE4\xB8\xAD'  \n"},
      // Windows-1252 files keep their bytes.
      {"[S]\nA=\xFC\nB=1\n", "S", "B", "\xE4", true, "[S]\nA=\xFC\nB=\xE4\n"},
      {mixed, "S", "B", "\xE4", true, "[S]\nA=\xC3\x9C\nB=\xE4\n"},
      {"[S]\nB=\xFC\n", "S", "B", "x", true, "[S]\nB=x\n"},
      // Refused: the file would be valid UTF-8 and read as other text.
      {mixed, "S", "B", "x", false, mixed},
      {mixed, "S", "B", nullptr, false, mixed},
      {"[S]\nA=\xC3\x9C\n[T]\nB=\xFC\n", "T", nullptr, nullptr, false,
       "[S]\nA=\xC3\x9C\n[T]\nB=\xFC\n"},
      {"[S]\nB=\xFC\n", "S", "B", "\xC3\xBC", false, "[S]\nB=\xFC\n"},
      // The mark and each file's own line ends stay.
      {mark + "[S]\r\nK=1\r\n", "S", "K", "\xDC", true, mark + "[S]\r\nK=\xC3\x9C\r\n"},
      {mark + "[S]\rK=1\r", "S", "L", "2", true, mark + "[S]\rK=1\rL=2\r"},
      {mark + "[S]\rK=\xFC\r", "S", "L", "\xE4", true, mark + "[S]\rK=\xFC\rL=\xE4\r"},
      {"[S]\nA=1\rB=2\nC=3\n", "S", "D", "4", true, "[S]\nA=1\rB=2\nC=3\nD=4\n"},
      {"[S]\r\nK=1", "S", "L", "2", true, "[S]\r\nK=1\r\nL=2\r\n"},
      // Where CR and LF ends meet, a new line keeps the empty lines as lines.
      {"[A]\nX=1\n[S]\nK=1\r", "T", "W", "4", true, "[A]\nX=1\n[S]\nK=1\r\r\n[T]\nW=4\n"},
      {"[S]\rK=1\rM=2\r\n\n[T]\r", "S", "L", "2", true, "[S]\rK=1\rM=2\r\nL=2\r\n\n[T]\r"},
      {"", "S", "K", "1", true, "[S]\r\nK=1\r\n"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const TRow& row = rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    unlink(IniPath().c_str());
    if (row.Before) SetIni(*row.Before);
    EXPECT_EQ(WritePrivateProfileString(row.Section, row.Key, row.Value, "TEST.INI") != 0,
              row.Written);
    EXPECT_EQ(Ini(), row.After);
    if (!row.Written || row.Key == nullptr) continue;
    EXPECT_EQ(Read(row.Section, row.Key, "dflt"), row.Value != nullptr ? row.Value : "dflt");
    if (!row.Before || IsValidUtf8(*row.Before)) {
      EXPECT_TRUE(IsValidUtf8(Ini()));
    }
  }
}

// A caller walks a name list up to the first empty name, so the lists hold none, and
// every name listed finds its key or section.
TEST_F(KernelProfileTest, NameListsHoldNoEmptyNameAndEachNameFindsItsKeyOrSection) {
  struct TRow {
    std::string File;
    const char* Section;  // null: the section list
    std::string Expected;
  } rows[] = {
      {"[S]\n=first\nK=1\n = \nL=2\n", "S", std::string("K\0L\0", 4)},
      {"[S]\n=only\n", "S", ""},
      {"[]\nX=1\n[S]\nK=1\n[ ]\n[T]\nK=2\n", nullptr, std::string("S\0T\0", 4)},
      {"[\xC3\x9C" "bung]\n\xC3\x84rger=1\n\xE4\xB8\xAD=2\n", "\xDC" "bung",
       std::string("\xC4rger\0\xE4\xB8\xAD\0", 10)},
      {"[\xC3\x9C" "bung]\n\xC3\x84rger=1\n", nullptr, std::string("\xDC" "bung\0", 6)},
      {"[\xDC" "bung]\n\xC4rger=1\n\xC3\x9C=2\n", "\xDC" "bung",
       std::string("\xC4rger\0\xC3\x9C\0", 9)},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const TRow& row = rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    SetIni(row.File);
    char buffer[64];
    int16_t count =
        GetPrivateProfileString(row.Section, nullptr, "", buffer, sizeof buffer, "TEST.INI");
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(count)), row.Expected);
    EXPECT_EQ(buffer[count], '\0');
    for (const char* name = buffer; *name != '\0'; name += strlen(name) + 1) {
      if (row.Section == nullptr) {
        char keys[64];
        EXPECT_GT(GetPrivateProfileString(name, nullptr, "", keys, sizeof keys, "TEST.INI"), 0)
            << name;
      } else {
        EXPECT_NE(Read(row.Section, name, "dflt", 64), "dflt") << name;
      }
    }
  }
}

TEST_F(KernelProfileTest, ValueIsCutToTheBufferAndDefaultLosesTrailingBlanks) {
  SetIni("[S]\nK=abcdef\n");
  EXPECT_EQ(Read("S", "K", "", 4), "abc");
  EXPECT_EQ(Read("S", "K", "", 1), "");
  EXPECT_EQ(Read("S", "MISSING", "def  \t ", 80), "def");
  EXPECT_EQ(Read("S", "MISSING", nullptr, 80), "");
  char buffer[4] = {Sentinel, Sentinel, Sentinel, Sentinel};
  EXPECT_EQ(GetPrivateProfileString("S", "K", "", buffer, 0, "TEST.INI"), 0);
  EXPECT_EQ(buffer[0], Sentinel);
}

TEST_F(KernelProfileTest, KeyListEndsEachNameWithAZeroAndTheListWithAnother) {
  SetIni("[Batch1]\nName=x\n;Hidden=1\nPair1=a\nname=dup\nlone\nPair2=b\n[Next]\nOther=1\n");
  char buffer[64];
  memset(buffer, Sentinel, sizeof buffer);
  int16_t count = GetPrivateProfileString("BATCH1", nullptr, "", buffer, sizeof buffer, "TEST.INI");
  EXPECT_EQ(count, 17);
  EXPECT_EQ(std::string(buffer, 18), std::string("Name\0Pair1\0Pair2\0\0", 18));
  EXPECT_EQ(buffer[18], Sentinel);

  // Too small: the last name is cut and followed by two zeros; the count is size - 2.
  memset(buffer, Sentinel, sizeof buffer);
  count = GetPrivateProfileString("Batch1", nullptr, "", buffer, 9, "TEST.INI");
  EXPECT_EQ(count, 7);
  EXPECT_EQ(std::string(buffer, 9), std::string("Name\0Pa\0\0", 9));
  EXPECT_EQ(buffer[9], Sentinel);

  memset(buffer, Sentinel, sizeof buffer);
  EXPECT_EQ(GetPrivateProfileString("Missing", nullptr, "dflt", buffer, sizeof buffer, "TEST.INI"),
            0);
  EXPECT_EQ(buffer[0], '\0');
  SetIni("[Empty]\n[Full]\nK=1\n");
  EXPECT_EQ(GetPrivateProfileString("Empty", nullptr, "", buffer, sizeof buffer, "TEST.INI"), 0);
}

TEST_F(KernelProfileTest, SectionListWithoutASection) {
  SetIni("[One]\nK=1\n[Two]\n[one]\n");
  char buffer[32];
  int16_t count = GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, "TEST.INI");
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(count) + 1), std::string("One\0Two\0\0", 9));
}

TEST_F(KernelProfileTest, IntegersAsSixteenBitValues) {
  SetIni(
      "[S]\nPlain=12\nNeg=-5\nWord=abc\nTail=12abc\nEmpty=\nBig=70000\nMinus=-\n"
      "Plus=+3\nSpaced=  7  \nQuoted=\"42\"\nHuge=99999999999999999999\nMax=32767\nWrap=32768\n"
      "SingleQuoted='5'\n");
  struct TRow {
    const char* Key;
    int16_t Expected;
  } rows[] = {
      {"Plain", 12},  {"Neg", -5},      {"Word", 0},     {"Tail", 12},  {"Empty", 0},
      {"Big", 4464},  {"Minus", 0},     {"Plus", 0},     {"Spaced", 7}, {"Quoted", 42},
      {"Max", 32767}, {"Wrap", -32768}, {"Missing", -7}, {"SingleQuoted", 5},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(GetPrivateProfileInt("s", rows[i].Key, -7, "TEST.INI"), rows[i].Expected)
        << "row " << i << ": " << rows[i].Key;
  }
  EXPECT_EQ(GetPrivateProfileInt("S", "Plain", 3, "NOFILE.INI"), 3);
  GetPrivateProfileInt("S", "Huge", 3, "TEST.INI");  // any result, but defined
}

TEST_F(KernelProfileTest, WriteKeepsEveryOtherLine) {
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
  ASSERT_NE(WritePrivateProfileString("koplmate", "PATH1", "C:\\NEW", "TEST.INI"), 0);
  ASSERT_NE(WritePrivateProfileString("KOPLMATE", "LastBatch", "3", "TEST.INI"), 0);
  std::string expected = before;
  expected.replace(expected.find("Path1=C:\\OLD"), 12, "Path1=C:\\NEW");
  expected.insert(expected.find("Path2=D:\\\n") + 10, "LastBatch=3\n");
  EXPECT_EQ(Ini(), expected);
  EXPECT_EQ(Read("KOPLMATE", "Path1", ""), "C:\\NEW");
}

TEST_F(KernelProfileTest, WriteMakesTheFileAndTheSection) {
  ASSERT_NE(WritePrivateProfileString("KOPLMATE", "Path1", "C:\\", "NEW.INI"), 0);
  EXPECT_EQ(ReadHostFile(HostFile('C', "WINDOWS/NEW.INI")), "[KOPLMATE]\r\nPath1=C:\\\r\n");
  ASSERT_NE(WritePrivateProfileString("Batch1", "Name", "Work", "NEW.INI"), 0);
  EXPECT_EQ(ReadHostFile(HostFile('C', "WINDOWS/NEW.INI")),
            "[KOPLMATE]\r\nPath1=C:\\\r\n\r\n[Batch1]\r\nName=Work\r\n");
  SetIni("[A]\nX=1");  // no final newline
  ASSERT_NE(WritePrivateProfileString("A", "Y", "2", "TEST.INI"), 0);
  EXPECT_EQ(Ini(), "[A]\nX=1\nY=2\n");
}

// Names are trimmed in the file, so the names asked for are trimmed too: a key or section
// written under a name with blanks at its ends reads back and is replaced in place, never
// added again. The first row is the fuzzer's input that found the key lost.
TEST_F(KernelProfileTest, NamesWithBlanksAtTheirEndsReadBackAndAreReplacedInPlace) {
  struct TRow {
    std::string File;
    const char* Section;
    const char* Key;
    std::string Expected;  // the file after writing "v", then "w"
  } rows[] = {
      {"", "", "\x11\t", "[]\r\n\x11=w\r\n"},
      {"[S]\nK=1\n", "S", "K ", "[S]\nK=w\n"},
      {"[S]\nK=1\n", " S\t", "\tK", "[S]\nK=w\n"},
      {"[ S ]\n K =1\n", "S", "K", "[ S ]\nK=w\n"},
      {"[A]\n", "B ", "K", "[A]\n\n[B ]\nK=w\n"},
  };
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

TEST_F(KernelProfileTest, WriteKeepsCrlfLineEnds) {
  SetIni("[A]\r\nX=1\r\n\r\n[B]\r\nZ=3\r\n");
  ASSERT_NE(WritePrivateProfileString("A", "Y", "2", "TEST.INI"), 0);
  ASSERT_NE(WritePrivateProfileString("A", "X", "9", "TEST.INI"), 0);
  ASSERT_NE(WritePrivateProfileString("C", "W", "4", "TEST.INI"), 0);
  EXPECT_EQ(Ini(), "[A]\r\nX=9\r\nY=2\r\n\r\n[B]\r\nZ=3\r\n\r\n[C]\r\nW=4\r\n");
}

TEST_F(KernelProfileTest, NullValueRemovesTheKeyAndNullKeyTheSection) {
  SetIni("[A]\nX=1\nY=2\n[B]\nZ=3\n[a]\nX=4\n");
  ASSERT_NE(WritePrivateProfileString("A", "X", nullptr, "TEST.INI"), 0);
  EXPECT_EQ(Ini(), "[A]\nY=2\n[B]\nZ=3\n[a]\nX=4\n");
  ASSERT_NE(WritePrivateProfileString("a", nullptr, nullptr, "TEST.INI"), 0);
  EXPECT_EQ(Ini(), "[B]\nZ=3\n");
  ASSERT_NE(WritePrivateProfileString("Gone", "K", nullptr, "MISSING.INI"), 0);
  EXPECT_FALSE(HostExists(HostFile('C', "WINDOWS/MISSING.INI")));
}

TEST_F(KernelProfileTest, FailedWritesReturnZeroAndChangeNothing) {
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
  EXPECT_EQ(WritePrivateProfileString("A", "X=Y", "2", "TEST.INI"), 0);
  EXPECT_EQ(Ini(), "[A]\nX=1\n");
  TFaultyFileServices faulty(Services());
  faulty.WriteProtect('C');
  SetKernel(faulty);
  EXPECT_EQ(WritePrivateProfileString("A", "X", "2", "TEST.INI"), 0);
  SetKernel(Services());
  EXPECT_EQ(Ini(), "[A]\nX=1\n");
  EXPECT_EQ(HostNames(HostFile('C', "WINDOWS")), (std::vector<std::string>{"SYSTEM", "TEST.INI"}));
}

// A write reads the file and makes it anew through the kernel's file calls: whichever of
// them fails, the write gives 0 and the file stays as it was (or missing), with no
// temporary left beside it.
TEST_F(KernelProfileTest, AWriteWhoseFileCallFailsLeavesTheOldFileWhole) {
  struct TRow {
    TFileOp Op;
    TDosError Error;
    bool Exists;
  } rows[] = {
      {TFileOp::Create, DosError::AccessDenied, true},
      {TFileOp::Create, DosError::DiskFull, false},
      {TFileOp::Write, DosError::DiskFull, true},
      {TFileOp::Write, DosError::WriteFault, false},
      {TFileOp::Close, DosError::WriteFault, true},
      {TFileOp::Close, DosError::DiskFull, false},
      {TFileOp::Open, DosError::AccessDenied, true},
      {TFileOp::Read, DosError::ReadFault, true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(std::string(FileOpName(row.Op)) + (row.Exists ? ", old file" : ", new file"));
    if (row.Exists) {
      SetIni("[A]\r\nX=1\r\n");
    } else {
      unlink(IniPath().c_str());
    }
    TFaultyFileServices faulty(Services());
    faulty.Fail(row.Op, row.Error, TFaultTarget::Path("C:\\WINDOWS\\TEST.INI"));
    SetKernel(faulty);
    EXPECT_EQ(WritePrivateProfileString("A", "X", "2", "TEST.INI"), 0);
    EXPECT_EQ(WritePrivateProfileString("B", "Y", "3", "OTHER.INI"), 1);
    SetKernel(Services());
    EXPECT_GE(faulty.FaultsInjected(), 1);
    EXPECT_EQ(faulty.OpenHandles(), 0);
    EXPECT_EQ(Ini(), row.Exists ? "[A]\r\nX=1\r\n" : "<missing>");
    EXPECT_EQ(HostNames(HostFile('C', "WINDOWS")),
              (row.Exists ? std::vector<std::string>{"OTHER.INI", "SYSTEM", "TEST.INI"}
                          : std::vector<std::string>{"OTHER.INI", "SYSTEM"}));
    unlink(HostFile('C', "WINDOWS/OTHER.INI").c_str());
  }
}

// A settings file is under its name when the write returns, new files held or not: it is
// not one of a run's files, which wait for the flush of their drive.
TEST_F(KernelProfileTest, AWriteWhileNewFilesAreHeldIsInPlaceAtOnce) {
  Services().HoldNewFiles(true);
  EXPECT_NE(WritePrivateProfileString("A", "X", "1", "NEW.INI"), 0);
  EXPECT_EQ(ReadHostFile(HostFile('C', "WINDOWS/NEW.INI")).value_or("<missing>"),
            "[A]\r\nX=1\r\n");
  Services().HoldNewFiles(false);
}

TEST_F(KernelProfileTest, ReplacedFileKeepsItsPermissionBits) {
  SetIni("[A]\nX=1\n");
  chmod(IniPath().c_str(), 0666);
  mode_t mask = umask(022);
  int written = WritePrivateProfileString("A", "X", "2", "TEST.INI");
  umask(mask);
  ASSERT_NE(written, 0);
  struct stat status {};
  ASSERT_EQ(stat(IniPath().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0666u);
}

TEST_F(KernelProfileTest, NamesWithAPathAndTheWindowsDirectory) {
  WriteHostFile(HostFile('C', "Work/OPTIONS.UPD"), "[Options]\nAddBothWays=1\n");
  EXPECT_EQ(GetPrivateProfileInt("Options", "AddBothWays", 0, "C:\\WORK\\OPTIONS.UPD"), 1);
  ASSERT_EQ(ChDir("C:\\WORK"), DosError::None);
  EXPECT_EQ(GetPrivateProfileInt("Options", "AddBothWays", 0, "OPTIONS.UPD"), 0);
  EXPECT_EQ(GetPrivateProfileInt("Options", "AddBothWays", 0, ".\\OPTIONS.UPD"), 1);
  char buffer[80];
  memset(buffer, Sentinel, sizeof buffer);
  EXPECT_EQ(GetWindowsDirectory(buffer, sizeof buffer), 10);
  EXPECT_STREQ(buffer, "C:\\WINDOWS");
  EXPECT_EQ(GetWindowsDirectory(buffer, 10), 0);
  WriteHostFile(HostFile('C', "WINDOWS/WIN.INI"), "[intl]\nsDate=.\niDate=1\n");
  EXPECT_EQ(GetProfileString("INTL", "sdate", "/", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, ".");
  EXPECT_EQ(GetProfileInt("intl", "iDate", 0), 1);
}

}  // namespace
