// The confirmation dialogs that ask before each file operation and the status dialogs that
// show the run's progress, with the answers they hand to the pair run.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "owl/dialog.h"

struct TRunWindow;

// The identifiers a confirmation dialog closes with; they become LastAnswer.
namespace Answer {
constexpr int16_t Ok = 1;
constexpr int16_t Escape = 2;
constexpr int16_t CancelKopl = 151;
constexpr int16_t NextFile = 152;
constexpr int16_t OkToAll = 153;
constexpr int16_t DeletePair = 154;
constexpr int16_t DeleteAll = 155;
constexpr int16_t NextDirectory = 156;
}  // namespace Answer

// Control numbers of the texts in the confirmation and status dialogs.
constexpr int IdFromPath = 161;
constexpr int IdFromLine = 162;
constexpr int IdToPath = 163;
constexpr int IdToLine = 164;

// The confirmations: four texts (or two) from a transfer record, and buttons that end the
// dialog with their own number.
class TConfirmDialog : public TDialog {
 public:
  TConfirmDialog(TWindow* parent, const char* templateName, int textFields,
                 std::initializer_list<int> buttons);
};

class TTransferConfirmDialog : public TConfirmDialog {
 public:
  explicit TTransferConfirmDialog(TWindow* parent);
};

class TReverseConfirmDialog : public TConfirmDialog {
 public:
  explicit TReverseConfirmDialog(TWindow* parent);
};

class TDeleteConfirmDialog : public TConfirmDialog {
 public:
  explicit TDeleteConfirmDialog(TWindow* parent);
};

// A status window of the pair run. Whichever way it goes, StatusDialog stops naming it.
class TRunStatusDialog : public TDialog {
 public:
  explicit TRunStatusDialog(const char* templateName);
  ~TRunStatusDialog() override;
  // Shows the window again after CloseStatusDialog hid it, with its template's texts.
  void ShowAgain();
};

// While one lives (a run of several pairs), CloseStatusDialog only hides the status
// window, and the next status window of the same template is that window shown again: it
// is built once for the run instead of once for every directory. The last one to go
// destroys the windows it kept.
class TStatusWindowHold {
 public:
  TStatusWindowHold();
  ~TStatusWindowHold();
  TStatusWindowHold(const TStatusWindowHold&) = delete;
  TStatusWindowHold& operator=(const TStatusWindowHold&) = delete;
};

// The transfer and delete status windows: any command, or closing them, cancels the run.
class TCancellingStatusDialog : public TRunStatusDialog {
 public:
  TCancellingStatusDialog(const char* templateName, int textFields);
  void DefCommandProc(TMessage& msg) override;
  void Ok(TMessage& msg) override;
  void Cancel(TMessage& msg) override;
  void WMClose(TMessage& msg) override;

 private:
  void CancelRun();
};

class TTransferStatusDialog : public TCancellingStatusDialog {
 public:
  TTransferStatusDialog();
};

class TDeleteStatusDialog : public TCancellingStatusDialog {
 public:
  TDeleteStatusDialog();
};

// Each runs its dialog modally, owned by the main window, in the current look, and stores
// the identifier it closed with in LastAnswer.
void ConfirmTransfer(const char* sourcePath, const char* destinationPath, const char* sourceLine,
                     const char* destinationLine, TRunWindow& window);
void ConfirmReverse(const char* path1, const char* path2, const char* line1, const char* line2,
                    TRunWindow& window);
void ConfirmDelete(const char* path, const char* line, TRunWindow& window);

// Each creates its status dialog modelessly, unowned, in the current look, and makes it
// StatusDialog. Any command in a transfer or delete status dialog sets AbortPair and
// CancelRun and closes it.
void OpenTransferStatus();
void OpenDeleteStatus();
void OpenBackupStatus();
// Texts of the open status dialog; nothing happens when none is open.
void ShowTransfer(const char* fromPath, const char* fromLine, const char* toPath,
                  const char* toLine);
void ShowDeletion(const char* path, const char* line);
// Destroys StatusDialog, if any (hides it for later while a TStatusWindowHold lives);
// afterwards there is none.
void CloseStatusDialog();
