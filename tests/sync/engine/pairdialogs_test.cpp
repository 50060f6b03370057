// The dialog templates of the pair run in both looks, and the choice of look.
#include "sync/engine/pairdialogs.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QWidget>
#include <string>
#include <vector>

#include "lookup/windowlookup.h"
#include "user/resourcetypes.h"
#include "user/windefs.h"
#include "sync/engine/enginestate.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"
#include "user/messagequeue.h"
#include "tests/sync/engine/enginetest.h"

namespace {

struct TControlText {
  int Id;
  const char* Text;
};

// What a template must contain. The size is in dialog units, and an empty ClassName stands for the
// plain look.
struct TTemplateRow {
  const char* Name;
  const char* Caption;
  int Cx, Cy;
  const char* ClassName;
  // The check goes one way: each listed control must be in the template, but further controls
  // there, such as icons, do not fail the test.
  std::vector<TControlText> Controls;  // numbered controls and fixed texts (-1)
};

// The controls 161 to 164 are empty in the template because the code fills them when the dialog
// opens: 161 and 162 take the first file and its line, 163 and 164 the second file and its line.
const std::vector<TControlText> TransferControls = {
    {161, ""}, {162, ""}, {-1, "Will Be Copied To:"}, {163, ""}, {164, ""},
    {1, "OK"}, {153, "OK To &All"}, {152, "&Next File"}, {156, "Next &Directory"},
    {154, "Delete &Pair"}, {151, "&Cancel Kopl"}};
// Unlike the transfer dialog this one has no "Delete Pair" button, and it has two fixed texts,
// both with the number -1.
const std::vector<TControlText> ReverseControls = {
    {161, ""}, {162, ""}, {-1, "Is Older Than File:"}, {163, ""}, {164, ""},
    {-1, "But Will Be Used To Replace It - Are You Sure??"}, {1, "OK"}, {153, "OK To &All"},
    {152, "&Next File"}, {156, "Next &Directory"}, {151, "&Cancel CleanUp"}};
// Only one file is named, so 163 and 164 are absent. "OK To All" has number 155 here and not 153,
// which keeps agreement to delete all files apart from agreement to copy all.
const std::vector<TControlText> DeleteControls = {
    {161, ""}, {162, ""}, {-1, "Will Be DELETED - Are You Sure??"}, {1, "OK"},
    {155, "OK To &All"}, {152, "&Next File"}, {156, "Next &Directory"},
    {151, "&Cancel CleanUp"}};
// Cancel has the same number, 151, as in the confirmations.
const std::vector<TControlText> TransferStatusControls = {
    {161, ""}, {162, ""}, {-1, "Is Being Copied To:"}, {163, ""}, {164, ""}, {151, "Cancel"}};
const std::vector<TControlText> DeleteStatusControls = {
    {161, ""}, {162, ""}, {-1, "Is Being Deleted..."}, {151, "Cancel"}};
const std::vector<TControlText> BackupStatusControls = {
    {-1, "Koplr Is Creating Backup Files ..."}};

TEST(EnginePairDialogTemplates, HaveTheirCaptionsSizesControlsAndTexts) {
  const TTemplateRow rows[] = {
      {"DIALOG_TRANSFERCONF", "Kopl Confirmation", 208, 117, "", TransferControls},
      {"DIALOG_TRANSFERCONF_BWCC", "Kopl Confirmation", 208, 144, "BorDlg", TransferControls},
      {"DIALOG_REVERSETRANSFERCONF", "Kopl CleanUp Confirmation", 208, 129, "", ReverseControls},
      {"DIALOG_REVERSETRANSFERCONF_BWCC", "Kopl CleanUp Confirmation", 208, 168, "BorDlg",
       ReverseControls},
      {"DIALOG_DELETECONF", "Kopl CleanUp Confirmation", 208, 89, "", DeleteControls},
      {"DIALOG_DELETECONF_BWCC", "Kopl CleanUp Confirmation", 208, 112, "BorDlg",
       DeleteControls},
      {"DIALOG_TRANSFERSTATUS", "Kopl Status", 200, 93, "", TransferStatusControls},
      {"DIALOG_TRANSFERSTATUS_BWCC", "Kopl Status", 184, 120, "BorDlg", TransferStatusControls},
      {"DIALOG_DELETESTATUS", "Kopl CleanUp Status", 200, 69, "", DeleteStatusControls},
      {"DIALOG_DELETESTATUS_BWCC", "Kopl CleanUp Status", 204, 88, "BorDlg",
       DeleteStatusControls},
      {"DIALOG_BACKUPSTATUS", "Creating Backups", 168, 31, "", BackupStatusControls},
      {"DIALOG_BACKUPSTATUS_BWCC", "Creating Backups", 172, 32, "BorDlg", BackupStatusControls},
  };
  for (const TTemplateRow& row : rows) {
    const TDialogTemplate* dialog = FindDialogTemplate(row.Name);
    ASSERT_NE(dialog, nullptr) << row.Name;
    EXPECT_STREQ(dialog->Caption, row.Caption) << row.Name;
    EXPECT_EQ(dialog->Cx, row.Cx) << row.Name;
    EXPECT_EQ(dialog->Cy, row.Cy) << row.Name;
    EXPECT_STREQ(dialog->ClassName, row.ClassName) << row.Name;
    const bool statusWindow = std::string(row.Name).find("STATUS") != std::string::npos;
    // The status windows are modeless and carry the visible bit in their style, while the
    // confirmations must not have it. The row's name decides which is expected.
    EXPECT_EQ((dialog->Style & 0x10000000u) != 0, statusWindow) << row.Name << ": WS_VISIBLE";
    const bool borland = std::string(row.ClassName) == "BorDlg";
    int icons = 0;
    for (int i = 0; i < dialog->ControlCount; ++i) {
      const TControlTemplate& c = dialog->Controls[i];
      // A control without text may hold a null pointer, which a std::string must not be built
      // from.
      const std::string text = c.Text ? c.Text : "";
      icons += text == (borland ? "KOPLMATE_BWCC" : "KOPLMATE");
    }
    const bool backup = std::string(row.Name).find("BACKUP") != std::string::npos;
    // The Borland templates name their icon twice, except the backup one, which names it once like
    // the plain templates. So DIALOG_DELETECONF_BWCC gives 2 and DIALOG_BACKUPSTATUS_BWCC gives 1.
    EXPECT_EQ(icons, borland && !backup ? 2 : 1) << row.Name;
    for (const TControlText& wanted : row.Controls) {
      bool found = false;
      for (int i = 0; i < dialog->ControlCount && !found; ++i) {
        const TControlTemplate& c = dialog->Controls[i];
        // Number and text are compared together, because the number -1 is shared by the fixed
        // texts and would not identify one of them.
        found = c.Id == wanted.Id && std::string(c.Text ? c.Text : "") == wanted.Text;
      }
      EXPECT_TRUE(found) << row.Name << ": " << wanted.Id << " \"" << wanted.Text << "\"";
    }
  }
}

// Gives the Borland message box pointer a value that is not null. It shows nothing and answers OK.
int BorlandBox(HWND, const char*, const char*, unsigned) { return IDOK; }

class EnginePairDialogLookTest : public TEngineTest {};

TEST_F(EnginePairDialogLookTest, TheBorlandLookUsesTheBwccTemplates) {
  // The three settings that this test makes for the Borland look: the library found, its message
  // box known and the user's option on. They must be set before the first dialog opens, since the
  // template is chosen on opening.
  Program.BwccFound = 1;
  Program.BwccMessageBox = BorlandBox;
  Settings.Options.UseBorDlg = 1;
  // Each confirmation is answered with its own button, which ends it with that number.
  User.OnDialog("DIALOG_TRANSFERCONF_BWCC").Press(Answer::OkToAll);
  User.OnDialog("DIALOG_REVERSETRANSFERCONF_BWCC").Press(Answer::NextFile);
  User.OnDialog("DIALOG_DELETECONF_BWCC").Press(Answer::DeleteAll);
  ConfirmTransfer("C:\\A", "D:\\A", "line 1", "line 2", Window);
  EXPECT_EQ(Engine.LastAnswer, Answer::OkToAll);
  ConfirmReverse("C:\\A", "D:\\A", "line 1", "line 2", Window);
  EXPECT_EQ(Engine.LastAnswer, Answer::NextFile);
  // Takes one path and one line, and they land in 161 and 162, the controls that hold the first
  // file in the other two confirmations.
  ConfirmDelete("D:\\A", "line 2", Window);
  EXPECT_EQ(Engine.LastAnswer, Answer::DeleteAll);
  OpenTransferStatus();
  OpenDeleteStatus();
  OpenBackupStatus();
  // One close is enough for three opens, since opening a status dialog replaces the one before it.
  CloseStatusDialog();
  EXPECT_EQ(ModalTemplates(User),
            (std::vector<std::string>{"DIALOG_TRANSFERCONF_BWCC", "DIALOG_REVERSETRANSFERCONF_BWCC",
                                      "DIALOG_DELETECONF_BWCC"}));
  EXPECT_EQ(ModelessTemplates(User),
            (std::vector<std::string>{"DIALOG_TRANSFERSTATUS_BWCC", "DIALOG_DELETESTATUS_BWCC",
                                      "DIALOG_BACKUPSTATUS_BWCC"}));
  const std::vector<TTranscriptEntry> dialogs = User.Shown("ModalDialog");
  ASSERT_EQ(dialogs.size(), 3u);
  const std::vector<std::pair<int, std::string>> transferTexts = {
      {161, "C:\\A"}, {162, "line 1"}, {163, "D:\\A"}, {164, "line 2"}};
  for (const auto& [id, text] : transferTexts) EXPECT_EQ(dialogs[0].Texts.at(id), text) << id;
  EXPECT_EQ(dialogs[2].Texts.at(161), "D:\\A");
  EXPECT_EQ(dialogs[2].Texts.at(162), "line 2");
  for (const TTranscriptEntry& entry : User.Transcript()) {
    EXPECT_EQ(entry.Shown.ClassName, "BorDlg") << entry.Shown.TemplateName;
    // A confirmation is owned by the run's window. A status window has no owner, so null is
    // expected for it.
    EXPECT_EQ(entry.Shown.Owner, entry.Kind == "ModalDialog" ? Window.Handle() : nullptr)
        << entry.Shown.TemplateName;
  }
  EXPECT_EQ(Engine.StatusDialog, nullptr);
}

// Opening the delete status while the transfer status is open leaves one dialog in
// Engine.StatusDialog. ShowDeletion must write to that one, which reading control 161 back through
// its window shows.
TEST_F(EnginePairDialogLookTest, OnlyOneStatusDialogIsOpenAtATime) {
  OpenTransferStatus();
  TDialog* first = Engine.StatusDialog;
  ASSERT_NE(first, nullptr);
  OpenDeleteStatus();
  EXPECT_NE(Engine.StatusDialog, nullptr);
  ShowDeletion("D:\\WORK\\X", "line");
  char text[64] = {};
  GetDlgItemText(Engine.StatusDialog->HWindow, 161, text, sizeof text);
  EXPECT_STREQ(text, "D:\\WORK\\X");
  CloseStatusDialog();
  EXPECT_EQ(Engine.StatusDialog, nullptr);
  ShowTransfer("a", "b", "c", "d");  // nothing open: nothing happens
}

// Within a run of several pairs a status window that closes is hidden and comes back for
// the next pair as a new one would: at its place, with its template's texts, found by the
// window lookup only while shown; the run's end destroys it.
TEST_F(EnginePairDialogLookTest, AStatusWindowClosedDuringAHoldComesBackAsNewAndGoesWithTheHold) {
  // Declared outside the inner block so that the handles can still be tested after the hold has
  // ended.
  HWND transfer = nullptr, deletion = nullptr;
  {
    // The hold lasts as long as this object. Its destructor destroys the windows it kept, which is
    // why the block's end matters.
    TStatusWindowHold hold;
    OpenTransferStatus();
    ASSERT_NE(Engine.StatusDialog, nullptr);
    transfer = Engine.StatusDialog->HWindow;
    QWidget* widget = WidgetOf(transfer);
    ASSERT_NE(widget, nullptr);
    // Noted before the window is moved, to compare with its place when it is shown again.
    const QPoint place = widget->pos();
    // With a null class the lookup goes by caption alone. The delete status has another caption,
    // "Kopl CleanUp Status", so it cannot be found here by mistake.
    EXPECT_EQ(FindWindow(nullptr, "Kopl Status"), transfer);
    ShowTransfer("C:\\WORK\\A", "line 1", "D:\\WORK\\A", "line 2");
    widget->move(place + QPoint(40, 30));  // the person moved it aside
    CloseStatusDialog();
    EXPECT_EQ(Engine.StatusDialog, nullptr);
    ASSERT_TRUE(IsWindow(transfer)) << "kept for the next pair";
    EXPECT_FALSE(IsWindowVisible(transfer));
    EXPECT_EQ(FindWindow(nullptr, "Kopl Status"), nullptr) << "no entry while hidden";

    OpenTransferStatus();
    ASSERT_NE(Engine.StatusDialog, nullptr);
    // The same handle proves that the hidden window was used again and no new one was made.
    EXPECT_EQ(Engine.StatusDialog->HWindow, transfer);
    EXPECT_TRUE(IsWindowVisible(transfer));
    EXPECT_EQ(widget->pos(), place);
    EXPECT_EQ(FindWindow(nullptr, "Kopl Status"), transfer);
    // Another template has a window of its own; the transfer window waits meanwhile.
    OpenDeleteStatus();
    ASSERT_NE(Engine.StatusDialog, nullptr);
    deletion = Engine.StatusDialog->HWindow;
    EXPECT_NE(deletion, transfer);
    // Opening the other template hides the transfer window instead of destroying it, as the hold
    // is still in force.
    EXPECT_FALSE(IsWindowVisible(transfer));
    CloseStatusDialog();
    EXPECT_TRUE(IsWindow(deletion));
  }
  EXPECT_FALSE(IsWindow(transfer)) << "the end of the hold destroys what it kept";
  EXPECT_FALSE(IsWindow(deletion));
  EXPECT_EQ(FindWindow(nullptr, "Kopl Status"), nullptr);
  const std::vector<TTranscriptEntry> shown = User.Shown("ModelessDialog");
  // Three entries for two windows: showing a kept window again is recorded like opening a new one.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(ModelessTemplates(User),
            (std::vector<std::string>{"DIALOG_TRANSFERSTATUS", "DIALOG_TRANSFERSTATUS",
                                      "DIALOG_DELETESTATUS"}));
  for (const TTranscriptEntry& entry : shown) {
    // The texts are those at the moment of showing. The second transfer entry must be empty too,
    // though ShowTransfer had written C:\WORK\A into that window before it was closed.
    for (int id : {161, 162}) EXPECT_EQ(entry.Texts.at(id), "") << entry.Shown.TemplateName;
  }
  EXPECT_EQ(shown[1].Texts, shown[0].Texts);
  // Without a hold a closed status window is destroyed at once.
  OpenTransferStatus();
  ASSERT_NE(Engine.StatusDialog, nullptr);
  const HWND alone = Engine.StatusDialog->HWindow;
  CloseStatusDialog();
  EXPECT_FALSE(IsWindow(alone));
}

