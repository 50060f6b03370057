// Drive letters on host directories: the prefix, its dosdevices links, the drive mapped
// for this process only, and the current drive and directories.
#include "platform/kernel/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

void MakeDirectory(const std::string& path) { mkdir(path.c_str(), 0755); }

int DriveIndex(char drive) { return drive - 'A'; }

bool IsDriveLetter(char drive) { return drive >= 'A' && drive <= 'Z'; }

}  // namespace

TDriveTable::TDriveTable(std::string prefix, const std::string& home)
    : PrefixPath(std::move(prefix)) {
  // The parents of the prefix are made as well, as a first start under a fresh home needs.
  for (size_t slash = PrefixPath.find('/', 1); slash != std::string::npos;
       slash = PrefixPath.find('/', slash + 1)) {
    MakeDirectory(PrefixPath.substr(0, slash));
  }
  MakeDirectory(PrefixPath);
  MakeDirectory(PrefixPath + "/drive_c");
  MakeDirectory(PrefixPath + "/drive_c/WINDOWS");
  MakeDirectory(PrefixPath + "/drive_c/WINDOWS/SYSTEM");
  std::string devices = PrefixPath + "/dosdevices";
  if (mkdir(devices.c_str(), 0755) == 0) {
    symlinkat("../drive_c", AT_FDCWD, (devices + "/c:").c_str());
    if (!home.empty()) symlinkat(home.c_str(), AT_FDCWD, (devices + "/h:").c_str());
  }
  Devices = TFd(open(devices.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool TDriveTable::RootBase(char drive, int& baseFd, std::string& basePath) const {
  if (!IsDriveLetter(drive)) return false;
  if (drive == LocalDrive) {
    baseFd = AT_FDCWD;
    basePath = LocalRoot;
    return true;
  }
  if (!Devices.Valid()) return false;
  baseFd = Devices.Get();
  basePath = {static_cast<char>(drive - 'A' + 'a'), ':'};
  return true;
}

std::string TDriveTable::LinkPath(char drive) const {
  std::string link = PrefixPath + "/dosdevices/";
  link += static_cast<char>(drive - 'A' + 'a');
  link += ':';
  return link;
}

TFd TDriveTable::OpenRoot(char drive) const {
  int base = -1;
  std::string path;
  if (!RootBase(drive, base, path)) return TFd();
  return TFd(openat(base, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::string TDriveTable::RootHostPath(char drive) const {
  if (!IsDriveLetter(drive)) return {};
  const std::string& path = drive == LocalDrive ? LocalRoot : LinkPath(drive);
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return {};
  return resolved;
}

std::string TDriveTable::MappedDrives() const {
  std::string letters;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    if (OpenRoot(drive).Valid()) letters += drive;
  }
  return letters;
}

bool TDriveTable::IsLinked(char drive) const {
  struct stat status {};
  return lstat(LinkPath(drive).c_str(), &status) == 0;
}

void TDriveTable::MapLocal(char drive, std::string hostDir) {
  LocalDrive = drive;
  LocalRoot = std::move(hostDir);
}

const std::vector<std::string>& TDriveTable::CurrentDirectory(char drive) const {
  static const std::vector<std::string> root;
  if (!IsDriveLetter(drive)) return root;
  return CurrentDirs[DriveIndex(drive)];
}

void TDriveTable::SetCurrentDirectory(char drive, std::vector<std::string> components) {
  if (!IsDriveLetter(drive)) return;
  CurrentDirs[DriveIndex(drive)] = std::move(components);
}
