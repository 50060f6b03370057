// The Progman service: strict command forms, Exec quoting read back by the Desktop Entry
// rules, and the menu group it writes into private XDG folders.
#include "platform/ddeml/progman.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QColor>
#include <QImage>

#include "ddeml/ddeml.h"
#include "platform/ddeml/menufiles.h"
#include "platform/ddeml/programicons.h"
#include "tests/platform/ddeml/desktoptestkit.h"
#include "tests/support/files/testprefix.h"
#include "tests/support/host/host.h"

namespace {

struct TParseRow {
  const char* Text;
  bool Accepted;
  TProgmanVerb Verb;
  const char* First;   // group, or command line
  const char* Title;
};

// The accepted rows fix where a command is divided: "C:\A, B\KOPLMA41.EXE, Koplmate v4.1" splits
// at its last comma, and a ")]" inside the path does not end the command. The refused rows each
// break one rule, such as a verb in the wrong case, a blank behind the bracket, a second command,
// a missing title, a cut-off end or a tab in the title.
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

TEST(DdemlParseProgmanCommand, TakesTheThreeFormsAndNothingElse) {
  for (size_t row = 0; row < std::size(ParseRows); ++row) {
    const TParseRow& r = ParseRows[row];
    TProgmanCommand command;
    bool accepted = ParseProgmanCommand(r.Text, command);
    // The parsed fields are compared for accepted rows only, so a wrong verdict stops the test
    // here instead of leading to comparisons of fields that mean nothing.
    ASSERT_EQ(accepted, r.Accepted) << "row " << row << ": " << r.Text;
    if (!accepted) continue;
    EXPECT_EQ(command.Verb, r.Verb) << "row " << row;
    // AddItem carries a command line and the other two verbs a group name, so the First column is
    // checked against a different field depending on the verb.
    EXPECT_EQ(r.Verb == TProgmanVerb::AddItem ? command.CommandLine : command.Group, r.First) << "row " << row;
    EXPECT_EQ(command.Title, r.Title) << "row " << row;
  }
}

// ExecLine quotes for the Exec rules and then escapes for the key file, so reading back undoes the
// two layers in reverse: UnescapeStringValue first, then SplitExecLine. The fixed arguments on
// either side reveal one that splits in two or swallows its neighbour.
TEST(DdemlExecQuoting, EveryArgumentComesBackUnchanged) {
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
    std::vector<std::string> argv = {"/usr/bin/viewer", arguments[row], "tail"};
    std::string value = ExecLine(argv);
    // A raw line break would end the key in the file and cut the command short.
    EXPECT_EQ(value.find('\n'), std::string::npos) << "row " << row;
    std::optional<std::vector<std::string>> back = SplitExecLine(UnescapeStringValue(value));
    ASSERT_TRUE(back.has_value()) << "row " << row << ": " << value;
    EXPECT_EQ(*back, argv) << "row " << row << ": " << value;
  }
}

TEST(DdemlExecQuoting, PlainArgumentsStayUnquotedAndPercentIsDoubled) {
  EXPECT_EQ(QuoteExecArgument("/usr/bin/true"), "/usr/bin/true");
  // A percent sign is doubled but needs no quotes, whereas the blank below needs quotes and the
  // dollar sign needs quotes and a backslash.
  EXPECT_EQ(QuoteExecArgument("/a%b"), "/a%%b");
  EXPECT_EQ(QuoteExecArgument("/a b"), "\"/a b\"");
  EXPECT_EQ(QuoteExecArgument("/a$b"), "\"/a\\$b\"");
  // The key file's own escape comes on top: one backslash in a quoted argument is four.
  EXPECT_EQ(ExecLine({"/a\\b"}), "\"/a\\\\\\\\b\"");
}

TEST(DdemlMenuIds, LettersAndDigitsWithSingleDashes) {
  // A run of other characters becomes one dash: the blank, dash and blank after "Pellorin" give a
  // single "-", and the dot in "v4.1" gives another. Letters are lowered.
  EXPECT_EQ(MenuId("Pellorin - Koplmate v4.1"), "pellorin-koplmate-v4-1");
  EXPECT_EQ(MenuId("helpfile.wri"), "helpfile-wri");
  // Separators at the start are dropped, so a title with "../" cannot lead out of the menu folder
  // once it is part of a file name. A text without letters or digits gives an empty id.
  EXPECT_EQ(MenuId("../../x"), "x");
  EXPECT_EQ(MenuId(" - "), "");
}

