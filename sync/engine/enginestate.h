// The engine's process-wide values: the paths and lines of the entry in hand, the plan's
// totals, the space needs and the confirmation state of the current pair run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/fileservices.h"

class TDialog;

// A directory of 79 characters, a backslash and a name of 12 still fit whole, so that a
// long directory never yields a cut path that names some other file.
constexpr int FilePathSize = MaxPathLength + 1 + MaxNameLength + 1;
constexpr int InfoLineLength = 51;

// A file that a pair run renamed to its backup name. Away while the file stands only under
// that name: until a copy has put a new file at its path or it took its name back.
struct TBackupMade {
  std::string Path;
  std::string Backup;
  bool Away = true;
};

// One instance for the whole run; `Engine = {}` puts it back as it starts, which is safe
// only while no status dialog is open.
struct TEngineState {
  char FilePath1[FilePathSize] = {};
  char FilePath2[FilePathSize] = {};
  char InfoLine1[InfoLineLength + 1] = {};
  char InfoLine2[InfoLineLength + 1] = {};

  // The plan's byte totals and whether it holds anything to do.
  int64_t Dir1Growth = 0;
  int64_t Dir2Growth = 0;
  int64_t Dir1Replaced = 0;
  int64_t Dir2Replaced = 0;
  int64_t Dir1OnlyBytes = 0;
  int64_t Dir2OnlyBytes = 0;
  int16_t PlanEmpty = 0;

  // The room what the pair run writes will take on each drive, in whole allocation units.
  int64_t Need1 = 0;
  int64_t Need2 = 0;

  // The backups this pair run made, in the order made: no other backup of the same run may
  // take their place, and each file the run did not replace takes its name back before the
  // run ends. Emptied at the start of every pair run.
  std::vector<TBackupMade> BackupsMade;

  // The confirmation path's answers and its status dialog.
  int16_t LastAnswer = 0;
  int16_t StatusShown = 0;
  TDialog* StatusDialog = nullptr;

  // Drives written to by pair runs and not yet flushed (bit n for drive n, A: is 1), and
  // how many runs of several pairs hold their flush until they end.
  uint32_t DrivesToFlush = 0;
  int16_t FlushHolds = 0;
};
extern TEngineState Engine;
