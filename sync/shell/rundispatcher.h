// The "&Kopl" button: the pairs of the directory selection mode handed one by one to the
// pair run, and the "Done" dialog at the end.
#pragma once

#include <optional>

#include "sync/engine/fixedarrays.h"
#include "sync/engine/runwindow.h"

class TListBox;

// The parts of the main window a run works with.
struct TRunControls {
  // Owner of the "Done" dialog and of the messages, holder of the path fields.
  TWindow& Owner;
  // The pair list of the batch layout.
  TListBox* List1;
  TRunWindow& Run;
  // The directories of a tree run; it exists only while one goes on.
  std::optional<TPathArray>& SubDirs;
};

constexpr int SubDirElements = 21;

// Runs the single pair, the directory tree or the batch that the options ask for, then
// shows "Done", whatever happened before. Empty path fields and a tree of more than 20
// directories are reported and run nothing.
void StartRun(TRunControls& window);
// Appends the directory's plain subdirectories (no read-only, hidden, system or archive
// attribute) to SubDirs, names in lower case; reports the 21st directory of the tree and
// stops there.
void ScanSubdirectories(TRunControls& window, const char* directory);

// What runs one pair: RunPair, or the runner put in its place; nullptr restores RunPair.
// Gives the previous one.
using TPairRunner = void (*)(TRunWindow& window);
TPairRunner SetPairRunner(TPairRunner runner);