// The service over a test prefix with an installed program, its guide and its README.
class DdemlProgmanServiceTest : public TPrefixTest {
 protected:
  void SetUp() override {
    DdeSystem = {};
    DdeSystem.Desktop = TDesktopPresence::Present;
    // ProgmanService gives one shared object, so the group and the received blocks of an earlier
    // test have to be cleared.
    ProgmanService().Reset();
    Dir = HostFile('C', "KOPLMATE");
    // A shell script stands in for the program: it is executable but has no icon section, so
    // launchers made from it name no icon. Tests about icons overwrite it with the real program.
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
  bool Send(const std::string& command) {
    std::vector<uint8_t> block(122, 0);
    // At most 121 bytes are copied into the zeroed block of 122, so a zero always ends the text.
    // The service refuses a block without one.
    memcpy(block.data(), command.data(), std::min(command.size(), size_t(121)));
    return ProgmanService().Execute("Progman", block.data(), block.size());
  }
  // A launcher that is missing gives an empty list, since its Exec value reads as empty. One whose
  // Exec line breaks the rules gives the marker text, so the two failures look different in a
  // test's output.
  std::vector<std::string> ExecOf(const std::string& file) {
    auto keys = ReadDesktopEntry(Xdg.Applications() + "/" + file);
    auto argv = SplitExecLine(UnescapeStringValue(keys["Exec"]));
    return argv ? *argv : std::vector<std::string>{"<unreadable Exec>"};
  }

  bool SendTheThreeItems() {
    // The chain stops at the first item refused, so later launchers are not written. The group
    // must have been created before this is called.
    return Send("[AddItem(C:\\KOPLMATE\\KOPLMA41.EXE, Koplmate v4.1)]") &&
           Send("[AddItem(C:\\WINDOWS\\WRITE.EXE C:\\KOPLMATE\\HELPFILE.WRI, helpfile.wri)]") &&
           Send("[AddItem(C:\\WINDOWS\\NOTEPAD.EXE C:\\KOPLMATE\\README.TXT, readme.txt)]");
  }
  std::map<std::string, std::string> Entry(const std::string& file) {
    return ReadDesktopEntry(Xdg.Applications() + "/" + file);
  }

  // Built with the fixture, so the XDG variables lead to private folders before any command is
  // sent, and they are restored after TearDown.
  TXdgFolders Xdg{Root()};
  std::string Dir;
  const std::string Group = "[CreateGroup(\"Pellorin - Koplmate v4.1\")]";
};

// Puts PATH to one folder for its lifetime.
class TPathOf {
 public:
  // PATH comes back at the end of the enclosing scope, also when an ASSERT leaves the test early.
  explicit TPathOf(const std::string& folder) {
    const char* path = getenv("PATH");
    Saved = path ? path : "";
    setenv("PATH", folder.c_str(), 1);
  }
  ~TPathOf() { setenv("PATH", Saved.c_str(), 1); }

