// Host directories under the DOS view: owned descriptors, listings and the listing cache.
#include "platform/kernel/hostdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/kernel/dosname.h"

namespace {

// Longer than the coarsest change-time tick of the file systems a drive may be on.
constexpr int64_t TrustMarginNanoseconds = 2'500'000'000;
constexpr size_t MaxCachedDirectories = 256;

int64_t Nanoseconds(const timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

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

int TFd::Release() {
  int fd = Fd;
  Fd = -1;
  return fd;
}

int TDirListing::Find(std::string_view name, std::string& hostName) const {
  auto slot = Slots.find(FoldCase(name));
  if (slot == Slots.end()) return 0;
  hostName = slot->second.HostName;
  return slot->second.Count;
}

bool TDirListing::IsAmbiguous(std::string_view hostName) const {
  auto slot = Slots.find(FoldCase(hostName));
  return slot != Slots.end() && slot->second.Count > 1;
}

bool ReadDirectory(int dirFd, TDirListing& listing) {
  listing = TDirListing{};
  int readFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readFd < 0) return false;
  DIR* dir = fdopendir(readFd);
  if (dir == nullptr) {
    close(readFd);
    return false;
  }
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    listing.Names.emplace_back(name);
    TDirListing::TSlot& slot = listing.Slots[FoldCase(name)];
    if (slot.Count++ == 0) slot.HostName = name;
  }
  closedir(dir);
  return true;
}

const TDirListing* TDirCache::Listing(int dirFd) {
  struct stat before {};
  if (fstat(dirFd, &before) != 0) return nullptr;
  TKey key{before.st_dev, before.st_ino};
  auto found = Entries.find(key);
  if (found != Entries.end() && found->second.Trusted &&
      SameTime(found->second.Modified, before.st_mtim) &&
      SameTime(found->second.Changed, before.st_ctim)) {
    return &found->second.Listing;
  }
  timespec readTime = HostNow();
  TDirListing listing;
  if (!ReadDirectory(dirFd, listing)) return nullptr;
  Store(before, readTime, std::move(listing));
  return &Entries[key].Listing;
}

void TDirCache::Store(const struct stat& before, const timespec& readTime, TDirListing listing) {
  if (Entries.size() >= MaxCachedDirectories) Entries.clear();
  TEntry& entry = Entries[TKey{before.st_dev, before.st_ino}];
  entry.Modified = before.st_mtim;
  entry.Changed = before.st_ctim;
  entry.Trusted = Nanoseconds(readTime) - Nanoseconds(before.st_mtim) >= TrustMarginNanoseconds;
  entry.Listing = std::move(listing);
}

void TDirCache::Forget(int dirFd) {
  struct stat status {};
  if (fstat(dirFd, &status) != 0) {
    Entries.clear();
    return;
  }
  Entries.erase(TKey{status.st_dev, status.st_ino});
}

timespec HostNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}
