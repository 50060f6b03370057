// The main window: construction, layouts, directory walks, caption, help and closing steps.
#include "sync/shell/mainwindow.h"
#include "shared/textcase.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "user/dlgdirlist.h"
#include "user/sysmenu.h"
#include "user/windefs.h"
#include "winhelp/winhelp.h"
#include "kernel/fileservices.h"
#include "sync/settings/editsettings.h"
#include "sync/settings/optionsdialog.h"
#include "sync/settings/options.h"
#include "sync/settings/settingsfile.h"
#include "sync/shell/batches.h"
#include "sync/shell/programstate.h"
#include "sync/shell/rundispatcher.h"
#include "sync/shell/shellstate.h"

namespace {

// Runs the main window in one of two layouts, fixed when it is built: two directory lists with
// path fields, or a batch combo box with a pair list. The constructor binds the commands, and
// those that start work or change settings are ignored while Shell.RunInProgress is set.
// Double-click and Enter both lead to OpenSelected, which keeps the process's current directory,
// CurDir, the list and the path fields in step. The destructor writes the chosen paths or batch
// back, so the options must be loaded before a window is built.
constexpr unsigned ListDirectories = DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY;  // 0xC010
constexpr unsigned ListDrivesOnly = DDL_EXCLUSIVE | DDL_DRIVES;                   // 0xC000
constexpr int EditTextLength = 41;
constexpr int ComboTextLength = 21;
constexpr int ListItemSize = 16;

// Makes the directory current, or the root of drive C when it cannot be entered.
void EnterOrRoot(const char* directory) {
  // DlgDirList is called with "*.*" and so lists the current directory; entering it first is what
  // decides the content of a list.
  if (ChDir(directory) != DosError::None) ChDir("C:\\");
}

// DlgDirList shows a drive as "[-c-]" and a directory as "[name]"; in the drive form the letter is
// item[2].
bool IsDriveItem(const char* item) {
  size_t length = std::strlen(item);
  return length == 5 && item[0] == '[' && item[1] == '-' && item[3] == '-' && item[4] == ']';
}

}  // namespace

TMainWindow::TMainWindow(const char* templateName)
    : TDialog(nullptr, templateName), BuiltLayout(Settings.Options.UseBatchFile) {
  // Three characters are compared with two, so only an argument that is exactly "/D" matches;
  // "/Dx" does not.
  if (Shell.FirstArgument.substr(0, 3) == "/D") Program.DebugMode = 1;
  DebugMessage("Debug Mode Is ON", "Debug Alert");
  Program.RestartRequested = 0;

  // Needed by both layouts: it shows Dir1's directories in one and the pairs of the batch in the
  // other.
  List1 = new TListBox(this, MainControl::List1);
  if (Settings.Options.UseBatchFile == 0) {
    List2 = new TListBox(this, MainControl::List2);
    Edit1 = new TEdit(this, MainControl::Edit1, EditTextLength);
    Edit2 = new TEdit(this, MainControl::Edit2, EditTextLength);
  }
  // A separate test rather than an else: a UseBatchFile that is neither 0 nor 1 creates no combo
  // box, and BatchCombo stays null.
  if (Settings.Options.UseBatchFile == 1) {
    BatchCombo = new TComboBox(this, MainControl::BatchCombo, ComboTextLength);
  }

  OnCommand(MainControl::Done, [this](TMessage& msg) {
    if (msg.NotifyCode() != BN_CLICKED || Shell.RunInProgress != 0) return;
    Program.QuitRequested = 1;
    Ok(msg);
  });
  // Both lists are bound whatever the layout; WalkDirectories drops the notifications that do not
  // belong to the directory layout.
  OnCommand(MainControl::List1, [this](TMessage& msg) { WalkDirectories(msg, MainControl::List1); });
  OnCommand(MainControl::List2, [this](TMessage& msg) { WalkDirectories(msg, MainControl::List2); });
  OnCommand(MainControl::Options, [this](TMessage& msg) {
    if (msg.NotifyCode() != BN_CLICKED || Shell.RunInProgress != 0) return;
    RunOptionsDialog(*this);
  });
  OnCommand(MainControl::Kopl, [this](TMessage& msg) {
    if (msg.NotifyCode() != BN_CLICKED || Shell.RunInProgress != 0) return;
    // The run gets this window's own tables, which is why the other commands and CanClose wait for
    // it to end.
    TRunControls controls{*this, List1, Run, SubDirs};
    StartRun(controls);
  });
  OnCommand(MainControl::BatchCombo, [this](TMessage& msg) {
    if (msg.NotifyCode() != CBN_SELCHANGE || Shell.RunInProgress != 0) return;
    SelectBatch(*BatchCombo, *List1, Run);
  });
  OnCommand(MainControl::EditIni, [this](TMessage& msg) {
    if (msg.NotifyCode() != BN_CLICKED || Shell.RunInProgress != 0) return;
    EditSettingsFile(*this);
  });
  OnCommand(MainControl::Help, [this](TMessage& msg) { Help(msg); });
}

