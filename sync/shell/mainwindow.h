// The synchroniser's main window: a modeless dialog in the directory or the batch layout.
#pragma once

#include <optional>

#include "owl/controls.h"
#include "owl/dialog.h"
#include "sync/engine/fixedarrays.h"
#include "sync/engine/runwindow.h"

class TMainWindow : public TDialog {
 public:
  // Reads the debug switch, clears the restart request and makes the control objects the
  // layout of the options needs.
  explicit TMainWindow(const char* templateName);
  // The closing steps: the chosen directories or batch go into the settings file.
  ~TMainWindow() override;

  const char* GetClassName() override;
  void GetWindowClass(TWindowClass& windowClass) override;
  void SetupWindow() override;
  // A window whose run is still going on cannot close: the run works on its tables.
  bool CanClose() override;
  void WMActivate(TMessage& msg) override;
  void WMNCHitTest(TMessage& msg) override;
  // Enter in a focused directory list of the directory layout opens the selected drive or
  // directory, as a double-click does. True when control is such a list: the key was its
  // own, even with nothing selected.
  bool EnterInDirectoryList(HWND control);

  char CurDir[80] = {};
  TComboBox* BatchCombo = nullptr;
  TListBox* List1 = nullptr;
  TListBox* List2 = nullptr;
  TEdit* Edit1 = nullptr;
  TEdit* Edit2 = nullptr;
  // The pair run's part: owner, wait-cursor fields and the two file tables.
  TRunWindow Run;
  // The directories of a tree run; it exists only while one goes on.
  std::optional<TPathArray> SubDirs;

 private:
  // The layout the window was built with (UseBatchFile then); the closing steps follow it
  // even when the Options dialog has switched the options to the other one meanwhile.
  const int16_t BuiltLayout;
  void SetupDirectoryLists();
  void WalkDirectories(TMessage& msg, int listId);
  void OpenSelected(int listId);
  void WalkDrive();
  void Help(TMessage& msg);
  void SavePaths();
  void SaveLastBatch();
};
