// The Options dialog and the include/exclude dialog.
#pragma once

#include "owl/dialog.h"

// The Options dialog: the form's radio buttons and check boxes, the caption that tells
// where its values come from, the Borland-look check box greyed without BWCC.DLL, and the
// "&Inc/Exc ..." and "&Help" buttons.
class TOptionsDialog : public TDialog {
 public:
  TOptionsDialog(TWindow* parent, const char* templateName);
  void SetupWindow() override;
};

// Opens the Options dialog over the main window and applies what the user chose: for this
// run only, as defaults (restarting when the layout or look changes) or as Dir1's
// OPTIONS.UPD. A changed mode or look that is not saved as defaults is put back.
void RunOptionsDialog(TWindow& mainWindow);
// Opens the include/exclude dialog over the Options dialog; OK puts the lists in force at
// once, Cancel changes nothing.
void RunIncludeDialog(TWindow& optionsDialog);
