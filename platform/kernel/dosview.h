// The DOS view of the host: DOS paths resolved, component by component, onto host entries.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/dospath.h"
#include "drives.h"
#include "kernel/hostdir.h"

// A DOS path resolved onto the host.
struct TDosTarget {
  char Drive = 0;
  // DOS names, in the letter case of the host entry where it exists, else as given.
  std::vector<std::string> Components;
  // Host names of the same steps: an existing entry's own, the UTF-8 form of a missing
  // last one (the name it gets when it is made).
  std::vector<std::string> HostComponents;
  TFd Dir;           // the directory that holds the entry; the drive root for a root
  // Instead of Dir, after ResolveForFile that was let use a held folder's descriptor: it
  // stays open only until the view's next look-up.
  int LentDir = -1;
  // Status holds only the kind of the entry, a regular file, as the folder's listing
  // gave it: for ResolveForFile asked to read a file, which its open then looks at.
  bool KindOnly = false;
  std::string Name;  // host name of the entry, the last of HostComponents; empty for a root
  bool Exists = false;
  struct stat Status {};
  // Of the directory that holds the entry, as the entry was looked up (by Inspect too).
  struct stat DirStatus {};

  bool IsRoot() const { return Components.empty(); }
  int DirFd() const { return Dir.Valid() ? Dir.Get() : LentDir; }
  std::string DosPath() const { return DosPathText(Drive, Components); }
};

// Attribute bits of a host entry: directory, read-only when the owner may not write,
// hidden for dot names, system for anything but a regular file or directory, archive
// for regular files.
uint16_t DosAttributes(const struct stat& status, std::string_view name);
bool IsReadOnly(const struct stat& status);

class TDosView {
 public:
  explicit TDosView(TDriveTable& drives) : Drives(drives) {}

  // The drive and components a path text names, from the drive's current directory when
  // it is relative. PathNotFound for a bad or too long path, InvalidDrive for an unmapped
  // drive letter.
  TDosError Normalize(const char* text, PathKind kind, char& drive,
                      std::vector<std::string>& components) const;

  // Resolves every component but the last to a host directory (PathNotFound when one is
  // missing or not a directory; symbolic links are never followed), and looks up the
  // last one. AccessDenied when a name is ambiguous.
  TDosError Resolve(const char* text, TDosTarget& target);
  TDosError Resolve(char drive, const std::vector<std::string>& components, TDosTarget& target);

  // As Resolve, for a file about to be opened or made. The folder that holds it may be one
  // held open from such a look-up a moment ago (at most HeldFolderLifetime), so that the
  // files of one folder do not each walk the path from the drive root again; the folder's
  // own listing is looked at as Resolve does.
  // With lend, a held folder's own descriptor is lent to target (LentDir), for a caller
  // that is done with the folder before it looks anything else up.
  // With reading, an entry the listing gives as a regular file is not looked at before
  // its open (KindOnly).
  TDosError ResolveForFile(const char* text, TDosTarget& target, bool lend = false,
                           bool reading = false);
  // Lets go of the held folders. Called when this process renames or removes a directory,
  // flushes a drive or waits for its user, so that a held folder never keeps a volume
  // from being unmounted.
  void ReleaseHeldFolders() { Held.clear(); }

  // Looks up the entry as Resolve does, with the same results, but without descriptors:
  // each component is checked (lstat) not to be a symbolic link before the next is looked
  // up. For queries only; target.Dir stays invalid. Whatever opens or changes an entry
  // uses Resolve, whose descriptors never pass through a symbolic link.
  TDosError Inspect(const char* text, TDosTarget& target);
  TDosError Inspect(char drive, const std::vector<std::string>& components, TDosTarget& target);

  // Opens the directory the components name (the root for none), and gives its DOS
  // names in the host entries' letter case. PathNotFound when it is missing, not a
  // directory or a symbolic link.
  TDosError OpenDirectory(char drive, const std::vector<std::string>& components, TFd& dir,
                          std::vector<std::string>& dosComponents);

  TDirCache& Cache() { return DirCache; }
  TDriveTable& DriveTable() { return Drives; }

 private:
  struct THeldFolder {
    char Drive = 0;
    std::vector<std::string> Asked;  // the folder's components as a caller gave them
    std::vector<std::string> DosComponents, HostComponents;
    TFd Dir;
    // The drive's root and each folder on the way down to Dir, and their status when the
    // path was looked up; with the dosdevices folder's, the folder is used only while
    // none of them shows a change.
    std::vector<TFd> Way;
    std::vector<struct stat> WayStatus;
    bool Devices = false;
    struct stat DevicesStatus {};
    std::chrono::steady_clock::time_point Since;
  };
  // And never longer than the listing cache trusts a listing that its own changes kept
  // current, for the changes that fall in the clock tick of an earlier one.
  static constexpr std::chrono::milliseconds HeldFolderLifetime{50};
  static constexpr size_t MaxHeldFolders = 2;

  // Forgets the listings and held folders once the mount table changed: called after a
  // drive's root is opened, before anything is looked up on it.
  void NoteMounts();
  // Looks up the last component in the open directory that holds it.
  TDosError FindLast(const std::string& name, TFd dir, TDosTarget& target);
  TDosError FindLastIn(const std::string& name, int dirFd, TDosTarget& target,
                       bool reading = false);
  // The held folder of those components, copied into target (its descriptor lent with
  // lend); false when none may be used.
  bool TakeHeldFolder(char drive, const std::vector<std::string>& components, TDosTarget& target,
                      bool lend);
  bool StillAsHeld(const THeldFolder& held) const;
  void HoldFolder(const std::vector<std::string>& components, const TDosTarget& target);
  // Opens the way from the drive's root down to the folder that holds the target, each
  // step through a cached listing that gives the host name the look-up took; false when
  // any step differs from it or the folder reached is another one.
  bool OpenWay(const std::vector<std::string>& components, const TDosTarget& target,
               THeldFolder& held);

  bool OpenThroughCache(const std::vector<std::string>& components, TFd& dir,
                        std::vector<std::string>& dosComponents,
                        std::vector<std::string>& hostComponents);
  // The listing of the directory at path (relative to base) whose status is given.
  const TDirListing* ListingAt(int base, const std::string& path, const struct stat& status,
                               bool followLast);

  TDriveTable& Drives;
  TDirCache DirCache;
  std::vector<THeldFolder> Held;  // the newest last
  uint64_t MountChangesSeen = 0;
};

// The DOS error for an errno of a failed host call that changes a drive.
TDosError WriteError(int error);
// The DOS error for an errno of a failed host call that reads.
TDosError ReadError(int error);
