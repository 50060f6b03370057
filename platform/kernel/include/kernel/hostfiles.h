// Construction of the host kernel: the DOS view of this machine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kernel/fileservices.h"

// Where removable volumes are found. Empty fields take the defaults named.
struct TVolumeSources {
  // $KOPLMATE_MOUNT_TABLE, else /proc/self/mountinfo; a table that cannot be read holds
  // no volume.
  std::string MountTable;
  // $KOPLMATE_DISK_BY_UUID, else /dev/disk/by-uuid.
  std::string DiskByUuid;
  // $KOPLMATE_MEDIA_ROOTS (absolute folders separated by ':'), else /media/USER and
  // /run/media/USER for the user the process runs as.
  std::vector<std::string> MediaRoots;
};

// Where the host kernel finds its world. Empty fields take the defaults named.
struct THostSetup {
  // $KOPLMATE_PREFIX, else ${XDG_DATA_HOME:-$HOME/.local/share}/koplmate.
  std::string Prefix;
  // The directory that becomes the current drive and directory; the process's working
  // directory.
  std::string InitialDirectory;
  // The directory drive H: is linked to on the first start; $HOME.
  std::string HomeDirectory;
  // Where the instance locks live; $XDG_RUNTIME_DIR, else /tmp/koplmate-<uid>.
  std::string RuntimeDirectory;
  // The mount table, the by-uuid folder and the media roots.
  TVolumeSources Volumes;
};

// The setup with every empty field filled from the environment.
THostSetup CompleteHostSetup(THostSetup setup);

// The host kernel: the four interfaces over one DOS view of this machine, as one object.
// It adds no call of its own.
class THostKernel : public TFiles, public TDirectories, public TDrives, public TPrograms {};

// A host kernel over the setup's prefix, made on first use where missing. Never fails:
// when the prefix cannot be made, operations on its drives fail with InvalidDrive.
std::unique_ptr<THostKernel> CreateHostKernel(const THostSetup& setup);

// Drops the host kernel Kernel() made on first use, so that the next use makes it afresh
// from the environment (tests change KOPLMATE_PREFIX).
void ResetHostKernel();
