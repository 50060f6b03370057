// The run dispatcher: single pair, directory tree and batch runs.
#include "sync/shell/rundispatcher.h"

#include <cstring>
#include <iterator>
#include <string>

#include "owl/controls.h"
#include "owl/dialog.h"
#include "user/dialogs.h"
#include "user/window.h"
#include "kernel/fileservices.h"
#include "sync/engine/pairdialogs.h"
#include "sync/engine/pairrun.h"
#include "sync/settings/options.h"
#include "sync/shell/batches.h"
#include "sync/shell/pairvalidation.h"
#include "sync/shell/programstate.h"
#include "sync/shell/shellstate.h"

namespace {

TPairRunner PairRunner = RunPair;

// The main window's controls that take no command while a run goes on.
constexpr int IdleOnlyControls[] = {MainControl::Kopl, MainControl::Options, MainControl::EditIni,
                                    MainControl::BatchCombo, MainControl::Done};

// Marks the run for the main window's handlers for as long as it goes on, and greys the
// controls they refuse meanwhile, so that nothing looks as if it took a command; each gets
// back the state it had, and the keyboard focus goes back to the one that held it.
class TRunMark {
 public:
  explicit TRunMark(TRunControls& window) : Window(window.Owner.HWindow), Focus(GetFocus()) {
    Shell.RunInProgress = 1;
    for (size_t i = 0; i < std::size(IdleOnlyControls); ++i) {
      HWND control = GetDlgItem(Window, IdleOnlyControls[i]);
      WasEnabled[i] = control != nullptr && IsWindowEnabled(control);
      if (WasEnabled[i]) EnableWindow(control, false);
    }
  }
  ~TRunMark() {
    Shell.RunInProgress = 0;
    if (!IsWindow(Window)) return;
    for (size_t i = 0; i < std::size(IdleOnlyControls); ++i) {
      if (WasEnabled[i]) EnableWindow(GetDlgItem(Window, IdleOnlyControls[i]), true);
    }
    if (Focus != nullptr && IsWindow(Focus) && IsWindowEnabled(Focus)) SetFocus(Focus);
  }
  TRunMark(const TRunMark&) = delete;
  TRunMark& operator=(const TRunMark&) = delete;

