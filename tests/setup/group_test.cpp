// The Program Manager group: No, the DDE failures, long and awkward target names, the
// callback and the release of the conversation.
#include <gtest/gtest.h>

#include "ddeml/ddeml.h"
#include "platform/ddeml/progman.h"
#include "user/messagequeue.h"
#include "user/windefs.h"
#include "setup/progmangroup.h"
#include "setup/setupstate.h"
#include "tests/setup/setuptestkit.h"

namespace {

// Runs the installer against a scripted user and checks what reaches the Program Manager service
// over DDE and which launchers come out of it. Install queues the answers and then runs the whole
// setup, so a test that expects a further box must script it before calling Install. The tests
// that loop over rows build their own script for each row and clear the shared SetupState, because
// the installer keeps its state there. The last two tests do without the installer and call the
// DDE callback and the release of the conversation directly.
class SetupGroupTest : public TSetupTest {
 protected:
  void Install(const std::string& target, int answer) {
    User.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDCANCEL);
    User.OnDialog("DIALOG_SELECTDIRECTORY").Type(112, target.c_str()).Press(IDOK);
    User.OnMessageBox("Create Group?").Press(answer);
    EXPECT_EQ(RunSetup(), 0);
  }
  std::vector<std::string> Launchers() { return FolderNames(Xdg.Applications()); }
};

TEST_F(SetupGroupTest, NoNamesTheTargetAndSendsNothing) {
  // Scripted ahead of Install, since RunSetup has already run to its end when Install returns.
  User.OnMessageBox("Windows Group Not Created",
                    "The Files For Koplmate v4.1 Have Been Placed In The C:\\KOPLMATE Directory.  "
                    "You May Install The Program Manually Using The Standard Windows Procedures - "
                    "See Your Windows Users Guide For More Detailed Information.")
      .Press(IDOK);
  Install("C:\\KOPLMATE", IDNO);
  // Box 0 is the group question, so box 1 is the notice that follows the answer No.
  EXPECT_EQ(User.Shown("MessageBox")[1].Shown.Flags, MB_ICONINFORMATION);
  EXPECT_NE(User.Shown("MessageBox")[1].Shown.Owner, nullptr);
  EXPECT_TRUE(ProgmanService().Received().empty());
}

// Arrange is a plain function pointer, so its lambdas can capture nothing and work only by
// changing a global such as DdeSystem.
struct TFailureRow {
  void (*Arrange)();
  const char* Message;  // nullptr: none, and the installer goes on
};

// The first three rows stop the installer with their message. The last two show nothing, and the
// installer carries on to the welcome window, where the script presses Exit.
const TFailureRow FailureRows[] = {
    {[] { DdeSystem.Desktop = TDesktopPresence::Absent; }, "Can't start conversation!"},
    {[] { DdeSystem.InitializeFails = true; }, "Can't initialize!"},
    {[] { DdeSystem.StringHandlesFail = true; }, "Can't create strings!"},
    {[] { DdeSystem.ProcInstancesFail = true; }, nullptr},
    {[] { DdeSystem.ProtectedMode = false; }, nullptr},
};

