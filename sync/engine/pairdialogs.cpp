// The confirmation and status dialogs of a pair run.
#include "sync/engine/pairdialogs.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "user/dialogs.h"
#include "user/paintrate.h"
#include "user/resourcetypes.h"
#include "user/windefs.h"
#include "sync/engine/enginestate.h"
#include "sync/engine/runwindow.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"

namespace {

// Puts the questions of a pair run to the user and shows its progress. A confirmation fills a
// record with texts, runs modally and leaves the identifier it closed with in Engine.LastAnswer,
// which the pair run switches on. Status windows are modeless: opening one stores it in
// Engine.StatusDialog, the Show functions write to it, and it goes through CloseStatusDialog or
// when the user cancels. A cancel reaches the run through flags in Program, so the run has to
// dispatch messages between files for it to be noticed.
constexpr int PathFieldLength = 80;
constexpr int LineFieldLength = 51;
constexpr int StatusTextLength = 50;

// The record of the confirmations: 161 to 164 in this order; the delete confirmation uses
// the first two.
struct TTransferRecord {
  // Transfer takes the controls in the order they were made, each with its own text length, so
  // order and widths here must match AddTextFields: Line1 starts at byte 80, Path2 at 131, Line2
  // at 211.
  char Path1[PathFieldLength];
  char Line1[LineFieldLength];
  char Path2[PathFieldLength];
  char Line2[LineFieldLength];
};
struct TDeleteRecord {
  char Path[PathFieldLength];
  char Line[LineFieldLength];
};

// The array reference carries the field's size to CopyText; a plain pointer would lose it.
template <size_t N>
void FillField(char (&field)[N], const char* text) {
  CopyText(field, text);
}

void AddTextFields(TDialog* dialog, int count, int pathLength, int lineLength, bool transfer) {
  for (int i = 0; i < count; ++i) {
    // Even steps are paths and odd ones info lines: a count of 4 gives 161 to 164, a count of 2
    // stops after 162. The dialog owns the controls, so nothing is deleted here.
    auto* text = new TStatic(dialog, IdFromPath + i, i % 2 == 0 ? pathLength : lineLength);
    // Static texts take no part in transfer unless told to.
    if (transfer) text->EnableTransfer();
  }
}

}  // namespace

TConfirmDialog::TConfirmDialog(TWindow* parent, const char* templateName, int textFields,
                               std::initializer_list<int> buttons)
    : TDialog(parent, templateName) {
  AddTextFields(this, textFields, PathFieldLength, LineFieldLength, true);
  for (int id : buttons) {
    // The identifier is captured by value, because the handler runs long after this loop has
    // ended.
    OnCommand(id, [this, id](TMessage& msg) {
      if (msg.NotifyCode() == BN_CLICKED) EndDlg(id);
    });
  }
}

// Ok (1) and Escape (2) are not listed, as the base dialog handles those two itself.
TTransferConfirmDialog::TTransferConfirmDialog(TWindow* parent)
    : TConfirmDialog(parent, TemplateInCurrentLook("DIALOG_TRANSFERCONF", "DIALOG_TRANSFERCONF_BWCC"),
                     4,
                     {Answer::CancelKopl, Answer::NextFile, Answer::OkToAll, Answer::DeletePair,
                      Answer::NextDirectory}) {}

TReverseConfirmDialog::TReverseConfirmDialog(TWindow* parent)
    : TConfirmDialog(parent,
                     TemplateInCurrentLook("DIALOG_REVERSETRANSFERCONF",
                                           "DIALOG_REVERSETRANSFERCONF_BWCC"),
                     4, {Answer::CancelKopl, Answer::NextFile, Answer::OkToAll,
                         Answer::NextDirectory}) {}

// DeleteAll stands in place of OkToAll, so consent to all copies is never taken as consent to all
// deletions.
TDeleteConfirmDialog::TDeleteConfirmDialog(TWindow* parent)
    : TConfirmDialog(parent, TemplateInCurrentLook("DIALOG_DELETECONF", "DIALOG_DELETECONF_BWCC"),
                     2,
                     {Answer::CancelKopl, Answer::NextFile, Answer::DeleteAll,
                      Answer::NextDirectory}) {}