 private:
  HWND Window;
  HWND Focus;
  bool WasEnabled[std::size(IdleOnlyControls)] = {};
};

enum class TRunKind { Single, Tree, Batch, None };

TRunKind KindOfRun(const TOptions& o) {
  if (o.UseBatchFile == 0 && (o.SelectSeparate == 1 || o.UseDir1 == 1)) return TRunKind::Single;
  if (o.UseBatchFile == 0 && (o.UseDir1And == 1 || o.UseSubOnly == 1)) return TRunKind::Tree;
  if (o.UseBatchFile == 1 && o.UseDir1 == 0 && o.UseDir1And == 0 && o.UseSubOnly == 0) {
    return TRunKind::Batch;
  }
  return TRunKind::None;
}

// Reads both path fields into Path1 and Path2; false, after telling the user, when either
// is empty.
bool ReadPathFields(TRunControls& window) {
  TSettings& s = Settings;
  GetDlgItemText(window.Owner.HWindow, MainControl::Edit1, s.Path1, sizeof s.Path1);
  GetDlgItemText(window.Owner.HWindow, MainControl::Edit2, s.Path2, sizeof s.Path2);
  const bool valid1 = s.Path1[0] != '\0';
  const bool valid2 = s.Path2[0] != '\0';
  if (!valid1) {
    MessageBox(nullptr, "Directory Path 1 is invalid - please respecify", "Error",
               MB_ICONEXCLAMATION);
  }
  if (!valid2) {
    MessageBox(nullptr, "Directory Path 2 is invalid - please respecify", "Error",
               MB_ICONEXCLAMATION);
  }
  return valid1 && valid2;
}

void RunSinglePair(TRunControls& window) {
  if (ReadPathFields(window)) PairRunner(window.Run);
}

// Collects the tree level by level: each pass scans the directories the previous pass
// added, until a pass adds none or the tree holds too many.
void CollectTree(TRunControls& window) {
  int16_t levelStart = 0;
  int16_t levelEnd = Shell.SubDirCount;
  while (levelStart < levelEnd && Shell.SubDirCount <= Shell.MaxSubDirs) {
    for (int16_t i = levelStart; i < levelEnd && Shell.SubDirCount <= Shell.MaxSubDirs; ++i) {
      std::string directory = window.SubDirs->At(i);
      ScanSubdirectories(window, directory.c_str());
    }
    levelStart = levelEnd;
    levelEnd = Shell.SubDirCount;
  }
}

void RunTreePairs(TRunControls& window) {
  TSettings& s = Settings;
  char dir2Field[MaxPathLength + 1] = {};
  GetDlgItemText(window.Owner.HWindow, MainControl::Edit2, dir2Field, sizeof dir2Field);
  const char dir2Drive = dir2Field[0];
  Program.CancelRun = 0;
  Program.StopAllPairs = 0;
  const int16_t start = s.Options.UseSubOnly == 1 ? 1 : 0;
  for (int16_t i = start; i < Shell.SubDirCount && Program.StopAllPairs == 0; ++i) {
    std::memset(s.Path1, 0, sizeof s.Path1);
    std::memset(s.Path2, 0, sizeof s.Path2);
    CopyText(s.Path1, window.SubDirs->At(i));
    CopyText(s.Path2, window.SubDirs->At(i));
    s.Path2[0] = dir2Drive;
    PairRunner(window.Run);
    if (Program.CancelRun == 1) return;
  }
}

void RunTree(TRunControls& window) {
  if (!ReadPathFields(window)) return;
  Shell.SubDirCount = 0;
  window.SubDirs.emplace(SubDirElements);
  if (!window.SubDirs->HasBlock()) {
    window.SubDirs.reset();
    return;
  }
  Shell.MaxSubDirs = 20;
  std::memset(window.SubDirs->Items, 0, window.SubDirs->ByteSize);
  std::memcpy(window.SubDirs->At(0), Settings.Path1, std::strlen(Settings.Path1) + 1);
  Shell.SubDirCount = 1;
  CollectTree(window);
  if (Shell.SubDirCount <= Shell.MaxSubDirs) RunTreePairs(window);
  window.SubDirs.reset();
}

void RunBatch(TRunControls& window) {
  TSettings& s = Settings;
  Program.CancelRun = 0;
  Program.StopAllPairs = 0;
  for (int16_t i = 0; i < Shell.PairCount; ++i) {
    char pair[PairTextLength + 1] = {};
    window.List1->GetString(i, pair, sizeof pair);
    std::string dir1, dir2;
    SplitPairText(pair, dir1, dir2);
    std::memset(s.Path1, 0, sizeof s.Path1);
    std::memset(s.Path2, 0, sizeof s.Path2);
    CopyText(s.Path1, dir1.c_str());
    CopyText(s.Path2, dir2.c_str());
    PairRunner(window.Run);
    if (Program.CancelRun == 1 || Program.StopAllPairs == 1) return;
  }
}

void ShowDone(TRunControls& window) {
  TDialog done(&window.Owner, TemplateInCurrentLook("DIALOG_DONE", "DIALOG_DONE_BWCC"));
  done.Execute();
}

bool IsPlainDirectory(const TSearchRec& rec) {
  return rec.Attr == faDirectory && std::strcmp(rec.Name, ".") != 0 &&
         std::strcmp(rec.Name, "..") != 0;
}

}  // namespace

TPairRunner SetPairRunner(TPairRunner runner) {
  TPairRunner previous = PairRunner;
  PairRunner = runner != nullptr ? runner : RunPair;
  return previous;
}

void StartRun(TRunControls& window) {
  TRunMark mark(window);
  std::memset(Settings.Path1, 0, sizeof Settings.Path1);
  std::memset(Settings.Path2, 0, sizeof Settings.Path2);
  {
    TFlushHold flushBeforeDone;
    TStatusWindowHold statusWindowsOfTheRun;
    switch (KindOfRun(Settings.Options)) {
      case TRunKind::Single: RunSinglePair(window); break;
      case TRunKind::Tree: RunTree(window); break;
      case TRunKind::Batch: RunBatch(window); break;
      case TRunKind::None: break;
    }
  }
  ShowDone(window);
}

void ScanSubdirectories(TRunControls& window, const char* directory) {
  int16_t i = 0;
  while (i < SubDirElements && window.SubDirs->At(i)[0] != '\0') ++i;
  std::string base = directory;
  if (base.size() > 3) base += '\\';
  const std::string pattern = base + "*.*";

  TSearchRec rec;
  TDosError error = FindFirst(pattern.c_str(), faDirectory, rec);
  for (; error == DosError::None && i < SubDirElements; error = FindNext(rec)) {
    if (!IsPlainDirectory(rec)) continue;
    std::string path = base;
    for (const char* c = rec.Name; *c != '\0'; ++c) {
      path += *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
    }
    // A path cut to the element's size would name another directory; such a directory
    // cannot be entered anyway, so it is no part of the tree.
    if (path.size() > static_cast<size_t>(MaxPathLength)) continue;
    std::memcpy(window.SubDirs->At(i), path.c_str(), path.size() + 1);
    ++i;
    ++Shell.SubDirCount;
    if (Shell.SubDirCount > Shell.MaxSubDirs) {
      MessageBox(window.Owner.HWindow, "Koplr Cannot Handle More Than 20 SubDirectories Per Kopl",
                 "Capacity Exceeded", MB_ICONSTOP);
      return;
    }
  }
}