TEST_F(SetupGroupTest, FailuresOfTheLibraryEndTheInstallerAfterTheirMessage) {
  for (size_t row = 0; row < std::size(FailureRows); ++row) {
    // Both globals are cleared because the row before left its failure set. The desktop is made
    // present before Arrange runs, so that the first row can still turn it to absent.
    SetupState = {};
    DdeSystem = {};
    DdeSystem.Desktop = TDesktopPresence::Present;
    FailureRows[row].Arrange();
    TScriptedUser user;
    // A failure ends the installer with the quit request, so the script's Exit is left over.
    if (FailureRows[row].Message) {
      user.OnDialog("DIALOG_WELCOME").Press(IDOK).Always();
      user.OnMessageBox("PLSetup", FailureRows[row].Message).Press(IDOK);
    } else {
      user.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDCANCEL);
    }
    // Each row has a directory of its own, C:\G0, C:\G1 and so on, so no row meets the files of an
    // earlier one.
    user.OnDialog("DIALOG_SELECTDIRECTORY").Type(112, ("C:\\G" + std::to_string(row)).c_str()).Press(IDOK);
    user.OnMessageBox("Create Group?").Press(IDYES);
    EXPECT_EQ(RunSetup(), 0) << "row " << row;
    std::vector<TTranscriptEntry> boxes = user.Shown("MessageBox");
    // Two boxes are the group question and the failure message, one box is the question alone. It
    // has to be an ASSERT, because boxes[1] is read next.
    ASSERT_EQ(boxes.size(), FailureRows[row].Message ? 2u : 1u) << "row " << row << user.TranscriptText();
    if (FailureRows[row].Message) {
      EXPECT_EQ(boxes[1].Shown.Flags, MB_ICONSTOP) << "row " << row;
      EXPECT_NE(boxes[1].Shown.Owner, nullptr) << "row " << row;
    }
    EXPECT_TRUE(ProgmanService().Received().empty()) << "row " << row;
  }
}

// A 72-character target holds all the files (paths up to 127 characters), yet the document
// commands are cut at 120, so only the program gets a launcher.
TEST_F(SetupGroupTest, SeventyTwoCharacterTargetCutsTheDocumentCommandsAt120) {
  // The length is 3 for the drive and root, 5 times 13 for the twelve-letter names with their
  // backslashes, and 4 for the last name, which makes 72.
  std::string target = "C:\\AAAAAAAAAAAA\\BBBBBBBBBBBB\\CCCCCCCCCCCC\\DDDDDDDDDDDD\\EEEEEEEEEEEE\\FFFF";
  ASSERT_EQ(target.size(), 72u);
  Install(target, IDYES);
  std::vector<std::string> commands = ProgmanCommands();
  ASSERT_EQ(commands.size(), 5u);
  // The block has the same length for a short command as for one that was cut.
  EXPECT_EQ(ProgmanBlockSizes(), std::vector<size_t>(5, 122));
  // With a target of 72 the WRITE command would be 131 characters and the NOTEPAD command 129, so
  // the cut at 120 ends them in ", hel" and ", rea" and takes the closing brackets. The program's
  // command is 111 characters and stays whole.
  std::string full4 = "[AddItem(C:\\WINDOWS\\WRITE.EXE " + target + "\\HELPFILE.WRI, helpfile.wri)]";
  std::string full5 = "[AddItem(C:\\WINDOWS\\NOTEPAD.EXE " + target + "\\README.TXT, readme.txt)]";
  EXPECT_EQ(commands[2], "[AddItem(" + target + "\\KOPLMA41.EXE, Koplmate v4.1)]");
  EXPECT_EQ(commands[3], full4.substr(0, 120));
  EXPECT_EQ(commands[4], full5.substr(0, 120));
  EXPECT_EQ(Launchers(), std::vector<std::string>{"koplmate-pellorin-koplmate-v4-1-koplmate-v4-1.desktop"});
  // The one box is the group question: the cut commands bring up no message.
  EXPECT_EQ(BoxLines().size(), 1u) << User.TranscriptText();
}

TEST_F(SetupGroupTest, CutDocumentCommandsMakeNoLauncherButTheProgramsStays) {
  std::string target = "C:\\AAAAAAAAAAAA\\BBBBBBBBBBBB\\CCCCCCCCCCCC\\DDDDDDDDDDDD\\EEEEEEEEEEEE";
  ASSERT_EQ(target.size(), 67u);
  // At 66 characters the whole commands would be 125 and 123 long. Only the end of the item name
  // and the brackets are lost and the document's path is still complete, yet such a command must
  // not make a launcher.
  target.pop_back();
  Install(target, IDYES);
  std::vector<std::string> commands = ProgmanCommands();
  ASSERT_EQ(commands.size(), 5u);
  EXPECT_EQ(commands[3].size(), 120u);
  EXPECT_EQ(commands[4].size(), 120u);
  EXPECT_EQ(Launchers(), std::vector<std::string>{"koplmate-pellorin-koplmate-v4-1-koplmate-v4-1.desktop"});
}

