// The Options dialog, the include/exclude dialog and what their answers change.
#include "sync/settings/optionsdialog.h"

#include "owl/controls.h"
#include "user/windefs.h"
#include "winhelp/winhelp.h"
#include "sync/settings/diroptions.h"
#include "sync/settings/options.h"
#include "sync/settings/settingsfile.h"
#include "sync/shell/programstate.h"

namespace {

// Runs the Options dialog and its include/exclude dialog and carries their answers into the
// settings. The flow is record to form, form to controls through the transfer buffer, and back:
// the per-directory values are loaded first, the dialog edits OptionsForm, and the answers are
// then copied to the record and, where they belong there, to the directory defaults. OK may also
// write the two option files. The directory selection modes and the look are compared with a
// snapshot taken at the start, since changing them needs a saved default and a restart.
constexpr int IdIncludeButton = 144;
constexpr int IdHelpButton = 998;
constexpr int IdUseBorDlg = 149;
constexpr int IdDir1Field = 108;
constexpr int OptionsHelpContext = 17;
// The part of the Options topic on the include/exclude lists.
constexpr int IncludeHelpContext = 18;

// The directory selection modes and the look, which only a restart can change.
struct TRestartModes {
  int16_t SelectSeparate, UseDir1, UseDir1And, UseSubOnly, UseBatchFile, UseBorDlg;

  static TRestartModes Of(const TOptions& o) {
    // Filled by position, so this order must match the declaration of the members.
    return {o.SelectSeparate, o.UseDir1, o.UseDir1And, o.UseSubOnly, o.UseBatchFile, o.UseBorDlg};
  }
  bool operator==(const TRestartModes&) const = default;

