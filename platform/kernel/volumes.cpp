// Removable volumes as drive letters: the volumes mounted under the media roots found in the
// mount table, and the letter each one keeps, recorded in the prefix.
#include "volumes.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>

namespace {

namespace fs = std::filesystem;

// Turns the mount table into drive letters that stay with their volumes between runs. VolumeOf and
// Reserved both begin with Refresh, which reads the table again when it may have changed and lets
// FindVolumes pick and identify the volumes. When the volumes, the linked drives or the local
// drive differ from last time, AssignAndRecord reads the record file, has AssignLetters choose,
// writes changed records back and fills Holders. CompleteVolumeSources supplies the places to look
// in where the caller has set none.
constexpr long ProcFileSystem = 0x9fa0;  // the f_type statfs gives for /proc
constexpr const char* RecordFileName = "volumes";

// The name of the folder a mount point is, when its parent is one of the roots.
std::optional<std::string> NameUnderRoots(const std::string& mountPoint,
                                          const std::vector<std::string>& roots) {
  // With the root /media/ann, /media/ann/DISK gives DISK, while /media/ann/a/DISK gives none,
  // since only direct children of a root count.
  fs::path point = fs::path(mountPoint).lexically_normal();
  std::string name = point.filename().string();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::string parent = point.parent_path().string();
  for (const std::string& root : roots) {
    if (root.empty() || root.front() != '/') continue;
    // Normalizing keeps a trailing slash that parent_path never has, so it is cut before the
    // comparison; the root "/" itself stays.
    std::string normal = fs::path(root).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    if (parent == normal) return name;
  }
  return std::nullopt;
}

// One link of the by-uuid folder and the device it leads to, in the forms a mount
// table may name that device.
struct TUuidLink {
  std::string Uuid;
  std::string Lexical;  // the link's target, made absolute without touching the disk
  std::string Real;     // the target with every link resolved; empty when it is missing
  // Device holds a value only when this is true; UuidOf tests it first so that an unset 0 cannot
  // match.
  bool IsBlock = false;
  dev_t Device = 0;
};

std::vector<TUuidLink> ReadUuidLinks(const std::string& folder) {
  std::vector<TUuidLink> links;
  if (folder.empty()) return links;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return links;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.empty() || name.front() == '.') continue;
    std::string path = folder + "/" + name;
    char target[PATH_MAX];
    ssize_t length = readlink(path.c_str(), target, sizeof target);
    // readlink cuts a long target without an error and adds no ending zero, so a completely filled
    // buffer is refused as possibly cut.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) continue;
    TUuidLink link;
    link.Uuid = name;
    fs::path to(std::string(target, static_cast<size_t>(length)));
    // A relative target counts from the link's folder: ../../sda1 in /dev/disk/by-uuid becomes
    // /dev/sda1.
    link.Lexical = (to.is_absolute() ? to : fs::path(folder) / to).lexically_normal().string();
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) != nullptr) link.Real = real;
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISBLK(status.st_mode)) {
      link.IsBlock = true;
      link.Device = status.st_rdev;
    }
    links.push_back(std::move(link));
  }
  closedir(dir);
  // readdir gives no fixed order. Sorting makes UuidOf, which takes the first match, choose the
  // same UUID each time when several links lead to one device.
  std::sort(links.begin(), links.end(),
            [](const TUuidLink& a, const TUuidLink& b) { return a.Uuid < b.Uuid; });
  return links;
}

// A source that is not an absolute path can match by device number only. The result is empty when
// no link fits, and FindVolumes then identifies the volume by its folder name.
std::string UuidOf(const TMountEntry& entry, const std::vector<TUuidLink>& links) {
  std::string lexical, real;
  if (!entry.Source.empty() && entry.Source.front() == '/') {
    lexical = fs::path(entry.Source).lexically_normal().string();
    char resolved[PATH_MAX];
    if (realpath(entry.Source.c_str(), resolved) != nullptr) real = resolved;
  }
  for (const TUuidLink& link : links) {
    if (!lexical.empty() && link.Lexical == lexical) return link.Uuid;
    if (!real.empty() && link.Real == real) return link.Uuid;
    if (entry.HasDevice && link.IsBlock && link.Device == entry.Device) return link.Uuid;
  }
  return {};
}

