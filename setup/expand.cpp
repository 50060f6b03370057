// The distribution files expanded into the target directory, and BWCC.DLL kept current.
#include "setup/expand.h"

#include <string>

#include "lzexpand/lzexpand.h"
#include "user/cursors.h"
#include "setup/setupstate.h"
#include "kernel/fileservices.h"
#include "shared/textbuffer.h"
#include "shared/textcase.h"

const TFilePair DistributionFiles[DistributionFileRoom] = {
    {"FILE_ID.DIZ", "FILE_ID.DIZ"},   {"HELPFILE.WR_", "HELPFILE.WRI"},
    {"README.TXT", "README.TXT"},     {"VENDINFO.DIZ", "VENDINFO.DIZ"},
    {"VENDOR.TXT", "VENDOR.TXT"},     {"KOPLMA41.EX_", "KOPLMA41.EXE"},
    {"KOPLMA41.HL_", "KOPLMA41.HLP"},
};

namespace {

constexpr const char* LibraryArchive = "BWCC.DL_";

std::string InDirectory(const char* dir, const char* name) {
  std::string path = dir;
  if (path.size() > 3) path += '\\';
  return path + name;
}

void CannotCopy() { MessageBox(nullptr, "Cannot Copy File", "Error", MB_ICONEXCLAMATION); }

// Creates the destination and expands the open source into it; false after any failure,
// when the destination keeps what it held. The new file is in place only once its close
// went through, so that counts as part of the copy.
bool CopyInto(int from, const char* dest) {
  OFSTRUCT destInfo;
  int to = LZOpenFile(dest, &destInfo, OF_CREATE);
  if (to < 0) return false;
  bool copied = CopyLZFile(from, to) >= 0;
  bool placed = LZCloseFile(to) == 0;
  return copied && placed;
}

struct TUnpackedStamp {
  int Parts[6];  // year, month, day, hour, minute, second
};

bool ReadStamp(const char* path, TUnpackedStamp& unpacked) {
  THandle handle = InvalidHandle;
  if (Kernel().Files().FileOpen(path, OpenMode::ReadOnly, handle) != DosError::None) return false;
  uint32_t stamp = 0;
  TDosError error = Kernel().Files().GetFTime(handle, stamp);
  Kernel().Files().FileClose(handle);
  if (error != DosError::None) return false;
  uint32_t date = stamp >> 16;
  uint32_t time = stamp & 0xFFFF;
  unpacked = {{static_cast<int>((date >> 9) + 1980), static_cast<int>((date >> 5) & 0x0F),
               static_cast<int>(date & 0x1F), static_cast<int>(time >> 11),
               static_cast<int>((time >> 5) & 0x3F), static_cast<int>((time & 0x1F) * 2)}};
  return true;
}

void ReportMissingLibrary() {
  TTextBuffer text(500);
  text.Append("The File BWCC.DLL Is Not Present In Your \\WINDOWS\\SYSTEM ");
  text.Append("Directory And Is Not Available In The Directory You Are Running ");
  text.Append("In Order To Successfully Install ");
  text.Append(SetupProfile.ProductTitle);
  text.Append(".  Please Obtain This File (It Is Almost Certainly Available From");
  text.Append("The Source Where You Obtained ");
  text.Append(SetupProfile.ProductTitle);
  text.Append(") And Place It In Your \\WINDOWS\\SYSTEM Directory Before Proceeding.");
  text.Append("  We Apologize For The Inconvenience.");
  MessageBox(nullptr, text.Text(), "PLSetup Cannot Complete Installation", MB_ICONSTOP);
}

// What the file at path expands to; 0 when it cannot be read, since its expansion then
// fails and writes nothing.
int64_t ExpandedSize(const std::string& path) {
  OFSTRUCT info;
  int handle = LZOpenFile(path.c_str(), &info, OF_READ);
  if (handle < 0) return 0;
  int64_t size = LZExpandedSize(handle);
  LZClose(handle);
  return size < 0 ? 0 : size;
}

// Whether InstallSharedLibrary may write BWCC.DLL: when it is missing and its archive is
// on the disk, or when the archive is newer and the user may take the update. Gives the
// paths it would use.
bool LibraryMayBeWritten(std::string& archive, std::string& library) {
  if (FileSearch(LibraryArchive, SetupState.StartDir).empty()) return false;
  char windowsDir[MaxPathLength + 1] = {};
  if (GetWindowsDirectory(windowsDir, sizeof windowsDir) == 0 || windowsDir[0] == '\0') {
    return false;
  }
  library = std::string(windowsDir) + "\\SYSTEM\\BWCC.DLL";
  archive = InDirectory(SetupState.StartDir, LibraryArchive);
  TFileState state = ProbeFile(library.c_str());
  if (state == TFileState::Missing) return true;
  return state == TFileState::Present && CompareFileDates(archive.c_str(), library.c_str()) == 1;
}

}  // namespace

