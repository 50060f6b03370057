// Batch set-up, selection and the listing of a batch's pairs.
#include "sync/shell/batches.h"
#include "shared/textcase.h"

#include "kernel/fileservices.h"
#include "shared/textbuffer.h"
#include "sync/engine/waitcursor.h"
#include "sync/settings/settingsfile.h"
#include "sync/shell/mainwindow.h"
#include "sync/shell/pairvalidation.h"
#include "sync/shell/programstate.h"
#include "sync/shell/shellstate.h"

namespace {

// "Batch" and the number, in a buffer of the set-up's size.
void ListBatch(TMainWindow& window, int16_t number) {
  TTextBuffer section(20);
  section.Append("Batch");
  section.AppendInt(number, 0);
  ListBatchPairs(window, section.Text());
}

bool SectionHasKeys(const char* section) {
  char keys[PairTextLength + 1] = {};
  return GetPrivateProfileString(section, nullptr, "", keys, sizeof keys, SettingsFile) > 0;
}

}  // namespace

void SetupBatches(TMainWindow& window) {
  int16_t found = 0;
  for (int16_t n = 1; n < MaxBatches + 1; ++n) {
    TTextBuffer section(20);
    section.Append("Batch");
    section.AppendInt(n, 0);
    if (!SectionHasKeys(section.Text())) {
      if (n == 1) {
        MessageBoxInCurrentLook(
            nullptr,
            "There Are No DirPair Entries In KOPLMATE.INI - See \"Use Batch File Method\" in Help",
            "Error", MB_ICONSTOP);
      }
      break;
    }
    char description[DescriptionLength + 1] = {};
    GetPrivateProfileString(section.Text(), "Description", "", description, sizeof description,
                            SettingsFile);
    window.BatchCombo->AddString(description[0] != '\0' ? description : section.Text());
    ++found;
  }

  Shell.PairCount = 0;
  Program.StopAllPairs = 0;
  Shell.LastBatch = GetPrivateProfileInt(SettingsSection, "LastBatch", 1, SettingsFile);
  // A LastBatch outside the batches found selects nothing and lists nothing, also when it
  // names a section beyond a gap in the numbering.
  if (found == 0 || Shell.LastBatch < 1 || Shell.LastBatch > found) return;
  ListBatch(window, Shell.LastBatch);
  window.BatchCombo->SetSelIndex(Shell.LastBatch - 1);
}

void SelectBatch(TMainWindow& window) {
  StartWaitCursor(window.Run);
  const int index = window.BatchCombo->GetSelIndex();
  window.List1->ClearList();
  Shell.PairCount = 0;
  window.BatchCombo->SetSelIndex(index);
  Shell.LastBatch = static_cast<int16_t>(index + 1);
  Program.StopAllPairs = 0;
  ListBatch(window, Shell.LastBatch);
  EndWaitCursor(window.Run);
}

void ListBatchPairs(TMainWindow& window, const char* section) {
  for (int16_t k = 1; k <= MaxPairsPerBatch; ++k) {
    TTextBuffer key(20);
    key.Append("DirPair");
    key.AppendInt(k, 0);
    char pair[PairTextLength + 1] = {};
    GetPrivateProfileString(section, key.Text(), "", pair, sizeof pair, SettingsFile);
    if (pair[0] == '\0') return;
    LowerInPlace(pair);
    Program.PairValid = 1;
    ValidatePair(pair);
    if (Program.PairValid == 1) {
      window.List1->AddString(pair);
      ++Shell.PairCount;
    }
    if (Program.StopAllPairs == 1) return;
  }
}
