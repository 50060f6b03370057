// Batch set-up, selection and the listing of a batch's pairs.
#include "sync/shell/batches.h"
#include "shared/textcase.h"

#include "kernel/fileservices.h"
#include "owl/controls.h"
#include "shared/textbuffer.h"
#include "sync/engine/waitcursor.h"
#include "sync/settings/settingsfile.h"
#include "sync/shell/pairvalidation.h"
#include "sync/shell/programstate.h"
#include "sync/shell/shellstate.h"

namespace {

// "Batch" and the number, in a buffer of the set-up's size.
void ListBatch(TListBox& pairList, int16_t number) {
  TTextBuffer section(20);
  section.Append("Batch");
  // Width 0 adds no padding, which the section name needs: 3 gives "Batch3".
  section.AppendInt(number, 0);
  ListBatchPairs(pairList, section.Text());
}

// A null key name makes the profile call return the names of all keys in the section, so any
// length above 0 means the section has a key. Names cut off by the buffer do not matter.
bool SectionHasKeys(const char* section) {
  char keys[PairTextLength + 1] = {};
  return GetPrivateProfileString(section, nullptr, "", keys, sizeof keys, SettingsFile) > 0;
}

}  // namespace

void SetupBatches(TComboBox& batchCombo, TListBox& pairList) {
  int16_t found = 0;
  for (int16_t n = 1; n < MaxBatches + 1; ++n) {
    TTextBuffer section(20);
    section.Append("Batch");
    section.AppendInt(n, 0);
    if (!SectionHasKeys(section.Text())) {
      // Only a missing Batch1 is worth a message; a later gap simply ends the numbering.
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
    // Entries are added without gaps, so index n - 1 stands for Batch n. The selection code counts
    // on the combo box keeping this order.
    batchCombo.AddString(description[0] != '\0' ? description : section.Text());
    ++found;
  }

  // ListBatchPairs adds to PairCount and stops on StopAllPairs, so both must be cleared before a
  // batch is listed.
  Shell.PairCount = 0;
  Program.StopAllPairs = 0;
  Shell.LastBatch = GetPrivateProfileInt(SettingsSection, "LastBatch", 1, SettingsFile);
  // A LastBatch outside the batches found selects nothing and lists nothing, also when it
  // names a section beyond a gap in the numbering.
  if (found == 0 || Shell.LastBatch < 1 || Shell.LastBatch > found) return;
  ListBatch(pairList, Shell.LastBatch);
  batchCombo.SetSelIndex(Shell.LastBatch - 1);
}

void SelectBatch(TComboBox& batchCombo, TListBox& pairList, TCursorFields& cursor) {
  StartWaitCursor(cursor);
  const int index = batchCombo.GetSelIndex();
  pairList.ClearList();
  Shell.PairCount = 0;
  batchCombo.SetSelIndex(index);
  // Index 2 means Batch3. The main window writes this number to the settings file when it closes.
  Shell.LastBatch = static_cast<int16_t>(index + 1);
  Program.StopAllPairs = 0;
  ListBatch(pairList, Shell.LastBatch);
  EndWaitCursor(cursor);
}

void ListBatchPairs(TListBox& pairList, const char* section) {
  for (int16_t k = 1; k <= MaxPairsPerBatch; ++k) {
    TTextBuffer key(20);
    key.Append("DirPair");
    key.AppendInt(k, 0);
    char pair[PairTextLength + 1] = {};
    GetPrivateProfileString(section, key.Text(), "", pair, sizeof pair, SettingsFile);
    // The first empty or missing DirPair key ends the batch; pairs numbered after a gap are not
    // read.
    if (pair[0] == '\0') return;
    LowerInPlace(pair);
    // The verdict comes back through this shared flag, so it is set anew for each pair; otherwise
    // one invalid pair would rule out those after it.
    Program.PairValid = 1;
    ValidatePair(pair);
    if (Program.PairValid == 1) {
      pairList.AddString(pair);
      ++Shell.PairCount;
    }
    // Tested after the pair was added, so a valid pair is still listed even when the user stops at
    // it.
    if (Program.StopAllPairs == 1) return;
  }
}
