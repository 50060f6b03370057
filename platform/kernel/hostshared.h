// What the families of the host file services share: limits, entry kinds, writes, renames, FUSE.
#pragma once

#include <sys/types.h>
#include <sys/vfs.h>

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>

#include "platform/kernel/dosview.h"
#include "platform/kernel/hostservices.h"
#include "kernel/fileservices.h"

constexpr size_t MaxOpenFiles = 250;
// Where settings files named without a path are.
constexpr const char* WindowsDirectory = "C:\\WINDOWS";
constexpr const char* TempPrefix = ".~koplmate-";

bool IsRegular(const TDosTarget& target);

bool IsDirectory(const TDosTarget& target);

TDosError WriteAll(int fd, const char* data, size_t count, size_t& done);

// The no-replace flag where the file system has it; else a hard link, which cannot
// replace either, and the removal of the old name; else (FAT has neither) a check
// just before a plain rename.
TDosError RenameNoReplace(int fromDir, const char* from, int toDir, const char* to);

// The kind of file system of a FUSE daemon: a flush of the whole file system (syncfs)
// never reaches the daemon, so its files and folders are synced one by one.
constexpr decltype(statfs::f_type) FuseSuperMagic = 0x65735546;

// The process's id, which names its temporaries, asked of the host once; a child made by
// fork asks again.
pid_t TemporaryOwnerPid();

// Some FUSE drivers (fusefat) give a renamed file the time of its rename: the time it is
// to have is put back, as a rename keeps it everywhere else.
void KeepTimeThroughRename(int dir, const std::string& name, const timespec& modified);

// The whole text of a settings file, read through the kernel in force; none when it cannot
// be opened or read.
std::optional<std::string> ReadSettingsFile(const char* file);

template <typename TLookUp>
TDosError THostFileServices::LookUpSeeingHeld(TDosTarget& target, TLookUp lookUp) {
  TDosError error = lookUp();
  if (error || !NamesHeldFile(target)) return error;
  PutHeldInPlace(target.Drive);
  return lookUp();
}
