// The choice of the target directory: the dialog, its checks, the free space and the directory.
#pragma once

#include "owl/controls.h"
#include "owl/dialog.h"

// DIALOG_SELECTDIRECTORY over the welcome window. Continue checks the typed path, leaves it
// in SetupState.TargetDir and DirRejected, and always ends the dialog with IDOK.
class TSelectDirDialog : public TDialog {
 public:
  explicit TSelectDirDialog(TWindow* parent);
  void SetupWindow() override;
  void ValidateTarget(TMessage& msg);

 private:
  bool ProbeWritable();
  TStatic* ProductName;
  TEdit* PathEdit;
};

// False, after telling the user, when the target's drive lacks the room the files need.
bool CheckFreeSpace();
// Enters or makes the target directory; the outcome is in SetupState.DirAccepted.
void PrepareTargetDir(const char* target);
