// The power-cut file system mounted for one test: started over a copy of a host folder,
// stopped (and unmounted) when the object goes, whatever the test did.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Why the file system cannot be had here ("" when it can): not root, or no /dev/fuse.
std::string PowerCutUnavailable();

// One write point of a run: its number, the request, the path, and the snapshot folder
// that holds the durable state after it.
struct TWritePoint {
  long Number = 0;
  std::string Request, Path;
  long Snapshot = 0;
};

class TPowerCutMount {
 public:
  TPowerCutMount() = default;
  ~TPowerCutMount();
  TPowerCutMount(const TPowerCutMount&) = delete;
  TPowerCutMount& operator=(const TPowerCutMount&) = delete;

  // Serves the content of source at mountPoint (an empty folder); with snapshots (an
  // empty folder), writes the durable state there after each write point. False, with
  // the reason in Error(), when it did not come up.
  bool Start(const std::string& source, const std::string& mountPoint,
             const std::string& snapshots = {});
  // Unmounts and waits for the daemon. False when it did not end cleanly.
  bool Stop();
  bool Mounted() const { return Daemon > 0; }
  const std::string& Error() const { return Why; }

  // After Stop: the write points in order, the number of snapshot folders, the folder of
  // one snapshot, and the flush requests the daemon was given ("fsync", ...).
  std::vector<TWritePoint> WritePoints() const;
  long SnapshotCount() const;
  std::string SnapshotDir(long snapshot) const;
  std::vector<std::string> FlushRequests() const;

 private:
  std::string MountPoint, Snapshots, Why;
  pid_t Daemon = -1;
};
