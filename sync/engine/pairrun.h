// The pair run: one directory pair synchronised from end to end.
#pragma once

struct TRunWindow;

// Runs the pair in Path1 and Path2: options, tables, plan, space check, backups, and the
// plan carried out with or without questions. Every way out releases the tables and any
// status dialog. AbortPair tells how it ended (1 for every early end except "Next
// &Directory"); CancelRun is set when the user cancelled the whole run.
void RunPair(TRunWindow& window);

// While one exists, pair runs only note the drives they wrote to, and the last one to go
// flushes them: a run of many pairs flushes each drive once, before it reports that it is
// done, instead of after every pair. The new files of the runs are held back from their
// names until that flush (HoldNewFiles).
class TFlushHold {
 public:
  TFlushHold();
  ~TFlushHold();
  TFlushHold(const TFlushHold&) = delete;
  TFlushHold& operator=(const TFlushHold&) = delete;
};

// Dispatches every message waiting in the queue, a quit message included like any other.
void DrainMessages();