int64_t InstallationBytes(char targetDrive) {
  const char letter = UpperAscii(targetDrive);
  const int64_t unit =
      letter >= 'A' && letter <= 'Z' ? AllocationUnit(static_cast<uint8_t>(letter - 'A' + 1)) : 0;
  int64_t bytes = 0;
  for (const TFilePair& pair : DistributionFiles) {
    if (pair.Source[0] == '\0') break;
    bytes += AllocatedSize(ExpandedSize(InDirectory(SetupState.StartDir, pair.Source)), unit);
  }
  // The library goes to the system directory, which need not be on the target's drive.
  std::string archive, library;
  if (LibraryMayBeWritten(archive, library) && UpperAscii(library[0]) == letter) {
    bytes += AllocatedSize(ExpandedSize(archive), unit);
  }
  return bytes;
}

TWaitDialog::TWaitDialog() : TDialog(nullptr, "DIALOG_WAITUNZIP") {}

void TWaitDialog::WMSetCursor(TMessage&) {
  if (SetupState.Busy == 1) SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

bool ExpandFiles() {
  DebugTrace("Starting UnZip");
  bool allCopied = true;
  auto* wait = new TWaitDialog;
  wait->Create();
  InstallSharedLibrary();
  ChDir(SetupState.StartDir);
  for (const TFilePair& pair : DistributionFiles) {
    if (pair.Source[0] == '\0') break;
    std::string source = InDirectory(SetupState.StartDir, pair.Source);
    std::string dest = InDirectory(SetupState.TargetDir, pair.Dest);
    DebugTrace(source.c_str());
    DebugTrace(dest.c_str());
    if (!ExpandFile(source.c_str(), dest.c_str())) allCopied = false;
  }
  delete wait;
  return allCopied;
}

void InstallSharedLibrary() {
  DebugTrace("Begin BWCC-Specific Code");
  bool archiveFound = !FileSearch(LibraryArchive, SetupState.StartDir).empty();
  DebugTrace(archiveFound ? "BWCC.DL_ Is Available In The Current Directory"
                          : "BWCC.DL_ Is Not In The Current Directory");
  char windowsDir[MaxPathLength + 1] = {};
  if (GetWindowsDirectory(windowsDir, sizeof windowsDir) == 0 || windowsDir[0] == '\0') {
    MessageBox(nullptr, "Could Not Find Windows Directory", "Error", MB_ICONEXCLAMATION);
    return;
  }
  std::string systemDir = std::string(windowsDir) + "\\SYSTEM";
  DebugTrace(systemDir.c_str());
  std::string library = systemDir + "\\BWCC.DLL";
  DebugTrace(library.c_str());
  std::string archive = InDirectory(SetupState.StartDir, LibraryArchive);
  TFileState state = ProbeFile(library.c_str());
  // A library that may be there but cannot be opened is neither replaced nor updated.
  if (state == TFileState::Unknown) {
    CannotCopy();
    return;
  }
  if (state == TFileState::Present) {
    DebugTrace("BWCC.DLL Is In Your \\SYSTEM  Directory");
    if (archiveFound) OfferLibraryUpdate(archive.c_str(), library.c_str());
    return;
  }
  DebugTrace("BWCC.DLL Is Not Available In Your \\SYSTEM  Directory");
  if (!archiveFound) {
    ReportMissingLibrary();
    SetupState.GroupAllowed = 0;
    return;
  }
  DebugTrace(library.c_str());
  DebugTrace(archive.c_str());
  ExpandFile(archive.c_str(), library.c_str());
}

bool ExpandFile(const char* source, const char* dest) {
  HCURSOR saved = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  LZStart();
  OFSTRUCT sourceInfo;
  int from = LZOpenFile(source, &sourceInfo, OF_READ);
  bool copied = from >= 0 && CopyInto(from, dest);
  if (from >= 0) LZClose(from);
  if (!copied) CannotCopy();
  LZDone();
  SetCursor(saved);
  return copied;
}

TFileState ProbeFile(const char* path) {
  THandle handle = InvalidHandle;
  TDosError error = Kernel().Files().FileOpen(path, OpenMode::ReadOnly, handle);
  if (error == DosError::None) {
    Kernel().Files().FileClose(handle);
    return TFileState::Present;
  }
  bool missing = error == DosError::FileNotFound || error == DosError::PathNotFound;
  return missing ? TFileState::Missing : TFileState::Unknown;
}

int CompareFileDates(const char* distributionFile, const char* installedFile) {
  TUnpackedStamp distribution{};
  TUnpackedStamp installed{};
  // Without both stamps nothing says the distribution copy is newer, so nothing is replaced.
  if (!ReadStamp(distributionFile, distribution) || !ReadStamp(installedFile, installed)) return 0;
  for (int i = 0; i < 6; ++i) {
    if (distribution.Parts[i] != installed.Parts[i]) {
      return distribution.Parts[i] > installed.Parts[i] ? 1 : 0;
    }
  }
  return 2;
}

void OfferLibraryUpdate(const char* distributionFile, const char* installedFile) {
  if (CompareFileDates(distributionFile, installedFile) != 1) {
    DebugTrace("Guess We Don't Need An Update...");
    return;
  }
  std::string installed = installedFile;
  size_t slash = installed.rfind('\\');
  std::string dir = installed.substr(0, slash + 1).substr(0, 67);
  std::string name = installed.substr(slash + 1);
  name = name.substr(0, name.find('.')).substr(0, 8);
  std::string backup = (dir + name + ".UPD").substr(0, MaxPathLength);
  TTextBuffer caption(100);
  caption.Append("Update ");
  caption.Append(installedFile);
  caption.Append("?");
  TTextBuffer text(500);
  text.Append("The File ");
  text.Append(installedFile);
  text.Append(" In Your \\WINDOWS\\SYSTEM Directory Is Older Than The One Included With");
  text.Append(" ");
  text.Append(SetupProfile.ProductTitle);
  text.Append(".  Do You Wish To Upate To The Later Version?  If You Don't Update");
  text.Append("This File, ");
  text.Append(SetupProfile.ProductTitle);
  text.Append(" _MAY_ Not Run Properly.  If You Select Yes, ");
  text.Append(installedFile);
  text.Append(" Will Be Renamed To ");
  text.Append(backup.c_str());
  if (MessageBox(nullptr, text.Text(), caption.Text(), MB_ICONQUESTION | MB_YESNO) != IDYES) return;
  DebugTrace("Code To UpDate NewFilePath");
  // The old library is replaced only once it is safe under the backup name; a backup left
  // from an earlier installation blocks the rename, and the library then stays as it is.
  if (Rename(installedFile, backup.c_str()) != DosError::None) {
    CannotCopy();
    return;
  }
  // A failed expansion leaves the name empty: the old library goes back under it rather
  // than leave the system without one.
  if (!ExpandFile(distributionFile, installedFile)) Rename(backup.c_str(), installedFile);
}