// The person's Cancel in a window shown again cancels the run as in a new one.
TEST_F(EnginePairDialogLookTest, CancelInAStatusWindowShownAgainCancelsTheRun) {
  TStatusWindowHold hold;
  OpenTransferStatus();
  ASSERT_NE(Engine.StatusDialog, nullptr);
  const HWND first = Engine.StatusDialog->HWindow;
  CloseStatusDialog();
  ASSERT_TRUE(IsWindow(first));
  // The first opening and closing were only preparation. State and script start anew here, so the
  // scripted press meets the window that is shown again.
  Program = {};
  TScriptedUser user;
  user.OnDialog("DIALOG_TRANSFERSTATUS").AtPump(1).Press(151);
  OpenTransferStatus();
  ASSERT_NE(Engine.StatusDialog, nullptr);
  EXPECT_EQ(Engine.StatusDialog->HWindow, first);
  PumpWaitingMessages();
  EXPECT_EQ(Engine.StatusDialog, nullptr);
  EXPECT_EQ(Program.AbortPair, 1);
  EXPECT_EQ(Program.CancelRun, 1);
  // Cancel destroys the window even though the hold is still alive. Only CloseStatusDialog leaves
  // it hidden for another pair.
  EXPECT_FALSE(IsWindow(first));
}

