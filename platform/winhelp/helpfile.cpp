// Help file look-up through the file services, and in the running program's host directory.
#include "helpfile.h"

#include <QDir>
#include <QFileInfo>

#include "kernel/fileservices.h"

namespace {

// Turns a help file's name into a host path, with an empty string as the answer of a step that
// finds nothing. A name containing a backslash, slash or colon is looked up as a DOS path and
// nowhere else. A plain name goes through the search places until one gives a path. DOS paths are
// translated by the file services, while the program's directory is read directly on the host.
bool IsPlainName(const std::string& name) {
  return name.find_first_of("\\/:") == std::string::npos;
}

std::string HostPathOf(const std::string& dosPath) {
  if (dosPath.empty())
    return {};
  uint16_t attr = 0;
  // A directory of that name counts as no file.
  if (GetFAttr(dosPath.c_str(), attr) != DosError::None || (attr & faDirectory))
    return {};
  std::string hostPath;
  if (Kernel().Directories().HostPath(dosPath.c_str(), hostPath) != DosError::None) return {};
  return hostPath;
}

bool SameName(const QString& a, const QString& b) {
  if (a.size() != b.size())
    return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    // Only ASCII letters are folded: "KOPLMA41.HLP" equals "koplma41.hlp", but accented letters
    // must match exactly.
    const QChar x = a[i].unicode() < 128 ? a[i].toLower() : a[i];
    const QChar y = b[i].unicode() < 128 ? b[i].toLower() : b[i];
    if (x != y)
      return false;
  }
  return true;
}

// The program's directory is a host directory that need not be on any DOS drive.
std::string InProgramDirectory(const std::string& name) {
  // The link leads to the running executable; resolving it gives the real directory, whatever the
  // current one is.
  const QString programDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
  if (programDir.isEmpty())
    return {};
  const QDir dir(programDir);
  const QString wanted = QString::fromLatin1(name.c_str());
  // An exact match wins over names that differ only in case, which a host directory can hold side
  // by side.
  if (QFileInfo(dir.filePath(wanted)).isFile())
    return dir.filePath(wanted).toStdString();
  for (const QString& entry : dir.entryList(QDir::Files)) {
    if (SameName(entry, wanted))
      return dir.filePath(entry).toStdString();
  }
  return {};
}

std::string InWindowsDirectory(const std::string& name) {
  char windows[MaxPathLength + 1] = {};
  if (GetWindowsDirectory(windows, sizeof windows) == 0)
    return {};
  return HostPathOf(FileSearch(name.c_str(), windows));
}

}  // namespace

std::string FindHelpFile(const std::string& name) {
  if (name.empty())
    return {};
  if (!IsPlainName(name))
    return HostPathOf(name);
  std::string found = HostPathOf(FileSearch(name.c_str(), ""));
  if (found.empty())
    found = InProgramDirectory(name);
  if (found.empty())
    found = InWindowsDirectory(name);
  return found;
}
