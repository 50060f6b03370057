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

constexpr THandle FirstHandle = 5;
constexpr const char* WindowsDirectory = "C:\\WINDOWS";

std::atomic<unsigned> TempCounter{0};

// The process's id, asked of the host once; a child made by fork asks again.
std::atomic<pid_t> OwnPid{0};

pid_t TemporaryOwnerPid() {
  pid_t pid = OwnPid.load();
  if (pid != 0) return pid;
  static const bool registered =
      pthread_atfork(nullptr, nullptr, [] { OwnPid.store(0); }) == 0;
  static_cast<void>(registered);
  pid = getpid();
  OwnPid.store(pid);
  return pid;
}

std::string TemporaryName() {
  return TempPrefix + std::to_string(TemporaryOwnerPid()) + "-" + std::to_string(++TempCounter);
}

// The pid in a temporary file name of this layer; 0 for any other name.
pid_t TemporaryOwner(const std::string& name) {
  size_t prefixLength = strlen(TempPrefix);
  if (name.compare(0, prefixLength, TempPrefix) != 0) return 0;
  char* end = nullptr;
  long pid = strtol(name.c_str() + prefixLength, &end, 10);
  if (end == nullptr || *end != '-' || pid <= 0 || pid > INT_MAX) return 0;
  return static_cast<pid_t>(pid);
}

bool ProcessIsGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// True for a pattern that only the name it spells matches, without regard to case: no
// wildcard, and a dot, so that no name without an extension ("NAME.") matches it too.
bool NamesOneEntry(const std::string& pattern) {
  return pattern.find_first_of("*?") == std::string::npos && pattern.find('.') != std::string::npos;
}

bool CopyFallsBack(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == EBADF;
}

TDosError CopyByReadWrite(int source, off_t& sourceAt, int dest, int64_t& copied) {
  char buffer[65536];
  while (true) {
    ssize_t got = pread(source, buffer, sizeof buffer, sourceAt);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ReadError(errno);
    if (got == 0) return DosError::None;
    sourceAt += got;
    size_t done = 0;
    TDosError error = WriteAll(dest, buffer, static_cast<size_t>(got), done);
    copied += static_cast<int64_t>(done);
    if (error) return error;
  }
}

enum class TCopyStep { Done, Failed, TryNext };

// Copies with one kind of kernel call, asked for at most the count given, until the source
// ends or expected bytes (when not negative) are copied. TryNext when that call is not
// possible between these two files and nothing was copied yet.
template <typename TCall>
TCopyStep CopyWith(TCall call, int64_t expected, int64_t& copied, TDosError& error) {
  constexpr int64_t Chunk = int64_t{1} << 30;
  bool any = false;
  while (true) {
    const int64_t left = expected < 0 ? Chunk : std::min(Chunk, expected - copied);
    if (left <= 0) return TCopyStep::Done;
    ssize_t n = call(static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      copied += n;
      any = true;
      continue;
    }
    if (n == 0) return TCopyStep::Done;
    if (!any && CopyFallsBack(errno)) return TCopyStep::TryNext;
    error = WriteError(errno);
    return TCopyStep::Failed;
  }
}

// copy_file_range first, then sendfile, then plain reads and writes, whichever the two
// file systems allow. The source is read from sourceAt on, which moves with the copy; its
// descriptor's own position stays where it was.
TDosError CopyData(int source, off_t& sourceAt, int dest, int64_t expected, int64_t& copied) {
  TDosError error = DosError::None;
  TCopyStep step = CopyWith(
      [&](size_t count) { return copy_file_range(source, &sourceAt, dest, nullptr, count, 0); },
      expected, copied, error);
  if (step == TCopyStep::TryNext) {
    step = CopyWith([&](size_t count) { return sendfile(dest, source, &sourceAt, count); },
                    expected, copied, error);
  }
  if (step == TCopyStep::TryNext) return CopyByReadWrite(source, sourceAt, dest, copied);
  return error;
}

// Syncs a file written and closed before, through a descriptor of its own.
TDosError SyncByName(int dirFd, const std::string& name) {
  TFd file(openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.Valid()) return WriteError(errno);
  if (fsync(file.Get()) != 0) return WriteError(errno);
  return DosError::None;
}

