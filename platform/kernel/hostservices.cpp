// The host implementation of the file services: DOS drives on host directories.
#include "platform/kernel/hostservices.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/dosname.h"
#include "platform/kernel/dostime.h"
#include "platform/kernel/hostshared.h"
#include "platform/kernel/instance.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/searchstate.h"

namespace {

// Handles are numbered from here, because DOS keeps 0 to 4 for the standard devices.
constexpr THandle FirstHandle = 5;
constexpr const char* WindowsDirectory = "C:\\WINDOWS";

// The pid in a temporary file name of this layer; 0 for any other name.
pid_t TemporaryOwner(const std::string& name) {
  size_t prefixLength = strlen(TempPrefix);
  if (name.compare(0, prefixLength, TempPrefix) != 0) return 0;
  char* end = nullptr;
  long pid = strtol(name.c_str() + prefixLength, &end, 10);
  // The digits after the prefix must be followed by a dash: "123-7" gives 123, while "123" alone
  // gives 0. The upper bound keeps the cast to pid_t from changing the value.
  if (end == nullptr || *end != '-' || pid <= 0 || pid > INT_MAX) return 0;
  return static_cast<pid_t>(pid);
}

// Signal 0 delivers nothing and only asks whether the process exists. A process of another user
// fails with EPERM and so counts as alive; only ESRCH means that it is gone.
bool ProcessIsGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

bool IsDosPathWord(const std::string& word) {
  return word.size() >= 2 && word[1] == ':' &&
         ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'));
}

// Compares whole components, so \AB does not start with \A. A path starts with itself, and an
// empty prefix matches every path.
bool StartsWith(const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
  if (prefix.size() > path.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (!SameName(path[i], prefix[i])) return false;
  }
  return true;
}

std::vector<std::string> SplitHostPath(const std::string& relative) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < relative.size()) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    // Empty parts are dropped, so "a//b/" gives "a" and "b".
    if (slash > start) parts.push_back(relative.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// The size must be at least 1: with 0 the subtraction wraps to a huge count and the copy runs past
// the buffer. The count returned leaves out the closing zero, so ten characters into a size of 5
// copy 4 and return 4.
int16_t CopyText(const std::string& text, char* buffer, uint16_t size) {
  size_t count = std::min<size_t>(text.size(), size - 1u);
  memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return static_cast<int16_t>(count);
}

// Names each ended by a zero and the list by one more; when the buffer is too small the
// last name is cut and followed by two zeros, and the count is size - 2.
int16_t CopyNameList(const std::vector<std::string>& names, char* buffer, uint16_t size) {
  std::string list;
  for (const std::string& name : names) {
    list += name;
    list += '\0';
  }
  // "A" and "BC" make a list of 5 bytes and need 6 with the last zero. A size of 6 returns 5; a
  // size of 5 keeps "A", its zero and "B", adds two zeros and returns 3.
  if (list.size() + 1 <= size) {
    memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    return static_cast<int16_t>(list.size());
  }
  // One byte has room for a single zero only, and size - 2 would fall below zero in the copy that
  // follows.
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  memcpy(buffer, list.data(), size - 2u);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return static_cast<int16_t>(size - 2);
}

std::string TrimmedDefault(const char* defaultValue) {
  std::string value = defaultValue != nullptr ? defaultValue : "";
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  return value;
}

}  // namespace

// Fills only the fields that came in empty. The home directory is settled before the prefix,
// because the last choice of prefix is built from it.
THostSetup CompleteHostSetup(THostSetup setup) {
  const char* home = getenv("HOME");
  // HOME counts only as an absolute path; otherwise the user database is asked.
  if (setup.HomeDirectory.empty() && home != nullptr && *home == '/') setup.HomeDirectory = home;
  if (setup.HomeDirectory.empty()) {
    const passwd* user = getpwuid(getuid());
    if (user != nullptr && user->pw_dir != nullptr) setup.HomeDirectory = user->pw_dir;
  }
  if (setup.Prefix.empty()) {
    const char* prefix = getenv("KOPLMATE_PREFIX");
    const char* data = getenv("XDG_DATA_HOME");
    // The prefix variable wins and is taken as it stands, even when relative. The XDG data
    // directory is used only when absolute, as a relative one would move with the working
    // directory.
    if (prefix != nullptr && *prefix != '\0') {
      setup.Prefix = prefix;
    } else if (data != nullptr && *data == '/') {
      setup.Prefix = std::string(data) + "/koplmate";
    } else {
      setup.Prefix = setup.HomeDirectory + "/.local/share/koplmate";
    }
  }
  if (setup.InitialDirectory.empty()) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) setup.InitialDirectory = cwd;
  }
  CompleteVolumeSources(setup.Volumes);
  return setup;
}

