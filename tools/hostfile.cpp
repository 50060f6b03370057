// Host files for the command-line tools.
#include "hostfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

// Reads a regular file and writes another through a temporary file that takes the destination's
// name at the end. Callers check IsOpen first, then pass data through Write or CopyFrom, and
// finish with Commit. Fd and TempPath record what is left to clean up, so the destructors close
// and remove just that. A failing call leaves its message in Error.
THostInput::THostInput(const std::string& path) {
  Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) {
    Error = std::strerror(errno);
    return;
  }
  if (::fstat(Fd, &Stat) != 0 || !S_ISREG(Stat.st_mode)) {
    Error = S_ISREG(Stat.st_mode) ? std::strerror(errno) : "not a regular file";
    ::close(Fd);
    Fd = -1;
  }
}

THostInput::~THostInput() {
  if (Fd >= 0) ::close(Fd);
}

ptrdiff_t THostInput::Read(void* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(Fd, static_cast<char*>(buffer) + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error = std::strerror(errno);
      return -1;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  return ptrdiff_t(got);
}

TAtomicOutput::TAtomicOutput(const std::string& path) : Path(path) {
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The same directory keeps the rename within one file system: out/a.txt is written as
  // out/.a.txt.XXXXXX, with the X's replaced by mkostemp.
  TempPath = dir + "." + name + ".XXXXXX";
  std::vector<char> buffer(TempPath.begin(), TempPath.end());
  buffer.push_back('\0');
  Fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (Fd < 0) {
    Error = std::strerror(errno);
    TempPath.clear();
    return;
  }
  TempPath = buffer.data();
}

TAtomicOutput::~TAtomicOutput() {
  if (Fd >= 0) ::close(Fd);
  if (!TempPath.empty()) ::unlink(TempPath.c_str());
}

void TAtomicOutput::Fail(const char* what) {
  Error = std::string(what) + ": " + std::strerror(errno);
}

bool TAtomicOutput::Write(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(Fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail("write");
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool TAtomicOutput::CopyFrom(THostInput& input) {
  for (;;) {
    // Null offsets make the kernel use and advance both file positions, so the loop below can
    // carry on from wherever this one stops.
    ssize_t n = ::copy_file_range(input.Descriptor(), nullptr, Fd, nullptr, size_t(1) << 30, 0);
    if (n > 0) continue;
    if (n == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
    Fail("copy");
    return false;
  }
  std::vector<char> buffer(size_t(1) << 18);
  for (;;) {
    ptrdiff_t n = input.Read(buffer.data(), buffer.size());
    if (n < 0) {
      Error = "read: " + input.Error;
      return false;
    }
    if (n == 0) return true;
    if (!Write(buffer.data(), size_t(n))) return false;
  }
}

bool TAtomicOutput::Commit(const struct stat& source) {
  if (::fchmod(Fd, source.st_mode & 0777) != 0) {
    Fail("chmod");
    return false;
  }
  // Set after the last write, which would otherwise change the modification time again.
  struct timespec times[2] = {source.st_atim, source.st_mtim};
  if (::futimens(Fd, times) != 0) {
    Fail("set time");
    return false;
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(Fd) != 0) {
    Fail("sync");
    return false;
  }
  if (::close(Fd) != 0) {
    // Linux releases the descriptor even when close fails, so the destructor must not close it
    // again.
    Fd = -1;
    Fail("close");
    return false;
  }
  Fd = -1;
  if (::rename(TempPath.c_str(), Path.c_str()) != 0) {
    Fail("rename");
    return false;
  }
  // The temporary name is gone now; clearing it keeps the destructor from unlinking it.
  TempPath.clear();
  return true;
}