 private:
  std::string Saved;
};

TEST_F(DdemlProgmanServiceTest, GroupAndThreeLaunchersPassTheValidator) {
  ASSERT_TRUE(Send(Group));
  ASSERT_TRUE(Send("[ShowGroup(\"Pellorin - Koplmate v4.1\")]"));
  ASSERT_TRUE(Send("[AddItem(C:\\KOPLMATE\\KOPLMA41.EXE, Koplmate v4.1)]"));
  ASSERT_TRUE(Send("[AddItem(C:\\WINDOWS\\WRITE.EXE C:\\KOPLMATE\\HELPFILE.WRI, helpfile.wri)]"));
  // The document's path is given in lower case on purpose; the launcher must still name the file
  // as it is spelled on the host, README.TXT.
  ASSERT_TRUE(Send("[AddItem(C:\\WINDOWS\\NOTEPAD.EXE C:\\koplmate\\readme.txt, readme.txt)]"));
  // Names are built as "koplmate-", the group's id, a dash and the title's id: "helpfile.wri"
  // becomes "helpfile-wri" behind "koplmate-pellorin-koplmate-v4-1-". The list is sorted, so it
  // does not follow the order of the commands.
  EXPECT_EQ(FolderNames(Xdg.Applications()),
            (std::vector<std::string>{"koplmate-pellorin-koplmate-v4-1-helpfile-wri.desktop",
                                      "koplmate-pellorin-koplmate-v4-1-koplmate-v4-1.desktop",
                                      "koplmate-pellorin-koplmate-v4-1-readme-txt.desktop"}));
  // The program's launcher sets the prefix through env because the program has to find it when
  // started from a menu. The document launchers run a host viewer and carry no prefix.
  EXPECT_EQ(ExecOf("koplmate-pellorin-koplmate-v4-1-koplmate-v4-1.desktop"),
            (std::vector<std::string>{"env", "KOPLMATE_PREFIX=" + Prefix(), Dir + "/KOPLMA41.EXE"}));
  EXPECT_EQ(ExecOf("koplmate-pellorin-koplmate-v4-1-helpfile-wri.desktop"),
            (std::vector<std::string>{"/opt/viewer", "--read", Dir + "/HELPFILE.WRI"}));
  EXPECT_EQ(ExecOf("koplmate-pellorin-koplmate-v4-1-readme-txt.desktop"),
            (std::vector<std::string>{"/opt/editor", Dir + "/README.TXT"}));
  auto directory = ReadDesktopEntry(Xdg.DesktopDirectories() + "/koplmate-pellorin-koplmate-v4-1.directory");
  EXPECT_EQ(directory["Name"], "Pellorin - Koplmate v4.1");
  EXPECT_EQ(directory["Type"], "Directory");
  // A program file without an icon section gives no icon to name, here or in the group.
  EXPECT_EQ(directory.count("Icon"), 0u);
  auto program = ReadDesktopEntry(Xdg.Applications() + "/koplmate-pellorin-koplmate-v4-1-koplmate-v4-1.desktop");
  EXPECT_EQ(program.count("Icon"), 0u);
  EXPECT_EQ(program["Comment"], Dir + "/KOPLMA41.EXE");
  // The group's id is repeated in a category of its own, apart from the common ones, which ties
  // the launcher to its group.
  EXPECT_EQ(program["Categories"], "Utility;X-GNOME-Utilities;X-Koplmate-Group-pellorin-koplmate-v4-1;");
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

TEST_F(DdemlProgmanServiceTest, RefusesItemsOutsideTheThreeForms) {
  ASSERT_TRUE(Send(Group));
  // CALC.EXE really exists in the Windows directory, so its row is refused for being neither
  // WRITE.EXE nor NOTEPAD.EXE and not for a missing file.
  WriteHostFile(HostFile('C', "WINDOWS/CALC.EXE"), "x", 0755);
  // Each row departs from a valid item in one way: README.TXT exists but is no program,
  // C:\KOPLMATE is a folder whatever its title says, WRITE.EXE counts in the Windows directory and
  // not in C:\OTHER, and two blanks before the document are one too many.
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
  // A refused item must leave nothing behind, not even a launcher without a usable command.
  EXPECT_TRUE(FolderNames(Xdg.Applications()).empty());
}

TEST_F(DdemlProgmanServiceTest, ItemsNeedAGroupAndShowGroupAKnownOne) {
  // The group has not been created yet, so both commands are refused although the program exists
  // and their form is right.
  EXPECT_FALSE(Send("[AddItem(C:\\KOPLMATE\\KOPLMA41.EXE, Koplmate v4.1)]"));
  EXPECT_FALSE(Send("[ShowGroup(\"Pellorin - Koplmate v4.1\")]"));
  EXPECT_TRUE(FolderNames(Xdg.Applications()).empty());
  ASSERT_TRUE(Send(Group));
  ProgmanService().Reset();  // a later conversation finds the group on the disk
  // Reset cleared the service's memory but not its files, so ShowGroup has to recognise the group
  // from those, and the AddItem below must then work without a new CreateGroup.
  EXPECT_TRUE(Send("[ShowGroup(\"Pellorin - Koplmate v4.1\")]"));
  EXPECT_TRUE(Send("[AddItem(C:\\KOPLMATE\\KOPLMA41.EXE, Koplmate v4.1)]"));
}

TEST_F(DdemlProgmanServiceTest, ABlockWithoutAZeroOrOnAnotherTopicIsRefusedButRecorded) {
  // Filled with 'x', the block holds no zero at all. Putting one right behind the command makes
  // the same bytes valid, and the 'x' bytes after it are ignored.
  std::vector<uint8_t> block(122, 'x');
  memcpy(block.data(), Group.data(), Group.size());
  EXPECT_FALSE(ProgmanService().Execute("Progman", block.data(), block.size()));
  block[Group.size()] = 0;
  EXPECT_FALSE(ProgmanService().Execute("System", block.data(), block.size()));
  EXPECT_TRUE(ProgmanService().Execute("PROGMAN", block.data(), block.size()));
  // Refused blocks are recorded too, so there are three. The last is compared over all 122 bytes,
  // including those behind the zero.
  ASSERT_EQ(ProgmanService().Received().size(), 3u);
  EXPECT_EQ(ProgmanService().Received()[2], block);
}

TEST_F(DdemlProgmanServiceTest, WordProcessorWithoutMappingIsAKnownStandInOrNone) {
  // Overwrites the mapping from SetUp, so the viewer has to be searched on PATH.
  WriteHostFile(HostFile('C', "WINDOWS/WIN.INI"), "[intl]\n");
  const char* oldPath = getenv("PATH");
  std::string savedPath = oldPath ? oldPath : "";
  std::string bin = Root() + "/bin";
  MakeHostDir(bin);
  // PATH leads to an empty folder alone, which keeps programs installed on the host from being
  // found.
  setenv("PATH", bin.c_str(), 1);
  ASSERT_TRUE(Send(Group));
  EXPECT_FALSE(Send("[AddItem(C:\\WINDOWS\\WRITE.EXE C:\\KOPLMATE\\HELPFILE.WRI, helpfile.wri)]"));
  WriteHostFile(bin + "/abiword", "#!/bin/sh\n", 0755);
  // The same command was refused a moment ago, so the search must be made anew for each item and
  // not remembered from the first failure.
  EXPECT_TRUE(Send("[AddItem(C:\\WINDOWS\\WRITE.EXE C:\\KOPLMATE\\HELPFILE.WRI, helpfile.wri)]"));
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(ExecOf("koplmate-pellorin-koplmate-v4-1-helpfile-wri.desktop"),
            (std::vector<std::string>{"abiword", Dir + "/HELPFILE.WRI"}));
}

struct TStandInRow {
  const char* Program;            // WRITE.EXE or NOTEPAD.EXE
  const char* Mapping;            // WIN.INI [HostPrograms] value, or nullptr
  std::vector<std::string> OnPath;
  std::vector<std::string> Expected;  // before the document; empty: no launcher
};

TEST_F(DdemlProgmanServiceTest, DocumentsOpenWithTheMappingElseTheDesktopsDefaultElseAKnownProgram) {
  // The rows fix the order of choice: a WIN.INI mapping wins even with xdg-open on PATH, xdg-open
  // wins over a known program, and gedit alone is started with --wait. With none of them the item
  // is refused.
  const TStandInRow rows[] = {
      {"WRITE.EXE", nullptr, {"abiword", "xdg-open"}, {"xdg-open"}},
      {"NOTEPAD.EXE", nullptr, {"gedit", "xdg-open"}, {"xdg-open"}},
      {"NOTEPAD.EXE", nullptr, {"xdg-open"}, {"xdg-open"}},
      {"NOTEPAD.EXE", nullptr, {"gedit"}, {"gedit", "--wait"}},
      {"WRITE.EXE", "/opt/viewer --read", {"xdg-open"}, {"/opt/viewer", "--read"}},
      {"NOTEPAD.EXE", nullptr, {}, {}},
  };
  for (size_t row = 0; row < std::size(rows); ++row) {
    const TStandInRow& r = rows[row];
    // A folder for each row keeps the programs of earlier rows off PATH; the last row relies on
    // this to find none.
    std::string bin = Root() + "/bin" + std::to_string(row);
    MakeHostDir(bin);
    for (const std::string& program : r.OnPath) WriteHostFile(bin + "/" + program, "#!/bin/sh\n", 0755);
    std::string ini = "[HostPrograms]\n";
    if (r.Mapping) ini += std::string(r.Program) + "=" + r.Mapping + "\n";
    WriteHostFile(HostFile('C', "WINDOWS/WIN.INI"), ini);
    TPathOf path(bin);
    // Creating the group again also removes the launcher made by the row before. Without that the
    // last row would not find the folder empty.
    ASSERT_TRUE(Send(Group)) << "row " << row;
    bool write = std::string(r.Program) == "WRITE.EXE";
    std::string item = write ? "[AddItem(C:\\WINDOWS\\WRITE.EXE C:\\KOPLMATE\\HELPFILE.WRI, doc)]"
                             : "[AddItem(C:\\WINDOWS\\NOTEPAD.EXE C:\\KOPLMATE\\README.TXT, doc)]";
    EXPECT_EQ(Send(item), !r.Expected.empty()) << "row " << row;
    if (r.Expected.empty()) {
      EXPECT_TRUE(FolderNames(Xdg.Applications()).empty()) << "row " << row;
      continue;
    }
    std::vector<std::string> argv = r.Expected;
    // The document follows the viewer's own arguments, so "/opt/viewer --read" becomes three
    // arguments with the path last.
    argv.push_back(Dir + (write ? "/HELPFILE.WRI" : "/README.TXT"));
    EXPECT_EQ(ExecOf("koplmate-pellorin-koplmate-v4-1-doc.desktop"), argv) << "row " << row;
  }
}

// The launcher of a real program file: KOPLMA41 as the build made it.
TEST_F(DdemlProgmanServiceTest, LaunchersAndTheGroupNameTheProgramsOwnIconInstalledInEverySize) {
  std::optional<std::string> program = ReadHostFile(KOPLMATE_PROGRAM);
  ASSERT_TRUE(program);
  // Replaces the script from SetUp before the group is created, because the group takes its icon
  // from the program too.
  WriteHostFile(Dir + "/KOPLMA41.EXE", *program, 0755);
  ASSERT_TRUE(Send(Group));
  ASSERT_TRUE(SendTheThreeItems());

  const std::string groupIcon = "koplmate-pellorin-koplmate-v4-1";
  const std::string programIcon = "koplmate-pellorin-koplmate-v4-1-koplmate-v4-1";
  auto directory = ReadDesktopEntry(Xdg.DesktopDirectories() + "/koplmate-pellorin-koplmate-v4-1.directory");
  EXPECT_EQ(directory["Icon"], groupIcon);
  EXPECT_EQ(Entry("koplmate-pellorin-koplmate-v4-1-koplmate-v4-1.desktop")["Icon"], programIcon);
  // Documents bring no icon of their own, so their launchers share the group's.
  EXPECT_EQ(Entry("koplmate-pellorin-koplmate-v4-1-helpfile-wri.desktop")["Icon"], groupIcon);
  EXPECT_EQ(Entry("koplmate-pellorin-koplmate-v4-1-readme-txt.desktop")["Icon"], groupIcon);

  // The drawing is the program's KOPLMATE icon, pixel for pixel at its own size.
  QImage drawn(KOPLMATE_PROGRAM_ICON);
  ASSERT_FALSE(drawn.isNull());
  // Both images are brought to one format before their pixels are compared, so the way each file
  // stores its colours does not matter.
  drawn = drawn.convertToFormat(QImage::Format_ARGB32);
  for (const std::string& name : {groupIcon, programIcon}) {
    for (int size : {16, 24, 32, 48, 64}) {
      std::string path = Xdg.DataHome + "/icons/hicolor/" + std::to_string(size) + "x" +
                         std::to_string(size) + "/apps/" + name + ".png";
      QImage icon(QString::fromStdString(path), "PNG");
      ASSERT_FALSE(icon.isNull()) << path;
      EXPECT_EQ(icon.size(), QSize(size, size)) << path;
      // Only the 32 by 32 image can be compared with the drawing dot for dot. The other sizes are
      // checked for being readable and having the right dimensions.
      if (size != 32) continue;
      icon = icon.convertToFormat(QImage::Format_ARGB32);
      for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
          // ASSERT stops at the first difference; otherwise one wrong image could report up to
          // 1024 failures.
          ASSERT_EQ(icon.pixel(x, y), drawn.pixel(x, y)) << path << " at " << x << "," << y;
        }
      }
    }
  }
  std::vector<std::string> files = {Xdg.DesktopDirectories() + "/koplmate-pellorin-koplmate-v4-1.directory"};
  for (const std::string& name : FolderNames(Xdg.Applications())) files.push_back(Xdg.Applications() + "/" + name);
  for (const std::string& file : files) {
    std::optional<TValidation> validation = ValidateDesktopFile(file);
    if (!validation) break;  // desktop-file-utils is not installed
    EXPECT_TRUE(validation->Passed) << file << "\n" << validation->Output;
  }
}