std::unique_ptr<TFileServices> CreateHostFileServices(const THostSetup& setup) {
  return std::make_unique<THostFileServices>(setup);
}

// Drives reads the completed Setup, so the class must declare Setup before Drives; the order of
// this list does not decide it.
THostFileServices::THostFileServices(const THostSetup& setup)
    : Setup(CompleteHostSetup(setup)),
      Drives(Setup.Prefix, Setup.HomeDirectory, Setup.Volumes),
      View(Drives) {
  ChooseInitialDirectory(Setup.InitialDirectory);
}

THostFileServices::~THostFileServices() {
  // Held files take their names before the loop removes what was never finished. An open file with
  // Created set still has only its temporary name, so without the removal it would stay behind in
  // the folder.
  PutHeldInPlace(0);
  for (auto& [handle, file] : Files) {
    if (file.Created) unlinkat(file.Dir->Get(), file.TempName.c_str(), 0);
  }
}

// The initial directory is taken on the mapped drive that shows it with the shortest DOS
// path; when none shows it within the DOS limits, it becomes the root of the first free
// letter from D:, for this process only.
void THostFileServices::ChooseInitialDirectory(const std::string& hostDir) {
  char resolved[PATH_MAX];
  // When the directory is empty or cannot be resolved, the current drive and its directory stay as
  // Drives set them up.
  if (hostDir.empty() || realpath(hostDir.c_str(), resolved) == nullptr) return;
  std::string initial = resolved;
  char bestDrive = 0;
  std::vector<std::string> best;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    std::string root = Drives.RootHostPath(drive);
    if (root.empty()) continue;
    // The closing slash makes the match stop at a component: with root "/data", "/data/a/b" leaves
    // "a/b", while "/database" does not match. The root "/" already ends in one.
    std::string base = root == "/" ? root : root + "/";
    if (initial != root && initial.compare(0, base.size(), base) != 0) continue;
    std::vector<std::string> components =
        initial == root ? std::vector<std::string>{} : SplitHostPath(initial.substr(base.size()));
    // The host names become DOS names first and are checked afterwards, so a drive on which the
    // path is too long or has an invalid component is passed over.
    for (std::string& name : components) name = DosNameOf(name);
    bool valid = DosPathText(drive, components).size() <= static_cast<size_t>(MaxPathLength);
    for (const std::string& name : components) valid = valid && IsValidComponent(name);
    TFd dir;
    std::vector<std::string> dosComponents;
    if (!valid || View.OpenDirectory(drive, components, dir, dosComponents)) continue;
    // Length is counted in components, not characters. On a tie the earlier letter stays: three
    // components on C: lose to one on D:, but one on E: does not displace D:.
    if (bestDrive != 0 && dosComponents.size() >= best.size()) continue;
    bestDrive = drive;
    best = dosComponents;
  }
  if (bestDrive != 0) {
    Drives.SetCurrentDrive(bestDrive);
    Drives.SetCurrentDirectory(bestDrive, best);
    return;
  }
  // If no letter from D: to Z: is free, the current drive is left as it was.
  for (char drive = 'D'; drive <= 'Z'; ++drive) {
    if (!Drives.IsFree(drive)) continue;
    Drives.MapLocal(drive, initial);
    Drives.SetCurrentDrive(drive);
    return;
  }
}

// Takes the DOS numbering: 0 is the current drive, 1 is A:, 3 is C: and 26 is Z:. A larger number
// gives 0, which GetDir and FlushDrive report as an invalid drive.
char THostFileServices::DriveLetter(uint8_t drive) const {
  if (drive == 0) return Drives.CurrentDrive();
  if (drive > 26) return 0;
  return static_cast<char>('A' + drive - 1);
}