TMainWindow::~TMainWindow() {
  if (BuiltLayout == 0) {
    SavePaths();
  } else {
    SaveLastBatch();
  }
  // The save choices count for one use of the dialog, so they are cleared rather than carried into
  // the next window.
  Settings.OptionsForm.SaveAsDefault = 0;
  Settings.OptionsForm.SaveAsUpd = 0;
  // Closing by any route ends the program, unless the Options dialog asked for a restart; then
  // QuitRequested stays as it was.
  if (Program.RestartRequested == 0) Program.QuitRequested = 1;
  // Tells WinHelp that this window no longer needs it, so the help window does not outlive the
  // program.
  WinHelp(HWindow, HelpFile, HELP_QUIT, 0);
}

// A registered class keeps its window procedure, so the two looks need two class names; with one
// name, a restart in the other look would meet the old procedure.
const char* TMainWindow::GetClassName() {
  return Settings.Options.UseBorDlg == 1 ? "BorDlgUp" : "Koplmate";
}

void TMainWindow::GetWindowClass(TWindowClass& windowClass) {
  TDialog::GetWindowClass(windowClass);
  // Without the BWCC procedure the one set by TDialog stays, even if the Borland look is chosen.
  if (Settings.Options.UseBorDlg == 1 && Program.BwccDefDlgProc != nullptr) {
    windowClass.WndProc = Program.BwccDefDlgProc;
  }
  windowClass.Icon = "KOPLMATE";
}

void TMainWindow::SetupWindow() {
  TDialog::SetupWindow();
  Run.MainWindow = this;
  SetWindowText(HWindow, FullCaption);
  HMENU menu = GetSystemMenu(HWindow, false);
  // Removed by command rather than by position, so taking out the first item does not shift the
  // second.
  RemoveMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
  RemoveMenu(menu, SC_SIZE, MF_BYCOMMAND);

  const int16_t useBatchFile = Settings.Options.UseBatchFile;
  if (useBatchFile == 0) {
    SetupDirectoryLists();
    return;
  }
  if (useBatchFile == 1) {
    SetupBatches(*BatchCombo, *List1);
    return;
  }
  // A mode the file does not know shows the batch layout without batches; the batch in the
  // file is written back unchanged when the window closes.
  Shell.LastBatch = GetPrivateProfileInt(SettingsSection, "LastBatch", 1, SettingsFile);
}

bool TMainWindow::CanClose() { return Shell.RunInProgress == 0; }

void TMainWindow::WMActivate(TMessage& msg) {
  // The high word of LParam, the minimised flag in the 16-bit form of this message, selects the
  // short caption.
  SetWindowText(HWindow, HighWord(static_cast<uintptr_t>(msg.LParam)) != 0 ? "Koplmate"
                                                                           : FullCaption);
  msg.Result = 0;
  TDialog::WMActivate(msg);
}

void TMainWindow::WMNCHitTest(TMessage& msg) {
  DefWndProc(msg);
  // Hit tests arrive as the mouse moves, so this keeps putting the wait cursor back while the
  // program is busy.
  if (Program.BusyCursor == 1) SetCursor(Run.WaitCursor);
}

void TMainWindow::SetupDirectoryLists() {
  TSettings& s = Settings;
  EnterOrRoot(s.Path1);
  DlgDirList(HWindow, "*.*", MainControl::List1, MainControl::Edit1, ListDirectories);
  if (s.Options.SelectSeparate == 1) {
    EnterOrRoot(s.Path2);
    DlgDirList(HWindow, "*.*", MainControl::List2, MainControl::Edit2, ListDirectories);
    return;
  }
  // The modes that follow Dir1's structure: Dir2 is Dir1's path on Dir2's drive.
  const char kept = s.Path2[0];
  // Dir1's path replaces Dir2's except for the drive letter: "c:\work" and "d:\old" give
  // "d:\work". An empty Path1 leaves Path2 empty.
  std::memset(s.Path2, 0, sizeof s.Path2);
  CopyText(s.Path2, s.Path1);
  if (s.Path2[0] != '\0') s.Path2[0] = kept;
  // Remembered because OpenSelected needs the drive again each time the user moves in the first
  // list.
  Shell.Dir2Drive = kept;
  // Control 0 means no path field is filled, as the list call would show the current directory
  // there; Edit2 gets the derived path on the next line.
  DlgDirList(HWindow, "*.*", MainControl::List2, 0, ListDrivesOnly);
  SetDlgItemText(HWindow, MainControl::Edit2, s.Path2);
  SetDlgItemText(HWindow, MainControl::Label1, "Directories");
  SetDlgItemText(HWindow, MainControl::Label2, "Disk 2");
}

bool TMainWindow::EnterInDirectoryList(HWND control) {
  // The options can change while the window is open, so both the built layout and the current one
  // are checked. A null control is refused before it could match a list that has no window handle.
  if (BuiltLayout != 0 || Settings.Options.UseBatchFile != 0 || control == nullptr) return false;
  if (List1 != nullptr && control == List1->HWindow) {
    OpenSelected(MainControl::List1);
    return true;
  }
  if (List2 != nullptr && control == List2->HWindow) {
    OpenSelected(MainControl::List2);
    return true;
  }
  return false;
}