TEST(DdemlProgramIcons, FilesWithoutAWholeIconSectionGiveNone) {
  std::string image;
  EXPECT_TRUE(ReadFirstProgramIcon(KOPLMATE_PROGRAM, image));
  EXPECT_EQ(image.substr(0, 9), "/* XPM */");
  std::optional<std::string> program;
  {
    std::ifstream file(KOPLMATE_PROGRAM, std::ios::binary);
    program = std::string(std::istreambuf_iterator<char>(file), {});
  }
  // Makes sure that the cuts below really shorten the file: 64 bytes and half of the program are
  // then both less than the whole.
  ASSERT_GT(program->size(), 4096u);
  // mkdtemp writes the final name into its argument, so this has to be an array and not a pointer
  // to a literal.
  char folder[] = "/tmp/programicons-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // The last row keeps the whole program and changes one byte of its signature, from ELF to ELG.
  // Its literal is in two parts because the E would otherwise be read as a further digit of the
  // hex escape.
  const std::pair<const char*, std::string> rows[] = {
      {"script", "#!/bin/sh\nexit 0\n"},
      {"empty", ""},
      {"header only", program->substr(0, 64)},
      {"cut before the sections", program->substr(0, program->size() / 2)},
      {"not ELF", "\x7f" "ELG" + program->substr(4)},
  };
  for (const auto& [what, content] : rows) {
    std::string path = std::string(folder) + "/program";
    // The stream is a temporary that closes at the end of this statement, so the content is on the
    // disk before the file is read.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    // A failed read must leave the caller's string alone, and an empty start value could not show
    // whether it was cleared.
    std::string found = "untouched";
    EXPECT_FALSE(ReadFirstProgramIcon(path, found)) << what;
    EXPECT_EQ(found, "untouched") << what;
  }
  EXPECT_FALSE(ReadFirstProgramIcon(std::string(folder) + "/missing", image));
  std::filesystem::remove_all(folder);
}