// The pointer leads into Files, so it must not be used once that entry is erased. An unknown
// handle gives null.
THostFileServices::TOpenFile* THostFileServices::Find(THandle handle) {
  auto found = Files.find(handle);
  return found == Files.end() ? nullptr : &found->second;
}

// Gives out the lowest free number, so closed handles are used again: with 5, 6 and 8 open the
// next is 7. On failure the caller's handle is not touched.
TDosError THostFileServices::AddFile(TOpenFile file, THandle& handle) {
  if (Files.size() >= MaxOpenFiles) return DosError::TooManyOpenFiles;
  THandle next = FirstHandle;
  while (Files.count(next) != 0) ++next;
  Files.emplace(next, std::move(file));
  handle = next;
  return DosError::None;
}

// Attributes, erase and rename -----------------------------------------------------------

TDosError THostFileServices::GetFAttr(const char* path, uint16_t& attr) {
  // Cleared first, so a failed call leaves 0 and not the caller's earlier value.
  attr = 0;
  TDosTarget target;
  if (TDosError error = LookUpSeeingHeld(target, [&] { return View.Inspect(path, target); })) {
    return error;
  }
  if (!target.Exists) return DosError::FileNotFound;
  attr = DosAttributes(target.Status, target.Name);
  return DosError::None;
}

TDosError THostFileServices::SetFAttr(const char* path, uint16_t attr) {
  TDosTarget target;
  if (TDosError error = LookUpSeeingHeld(target, [&] { return View.Resolve(path, target); })) {
    return error;
  }
  if (!target.Exists) return DosError::FileNotFound;
  if ((attr & (faDirectory | faVolumeID)) != 0) return DosError::AccessDenied;
  // Roots and directories report success with nothing changed. Taking write permission from a host
  // directory would stop files being created and deleted in it, which the DOS bit does not mean.
  if (target.IsRoot() || IsDirectory(target)) return DosError::None;
  if (!IsRegular(target)) return DosError::AccessDenied;
  // Only the read-only bit has a host form; hidden, system and archive are what the
  // name and kind of the entry make them.
  mode_t mode = target.Status.st_mode & 07777;
  // Setting read-only takes the write bit from everyone, and clearing it gives it back to the
  // owner alone: 0664 becomes 0444, and then 0644.
  mode = (attr & faReadOnly) != 0 ? mode & ~mode_t{0222} : mode | S_IWUSR;
  if (fchmodat(target.Dir.Get(), target.Name.c_str(), mode, 0) != 0) return WriteError(errno);
  return DosError::None;
}

TDosError THostFileServices::Erase(const char* path) {
  TDosTarget target;
  if (TDosError error = LookUpSeeingHeld(target, [&] { return View.Resolve(path, target); })) {
    return error;
  }
  if (!target.Exists) return DosError::FileNotFound;
  // The host lets a read-only file be unlinked if its directory is writable, so the DOS refusal
  // has to be made here.
  if (!IsRegular(target) || IsReadOnly(target.Status)) return DosError::AccessDenied;
  if (unlinkat(target.Dir.Get(), target.Name.c_str(), 0) != 0) return WriteError(errno);
  // The second argument is the name that appeared and the third the one that went; MkDir passes
  // them the other way round. The cache is told only after the host call has succeeded.
  View.Cache().Changed(target.Dir.Get(), {}, target.Name);
  NoteFolderChanged(target.Drive, target.Dir.Get());
  return DosError::None;
}

