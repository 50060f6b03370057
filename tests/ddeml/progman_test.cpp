// The Progman service: strict command forms, Exec quoting read back by the Desktop Entry
// rules, and the menu group it writes into private XDG folders.
#include "platform/ddeml/progman.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ddeml/ddeml.h"
#include "platform/ddeml/menufiles.h"
#include "tests/ddeml/desktoptestkit.h"
#include "tests/support/files/testprefix.h"

namespace {

// Checks the Progman service from the command text to the files it leaves. The first tests call
// the parser, the Exec quoting and the id maker directly; the fixture's tests send whole DDE
// blocks and read launchers, group and menu back from the disk. The service and DdeSystem are
// process-wide, so the fixture resets both around each test, and a test that expects a launcher
// must create the group first.
struct TParseRow {
  const char* Text;
  bool Accepted;
  TProgmanVerb Verb;
  const char* First;   // group, or command line
  const char* Title;
};

// The accepted AddItem rows fix where the text is cut: the title starts after the last comma and
// blank, so C:\A, B\KOPLMA41.EXE keeps its comma, and only the closing characters at the very end
// count, so those inside C:\X)] stay in the path. Rejected rows leave the later columns empty, as
// these are not compared.
const TParseRow ParseRows[] = {
    {"[CreateGroup(\"Pellorin - Koplmate v4.1\")]", true, TProgmanVerb::CreateGroup, "Pellorin - Koplmate v4.1", ""},
    {"[ShowGroup(\"Pellorin - Koplmate v4.1\")]", true, TProgmanVerb::ShowGroup, "Pellorin - Koplmate v4.1", ""},
    {"[AddItem(C:\\KOPLMATE\\KOPLMA41.EXE, Koplmate v4.1)]", true, TProgmanVerb::AddItem, "C:\\KOPLMATE\\KOPLMA41.EXE", "Koplmate v4.1"},
    {"[AddItem(C:\\A, B\\KOPLMA41.EXE, Koplmate v4.1)]", true, TProgmanVerb::AddItem, "C:\\A, B\\KOPLMA41.EXE", "Koplmate v4.1"},
    {"[AddItem(C:\\X)]\\KOPLMA41.EXE, t)]", true, TProgmanVerb::AddItem, "C:\\X)]\\KOPLMA41.EXE", "t"},
    {"[ShowGroup(\"Pellorin - Koplmate v4.1\", 1)]", false, {}, "", ""},
    {"[CreateGroup(Pellorin)]", false, {}, "", ""},
    {"[CreateGroup(\"\")]", false, {}, "", ""},
    {"[CreateGroup(\"A\"B\")]", false, {}, "", ""},
    {"[CreateGroup(\"A\")][DeleteGroup(\"A\")]", false, {}, "", ""},
    {"[createGroup(\"A\")]", false, {}, "", ""},
    {"[CreateGroup(\"A\")] ", false, {}, "", ""},
    {"[DeleteGroup(\"A\")]", false, {}, "", ""},
    {"[AddItem(C:\\KOPLMATE\\KOPLMA41.EXE)]", false, {}, "", ""},
    {"[AddItem(, Koplmate v4.1)]", false, {}, "", ""},
    {"[AddItem(C:\\X\\HELPFILE.WRI, hel", false, {}, "", ""},
    {"[AddItem(C:\\X\\Y.EXE, tab\there)]", false, {}, "", ""},
    {"", false, {}, "", ""},
};

TEST(ParseProgmanCommand, TakesTheThreeFormsAndNothingElse) {
  for (size_t row = 0; row < std::size(ParseRows); ++row) {
    const TParseRow& r = ParseRows[row];
    TProgmanCommand command;
    bool accepted = ParseProgmanCommand(r.Text, command);
    ASSERT_EQ(accepted, r.Accepted) << "row " << row << ": " << r.Text;
    if (!accepted) continue;
    EXPECT_EQ(command.Verb, r.Verb) << "row " << row;
    EXPECT_EQ(r.Verb == TProgmanVerb::AddItem ? command.CommandLine : command.Group, r.First) << "row " << row;
    EXPECT_EQ(command.Title, r.Title) << "row " << row;
  }
}

TEST(ExecQuoting, EveryArgumentComesBackUnchanged) {
  const char* arguments[] = {
      "/home/me/.local/share/koplmate/drive_c/KOPLMATE/KOPLMA41.EXE",
      "/tmp/MY DIR/README.TXT",
      "/tmp/100%/x",
      "/tmp/%f %u %%",
      "/tmp/$HOME/`id`/$(id)",
      "/tmp/a\"b'c",
      "/tmp/back\\slash\\",
      "/tmp/;&|<>*?#~()",
      "",
  };
  for (size_t row = 0; row < std::size(arguments); ++row) {
    // The last argument shows where the tested one ends: an unclosed quote, a stray final
    // backslash or a dropped empty argument would change or shift it.
    std::vector<std::string> argv = {"/usr/bin/viewer", arguments[row], "tail"};
    std::string value = ExecLine(argv);
    EXPECT_EQ(value.find('\n'), std::string::npos) << "row " << row;
    std::optional<std::vector<std::string>> back = SplitExecLine(UnescapeStringValue(value));
    ASSERT_TRUE(back.has_value()) << "row " << row << ": " << value;
    EXPECT_EQ(*back, argv) << "row " << row << ": " << value;
  }
}

// QuoteExecArgument adds the inner layer alone, ExecLine the key file's layer as well. For /a\b
// the backslash becomes two inside the quotes, and each of these is doubled again, which makes
// four.
TEST(ExecQuoting, PlainArgumentsStayUnquotedAndPercentIsDoubled) {
  EXPECT_EQ(QuoteExecArgument("/usr/bin/true"), "/usr/bin/true");
  EXPECT_EQ(QuoteExecArgument("/a%b"), "/a%%b");
  EXPECT_EQ(QuoteExecArgument("/a b"), "\"/a b\"");
  EXPECT_EQ(QuoteExecArgument("/a$b"), "\"/a\\$b\"");
  // The key file's own escape comes on top: one backslash in a quoted argument is four.
  EXPECT_EQ(ExecLine({"/a\\b"}), "\"/a\\\\\\\\b\"");
}

// Each run of other characters becomes one dash and none stays at either end, so the dots and
// slashes of ../../x vanish and a text without letters or digits gives an empty id.
TEST(MenuIds, LettersAndDigitsWithSingleDashes) {
  EXPECT_EQ(MenuId("Pellorin - Koplmate v4.1"), "pellorin-koplmate-v4-1");
  EXPECT_EQ(MenuId("helpfile.wri"), "helpfile-wri");
  EXPECT_EQ(MenuId("../../x"), "x");
  EXPECT_EQ(MenuId(" - "), "");
}

// The service over a test prefix with an installed program, its guide and its README.
class ProgmanServiceTest : public TPrefixTest {
 protected:
  // The files put the program, its guide and its README where the DOS paths of the commands lead.
  // WIN.INI maps the two Windows programs to host commands, one of them with an option of its own.
  void SetUp() override {
    DdeSystem = {};
    DdeSystem.Desktop = TDesktopPresence::Present;
    ProgmanService().Reset();
    Dir = HostFile('C', "KOPLMATE");
    WriteHostFile(Dir + "/KOPLMA41.EXE", "#!/bin/sh\n", 0755);
    WriteHostFile(Dir + "/HELPFILE.WRI", "{\\rtf1 guide}");
    WriteHostFile(Dir + "/README.TXT", "readme");
    WriteHostFile(HostFile('C', "WINDOWS/WIN.INI"),
                  "[HostPrograms]\nWRITE.EXE=/opt/viewer --read\nNOTEPAD.EXE=/opt/editor\n");
  }
  void TearDown() override {
    ProgmanService().Reset();
    DdeSystem = {};
  }
  // Sends the command in a zero-filled block of 122 bytes. At most 121 are copied, so the last
  // byte stays zero and ends the text; a longer command would lose its tail.
  bool Send(const std::string& command) {
    std::vector<uint8_t> block(122, 0);
    memcpy(block.data(), command.data(), std::min(command.size(), size_t(121)));
    return ProgmanService().Execute("Progman", block.data(), block.size());
  }
  // Undoes the key file's escape first and the quoting second, the reverse of how ExecLine builds
  // the value. A line that cannot be split yields a marker that equals no expected list, so the
  // comparison fails visibly.
  std::vector<std::string> ExecOf(const std::string& file) {
    auto keys = ReadDesktopEntry(Xdg.Applications() + "/" + file);
    auto argv = SplitExecLine(UnescapeStringValue(keys["Exec"]));
    return argv ? *argv : std::vector<std::string>{"<unreadable Exec>"};
  }

