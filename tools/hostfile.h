// Host files for the command-line tools: a source to read and an output that appears
// under its name only when it is complete.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

// An open regular file. Failures put a message in Error.
class THostInput {
 public:
  explicit THostInput(const std::string& path);
  ~THostInput();
  THostInput(const THostInput&) = delete;
  THostInput& operator=(const THostInput&) = delete;

  bool IsOpen() const { return Fd >= 0; }
  uint64_t Size() const { return uint64_t(Stat.st_size); }
  const struct stat& Status() const { return Stat; }
  // Up to size bytes, fewer only at the end; -1 on a read error.
  ptrdiff_t Read(void* buffer, size_t size);
  int Descriptor() const { return Fd; }
  std::string Error;

 private:
  int Fd = -1;
  struct stat Stat = {};
};

// Written to a temporary file beside the destination; Commit gives it the source's
// permission bits and last-write time and renames it into place. Destroyed without a
// Commit, the temporary file is removed and the destination keeps what it held.
class TAtomicOutput {
 public:
  explicit TAtomicOutput(const std::string& path);
  ~TAtomicOutput();
  TAtomicOutput(const TAtomicOutput&) = delete;
  TAtomicOutput& operator=(const TAtomicOutput&) = delete;

  bool IsOpen() const { return Fd >= 0; }
  bool Write(const void* data, size_t size);
  // Copies the rest of input at the kernel's speed where it can.
  bool CopyFrom(THostInput& input);
  bool Commit(const struct stat& source);
  std::string Error;

 private:
  void Fail(const char* what);

  std::string Path;
  std::string TempPath;
  int Fd = -1;
};