TDosError THostFileServices::Rename(const char* from, const char* to) {
  View.ReleaseHeldFolders();
  TDosTarget source, dest;
  char drive = 0;
  std::vector<std::string> wanted;
  // One lookup fills source, dest and wanted together, so that all three can be renewed at once.
  auto lookUp = [&] {
    if (TDosError error = View.Resolve(from, source)) return error;
    if (TDosError error = View.Normalize(to, PathKind::Name, drive, wanted)) return error;
    return View.Resolve(drive, wanted, dest);
  };
  if (TDosError error = lookUp()) return error;
  // Putting held files in place changes names on the disk, so what the first lookup found may no
  // longer hold and both paths are looked up again.
  if (NamesHeldFile(source) || NamesHeldFile(dest)) {
    PutHeldInPlace(source.Drive);
    PutHeldInPlace(dest.Drive);
    if (TDosError error = lookUp()) return error;
  }
  // Letters are compared, not host devices: two drives on the same host file system still count as
  // different.
  if (source.Drive != dest.Drive) return DosError::NotSameDevice;
  if (!source.Exists) return DosError::FileNotFound;
  if (source.IsRoot() || dest.IsRoot()) return DosError::AccessDenied;
  if (!IsRegular(source) && !IsDirectory(source)) return DosError::AccessDenied;
  std::string newName = dest.Name;
  if (dest.Exists) {
    // Only a change of letter case of the same entry may name an existing entry.
    struct stat sourceDir {
    }, destDir{};
    bool sameDir = fstat(source.Dir.Get(), &sourceDir) == 0 &&
                   fstat(dest.Dir.Get(), &destDir) == 0 && sourceDir.st_dev == destDir.st_dev &&
                   sourceDir.st_ino == destDir.st_ino;
    // Two hard links to one file share device and inode, so the names must match as well;
    // otherwise the rename would be taken for a change of case.
    bool same = sameDir && dest.Status.st_ino == source.Status.st_ino && dest.Name == source.Name;
    if (!same) return DosError::AccessDenied;
    // A change of case takes the spelling asked for, in UTF-8; the same DOS name asked
    // again leaves the host name as it is, in whichever view it is seen.
    if (wanted.back() == source.Components.back()) return DosError::None;
    newName = HostNameOf(wanted.back());
  }
  TDosError error =
      RenameNoReplace(source.Dir.Get(), source.Name.c_str(), dest.Dir.Get(), newName.c_str());
  if (error) {
    // A failure may mean that the folders no longer match what the lookup saw, such as a name
    // created in between, so both listings are dropped and will be read afresh.
    View.Cache().Forget(source.Dir.Get());
    View.Cache().Forget(dest.Dir.Get());
    return error;
  }
  // On FUSE the rename may alter the modification time, so the time read before it is put back.
  if (IsRegular(source) && OnFuse(dest.Dir.Get())) {
    KeepTimeThroughRename(dest.Dir.Get(), newName, source.Status.st_mtim);
  }
  View.Cache().Changed(source.Dir.Get(), {}, source.Name);
  View.Cache().Changed(dest.Dir.Get(), newName, {});
  NoteFolderChanged(source.Drive, source.Dir.Get());
  NoteFolderChanged(dest.Drive, dest.Dir.Get());
  return DosError::None;
}

// Directories and drives -----------------------------------------------------------------

TDosError THostFileServices::GetDir(uint8_t drive, std::string& dir) {
  char letter = DriveLetter(drive);
  // The root is opened only to learn whether the drive can be reached now; the directory itself
  // comes from Drives.
  if (letter == 0 || !Drives.OpenRoot(letter).Valid()) return DosError::InvalidDrive;
  dir = DosPathText(letter, Drives.CurrentDirectory(letter));
  return DosError::None;
}

TDosError THostFileServices::ChDir(const char* path) {
  char drive = 0;
  std::vector<std::string> components;
  if (TDosError error = View.Normalize(path, PathKind::Name, drive, components)) return error;
  TFd dir;
  std::vector<std::string> dosComponents;
  // Apart from an invalid drive, every failure to open becomes PathNotFound. Nothing has been
  // stored by then, so the old directory stays current.
  if (TDosError error = View.OpenDirectory(drive, components, dir, dosComponents)) {
    return error == DosError::InvalidDrive ? error : DosError::PathNotFound;
  }
  // The components stored are those OpenDirectory gave back, not the caller's spelling. The drive
  // becomes current too, so a ChDir to D:\X also moves to D:.
  Drives.SetCurrentDirectory(drive, std::move(dosComponents));
  Drives.SetCurrentDrive(drive);
  return DosError::None;
}

TDosError THostFileServices::MkDir(const char* path) {
  TDosTarget target;
  if (TDosError error = LookUpSeeingHeld(target, [&] { return View.Resolve(path, target); })) {
    return error;
  }
  if (target.IsRoot() || target.Exists) return DosError::AccessDenied;
  // The process umask takes its bits from 0777, as for other new host directories.
  if (mkdirat(target.Dir.Get(), target.Name.c_str(), 0777) != 0) return WriteError(errno);
  View.Cache().Changed(target.Dir.Get(), target.Name, {});
  NoteFolderChanged(target.Drive, target.Dir.Get());
  return DosError::None;
}

