// The wait-cursor convention of long operations, on the main window's cursor fields.
#pragma once

#include "user/cursors.h"

// A window's wait-cursor fields: the wait cursor once loaded and the cursor it replaced.
struct TCursorFields {
  HCURSOR WaitCursor = nullptr;
  HCURSOR SavedCursor = nullptr;
};

// Loads the wait cursor, sets it, keeps the one it replaces and sets BusyCursor.
void StartWaitCursor(TCursorFields& window);
// Sets the kept cursor again and clears BusyCursor.
void EndWaitCursor(TCursorFields& window);

// The file operations' variant, for the life of the object: the wait cursor is always
// loaded, but set (and BusyCursor raised) only while every file is confirmed, since
// otherwise the status dialog shows the progress.
class TFileOperationCursor {
 public:
  explicit TFileOperationCursor(TCursorFields& window);
  ~TFileOperationCursor();
  TFileOperationCursor(const TFileOperationCursor&) = delete;
  TFileOperationCursor& operator=(const TFileOperationCursor&) = delete;

 private:
  TCursorFields& Window;
  bool CursorSet;
};