bool IsDosPathWord(const std::string& word) {
  return word.size() >= 2 && word[1] == ':' &&
         ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'));
}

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
    if (slash > start) parts.push_back(relative.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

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
  if (list.size() + 1 <= size) {
    memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    return static_cast<int16_t>(list.size());
  }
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

THostSetup CompleteHostSetup(THostSetup setup) {
  const char* home = getenv("HOME");
  if (setup.HomeDirectory.empty() && home != nullptr && *home == '/') setup.HomeDirectory = home;
  if (setup.HomeDirectory.empty()) {
    const passwd* user = getpwuid(getuid());
    if (user != nullptr && user->pw_dir != nullptr) setup.HomeDirectory = user->pw_dir;
  }
  if (setup.Prefix.empty()) {
    const char* prefix = getenv("KOPLMATE_PREFIX");
    const char* data = getenv("XDG_DATA_HOME");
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

THostFileServices::THostFileServices(const THostSetup& setup)
    : Setup(CompleteHostSetup(setup)),
      Drives(Setup.Prefix, Setup.HomeDirectory, Setup.Volumes),
      View(Drives) {
  ChooseInitialDirectory(Setup.InitialDirectory);
}

THostFileServices::~THostFileServices() {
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
  if (hostDir.empty() || realpath(hostDir.c_str(), resolved) == nullptr) return;
  std::string initial = resolved;
  char bestDrive = 0;
  std::vector<std::string> best;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    std::string root = Drives.RootHostPath(drive);
    if (root.empty()) continue;
    std::string base = root == "/" ? root : root + "/";
    if (initial != root && initial.compare(0, base.size(), base) != 0) continue;
    std::vector<std::string> components =
        initial == root ? std::vector<std::string>{} : SplitHostPath(initial.substr(base.size()));
    for (std::string& name : components) name = DosNameOf(name);
    bool valid = DosPathText(drive, components).size() <= static_cast<size_t>(MaxPathLength);
    for (const std::string& name : components) valid = valid && IsValidComponent(name);
    TFd dir;
    std::vector<std::string> dosComponents;
    if (!valid || View.OpenDirectory(drive, components, dir, dosComponents)) continue;
    if (bestDrive != 0 && dosComponents.size() >= best.size()) continue;
    bestDrive = drive;
    best = dosComponents;
  }
  if (bestDrive != 0) {
    Drives.SetCurrentDrive(bestDrive);
    Drives.SetCurrentDirectory(bestDrive, best);
    return;
  }
  for (char drive = 'D'; drive <= 'Z'; ++drive) {
    if (!Drives.IsFree(drive)) continue;
    Drives.MapLocal(drive, initial);
    Drives.SetCurrentDrive(drive);
    return;
  }
}

char THostFileServices::DriveLetter(uint8_t drive) const {
  if (drive == 0) return Drives.CurrentDrive();
  if (drive > 26) return 0;
  return static_cast<char>('A' + drive - 1);
}

THostFileServices::TOpenFile* THostFileServices::Find(THandle handle) {
  auto found = Files.find(handle);
  return found == Files.end() ? nullptr : &found->second;
}

TDosError THostFileServices::AddFile(TOpenFile file, THandle& handle) {
  if (Files.size() >= MaxOpenFiles) return DosError::TooManyOpenFiles;
  THandle next = FirstHandle;
  while (Files.count(next) != 0) ++next;
  Files.emplace(next, std::move(file));
  handle = next;
  return DosError::None;
}

// Held new files -------------------------------------------------------------------------

const THostFileServices::THeldFiles* THostFileServices::HeldIn(dev_t device, ino_t inode) const {
  for (const THeldFiles& folder : Held) {
    if (folder.Device == device && folder.Inode == inode) return &folder;
  }
  return nullptr;
}

bool THostFileServices::HoldsName(dev_t device, ino_t inode, const std::string& folded) const {
  const THeldFiles* folder = HeldIn(device, inode);
  return folder != nullptr && folder->Names.count(folded) != 0;
}

bool THostFileServices::NamesHeldFile(const TDosTarget& target) const {
  if (Held.empty() || target.IsRoot()) return false;
  return HoldsName(target.DirStatus.st_dev, target.DirStatus.st_ino,
                   FoldCase(target.Components.back()));
}

bool THostFileServices::MayNameHeldFile(const TDosTarget& target) const {
  if (Held.empty() || target.IsRoot()) return false;
  const THeldFiles* folder = HeldIn(target.DirStatus.st_dev, target.DirStatus.st_ino);
  return folder != nullptr && folder->Letters.count(FoldLetters(target.Components.back())) != 0;
}

void THostFileServices::HoldNewFiles(bool hold) {
  HoldingNewFiles = hold;
  if (!hold) PutHeldInPlace(0);
}

void THostFileServices::Hold(TOpenFile& file) {
  auto folder = std::find_if(Held.begin(), Held.end(), [&](const THeldFiles& held) {
    return held.Device == file.DirDevice && held.Inode == file.DirInode;
  });
  if (folder == Held.end()) {
    THeldFiles held;
    held.Drive = file.Drive;
    held.Dir = std::move(file.Dir);
    held.Device = file.DirDevice;
    held.Inode = file.DirInode;
    folder = Held.insert(Held.end(), std::move(held));
  }
  // The listing stays current with the temporary in it, as the folder now is.
  View.Cache().Changed(folder->Dir->Get(), file.TempName, {});
  folder->Names.insert(FoldCase(DosNameOf(file.FinalName)));
  folder->Letters.insert(FoldLetters(DosNameOf(file.FinalName)));
  folder->Files.emplace_back(std::move(file.TempName), std::move(file.FinalName));
}

void THostFileServices::PutHeldInPlace(char drive) {
  std::vector<THeldFiles> folders;
  for (auto folder = Held.begin(); folder != Held.end();) {
    if (drive != 0 && folder->Drive != drive) {
      ++folder;
      continue;
    }
    folders.push_back(std::move(*folder));
    folder = Held.erase(folder);
  }
  // The data first: one sync of each file system, or on FUSE one of each file.
  struct TDeviceSync {
    bool Fuse = false;
    TDosError Error = DosError::None;
  };
  std::map<dev_t, TDeviceSync> devices;
  for (const THeldFiles& folder : folders) {
    auto [device, fresh] = devices.try_emplace(folder.Device);
    if (!fresh) continue;
    device->second.Fuse = OnFuse(folder.Dir->Get());
    if (!device->second.Fuse && syncfs(folder.Dir->Get()) != 0) {
      device->second.Error = WriteError(errno);
    }
  }
  for (const THeldFiles& folder : folders) {
    const TDeviceSync& sync = devices[folder.Device];
    const int dir = folder.Dir->Get();
    std::vector<std::string> added, removed;
    for (const auto& [tempName, finalName] : folder.Files) {
      TDosError error = sync.Error;
      if (!error && sync.Fuse) error = SyncByName(dir, tempName);
      if (!error) error = RenameNoReplace(dir, tempName.c_str(), dir, finalName.c_str());
      if (error) {
        unlinkat(dir, tempName.c_str(), 0);
        HeldErrors.try_emplace(folder.Drive, error);
      } else {
        added.push_back(finalName);
      }
      removed.push_back(tempName);
    }
    View.Cache().Changed(dir, added, removed);
    if (sync.Fuse) NoteFolderChanged(folder.Drive, dir);
  }
}

bool THostFileServices::OnFuseDevice(int dirFd, dev_t device) {
  const uint64_t mounts = View.DriveTable().MountChanges();
  if (mounts != FuseDevicesMounts) {
    FuseDevices.clear();
    FuseDevicesMounts = mounts;
  }
  auto known = FuseDevices.find(device);
  if (known != FuseDevices.end()) return known->second;
  struct statfs info {};
  if (fstatfs(dirFd, &info) != 0) return false;
  const bool fuse = info.f_type == FuseSuperMagic;
  FuseDevices.emplace(device, fuse);
  return fuse;
}

void THostFileServices::NoteFolderChanged(char drive, int dirFd) {
  if (!OnFuse(dirFd)) return;
  struct stat status {};
  if (fstat(dirFd, &status) != 0) return;
  TChangedFolder& folder = ChangedFolders[{status.st_dev, status.st_ino}];
  if (folder.Dir.Valid()) return;
  folder.Drive = drive;
  folder.Dir = TFd(fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
}

TDosError THostFileServices::SyncChangedFolders(char drive) {
  TDosError error = DosError::None;
  for (auto folder = ChangedFolders.begin(); folder != ChangedFolders.end();) {
    if (drive != 0 && folder->second.Drive != drive) {
      ++folder;
      continue;
    }
    // EINVAL: a file system that has nothing to sync for a folder.
    if (folder->second.Dir.Valid() && fsync(folder->second.Dir.Get()) != 0 && errno != EINVAL &&
        !error) {
      error = WriteError(errno);
    }
    folder = ChangedFolders.erase(folder);
  }
  return error;
}

// Directory search ------------------------------------------------------------------------

TDosError THostFileServices::FindFirst(const char* pattern, uint16_t attr, TSearchRec& rec) {
  rec.State.reset();
  char drive = 0;
  std::vector<std::string> components;
  if (TDosError error = View.Normalize(pattern, PathKind::Pattern, drive, components)) {
    return error == DosError::InvalidDrive ? error : DosError::PathNotFound;
  }
  if (components.empty()) return DosError::FileNotFound;
  std::string namePattern = components.back();
  components.pop_back();
  TFd dir;
  std::vector<std::string> dosComponents;
  if (TDosError error = View.OpenDirectory(drive, components, dir, dosComponents)) return error;

  // A listing read well after the directory's last change serves again while the
  // directory stays unchanged; only the entries' status is read anew.
  struct stat dirStatus {};
  const TDirListing* listing = View.Cache().Listing(dir.Get(), &dirStatus);
  if (listing == nullptr) return DosError::AccessDenied;
  // A search that could find a held file finds it under its name.
  if (const THeldFiles* held = Held.empty() ? nullptr : HeldIn(dirStatus.st_dev, dirStatus.st_ino)) {
    const bool found = std::any_of(held->Names.begin(), held->Names.end(), [&](const std::string& name) {
      return MatchesPattern(namePattern, name);
    });
    if (found) {
      PutHeldInPlace(drive);
      listing = View.Cache().Listing(dir.Get());
      if (listing == nullptr) return DosError::AccessDenied;
    }
  }

  auto state = std::make_shared<TSearchState>();
  auto take = [&](std::string_view name, const std::string& hostName) {
    if (!IsListableName(name) || listing->IsAmbiguous(name)) return;
    if (!MatchesPattern(namePattern, name)) return;
    if (name.front() == '.' && (attr & faHidden) == 0) return;
    struct stat status {};
    if (fstatat(dir.Get(), hostName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return;
    bool isDir = S_ISDIR(status.st_mode);
    if (!isDir && !S_ISREG(status.st_mode)) return;
    if (isDir && (attr & faDirectory) == 0) return;
    TSearchState::TEntry entry;
    entry.Attr = static_cast<uint8_t>(DosAttributes(status, name));
    entry.Time = PackDosStamp(status.st_mtim);
    entry.Size = isDir ? 0 : static_cast<int64_t>(status.st_size);
    entry.Name = name;
    state->Entries.push_back(std::move(entry));
  };
  std::string hostName;
  if (NamesOneEntry(namePattern)) {
    // Only the entry of that DOS name, in any case, can match: one look-up, not a scan.
    if (listing->Find(namePattern, hostName) == 1) take(DosNameOf(hostName), hostName);
  } else {
    for (size_t i = 0; i < listing->Names.size(); ++i) take(listing->DosName(i), listing->Names[i]);
  }
  if (state->Entries.empty()) return DosError::FileNotFound;
  rec.State = std::move(state);
  return FindNext(rec);
}

TDosError THostFileServices::FindNext(TSearchRec& rec) {
  TSearchState* state = rec.State.get();
  if (state == nullptr || state->Next >= state->Entries.size()) return DosError::NoMoreFiles;
  const TSearchState::TEntry& entry = state->Entries[state->Next++];
  rec.Attr = entry.Attr;
  rec.Time = entry.Time;
  rec.Size = entry.Size;
  memset(rec.Name, 0, sizeof rec.Name);
  memcpy(rec.Name, entry.Name.data(), std::min(entry.Name.size(), sizeof rec.Name - 1));
  return DosError::None;
}

std::string THostFileServices::FileSearch(const char* name, const char* dirList) {
  if (name == nullptr || *name == '\0') return {};
  std::vector<std::string> candidates{name};
  bool hasPath = strpbrk(name, "\\/:") != nullptr;
  std::string_view dirs = dirList != nullptr && !hasPath ? dirList : "";
  while (!dirs.empty()) {
    size_t semicolon = dirs.find(';');
    std::string dir(dirs.substr(0, semicolon));
    dirs.remove_prefix(semicolon == std::string_view::npos ? dirs.size() : semicolon + 1);
    while (!dir.empty() && dir.back() == ' ') dir.pop_back();
    while (!dir.empty() && dir.front() == ' ') dir.erase(0, 1);
    if (dir.empty()) continue;
    if (dir.back() != '\\' && dir.back() != ':') dir += '\\';
    candidates.push_back(dir + name);
  }
  for (const std::string& candidate : candidates) {
    TDosTarget target;
    TDosError error =
        LookUpSeeingHeld(target, [&] { return View.Inspect(candidate.c_str(), target); });
    if (error == DosError::None && IsRegular(target)) return target.DosPath();
  }
  return {};
}

// Files ----------------------------------------------------------------------------------

TDosError THostFileServices::FileOpen(const char* path, OpenMode mode, THandle& handle) {
  handle = InvalidHandle;
  TDosTarget target;
  bool writing = mode != OpenMode::ReadOnly;
  // The folder is done with once the file is open: a held one's descriptor will do. A
  // file only read is looked at once it is open, where its listing gives a regular file.
  auto lookUp = [&] { return View.ResolveForFile(path, target, true, !writing); };
  if (TDosError error = LookUpSeeingHeld(target, lookUp)) return error;
  // A FUSE daemon's word on the kind of an entry is not taken: a pipe would block the open.
  if (target.KindOnly && OnFuseDevice(target.DirFd(), target.DirStatus.st_dev)) {
    target.Exists = fstatat(target.DirFd(), target.Name.c_str(), &target.Status,
                            AT_SYMLINK_NOFOLLOW) == 0;
  }
  if (!target.Exists) return DosError::FileNotFound;
  if (!IsRegular(target)) return DosError::AccessDenied;
  if (writing && IsReadOnly(target.Status)) return DosError::AccessDenied;
  int flags = mode == OpenMode::ReadOnly    ? O_RDONLY
              : mode == OpenMode::WriteOnly ? O_WRONLY
                                            : O_RDWR;
  TFd fd(openat(target.DirFd(), target.Name.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) return writing ? WriteError(errno) : ReadError(errno);
  struct stat status {};
  if (fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return DosError::AccessDenied;
  TOpenFile file;
  file.File = std::move(fd);
  file.Mode = mode;
  file.OpenedSize = status.st_size;
  file.OpenedModified = status.st_mtim;
  file.OpenedChanged = status.st_ctim;
  return AddFile(std::move(file), handle);
}

TDosError THostFileServices::CreateTemporary(TDosTarget& target, TFd& file, std::string& tempName) {
  mode_t mode = 0666;
  if (target.Exists) mode = target.Status.st_mode & 07777;
  if (HasProgramExtension(target.Name)) mode |= target.Exists ? (mode & 0444) >> 2 : 0111;
  // Leftovers are looked for once in each listing read from the host: a listing kept
  // current through this process's own writes cannot have gained any.
  uint64_t& swept = SweptDirectories[{target.DirStatus.st_dev, target.DirStatus.st_ino}];
  const uint64_t read = View.Cache().ReadNumber(target.DirStatus);
  if (read == 0 || read != swept) {
    // The listing the look-up of the target has just read, not one more read of the folder.
    RemoveLeftoverTemporaries(target.DirFd(), View.Cache().Kept(target.DirStatus));
    swept = View.Cache().ReadNumber(target.DirStatus);
  }
  tempName = TemporaryName();
  file = TFd(openat(target.DirFd(), tempName.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!file.Valid()) return WriteError(errno);
  if (target.Exists) {
    // A replacement keeps the bits and owner the old file had, as an overwrite would.
    fchmod(file.Get(), mode);
    // Only root may give a file away; for anyone else the new file stays their own.
    if (target.Status.st_uid != geteuid() || target.Status.st_gid != getegid()) {
      int given = fchown(file.Get(), target.Status.st_uid, target.Status.st_gid);
      static_cast<void>(given);
    }
  }
  return DosError::None;
}

bool THostFileServices::NameTakenOnDrive(const char* path, TDosTarget& target) {
  struct stat status {};
  if (fstatat(target.DirFd(), target.Name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  // The look-up below may end a held folder lent to target: target is then the new one's.
  View.Cache().Forget(target.DirFd());
  TDosTarget again;
  if (View.ResolveForFile(path, again) != DosError::None || !again.Exists) return true;
  if (!IsRegular(again) || IsReadOnly(again.Status)) return true;
  target = std::move(again);
  return false;
}

std::shared_ptr<TFd> THostFileServices::CreatedFileDir(TDosTarget& target) {
  if (target.Dir.Valid()) return std::make_shared<TFd>(std::move(target.Dir));
  for (const THeldFiles& folder : Held) {
    if (folder.Device == target.DirStatus.st_dev && folder.Inode == target.DirStatus.st_ino) {
      return folder.Dir;
    }
  }
  TFd copy(fcntl(target.LentDir, F_DUPFD_CLOEXEC, 0));
  if (!copy.Valid()) return nullptr;
  return std::make_shared<TFd>(std::move(copy));
}

TDosError THostFileServices::FileCreate(const char* path, THandle& handle) {
  handle = InvalidHandle;
  TDosTarget target;
  auto lookUp = [&] { return View.ResolveForFile(path, target, true); };
  if (TDosError error = LookUpSeeingHeld(target, lookUp)) return error;
  if (target.IsRoot()) return DosError::AccessDenied;
  if (target.Exists && !IsRegular(target)) return DosError::AccessDenied;
  if (target.Exists && IsReadOnly(target.Status)) return DosError::AccessDenied;
  if (Files.size() >= MaxOpenFiles) return DosError::TooManyOpenFiles;
  if (!target.Exists && MayNameHeldFile(target)) PutHeldInPlace(target.Drive);
  if (!target.Exists && NameTakenOnDrive(path, target)) return DosError::AccessDenied;
  TOpenFile file;
  if (TDosError error = CreateTemporary(target, file.File, file.TempName)) return error;
  file.Mode = OpenMode::WriteOnly;
  file.Created = true;
  file.AtEnd = true;
  file.FinalName = target.Name;
  file.ForNewName = !target.Exists;
  file.Dir = CreatedFileDir(target);
  if (!file.Dir) {
    const int error = errno;
    file.File = TFd();
    unlinkat(target.DirFd(), file.TempName.c_str(), 0);
    return error == EMFILE || error == ENFILE ? DosError::TooManyOpenFiles : WriteError(error);
  }
  file.Drive = target.Drive;
  file.DirDevice = target.DirStatus.st_dev;
  file.DirInode = target.DirStatus.st_ino;
  return AddFile(std::move(file), handle);
}

TDosError THostFileServices::PutInPlace(TOpenFile& file, TDurability durability) {
  int dir = file.Dir->Get();
  auto fail = [&](TDosError error) {
    file.File = TFd();
    unlinkat(dir, file.TempName.c_str(), 0);
    return error;
  };
  // A held file of the same name takes it first, and this one replaces it, as it would
  // replace a file put in place at once.
  if (!Held.empty() &&
      HoldsName(file.DirDevice, file.DirInode, FoldCase(DosNameOf(file.FinalName)))) {
    PutHeldInPlace(file.Drive);
  }
  const bool fuse = OnFuseDevice(dir, file.DirDevice);
  // A file made for a new name is held without a look at the name: its rename at the
  // flush never replaces, so whatever another program put there meanwhile stays, and the
  // file fails as a held file that cannot take its name does.
  const bool holdNew = HoldingNewFiles && file.ForNewName &&
                       durability == TDurability::WithTheDrive && !fuse;
  struct stat existing {};
  const bool replacing =
      !holdNew && fstatat(dir, file.FinalName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  // Something that must not be replaced may have appeared since the file was created.
  if (replacing && (!S_ISREG(existing.st_mode) || IsReadOnly(existing))) {
    return fail(DosError::AccessDenied);
  }
  // The new content is on the disk before it is under the name, so that a stick pulled or
  // a power cut at any moment leaves the old file or the new one whole, never an empty or
  // cut one under the name and the stamp. A held file's data reaches the disk with that of
  // the others, at the flush of its drive, before they take their names. A FUSE drive is
  // synced file by file in any case, so there each file is synced and named at its close,
  // and a name the drive refuses fails this copy, not the flush.
  const bool hold =
      HoldingNewFiles && !replacing && durability == TDurability::WithTheDrive && !fuse;
  if (!hold && fsync(file.File.Get()) != 0) return fail(WriteError(errno));
  if (file.StampSet) {
    // Some drivers take an access time left out as "now" for the modification time too.
    timespec times[2] = {HostNow(), file.Stamp};
    if (futimens(file.File.Get(), times) != 0) return fail(WriteError(errno));
  }
  if (close(file.File.Release()) != 0) return fail(WriteError(errno));
  if (hold) {
    Hold(file);
    return DosError::None;
  }
  if (renameat(dir, file.TempName.c_str(), dir, file.FinalName.c_str()) != 0) {
    return fail(WriteError(errno));
  }
  if (fuse && file.StampSet) KeepTimeThroughRename(dir, file.FinalName, file.Stamp);
  View.Cache().Changed(dir, file.FinalName, file.TempName);
  if (durability == TDurability::Flushed) {
    fsync(dir);
  } else {
    NoteFolderChanged(file.Drive, dir);
  }
  return DosError::None;
}

TDosError THostFileServices::FileClose(THandle handle) {
  auto found = Files.find(handle);
  if (found == Files.end()) return DosError::InvalidHandle;
  TOpenFile file = std::move(found->second);
  Files.erase(found);
  if (file.Created && file.Poison) {
    file.File = TFd();
    unlinkat(file.Dir->Get(), file.TempName.c_str(), 0);
    return file.Poison;
  }
  if (file.Created) return PutInPlace(file, TDurability::WithTheDrive);
  if (file.StampSet) {
    timespec times[2] = {HostNow(), file.Stamp};
    if (futimens(file.File.Get(), times) != 0) return WriteError(errno);
  }
  if (close(file.File.Release()) != 0) return WriteError(errno);
  return DosError::None;
}

void THostFileServices::FileAbandon(THandle handle) {
  auto found = Files.find(handle);
  if (found == Files.end()) return;
  TOpenFile file = std::move(found->second);
  Files.erase(found);
  file.File = TFd();
  if (file.Created) unlinkat(file.Dir->Get(), file.TempName.c_str(), 0);
}

bool THostFileServices::Settle(TOpenFile& file) {
  if (!file.SeekPending) return true;
  if (lseek(file.File.Get(), file.Position, SEEK_SET) < 0) return false;
  file.SeekPending = false;
  return true;
}

TDosError THostFileServices::BlockRead(THandle handle, void* buffer, uint32_t count,
                                       uint32_t& done) {
  done = 0;
  TOpenFile* file = Find(handle);
  if (file == nullptr) return DosError::InvalidHandle;
  if (file->Mode == OpenMode::WriteOnly) return DosError::AccessDenied;
  if (!Settle(*file)) return DosError::InvalidFunction;
  char* bytes = static_cast<char*>(buffer);
  TDosError error = DosError::None;
  while (done < count) {
    ssize_t got = read(file->File.Get(), bytes + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = ReadError(errno);
      break;
    }
    if (got == 0) break;
    done += static_cast<uint32_t>(got);
  }
  file->Position += done;
  return error;
}

TDosError THostFileServices::BlockWrite(THandle handle, const void* buffer, uint32_t count,
                                        uint32_t& done) {
  done = 0;
  TOpenFile* file = Find(handle);
  if (file == nullptr) return DosError::InvalidHandle;
  if (file->Mode == OpenMode::ReadOnly) return DosError::AccessDenied;
  if (file->Poison) return file->Poison;
  if (!Settle(*file)) return DosError::InvalidFunction;
  size_t written = 0;
  TDosError error = WriteAll(file->File.Get(), static_cast<const char*>(buffer), count, written);
  done = static_cast<uint32_t>(written);
  file->Position += static_cast<off_t>(written);
  if (error && file->Created) file->Poison = error;
  return error;
}

TDosError THostFileServices::FileSeek(THandle handle, int64_t offset, SeekFrom from,
                                      int64_t& position) {
  TOpenFile* file = Find(handle);
  if (file == nullptr) return DosError::InvalidHandle;
  file->AtEnd = false;
  if (from == SeekFrom::End) {
    // The end is the host's to tell.
    off_t result = lseek(file->File.Get(), static_cast<off_t>(offset), SEEK_END);
    if (result < 0) return DosError::InvalidFunction;
    file->Position = result;
    file->SeekPending = false;
    position = static_cast<int64_t>(result);
    return DosError::None;
  }
  const int64_t base = from == SeekFrom::Start ? 0 : static_cast<int64_t>(file->Position);
  if (offset > 0 && base > INT64_MAX - offset) return DosError::InvalidFunction;
  const int64_t result = base + offset;
  if (result < 0) return DosError::InvalidFunction;
  // The host's position follows at the next read or write.
  if (result != file->Position) {
    file->Position = static_cast<off_t>(result);
    file->SeekPending = true;
  }
  position = result;
  return DosError::None;
}

TDosError THostFileServices::FileSize(THandle handle, int64_t& size) {
  TOpenFile* file = Find(handle);
  if (file == nullptr) return DosError::InvalidHandle;
  struct stat status {};
  if (fstat(file->File.Get(), &status) != 0) return ReadError(errno);
  size = static_cast<int64_t>(status.st_size);
  return DosError::None;
}

TDosError THostFileServices::CopyFileData(THandle source, THandle dest, int64_t& copied) {
  copied = 0;
  TOpenFile* from = Find(source);
  TOpenFile* to = Find(dest);
  if (from == nullptr || to == nullptr) return DosError::InvalidHandle;
  if (from->Mode == OpenMode::WriteOnly || to->Mode == OpenMode::ReadOnly) {
    return DosError::AccessDenied;
  }
  if (to->Poison) return to->Poison;
  if (!to->AtEnd) {
    const off_t end = lseek(to->File.Get(), 0, SEEK_END);
    if (end < 0) return DosError::InvalidFunction;
    to->Position = end;
    to->SeekPending = false;
  }
  // A file only read here is copied up to the size it had when it was opened: a source
  // that grew since fails FileReadWhole, and the read that would find its end is spared.
  const int64_t expected = from->Mode == OpenMode::ReadOnly && from->OpenedSize > from->Position
                               ? int64_t{from->OpenedSize - from->Position}
                               : -1;
  const off_t started = from->Position;
  TDosError error = CopyData(from->File.Get(), from->Position, to->File.Get(), expected, copied);
  if (from->Position != started) from->SeekPending = true;
  to->Position += static_cast<off_t>(copied);
  to->AtEnd = to->Created;
  if (error && to->Created) to->Poison = error;
  return error;
}

TDosError THostFileServices::FileReadWhole(THandle handle) {
  TOpenFile* file = Find(handle);
  if (file == nullptr) return DosError::InvalidHandle;
  if (file->Created) return DosError::AccessDenied;
  // A writer that truncates and rewrites in place can put the size and the old
  // modification time back; the change time it cannot, so that one is compared too.
  struct stat status {};
  if (fstat(file->File.Get(), &status) != 0) return ReadError(errno);
  const off_t position = file->Position;
  const bool unchanged = status.st_size == file->OpenedSize &&
                         SameTime(status.st_mtim, file->OpenedModified) &&
                         SameTime(status.st_ctim, file->OpenedChanged);
  return unchanged && position == file->OpenedSize ? DosError::None : DosError::SharingViolation;
}

TDosError THostFileServices::GetFTime(THandle handle, uint32_t& stamp) {
  TOpenFile* file = Find(handle);
  if (file == nullptr) return DosError::InvalidHandle;
  if (file->StampSet) {
    stamp = PackDosStamp(file->Stamp);
    return DosError::None;
  }
  struct stat status {};
  if (fstat(file->File.Get(), &status) != 0) return ReadError(errno);
  stamp = PackDosStamp(status.st_mtim);
  return DosError::None;
}

TDosError THostFileServices::SetFTime(THandle handle, uint32_t stamp) {
  TOpenFile* file = Find(handle);
  if (file == nullptr) return DosError::InvalidHandle;
  timespec time{};
  if (!UnpackDosStamp(stamp, time)) return DosError::InvalidFunction;
  file->StampSet = true;
  file->Stamp = time;
  return DosError::None;
}

TDosError THostFileServices::CopyFTime(THandle source, THandle dest) {
  TOpenFile* from = Find(source);
  TOpenFile* to = Find(dest);
  if (from == nullptr || to == nullptr) return DosError::InvalidHandle;
  timespec time = from->Stamp;
  // A file only read here has the time it had at its open, unless another program changed
  // it since, which FileReadWhole tells.
  if (!from->StampSet && from->Mode == OpenMode::ReadOnly) {
    time = from->OpenedModified;
  } else if (!from->StampSet) {
    struct stat status {};
    if (fstat(from->File.Get(), &status) != 0) return ReadError(errno);
    time = status.st_mtim;
  }
  to->StampSet = true;
  to->Stamp = time;
  return DosError::None;
}

// Attributes, erase and rename -----------------------------------------------------------

TDosError THostFileServices::GetFAttr(const char* path, uint16_t& attr) {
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
  if (target.IsRoot() || IsDirectory(target)) return DosError::None;
  if (!IsRegular(target)) return DosError::AccessDenied;
  // Only the read-only bit has a host form; hidden, system and archive are what the
  // name and kind of the entry make them.
  mode_t mode = target.Status.st_mode & 07777;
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
  if (!IsRegular(target) || IsReadOnly(target.Status)) return DosError::AccessDenied;
  if (unlinkat(target.Dir.Get(), target.Name.c_str(), 0) != 0) return WriteError(errno);
  View.Cache().Changed(target.Dir.Get(), {}, target.Name);
  NoteFolderChanged(target.Drive, target.Dir.Get());
  return DosError::None;
}

TDosError THostFileServices::Rename(const char* from, const char* to) {
  View.ReleaseHeldFolders();
  TDosTarget source, dest;
  char drive = 0;
  std::vector<std::string> wanted;
  auto lookUp = [&] {
    if (TDosError error = View.Resolve(from, source)) return error;
    if (TDosError error = View.Normalize(to, PathKind::Name, drive, wanted)) return error;
    return View.Resolve(drive, wanted, dest);
  };
  if (TDosError error = lookUp()) return error;
  if (NamesHeldFile(source) || NamesHeldFile(dest)) {
    PutHeldInPlace(source.Drive);
    PutHeldInPlace(dest.Drive);
    if (TDosError error = lookUp()) return error;
  }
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
    View.Cache().Forget(source.Dir.Get());
    View.Cache().Forget(dest.Dir.Get());
    return error;
  }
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
  if (TDosError error = View.OpenDirectory(drive, components, dir, dosComponents)) {
    return error == DosError::InvalidDrive ? error : DosError::PathNotFound;
  }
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
    PutHeldInPlace(target.Drive);
  }
  if (StartsWith(Drives.CurrentDirectory(target.Drive), target.Components)) {
    return DosError::CurrentDirectory;
  }
  TFd inside(openat(target.Dir.Get(), target.Name.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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
  unsigned __int128 bytes = static_cast<unsigned __int128>(info.f_bavail) * info.f_frsize;
  space.Free = bytes > INT64_MAX ? INT64_MAX : static_cast<int64_t>(bytes);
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
  if (auto failed = HeldErrors.find(letter); failed != HeldErrors.end()) {
    error = failed->second;
    HeldErrors.erase(failed);
  }
  TFd root = Drives.OpenRoot(letter);
  if (!root.Valid()) return error ? error : DosError::InvalidDrive;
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
  if (TDosError error = LookUpSeeingHeld(target, [&] { return View.Inspect(path, target); })) {
    return error;
  }
  std::string host = Drives.RootHostPath(target.Drive);
  if (host.empty()) return DosError::InvalidDrive;
  for (const std::string& component : target.HostComponents) {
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
  time.Second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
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
  std::vector<std::string> leftovers;
  const pid_t self = getpid();
  for (const std::string& name : listing->Names) {
    pid_t owner = TemporaryOwner(name);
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
  if (buffer == nullptr || size <= length) return 0;
  if (!Drives.OpenRoot('C').Valid()) return 0;
  memcpy(buffer, WindowsDirectory, length + 1);
  return static_cast<uint16_t>(length);
}

TDosError THostFileServices::ResolveProfile(const char* file, TDosTarget& target) {
  if (file == nullptr || *file == '\0') return DosError::FileNotFound;
  std::string path = file;
  if (strpbrk(file, "\\/:") == nullptr) path = std::string(WindowsDirectory) + "\\" + file;
  return LookUpSeeingHeld(target, [&] { return View.Resolve(path.c_str(), target); });
}

std::optional<std::string> THostFileServices::ReadWholeFile(const TDosTarget& target) {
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
  TProfileText profile(ReadProfile(file).value_or(std::string()));
  if (section == nullptr) return CopyNameList(profile.SectionNames(), buffer, size);
  if (key == nullptr) return CopyNameList(profile.KeyNames(section), buffer, size);
  std::optional<std::string> value = profile.Value(section, key);
  return CopyText(value ? *value : TrimmedDefault(defaultValue), buffer, size);
}

int16_t THostFileServices::GetPrivateProfileInt(const char* section, const char* key,
                                                int16_t defaultValue, const char* file) {
  if (section == nullptr || key == nullptr) return defaultValue;
  std::optional<std::string> text = ReadProfile(file);
  if (!text) return defaultValue;
  std::optional<std::string> value = TProfileText(*text).Value(section, key);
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
  if (text == old && (target.Exists || key == nullptr || value == nullptr)) return 1;
  if (!profile.KeepsItsForm()) return 0;
  TOpenFile temp;
  if (CreateTemporary(target, temp.File, temp.TempName) != DosError::None) return 0;
  size_t done = 0;
  if (WriteAll(temp.File.Get(), text.data(), text.size(), done) != DosError::None) {
    temp.File = TFd();
    unlinkat(target.Dir.Get(), temp.TempName.c_str(), 0);
    return 0;
  }
  temp.Created = true;
  temp.FinalName = target.Name;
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
  if (mapped && !mapped->empty()) argv = SplitCommandLine(*mapped);
  if (!argv.empty()) return 0;
  TDosTarget target;
  auto lookUp = [&] { return View.Inspect(programWord.c_str(), target); };
  if (IsDosPathWord(programWord) && LookUpSeeingHeld(target, lookUp) == DosError::None &&
      target.Exists) {
    if (!IsRegular(target) || (target.Status.st_mode & S_IXUSR) == 0) return ExecNotProgram;
    std::string host;
    if (HostPath(programWord.c_str(), host) != DosError::None) return ExecNotFound;
    argv.push_back(host);
    return 0;
  }
  for (const std::vector<std::string>& command : KnownHostCommands(programName)) {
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