  // Restores the form as well as the record, so that the two agree again after a refused change.
  void PutBack(TOptions& o, TOptionsForm& form) const {
    o.SelectSeparate = SelectSeparate;
    o.UseDir1 = UseDir1;
    o.UseDir1And = UseDir1And;
    o.UseSubOnly = UseSubOnly;
    o.UseBatchFile = UseBatchFile;
    o.UseBorDlg = UseBorDlg;
    form.SelectSeparate = static_cast<uint16_t>(SelectSeparate);
    form.UseDir1 = static_cast<uint16_t>(UseDir1);
    form.UseDir1And = static_cast<uint16_t>(UseDir1And);
    form.UseSubOnly = static_cast<uint16_t>(UseSubOnly);
    form.UseBatchFile = static_cast<uint16_t>(UseBatchFile);
    form.UseBorDlg = static_cast<uint16_t>(UseBorDlg);
  }
};

void CopyDir1Field(TWindow& mainWindow) {
  // Not every main window layout has this field; without the check, the read would replace Path1
  // with an empty text.
  if (GetDlgItem(mainWindow.HWindow, IdDir1Field) == nullptr) return;
  GetDlgItemText(mainWindow.HWindow, IdDir1Field, Settings.Path1, sizeof Settings.Path1);
}

void CopyPathFields(TWindow& mainWindow) {
  if (GetDlgItem(mainWindow.HWindow, IdDir1Field) == nullptr) return;
  GetDlgItemText(mainWindow.HWindow, IdDir1Field, Settings.Path1, sizeof Settings.Path1);
  // The Dir2 field's id follows Dir1's directly: 108 and 109.
  GetDlgItemText(mainWindow.HWindow, IdDir1Field + 1, Settings.Path2, sizeof Settings.Path2);
}

// The per-directory values the dialog showed; in the batch layout always the defaults.
void LoadShownOptions() {
  TOptions& o = Settings.Options;
  if (o.UseBatchFile != 1) {
    LoadDirOptions();
    return;
  }
  const int16_t ignore = o.IgnoreOptUpd;
  // Makes LoadDirOptions take the directory defaults even if Dir1 has an option file. The user's
  // own setting comes back afterwards, and the form never shows the forced 1 because the
  // per-directory refill leaves IgnoreOptUpd alone.
  o.IgnoreOptUpd = 1;
  LoadDirOptions();
  o.IgnoreOptUpd = ignore;
}

void TakeForm() {
  TSettings& s = Settings;
  TOptions& o = s.Options;
  const TOptionsForm& f = s.OptionsForm;
  o.SelectSeparate = static_cast<int16_t>(f.SelectSeparate);
  o.UseDir1 = static_cast<int16_t>(f.UseDir1);
  o.UseDir1And = static_cast<int16_t>(f.UseDir1And);
  o.UseSubOnly = static_cast<int16_t>(f.UseSubOnly);
  o.UseBatchFile = static_cast<int16_t>(f.UseBatchFile);
  o.KoplOnly = static_cast<int16_t>(f.KoplOnly);
  o.Add1To2 = static_cast<int16_t>(f.Add1To2);
  o.AddBothWays = static_cast<int16_t>(f.AddBothWays);
  o.CleanUp = static_cast<int16_t>(f.CleanUp);
  o.ConfirmEveryFile = static_cast<int16_t>(f.ConfirmEveryFile);
  o.CreateBackup = static_cast<int16_t>(f.CreateBackup);
  o.CreateNewDir = static_cast<int16_t>(f.CreateNewDir);
  o.IgnoreOptUpd = static_cast<int16_t>(f.IgnoreOptUpd);
  o.UseBorDlg = static_cast<int16_t>(f.UseBorDlg);

  TDirOptions& d = s.DirDefaults;
  // Goes to the defaults wherever the shown options came from, unlike the six below.
  d.CreateNewDir = o.CreateNewDir;
  // Values that came from Dir1's own file must not become the defaults for directories without
  // one.
  if (s.OptionsFromUpd == 0) {
    d.KoplOnly = o.KoplOnly;
    d.Add1To2 = o.Add1To2;
    d.AddBothWays = o.AddBothWays;
    d.CleanUp = o.CleanUp;
    d.ConfirmEveryFile = o.ConfirmEveryFile;
    d.CreateBackup = o.CreateBackup;
  }
  RebuildExtList();
}

// A message of the dialog's outcome; in the Borland look through the library's box.
void Notice(TWindow& mainWindow, const char* text, bool inCurrentLook) {
  constexpr unsigned flags = MB_ICONINFORMATION;
  if (inCurrentLook && Settings.Options.UseBorDlg != 0 && Program.BwccMessageBox != nullptr) {
    Program.BwccMessageBox(mainWindow.HWindow, text, "Options", flags);
    return;
  }
  MessageBox(mainWindow.HWindow, text, "Options", flags);
}

// What OK leads to: the files asked for, the message, and a restart or the modes put back.
void ApplyOk(TWindow& mainWindow, const TRestartModes& before) {
  TSettings& s = Settings;
  const bool saveAsUpd = s.OptionsForm.SaveAsUpd == 1;
  if (saveAsUpd) {
    // SaveDirOptions writes to the directory in Path1, so the path is read from the field again
    // first.
    CopyDir1Field(mainWindow);
    SaveDirOptions();
  }
  // TakeForm has already run, so this compares the user's new modes with those in force when the
  // dialog opened.
  const bool unchanged = TRestartModes::Of(s.Options) == before;
  if (s.OptionsForm.SaveAsDefault == 1) {
    // Saved before the restart below, which is what loads the new modes.
    SaveSettings();
    if (unchanged) {
      Notice(mainWindow, "New Option Settings Have Been Saved As Defaults", true);
      return;
    }
    Notice(mainWindow, "New Option Settings Will Be Saved As Defaults", true);
    Program.RestartRequested = 1;
    mainWindow.CloseWindow();
    return;
  }
  if (unchanged) {
    // SaveDirOptions has shown its own notice, and after it "This Session Only" would be untrue.
    if (!saveAsUpd) Notice(mainWindow, "Option Settings Will Be Used For This Session Only", true);
    return;
  }
  // Without saving as default, none of the six modes may change, even if OPTIONS.UPD was just
  // written. The other answers stay in force.
  before.PutBack(s.Options, s.OptionsForm);
  Notice(mainWindow,
         "Changes To Directory Selection Modes Or Use Borland Look Graphics Must Be Saved As "
         "Default Settings",
         false);
}

}  // namespace