TEST_F(DdemlProgmanServiceTest, CreatingTheGroupAgainReplacesItsLaunchersAndLeavesEveryOtherFile) {
  std::optional<std::string> program = ReadHostFile(KOPLMATE_PROGRAM);
  ASSERT_TRUE(program);
  WriteHostFile(Dir + "/KOPLMA41.EXE", *program, 0755);
  WriteHostFile(Dir + "/OLD.EXE", *program, 0755);
  ASSERT_TRUE(Send(Group));
  ASSERT_TRUE(SendTheThreeItems());
  // This fourth launcher is not part of the second installation below, so it and its icons can
  // disappear only through the new CreateGroup.
  ASSERT_TRUE(Send("[AddItem(C:\\KOPLMATE\\OLD.EXE, Old tool)]"));
  ASSERT_EQ(FolderNames(Xdg.Applications()).size(), 4u);
  const std::string oldIcon = "koplmate-pellorin-koplmate-v4-1-old-tool";
  // The icons must be there now, or their absence at the end would prove nothing.
  for (int size : IconSizes) ASSERT_TRUE(HostExists(IconPath(oldIcon, size))) << size;
  // Files the service did not write, one named like the group's own, and a launcher of a
  // group whose id is the start of this one's.
  std::string foreign = Xdg.Applications() + "/koplmate-pellorin-koplmate-v4-1-mine.desktop";
  // The name fits the group, but the X-Koplmate-Group key that the next file has is missing.
  // Deleting by name alone would take this file as well.
  WriteHostFile(foreign, "[Desktop Entry]\nType=Application\nName=Mine\nExec=/bin/true\n");
  std::string other = Xdg.Applications() + "/koplmate-pellorin-helpfile-wri.desktop";
  // The id "pellorin" is also the start of "pellorin-koplmate-v4-1". The file belongs to the
  // shorter group, so creating the longer one again must leave it.
  WriteHostFile(other, "[Desktop Entry]\nX-Koplmate-Group=pellorin\n");
  std::string foreignIcon = Xdg.DataHome + "/icons/hicolor/32x32/apps/koplmate-pellorin-koplmate-v4-1-mine.png";
  WriteHostFile(foreignIcon, "png");

  // The next installation has no program for documents: only the program's launcher is made.
  WriteHostFile(HostFile('C', "WINDOWS/WIN.INI"), "[intl]\n");
  std::string bin = Root() + "/emptybin";
  MakeHostDir(bin);
  // PATH stays on the empty folder until the test ends, so no viewer is found for the document
  // below.
  TPathOf path(bin);
  ASSERT_TRUE(Send(Group));
  EXPECT_TRUE(Send("[AddItem(C:\\KOPLMATE\\KOPLMA41.EXE, Koplmate v4.1)]"));
  EXPECT_FALSE(Send("[AddItem(C:\\WINDOWS\\WRITE.EXE C:\\KOPLMATE\\HELPFILE.WRI, helpfile.wri)]"));
  // The old launchers for both documents and for the old tool are gone, and the program's has been
  // made anew. The two files planted above are untouched.
  EXPECT_EQ(FolderNames(Xdg.Applications()),
            (std::vector<std::string>{"koplmate-pellorin-helpfile-wri.desktop",
                                      "koplmate-pellorin-koplmate-v4-1-koplmate-v4-1.desktop",
                                      "koplmate-pellorin-koplmate-v4-1-mine.desktop"}));
  EXPECT_TRUE(HostExists(foreignIcon));
  for (int size : IconSizes) EXPECT_FALSE(HostExists(IconPath(oldIcon, size))) << size;
  EXPECT_TRUE(HostExists(Xdg.DataHome + "/icons/hicolor/32x32/apps/koplmate-pellorin-koplmate-v4-1-koplmate-v4-1.png"));
  EXPECT_EQ(ReadDesktopEntry(Xdg.DesktopDirectories() + "/koplmate-pellorin-koplmate-v4-1.directory")["Icon"],
            "koplmate-pellorin-koplmate-v4-1");
  // The other group made again removes its own launcher and nothing of this one's.
  ASSERT_TRUE(Send("[CreateGroup(\"Pellorin\")]"));
  // Both remaining names begin with "koplmate-pellorin-" too, so the shorter group must not claim
  // them by that beginning.
  EXPECT_EQ(FolderNames(Xdg.Applications()),
            (std::vector<std::string>{"koplmate-pellorin-koplmate-v4-1-koplmate-v4-1.desktop",
                                      "koplmate-pellorin-koplmate-v4-1-mine.desktop"}));
}

