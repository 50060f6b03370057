// The "&Kopl" button: the pairs of the directory selection mode handed one by one to the
// pair run, and the "Done" dialog at the end.
#pragma once

struct TRunWindow;
class TMainWindow;

constexpr int SubDirElements = 21;

// Runs the single pair, the directory tree or the batch that the options ask for, then
// shows "Done", whatever happened before. Empty path fields and a tree of more than 20
// directories are reported and run nothing.
void StartRun(TMainWindow& window);
// Appends the directory's plain subdirectories (no read-only, hidden, system or archive
// attribute) to SubDirs, names in lower case; reports the 21st directory of the tree and
// stops there.
void ScanSubdirectories(TMainWindow& window, const char* directory);

// What runs one pair: RunPair, or the runner put in its place; nullptr restores RunPair.
// Gives the previous one.
using TPairRunner = void (*)(TRunWindow& window);
TPairRunner SetPairRunner(TPairRunner runner);
