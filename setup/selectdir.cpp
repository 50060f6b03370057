// The target directory: form check, write probe, free space, creation and existing contents.
#include "setup/selectdir.h"
#include "shared/textcase.h"

#include <cstring>
#include <string>

#include "setup/expand.h"
#include "setup/setupstate.h"
#include "kernel/dirpath.h"
#include "kernel/fileservices.h"
#include "shared/textbuffer.h"
#include "user/windefs.h"

namespace {

constexpr const char* ProbeName = "X2Y3Z1A4.ZZZ";

void UpperCopy(char* dest, const char* text, int size) {
  CopyText(dest, text, size);
  UpperInPlace(dest);
}

bool FormAccepted(const char* path) {
  char first = path[0];
  char upper = UpperAscii(first);
  return upper >= 'A' && upper <= 'Z' && first >= 'A' && path[1] == ':' && path[2] == '\\';
}

// "C:\KOPLMATE\" names the same directory as "C:\KOPLMATE"; the checks and the paths built
// on the target take it without the backslash. A drive root ("C:\") keeps its own.
void DropTrailingBackslash(char* path) {
  size_t length = strlen(path);
  while (length > 3 && path[length - 1] == '\\') path[--length] = '\0';
}

std::string WithBackslash(const char* dir) {
  std::string path = dir;
  if (path.size() > 3) path += '\\';
  return path;
}

}  // namespace

TSelectDirDialog::TSelectDirDialog(TWindow* parent)
    : TDialog(parent, "DIALOG_SELECTDIRECTORY"),
      ProductName(new TStatic(this, 111, 15)),
      PathEdit(new TEdit(this, 112, 73)) {
  OnCommand(IDOK, [this](TMessage& msg) {
    if (msg.NotifyCode() == BN_CLICKED) ValidateTarget(msg);
  });
}

void TSelectDirDialog::SetupWindow() {
  TDialog::SetupWindow();
  ProductName->SetText(SetupProfile.ProductTitle);
  std::string defaultDir = std::string("C:\\") + SetupProfile.ProductDirName;
  CopyText(SetupState.TargetDir, defaultDir.c_str(), sizeof SetupState.TargetDir);
  PathEdit->SetText(SetupState.TargetDir);
  // The whole default is selected, so that a typed path replaces it.
  PathEdit->SetSelection(0, -1);
}

void TSelectDirDialog::ValidateTarget(TMessage& msg) {
  PathEdit->GetText(SetupState.TargetDir, sizeof SetupState.TargetDir);
  DropTrailingBackslash(SetupState.TargetDir);
  SetupState.DirRejected = 0;
  if (!FormAccepted(SetupState.TargetDir)) {
    MessageBox(nullptr,
               "Cannot Use Directory Name - Please Verify That The Name Is A Legal Directory Name",
               "Error", MB_ICONSTOP);
    SetupState.DirRejected = 1;
  }
  if (SetupState.DirRejected == 0 && !ProbeWritable()) {
    SetupState.DirRejected = 1;
    TTextBuffer text(300);
    text.Append("The Path ");
    text.Append(SetupState.TargetDir);
    text.Append(" Points To A Write-Protected Or Read-Only Disk (Perhaps a CDROM).");
    text.Append(" The Program Cannot Be Installed Here.  Please Select Another Path");
    text.Append(" For Installing ");
    text.Append(SetupProfile.ProductTitle);
    text.Append(".");
    MessageBox(HWindow, text.Text(), "Read-Only Disk Warning", MB_ICONSTOP);
  }
  Ok(msg);
}

// The layer puts a created file in place only when it is closed, so the probe counts as
// written once both the creation and the close succeeded.
bool TSelectDirDialog::ProbeWritable() {
  std::string probe(SetupState.TargetDir, 3);
  probe += ProbeName;
  SetErrorMode(SEM_FAILCRITICALERRORS);
  THandle handle = InvalidHandle;
  bool created = Kernel().Files().FileCreate(probe.c_str(), handle) == DosError::None;
  if (created) created = Kernel().Files().FileClose(handle) == DosError::None;
  if (created) Erase(probe.c_str());
  SetErrorMode(0);
  return created;
}

bool CheckFreeSpace() {
  auto drive = static_cast<uint8_t>(UpperAscii(SetupState.TargetDir[0]) - 'A' + 1);
  // Free space is 64-bit here: a 32-bit figure wraps on today's disks.
  int64_t freeBytes = DiskFree(drive);
  // The room the files really take, which grows with them, and a margin of 1000 bytes.
  if (freeBytes - InstallationBytes(SetupState.TargetDir[0]) >= 1000) return true;
  TTextBuffer text(200);
  text.Append("There Is Not Enough Space On The Disk To Add The Required Files To ");
  text.Append(SetupState.TargetDir);
  text.Append(".  Please Select A Different Drive Or Make Some Room On The One That ");
  text.Append("You Have Selected.");
  MessageBox(nullptr, text.Text(), "Insufficient Disk Space", MB_ICONSTOP);
  return false;
}

void PrepareTargetDir(const char* target) {
  char upper[81];
  UpperCopy(upper, target, sizeof upper);
  if (ChDir(upper) != DosError::None) {
    SetupState.DirAccepted = 1;
    CreateDirectoryPath(upper, SetupState.DirAccepted);
    if (SetupState.DirAccepted == 1) return;
    MessageBox(nullptr,
               "Cannot Create Directory - Please Verify That The Name Is A Legal Directory Name",
               "Error", MB_ICONSTOP);
    return;
  }
  // Names keep their host spelling on this platform, so the start directory is folded
  // too; otherwise a distribution folder with small letters would never be recognised.
  char startDir[sizeof SetupState.StartDir];
  UpperCopy(startDir, SetupState.StartDir, sizeof startDir);
  if (strcmp(upper, startDir) == 0) {
    TTextBuffer text(200);
    text.Append("PLSetUp Cannot Install To The Same Directory In Which It Is Located -");
    text.Append(" Please Select A Different Directory In Which To Install");
    MessageBox(nullptr, text.Text(), "Error", MB_ICONSTOP);
    SetupState.DirAccepted = 0;
    return;
  }
  std::string pattern = WithBackslash(target) + "*.*";
  TSearchRec rec;
  SetupState.DirAccepted = 1;
  if (FindFirst(pattern.c_str(), 0, rec) != DosError::None) return;
  if (FindNext(rec) != DosError::None) return;
  int answer = MessageBox(nullptr,
                          "The Installation Directory Selected Already Contains Files - Are You "
                          "Sure You Want To Put The Files There?",
                          "Directory Exists", MB_YESNO | MB_ICONINFORMATION);
  SetupState.DirAccepted = answer == IDYES ? 1 : 0;
}
