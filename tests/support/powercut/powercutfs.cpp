// A FUSE file system for tests that keeps, beside what it serves, what a journaling file
// system would still hold after a power cut: names, stamps, modes and owners at once, and a
// file's data and size only from the last fsync or fdatasync of that file (a file never
// flushed holds nothing). After every request that changes something it can write that
// durable state into a numbered folder, so that one run gives what a cut at each of its
// write points would leave.
//
//   powercutfs SOURCE MOUNTPOINT [SNAPSHOTS]
//
// SOURCE is a host folder copied into memory at the start, all of it durable. With
// SNAPSHOTS, the folder 000000 there holds the state before the first write point, and
// each write point that changes the durable state adds the next number; the file
// SNAPSHOTS/points gets one line per write point, "<point> <request> <path> <folder>"
// (the path is "-" where the kernel named an open file only), and SNAPSHOTS/requests one
// line per flush request ("fsync", "fdatasync", "fsyncdir"; syncfs reaches no FUSE
// daemon in this kernel). POWERCUTFS_DEBUG=1 shows every request on standard error.
// Writes "ready" on standard output once mounted, serves requests one at a time until
// unmounted or sent SIGTERM, SIGINT or SIGHUP, and ends with 0 after a clean unmount.
#define FUSE_USE_VERSION 35

#include <dirent.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// One file or folder held in memory. A file has two copies of its contents: requests read and
// change Data, while FileSync alone copies it into DurableData once the mount is up. Names, modes,
// owners and stamps have one copy, so a change to them is durable at once. A file just created has
// both strings empty.
struct TNode {
  bool Directory = false;
  mode_t Mode = 0;  // permission bits only
  uid_t Uid = 0;
  gid_t Gid = 0;
  timespec Accessed{}, Modified{}, Changed{};
  ino_t Inode = 0;
  std::string Data;         // what reads see
  std::string DurableData;  // what a power cut leaves
  // Shared ownership lets a file outlive its name: after an unlink the map entry is gone, but a
  // handle in State->Handles still keeps the node. The map's sorted order also makes AddKey give
  // the same text for the same tree.
  std::map<std::string, std::shared_ptr<TNode>> Children;
};

using TNodePtr = std::shared_ptr<TNode>;

// All that the request handlers share. It has no lock, because fuse_loop in main serves one
// request at a time; a multithreaded loop would need one.
struct TState {
  TNodePtr Root;
  ino_t NextInode = 2;
  // Starts at 1 because Resolve takes a handle of 0 to mean that no open file was named.
  uint64_t NextHandle = 1;
  std::map<uint64_t, TNodePtr> Handles;
  std::string Snapshots;  // empty: no snapshots
  FILE* Points = nullptr;
  FILE* Requests = nullptr;
  long PointCount = 0;
  long SnapshotCount = 0;
  // The AddKey text of the snapshot written last, which TakeSnapshot compares with the present
  // state.
  std::string LastKey;
};

// Points to main's local state, as FUSE handlers are plain functions. It must be set before Load
// or NewNode runs, since both take inode numbers from it.
TState* State = nullptr;

timespec Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// Makes a node that is not yet in the tree; the caller puts it under a name. The owner is the
// process that made the request, as the FUSE context tells, and the mask drops the file type bits,
// which Fill adds again from Directory.
TNodePtr NewNode(bool directory, mode_t mode) {
  auto node = std::make_shared<TNode>();
  node->Directory = directory;
  node->Mode = mode & 07777;
  node->Uid = fuse_get_context() != nullptr ? fuse_get_context()->uid : geteuid();
  node->Gid = fuse_get_context() != nullptr ? fuse_get_context()->gid : getegid();
  node->Accessed = node->Modified = node->Changed = Now();
  node->Inode = State->NextInode++;
  return node;
}

