// Host directories under the DOS view: owned descriptors, listings and the listing cache.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// An owned file descriptor, closed when it goes.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : Fd(fd) {}
  TFd(TFd&& other) noexcept : Fd(other.Release()) {}
  TFd& operator=(TFd&& other) noexcept;
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd();

  int Get() const { return Fd; }
  bool Valid() const { return Fd >= 0; }
  int Release();

 private:
  int Fd = -1;
};

// One host directory as read at one moment. Entries are grouped by their DOS names in
// folded spelling, so that two entries whose DOS names differ only in case, or whose
// names are the same in the two views (a UTF-8 name and its Windows-1252 bytes), are
// seen as ambiguous.
struct TDirListing {
  struct TSlot {
    std::string HostName;  // the first entry met
    int Count = 0;         // entries with this folded DOS name
    // The kind of HostName's entry as the directory read gave it (DT_REG, ...);
    // DT_UNKNOWN where it gave none or the entry was entered by this process.
    unsigned char Kind = DT_UNKNOWN;
  };
  std::vector<std::string> Names;  // every entry but "." and ".."
  // The DOS name of each entry of Names, kept only where it differs from the host name.
  std::vector<std::string> DosNames;
  std::unordered_map<std::string, TSlot> Slots;

  // The DOS name of Names[index].
  std::string_view DosName(size_t index) const {
    return DosNames[index].empty() ? Names[index] : DosNames[index];
  }
  // 0 when nothing has the DOS name, 1 and the entry's host name when one entry has it,
  // 2 or more when it is ambiguous.
  int Find(std::string_view dosName, std::string& hostName) const;
  // The same, and the kind of the entry found (DT_UNKNOWN when the listing has none).
  int Find(std::string_view dosName, std::string& hostName, unsigned char& kind) const;
  bool IsAmbiguous(std::string_view dosName) const;
  // Adds an entry read from the host, of the kind the read gave.
  void Add(const char* hostName, unsigned char kind = DT_UNKNOWN);
  // An entry that this process made or removed; Enter of an entry listed, or Remove of
  // one not listed, does nothing.
  void Enter(std::string_view hostName);
  void Remove(std::string_view hostName);

 private:
  // The slot the entry's DOS name falls into; nullptr when there is none.
  const TSlot* SlotOf(std::string_view hostName) const;
  // The index of the entry in Names, or Names.size() when it is not listed.
  size_t IndexOf(std::string_view hostName) const;
};

// Reads the directory open for reading at dirFd, from its start; the descriptor stays
// open. False when it cannot be read.
bool ReadDirectory(int dirFd, TDirListing& listing);

// Listings of recently used directories. A listing is used again only while the
// directory's change times are those it was read at, and for good only when it was read
// well after the last change, since file systems keep change times coarsely (to the clock
// tick, or two seconds on FAT) and a second change in the same tick would go unseen.
// The process's own creates, renames and deletes are entered into the listing it holds,
// with the times they left the directory at; such a listing, like one read soon after a
// change, serves only for that same margin after it was last read, so that a change
// another process made in the tick of an earlier one is seen at the next read at the
// latest.
class TDirCache {
 public:
  // The listing of the open directory, from the cache or read afresh; nullptr when the
  // directory cannot be read. With status, also the directory's status.
  const TDirListing* Listing(int dirFd, struct stat* status = nullptr);
  // The cached listing of the directory with this status, when it may be used; nullptr
  // when it has to be read.
  const TDirListing* Cached(const struct stat& status) const;
  // Stores a listing just read by a caller (a directory search), read at readTime with
  // the directory's status before the read.
  void Store(const struct stat& before, const timespec& readTime, TDirListing listing);
  // Forgets a directory after this process changed it.
  void Forget(int dirFd);
  // Enters a change this process has just made in the open directory: the entry that came
  // (or nothing) and the entry that went (or nothing), by their host names. The listing
  // is forgotten when the directory's status cannot be read.
  void Changed(int dirFd, std::string_view added, std::string_view removed);
  // The same for many entries of one directory, with one look at its status: the entries
  // that went, then those that came.
  void Changed(int dirFd, const std::vector<std::string>& added,
               const std::vector<std::string>& removed);
  void Clear() { Entries.clear(); }
  // Listings read from the host so far, for tests and measurements.
  uint64_t Reads() const { return ReadCount; }
  // The listing held for the directory with this status even where a look-up may not use
  // it, for a caller that has just looked the directory up; nullptr when none is held.
  const TDirListing* Kept(const struct stat& status) const;
  // Which read of the host (1 for the first) the listing held for the directory with this
  // status comes from; 0 when none is held.
  uint64_t ReadNumber(const struct stat& status) const;

 private:
  struct TKey {
    dev_t Device;
    ino_t Inode;
    bool operator==(const TKey& other) const {
      return Device == other.Device && Inode == other.Inode;
    }
  };
  struct TKeyHash {
    size_t operator()(const TKey& key) const {
      return std::hash<uint64_t>()(static_cast<uint64_t>(key.Inode) * 31 + key.Device);
    }
  };
  struct TEntry {
    timespec Modified{};
    timespec Changed{};
    bool Trusted = false;
    timespec ReadAt{};    // when the listing was read from the host
    bool Edited = false;  // holds changes of this process since it was read
    uint64_t ReadNumber = 0;
    TDirListing Listing;
  };
  // Applies edit to the listing held for the open directory, if any, and takes the times
  // the change left the directory at.
  template <typename TEdit>
  void Edit(int dirFd, TEdit edit);

  std::unordered_map<TKey, TEntry, TKeyHash> Entries;
  uint64_t ReadCount = 0;
};

// The host's wall clock, the clock change times are kept in.
timespec HostNow();
// Whether an entry's last change lies far enough before the time that any later change
// gives it another modification time.
bool SettledBy(const struct stat& status, const timespec& when);
// Whether two host times are the same to the nanosecond.
bool SameTime(const timespec& a, const timespec& b);

// Reads from the descriptor's position to the end of the file into text; false on a read
// error, with text holding what came before it.
bool ReadToEnd(int fd, std::string& text);
// Writes the whole text; false on a write error or when nothing more could be written.
bool WriteToEnd(int fd, std::string_view text);
// Replaces the file at path with text, all or nothing: written to a new file beside it
// (path.new-XXXXXX, mode 0644), flushed, renamed over the old one, and the folder flushed,
// so that after a crash the path holds the old text or the new. False, with the old file
// as it was and no new file left, when any step fails.
bool ReplaceFileDurably(const std::string& path, std::string_view text);
