// Drive letters on host directories: the prefix, its dosdevices links, the drive mapped
// for this process only, and the current drive and directories.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/hostdir.h"

class TDriveTable {
 public:
  // Creates what is missing of the prefix: drive_c with WINDOWS and WINDOWS\SYSTEM, and
  // on the first start dosdevices with c: and h: (h: only when home is given).
  TDriveTable(std::string prefix, const std::string& home);

  const std::string& Prefix() const { return PrefixPath; }

  // The root of a drive ('A' to 'Z'), opened for reading; invalid when not mapped. The
  // links are read at every call, so a drive mapped while the program runs is seen.
  TFd OpenRoot(char drive) const;
  // Where host calls reach the drive's root: a directory descriptor and a path relative
  // to it that follows the drive's link. False for a letter that cannot be mapped.
  bool RootBase(char drive, int& baseFd, std::string& basePath) const;
  // The host directory the drive stands for, without symbolic links; empty when unmapped.
  std::string RootHostPath(char drive) const;
  // Upper-case letters of the mapped drives, alphabetical.
  std::string MappedDrives() const;
  bool IsLinked(char drive) const;

  // Maps a drive to a host directory for this process only (no link is made).
  void MapLocal(char drive, std::string hostDir);

  char CurrentDrive() const { return Current; }
  void SetCurrentDrive(char drive) { Current = drive; }
  const std::vector<std::string>& CurrentDirectory(char drive) const;
  void SetCurrentDirectory(char drive, std::vector<std::string> components);

 private:
  std::string LinkPath(char drive) const;

  std::string PrefixPath;
  TFd Devices;  // the dosdevices folder, where every lookup of a link starts
  char LocalDrive = 0;
  std::string LocalRoot;
  char Current = 'C';
  std::vector<std::string> CurrentDirs[26];
};