TOptionsDialog::TOptionsDialog(TWindow* parent, const char* templateName)
    : TDialog(parent, templateName) {
  // The transfer buffer is matched to the controls in the order they are created, so both loops
  // must follow TOptionsForm: nine radio buttons for SelectSeparate to CleanUp, then seven check
  // boxes for ConfirmEveryFile to UseBorDlg, 16 fields in all.
  for (int id : {134, 135, 136, 137, 138, 130, 131, 132, 133}) {
    new TRadioButton(this, id);
  }
  for (int id : {140, 141, 142, 143, 148, 180, 149}) {
    new TCheckBox(this, id);
  }
  OnCommand(IdIncludeButton, [this](TMessage& msg) {
    if (msg.NotifyCode() == BN_CLICKED) RunIncludeDialog(*this);
  });
  OnCommand(IdHelpButton, [this](TMessage& msg) {
    if (msg.NotifyCode() == BN_CLICKED) WinHelp(HWindow, "KOPLMA41.HLP", HELP_CONTEXT, OptionsHelpContext);
  });
  OnMessage(WM_HELP, [this](TMessage&) {
    WinHelp(HWindow, "KOPLMA41.HLP", HELP_CONTEXT, OptionsHelpContext);
  });
  SetTransferBuffer(Settings.OptionsForm);
}

void TOptionsDialog::SetupWindow() {
  TDialog::SetupWindow();
  SetWindowText(HWindow, Settings.OptionsFromUpd == 1 ? "These Options Are From OPTIONS.UPD In Dir1"
                                                      : "These Options Are From KOPLMATE.INI");
  // Without the Borland library the look cannot be chosen.
  if (Program.BwccFound == 0) EnableWindow(GetDlgItem(HWindow, IdUseBorDlg), false);
}

void RunOptionsDialog(TWindow& mainWindow) {
  TSettings& s = Settings;
  // Taken before TakeForm overwrites the record, as ApplyOk needs the old modes.
  const TRestartModes before = TRestartModes::Of(s.Options);
  // The paths come first because LoadShownOptions looks for the option file in Path1, and the
  // dialog then starts from the form which that load filled.
  CopyPathFields(mainWindow);
  LoadShownOptions();

  int result = IDCANCEL;
  {
    TOptionsDialog dialog(&mainWindow, TemplateInCurrentLook("DIALOG_OPTIONS", "DIALOG_OPTIONS_BWCC"));
    result = dialog.Execute();
  }
  // Any answer but Cancel takes the form over; only OK goes on to save, restart or put modes back.
  if (result != IDCANCEL) TakeForm();
  if (result == IDOK) ApplyOk(mainWindow, before);
  // Cleared on Cancel too, so that a save request holds for one showing of the dialog only.
  s.OptionsForm.SaveAsDefault = 0;
  s.OptionsForm.SaveAsUpd = 0;
}

void RunIncludeDialog(TWindow& optionsDialog) {
  TSettings& s = Settings;
  TDialog dialog(&optionsDialog, TemplateInCurrentLook("DIALOG_INCLUDE", "DIALOG_INCLUDE_BWCC"));
  // Creation order again follows the form record, here TIncludeForm: four radio buttons, then the
  // two texts. The edit sizes count the terminator and must equal the record's arrays, or the
  // fields after them would shift.
  for (int id : {145, 146, 178, 179}) new TRadioButton(&dialog, id);
  new TEdit(&dialog, 147, ExtStringLength + 1);
  new TEdit(&dialog, 157, FileStringLength + 1);
  dialog.OnMessage(WM_HELP, [&dialog](TMessage&) {
    WinHelp(dialog.HWindow, "KOPLMA41.HLP", HELP_CONTEXT, IncludeHelpContext);
  });
  dialog.SetTransferBuffer(s.IncludeForm);
  // OK here changes the record at once, without waiting for the answer to the Options dialog that
  // opened this one.
  if (dialog.Execute() != IDOK) return;

  TOptions& o = s.Options;
  const TIncludeForm& f = s.IncludeForm;
  o.Incl = static_cast<int16_t>(f.Incl);
  o.Excl = static_cast<int16_t>(f.Excl);
  o.InclFile = static_cast<int16_t>(f.InclFile);
  o.ExclFile = static_cast<int16_t>(f.ExclFile);
  CopyText(o.ExtString, f.ExtString);
  CopyText(o.FileString, f.FileString);
  // As in TakeForm, values belonging to Dir1's option file stay out of the defaults.
  if (s.OptionsFromUpd != 0) return;
  TDirOptions& d = s.DirDefaults;
  d.Incl = o.Incl;
  d.Excl = o.Excl;
  d.InclFile = o.InclFile;
  d.ExclFile = o.ExclFile;
  CopyText(d.ExtString, o.ExtString);
  CopyText(d.FileString, o.FileString);
}