// Empty names are dropped, so "//a/b/" gives "a" and "b", and both "/" and "" give no parts at
// all, which Find takes as the root.
std::vector<std::string> Split(const char* path) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += *c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// The node at a path, or nullptr with errno set.
TNodePtr Find(const char* path) {
  TNodePtr node = State->Root;
  for (const std::string& part : Split(path)) {
    // Checked before each step down, so "/f/x" gives ENOTDIR when f is a file. The last node
    // itself is not checked: callers that need a folder or a file test that themselves.
    if (!node->Directory) {
      errno = ENOTDIR;
      return nullptr;
    }
    auto found = node->Children.find(part);
    if (found == node->Children.end()) {
      errno = ENOENT;
      return nullptr;
    }
    node = found->second;
  }
  return node;
}

// The folder that holds a path's last name, and that name.
int FindParent(const char* path, TNodePtr& parent, std::string& name) {
  std::vector<std::string> parts = Split(path);
  // The root has no parent and no name, so it can be neither made, removed nor renamed.
  if (parts.empty()) return -EBUSY;
  name = parts.back();
  // The same limit that StatFs reports as f_namemax.
  if (name.size() > 255) return -ENAMETOOLONG;
  std::string folder;
  // For "/a/b/c" this builds "/a/b" and leaves "c" as the name; for "/a" it stays empty, and Find
  // then returns the root.
  for (size_t i = 0; i + 1 < parts.size(); ++i) folder += "/" + parts[i];
  parent = Find(folder.c_str());
  if (parent == nullptr) return -errno;
  if (!parent->Directory) return -ENOTDIR;
  return 0;
}

// The node of an open file when the kernel names one, else the node at the path.
TNodePtr Resolve(const char* path, const fuse_file_info* info) {
  // The handle goes first: an open file may have been renamed or unlinked since, so its path could
  // lead to another node or to none.
  if (info != nullptr && info->fh != 0) {
    auto found = State->Handles.find(info->fh);
    if (found != State->Handles.end()) return found->second;
  }
  // With nullpath_ok set in Init, libfuse may pass no path for requests on open files.
  if (path == nullptr) {
    errno = EBADF;
    return nullptr;
  }
  return Find(path);
}

// For a change of contents: a file's data or a folder's names. Changes of mode, owner or name set
// only Changed on the node itself.
void Touch(TNode& node) { node.Modified = node.Changed = Now(); }

// Snapshots ------------------------------------------------------------------------------

void AddKey(const TNode& node, const std::string& path, std::string& key) {
  // Builds one entry per node, with the mode in decimal: a root-owned file /a of mode 0644 that
  // durably holds "abc" gives "/a f 420 0 0 ", its modification stamp, then " 3 abc". Access
  // stamps and a folder's own stamps are left out, so a change in these alone makes no new
  // snapshot.
  key += path;
  key += node.Directory ? " d " : " f ";
  key += std::to_string(node.Mode) + " " + std::to_string(node.Uid) + " " +
         std::to_string(node.Gid) + " ";
  if (!node.Directory) {
    key += std::to_string(node.Modified.tv_sec) + "." + std::to_string(node.Modified.tv_nsec);
    // The size before the contents tells where they end, so data that itself looks like an entry
    // cannot be mistaken for one.
    key += " " + std::to_string(node.DurableData.size()) + " ";
    key += node.DurableData;
  }
  key += '\n';
  for (const auto& [name, child] : node.Children) AddKey(*child, path + "/" + name, key);
}

// Writes a node and all below it to the host, with files taken from DurableData and not from Data.
// It stops at the first failure and leaves errno for TakeSnapshot's message.
bool WriteTree(const TNode& node, const std::string& path) {
  if (node.Directory) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    for (const auto& [name, child] : node.Children) {
      if (!WriteTree(*child, path + "/" + name)) return false;
    }
  } else {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    // A write may take fewer bytes than it was given, so this goes on from where the last one
    // stopped.
    while (done < node.DurableData.size()) {
      ssize_t n = write(fd, node.DurableData.data() + done, node.DurableData.size() - done);
      if (n <= 0) {
        close(fd);
        return false;
      }
      done += static_cast<size_t>(n);
    }
    close(fd);
  }
  // The owner comes before the mode, because a chown can clear the set-user-ID and set-group-ID
  // bits. Without root the owner may not be changeable, and the snapshot is then kept without it.
  if (lchown(path.c_str(), node.Uid, node.Gid) != 0 && geteuid() == 0) return false;
  if (chmod(path.c_str(), node.Mode) != 0) return false;
  // Stamps come last, after a folder's children are written, since making each child would move
  // the folder's modification time again.
  const timespec times[2] = {node.Accessed, node.Modified};
  return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Writes the durable state into a new numbered folder, unless it is the one written last.