namespace {

// The hidden status windows that wait for the next showing of their template, and the
// holds that keep them. The list outlives the statics: a quit in the middle of a run ends
// the program on the spot with the windows still kept.
int StatusWindowHolds = 0;
std::vector<TRunStatusDialog*>& KeptStatusWindows() {
  static auto* kept = new std::vector<TRunStatusDialog*>;
  return *kept;
}

}  // namespace

TRunStatusDialog::TRunStatusDialog(const char* templateName) : TDialog(nullptr, templateName) {}

TRunStatusDialog::~TRunStatusDialog() {
  if (Engine.StatusDialog == this) Engine.StatusDialog = nullptr;
  std::erase(KeptStatusWindows(), this);
}

void TRunStatusDialog::ShowAgain() {
  if (const TDialogTemplate* dialog = FindDialogTemplate(TemplateName.c_str())) {
    for (int i = 0; i < dialog->ControlCount; ++i) {
      const TControlTemplate& control = dialog->Controls[i];
      if (control.Id >= IdFromPath && control.Id <= IdToLine) {
        SetDlgItemText(HWindow, control.Id, control.Text ? control.Text : "");
      }
    }
  }
  ShowModeless(HWindow);
}

TStatusWindowHold::TStatusWindowHold() { ++StatusWindowHolds; }

TStatusWindowHold::~TStatusWindowHold() {
  if (--StatusWindowHolds > 0) return;
  std::vector<TRunStatusDialog*> kept = std::move(KeptStatusWindows());
  KeptStatusWindows().clear();
  for (TRunStatusDialog* dialog : kept) delete dialog;
}

TCancellingStatusDialog::TCancellingStatusDialog(const char* templateName, int textFields)
    : TRunStatusDialog(templateName) {
  AddTextFields(this, textFields, StatusTextLength, StatusTextLength, false);
}

void TCancellingStatusDialog::CancelRun() {
  // The flags come before the close, which may destroy this object. AbortPair stops WalkPhase at
  // its next test; RunPair zeroes it for each pair but leaves CancelRun set.
  Program.AbortPair = 1;
  Program.CancelRun = 1;
  TWindow::CloseWindow();
}

void TCancellingStatusDialog::DefCommandProc(TMessage& msg) {
  // Notifications other than a click, such as a focus change, must not cancel the run.
  if (msg.NotifyCode() != BN_CLICKED) {
    TRunStatusDialog::DefCommandProc(msg);
    return;
  }
  CancelRun();
}

void TCancellingStatusDialog::Ok(TMessage&) { CancelRun(); }
void TCancellingStatusDialog::Cancel(TMessage&) { CancelRun(); }
void TCancellingStatusDialog::WMClose(TMessage&) { CancelRun(); }

namespace {
// The templates of the status windows in the look in force, by which a kept window is
// found again.
const char* TransferStatusTemplate() {
  return TemplateInCurrentLook("DIALOG_TRANSFERSTATUS", "DIALOG_TRANSFERSTATUS_BWCC");
}
const char* DeleteStatusTemplate() {
  return TemplateInCurrentLook("DIALOG_DELETESTATUS", "DIALOG_DELETESTATUS_BWCC");
}
}  // namespace

TTransferStatusDialog::TTransferStatusDialog()
    : TCancellingStatusDialog(TransferStatusTemplate(), 4) {}

TDeleteStatusDialog::TDeleteStatusDialog() : TCancellingStatusDialog(DeleteStatusTemplate(), 2) {}

void ConfirmTransfer(const char* sourcePath, const char* destinationPath, const char* sourceLine,
                     const char* destinationLine, TRunWindow& window) {
  TTransferRecord record;
  // The parameters bring both paths first, while the record alternates path and line.
  FillField(record.Path1, sourcePath);
  FillField(record.Line1, sourceLine);
  FillField(record.Path2, destinationPath);
  FillField(record.Line2, destinationLine);
  TTransferConfirmDialog dialog(window.MainWindow);
  dialog.SetTransferBuffer(record);
  // The answer stays in force after the dialog: with OkToAll the caller asks no more. One its
  // switch does not list, such as Escape, leaves the file alone.
  Engine.LastAnswer = static_cast<int16_t>(dialog.Execute());
}

void ConfirmReverse(const char* path1, const char* path2, const char* line1, const char* line2,
                    TRunWindow& window) {
  TTransferRecord record;
  FillField(record.Path1, path1);
  FillField(record.Line1, line1);
  FillField(record.Path2, path2);
  FillField(record.Line2, line2);
  TReverseConfirmDialog dialog(window.MainWindow);
  dialog.SetTransferBuffer(record);
  Engine.LastAnswer = static_cast<int16_t>(dialog.Execute());
}

