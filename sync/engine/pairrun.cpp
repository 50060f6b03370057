// The pair run: options, tables, plan, space check, backups, and the four phases of the
// plan carried out on the direct path or through the confirmation dialogs.
#include "sync/engine/pairrun.h"
#include "shared/textcase.h"

#include <cstdlib>
#include <cstring>

#include "user/messagequeue.h"
#include "user/windefs.h"
#include "shared/dialogservices.h"
#include "kernel/fileservices.h"
#include "shared/textbuffer.h"
#include "sync/engine/enginestate.h"
#include "sync/engine/fileops.h"
#include "sync/engine/filetables.h"
#include "sync/engine/pairdialogs.h"
#include "sync/engine/planning.h"
#include "sync/engine/runwindow.h"
#include "sync/settings/diroptions.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"

namespace {

const TOptions& Options() { return Settings.Options; }

bool BackupsMade() { return Options().CreateBackup == 1 && Options().CleanUp == 0; }

// Which entries a phase takes and which file each info line describes.
enum class TPhase { A, B, C, D };

// Each line describes the file of its own side where it stands now. The walked entry's file
// is described from its table, which read it from the directory moments ago, unless the
// backups changed what stands at its name; only the partner file is looked up on the disk,
// under its backup name while this run's backup has it away. A file without partner is
// described on both lines.
void FormEntry(TPhase phase, TFileTable& table, int16_t i) {
  const char* name = table.Names->At(i);
  JoinDirPath(Engine.FilePath1, Settings.Path1, name);
  JoinDirPath(Engine.FilePath2, Settings.Path2, name);
  const bool walksTable1 = phase == TPhase::A || phase == TPhase::C;
  const bool unmatched = phase == TPhase::C || phase == TPhase::D;
  char* ownPath = walksTable1 ? Engine.FilePath1 : Engine.FilePath2;
  char(&ownLine)[InfoLineLength + 1] = walksTable1 ? Engine.InfoLine1 : Engine.InfoLine2;
  if (table.Changed[static_cast<size_t>(i)]) {
    FormatFileInfo(ownPath, ownLine);
  } else {
    FormatFileInfo(*table.Times->At(i), *table.Sizes->At(i), ownLine);
  }
  char(&partnerLine)[InfoLineLength + 1] = walksTable1 ? Engine.InfoLine2 : Engine.InfoLine1;
  if (unmatched) {
    CopyText(partnerLine, ownLine);
  } else {
    FormatFileInfo(WhereFileStands(walksTable1 ? Engine.FilePath2 : Engine.FilePath1),
                   partnerLine);
  }
}

// Walks the table in order over the entries of the status, while AbortPair is 0. The
// action gives false to leave the run at once.
template <typename TAction>
bool WalkPhase(TFileTable& table, uint16_t status, TPhase phase, TAction action) {
  for (int16_t i = 0; i < table.Count && Program.AbortPair == 0; ++i) {
    if (*table.Status->At(i) != status) continue;
    FormEntry(phase, table, i);
    if (!action()) return false;
  }
  return true;
}

// A copy of the entry in hand, with the paths and lines in the order the dialogs show them.
struct TCopy {
  const char* From;
  const char* FromLine;
  const char* To;
  const char* ToLine;
};
const TCopy Dir1ToDir2 = {Engine.FilePath1, Engine.InfoLine1, Engine.FilePath2,
                          Engine.InfoLine2};
const TCopy Dir2ToDir1 = {Engine.FilePath2, Engine.InfoLine2, Engine.FilePath1,
                          Engine.InfoLine1};

// Copies the entry in hand. Phases A and B copy over targets, which were backed up first:
// when the copy fails, the target's backup takes its name again, so that the old file
// stays where it was and the next run finds the pair as this one did. A copy to the
// backup name of a file still away brings that file back first.
void CopyEntry(const TCopy& copy, TRunWindow& window) {
  FreeBackupName(copy.To);
  if (CopyOneFile(copy.From, copy.To, window)) {
    NoteFileReplaced(copy.To);
  } else {
    RestoreBackup(copy.To);
  }
}

void CopyShown(const TCopy& copy, TRunWindow& window) {
  ShowTransfer(copy.From, copy.FromLine, copy.To, copy.ToLine);
  CopyEntry(copy, window);
}

// The direct path: no questions, under the transfer status dialog.

bool AnyEntry(TFileTable& table, uint16_t status) {
  for (int16_t i = 0; i < table.Count; ++i) {
    if (*table.Status->At(i) == status) return true;
  }
  return false;
}

bool SomethingToCopy(TRunWindow& window) {
  const TOptions& o = Options();
  if (AnyEntry(window.Table1, FileStatus::Source)) return true;
  if (AnyEntry(window.Table2, FileStatus::Source)) return true;
  if ((o.Add1To2 == 1 || o.AddBothWays == 1) && AnyEntry(window.Table1, FileStatus::Unmatched))
    return true;
  return o.AddBothWays == 1 && AnyEntry(window.Table2, FileStatus::Unmatched);
}

void RunDirectPath(TRunWindow& window) {
  if (!SomethingToCopy(window)) {
    Program.AbortPair = 1;
    return;
  }
  OpenTransferStatus();
  auto copyAction = [&window](const TCopy& copy) {
    return [&window, &copy] {
      CopyShown(copy, window);
      DrainMessages();
      return true;
    };
  };
  const TOptions& o = Options();
  WalkPhase(window.Table1, FileStatus::Source, TPhase::A, copyAction(Dir1ToDir2));
  WalkPhase(window.Table2, FileStatus::Source, TPhase::B, copyAction(Dir2ToDir1));
  if (o.Add1To2 == 1 || o.AddBothWays == 1) {
    WalkPhase(window.Table1, FileStatus::Unmatched, TPhase::C,
              copyAction(Dir1ToDir2));
  }
  if (o.AddBothWays == 1) {
    WalkPhase(window.Table2, FileStatus::Unmatched, TPhase::D,
              copyAction(Dir2ToDir1));
  }
}

// The confirmation path: a question before each operation until "OK To &All".

// The answer table of the copying phases; false leaves the run.
bool ActOnCopyAnswer(const TCopy& copy, TRunWindow& window) {
  switch (Engine.LastAnswer) {
    case Answer::NextDirectory:
      return false;
    case Answer::Ok:
      PumpPendingMessages();
      CopyEntry(copy, window);
      break;
    case Answer::DeletePair:
      PumpPendingMessages();
      FreeBackupName(Engine.FilePath1);
      FreeBackupName(Engine.FilePath2);
      DeletePair(Engine.FilePath1, Engine.FilePath2, window);
      break;
    case Answer::CancelKopl:
      Program.AbortPair = 1;
      Program.CancelRun = 1;
      break;
    case Answer::OkToAll:
      if (Engine.StatusShown == 0) {
        PumpPendingMessages();
        Engine.StatusShown = 1;
        OpenTransferStatus();
      }
      CopyShown(copy, window);
      break;
    default:
      break;
  }
  DrainMessages();
  return true;
}

enum class TQuestion { Transfer, Reverse };

auto ConfirmedCopy(const TCopy& copy, TQuestion question, TRunWindow& window) {
  return [&copy, question, &window] {
    if (Engine.LastAnswer != Answer::OkToAll) {
      if (question == TQuestion::Reverse) {
        ConfirmReverse(copy.From, copy.To, copy.FromLine, copy.ToLine, window);
      } else {
        ConfirmTransfer(copy.From, copy.To, copy.FromLine, copy.ToLine, window);
      }
    }
    return ActOnCopyAnswer(copy, window);
  };
}

// A file that only Dir2 has, in clean-up. "OK To &All" for copies ends here: deletions
// are asked about afresh.
bool ConfirmedDeletion(TRunWindow& window) {
  if (Engine.LastAnswer == Answer::OkToAll && Program.AbortPair == 0) {
    CloseStatusDialog();
    Engine.StatusShown = 0;
    Engine.LastAnswer = Answer::Ok;
  }
  if (Engine.LastAnswer != Answer::DeleteAll) {
    ConfirmDelete(Engine.FilePath2, Engine.InfoLine2, window);
  }
  switch (Engine.LastAnswer) {
    case Answer::NextDirectory:
      return false;
    case Answer::Ok:
      DeleteOneFile(Engine.FilePath2, window);
      break;
    case Answer::CancelKopl:
      Program.AbortPair = 1;
      Program.CancelRun = 1;
      break;
    case Answer::DeleteAll:
      if (Engine.StatusShown == 0) {
        PumpPendingMessages();
        Engine.StatusShown = 1;
        OpenDeleteStatus();
      }
      ShowDeletion(Engine.FilePath2, Engine.InfoLine2);
      DeleteOneFile(Engine.FilePath2, window);
      break;
    default:
      break;
  }
  DrainMessages();
  return true;
}

void RunConfirmationPath(TRunWindow& window) {
  const TOptions& o = Options();
  Engine.LastAnswer = Answer::Ok;
  Engine.StatusShown = 0;
  if (!WalkPhase(window.Table1, FileStatus::Source, TPhase::A,
                 ConfirmedCopy(Dir1ToDir2, TQuestion::Transfer, window)))
    return;
  // In clean-up Dir1 rules: its older file replaces Dir2's newer one.
  auto phaseB = o.CleanUp != 0
                    ? ConfirmedCopy(Dir1ToDir2, TQuestion::Reverse, window)
                    : ConfirmedCopy(Dir2ToDir1, TQuestion::Transfer, window);
  if (!WalkPhase(window.Table2, FileStatus::Source, TPhase::B, phaseB)) return;
  if (o.Add1To2 == 1 || o.AddBothWays == 1 || o.CleanUp == 1) {
    if (!WalkPhase(window.Table1, FileStatus::Unmatched, TPhase::C,
                   ConfirmedCopy(Dir1ToDir2, TQuestion::Transfer, window)))
      return;
  }
  if (o.AddBothWays != 1 && o.CleanUp != 1) return;
  if (o.CleanUp != 0) {
    WalkPhase(window.Table2, FileStatus::Unmatched, TPhase::D,
              [&window] { return ConfirmedDeletion(window); });
    return;
  }
  WalkPhase(window.Table2, FileStatus::Unmatched, TPhase::D,
            ConfirmedCopy(Dir2ToDir1, TQuestion::Transfer, window));
}

// Reading the pair into its tables, planning it and checking both drives have room.

void ShowStatusCodes(TFileTable& table, const char* caption) {
  if (Program.DebugMode != 1 || table.Count == 0) return;
  TTextBuffer text(4 * MaxTableFiles);
  for (int16_t i = 0; i < table.Count; ++i) {
    if (i > 0) text.Append(", ");
    text.AppendInt(static_cast<int16_t>(*table.Status->At(i)), 2);
  }
  DebugMessage(text.Text(), caption);
}

// False when there is nothing to do; AbortPair is then 1.
bool PlanTables(TRunWindow& window) {
  if (window.Table1.Count > 0 || window.Table2.Count > 0) {
    PlanPair(window);
    DebugMessage("GenerateFileIndices Completed", "Debug Info");
    ShowStatusCodes(window.Table1, "CreateBackup1");
    ShowStatusCodes(window.Table2, "CreateBackup2");
  } else {
    Engine.PlanEmpty = 1;
  }
  if (Engine.PlanEmpty != 1) return true;
  TTextBuffer text(250);
  text.Append("Under current option set, no files need updating between ");
  text.Append(Settings.Path1);
  text.Append(" and ");
  text.Append(Settings.Path2);
  DebugMessage(text.Text(), "Kopl Status");
  Program.AbortPair = 1;
  return false;
}

// The drive number of a path's first character (a or A is 1), 0 when it is no letter.
uint8_t DriveOf(const char* path) {
  const char letter = UpperAscii(path[0]);
  return letter >= 'A' && letter <= 'Z' ? static_cast<uint8_t>(letter - 'A' + 1) : 0;
}

// The free bytes and allocation unit of a path's drive, read afresh: a drive can fill
// between pairs.
TDriveSpace SpaceOf(const char* path) {
  const uint8_t drive = DriveOf(path);
  return drive == 0 ? TDriveSpace{} : DriveSpace(drive);
}

// The room the table's files of that status take on a drive of that allocation unit.
int64_t RoomOf(TFileTable& table, uint16_t status, int64_t unit) {
  int64_t room = 0;
  for (int16_t i = 0; i < table.Count; ++i) {
    if (*table.Status->At(i) == status) room += AllocatedSize(*table.Sizes->At(i), unit);
  }
  return room;
}

// What each phase will write to each drive, every file at the room it takes there: its
// size in whole allocation units, so that many small files on a drive of large clusters
// count what they will really take. A file is written beside the one it replaces and
// takes its place only when whole, so a replacing copy needs its whole new size, with or
// without backups.
void AddNeeds(TRunWindow& window, int64_t unit1, int64_t unit2) {
  const TOptions& o = Options();
  Engine.Need1 = 0;
  Engine.Need2 = RoomOf(window.Table1, FileStatus::Source, unit2);
  if (o.CleanUp != 0) {
    // Dir1's older files go over Dir2's newer ones.
    Engine.Need2 += RoomOf(window.Table1, FileStatus::Target, unit2);
  } else {
    Engine.Need1 += RoomOf(window.Table2, FileStatus::Source, unit1);
  }
  if (o.Add1To2 == 1 || o.AddBothWays == 1 || o.CleanUp == 1) {
    Engine.Need2 += RoomOf(window.Table1, FileStatus::Unmatched, unit2);
  }
  if (o.AddBothWays == 1) Engine.Need1 += RoomOf(window.Table2, FileStatus::Unmatched, unit1);
}

// About 2 % more free bytes than will be written: 980 000 bytes need 1 000 000 free.
bool HasRoom(int64_t freeBytes, int64_t need) {
  return static_cast<double>(freeBytes) / 1000 >= static_cast<double>(need) / 980;
}

void ReportNoRoom(const char* driveOf, const char* pathNamed) {
  TTextBuffer text(200);
  const char letter[2] = {UpperAscii(driveOf[0]), '\0'};
  text.Append("The ");
  text.Append(letter);
  text.Append(" Drive Has Insufficient Space For The File Operations Related To The ");
  char upper[DirTextLength + 1];
  CopyText(upper, pathNamed);
  for (char* c = upper; *c != '\0'; ++c) *c = UpperAscii(*c);
  text.Append(upper);
  text.Append(" Directory.  This Directory Will Not Be Kopled.");
  MessageBox(nullptr, text.Text(), "Insufficient Disk Space", MB_ICONINFORMATION);
}

bool SpaceSuffices(TRunWindow& window) {
  const TDriveSpace space1 = SpaceOf(Settings.Path1);
  const TDriveSpace space2 = SpaceOf(Settings.Path2);
  AddNeeds(window, space1.Unit, space2.Unit);
  const int64_t free1 = space1.Free;
  const int64_t free2 = space2.Free;
  if (HasRoom(free1, Engine.Need1) && HasRoom(free2, Engine.Need2)) return true;
  Program.AbortPair = 1;
  if (!HasRoom(free1, Engine.Need1)) {
    ReportNoRoom(Settings.Path1, Settings.Path2);
  } else {
    ReportNoRoom(Settings.Path2, Settings.Path1);
  }
  return false;
}

// Reads and plans the pair and checks the room on both drives; true when the plan is to be
// carried out.
bool PreparePair(TRunWindow& window) {
  DebugMessage("LoadFileArrays Starting", "Debug Info");
  LoadFileTables(window);
  DebugMessage("LoadFileArrays Completed", "Debug Info");
  if (Program.AbortPair == 1) return false;
  if (!PlanTables(window)) return false;
  return SpaceSuffices(window);
}

// The target's name is free now, and its backup name holds the target: the table learns of
// both, so that a line about either is read from what stands there.
void NoteBackupInTable(TFileTable& table, int16_t target) {
  table.Changed.set(static_cast<size_t>(target));
  char backup[FilePathSize];
  if (!BackupName(table.Names->At(target), backup)) return;
  const int16_t shown = FindName(table, backup);
  if (shown >= 0) table.Changed.set(static_cast<size_t>(shown));
}

void BackUpTargets(TFileTable& table, char (&filePath)[FilePathSize], const char* dir,
                   TRunWindow& window) {
  for (int16_t i = 0; i < table.Count; ++i) {
    if (*table.Status->At(i) != FileStatus::Target) continue;
    JoinDirPath(filePath, dir, table.Names->At(i));
    if (BackUpFile(filePath, window)) NoteBackupInTable(table, i);
  }
}

void NoteDrivesWritten() {
  for (uint8_t drive : {DriveOf(Settings.Path1), DriveOf(Settings.Path2)}) {
    if (drive != 0) Engine.DrivesToFlush |= 1u << drive;
  }
}

// A drive that cannot be flushed may not hold everything the run wrote to it: the user
// hears of it before "Done", so as not to pull the stick on that word.
void FlushNotedDrives(bool reportFailures = true) {
  const uint32_t drives = Engine.DrivesToFlush;
  Engine.DrivesToFlush = 0;
  for (uint8_t drive = 1; drive <= 26; ++drive) {
    if ((drives & (1u << drive)) == 0) continue;
    if (Kernel().Drives().FlushDrive(drive) == DosError::None || !reportFailures) continue;
    const char letter[] = {static_cast<char>('A' + drive - 1), '\0'};
    TTextBuffer text(120);
    text.Append("Drive ");
    text.Append(letter);
    text.Append(": Could Not Be Flushed - What Was Written To It May Not All Be On The Disk");
    MessageBox(nullptr, text.Text(), "Error", MB_ICONEXCLAMATION);
  }
}

// The end of a run, or of the last of a run of several pairs: the new files held back
// from their names take them with the flush of their drives, and from now on each new
// file is on the disk before it is under its name again.
void FlushAndEndHold(bool reportFailures = true) {
  FlushNotedDrives(reportFailures);
  Kernel().Drives().HoldNewFiles(false);
}

// A quit met while a run lets messages through ends the program on the spot: what the
// run wrote so far is flushed on the way out, with no window left to report to.
void FlushHeldDrivesAtExit() {
  if (Engine.FlushHolds > 0) FlushAndEndHold(false);
}

}  // namespace