void TakeSnapshot() {
  std::string key;
  AddKey(*State->Root, "", key);
  // The count is tested too, so that the first call writes folder 000000 whatever the key is.
  if (State->SnapshotCount > 0 && key == State->LastKey) return;
  char number[16];
  snprintf(number, sizeof number, "%06ld", State->SnapshotCount);
  if (!WriteTree(*State->Root, State->Snapshots + "/" + number)) {
    fprintf(stderr, "powercutfs: cannot write snapshot %s: %s\n", number, strerror(errno));
    return;
  }
  // Moves on only after a full write: when WriteTree fails, the next write point tries the same
  // number again, and LastKey still describes the last snapshot that succeeded.
  ++State->SnapshotCount;
  State->LastKey = std::move(key);
}

// Records a write point: a request that may have changed the durable state.
int Point(int result, const char* request, const char* path) {
  // Handlers call this last, once the change is made, and return what it returns; a request that
  // failed has already left and is no write point. Without snapshots it only passes the result
  // through.
  if (State->Snapshots.empty()) return result;
  ++State->PointCount;
  TakeSnapshot();
  // The folder is the last one written, without leading zeros. If the first write point changes
  // the state, its line ends in 1, for 000001; a second one that changes nothing durable also ends
  // in 1.
  fprintf(State->Points, "%ld %s %s %ld\n", State->PointCount, request,
          path != nullptr ? path : "-", State->SnapshotCount - 1);
  // Flushed line by line, so that a test can read the file while the daemon still runs, and a
  // killed daemon loses no finished line.
  fflush(State->Points);
  return result;
}

void Note(const char* request) {
  if (State->Requests == nullptr) return;
  fprintf(State->Requests, "%s\n", request);
  fflush(State->Requests);
}

// Requests -------------------------------------------------------------------------------

void* Init(fuse_conn_info* connection, fuse_config* config) {
  // Every look-up and attribute comes from here, never from what the kernel kept.
  config->entry_timeout = 0;
  // The kernel keeps no attributes between calls, so sizes and stamps are asked for anew.
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  // Shows the inode numbers that Fill sets instead of ones made up by libfuse.
  config->use_ino = 1;
  // Without this, libfuse would rename a file unlinked while open to a hidden name, which would
  // then appear in the tree and in the snapshots. The handle map keeps such a file alive instead.
  config->hard_remove = 1;
  config->nullpath_ok = 1;
  config->kernel_cache = 0;
  // With write-back caching the kernel could hold writes and send them later or merged, and the
  // write points would no longer follow the program's own writes.
  connection->want &= ~FUSE_CAP_WRITEBACK_CACHE;
  return nullptr;
}

void Fill(const TNode& node, struct stat* status) {
  memset(status, 0, sizeof *status);
  status->st_ino = node.Inode;
  status->st_mode = node.Mode | (node.Directory ? S_IFDIR : S_IFREG);
  status->st_nlink = 1;
  if (node.Directory) {
    status->st_nlink = 2;
    // A folder counts its own name, its "." and the ".." of each subfolder: two subfolders and a
    // file give 4.
    for (const auto& [name, child] : node.Children) status->st_nlink += child->Directory;
  }
  status->st_uid = node.Uid;
  status->st_gid = node.Gid;
  status->st_size = node.Directory ? 4096 : static_cast<off_t>(node.Data.size());
  status->st_blksize = 4096;
  // In units of 512 bytes, rounded up: 4097 bytes give 9 blocks.
  status->st_blocks = (status->st_size + 511) / 512;
  status->st_atim = node.Accessed;
  status->st_mtim = node.Modified;
  status->st_ctim = node.Changed;
}

int GetAttr(const char* path, struct stat* status, fuse_file_info* info) {
  TNodePtr node = Resolve(path, info);
  if (node == nullptr) return -errno;
  Fill(*node, status);
  return 0;
}