TEST_F(EnginePairDialogLookTest, EscapeEnterAndCancelInAStatusDialogCancelTheRun) {
  // Each row pairs a way of opening with a way of answering. The actions are plain function
  // pointers, so the lambdas in the rows cannot capture anything.
  struct TKeyRow {
    const char* Name;
    const char* Template;
    void (*Open)();
    void (*Act)(TDialogScript& script);
  };
  const TKeyRow rows[] = {
      {"Escape", "DIALOG_TRANSFERSTATUS", OpenTransferStatus,
       [](TDialogScript& s) { s.PressEscape(); }},
      {"Enter", "DIALOG_TRANSFERSTATUS", OpenTransferStatus,
       [](TDialogScript& s) { s.PressEnter(); }},
      {"Cancel", "DIALOG_TRANSFERSTATUS", OpenTransferStatus,
       [](TDialogScript& s) { s.Press(151); }},
      {"Escape", "DIALOG_DELETESTATUS", OpenDeleteStatus,
       [](TDialogScript& s) { s.PressEscape(); }},
      {"Cancel", "DIALOG_DELETESTATUS", OpenDeleteStatus,
       [](TDialogScript& s) { s.Press(151); }},
  };
  for (const TKeyRow& row : rows) {
    Program = {};
    TScriptedUser user;
    // The script has to exist before the window opens. AtPump(1) holds the input back until
    // messages are pumped, so the dialog is still open right after Open.
    TDialogScript script = user.OnDialog(row.Template).AtPump(1);
    row.Act(script);
    row.Open();
    ASSERT_NE(Engine.StatusDialog, nullptr) << row.Template << " " << row.Name;
    // The pump that a file operation ends with lets the person's input through.
    PumpWaitingMessages();
    EXPECT_EQ(Engine.StatusDialog, nullptr) << row.Template << " " << row.Name;
    EXPECT_EQ(Program.AbortPair, 1) << row.Template << " " << row.Name;
    EXPECT_EQ(Program.CancelRun, 1) << row.Template << " " << row.Name;
    // After a cancel there is nothing left to close. The call matters when a check above has
    // failed, so that a window left open does not disturb the next row.
    CloseStatusDialog();
  }
}

}  // namespace