TEST_F(SetupGroupTest, RootTargetHasNoDoubledBackslash) {
  std::string drive = MapDrive('E');
  // This target already ends in a backslash, so a file name must be joined to it without another
  // one.
  Install("E:\\", IDYES);
  std::vector<std::string> commands = ProgmanCommands();
  ASSERT_EQ(commands.size(), 5u);
  EXPECT_EQ(commands[2], "[AddItem(E:\\KOPLMA41.EXE, Koplmate v4.1)]");
  EXPECT_EQ(commands[3], "[AddItem(C:\\WINDOWS\\WRITE.EXE E:\\HELPFILE.WRI, helpfile.wri)]");
  EXPECT_EQ(Launchers().size(), 3u);
}

TEST_F(SetupGroupTest, AwkwardTargetNamesLaunchOnlyTheInstalledFiles) {
  // The names hold characters that a shell or the Exec key of a desktop entry treats specially:
  // space, percent, dollar, backquote, semicolon, ampersand, brackets and a quote.
  const char* names[] = {"MY DIR", "100%", "$HOME", "`ID`", "A;B&C", "(X)'Y'"};
  for (size_t row = 0; row < std::size(names); ++row) {
    SetupState = {};
    ProgmanService().Reset();
    std::string relative = std::string(names[row]);
    TScriptedUser user;
    user.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDCANCEL);
    user.OnDialog("DIALOG_SELECTDIRECTORY").Type(112, ("C:\\" + relative).c_str()).Press(IDOK);
    user.OnMessageBox("Create Group?").Press(IDYES);
    RunSetup();
    std::string dir = TargetHost(relative);
    // Launcher names are built from the group and item names and not from the target, so each row
    // reads the same three paths and tells its result by the contents.
    std::string prefix = Xdg.Applications() + "/koplmate-pellorin-koplmate-v4-1-";
    const std::pair<const char*, std::vector<std::string>> expected[] = {
        {"koplmate-v4-1.desktop", {"env", "KOPLMATE_PREFIX=" + Prefix(), dir + "/KOPLMA41.EXE"}},
        {"helpfile-wri.desktop", {"/opt/viewer", dir + "/HELPFILE.WRI"}},
        {"readme-txt.desktop", {"/opt/editor", dir + "/README.TXT"}},
    };
    for (const auto& [file, argv] : expected) {
      std::string path = prefix + file;
      // The two layers are undone in the reverse order of writing: first the escapes of the string
      // value, then the quoting of Exec. The row 100% must come back with a single percent sign,
      // though Exec writes a literal one doubled.
      EXPECT_EQ(SplitExecLine(UnescapeStringValue(ReadDesktopEntry(path)["Exec"])), argv)
          << "row " << row << " " << file;
      // Without a validation result the check is skipped, and the comparison of the arguments
      // above stands alone.
      if (std::optional<TValidation> validation = ValidateDesktopFile(path)) {
        EXPECT_TRUE(validation->Passed) << "row " << row << "\n" << validation->Output;
      }
    }
  }
}