void TMainWindow::WalkDirectories(TMessage& msg, int listId) {
  if (msg.NotifyCode() != LBN_DBLCLK || Settings.Options.UseBatchFile != 0) return;
  OpenSelected(listId);
}

void TMainWindow::OpenSelected(int listId) {
  const bool separate = Settings.Options.SelectSeparate == 1;
  // In the modes that follow Dir1, the second list holds only drives, so a choice there changes
  // the letter and not the directory.
  if (!separate && listId == MainControl::List2) {
    WalkDrive();
    return;
  }
  TListBox* list = listId == MainControl::List1 ? List1 : List2;
  const int editId = listId == MainControl::List1 ? MainControl::Edit1 : MainControl::Edit2;
  char item[ListItemSize] = {};
  std::memset(CurDir, 0, sizeof CurDir);
  // The path field is the starting point, so a path typed there by hand is the one the selected
  // directory is added to.
  GetDlgItemText(HWindow, editId, CurDir, MaxPathLength + 1);
  if (list->GetSelString(item, sizeof item) <= 0) return;

  if (IsDriveItem(item)) {
    CurDir[0] = item[2];
    CurDir[1] = ':';
    CurDir[2] = '\0';
  } else if (item[0] == '[') {
    // Strips the brackets: "[docs]" has 6 characters, less 2 gives "docs". An item cut off by the
    // buffer has lost its "]" and gives up only the first character.
    std::string name(item + 1, std::strlen(item) - (item[std::strlen(item) - 1] == ']' ? 2 : 1));
    std::string path = CurDir;
    // A root such as "c:\" has 3 characters and already ends in a backslash; a longer path needs
    // one, so "c:\work" becomes "c:\work\docs".
    if (path.size() > 3) path += '\\';
    path += name;
    // The window's paths hold 79 characters; a deeper directory is not entered.
    if (path.size() > static_cast<size_t>(MaxPathLength)) return;
    CopyText(CurDir, path.c_str());
  }
  ChDir(CurDir);
  std::string current;
  // Asks where the process really is: this resolves "c:\work\.." and, when ChDir failed, returns
  // to the directory still current, which is also the one DlgDirList lists.
  if (GetDir(0, current) == DosError::None) CopyText(CurDir, current.c_str());
  DlgDirList(HWindow, "*.*", listId, editId, ListDirectories);
  if (separate) return;

  // Dir2 follows at once: with Dir2Drive 'd', a move to "c:\work" shows "d:\work" in the second
  // field.
  CurDir[0] = Shell.Dir2Drive;
  LowerInPlace(CurDir);
  SetDlgItemText(HWindow, MainControl::Edit2, CurDir);
}

void TMainWindow::WalkDrive() {
  char item[ListItemSize] = {};
  std::memset(CurDir, 0, sizeof CurDir);
  GetDlgItemText(HWindow, MainControl::Edit1, CurDir, MaxPathLength + 1);
  if (List2->GetSelString(item, sizeof item) <= 0 || !IsDriveItem(item)) return;
  // Only the letter changes: "c:\work" in the first field and "[-d-]" selected give "d:\work". The
  // directory is not entered or looked up here.
  CurDir[0] = item[2];
  Shell.Dir2Drive = item[2];
  SetDlgItemText(HWindow, MainControl::Edit2, CurDir);
}

void TMainWindow::Help(TMessage& msg) {
  DefWndProc(msg);
  WinHelp(HWindow, HelpFile, HELP_INDEX, 0);
}

void TMainWindow::SavePaths() {
  TSettings& s = Settings;
  GetDlgItemText(HWindow, MainControl::Edit1, s.Path1, sizeof s.Path1);
  GetDlgItemText(HWindow, MainControl::Edit2, s.Path2, sizeof s.Path2);
  const bool valid1 = s.Path1[0] != '\0';
  const bool valid2 = s.Path2[0] != '\0';
  if (!valid1) {
    MessageBox(nullptr, "Directory Path 1 is invalid and will not be saved", "Error",
               MB_ICONEXCLAMATION);
  }
  if (!valid2) {
    MessageBox(nullptr, "Directory Path 2 is invalid and will not be saved", "Error",
               MB_ICONEXCLAMATION);
  }
  // Both paths are saved or neither, so the file does not end up with a new path beside an old
  // one. The record has already taken the field texts by now.
  if (!valid1 || !valid2) return;
  TSettingsWrites writes;
  writes.Write("Path1", s.Path1);
  writes.Write("Path2", s.Path2);
}

void TMainWindow::SaveLastBatch() {
  char number[8];
  // The number counts from 1, as in the section names, and SetupBatches checks its range when it
  // reads it back.
  std::snprintf(number, sizeof number, "%d", Shell.LastBatch);
  TSettingsWrites().Write("LastBatch", number);
}
