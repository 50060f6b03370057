// DlgDirList over the file services.
#include "user/dlgdirlist.h"

#include <string>
#include <vector>

#include "user/windefs.h"
#include "kernel/fileservices.h"

namespace {

// Fills a dialog's list box from the current directory. The path specification is split, its
// directory part is entered, and the files, subdirectories and drives are then added in that order
// as the flags ask. The program's current directory stays changed afterwards, so the names in the
// list can be used relative to it.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A root such as "c:\" has three characters; the shortest path below it, "c:\a", has four.
bool IsRoot(const std::string& dir) { return dir.size() <= 3; }

// Splits "c:\work\*.*" into the directory to enter ("c:\work") and the pattern ("*.*").
void SplitSpec(const std::string& spec, std::string& directory, std::string& pattern) {
  // A colon also ends the directory part: "c:*.txt" gives "c:" and "*.txt", while "*.txt" alone
  // enters no directory.
  size_t cut = spec.find_last_of("\\:");
  if (cut == std::string::npos) {
    directory.clear();
    pattern = spec;
  } else {
    directory = spec.substr(0, cut + 1);
    pattern = spec.substr(cut + 1);
    // "c:\work\" enters c:\work; "c:\" and "c:" stay as they are.
    if (directory.size() > 3 && directory.back() == '\\') directory.pop_back();
  }
  if (pattern.empty()) pattern = "*.*";
}

bool Listable(const TSearchRec& rec, unsigned flags, bool directories) {
  // The entries "." and ".." are dropped; DlgDirList adds "[..]" itself.
  if (rec.Name[0] == '.' && (rec.Name[1] == '\0' || (rec.Name[1] == '.' && rec.Name[2] == '\0'))) {
    return false;
  }
  if (rec.Attr & (faHidden | faSysFile | faVolumeID)) return false;
  bool isDirectory = (rec.Attr & faDirectory) != 0;
  if (directories) return isDirectory;
  if (isDirectory || (flags & DDL_EXCLUSIVE)) return false;
  return true;
}

std::vector<std::string> Search(const std::string& pattern, uint16_t attr, unsigned flags,
                                bool directories) {
  std::vector<std::string> names;
  TSearchRec rec;
  for (TDosError error = FindFirst(pattern.c_str(), attr, rec); error == DosError::None;
       error = FindNext(rec)) {
    if (Listable(rec, flags, directories)) names.push_back(rec.Name);
  }
  return names;
}

void Add(HWND dialog, int listId, const std::string& item) {
  SendDlgItemMessage(dialog, listId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

}  // namespace

bool DlgDirList(HWND dialog, const char* pathSpec, int listId, int staticId, unsigned flags) {
  std::string directory, pattern;
  SplitSpec(pathSpec ? pathSpec : "", directory, pattern);
  if (!directory.empty() && ChDir(directory.c_str()) != DosError::None) return false;
  std::string current;
  if (GetDir(0, current) != DosError::None) return false;

  if (listId != 0 && GetDlgItem(dialog, listId)) {
    SendDlgItemMessage(dialog, listId, LB_RESETCONTENT, 0, 0);
    if (!(flags & DDL_EXCLUSIVE)) {
      for (const std::string& name : Search(pattern, 0, flags, false)) Add(dialog, listId, name);
    }
    if (flags & DDL_DIRECTORY) {
      if (!IsRoot(current)) Add(dialog, listId, "[..]");
      for (const std::string& name : Search("*.*", faDirectory, flags, true)) {
        Add(dialog, listId, "[" + name + "]");
      }
    }
    if (flags & DDL_DRIVES) {
      for (char letter : Kernel().Drives().MappedDrives()) {
        Add(dialog, listId, std::string("[-") + Lower(std::string(1, letter)) + "-]");
      }
    }
  }
  if (staticId != 0) SetDlgItemText(dialog, staticId, Lower(current).c_str());
  return true;
}
