// Expansion of the distribution files and installation of BWCC.DLL, under a wait window.
#pragma once

#include "platform/owl/dialog.h"

struct TFilePair {
  char Source[16];  // in SetupState.StartDir
  char Dest[16];    // in SetupState.TargetDir
};
constexpr int DistributionFileRoom = 21;
// The filled pairs come first; the rest are empty.
extern const TFilePair DistributionFiles[DistributionFileRoom];

// DIALOG_WAITUNZIP, modeless and without parent; the hourglass while SetupState.Busy is 1.
class TWaitDialog : public TDialog {
 public:
  TWaitDialog();
  void WMSetCursor(TMessage& msg) override;
};

void ExpandFiles();
// May clear SetupState.GroupAllowed.
void InstallSharedLibrary();
// Shows "Cannot Copy File" when the source cannot be read, the destination cannot be made
// or the expansion fails; the destination then keeps what it held.
void ExpandFile(const char* source, const char* dest);
bool FileReadable(const char* path);
// 1 when the distribution file is newer, 0 when it is older or a stamp cannot be read, 2
// when both stamps are equal.
int CompareFileDates(const char* distributionFile, const char* installedFile);
void OfferLibraryUpdate(const char* distributionFile, const char* installedFile);
