// The batch layout: the named batches of the settings file in the combo box, and the valid
// pairs of the selected batch in the pair list.
#pragma once

class TComboBox;
class TListBox;
struct TCursorFields;

constexpr int MaxBatches = 10;
constexpr int MaxPairsPerBatch = 10;
constexpr int PairTextLength = 160;
constexpr int DescriptionLength = 55;

// Fills the combo box with Batch1 to Batch10 (up to the first missing one) and lists the
// pairs of LastBatch in the pair list. Without Batch1 the user is told where to read about
// batches.
void SetupBatches(TComboBox& batchCombo, TListBox& pairList);
// The combo box's selection changed: lists the pairs of the batch now selected, under the
// wait cursor of the window's cursor fields.
void SelectBatch(TComboBox& batchCombo, TListBox& pairList, TCursorFields& cursor);
// Adds the valid pairs of section to the pair list, in lower case, counting them in
// PairCount; stops after the pair for which the user asked to ignore all further pairs.
void ListBatchPairs(TListBox& pairList, const char* section);
