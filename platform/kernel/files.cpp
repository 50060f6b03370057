// Files: opening, creating through a temporary name, reading, writing, copying, closing and stamps.
#include "hostkernel.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "kernel/dosname.h"
#include "dostime.h"

namespace {

constexpr THandle FirstHandle = 5;

std::atomic<unsigned> TempCounter{0};

std::string TemporaryName() {
  return TempPrefix + std::to_string(TemporaryOwnerPid()) + "-" + std::to_string(++TempCounter);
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

}  // namespace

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
  if (const THeldFiles* folder = HeldIn(target.DirStatus.st_dev, target.DirStatus.st_ino)) {
    return folder->Dir;
  }
  TFd copy(fcntl(target.LentDir, F_DUPFD_CLOEXEC, 0));
  if (!copy.Valid()) return nullptr;
  return std::make_shared<TFd>(std::move(copy));
}

TDosError THostFileServices::FileCreate(const char* path, THandle& handle, TDurability durability) {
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
  file.Durability = durability;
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
  const bool mayHold = HoldingNewFiles && durability == TDurability::WithTheDrive && !fuse;
  // A file made for a new name is held without a look at the name: its rename at the
  // flush never replaces, so whatever another program put there meanwhile stays, and the
  // file fails as a held file that cannot take its name does.
  const bool holdNew = mayHold && file.ForNewName;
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
  const bool hold = mayHold && !replacing;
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
  } else if (fuse) {
    NoteFolderChanged(file.Drive, dir, file.DirDevice, file.DirInode);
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
  if (file.Created) return PutInPlace(file, file.Durability);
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