// What tells two mounts of one volume apart from two volumes when neither has a UUID:
// the file system's device number, else the device the table names.
std::string DeviceKey(const TMountEntry& entry) {
  // Device 8, 17 gives "dev:8:17". The prefixes keep numbers and source paths from being taken for
  // each other, and an empty key matches nothing in FindVolumes.
  if (entry.HasDevice) {
    return "dev:" + std::to_string(major(entry.Device)) + ":" + std::to_string(minor(entry.Device));
  }
  if (!entry.Source.empty() && entry.Source.front() == '/') {
    return "source:" + fs::path(entry.Source).lexically_normal().string();
  }
  return {};
}

// The device the table says is mounted: its device number, else the block device named as
// its source. False when the table names none that can be checked.
bool NamedDevice(const TMountEntry& entry, dev_t& device) {
  if (entry.HasDevice) {
    device = entry.Device;
    return true;
  }
  struct stat status {};
  if (entry.Source.empty() || entry.Source.front() != '/' ||
      stat(entry.Source.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) {
    return false;
  }
  device = status.st_rdev;
  return true;
}

// The mount folder itself, never where a link in its place leads.
bool MountFolderStatus(const std::string& mountPoint, struct stat& status) {
  return fstatat(AT_FDCWD, mountPoint.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(status.st_mode);
}

// The lowest letter outside the set, or 0 when all 26 are in it.
char FirstLetter(TLetterSet avoid) {
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    if ((avoid & LetterBit(drive)) == 0) return drive;
  }
  return 0;
}

// A regular file only: opening a FIFO or a device must not wait for a writer.
std::optional<std::string> ReadWhole(const std::string& path) {
  TFd file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  // The type is asked of the opened descriptor, not of the path, so it describes the very file
  // that is read.
  struct stat status {};
  if (!file.Valid() || fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  std::string text;
  if (!ReadToEnd(file.Get(), text)) return std::nullopt;
  return text;
}

// The account of the real user id comes before USER. The result is a copy, as getpwuid's storage
// may be overwritten by a later call.
std::string UserName() {
  const passwd* user = getpwuid(getuid());
  if (user != nullptr && user->pw_name != nullptr && *user->pw_name != '\0') return user->pw_name;
  const char* name = getenv("USER");
  return name != nullptr ? name : "";
}

}  // namespace

// Entries are narrowed in three passes: by folder, by a check of the mounted folder, and by
// identity so that a volume mounted twice counts once. Candidates point into entries, which must
// therefore stay unchanged during the call.
std::vector<TVolume> FindVolumes(const std::vector<TMountEntry>& entries,
                                 const TVolumeSources& sources) {
  struct TCandidate {
    const TMountEntry* Entry;
    std::string MountPoint, Name, Uuid, Device;
    dev_t FolderDevice = 0;
  };
  std::vector<TCandidate> candidates;
  for (const TMountEntry& entry : entries) {
    std::optional<std::string> name = NameUnderRoots(entry.MountPoint, sources.MediaRoots);
    if (!name) continue;
    std::string point = fs::path(entry.MountPoint).lexically_normal().string();
    // A later mount on the same folder hides the one before.
    std::erase_if(candidates, [&](const TCandidate& c) { return c.MountPoint == point; });
    candidates.push_back({&entry, point, *name, {}, {}, 0});
  }
  // The folder must be the mount the table names, not a link or a folder of another device.
  std::erase_if(candidates, [](TCandidate& candidate) {
    struct stat status {};
    dev_t named = 0;
    if (!MountFolderStatus(candidate.MountPoint, status)) return true;
    // An entry that names no checkable device passes here on its folder alone.
    if (NamedDevice(*candidate.Entry, named) && named != status.st_dev) return true;
    candidate.FolderDevice = status.st_dev;
    return false;
  });
  std::vector<TVolume> volumes;
  if (candidates.empty()) return volumes;
  std::vector<TUuidLink> links = ReadUuidLinks(sources.DiskByUuid);
  // These pointers stay good because candidates no longer grows or shrinks from here on.
  std::vector<const TCandidate*> kept;
  for (TCandidate& candidate : candidates) {
    candidate.Uuid = UuidOf(*candidate.Entry, links);
    candidate.Device = DeviceKey(*candidate.Entry);
    // Either match is enough. If 8:17 is mounted on both /media/ann/A and /media/ann/B, the second
    // has the same key and only A is kept.
    bool seen = std::any_of(kept.begin(), kept.end(), [&](const TCandidate* other) {
      return (!candidate.Uuid.empty() && other->Uuid == candidate.Uuid) ||
             (!candidate.Device.empty() && other->Device == candidate.Device);
    });
    if (seen) continue;
    kept.push_back(&candidate);
    // Folder names are unique only within one root, so two volumes without a UUID can share a
    // label identity; AssignLetters allows for that.
    std::string identity =
        candidate.Uuid.empty() ? "label:" + candidate.Name : "uuid:" + candidate.Uuid;
    volumes.push_back({std::move(identity), candidate.MountPoint, candidate.FolderDevice});
  }
  return volumes;
}

// After an unmount the bare folder belongs to the file system around it, so its device number no
// longer equals the one FindVolumes noted.
bool VolumeFolderStatus(const TVolume& volume, struct stat& status) {
  return MountFolderStatus(volume.MountPoint, status) && status.st_dev == volume.Device;
}

// Checks the device on the descriptor it returns, so a mount changed between check and use cannot
// put another folder in its place. The result is an invalid TFd on failure.
TFd OpenVolumeFolder(const TVolume& volume) {
  TFd folder(open(volume.MountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!folder.Valid() || fstat(folder.Get(), &status) != 0 || status.st_dev != volume.Device) {
    return TFd();
  }
  return folder;
}

// The line "e: uuid 1234-ABCD" gives the identity uuid:1234-ABCD the letter E. Lines of another
// form, the heading included, are passed over. The result has each letter and each identity at
// most once, the earlier line winning.
TLetterRecords ParseLetterRecords(std::string_view text) {
  TLetterRecords records;
  TLetterSet letters = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::vector<std::string_view> fields = SplitFields(text.substr(start, end - start));
    start = end + 1;
    if (fields.size() != 3 || fields[0].size() != 2 || fields[0][1] != ':') continue;
    char drive = fields[0][0];
    if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
    if (drive < 'A' || drive > 'Z' || (letters & LetterBit(drive)) != 0) continue;
    if (fields[1] != "uuid" && fields[1] != "label") continue;
    std::string identity = std::string(fields[1]) + ":" + UnescapeMountField(fields[2]);
    // The letter is marked as used only after the identity is accepted, so a repeated identity
    // does not keep its letter from a later line.
    if (!records.emplace(identity, drive).second) continue;
    letters |= LetterBit(drive);
  }
  return records;
}

std::string LetterRecordsText(const TLetterRecords& records) {
  std::vector<std::pair<char, std::string>> lines;
  for (const auto& [identity, drive] : records) {
    // Only the first colon divides kind from name, so a label may contain colons itself. Escaping
    // keeps a name with spaces one field for ParseLetterRecords.
    size_t colon = identity.find(':');
    if (colon == std::string::npos) continue;
    std::string line(1, static_cast<char>(drive - 'A' + 'a'));
    line += ": " + identity.substr(0, colon) + " " + EscapeMountField(identity.substr(colon + 1));
    lines.emplace_back(drive, std::move(line));
  }
  // The records are ordered by identity; this puts the lines in order of letter.
  std::sort(lines.begin(), lines.end());
  std::string text =
      "# The drive letters of removable volumes: letter, uuid or label, the volume's UUID or\n"
      "# the name of its mount folder (\\040 for a space).\n";
  for (const auto& [drive, line] : lines) text += line + "\n";
  return text;
}

// Gives each volume its recorded letter if that is free, else a letter no record claims, else one
// recorded only for absent volumes. The result runs parallel to volumes, with 0 where no letter is
// left, and records is updated in place.
std::vector<char> AssignLetters(const std::vector<TVolume>& volumes, TLetterRecords& records,
                                TLetterSet linked, TLetterSet local) {
  std::vector<char> letters(volumes.size(), 0);
  std::set<std::string> present;
  for (const TVolume& volume : volumes) present.insert(volume.Identity);
  std::set<std::string> met;
  TLetterSet given = 0;
  for (size_t i = 0; i < volumes.size(); ++i) {
    const std::string& identity = volumes[i].Identity;
    // Only the first volume of an identity may use or change its record; a second one gets a
    // letter for now, without being recorded.
    bool first = met.insert(identity).second;
    auto own = records.find(identity);
    TLetterSet ownBit = own != records.end() ? LetterBit(own->second) : 0;
    TLetterSet busy = linked | given | local;
    if (first && ownBit != 0 && (busy & ownBit) == 0) {
      letters[i] = own->second;
      given |= ownBit;
      continue;
    }
    // Worked out anew for each volume, since an earlier round may have changed the records.
    TLetterSet recorded = 0, recordedPresent = 0;
    for (const auto& [other, drive] : records) {
      recorded |= LetterBit(drive);
      if (present.count(other) != 0) recordedPresent |= LetterBit(drive);
    }
    // Kept off its letter only by this process's own drive, a volume keeps its record.
    bool keepsRecord = (local & ownBit) != 0 && ((linked | given) & ownBit) == 0;
    // Suppose A to C are linked and D is recorded for an absent volume: a new volume gets E. If E
    // to Z are busy too, the second try yields D.
    char drive = FirstLetter(busy | recorded);
    if (drive == 0) drive = FirstLetter(busy | recordedPresent);
    if (drive == 0) continue;
    letters[i] = drive;
    given |= LetterBit(drive);
    if (!first || keepsRecord) continue;
    // The former owner of the letter loses its record, which keeps one record to a letter.
    std::erase_if(records, [&](const auto& record) { return record.second == drive; });
    records[identity] = drive;
  }
  return letters;
}

// A field the caller has set wins over the environment, and the environment over the fallback.
void CompleteVolumeSources(TVolumeSources& sources) {
  auto fromEnvironment = [](std::string& field, const char* variable, const char* fallback) {
    if (!field.empty()) return;
    const char* value = getenv(variable);
    field = value != nullptr && *value != '\0' ? value : fallback;
  };
  fromEnvironment(sources.MountTable, "KOPLMATE_MOUNT_TABLE", "/proc/self/mountinfo");
  fromEnvironment(sources.DiskByUuid, "KOPLMATE_DISK_BY_UUID", "/dev/disk/by-uuid");
  if (!sources.MediaRoots.empty()) return;
  const char* roots = getenv("KOPLMATE_MEDIA_ROOTS");
  // A list that is set replaces the default roots even if no entry is usable. Relative entries are
  // dropped: /mnt/a:b:/mnt/c gives /mnt/a and /mnt/c.
  if (roots != nullptr && *roots != '\0') {
    std::string_view list = roots;
    while (!list.empty()) {
      size_t colon = list.find(':');
      std::string_view root = list.substr(0, colon);
      if (!root.empty() && root.front() == '/') sources.MediaRoots.emplace_back(root);
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
    return;
  }
  std::string user = UserName();
  // A slash in the name would make the roots point at some other folder. Without roots, no volume
  // is found.
  if (user.empty() || user.find('/') != std::string::npos) return;
  sources.MediaRoots = {"/media/" + user, "/run/media/" + user};
}

TVolumeTable::TVolumeTable(TVolumeSources sources, std::string prefix)
    : Sources(std::move(sources)), PrefixPath(std::move(prefix)) {}

// False means that a watched table has not changed and text was not filled. A table that cannot be
// opened or read whole gives true with empty text, which counts as no mounts.
bool TVolumeTable::ReadTable(std::string& text) {
  if (!Table.Valid()) {
    Table = TFd(open(Sources.MountTable.c_str(), O_RDONLY | O_CLOEXEC));
    if (!Table.Valid()) {
      text.clear();
      return true;
    }
    struct statfs info {};
    Watched = fstatfs(Table.Get(), &info) == 0 && info.f_type == ProcFileSystem;
  } else if (Watched) {
    // The kernel's tables tell of a mount or unmount as a priority event.
    pollfd watch{Table.Get(), POLLPRI, 0};
    // The zero timeout makes this a mere question, so a look-up of a drive never waits for a
    // mount.
    if (poll(&watch, 1, 0) <= 0 || (watch.revents & (POLLPRI | POLLERR)) == 0) return false;
  }
  text.clear();
  // The descriptor stays open between calls and the last read left it at the end, hence the return
  // to the start.
  const bool complete = lseek(Table.Get(), 0, SEEK_SET) == 0 && ReadToEnd(Table.Get(), text);
  // Any other file is opened afresh each time, so that one replaced by a rename is seen.
  if (!Watched || !complete) Table = TFd();
  if (!complete) text.clear();
  return true;
}

void TVolumeTable::Refresh(const TLinkedDrives& linked, char local) {
  TLetterSet localBit = local != 0 ? LetterBit(local) : 0;
  std::string text;
  const bool read = ReadTable(text);
  // The kernel's table tells of every mount and unmount, also of a volume mounted again
  // on its folder, whose lines may read as before.
  if (read && Read && (Watched || text != TableText)) ++Changes;
  // Read lets the first table through even when it is empty and so equals the initial TableText.
  if (read && (!Read || text != TableText)) {
    TableText = std::move(text);
    Read = true;
    std::vector<TVolume> found = FindVolumes(ParseMountTable(TableText), Sources);
    // Mounts elsewhere change the table but not this list, and then the letters need no new
    // assignment.
    if (found != Volumes) {
      Volumes = std::move(found);
      Assigned = false;
    }
  }
  if (Assigned && linked == LastLinked && localBit == LastLocal) return;
  AssignAndRecord(linked, localBit);
}

void TVolumeTable::AssignAndRecord(const TLinkedDrives& linked, TLetterSet local) {
  // The lock on the prefix folder goes with the descriptor.
  TFd lock(open(PrefixPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Holding the lock from reading the records to replacing them keeps processes that share the
  // prefix from undoing each other's changes. A signal only restarts the wait.
  if (lock.Valid()) {
    while (flock(lock.Get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  // A volume whose mount folder is already the target of a linked drive needs no second letter.
  std::vector<TVolume> unlinked;
  for (const TVolume& volume : Volumes) {
    const std::vector<std::string>& targets = linked.Targets;
    if (std::find(targets.begin(), targets.end(), volume.MountPoint) == targets.end()) {
      unlinked.push_back(volume);
    }
  }
  std::optional<std::string> text = ReadWhole(PrefixPath + "/" + RecordFileName);
  TLetterRecords records = ParseLetterRecords(text.value_or(""));
  TLetterRecords before = records;
  std::vector<char> letters = AssignLetters(unlinked, records, linked.Letters, local);
  if (records != before) {
    ReplaceFileDurably(PrefixPath + "/" + RecordFileName, LetterRecordsText(records));
  }
  // Holders is rebuilt from nothing, so a letter whose volume has gone or moved does not keep it.
  for (TVolume& holder : Holders) holder = TVolume{};
  for (size_t i = 0; i < unlinked.size(); ++i) {
    if (letters[i] != 0) Holders[letters[i] - 'A'] = unlinked[i];
  }
  // Covers absent volumes too, so that Reserved can keep their letters from other uses.
  RecordedLetters = 0;
  for (const auto& [identity, drive] : records) RecordedLetters |= LetterBit(drive);
  LastLinked = linked;
  LastLocal = local;
  Assigned = true;
}

// The pointer leads into Holders, whose contents a later call may replace, so copy what must last
// longer. Lower-case letters give null.
const TVolume* TVolumeTable::VolumeOf(char drive, const TLinkedDrives& linked, char local) {
  if (drive < 'A' || drive > 'Z') return nullptr;
  Refresh(linked, local);
  const TVolume& holder = Holders[drive - 'A'];
  return holder.MountPoint.empty() ? nullptr : &holder;
}

TLetterSet TVolumeTable::Reserved(const TLinkedDrives& linked, char local) {
  Refresh(linked, local);
  // Records alone are not enough: a volume with a repeated identity, or one displaced by the local
  // drive, holds a letter that no record shows.
  TLetterSet reserved = RecordedLetters;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    if (!Holders[drive - 'A'].MountPoint.empty()) reserved |= LetterBit(drive);
  }
  return reserved;
}
