// Removable volumes as drive letters: the mount table read, the volumes mounted under the
// media roots found, and the letter each one keeps, recorded in the prefix.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/hostdir.h"
#include "kernel/hostfiles.h"

// One line of a mount table.
struct TMountEntry {
  std::string Source;      // the device, or whatever the table names as the source
  std::string MountPoint;  // with its escapes undone
  dev_t Device = 0;        // the file system's device number, where the table gives it
  bool HasDevice = false;
};

// The fields of a line, separated by blanks and tabs.
std::vector<std::string_view> SplitFields(std::string_view line);

// Undoes the octal escapes the kernel writes in mount tables (\040 space, \011 tab,
// \012 newline, \134 backslash); a backslash without three octal digits stays as it is.
std::string UnescapeMountField(std::string_view field);
// Escapes space, tab, newline and backslash the same way, so the text is one field.
std::string EscapeMountField(std::string_view text);

// The entries of a table in the form of /proc/self/mountinfo or of /proc/self/mounts
// (each line may be of either), in table order. Lines of neither form, and entries whose
// mount point holds a NUL, are left out.
std::vector<TMountEntry> ParseMountTable(std::string_view text);

// A volume mounted where desktops mount removable media.
struct TVolume {
  std::string Identity;  // "uuid:" and the file-system UUID, else "label:" and the name
  std::string MountPoint;
  dev_t Device = 0;  // the device the mount folder was found on

  bool operator==(const TVolume&) const = default;
};

// The volumes mounted directly under one of the media roots (a folder NAME in a root),
// in table order. A mount hidden by a later one on the same point is left out, and so is
// every further mount of a volume already found (same UUID, device number or device).
// The UUID is the name of the link in the by-uuid folder that leads to the mount's device;
// without one the identity is the mount folder's name. A mount folder that is a symbolic
// link or no folder is passed over, and so is one on another device than the table names
// (its device number, or the block device that is its source).
std::vector<TVolume> FindVolumes(const std::vector<TMountEntry>& entries,
                                 const TVolumeSources& sources);

// The volume's mount folder, opened for reading without following a link, and its status;
// invalid when it is no longer a folder on the device it was found on.
TFd OpenVolumeFolder(const TVolume& volume);
bool VolumeFolderStatus(const TVolume& volume, struct stat& status);

// The recorded letters ('A' to 'Z') by identity, from the text of the record file. A line
// that is not "x: uuid VALUE" or "x: label VALUE", and a letter or identity met before,
// are left out.
using TLetterRecords = std::map<std::string, char>;
TLetterRecords ParseLetterRecords(std::string_view text);
std::string LetterRecordsText(const TLetterRecords& records);

// Letters as bits, A in bit 0.
using TLetterSet = uint32_t;
constexpr TLetterSet LetterBit(char drive) { return TLetterSet{1} << (drive - 'A'); }

// The letters linked by hand in dosdevices and where the links lead (absolute, made
// plain without touching the disk).
struct TLinkedDrives {
  TLetterSet Letters = 0;
  std::vector<std::string> Targets;

  bool operator==(const TLinkedDrives&) const = default;
};

// Gives each volume its letter ('A' to 'Z', 0 when every letter is taken). A volume keeps
// its recorded letter unless it is linked or the same identity came earlier in the list;
// otherwise it gets the first letter from A that is neither linked, given, local nor
// recorded for another volume (when there is none, the record of a volume that is away
// gives way), and that letter is recorded. The local letter is this process's own: a
// volume recorded there gets another letter for now and keeps its record; so does the
// second volume of one identity.
std::vector<char> AssignLetters(const std::vector<TVolume>& volumes, TLetterRecords& records,
                                TLetterSet linked, TLetterSet local);

// Fills the empty fields from the environment, else with the defaults (see TVolumeSources).
void CompleteVolumeSources(TVolumeSources& sources);

// The volumes of this machine and their letters, read afresh when the mount table or the
// links changed. The table is watched for changes when it is the kernel's own (poll); any
// other file is read again at every call. A volume whose mount folder a link leads to is
// the user's drive already and gets no letter of its own.
class TVolumeTable {
 public:
  TVolumeTable(TVolumeSources sources, std::string prefix);

  // The volume that has the letter now; nullptr when none has it. local: this process's
  // own letter, or 0.
  const TVolume* VolumeOf(char drive, const TLinkedDrives& linked, char local);
  // Letters recorded for volumes, mounted or not, and letters volumes have now.
  TLetterSet Reserved(const TLinkedDrives& linked, char local);
  // How often the mount table was seen to change since it was first read: every mount
  // and unmount the kernel's table tells of, and every change of another file's text. A
  // volume mounted again may have been changed elsewhere, and FUSE numbers its folders
  // anew at each mount, so what was read of it before says nothing.
  uint64_t TableChanges() const { return Changes; }

 private:
  void Refresh(const TLinkedDrives& linked, char local);
  bool ReadTable(std::string& text);
  // Reads the records, assigns and writes them back when they changed, under a lock on
  // the prefix so that two processes never interleave.
  void AssignAndRecord(const TLinkedDrives& linked, TLetterSet local);

  TVolumeSources Sources;
  std::string PrefixPath;  // where the records are kept, in the file "volumes"
  TFd Table;
  bool Watched = false;  // the table is the kernel's: poll tells of a change
  bool Read = false;
  uint64_t Changes = 0;
  std::string TableText;
  std::vector<TVolume> Volumes;
  TLinkedDrives LastLinked;
  TLetterSet LastLocal = 0;
  bool Assigned = false;
  TVolume Holders[26];
  TLetterSet RecordedLetters = 0;
};
