// Host directories under the DOS view: owned descriptors, listings and the listing cache.
#include "kernel/hostdir.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "kernel/dosname.h"

namespace {

// Longer than the tick in which a file system may give two changes the same change
// time: the clock tick where times keep fractions of a second, else the file system's
// own granularity (two seconds on FAT). Whole-second times mark the coarse kind.
constexpr int64_t FineTrustMarginNanoseconds = 50'000'000;
constexpr int64_t CoarseTrustMarginNanoseconds = 2'500'000'000;
constexpr size_t MaxCachedDirectories = 256;

int64_t Nanoseconds(const timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// A time on a fine file system that happens to fall on a whole second gets the coarse margin too,
// which only makes the cache more cautious.
int64_t TrustMargin(const struct stat& status) {
  return status.st_mtim.tv_nsec != 0 ? FineTrustMarginNanoseconds : CoarseTrustMarginNanoseconds;
}

}  // namespace

bool SettledBy(const struct stat& status, const timespec& when) {
  return Nanoseconds(when) - Nanoseconds(status.st_mtim) >= TrustMargin(status);
}

// Without the check for itself, a self-assignment would close the descriptor and then keep its
// dead number.
TFd& TFd::operator=(TFd&& other) noexcept {
  if (this != &other) {
    if (Fd >= 0) close(Fd);
    Fd = other.Release();
  }
  return *this;
}

TFd::~TFd() {
  if (Fd >= 0) close(Fd);
}

// The caller owns the descriptor from here on; the -1 left behind keeps the destructor from
// closing it.
int TFd::Release() {
  int fd = Fd;
  Fd = -1;
  return fd;
}

int TDirListing::Find(std::string_view dosName, std::string& hostName) const {
  unsigned char kind = DT_UNKNOWN;
  return Find(dosName, hostName, kind);
}

// The result is the number of entries that share the folded name: 0 for none, more than 1 for an
// ambiguous one, where the slot's first entry is given. When nothing is found, hostName is left as
// it was.
int TDirListing::Find(std::string_view dosName, std::string& hostName, unsigned char& kind) const {
  kind = DT_UNKNOWN;
  auto slot = Slots.find(FoldCase(dosName));
  if (slot == Slots.end()) return 0;
  hostName = slot->second.HostName;
  kind = slot->second.Kind;
  return slot->second.Count;
}

bool TDirListing::IsAmbiguous(std::string_view dosName) const {
  auto slot = Slots.find(FoldCase(dosName));
  return slot != Slots.end() && slot->second.Count > 1;
}

// Names and DosNames grow together, so one index serves both. Entries with the same folded name
// share a slot: "a.txt" and then "A.TXT" leave a count of 2 and the host name "a.txt". Nothing
// here looks for a name already listed; Enter does that.
void TDirListing::Add(const char* hostName, unsigned char kind) {
  Names.emplace_back(hostName);
  DosNames.emplace_back();
  DosNameDiffers(Names.back(), DosNames.back());
  TSlot& slot = Slots[FoldCase(DosName(Names.size() - 1))];
  if (slot.Count++ == 0) {
    slot.HostName = hostName;
    slot.Kind = kind;
  }
}

// The slot found may stand for another host name that folds to the same DOS name, so callers
// compare HostName themselves.
const TDirListing::TSlot* TDirListing::SlotOf(std::string_view hostName) const {
  std::string dosName;
  const bool differs = DosNameDiffers(hostName, dosName);
  auto slot = Slots.find(FoldCase(differs ? std::string_view(dosName) : hostName));
  return slot == Slots.end() ? nullptr : &slot->second;
}

// Gives Names.size() for a name that is not listed. A slot whose single entry has another host
// name proves that without a scan.
size_t TDirListing::IndexOf(std::string_view hostName) const {
  const TSlot* slot = SlotOf(hostName);
  if (slot == nullptr || (slot->Count == 1 && slot->HostName != hostName)) return Names.size();
  return static_cast<size_t>(std::find(Names.begin(), Names.end(), hostName) - Names.begin());
}

void TDirListing::Enter(std::string_view hostName) {
  // Most entries made are new names, or the one entry of their name: no scan for them.
  const TSlot* slot = SlotOf(hostName);
  if (slot != nullptr && slot->HostName == hostName) return;
  // Behind a shared slot the name may be a later entry, which only the scan can tell. With a count
  // of 1 and another host name it is a new entry, and adding it makes the name ambiguous.
  if (slot != nullptr && slot->Count > 1 && IndexOf(hostName) != Names.size()) return;
  Add(std::string(hostName).c_str());
}

void TDirListing::Remove(std::string_view hostName) {
  const size_t index = IndexOf(hostName);
  if (index == Names.size()) return;
  // Looked up before the erasures, after which the index would belong to the next entry.
  auto slot = Slots.find(FoldCase(DosName(index)));
  Names.erase(Names.begin() + static_cast<std::ptrdiff_t>(index));
  DosNames.erase(DosNames.begin() + static_cast<std::ptrdiff_t>(index));
  if (slot == Slots.end()) return;
  if (--slot->second.Count == 0) {
    Slots.erase(slot);
    return;
  }
  // The slot names the first entry still listed under it.
  if (slot->second.HostName != hostName) return;
  for (size_t i = 0; i < Names.size(); ++i) {
    if (FoldCase(DosName(i)) == slot->first) {
      slot->second.HostName = Names[i];
      // Add kept the kind of the slot's first entry only, so the kind of its successor is not
      // known.
      slot->second.Kind = DT_UNKNOWN;
      break;
    }
  }
}

bool ReadDirectory(int dirFd, TDirListing& listing) {
  listing = TDirListing{};
  // The descriptor may have been read before, and getdents64 goes on from where it stands. A
  // failure further on can leave the listing partly filled, so it is of use only when true is
  // returned.
  if (lseek(dirFd, 0, SEEK_SET) < 0) return false;
  alignas(dirent64) char buffer[32768];
  while (true) {
    ssize_t got = getdents64(dirFd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t offset = 0; offset < got;) {
      const dirent64* entry = reinterpret_cast<const dirent64*>(buffer + offset);
      // Records differ in length. The step is taken before the dot entries are skipped, or the
      // loop would stay on them.
      offset += entry->d_reclen;
      const char* name = entry->d_name;
      if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
      listing.Add(name, entry->d_type);
    }
  }
}

// Both times must still match. A listing read too soon after a change, or edited since, is served
// only until the margin has passed since its read: 50 ms where times keep fractions. After that
// nullptr makes Listing read the directory again.
const TDirListing* TDirCache::Cached(const struct stat& status) const {
  auto found = Entries.find(TKey{status.st_dev, status.st_ino});
  if (found == Entries.end()) return nullptr;
  const TEntry& entry = found->second;
  if (!SameTime(entry.Modified, status.st_mtim)) return nullptr;
  if (!SameTime(entry.Changed, status.st_ctim)) return nullptr;
  if (entry.Trusted && !entry.Edited) return &entry.Listing;
  return Nanoseconds(HostNow()) - Nanoseconds(entry.ReadAt) < TrustMargin(status) ? &entry.Listing
                                                                                  : nullptr;
}

const TDirListing* TDirCache::Listing(int dirFd, struct stat* status) {
  // Taken before the entries are read, so that a change during the read shows later as times that
  // differ from the stored ones, or leaves the entry untrusted when it falls in the same tick.
  struct stat before {};
  if (fstat(dirFd, &before) != 0) return nullptr;
  if (status != nullptr) *status = before;
  if (const TDirListing* cached = Cached(before)) return cached;
  TKey key{before.st_dev, before.st_ino};
  timespec readTime = HostNow();
  TDirListing listing;
  if (!ReadDirectory(dirFd, listing)) return nullptr;
  Store(before, readTime, std::move(listing));
  return &Entries[key].Listing;
}

void TDirCache::Store(const struct stat& before, const timespec& readTime, TDirListing listing) {
  // The whole cache goes at once, and with it every listing that a pointer from Listing or Kept
  // still refers to.
  if (Entries.size() >= MaxCachedDirectories) Entries.clear();
  TEntry& entry = Entries[TKey{before.st_dev, before.st_ino}];
  entry.Modified = before.st_mtim;
  entry.Changed = before.st_ctim;
  entry.Trusted = SettledBy(before, readTime);
  entry.ReadAt = readTime;
  entry.Edited = false;
  entry.Listing = std::move(listing);
  entry.ReadNumber = ++ReadCount;
}

// Unlike Cached, this compares no times, so the listing may be out of date.
const TDirListing* TDirCache::Kept(const struct stat& status) const {
  auto found = Entries.find(TKey{status.st_dev, status.st_ino});
  return found == Entries.end() ? nullptr : &found->second.Listing;
}

// 0 stands for a directory with no entry. Store gives a new number at each read while Edit leaves
// it alone, so a caller can tell a fresh read from an edit of the same one.
uint64_t TDirCache::ReadNumber(const struct stat& status) const {
  auto found = Entries.find(TKey{status.st_dev, status.st_ino});
  return found == Entries.end() ? 0 : found->second.ReadNumber;
}

// Carries a change of our own into the kept listing and takes over the directory's new times, so
// that the next look-up still matches. When the directory cannot be identified, any entry might be
// the stale one, and all are dropped.
template <typename TEdit>
void TDirCache::Edit(int dirFd, TEdit edit) {
  struct stat after {};
  if (fstat(dirFd, &after) != 0) {
    Entries.clear();
    return;
  }
  auto found = Entries.find(TKey{after.st_dev, after.st_ino});
  if (found == Entries.end()) return;
  TEntry& entry = found->second;
  edit(entry.Listing);
  entry.Modified = after.st_mtim;
  entry.Changed = after.st_ctim;
  // The new times may also cover a change by another program, which the listing lacks. ReadAt
  // stays as it was, so the entry soon runs out and is read again.
  entry.Edited = true;
}

// To be called once the change is on the disk, since Edit takes the times as they then are. An
// empty name means nothing was added or removed. Removal comes first, so a name given as both
// stays listed.
void TDirCache::Changed(int dirFd, std::string_view added, std::string_view removed) {
  Edit(dirFd, [&](TDirListing& listing) {
    if (!removed.empty()) listing.Remove(removed);
    if (!added.empty()) listing.Enter(added);
  });
}

void TDirCache::Changed(int dirFd, const std::vector<std::string>& added,
                        const std::vector<std::string>& removed) {
  Edit(dirFd, [&](TDirListing& listing) {
    for (const std::string& name : removed) listing.Remove(name);
    for (const std::string& name : added) listing.Enter(name);
  });
}

void TDirCache::Forget(int dirFd) {
  struct stat status {};
  if (fstat(dirFd, &status) != 0) {
    Entries.clear();
    return;
  }
  Entries.erase(TKey{status.st_dev, status.st_ino});
}

// The wall clock, as file times are compared with it.
timespec HostNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Appends to what text already holds; on failure the part read so far stays in it.
bool ReadToEnd(int fd, std::string& text) {
  char buffer[16384];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    text.append(buffer, static_cast<size_t>(got));
  }
}

bool WriteToEnd(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a failure, or the loop might never end.
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

// The temporary lies beside the target, so the rename stays within one file system. Its data is
// synced before the rename, so that a crash leaves the old text or the whole new one under the
// name.
bool ReplaceFileDurably(const std::string& path, std::string_view text) {
  std::string temporary = path + ".new-XXXXXX";
  TFd file(mkstemp(temporary.data()));
  if (!file.Valid()) return false;
  // mkstemp makes the file readable by its owner only.
  bool written = fchmod(file.Get(), 0644) == 0 && WriteToEnd(file.Get(), text) &&
                 fsync(file.Get()) == 0;
  // The close stands first in the condition so that it is made even after a failed write, and its
  // own error counts too.
  written = close(file.Release()) == 0 && written;
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  // "/a/b" gives "/a", "/b" gives "/" through the minimum length of 1, and a bare "b" gives ".".
  const size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : path.substr(0, std::max<size_t>(slash, 1));
  TFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid()) fsync(dir.Get());
  return true;
}
