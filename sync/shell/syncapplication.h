// The synchroniser's application object: the main window of the pass and its keyboard.
#pragma once

#include "owl/application.h"

class TSyncApplication : public TApplication {
 public:
  // name: "BorDlgUp" in the Borland look, "Koplmate" otherwise.
  explicit TSyncApplication(const char* name);

  // Creates and shows the main window, then loads MY_ACCELERATORS (F1 gives command 998).
  void InitInstance() override;
  // The main window from the template of the layout and look the options ask for.
  void InitMainWindow() override;
  // The accelerator table first, then Enter in a directory list of the main window, then
  // the dialog keyboard of the dialog window the message is for: the main window or a
  // modeless status dialog.
  bool ProcessAppMsg(MSG& msg) override;
};

// The main window's template: DIALOG_KOPLMATBAT(_BWCC) when UseBatchFile is not 0,
// DIALOG_KOPLMATSEP(_BWCC) otherwise.
const char* MainWindowTemplate();