void ConfirmDelete(const char* path, const char* line, TRunWindow& window) {
  TDeleteRecord record;
  FillField(record.Path, path);
  FillField(record.Line, line);
  TDeleteConfirmDialog dialog(window.MainWindow);
  dialog.SetTransferBuffer(record);
  Engine.LastAnswer = static_cast<int16_t>(dialog.Execute());
}

namespace {

// A status window shows each file of a run, and is painted as often as the eye can
// follow, so that a run of small files spends its time on the files.
constexpr int StatusPaintsPerSecond = 25;

// The kept window of that template, taken from the kept ones; nullptr when there is none.
TRunStatusDialog* TakeKept(const char* templateName) {
  std::vector<TRunStatusDialog*>& kept = KeptStatusWindows();
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if ((*it)->TemplateName != templateName || (*it)->HWindow == nullptr) continue;
    TRunStatusDialog* dialog = *it;
    kept.erase(it);
    return dialog;
  }
  return nullptr;
}

// At most one status window is open; opening one closes any other first.
template <typename TMake>
void OpenStatus(const char* templateName, TMake make) {
  CloseStatusDialog();
  if (TRunStatusDialog* kept = TakeKept(templateName)) {
    kept->ShowAgain();
    Engine.StatusDialog = kept;
    return;
  }
  TRunStatusDialog* dialog = make();
  if (!dialog->Create()) {
    delete dialog;
    return;
  }
  LimitPaintRate(dialog->HWindow, StatusPaintsPerSecond);
  Engine.StatusDialog = dialog;
}

}  // namespace

void OpenTransferStatus() {
  OpenStatus(TransferStatusTemplate(), [] { return new TTransferStatusDialog(); });
}
void OpenDeleteStatus() {
  OpenStatus(DeleteStatusTemplate(), [] { return new TDeleteStatusDialog(); });
}
void OpenBackupStatus() {
  const char* templateName =
      TemplateInCurrentLook("DIALOG_BACKUPSTATUS", "DIALOG_BACKUPSTATUS_BWCC");
  OpenStatus(templateName, [templateName] { return new TRunStatusDialog(templateName); });
}

// The texts of a file reach the window at its paint rate: a file that would be painted
// over before it could be seen is not put there at all.
void ShowTransfer(const char* fromPath, const char* fromLine, const char* toPath,
                  const char* toLine) {
  if (Engine.StatusDialog == nullptr) return;
  HWND dialog = Engine.StatusDialog->HWindow;
  // The texts are copied into strings because the painting may happen later, when the caller's
  // path and line buffers already describe the next file.
  ShowAtPaintRate(dialog, [dialog, texts = std::array<std::string, 4>{fromPath, fromLine, toPath,
                                                                       toLine}] {
    SetDlgItemText(dialog, IdFromPath, texts[0].c_str());
    SetDlgItemText(dialog, IdFromLine, texts[1].c_str());
    SetDlgItemText(dialog, IdToPath, texts[2].c_str());
    SetDlgItemText(dialog, IdToLine, texts[3].c_str());
  });
}

void ShowDeletion(const char* path, const char* line) {
  if (Engine.StatusDialog == nullptr) return;
  HWND dialog = Engine.StatusDialog->HWindow;
  ShowAtPaintRate(dialog, [dialog, texts = std::array<std::string, 2>{path, line}] {
    SetDlgItemText(dialog, IdFromPath, texts[0].c_str());
    SetDlgItemText(dialog, IdFromLine, texts[1].c_str());
  });
}

void CloseStatusDialog() {
  auto* dialog = static_cast<TRunStatusDialog*>(Engine.StatusDialog);
  Engine.StatusDialog = nullptr;
  if (dialog == nullptr) return;
  // A kept window takes the last file's texts as it goes; the next directory's come over
  // them, so they are not painted first.
  if (StatusWindowHolds > 0 && dialog->HWindow != nullptr) {
    HideModeless(dialog->HWindow);
    KeptStatusWindows().push_back(dialog);
    return;
  }
  // The window goes with the last file's texts on it.
  PaintHeldChanges(dialog->HWindow);
  delete dialog;
}
