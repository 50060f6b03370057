// Names in the user's letters: UTF-8 host names seen in Windows-1252, names the programs
// make written in UTF-8, and every other host name seen byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/codepage.h"
#include "kernel/dosname.h"
#include "kernel/fileservices.h"
#include "tests/support/files/testprefix.h"

namespace {

using TNames = std::vector<std::string>;

// The Windows-1252 form of a UTF-8 literal: the name as the programs spell it.
std::string Win(std::string_view utf8) {
  std::string text;
  // A literal that does not convert is reported with its text, but the expectation does not stop
  // the test, so the caller still gets whatever text then holds.
  EXPECT_TRUE(Utf8ToWindows(utf8, text)) << utf8;
  return text;
}

// The table pins an all-or-nothing rule: a name is converted only if the whole of it is valid
// UTF-8 and each character exists in Windows-1252. "Übung" starts with the bytes C3 9C and comes
// out with DC alone, while "Üb日" keeps all its bytes because of its last character. Literals such
// as "\xDC" "bung" are split because a hex escape would otherwise take the following b as another
// digit.
TEST(KernelDosNameOf, Utf8NamesInWindows1252AndEveryOtherNameByteForByte) {
  struct TRow {
    const char* Why;
    std::string Host;
    std::string Dos;
  } rows[] = {
      {"ASCII", "README.TXT", "README.TXT"},
      {"Latin-1 letter", "Übung", "\xDC" "bung"},
      {"two letters", "Ärger.txt", "\xC4" "rger.txt"},
      {"euro sign", "€uro", "\x80" "uro"},
      {"ligature beyond Latin-1", "Œuvre", "\x8C" "uvre"},
      {"Latin-1 bytes, not UTF-8", "\xFC" "ber", "\xFC" "ber"},
      {"sequence cut at the end", "a\xC3", "a\xC3"},
      {"lead byte without continuation", "a\xC3(b", "a\xC3(b"},
      {"stray continuation byte", "a\x9C" "b", "a\x9C" "b"},
      {"overlong slash", "\xC0\xAF" "x", "\xC0\xAF" "x"},
      {"surrogate", "\xED\xA0\x80" "x", "\xED\xA0\x80" "x"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
      {"Cyrillic", "Мир.txt", "Мир.txt"},
      {"CJK", "日本.txt", "日本.txt"},
      {"emoji", "😀.txt", "😀.txt"},
      {"one character outside keeps the whole name", "Üb日", "Üb日"},
      {"UTF-8 and Latin-1 in one name", "Ü\xFC", "Ü\xFC"},
  };
  for (const TRow& row : rows) EXPECT_EQ(DosNameOf(row.Host), row.Dos) << row.Why;
}

TEST(KernelHostNameOf, EveryDosNameComesBackFromTheHostNameItIsMadeUnder) {
  // Zero is left out because it cannot occur in a host name. The ASCII letters on both sides keep
  // a byte above 127 from forming a UTF-8 sequence with its neighbours. The loop also covers bytes
  // to which Windows-1252 gives no character, such as 0x81; they too must yield valid UTF-8 and
  // come back unchanged.
  for (int byte = 1; byte < 256; ++byte) {
    const std::string dos = std::string("A") + static_cast<char>(byte) + "Z";
    const std::string host = HostNameOf(dos);
    EXPECT_TRUE(IsValidUtf8(host)) << "byte " << byte;
    EXPECT_EQ(DosNameOf(host), dos) << "byte " << byte;
  }
  EXPECT_EQ(HostNameOf("M\xFC" "ll"), "Müll");
  // Names seen byte for byte because Windows-1252 lacks their letters are made as they are.
  EXPECT_EQ(HostNameOf("Мир.txt"), "Мир.txt");
  // The bytes of "Ü" alone could be read as two Windows-1252 characters. Converting them here
  // would make a different host name, and the file listed under these bytes could not be found
  // again.
  EXPECT_EQ(HostNameOf("Üb日"), "Üb日");
  EXPECT_EQ(HostNameOf("PLAIN.TXT"), "PLAIN.TXT");
}

class KernelLettersTest : public TPrefixTest {
 protected:
  // Collects names until the search reports an error and drops that error, so a failed search and
  // an empty folder both give an empty list. With attr left at 0, directories such as WINDOWS are
  // not returned. Sorting makes the result independent of the order in which the host lists its
  // entries.
  TNames List(const std::string& pattern, uint16_t attr = 0) {
    TNames names;
    TSearchRec rec;
    for (TDosError error = FindFirst(pattern.c_str(), attr, rec); error == DosError::None;
         error = FindNext(rec)) {
      names.emplace_back(rec.Name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // A file's content read through the layer; the DOS error's number when it fails.
  std::string ReadDos(const std::string& path) {
    THandle handle = InvalidHandle;
    // The declaration serves as the condition, which relies on DosError::None converting to false.
    // On failure there is no handle to close.
    if (TDosError error = Kernel().Files().FileOpen(path.c_str(), OpenMode::ReadOnly, handle)) {
      return "<error " + std::to_string(error) + ">";
    }
    // One read of at most 256 bytes is made, so content written by these tests has to stay shorter
    // than that to compare equal.
    char buffer[256];
    uint32_t done = 0;
    Kernel().Files().BlockRead(handle, buffer, sizeof buffer, done);
    Kernel().Files().FileClose(handle);
    return std::string(buffer, done);
  }
  // Creates the file or replaces an existing one. A refused create returns at once; otherwise the
  // result of the close is the answer, as a file may take its name only then.
  TDosError WriteDos(const std::string& path, const std::string& content) {
    THandle handle = InvalidHandle;
    if (TDosError error = Kernel().Files().FileCreate(path.c_str(), handle)) return error;
    uint32_t done = 0;
    Kernel().Files().BlockWrite(handle, content.data(), static_cast<uint32_t>(content.size()),
                                done);
    return Kernel().Files().FileClose(handle);
  }
};

// The limit of 12 counts the bytes of the DOS name, not of the host name. "ÄÖÜäöüßé.txt" has 20
// bytes on the host but 12 in Windows-1252 and is listed. "Привет.txt" is seen byte for byte, so
// its 6 * 2 + 4 = 16 bytes are too many, while "Мир.txt" with 3 * 2 + 4 = 10 fits.
TEST_F(KernelLettersTest, EachHostNameIsListedUnderItsDosNameAndCanBeReadAndReplaced) {
  struct TRow {
    const char* Why;
    std::string Host;
    std::optional<std::string> Dos;  // nullopt: not listed
  } rows[] = {
      {"UTF-8", "Übung.txt", Win("Übung.txt")},
      {"Latin-1", "\xFC" "ber", "\xFC" "ber"},
      {"invalid UTF-8", "a\xC3(b", "a\xC3(b"},
      {"UTF-8 and Latin-1 in one name", "Ü\xFC.txt", "Ü\xFC.txt"},
      {"Cyrillic, 10 bytes", "Мир.txt", "Мир.txt"},
      {"Cyrillic, 16 bytes", "Привет.txt", std::nullopt},
      {"CJK", "日本.txt", "日本.txt"},
      {"emoji", "😀.txt", "😀.txt"},
      {"12 characters in 20 bytes", "ÄÖÜäöüßé.txt", Win("ÄÖÜäöüßé.txt")},
      {"13 characters", "ÄÖÜäöüßéè.txt", std::nullopt},
      {"forbidden character", "Ü:b", std::nullopt},
  };
  TNames listed;
  // The prefix already has this folder on C:, so it belongs to the host's names, but not to the
  // listing, which is made without directories.
  TNames hostNames{"WINDOWS"};
  for (const TRow& row : rows) {
    // Each file holds its own row's label, so reading it back through the DOS name shows which
    // host file that name reached.
    WriteHostFile(HostFile('C', row.Host), row.Why);
    hostNames.push_back(row.Host);
    if (row.Dos) listed.push_back(*row.Dos);
  }
  std::sort(listed.begin(), listed.end());
  std::sort(hostNames.begin(), hostNames.end());
  EXPECT_EQ(List("C:\\*.*"), listed);
  for (const TRow& row : rows) {
    if (!row.Dos) continue;
    EXPECT_EQ(ReadDos("C:\\" + *row.Dos), row.Why) << row.Why;
    EXPECT_EQ(WriteDos("C:\\" + *row.Dos, "replaced"), DosError::None) << row.Why;
    // Replacing must write to the entry under its existing host spelling, even where that is not
    // UTF-8.
    EXPECT_EQ(ReadHostFile(HostFile('C', row.Host)), "replaced") << row.Why;
  }
  uint16_t attr = 0;
  // 9 letters and ".txt" make 13 bytes. A name too long for the DOS view gives PathNotFound, not
  // FileNotFound, although the host file exists.
  EXPECT_EQ(GetFAttr(Win("C:\\ÄÖÜäöüßéè.txt").c_str(), attr), DosError::PathNotFound);
  // Had a replacement been made as a new file, the Latin-1 "\xFC" "ber" would now have a UTF-8
  // twin here.
  EXPECT_EQ(HostNames(DriveDir('C')), hostNames);
}

TEST_F(KernelLettersTest, TheSameDosNameInBothViewsIsAmbiguousAndUntouched) {
  struct TRow {
    const char* Why;
    std::string First, Second;
    bool Clash;
  } rows[] = {
      {"UTF-8 and Latin-1 of one name", "Übung", "\xDC" "bung", true},
      {"and differing in A to Z case", "übung", "\xFC" "BUNG", true},
      {"with an extension", "Ärger.txt", "\xC4" "RGER.TXT", true},
      {"accented letters do not fold", "übung", "ÜBUNG", false},
      {"nor across the views", "\xFC" "bung", "Übung", false},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const TRow& row = rows[i];
    // Each pair gets a folder of its own, R0 to R4, so that no row's names can clash with
    // another's.
    const std::string folder = "R" + std::to_string(i);
    const std::string dir = "C:\\" + folder + "\\";
    WriteHostFile(HostFile('C', folder + "/" + row.First), "first");
    WriteHostFile(HostFile('C', folder + "/" + row.Second), "second");
    WriteHostFile(HostFile('C', folder + "/OTHER.TXT"), "other");
    const std::string first = dir + DosNameOf(row.First);
    const std::string second = dir + DosNameOf(row.Second);
    // Names that do not clash must be two independent files: both listed, and each read with its
    // own content. "übung" and "ÜBUNG" become FC and DC at the start, which the layer does not
    // fold together.
    if (!row.Clash) {
      TNames both{DosNameOf(row.First), DosNameOf(row.Second), "OTHER.TXT"};
      std::sort(both.begin(), both.end());
      EXPECT_EQ(List(dir + "*.*"), both) << row.Why;
      EXPECT_EQ(ReadDos(first), "first") << row.Why;
      EXPECT_EQ(ReadDos(second), "second") << row.Why;
      continue;
    }
    // Only the clashing pair disappears; the unrelated file beside it is still listed.
    EXPECT_EQ(List(dir + "*.*"), TNames{"OTHER.TXT"}) << row.Why;
    // In the first row both paths are the same. In the other clashing rows they differ in A to Z
    // case, and each spelling has to be refused, not just one of them.
    for (const std::string& name : {first, second}) {
      uint16_t attr = 0;
      THandle handle = InvalidHandle;
      EXPECT_EQ(GetFAttr(name.c_str(), attr), DosError::AccessDenied) << row.Why;
      EXPECT_EQ(Kernel().Files().FileOpen(name.c_str(), OpenMode::ReadOnly, handle),
                DosError::AccessDenied)
          << row.Why;
      EXPECT_EQ(WriteDos(name, "written"), DosError::AccessDenied) << row.Why;
      EXPECT_EQ(Erase(name.c_str()), DosError::AccessDenied) << row.Why;
      EXPECT_EQ(Rename(name.c_str(), (dir + "NEW.TXT").c_str()), DosError::AccessDenied)
          << row.Why;
      // The ambiguous name is refused as a target too. OTHER.TXT must stay where it is, as the
      // second pass and the host check below use it again.
      EXPECT_EQ(Rename((dir + "OTHER.TXT").c_str(), name.c_str()), DosError::AccessDenied)
          << row.Why;
      // Both entries are files, so only the failure is required here, not a particular error.
      EXPECT_NE(ChDir(name.c_str()), DosError::None) << row.Why;
    }
    EXPECT_EQ(ReadHostFile(HostFile('C', folder + "/" + row.First)), "first") << row.Why;
    EXPECT_EQ(ReadHostFile(HostFile('C', folder + "/" + row.Second)), "second") << row.Why;
    TNames hostNames{row.First, row.Second, "OTHER.TXT"};
    std::sort(hostNames.begin(), hostNames.end());
    EXPECT_EQ(HostNames(HostFile('C', folder)), hostNames) << row.Why;
  }
}

TEST_F(KernelLettersTest, WhatTheProgramsMakeIsMadeInUtf8) {
  ASSERT_EQ(MkDir(Win("C:\\Müll").c_str()), DosError::None);
  EXPECT_TRUE(HostExists(HostFile('C', "Müll")));
  // Only the letters A to Z change case here; the ü has to be the same byte as in the folder's
  // name for the folder to be found.
  ASSERT_EQ(ChDir(Win("c:\\müLL").c_str()), DosError::None);
  std::string dir;
  ASSERT_EQ(GetDir(0, dir), DosError::None);
  EXPECT_EQ(dir, Win("C:\\Müll"));  // the host entry's letter case, in Windows-1252
  // The relative name goes to the current directory, so the ChDir above must have succeeded for
  // the file to land in Müll.
  ASSERT_EQ(WriteDos(Win("Ärger.txt"), "made"), DosError::None);
  EXPECT_EQ(ReadHostFile(HostFile('C', "Müll/Ärger.txt")), "made");
  ASSERT_EQ(Rename(Win("Ärger.txt").c_str(), Win("Ärger.~tx").c_str()), DosError::None);
  ASSERT_EQ(MkDir(Win("C:\\Müll\\Übung").c_str()), DosError::None);
  EXPECT_EQ(HostNames(HostFile('C', "Müll")), (TNames{"Ärger.~tx", "Übung"}));
  // The file is found in the current directory, and the answer carries the host's letter case, not
  // the case asked for.
  EXPECT_EQ(FileSearch(Win("ÄRGER.~TX").c_str(), ""), Win("C:\\Müll\\Ärger.~tx"));

  std::string host;
  EXPECT_EQ(Kernel().Directories().HostPath(Win("C:\\MüLL\\Ärger.~TX").c_str(), host),
            DosError::None);
  EXPECT_EQ(host, HostFile('C', "Müll/Ärger.~tx"));
  // Neu.é does not exist. Its host path is still given, with the last part written in UTF-8, and
  // asking for it creates nothing: the RmDir of Übung below succeeds because the folder is still
  // empty.
  EXPECT_EQ(Kernel().Directories().HostPath(Win("C:\\Müll\\Übung\\Neu.é").c_str(), host),
            DosError::None);
  EXPECT_EQ(host, HostFile('C', "Müll/Übung/Neu.é"));

  ASSERT_EQ(Kernel().Directories().RmDir(Win("C:\\Müll\\Übung").c_str()), DosError::None);
  EXPECT_EQ(HostNames(HostFile('C', "Müll")), TNames{"Ärger.~tx"});
  // Müll still holds a file, which alone would give AccessDenied, but being the current directory
  // is what gets reported.
  EXPECT_EQ(Kernel().Directories().RmDir(Win("C:\\Müll").c_str()), DosError::CurrentDirectory);
}

// A folder seen byte for byte keeps its host name; what is made in it is made in UTF-8.
TEST_F(KernelLettersTest, AFolderSeenByteForByteKeepsItsName) {
  // C4 opens a two-byte UTF-8 sequence, but "l" cannot continue it, so the name is not valid UTF-8
  // and is seen as it stands.
  const std::string latin1 = "\xC4" "lt";
  MakeHostDir(HostFile('C', latin1));
  ASSERT_EQ(ChDir(("C:\\" + latin1).c_str()), DosError::None);
  std::string dir;
  ASSERT_EQ(GetDir(0, dir), DosError::None);
  EXPECT_EQ(dir, "C:\\" + latin1);
  ASSERT_EQ(WriteDos(Win("Süß"), "sweet"), DosError::None);
  // The host path mixes both forms: the folder keeps its single byte C4, while the new file's ü
  // and ß take two bytes each.
  EXPECT_EQ(ReadHostFile(HostFile('C', latin1 + "/Süß")), "sweet");
  std::string host;
  EXPECT_EQ(Kernel().Directories().HostPath(Win("Süß").c_str(), host), DosError::None);
  EXPECT_EQ(host, HostFile('C', latin1 + "/Süß"));
  // No second folder spelled "Ält" in UTF-8 may have appeared beside the first.
  EXPECT_EQ(HostNames(DriveDir('C')), (TNames{"WINDOWS", latin1}));
}

// Renaming a file to the DOS name it already has leaves its host name alone, in either
// view; a change of A-Z case is made, in UTF-8.
TEST_F(KernelLettersTest, RenamingToItsOwnNameChangesNothingOnTheHost) {
  WriteHostFile(HostFile('C', "\xFC" "ber"), "latin-1");
  WriteHostFile(HostFile('C', "Öl"), "utf-8");
  EXPECT_EQ(Rename("C:\\\xFC" "ber", "C:\\\xFC" "ber"), DosError::None);
  EXPECT_EQ(Rename(Win("C:\\Öl").c_str(), Win("C:\\Öl").c_str()), DosError::None);
  // Checked before the case changes below, since those do rewrite the Latin-1 name.
  EXPECT_EQ(HostNames(DriveDir('C')), (TNames{"WINDOWS", "Öl", "\xFC" "ber"}));
  EXPECT_EQ(Rename(Win("C:\\Öl").c_str(), Win("C:\\ÖL").c_str()), DosError::None);
  EXPECT_EQ(Rename("C:\\\xFC" "ber", "C:\\\xFC" "BER"), DosError::None);
  // Changing "ber" to "BER" makes the whole name anew, so the single byte FC has become the UTF-8
  // pair C3 BC.
  EXPECT_EQ(HostNames(DriveDir('C')), (TNames{"WINDOWS", "ÖL", "üBER"}));
}

// A process started in a folder with accented names sees it as its DOS path.
TEST_F(KernelLettersTest, TheInitialDirectoryIsSeenUnderItsDosNames) {
  struct TRow {
    const char* Why;
    std::string Host;     // below C:'s root
    std::string DosPath;  // what GetDir gives
  } rows[] = {
      {"UTF-8", "Übung/Sub", Win("C:\\Übung\\Sub")},
      {"Latin-1", "\xFC" "ber", "C:\\\xFC" "ber"},
      {"12 characters in 24 bytes", "ÄÖÜäöüßéèàçñ", Win("C:\\ÄÖÜäöüßéèàçñ")},
      {"13 characters: a drive of its own", "ÄÖÜäöüßéèàçñõ", "D:\\"},
  };
  for (const TRow& row : rows) {
    MakeHostDir(HostFile('C', row.Host));
    // The layer is started again with this folder as the process's directory, so GetDir shows how
    // a host path is turned into a drive and a DOS path at the start.
    Restart(HostFile('C', row.Host));
    std::string dir;
    ASSERT_EQ(GetDir(0, dir), DosError::None) << row.Why;
    // The last folder's 13 letters are one too many for a path on C:, so the folder itself becomes
    // the root of D:.
    EXPECT_EQ(dir, row.DosPath) << row.Why;
    EXPECT_EQ(WriteDos("HERE.TXT", row.Why), DosError::None) << row.Why;
    // Whatever drive was chosen, a relative name has to land in the very folder the process was
    // started in.
    EXPECT_EQ(ReadHostFile(HostFile('C', row.Host + "/HERE.TXT")), row.Why) << row.Why;
  }
}

}  // namespace
