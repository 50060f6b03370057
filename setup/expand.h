// Expansion of the distribution files and installation of BWCC.DLL, under a wait window.
#pragma once

#include <cstdint>

#include "owl/dialog.h"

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

// The bytes the installation takes on a drive: every file of the table at the size it
// expands to (from its compressed header; a plain file at its size) in whole allocation
// units of the drive, and BWCC.DLL so when it may be written and its directory is on that
// drive. A file that cannot be read counts 0.
int64_t InstallationBytes(char drive);

// True when every file of the table was written; a failed file has been reported and the
// others are still expanded.
bool ExpandFiles();
// May clear SetupState.GroupAllowed.
void InstallSharedLibrary();
// Shows "Cannot Copy File" and gives false when the source cannot be read, the
// destination cannot be made or put in place, or the expansion fails; the destination
// then keeps what it held.
bool ExpandFile(const char* source, const char* dest);
// What an open says of a file: Missing only when it finds no such file or directory, and
// Unknown for any other failure, when the file may be there without being readable.
enum class TFileState { Present, Missing, Unknown };
TFileState ProbeFile(const char* path);
// 1 when the distribution file is newer, 0 when it is older or a stamp cannot be read, 2
// when both stamps are equal.
int CompareFileDates(const char* distributionFile, const char* installedFile);
void OfferLibraryUpdate(const char* distributionFile, const char* installedFile);
