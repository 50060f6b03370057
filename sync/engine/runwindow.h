// The part of the main window that a pair run works with: the owner of its dialogs, the
// wait-cursor fields and the two file tables.
#pragma once

#include "owl/window.h"
#include "shared/dialogservices.h"
#include "sync/engine/filetables.h"
#include "sync/engine/waitcursor.h"

// The main window holds one of these for its pair runs; the tables exist only while a pair
// runs.
struct TRunWindow : TCursorFields {
  // Owner of the confirmation dialogs and of the messages that name an owner.
  TWindow* MainWindow = nullptr;
  TFileTable Table1;
  TFileTable Table2;

  HWND Handle() const { return MainWindow != nullptr ? MainWindow->HWindow : nullptr; }
};

// Loads the run's two tables, its main window the owner of the loader's messages.
inline void LoadFileTables(TRunWindow& window) {
  LoadFileTables(window.Handle(), window, window.Table1, window.Table2);
}