TDosError THostFileServices::RmDir(const char* path) {
  View.ReleaseHeldFolders();
  TDosTarget target;
  if (TDosError error = LookUpSeeingHeld(target, [&] { return View.Resolve(path, target); })) {
    return error;
  }
  if (target.IsRoot()) return DosError::AccessDenied;
  if (!IsDirectory(target)) return DosError::PathNotFound;
  // A directory that holds held files is not empty.
  if (!Held.empty() && HeldIn(target.Status.st_dev, target.Status.st_ino) != nullptr) {
    // Once these files have their real names, the removal below fails on them as it does on other
    // files.
    PutHeldInPlace(target.Drive);
  }
  // This covers the current directory and all its parents: with C:\A\B current, C:\A and C:\A\B
  // are refused, but C:\A\C is not.
  if (StartsWith(Drives.CurrentDirectory(target.Drive), target.Components)) {
    return DosError::CurrentDirectory;
  }
  TFd inside(openat(target.Dir.Get(), target.Name.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // Leftovers are not listed, so a folder that looks empty could still refuse to be removed
  // because of them. They must go before the unlinkat.
  if (inside.Valid()) RemoveLeftoverTemporaries(inside.Get());
  if (unlinkat(target.Dir.Get(), target.Name.c_str(), AT_REMOVEDIR) != 0) {
    return WriteError(errno);
  }
  View.Cache().Changed(target.Dir.Get(), {}, target.Name);
  NoteFolderChanged(target.Drive, target.Dir.Get());
  return DosError::None;
}

int64_t THostFileServices::DiskFree(uint8_t drive) { return DriveSpace(drive).Free; }

int64_t THostFileServices::AllocationUnit(uint8_t drive) { return DriveSpace(drive).Unit; }

// The free bytes and the unit the file system counts its blocks in, the one free space is
// given in: the cluster on FAT and exFAT, the block on ext4.
TFileServices::TDriveSpace THostFileServices::DriveSpace(uint8_t drive) {
  TFd root = Drives.OpenRoot(DriveLetter(drive));
  if (!root.Valid()) return {};
  struct statvfs info {};
  if (fstatvfs(root.Get(), &info) != 0) return {};
  TDriveSpace space;
  // f_bavail counts the blocks open to ordinary users, without those reserved for root. The
  // product is formed in 128 bits so that it cannot wrap before it is limited: 1000 blocks of 4096
  // give 4096000.
  unsigned __int128 bytes = static_cast<unsigned __int128>(info.f_bavail) * info.f_frsize;
  space.Free = bytes > INT64_MAX ? INT64_MAX : static_cast<int64_t>(bytes);
  // A file system that leaves the fragment size at 0 is measured by its block size.
  const unsigned long unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  space.Unit = unit > INT64_MAX ? INT64_MAX : static_cast<int64_t>(unit);
  return space;
}

// The held files first take their names, once their data is on the disk; then the names
// and whatever else was written go to the disk.
TDosError THostFileServices::FlushDrive(uint8_t drive) {
  View.ReleaseHeldFolders();
  FuseDevices.clear();
  const char letter = DriveLetter(drive);
  if (letter == 0) return DosError::InvalidDrive;
  PutHeldInPlace(letter);
  TDosError error = DosError::None;
  // Giving held files their names returns no result here, so a failure is found through
  // HeldErrors. It is erased when read, so one failure is reported by one flush only.
  if (auto failed = HeldErrors.find(letter); failed != HeldErrors.end()) {
    error = failed->second;
    HeldErrors.erase(failed);
  }
  TFd root = Drives.OpenRoot(letter);
  if (!root.Valid()) return error ? error : DosError::InvalidDrive;
  // The first error is the one returned, but the later steps still run, so one failure does not
  // keep the remaining data from the disk.
  if (syncfs(root.Get()) != 0 && !error) error = WriteError(errno);
  TDosError folders = SyncChangedFolders(letter);
  return error ? error : folders;
}

std::string THostFileServices::MappedDrives() { return Drives.MappedDrives(); }

// Nothing held keeps a drive busy while the user may unplug it: held files take their
// names, and the folders noted for a flush are synced and let go.
void THostFileServices::Idle() {
  View.ReleaseHeldFolders();
  FuseDevices.clear();
  PutHeldInPlace(0);
  SyncChangedFolders(0);
}

TDosError THostFileServices::HostPath(const char* path, std::string& hostPath) {
  TDosTarget target;
  // Exists is not tested, so a last name that is not there yet can still get a host path.
  if (TDosError error = LookUpSeeingHeld(target, [&] { return View.Inspect(path, target); })) {
    return error;
  }
  std::string host = Drives.RootHostPath(target.Drive);
  if (host.empty()) return DosError::InvalidDrive;
  for (const std::string& component : target.HostComponents) {
    // A root of "/" already ends in a slash and must not get a second. The caller's string is
    // replaced only once the whole path is built.
    if (host.back() != '/') host += '/';
    host += component;
  }
  hostPath = std::move(host);
  return DosError::None;
}

TDosDate THostFileServices::GetDate() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  TDosDate date;
  // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. Its
  // weekday starts with Sunday as 0, as DOS has it.
  date.Year = static_cast<uint16_t>(local.tm_year + 1900);
  date.Month = static_cast<uint16_t>(local.tm_mon + 1);
  date.Day = static_cast<uint16_t>(local.tm_mday);
  date.DayOfWeek = static_cast<uint16_t>(local.tm_wday);
  return date;
}

TDosTime THostFileServices::GetTime() {
  timespec now = HostNow();
  tm local{};
  localtime_r(&now.tv_sec, &local);
  TDosTime time;
  time.Hour = static_cast<uint16_t>(local.tm_hour);
  time.Minute = static_cast<uint16_t>(local.tm_min);
  // A leap second arrives as 60, which DOS has no place for, and is given as 59.
  time.Second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  // 987,654,321 nanoseconds give 98; the rest is cut off, so the result stays within 0 to 99.
  time.Hundredths = static_cast<uint16_t>(now.tv_nsec / 10'000'000);
  return time;
}

uint16_t THostFileServices::SetErrorMode(uint16_t mode) {
  uint16_t previous = ErrorMode;
  ErrorMode = mode;
  return previous;
}

// Leftovers of a process that died while writing are dot names, so never listed; they
// go at the next write in their folder.
void THostFileServices::RemoveLeftoverTemporaries(int dirFd, const TDirListing* listing) {
  if (listing == nullptr) listing = View.Cache().Listing(dirFd);
  if (listing == nullptr) return;
  // Names are gathered before anything is removed, because Changed updates the cache that the
  // listing may belong to, while the first loop is still walking it.
  std::vector<std::string> leftovers;
  const pid_t self = getpid();
  for (const std::string& name : listing->Names) {
    pid_t owner = TemporaryOwner(name);
    // This process's own temporaries may still be in use and are left alone. A pid now held by
    // some other process counts as alive, so that file stays for a later call.
    if (owner != 0 && owner != self && ProcessIsGone(owner)) leftovers.push_back(name);
  }
  for (const std::string& name : leftovers) {
    struct stat status {};
    if (fstatat(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(status.st_mode) && unlinkat(dirFd, name.c_str(), 0) == 0) {
      View.Cache().Changed(dirFd, {}, name);
    }
  }
}

// Settings files -------------------------------------------------------------------------

uint16_t THostFileServices::GetWindowsDirectory(char* buffer, uint16_t size) {
  size_t length = strlen(WindowsDirectory);
  // The path has 10 characters and needs 11 bytes with its zero. A smaller buffer is left
  // untouched and the result is 0.
  if (buffer == nullptr || size <= length) return 0;
  if (!Drives.OpenRoot('C').Valid()) return 0;
  memcpy(buffer, WindowsDirectory, length + 1);
  return static_cast<uint16_t>(length);
}

TDosError THostFileServices::ResolveProfile(const char* file, TDosTarget& target) {
  if (file == nullptr || *file == '\0') return DosError::FileNotFound;
  std::string path = file;
  // A bare name belongs to the Windows directory, so "A.INI" becomes C:\WINDOWS\A.INI. A name with
  // a backslash, slash or colon is looked up as given.
  if (strpbrk(file, "\\/:") == nullptr) path = std::string(WindowsDirectory) + "\\" + file;
  return LookUpSeeingHeld(target, [&] { return View.Resolve(path.c_str(), target); });
}

std::optional<std::string> THostFileServices::ReadWholeFile(const TDosTarget& target) {
  // O_NOFOLLOW makes the open fail if the last name is a symbolic link.
  TFd fd(openat(target.Dir.Get(), target.Name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) return std::nullopt;
  std::string text;
  if (!ReadToEnd(fd.Get(), text)) return std::nullopt;
  return text;
}

std::optional<std::string> THostFileServices::ReadProfile(const char* file) {
  TDosTarget target;
  if (ResolveProfile(file, target) != DosError::None || !IsRegular(target)) return std::nullopt;
  return ReadWholeFile(target);
}

int16_t THostFileServices::GetPrivateProfileString(const char* section, const char* key,
                                                   const char* defaultValue, char* buffer,
                                                   uint16_t size, const char* file) {
  if (buffer == nullptr || size == 0) return 0;
  // A file that is missing or cannot be read acts as an empty one, so the lists come out empty and
  // a value falls back to the default.
  TProfileText profile(ReadProfile(file).value_or(std::string()));
  if (section == nullptr) return CopyNameList(profile.SectionNames(), buffer, size);
  if (key == nullptr) return CopyNameList(profile.KeyNames(section), buffer, size);
  std::optional<std::string> value = profile.Value(section, key);
  // The default is for a key that is absent; a key present with an empty value returns the empty
  // text. Only the default loses its trailing blanks.
  return CopyText(value ? *value : TrimmedDefault(defaultValue), buffer, size);
}

int16_t THostFileServices::GetPrivateProfileInt(const char* section, const char* key,
                                                int16_t defaultValue, const char* file) {
  if (section == nullptr || key == nullptr) return defaultValue;
  std::optional<std::string> text = ReadProfile(file);
  if (!text) return defaultValue;
  std::optional<std::string> value = TProfileText(*text).Value(section, key);
  // A value that is present goes to ProfileInteger whatever its text; the default serves only for
  // a missing file, section or key.
  return value ? ProfileInteger(*value) : defaultValue;
}

int THostFileServices::WritePrivateProfileString(const char* section, const char* key,
                                                 const char* value, const char* file) {
  // With nothing named there is nothing to flush: files are written at every call.
  if (section == nullptr) return key == nullptr && value == nullptr ? 1 : 0;
  if (!IsWritableSectionName(section)) return 0;
  if (key != nullptr && !IsWritableKeyName(key)) return 0;
  if (value != nullptr && !IsWritableValue(value)) return 0;
  TDosTarget target;
  if (ResolveProfile(file, target) != DosError::None || target.IsRoot()) return 0;
  if (target.Exists && (!IsRegular(target) || IsReadOnly(target.Status))) return 0;
  std::string old;
  if (target.Exists) {
    std::optional<std::string> text = ReadWholeFile(target);
    // An existing file that cannot be read must end the call. Treated as empty, it would be
    // replaced by the new entry alone and its other settings lost.
    if (!text) return 0;
    old = std::move(*text);
  }
  TProfileText profile(old);
  if (key == nullptr) {
    profile.RemoveSection(section);
  } else if (value == nullptr) {
    profile.RemoveKey(section, key);
  } else {
    profile.SetValue(section, key, value);
  }
  std::string text = profile.Text();
  // When nothing changes, the call succeeds without writing, so the file keeps its time. Removing
  // a key from a missing file also ends here and does not create it.
  if (text == old && (target.Exists || key == nullptr || value == nullptr)) return 1;
  // Tested before the temporary exists, so a refusal leaves the folder as it was.
  if (!profile.KeepsItsForm()) return 0;
  // The whole new text goes into a temporary in the same folder and takes the final name only when
  // complete, so a failed write leaves the old settings intact.
  TOpenFile temp;
  if (CreateTemporary(target, temp.File, temp.TempName) != DosError::None) return 0;
  size_t done = 0;
  if (WriteAll(temp.File.Get(), text.data(), text.size(), done) != DosError::None) {
    // Closed before the unlink, since FUSE may keep a file that is still open under a hidden name.
    temp.File = TFd();
    unlinkat(target.Dir.Get(), temp.TempName.c_str(), 0);
    return 0;
  }
  temp.Created = true;
  temp.FinalName = target.Name;
  // This takes the descriptor out of target, so nothing may use target.Dir after it; the other
  // fields can still be read.
  temp.Dir = std::make_shared<TFd>(std::move(target.Dir));
  temp.Drive = target.Drive;
  temp.DirDevice = target.DirStatus.st_dev;
  temp.DirInode = target.DirStatus.st_ino;
  return PutInPlace(temp, TDurability::Flushed) == DosError::None ? 1 : 0;
}

int16_t THostFileServices::GetProfileString(const char* section, const char* key,
                                            const char* defaultValue, char* buffer, uint16_t size) {
  return GetPrivateProfileString(section, key, defaultValue, buffer, size, "WIN.INI");
}

int16_t THostFileServices::GetProfileInt(const char* section, const char* key,
                                         int16_t defaultValue) {
  return GetPrivateProfileInt(section, key, defaultValue, "WIN.INI");
}

// Programs ---------------------------------------------------------------------------------

namespace {
// WinExec results below 32 are errors: 2 for a file not found, 11 for an invalid program file.
constexpr uint16_t ExecNotFound = 2;
constexpr uint16_t ExecNotProgram = 11;
}  // namespace

// The host command for a program word: the WIN.INI [HostPrograms] entry of its file name,
// the host file of a DOS path that names a program, or a known host program for
// NOTEPAD.EXE and WRITE.EXE. 0 when found, else the WinExec error.
uint16_t THostFileServices::HostCommand(const std::string& programWord,
                                        std::vector<std::string>& argv) {
  std::string programName = ProgramFileName(programWord);
  std::optional<std::string> winIni = ReadProfile("WIN.INI");
  std::optional<std::string> mapped =
      winIni ? TProfileText(*winIni).FileValue("HostPrograms", programName) : std::nullopt;
  // The caller must pass argv empty, as the next line takes any content for a found command. An
  // entry that splits into no words leaves it empty, and the search goes on.
  if (mapped && !mapped->empty()) argv = SplitCommandLine(*mapped);
  if (!argv.empty()) return 0;
  TDosTarget target;
  auto lookUp = [&] { return View.Inspect(programWord.c_str(), target); };
  // Only a word with a drive letter is looked up as a file. One that does not exist falls through
  // to the known commands, so C:\WINDOWS\NOTEPAD.EXE can start a host editor without such a file.
  if (IsDosPathWord(programWord) && LookUpSeeingHeld(target, lookUp) == DosError::None &&
      target.Exists) {
    // An existing file without the owner's execute bit ends the search with 11; the known commands
    // are not tried.
    if (!IsRegular(target) || (target.Status.st_mode & S_IXUSR) == 0) return ExecNotProgram;
    std::string host;
    if (HostPath(programWord.c_str(), host) != DosError::None) return ExecNotFound;
    argv.push_back(host);
    return 0;
  }
  for (const std::vector<std::string>& command : KnownHostCommands(programName)) {
    // The first command whose program is on the path wins, and its own arguments come with it.
    if (FindOnPath(command[0]).empty()) continue;
    argv = command;
    return 0;
  }
  return ExecNotFound;
}

uint16_t THostFileServices::WinExec(const char* commandLine, uint16_t /*show*/) {
  std::vector<std::string> words = SplitCommandLine(commandLine != nullptr ? commandLine : "");
  if (words.empty()) return ExecNotFound;
  std::vector<std::string> argv;
  // The command's own arguments stay ahead of the caller's. With an entry "edit -n", the line
  // "NOTEPAD.EXE C:\A.TXT /p" starts edit with -n, the host path of C:\A.TXT and /p.
  if (uint16_t error = HostCommand(words[0], argv)) return error;
  // Each DOS path becomes one host path argument; other words pass as they are.
  for (size_t i = 1; i < words.size(); ++i) {
    if (!IsDosPathWord(words[i])) {
      argv.push_back(words[i]);
      continue;
    }
    std::string host;
    if (HostPath(words[i].c_str(), host) != DosError::None) return ExecNotFound;
    argv.push_back(host);
  }
  return Children.Start(argv);
}

int16_t THostFileServices::GetModuleUsage(uint16_t instance) { return Children.Usage(instance); }

bool THostFileServices::AnotherInstanceRunning(const char* programName) {
  if (programName == nullptr) return false;
  return AnotherInstanceHolds(InstanceLockDirectory(Setup.RuntimeDirectory), programName);
}