// Launchers started the way GLib-based desktops start them, on paths that need every rule
// of the Exec line: the program and the document below a folder whose name holds %, blanks,
// quotes, a backslash and $, and a prefix of the same kind. The program and xdg-open are
// stand-ins that write down their arguments and the prefix they were given.
TEST_F(DdemlProgmanServiceTest, GioLaunchGivesTheProgramAndTheDocumentTheirPathsAndThePrefix) {
  std::string gio = OnPath("gio");
  if (gio.empty()) GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
  // Each part is a trap for one layer: "%f" is a field code in an Exec line, "$x" a shell
  // variable, the quotes could end an argument early, and "\s" would turn into a blank if the key
  // file's escape were forgotten.
  const std::string awkward = "we%ird $x %f 'q\" b\\s";
  std::string folder = Root() + "/" + awkward;
  MakeHostDir(folder);
  // Mapped as a drive, the folder is reached by plain DOS paths such as D:\APP\REC.EXE, so the
  // difficult characters appear only in the host paths written to the launcher.
  MapDrive('D', folder);
  std::string record = Root() + "/record";
  // The script writes its own path and its arguments one to a line, then the prefix. It fills a
  // second file and renames it at the end, so the waiting loop below cannot read half a record.
  const std::string recorder =
      "#!/bin/sh\n"
      "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"$RECORD.new\"\n"
      "printf 'KOPLMATE_PREFIX=%s\\n' \"$KOPLMATE_PREFIX\" >> \"$RECORD.new\"\n"
      "mv \"$RECORD.new\" \"$RECORD\"\n";
  WriteHostFile(folder + "/APP/REC.EXE", recorder, 0755);
  WriteHostFile(folder + "/DOCS/README.TXT", "readme");
  std::string bin = Root() + "/bin";
  WriteHostFile(bin + "/xdg-open", recorder, 0755);
  WriteHostFile(HostFile('C', "WINDOWS/WIN.INI"), "[intl]\n");
  std::string prefixLink = Root() + "/pre%fix $p 'a\" \\b";
  // The link gives the same prefix an awkward name, so its files are still found while the
  // launcher has to quote that name.
  ASSERT_EQ(symlink(Prefix().c_str(), prefixLink.c_str()), 0);
  std::string realPrefix = Prefix();
  // Must be set before the items are sent, since the program's launcher stores the prefix as it is
  // at that moment.
  setenv("KOPLMATE_PREFIX", prefixLink.c_str(), 1);
  {
    TPathOf path(bin + ":/usr/bin:/bin");
    ASSERT_TRUE(Send(Group));
    ASSERT_TRUE(Send("[AddItem(D:\\APP\\REC.EXE, Recorder)]"));
    ASSERT_TRUE(Send("[AddItem(C:\\WINDOWS\\NOTEPAD.EXE D:\\DOCS\\README.TXT, readme.txt)]"));
  }
  // With the real prefix back, the two launchers differ: the program's must still bring the link's
  // path from its Exec line, while the document's viewer just inherits this value.
  setenv("KOPLMATE_PREFIX", realPrefix.c_str(), 1);

  struct TLaunchRow {
    const char* Launcher;
    std::vector<std::string> Expected;
  };
  const TLaunchRow rows[] = {
      {"koplmate-pellorin-koplmate-v4-1-recorder.desktop",
       {folder + "/APP/REC.EXE", "KOPLMATE_PREFIX=" + prefixLink}},
      {"koplmate-pellorin-koplmate-v4-1-readme-txt.desktop",
       {bin + "/xdg-open", folder + "/DOCS/README.TXT", "KOPLMATE_PREFIX=" + realPrefix}},
  };
  for (size_t row = 0; row < std::size(rows); ++row) {
    std::string launcher = Xdg.Applications() + "/" + rows[row].Launcher;
    if (std::optional<TValidation> validation = ValidateDesktopFile(launcher)) {
      EXPECT_TRUE(validation->Passed) << "row " << row << "\n" << validation->Output;
    }
    // Takes away the record of the row before, which would otherwise end the wait at once and be
    // compared with the wrong row.
    unlink(record.c_str());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Set in the child alone, so neither RECORD nor this PATH reaches the test process or later
      // tests.
      setenv("RECORD", record.c_str(), 1);
      setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
      execl(gio.c_str(), "gio", "launch", launcher.c_str(), static_cast<char*>(nullptr));
      // Reached only if gio could not be started. _exit leaves without running the test program's
      // own cleanup in the child, and 127 fails the status check below.
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "row " << row;
    // gio may return before the program it launched has finished, so the record is awaited for up
    // to 200 times 25 ms, which is 5 seconds.
    for (int i = 0; i < 200 && !HostExists(record); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::optional<std::string> written = ReadHostFile(record);
    ASSERT_TRUE(written) << "row " << row << ": nothing was started";
    std::vector<std::string> lines;
    std::stringstream stream(*written);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    EXPECT_EQ(lines, rows[row].Expected) << "row " << row;
  }
}

// The viewer a launcher starts is WIN.INI's host command as the file holds it: a folder
// name in UTF-8, not the Windows-1252 text the programs read.
TEST_F(DdemlProgmanServiceTest, LauncherTakesTheMappedCommandAsTheFileHoldsIt) {
  // The two escaped bytes are one letter in UTF-8. The literal is divided behind them because the
  // c of "cher" would otherwise count as another hex digit.
  const std::string viewer = "/opt/B\xC3\xBC" "cher/viewer";
  WriteHostFile(HostFile('C', "WINDOWS/WIN.INI"), "[HostPrograms]\nWRITE.EXE=" + viewer + "\n");
  ASSERT_TRUE(Send(Group));
  ASSERT_TRUE(Send("[AddItem(C:\\WINDOWS\\WRITE.EXE C:\\KOPLMATE\\HELPFILE.WRI, helpfile.wri)]"));
  // Converting the command to or from Windows-1252 would change those two bytes, and the launcher
  // would name a folder that is not the one in WIN.INI.
  EXPECT_EQ(ExecOf("koplmate-pellorin-koplmate-v4-1-helpfile-wri.desktop"),
            (std::vector<std::string>{viewer, Dir + "/HELPFILE.WRI"}));
}

}  // namespace
