// Drive letters on host directories: the prefix, its dosdevices links, removable volumes,
// the drive mapped for this process only, and the current drive and directories.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "kernel/hostdir.h"
#include "kernel/hostfiles.h"
#include "volumes.h"

// A letter is, in this order: the drive mapped for this process, a link in dosdevices
// (the user's own, never changed, even when it leads nowhere), or the letter of a removable
// volume mounted under the media roots (see TVolumeTable).
class TDriveTable {
 public:
  // Creates what is missing of the prefix: drive_c with WINDOWS and WINDOWS\SYSTEM, and
  // on the first start dosdevices with c: and h: (h: only when home is given). Volumes
  // are found through the sources given; without a prefix they get no letters.
  TDriveTable(std::string prefix, const std::string& home, TVolumeSources volumes = {});

  const std::string& Prefix() const { return PrefixPath; }

  // The root of a drive ('A' to 'Z'), opened for reading; invalid when not mapped. The
  // links and the mount table are read at every call, so a drive linked or a volume
  // mounted while the program runs is seen, and one that went is unmapped.
  TFd OpenRoot(char drive) const;
  // Where host calls reach the drive's root: a directory descriptor and a path relative
  // to it that follows the drive's link, and the root's status. False for a letter that
  // is not mapped or whose root cannot be reached.
  bool RootBase(char drive, int& baseFd, std::string& basePath, struct stat& status) const;
  // The status of the dosdevices folder, which changes whenever a link is made, replaced
  // or removed; false when there is none.
  bool DevicesStatus(struct stat& status) const;
  // The host directory the drive stands for, without symbolic links; empty when unmapped.
  std::string RootHostPath(char drive) const;
  // Upper-case letters of the mapped drives, alphabetical.
  std::string MappedDrives() const;
  bool IsLinked(char drive) const;
  // Neither linked nor held or recorded for a removable volume: a letter the process may
  // map for itself.
  bool IsFree(char drive) const;

  // Changes of the mount table seen so far (TVolumeTable::TableChanges).
  uint64_t MountChanges() const { return Volumes.TableChanges(); }

  // Maps a drive to a host directory for this process only (no link is made).
  void MapLocal(char drive, std::string hostDir);

  char CurrentDrive() const { return Current; }
  void SetCurrentDrive(char drive) { Current = drive; }
  // A drive's current directory belongs to what the letter stands for when it is set:
  // once another volume or a link has the letter, it is the root (and the old one again
  // when its volume comes back).
  const std::vector<std::string>& CurrentDirectory(char drive) const;
  void SetCurrentDirectory(char drive, std::vector<std::string> components);

 private:
  std::string LinkPath(char drive) const;
  // The letters with an entry in dosdevices, and where those that are links lead.
  TLinkedDrives Links() const;
  // The volume that has a letter with no link and no local mapping; nullptr for none.
  const TVolume* VolumeOf(char drive) const;
  // The same for a letter whose look-up through dosdevices found nothing; nullptr when
  // dosdevices holds its entry after all (a link of the user's that leads nowhere keeps
  // its letter).
  const TVolume* VolumeWithoutLink(char drive) const;
  // What the letter stands for now: "local", "link", the volume's identity, or "".
  std::string Holder(char drive) const;

  std::string PrefixPath;
  TFd Devices;  // the dosdevices folder, where every lookup of a link starts
  char LocalDrive = 0;
  std::string LocalRoot;
  char Current = 'C';
  mutable TVolumeTable Volumes;
  std::vector<std::string> CurrentDirs[26];
  std::string CurrentHolders[26];
};