// The asked mode is not looked at: any path that exists passes.
int Access(const char* path, int) {
  return Find(path) != nullptr ? 0 : -errno;
}

// Used for files and folders alike. The handle shares ownership of the node until Release drops
// it.
uint64_t NewHandle(TNodePtr node) {
  const uint64_t handle = State->NextHandle++;
  State->Handles[handle] = std::move(node);
  return handle;
}

int OpenDir(const char* path, fuse_file_info* info) {
  TNodePtr node = Find(path);
  if (node == nullptr) return -errno;
  if (!node->Directory) return -ENOTDIR;
  info->fh = NewHandle(node);
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* info,
            fuse_readdir_flags) {
  TNodePtr node = Resolve(path, info);
  if (node == nullptr) return -errno;
  if (!node->Directory) return -ENOTDIR;
  // An offset of 0 hands the whole listing over in one go, so the offset parameter of ReadDir can
  // be ignored.
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  for (const auto& [name, child] : node->Children) {
    struct stat status {};
    Fill(*child, &status);
    if (fill(buffer, name.c_str(), &status, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  return 0;
}

int MakeDir(const char* path, mode_t mode) {
  TNodePtr parent;
  std::string name;
  if (int error = FindParent(path, parent, name)) return error;
  if (parent->Children.count(name) != 0) return -EEXIST;
  parent->Children[name] = NewNode(true, mode);
  Touch(*parent);
  return Point(0, "mkdir", path);
}

// Unlink and rmdir: the name goes, and with it a file that no handle holds open.
int RemoveEntry(const char* path, bool directory) {
  TNodePtr parent;
  std::string name;
  if (int error = FindParent(path, parent, name)) return error;
  auto found = parent->Children.find(name);
  if (found == parent->Children.end()) return -ENOENT;
  // The reference is valid until the erase below, which may free the node; hence its Changed stamp
  // is set first.
  TNode& node = *found->second;
  if (node.Directory != directory) return directory ? -ENOTDIR : -EISDIR;
  if (directory && !node.Children.empty()) return -ENOTEMPTY;
  node.Changed = Now();
  parent->Children.erase(found);
  Touch(*parent);
  return Point(0, directory ? "rmdir" : "unlink", path);
}

int Unlink(const char* path) { return RemoveEntry(path, false); }

int RemoveDir(const char* path) { return RemoveEntry(path, true); }

// Compares nodes by address, and counts a folder as containing itself.
bool Contains(const TNode& folder, const TNode& node) {
  if (&folder == &node) return true;
  for (const auto& [name, child] : folder.Children) {
    if (child->Directory && Contains(*child, node)) return true;
  }
  return false;
}

int Rename(const char* from, const char* to, unsigned int flags) {
  if ((flags & ~(RENAME_NOREPLACE | RENAME_EXCHANGE)) != 0) return -EINVAL;
  if ((flags & RENAME_NOREPLACE) != 0 && (flags & RENAME_EXCHANGE) != 0) return -EINVAL;
  TNodePtr fromParent, toParent;
  std::string fromName, toName;
  if (int error = FindParent(from, fromParent, fromName)) return error;
  if (int error = FindParent(to, toParent, toName)) return error;
  auto source = fromParent->Children.find(fromName);
  if (source == fromParent->Children.end()) return -ENOENT;
  TNodePtr node = source->second;
  auto target = toParent->Children.find(toName);
  const bool exists = target != toParent->Children.end();
  // No request here makes hard links, so the same node means the same name: nothing changes and no
  // write point is recorded.
  if (exists && target->second == node) return 0;
  // Moving /a to /a/b/c would cut the folder off from the root and make it its own descendant, and
  // every walk down it would then never end.
  if (node->Directory && Contains(*node, *toParent)) return -EINVAL;
  if ((flags & RENAME_NOREPLACE) != 0 && exists) return -EEXIST;
  if ((flags & RENAME_EXCHANGE) != 0) {
    if (!exists) return -ENOENT;
    // In an exchange the target moves as well, so the same test is needed in the other direction.
    if (target->second->Directory && Contains(*target->second, *fromParent)) return -EINVAL;
    TNodePtr other = target->second;
    fromParent->Children[fromName] = other;
    toParent->Children[toName] = node;
    node->Changed = other->Changed = Now();
  } else {
    if (exists) {
      // A file may replace a file and a folder an empty folder. This is settled before anything is
      // changed, so a refused rename leaves the tree as it was.
      const TNode& old = *target->second;
      if (old.Directory && !node->Directory) return -EISDIR;
      if (!old.Directory && node->Directory) return -ENOTDIR;
      if (old.Directory && !old.Children.empty()) return -ENOTEMPTY;
    }
    fromParent->Children.erase(fromName);
    // The replaced node loses its name here but lives on while a handle holds it. The move is one
    // write point, so no snapshot shows the file under both names or neither.
    toParent->Children[toName] = node;
    node->Changed = Now();
  }
  Touch(*fromParent);
  Touch(*toParent);
  return Point(0, "rename", to);
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info* info) {
  TNodePtr node = Resolve(path, info);
  if (node == nullptr) return -errno;
  node->Mode = mode & 07777;
  node->Changed = Now();
  return Point(0, "chmod", path);
}

int ChangeOwner(const char* path, uid_t uid, gid_t gid, fuse_file_info* info) {
  TNodePtr node = Resolve(path, info);
  if (node == nullptr) return -errno;
  // An ID of -1 means that this one stays as it is, as in chown(2).
  if (uid != static_cast<uid_t>(-1)) node->Uid = uid;
  if (gid != static_cast<gid_t>(-1)) node->Gid = gid;
  node->Changed = Now();
  return Point(0, "chown", path);
}

int Truncate(const char* path, off_t size, fuse_file_info* info) {
  TNodePtr node = Resolve(path, info);
  if (node == nullptr) return -errno;
  if (node->Directory) return -EISDIR;
  if (size < 0) return -EINVAL;
  // Growth is filled with zeros. DurableData stays: a file flushed with 10 bytes and then cut to 0
  // still has 10 bytes in the snapshot until it is flushed again.
  node->Data.resize(static_cast<size_t>(size), '\0');
  Touch(*node);
  return Point(0, "truncate", path);
}

int SetTimes(const char* path, const timespec times[2], fuse_file_info* info) {
  TNodePtr node = Resolve(path, info);
  if (node == nullptr) return -errno;
  const timespec now = Now();
  // Each stamp is given, taken from the clock or left alone on its own. One reading of the clock
  // serves them all, so stamps set to now are equal.
  auto apply = [&now](const timespec& given, timespec& kept) {
    if (given.tv_nsec == UTIME_OMIT) return;
    kept = given.tv_nsec == UTIME_NOW ? now : given;
  };
  if (times == nullptr) {
    node->Accessed = node->Modified = now;
  } else {
    apply(times[0], node->Accessed);
    apply(times[1], node->Modified);
  }
  node->Changed = now;
  return Point(0, "utimens", path);
}

int Open(const char* path, fuse_file_info* info) {
  TNodePtr node = Find(path);
  if (node == nullptr) return -errno;
  if (node->Directory) return -EISDIR;
  info->fh = NewHandle(node);
  // The kernel can pass O_TRUNC with the open instead of sending a truncate. Only Data is emptied,
  // so the old contents survive a power cut until the next flush of this file.
  if ((info->flags & O_TRUNC) != 0 && (info->flags & O_ACCMODE) != O_RDONLY) {
    node->Data.clear();
    Touch(*node);
    return Point(0, "truncate", path);
  }
  return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* info) {
  TNodePtr parent;
  std::string name;
  if (int error = FindParent(path, parent, name)) return error;
  auto found = parent->Children.find(name);
  if (found != parent->Children.end()) {
    // Without O_EXCL an existing file is simply opened, keeping its mode, and Open still obeys
    // O_TRUNC.
    if ((info->flags & O_EXCL) != 0) return -EEXIST;
    return Open(path, info);
  }
  TNodePtr node = NewNode(false, mode);
  parent->Children[name] = node;
  Touch(*parent);
  info->fh = NewHandle(node);
  return Point(0, "create", path);
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* info) {
  TNodePtr node = Resolve(path, info);
  if (node == nullptr) return -errno;
  if (offset < 0) return -EINVAL;
  const size_t start = static_cast<size_t>(offset);
  if (start >= node->Data.size()) return 0;
  // Reads stop at the end of Data: 4096 bytes asked at offset 8 of a 10-byte file give 2.
  const size_t count = std::min(size, node->Data.size() - start);
  memcpy(buffer, node->Data.data() + start, count);
  return static_cast<int>(count);
}

int Write(const char* path, const char* buffer, size_t size, off_t offset,
          fuse_file_info* info) {
  TNodePtr node = Resolve(path, info);
  if (node == nullptr) return -errno;
  if (offset < 0) return -EINVAL;
  size_t start = static_cast<size_t>(offset);
  // An append goes to the end as it is now, whatever offset came with the request.
  if ((info->flags & O_APPEND) != 0) start = node->Data.size();
  // A gap reads as zeros: 4 bytes written at offset 20 of a 10-byte file make it 24 long, with
  // bytes 10 to 19 zero. A write inside the file leaves its size alone.
  if (node->Data.size() < start + size) node->Data.resize(start + size, '\0');
  memcpy(node->Data.data() + start, buffer, size);
  Touch(*node);
  // The data is not durable yet, but the modification stamp is, so an unflushed write can still
  // bring a new snapshot, with the old contents under the new stamp.
  return Point(static_cast<int>(size), "write", path);
}

int Flush(const char*, fuse_file_info*) { return 0; }

int Release(const char*, fuse_file_info* info) {
  // Serves releasedir too. For an unlinked file this may drop the last reference and free its
  // data.
  State->Handles.erase(info->fh);
  return 0;
}

int FileSync(const char* path, int dataOnly, fuse_file_info* info) {
  TNodePtr node = Resolve(path, info);
  if (node == nullptr) return -errno;
  // Copies the contents whole, size included, for fsync and fdatasync alike. If nothing was
  // written since the last flush, the write point is recorded but names the same folder.
  node->DurableData = node->Data;
  Note(dataOnly != 0 ? "fdatasync" : "fsync");
  return Point(0, dataOnly != 0 ? "fdatasync" : "fsync", path);
}

int DirSync(const char* path, int, fuse_file_info* info) {
  // Names are durable as soon as they change, so there is nothing to copy: the request is only
  // recorded.
  if (Resolve(path, info) == nullptr) return -errno;
  Note("fsyncdir");
  return Point(0, "fsyncdir", path);
}

int StatFs(const char*, struct statvfs* info) {
  memset(info, 0, sizeof *info);
  info->f_bsize = info->f_frsize = 4096;
  info->f_blocks = 1 << 20;  // 4 GiB
  // Fixed figures: 1024 blocks, or 4 MiB, count as used whatever the tree holds.
  info->f_bfree = info->f_bavail = (1 << 20) - 1024;
  info->f_files = 1 << 20;
  info->f_ffree = info->f_favail = (1 << 20) - 1024;
  info->f_namemax = 255;
  return 0;
}

// Loading --------------------------------------------------------------------------------

bool ReadWhole(const std::string& path, std::string& data) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<size_t>(n));
  close(fd);
  // The last read gives 0 at the end of the file and -1 on an error, so a file read in part counts
  // as a failure.
  return n == 0;
}

bool Load(const std::string& path, TNode& node) {
  struct stat status {};
  // Links are not followed: a symbolic link, like a device or a socket, fails the whole load, as
  // nodes are files or folders only.
  if (lstat(path.c_str(), &status) != 0) return false;
  node.Directory = S_ISDIR(status.st_mode);
  if (!node.Directory && !S_ISREG(status.st_mode)) return false;
  node.Mode = status.st_mode & 07777;
  node.Uid = status.st_uid;
  node.Gid = status.st_gid;
  node.Accessed = status.st_atim;
  node.Modified = status.st_mtim;
  node.Changed = Now();
  node.Inode = State->NextInode++;
  if (!node.Directory) {
    if (!ReadWhole(path, node.Data)) return false;
    // What was there at the start counts as flushed long ago.
    node.DurableData = node.Data;
    return true;
  }
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return false;
  bool ok = true;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    auto child = std::make_shared<TNode>();
    if (!Load(path + "/" + name, *child)) {
      fprintf(stderr, "powercutfs: cannot load %s/%s\n", path.c_str(), name.c_str());
      ok = false;
      break;
    }
    node.Children[name] = child;
  }
  closedir(dir);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: %s SOURCE MOUNTPOINT [SNAPSHOTS]\n", argv[0]);
    return 2;
  }
  // A test that dies takes its file system with it, so that no mount outlives it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  TState state;
  State = &state;
  state.Root = std::make_shared<TNode>();
  if (!Load(argv[1], *state.Root) || !state.Root->Directory) {
    fprintf(stderr, "powercutfs: cannot load %s\n", argv[1]);
    return 1;
  }
  if (argc == 4) {
    state.Snapshots = argv[3];
    // The SNAPSHOTS folder must exist already, as fopen makes no folders. Files from an earlier
    // run are emptied.
    state.Points = fopen((state.Snapshots + "/points").c_str(), "we");
    state.Requests = fopen((state.Snapshots + "/requests").c_str(), "we");
    if (state.Points == nullptr || state.Requests == nullptr) {
      fprintf(stderr, "powercutfs: cannot write into %s\n", argv[3]);
      return 1;
    }
    // Taken before the mount exists, so 000000 holds the source as loaded, ahead of any request.
    TakeSnapshot();
  }

  // Requests without a handler are refused by libfuse. With no symlink or link among them, each
  // node is a file or a folder with one name, as Fill and Rename assume.
  fuse_operations operations{};
  operations.getattr = GetAttr;
  operations.access = Access;
  operations.opendir = OpenDir;
  operations.readdir = ReadDir;
  operations.releasedir = Release;
  operations.mkdir = MakeDir;
  operations.unlink = Unlink;
  operations.rmdir = RemoveDir;
  operations.rename = Rename;
  operations.chmod = ChangeMode;
  operations.chown = ChangeOwner;
  operations.truncate = Truncate;
  operations.utimens = SetTimes;
  operations.open = Open;
  operations.create = Create;
  operations.read = Read;
  operations.write = Write;
  operations.flush = Flush;
  operations.release = Release;
  operations.fsync = FileSync;
  operations.fsyncdir = DirSync;
  operations.statfs = StatFs;
  operations.init = Init;

  char name[] = "powercutfs";
  char optionFlag[] = "-o";
  char options[] = "fsname=powercutfs,subtype=powercut";
  char debugFlag[] = "-d";
  char* fuseArgv[] = {name, optionFlag, options, debugFlag, nullptr};
  const char* debug = getenv("POWERCUTFS_DEBUG");
  // The count decides whether libfuse sees the last argument: 3 hides "-d", 4 passes it.
  fuse_args args = FUSE_ARGS_INIT(debug != nullptr && debug[0] == '1' ? 4 : 3, fuseArgv);
  fuse* fs = fuse_new(&args, &operations, sizeof operations, nullptr);
  if (fs == nullptr) {
    fuse_opt_free_args(&args);
    return 1;
  }
  if (fuse_mount(fs, argv[2]) != 0) {
    fuse_destroy(fs);
    fuse_opt_free_args(&args);
    return 1;
  }
  fuse_session* session = fuse_get_session(fs);
  // Set before "ready" is written, so that a signal sent as soon as a test reads that line ends
  // the loop and still reaches the unmount below.
  fuse_set_signal_handlers(session);
  fputs("ready\n", stdout);
  fflush(stdout);
  const int result = fuse_loop(fs);
  fuse_remove_signal_handlers(session);
  fuse_unmount(fs);
  fuse_destroy(fs);
  fuse_opt_free_args(&args);
  state.Handles.clear();
  if (state.Points != nullptr) fclose(state.Points);
  if (state.Requests != nullptr) fclose(state.Requests);
  return result == 0 ? 0 : 1;
}
