// Drive letters on host directories: the prefix, its dosdevices links, removable volumes,
// the drive mapped for this process only, and the current drive and directories.
#include "drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace {

// Turns drive letters into host directories. A letter is tried as this process's own mapping
// first, then as an entry in dosdevices, then as a removable volume; the links are read from the
// host at each look-up, not kept in memory. The constructor makes the prefix and opens the
// dosdevices descriptor that RootBase and OpenRoot start from; without it, only the local mapping
// can be reached. Current directories are kept per letter, each with a note of what held the
// letter when it was set.
void MakeDirectory(const std::string& path) { mkdir(path.c_str(), 0755); }

int DriveIndex(char drive) { return drive - 'A'; }

bool IsDriveLetter(char drive) { return drive >= 'A' && drive <= 'Z'; }

// The name of a drive's entry in dosdevices.
std::string LinkName(char drive) { return {static_cast<char>(drive - 'A' + 'a'), ':'}; }

}  // namespace

// Volumes is built from PrefixPath, which is declared before it in the class and so is already
// filled.
TDriveTable::TDriveTable(std::string prefix, const std::string& home, TVolumeSources volumes)
    : PrefixPath(std::move(prefix)), Volumes(std::move(volumes), PrefixPath) {
  // The parents of the prefix are made as well, as a first start under a fresh home needs.
  for (size_t slash = PrefixPath.find('/', 1); slash != std::string::npos;
       slash = PrefixPath.find('/', slash + 1)) {
    // For "/a/b/c" this makes "/a" and "/a/b". The search starts at 1 so that the leading slash
    // gives no empty name.
    MakeDirectory(PrefixPath.substr(0, slash));
  }
  MakeDirectory(PrefixPath);
  MakeDirectory(PrefixPath + "/drive_c");
  MakeDirectory(PrefixPath + "/drive_c/WINDOWS");
  MakeDirectory(PrefixPath + "/drive_c/WINDOWS/SYSTEM");
  std::string devices = PrefixPath + "/dosdevices";
  // Only a dosdevices made just now gets the links, so one the user removed later does not come
  // back.
  if (mkdir(devices.c_str(), 0755) == 0) {
    symlinkat("../drive_c", AT_FDCWD, (devices + "/c:").c_str());
    if (!home.empty()) symlinkat(home.c_str(), AT_FDCWD, (devices + "/h:").c_str());
  }
  // An O_PATH descriptor serves as a base for look-ups but cannot be read, so Links opens "."
  // through it to list the folder.
  Devices = TFd(open(devices.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool TDriveTable::RootBase(char drive, int& baseFd, std::string& basePath,
                           struct stat& status) const {
  if (!IsDriveLetter(drive)) return false;
  if (drive == LocalDrive) {
    baseFd = AT_FDCWD;
    basePath = LocalRoot;
    return fstatat(baseFd, basePath.c_str(), &status, 0) == 0;
  }
  if (!Devices.Valid()) return false;
  baseFd = Devices.Get();
  basePath = LinkName(drive);
  if (fstatat(baseFd, basePath.c_str(), &status, 0) == 0) return true;
  // ENOENT means either no entry or a link that leads nowhere, and VolumeWithoutLink tells them
  // apart. Any other error leaves the letter to its link.
  const TVolume* volume = errno == ENOENT ? VolumeWithoutLink(drive) : nullptr;
  if (volume == nullptr) return false;
  baseFd = AT_FDCWD;
  basePath = volume->MountPoint;
  return VolumeFolderStatus(*volume, status);
}

std::string TDriveTable::LinkPath(char drive) const {
  return PrefixPath + "/dosdevices/" + LinkName(drive);
}

TLinkedDrives TDriveTable::Links() const {
  TLinkedDrives links;
  if (!Devices.Valid()) return links;
  int fd = openat(Devices.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return links;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return links;
  }
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    // Only names like "c:" pass; the tests run left to right, so a shorter name ends them before
    // anything past its terminator is read.
    if (name[0] < 'a' || name[0] > 'z' || name[1] != ':' || name[2] != '\0') continue;
    links.Letters |= LetterBit(static_cast<char>(name[0] - 'a' + 'A'));
    char target[PATH_MAX];
    ssize_t length = readlinkat(dirfd(dir), name, target, sizeof target);
    // An entry that is no link fails here but has already claimed its letter. A target that fills
    // the buffer may be cut short, so it is left out.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) continue;
    std::filesystem::path to(std::string(target, static_cast<size_t>(length)));
    // With the prefix "/p", "../drive_c" becomes "/p/dosdevices/../drive_c" and then "/p/drive_c",
    // by text alone.
    if (to.is_relative()) to = std::filesystem::path(PrefixPath + "/dosdevices") / to;
    std::string plain = to.lexically_normal().string();
    while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
    links.Targets.push_back(std::move(plain));
  }
  // This closes fd as well, which the stream has owned since fdopendir succeeded.
  closedir(dir);
  std::sort(links.Targets.begin(), links.Targets.end());
  return links;
}

const TVolume* TDriveTable::VolumeOf(char drive) const {
  if (!Devices.Valid()) return nullptr;
  return Volumes.VolumeOf(drive, Links(), LocalDrive);
}

const TVolume* TDriveTable::VolumeWithoutLink(char drive) const {
  // A link of the user's that leads nowhere still holds its letter.
  struct stat status {};
  if (fstatat(Devices.Get(), LinkName(drive).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    return nullptr;
  }
  return VolumeOf(drive);
}

std::string TDriveTable::Holder(char drive) const {
  if (drive == LocalDrive) return "local";
  if (IsLinked(drive)) return "link";
  const TVolume* volume = VolumeOf(drive);
  return volume != nullptr ? volume->Identity : std::string();
}

TFd TDriveTable::OpenRoot(char drive) const {
  if (!IsDriveLetter(drive)) return TFd();
  if (drive == LocalDrive) return TFd(open(LocalRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!Devices.Valid()) return TFd();
  std::string link = LinkName(drive);
  TFd root(openat(Devices.Get(), link.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A link to something that is no directory gives ENOTDIR and stops here, with no volume tried.
  if (root.Valid() || errno != ENOENT) return root;
  const TVolume* volume = VolumeWithoutLink(drive);
  if (volume == nullptr) return TFd();
  return OpenVolumeFolder(*volume);
}

bool TDriveTable::DevicesStatus(struct stat& status) const {
  return Devices.Valid() && fstat(Devices.Get(), &status) == 0;
}

std::string TDriveTable::RootHostPath(char drive) const {
  int base = -1;
  std::string path;
  struct stat status {};
  if (!RootBase(drive, base, path, status)) return {};
  // realpath takes no base descriptor, so a name such as "c:" must be made a full path first.
  if (base != AT_FDCWD) path = LinkPath(drive);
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
  // lstat looks at the entry itself, so a link that leads nowhere counts too.
  return lstat(LinkPath(drive).c_str(), &status) == 0;
}

bool TDriveTable::IsFree(char drive) const {
  if (!IsDriveLetter(drive) || IsLinked(drive)) return false;
  if (!Devices.Valid()) return true;
  return (Volumes.Reserved(Links(), LocalDrive) & LetterBit(drive)) == 0;
}

// There is one local mapping, so a second call replaces the first.
void TDriveTable::MapLocal(char drive, std::string hostDir) {
  LocalDrive = drive;
  LocalRoot = std::move(hostDir);
}

const std::vector<std::string>& TDriveTable::CurrentDirectory(char drive) const {
  static const std::vector<std::string> root;
  if (!IsDriveLetter(drive)) return root;
  const std::vector<std::string>& dirs = CurrentDirs[DriveIndex(drive)];
  // An empty list is the root whoever holds the letter, which spares the look-ups in Holder.
  if (dirs.empty() || Holder(drive) == CurrentHolders[DriveIndex(drive)]) return dirs;
  return root;
}

void TDriveTable::SetCurrentDirectory(char drive, std::vector<std::string> components) {
  if (!IsDriveLetter(drive)) return;
  CurrentDirs[DriveIndex(drive)] = std::move(components);
  // CurrentDirectory compares this with the holder at the time of its call.
  CurrentHolders[DriveIndex(drive)] = Holder(drive);
}
