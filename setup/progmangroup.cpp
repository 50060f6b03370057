// The Program Manager group through DDE: CreateGroup, ShowGroup and three AddItem commands.
#include "setup/progmangroup.h"

#include <cstring>
#include <string>

#include "owl/application.h"
#include "owl/window.h"
#include "user/messagequeue.h"
#include "setup/setupstate.h"
#include "shared/dialogservices.h"
#include "shared/textbuffer.h"

namespace {

// Asks whether a Program Manager group is wanted and, on Yes, builds it by sending text commands
// over a DDE conversation. The handles live in the caller's TDdeConversation, so a conversation
// opened once serves later requests until ReleaseDdeResources frees it. The command texts are put
// together from SetupProfile and from the target and Windows directories in SetupState, which must
// be filled before the question is asked. Failures to open the conversation end the program
// through a posted quit, while a refused command is only traced.
constexpr int CommandCapacity = 120;
constexpr DWORD CommandTimeout = 1000;
// The platform runs one program per process, so the installer is always its first instance.
constexpr HINSTANCE ProgramInstance = 1;

const char* ApplicationName() {
  TApplication* application = TApplication::Current();
  return application && !application->Name.empty() ? application->Name.c_str() : SetupAppName;
}

// A root such as "C:\" has length 3 and already ends in a backslash. A longer target is held
// without one, so "C:\KOPLMATE" gets it here.
void AppendTargetWithBackslash(TTextBuffer& text) {
  text.Append(SetupState.TargetDir);
  if (strlen(SetupState.TargetDir) > 3) text.Append("\\");
}

void ComposeGroupCommand(TTextBuffer& text, const char* verb) {
  text.Append("[");
  text.Append(verb);
  text.Append("(\"");
  text.Append(SetupProfile.MakerName);
  text.Append(" - ");
  text.Append(SetupProfile.ProductTitle);
  text.Append("\")]");
}

// The program string carries its own leading backslash and trailing space, which separate it from
// the directory and the document. With C:\WINDOWS and C:\KOPLMATE the help item becomes
// [AddItem(C:\WINDOWS\WRITE.EXE C:\KOPLMATE\HELPFILE.WRI, helpfile.wri)].
void ComposeDocumentCommand(TTextBuffer& text, const char* program, const char* file,
                            const char* title) {
  text.Append("[AddItem(");
  text.Append(SetupState.WindowsDir);
  text.Append(program);
  AppendTargetWithBackslash(text);
  text.Append(file);
  text.Append(", ");
  text.Append(title);
  text.Append(")]");
}

// The numbers fix the sending order: the group has to exist and be the active one before the
// items, because AddItem names no group.
void ComposeCommand(int number, TTextBuffer& text) {
  switch (number) {
    case 1: ComposeGroupCommand(text, "CreateGroup"); return;
    case 2: ComposeGroupCommand(text, "ShowGroup"); return;
    case 3:
      text.Append("[AddItem(");
      AppendTargetWithBackslash(text);
      text.Append(SetupProfile.ProgramName);
      text.Append(".EXE, ");
      text.Append(SetupProfile.ProductTitle);
      text.Append(")]");
      return;
    case 4: ComposeDocumentCommand(text, "\\WRITE.EXE ", "HELPFILE.WRI", "helpfile.wri"); return;
    default: ComposeDocumentCommand(text, "\\NOTEPAD.EXE ", "README.TXT", "readme.txt"); return;
  }
}

void SendCommands(const TDdeConversation& dde) {
  for (int number = 1; number <= 5; ++number) {
    TTextBuffer text(CommandCapacity);
    ComposeCommand(number, text);
    uint8_t block[124] = {};
    // Only the characters are copied; the zero that ends the command comes from the cleared block.
    // This holds while the text stays within CommandCapacity, since CommandBlockSize bytes are
    // sent whatever its length.
    memcpy(block, text.Text(), text.Length());
    // Each command goes whatever became of the one before; in debug mode the trace names a
    // command that Program Manager did not carry out (an item it left out).
    if (DdeClientTransaction(block, CommandBlockSize, dde.Conversation, 0, CF_TEXT, XTYP_EXECUTE,
                             CommandTimeout, nullptr) != 0) {
      continue;
    }
    // The leading words take 34 characters, so the extra 40 leave room for a full command.
    TTextBuffer trace(CommandCapacity + 40);
    trace.Append("Program Manager Did Not Carry Out ");
    trace.Append(text.Text());
    DebugTrace(trace.Text());
  }
}

// The quit is only posted, so the caller still returns normally and must stop by itself.
void Fail(TWindow& welcome, const char* text) {
  MessageBox(welcome.HWindow, text, ApplicationName(), MB_ICONSTOP);
  PostQuitMessage(0);
}

// Steps up to the open conversation; false when the group is not to be made.
bool OpenConversation(TWindow& welcome, TDdeConversation& dde) {
  dde.CallbackInstance = MakeProcInstance(DdeCallback, ProgramInstance);
  if (dde.CallbackInstance == 0) return false;
  // As a client only, the installer takes no part in conversations that other programs try to
  // open. Whatever was obtained before a failure stays in dde for ReleaseDdeResources.
  if (DdeInitialize(&dde.InstanceId, dde.CallbackInstance, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
    Fail(welcome, "Can't initialize!");
    return false;
  }
  dde.ServiceName = DdeCreateStringHandle(dde.InstanceId, "Progman", CP_WINANSI);
  dde.TopicName = DdeCreateStringHandle(dde.InstanceId, "Progman", CP_WINANSI);
  if (dde.ServiceName == 0 || dde.TopicName == 0) {
    Fail(welcome, "Can't create strings!");
    return false;
  }
  dde.Conversation = DdeConnect(dde.InstanceId, dde.ServiceName, dde.TopicName, nullptr);
  if (dde.Conversation == 0) {
    Fail(welcome, "Can't start conversation!");
    return false;
  }
  return true;
}

}  // namespace

void AskForProgramGroup(TWindow& welcome, TDdeConversation& dde) {
  TTextBuffer question(100);
  question.Append("Do You Wish To Create A Program Manager Group And Icon For ");
  question.Append(SetupProfile.ProductTitle);
  question.Append(" ?");
  if (MessageBox(welcome.HWindow, question.Text(), "Create Group?", MB_ICONQUESTION | MB_YESNO) ==
      IDYES) {
    CreateProgramGroup(welcome, dde);
    return;
  }
  // Room for the longest target the field takes, so the sentence is never cut.
  TTextBuffer text(320);
  text.Append("The Files For ");
  text.Append(SetupProfile.ProductTitle);
  text.Append(" Have Been Placed In The ");
  text.Append(SetupState.TargetDir);
  text.Append(" Directory.  You May Install The Program Manually Using");
  text.Append(" The Standard Windows Procedures - See Your Windows Users");
  text.Append(" Guide For More Detailed Information.");
  MessageBox(welcome.HWindow, text.Text(), "Windows Group Not Created", MB_ICONINFORMATION);
}

void CreateProgramGroup(TWindow& welcome, TDdeConversation& dde) {
  // DDEML needs protected mode; without it the group is skipped with no message.
  if ((GetWinFlags() & WF_PMODE) == 0) return;
  // A second Yes in the same run finds the conversation of the first still open.
  if (dde.Conversation == 0 && !OpenConversation(welcome, dde)) return;
  SendCommands(dde);
}

HDDEDATA DdeCallback(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA, DWORD, DWORD) {
  if (type == XTYP_DISCONNECT) PostQuitMessage(0);
  return 0;
}

// The order matters: string handles can be freed only while their instance is alive, and the
// callback must stay valid until DdeUninitialize has ended the conversation. Clearing the record
// makes a second call harmless.
void ReleaseDdeResources(TDdeConversation& dde) {
  if (dde.ServiceName != 0) DdeFreeStringHandle(dde.InstanceId, dde.ServiceName);
  if (dde.TopicName != 0) DdeFreeStringHandle(dde.InstanceId, dde.TopicName);
  if (dde.InstanceId != 0) DdeUninitialize(dde.InstanceId);
  if (dde.CallbackInstance != 0) FreeProcInstance(dde.CallbackInstance);
  dde = {};
}
