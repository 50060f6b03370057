// CreateDirectoryPath: the component table, the search for the deepest existing directory,
// and the creation of the rest, one level at a time.
#include "kernel/dirpath.h"

#include <cstring>
#include <string>

#include "kernel/fileservices.h"

int16_t DirCreateOK = 1;

namespace {

constexpr size_t WorkingPathLength = 80;
constexpr size_t ComponentLength = 12;
constexpr int ComponentSlots = 10;

struct TComponentTable {
  std::string Entries[ComponentSlots];
  int Last = 0;  // index of the last component
};

// Splits the path at its backslashes; entry 0 keeps its backslash (c:\). False when the path
// has more components than the table holds.
bool SplitPath(std::string path, TComponentTable& table) {
  int n = 0;
  for (size_t slash = path.find('\\'); slash != std::string::npos; slash = path.find('\\')) {
    if (n >= ComponentSlots - 1) return false;
    std::string component = path.substr(0, n == 0 ? slash + 1 : slash);
    table.Entries[n] = component.substr(0, ComponentLength);
    path.erase(0, slash + 1);
    ++n;
  }
  table.Entries[n] = path.substr(0, ComponentLength);
  // A trailing backslash leaves an empty last component, which names nothing to create.
  if (n > 0 && table.Entries[n].empty()) --n;
  table.Last = n;
  return true;
}

std::string Extend(const std::string& candidate, const TComponentTable& table, int k) {
  return k == 1 ? candidate + table.Entries[k] : candidate + "\\" + table.Entries[k];
}

}  // namespace

void CreateDirectoryPath(const char* path, int16_t& okFlag) {
  std::string workingPath(path, strnlen(path, WorkingPathLength));
  TComponentTable table;
  if (!SplitPath(workingPath, table)) {
    okFlag = 0;
    return;
  }
  const int n = table.Last;

  // Find the deepest directory that exists; the full path itself is never tried here.
  std::string candidate = table.Entries[0];
  std::string lastGood;
  bool anyGood = false;
  int k = 1;
  while (k <= n) {
    if (ChDir(candidate.c_str()) != DosError::None) break;
    lastGood = candidate;
    anyGood = true;
    candidate = Extend(candidate, table, k);
    ++k;
  }
  if (!anyGood) {
    okFlag = 0;
    return;
  }
  --k;
  candidate = lastGood;

  while (k <= n) {
    bool failed = ChDir(candidate.c_str()) != DosError::None;
    failed = MkDir(table.Entries[k].c_str()) != DosError::None || failed;
    candidate = Extend(candidate, table, k);
    ++k;
    failed = ChDir(candidate.c_str()) != DosError::None || failed;
    if (failed) {
      okFlag = 0;
      return;
    }
  }
}