// Without a program for the documents in WIN.INI and without xdg-open on PATH, the two
// document items are left out; in debug mode the trace names each command that was not
// carried out, after the program's item was made, and outside debug mode nothing is shown.
TEST_F(SetupGroupTest, LeftOutDocumentItemsAreTracedInDebugModeOnly) {
  WriteHostFile(HostFile('C', "WINDOWS/WIN.INI"), "[intl]\n");
  std::string bin = Root() + "/emptybin";
  MakeHostDir(bin);
  const char* path = getenv("PATH");
  // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
  std::string savedPath = path ? path : "";
  setenv("PATH", bin.c_str(), 1);
  const std::pair<const char*, std::string> rows[] = {{"/D", "C:\\TRACED"}, {nullptr, "C:\\PLAIN"}};
  for (const auto& [argument, target] : rows) {
    SetupState = {};
    ProgmanService().Reset();
    TScriptedUser user;
    // Debug mode shows many boxes under this caption, so the answer is repeated. In the plain row
    // it goes unused.
    user.OnMessageBox("Debug").Press(IDOK).Always();
    user.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDCANCEL);
    user.OnDialog("DIALOG_SELECTDIRECTORY").Type(112, target.c_str()).Press(IDOK);
    user.OnMessageBox("Create Group?").Press(IDYES);
    RunSetup(argument);
    std::vector<std::string> groupTraces;
    for (const TTranscriptEntry& entry : user.Shown("MessageBox")) {
      // Debug mode also traces other steps under the same caption, so the start of the text picks
      // out those about the group.
      if (entry.Shown.Caption == "Debug" && entry.Shown.Text.starts_with("Program Manager")) {
        groupTraces.push_back(entry.Shown.Text);
      }
    }
    std::vector<std::string> expected;
    if (argument) {
      expected = {"Program Manager Did Not Carry Out [AddItem(C:\\WINDOWS\\WRITE.EXE " + target +
                      "\\HELPFILE.WRI, helpfile.wri)]",
                  "Program Manager Did Not Carry Out [AddItem(C:\\WINDOWS\\NOTEPAD.EXE " + target +
                      "\\README.TXT, readme.txt)]"};
    }
    EXPECT_EQ(groupTraces, expected) << (argument ? "debug" : "plain");
    EXPECT_EQ(Launchers(), std::vector<std::string>{"koplmate-pellorin-koplmate-v4-1-koplmate-v4-1.desktop"});
  }
  // The loop above uses only EXPECT, so a failed check still gets here. An ASSERT in it would
  // return early and leave the rest of the process with the empty PATH.
  setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(SetupGroupTest, DisconnectByProgramManagerPostsTheQuit) {
  EXPECT_EQ(DdeCallback(XTYP_EXECUTE, 0, 1, 0, 0, 0, 0, 0), 0u);
  MSG msg;
  // Looks without removing, and passes for an empty queue as well as for a message other than
  // WM_QUIT.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message == WM_QUIT);
  EXPECT_EQ(DdeCallback(XTYP_DISCONNECT, 0, 1, 0, 0, 0, 0, 0), 0u);
  // Takes the message out this time, so the quit does not stay in the queue.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
}

TEST_F(SetupGroupTest, ReleaseFreesTheHandlesAndEndsTheConversation) {
  TDdeConversation dde;
  // The order matters: DdeInitialize needs the callback instance, the string handles need the
  // instance id it fills in, and DdeConnect needs both strings.
  dde.CallbackInstance = MakeProcInstance(DdeCallback, 1);
  ASSERT_EQ(DdeInitialize(&dde.InstanceId, dde.CallbackInstance, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
  dde.ServiceName = DdeCreateStringHandle(dde.InstanceId, "Progman", CP_WINANSI);
  dde.TopicName = DdeCreateStringHandle(dde.InstanceId, "Progman", CP_WINANSI);
  dde.Conversation = DdeConnect(dde.InstanceId, dde.ServiceName, dde.TopicName, nullptr);
  ASSERT_NE(dde.Conversation, 0u);
  // The release sets the fields to zero, so the old handles are kept here to try them afterwards.
  TDdeConversation before = dde;
  ReleaseDdeResources(dde);
  EXPECT_EQ(dde.InstanceId, 0u);
  EXPECT_EQ(dde.Conversation, 0u);
  uint8_t block[122] = {'x'};
  // Each old handle must now be refused: the conversation takes no transaction, the instance
  // cannot be ended a second time, and the freed callback instance is no longer accepted for a new
  // start.
  EXPECT_EQ(DdeClientTransaction(block, 122, before.Conversation, 0, CF_TEXT, XTYP_EXECUTE, 1000, nullptr), 0u);
  EXPECT_FALSE(DdeUninitialize(before.InstanceId));
  DWORD again = 0;
  EXPECT_EQ(DdeInitialize(&again, before.CallbackInstance, APPCMD_CLIENTONLY, 0), DMLERR_INVALIDPARAMETER);
}

}  // namespace