void DrainMessages() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

void RunPair(TRunWindow& window) {
  LoadDirOptions();
  if (Program.DebugMode == 1) {
    TTextBuffer text(10);
    text.AppendInt(Settings.ExtCount, 3);
    DebugMessage(text.Text(), "NumExtensions");
  }
  Engine.InfoLine1[0] = '\0';
  Engine.InfoLine2[0] = '\0';
  Engine.Need1 = 0;
  Engine.Need2 = 0;
  Engine.BackupsMade.clear();
  Program.AbortPair = 0;
  // The pair's new files reach the disk together, with the flush of their drives.
  Kernel().Drives().HoldNewFiles(true);

  const bool acting = PreparePair(window);
  if (acting) {
    if (BackupsMade()) {
      OpenBackupStatus();
      BackUpTargets(window.Table1, Engine.FilePath1, Settings.Path1, window);
      BackUpTargets(window.Table2, Engine.FilePath2, Settings.Path2, window);
      CloseStatusDialog();
    }
    const TOptions& o = Options();
    if (o.ConfirmEveryFile == 1 || o.CleanUp == 1) {
      RunConfirmationPath(window);
    } else {
      RunDirectPath(window);
    }
    // A file the user skipped, or that the run never reached, is left as it was.
    PutBackFilesNotReplaced();
  }

  CloseStatusDialog();
  window.Table1.Release();
  window.Table2.Release();
  // Only a run that reached its file operations has anything of its own to flush.
  if (acting) NoteDrivesWritten();
  if (Engine.FlushHolds == 0) FlushAndEndHold();
}

TFlushHold::TFlushHold() {
  static const int registered = std::atexit(FlushHeldDrivesAtExit);
  static_cast<void>(registered);
  ++Engine.FlushHolds;
}

TFlushHold::~TFlushHold() {
  if (--Engine.FlushHolds == 0) FlushAndEndHold();
}