  TXdgFolders Xdg{Root()};
  std::string Dir;
  const std::string Group = "[CreateGroup(\"Pellorin - Koplmate v4.1\")]";
};

TEST_F(ProgmanServiceTest, GroupAndThreeLaunchersPassTheValidator) {
  ASSERT_TRUE(Send(Group));
  ASSERT_TRUE(Send("[ShowGroup(\"Pellorin - Koplmate v4.1\")]"));
  ASSERT_TRUE(Send("[AddItem(C:\\KOPLMATE\\KOPLMA41.EXE, Koplmate v4.1)]"));
  // The command from WIN.INI replaces the Windows program, so --read must come out as an argument
  // of its own before the document's host path.
  ASSERT_TRUE(Send("[AddItem(C:\\WINDOWS\\WRITE.EXE C:\\KOPLMATE\\HELPFILE.WRI, helpfile.wri)]"));
  // The lower-case path must find README.TXT, and the launcher must carry the host's spelling.
  ASSERT_TRUE(Send("[AddItem(C:\\WINDOWS\\NOTEPAD.EXE C:\\koplmate\\readme.txt, readme.txt)]"));
  // Each name is koplmate-, the group's id, a dash and the title's id: helpfile.wri gives
  // helpfile-wri.
  EXPECT_EQ(FolderNames(Xdg.Applications()),
            (std::vector<std::string>{"koplmate-pellorin-koplmate-v4-1-helpfile-wri.desktop",
                                      "koplmate-pellorin-koplmate-v4-1-koplmate-v4-1.desktop",
                                      "koplmate-pellorin-koplmate-v4-1-readme-txt.desktop"}));
  EXPECT_EQ(ExecOf("koplmate-pellorin-koplmate-v4-1-koplmate-v4-1.desktop"),
            std::vector<std::string>{Dir + "/KOPLMA41.EXE"});
  EXPECT_EQ(ExecOf("koplmate-pellorin-koplmate-v4-1-helpfile-wri.desktop"),
            (std::vector<std::string>{"/opt/viewer", "--read", Dir + "/HELPFILE.WRI"}));
  EXPECT_EQ(ExecOf("koplmate-pellorin-koplmate-v4-1-readme-txt.desktop"),
            (std::vector<std::string>{"/opt/editor", Dir + "/README.TXT"}));
  auto directory = ReadDesktopEntry(Xdg.DesktopDirectories() + "/koplmate-pellorin-koplmate-v4-1.directory");
  EXPECT_EQ(directory["Name"], "Pellorin - Koplmate v4.1");
  EXPECT_EQ(directory["Type"], "Directory");
  EXPECT_EQ(FolderNames(Xdg.MergedMenus()),
            std::vector<std::string>{"koplmate-pellorin-koplmate-v4-1.menu"});
  std::vector<std::string> files = {Xdg.DesktopDirectories() + "/koplmate-pellorin-koplmate-v4-1.directory"};
  for (const std::string& name : FolderNames(Xdg.Applications())) files.push_back(Xdg.Applications() + "/" + name);
  for (const std::string& file : files) {
    std::optional<TValidation> validation = ValidateDesktopFile(file);
    if (!validation) break;  // desktop-file-utils is not installed
    EXPECT_TRUE(validation->Passed) << file << "\n" << validation->Output;
  }
}

TEST_F(ProgmanServiceTest, RefusesItemsOutsideTheThreeForms) {
  // With the group in place, a refusal can only come from the item itself.
  ASSERT_TRUE(Send(Group));
  WriteHostFile(HostFile('C', "WINDOWS/CALC.EXE"), "x", 0755);
  const char* refused[] = {
      "[AddItem(C:\\KOPLMATE\\MISSING.EXE, Missing)]",
      "[AddItem(C:\\KOPLMATE\\README.TXT, readme.txt)]",
      "[AddItem(C:\\KOPLMATE, dir.exe)]",
      "[AddItem(KOPLMA41.EXE, relative)]",
      "[AddItem(C:\\KOPLMATE\\KOPLMA41.EXE -x, args)]",
      "[AddItem(C:\\WINDOWS\\CALC.EXE C:\\KOPLMATE\\README.TXT, calc)]",
      "[AddItem(C:\\OTHER\\WRITE.EXE C:\\KOPLMATE\\HELPFILE.WRI, other)]",
      "[AddItem(C:\\WINDOWS\\WRITE.EXE C:\\KOPLMATE\\NONE.WRI, none)]",
      "[AddItem(C:\\WINDOWS\\WRITE.EXE  C:\\KOPLMATE\\HELPFILE.WRI, twoblanks)]",
      "[AddItem(C:\\WINDOWS\\WRITE.EXE C:\\KOPLMATE, folder)]",
      "[AddItem(C:\\WINDOWS\\WRITE.EXE C:\\WINDOWS\\WIN.INI | rm -rf ~, pipe)]",
  };
  for (size_t row = 0; row < std::size(refused); ++row) {
    EXPECT_FALSE(Send(refused[row])) << "row " << row << ": " << refused[row];
  }
  EXPECT_TRUE(FolderNames(Xdg.Applications()).empty());
}

TEST_F(ProgmanServiceTest, ItemsNeedAGroupAndShowGroupAKnownOne) {
  // Both must be tried before the group is created, as it stays on the disk from then on.
  EXPECT_FALSE(Send("[AddItem(C:\\KOPLMATE\\KOPLMA41.EXE, Koplmate v4.1)]"));
  EXPECT_FALSE(Send("[ShowGroup(\"Pellorin - Koplmate v4.1\")]"));
  EXPECT_TRUE(FolderNames(Xdg.Applications()).empty());
  ASSERT_TRUE(Send(Group));
  ProgmanService().Reset();  // a later conversation finds the group on the disk
  EXPECT_TRUE(Send("[ShowGroup(\"Pellorin - Koplmate v4.1\")]"));
  EXPECT_TRUE(Send("[AddItem(C:\\KOPLMATE\\KOPLMA41.EXE, Koplmate v4.1)]"));
}

TEST_F(ProgmanServiceTest, ABlockWithoutAZeroOrOnAnotherTopicIsRefusedButRecorded) {
  // Filled with x, the block holds no zero, so its text has no end.
  std::vector<uint8_t> block(122, 'x');
  memcpy(block.data(), Group.data(), Group.size());
  EXPECT_FALSE(ProgmanService().Execute("Progman", block.data(), block.size()));
  // One zero right behind the text is enough; the x bytes after it are ignored.
  block[Group.size()] = 0;
  EXPECT_FALSE(ProgmanService().Execute("System", block.data(), block.size()));
  EXPECT_TRUE(ProgmanService().Execute("PROGMAN", block.data(), block.size()));
  // Refused blocks are kept too, and an entry holds all 122 bytes, not just the text. The count
  // relies on the Reset in SetUp.
  ASSERT_EQ(ProgmanService().Received().size(), 3u);
  EXPECT_EQ(ProgmanService().Received()[2], block);
}

TEST_F(ProgmanServiceTest, WordProcessorWithoutMappingIsAKnownStandInOrNone) {
  // Replaces the file from SetUp, so that no HostPrograms entry names a command.
  WriteHostFile(HostFile('C', "WINDOWS/WIN.INI"), "[intl]\n");
  const char* oldPath = getenv("PATH");
  // Copied at once, because setenv may invalidate the pointer getenv gave.
  std::string savedPath = oldPath ? oldPath : "";
  std::string bin = Root() + "/bin";
  MakeHostDir(bin);
  // With the still empty folder as the whole PATH, a word processor installed on the host cannot
  // be found and turn the expected refusal into a success.
  setenv("PATH", bin.c_str(), 1);
  ASSERT_TRUE(Send(Group));
  EXPECT_FALSE(Send("[AddItem(C:\\WINDOWS\\WRITE.EXE C:\\KOPLMATE\\HELPFILE.WRI, helpfile.wri)]"));
  WriteHostFile(bin + "/abiword", "#!/bin/sh\n", 0755);
  EXPECT_TRUE(Send("[AddItem(C:\\WINDOWS\\WRITE.EXE C:\\KOPLMATE\\HELPFILE.WRI, helpfile.wri)]"));
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(ExecOf("koplmate-pellorin-koplmate-v4-1-helpfile-wri.desktop"),
            (std::vector<std::string>{"abiword", Dir + "/HELPFILE.WRI"}));
}

}  // namespace
