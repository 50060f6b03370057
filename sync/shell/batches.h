// The batch layout: the named batches of the settings file in the combo box, and the valid
// pairs of the selected batch in the pair list.
#pragma once

class TMainWindow;

constexpr int MaxBatches = 10;
constexpr int MaxPairsPerBatch = 10;
constexpr int PairTextLength = 160;
constexpr int DescriptionLength = 55;

// Fills the combo box with Batch1 to Batch10 (up to the first missing one) and lists the
// pairs of LastBatch. Without Batch1 the user is told where to read about batches.
void SetupBatches(TMainWindow& window);
// The combo box's selection changed: lists the pairs of the batch now selected.
void SelectBatch(TMainWindow& window);
// Adds the valid pairs of section to the pair list, in lower case, counting them in
// PairCount; stops after the pair for which the user asked to ignore all further pairs.
void ListBatchPairs(TMainWindow& window, const char* section);
