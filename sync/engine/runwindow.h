// The part of the main window that a pair run works with: the owner of its dialogs, the
// wait-cursor fields and the two file tables.
#pragma once

#include "shared/dialogservices.h"
#include "sync/engine/filetables.h"
#include "sync/engine/waitcursor.h"

// The main window holds one of these for its pair runs; the tables exist only while a pair
// runs.
struct TRunWindow {
  HWND Window = nullptr;
  HCURSOR WaitCursor = nullptr;
  HCURSOR SavedCursor = nullptr;
  TFileTable Table1;
  TFileTable Table2;
};
