// Directory searches (FindFirst, FindNext) and the search for a file along a list of folders.
#include "hostkernel.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "kernel/dosname.h"
#include "dostime.h"
#include "searchstate.h"

namespace {

// True for a pattern that only the name it spells matches, without regard to case: no
// wildcard, and a dot, so that no name without an extension ("NAME.") matches it too.
bool NamesOneEntry(const std::string& pattern) {
  return pattern.find_first_of("*?") == std::string::npos && pattern.find('.') != std::string::npos;
}

}  // namespace

TDosError THostFileServices::FindFirst(const char* pattern, uint16_t attr, TSearchRec& rec) {
  rec.State.reset();
  char drive = 0;
  std::vector<std::string> components;
  if (TDosError error = View.Normalize(pattern, PathKind::Pattern, drive, components)) {
    return error == DosError::InvalidDrive ? error : DosError::PathNotFound;
  }
  if (components.empty()) return DosError::FileNotFound;
  std::string namePattern = components.back();
  components.pop_back();
  TFd dir;
  std::vector<std::string> dosComponents;
  if (TDosError error = View.OpenDirectory(drive, components, dir, dosComponents)) return error;

  // A listing read well after the directory's last change serves again while the
  // directory stays unchanged; only the entries' status is read anew.
  struct stat dirStatus {};
  const TDirListing* listing = View.Cache().Listing(dir.Get(), &dirStatus);
  if (listing == nullptr) return DosError::AccessDenied;
  // A search that could find a held file finds it under its name.
  if (const THeldFiles* held = Held.empty() ? nullptr : HeldIn(dirStatus.st_dev, dirStatus.st_ino)) {
    const bool found = std::any_of(held->Names.begin(), held->Names.end(), [&](const std::string& name) {
      return MatchesPattern(namePattern, name);
    });
    if (found) {
      PutHeldInPlace(drive);
      listing = View.Cache().Listing(dir.Get());
      if (listing == nullptr) return DosError::AccessDenied;
    }
  }

  auto state = std::make_shared<TSearchState>();
  auto take = [&](std::string_view name, const std::string& hostName) {
    if (!IsListableName(name) || listing->IsAmbiguous(name)) return;
    if (!MatchesPattern(namePattern, name)) return;
    if (name.front() == '.' && (attr & faHidden) == 0) return;
    struct stat status {};
    if (fstatat(dir.Get(), hostName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return;
    bool isDir = S_ISDIR(status.st_mode);
    if (!isDir && !S_ISREG(status.st_mode)) return;
    if (isDir && (attr & faDirectory) == 0) return;
    TSearchState::TEntry entry;
    entry.Attr = static_cast<uint8_t>(DosAttributes(status, name));
    entry.Time = PackDosStamp(status.st_mtim);
    entry.Size = isDir ? 0 : static_cast<int64_t>(status.st_size);
    entry.Name = name;
    state->Entries.push_back(std::move(entry));
  };
  std::string hostName;
  if (NamesOneEntry(namePattern)) {
    // Only the entry of that DOS name, in any case, can match: one look-up, not a scan.
    if (listing->Find(namePattern, hostName) == 1) take(DosNameOf(hostName), hostName);
  } else {
    for (size_t i = 0; i < listing->Names.size(); ++i) take(listing->DosName(i), listing->Names[i]);
  }
  if (state->Entries.empty()) return DosError::FileNotFound;
  rec.State = std::move(state);
  return FindNext(rec);
}

TDosError THostFileServices::FindNext(TSearchRec& rec) {
  TSearchState* state = rec.State.get();
  if (state == nullptr || state->Next >= state->Entries.size()) return DosError::NoMoreFiles;
  const TSearchState::TEntry& entry = state->Entries[state->Next++];
  rec.Attr = entry.Attr;
  rec.Time = entry.Time;
  rec.Size = entry.Size;
  memset(rec.Name, 0, sizeof rec.Name);
  memcpy(rec.Name, entry.Name.data(), std::min(entry.Name.size(), sizeof rec.Name - 1));
  return DosError::None;
}

std::string THostFileServices::FileSearch(const char* name, const char* dirList) {
  if (name == nullptr || *name == '\0') return {};
  std::vector<std::string> candidates{name};
  bool hasPath = strpbrk(name, "\\/:") != nullptr;
  std::string_view dirs = dirList != nullptr && !hasPath ? dirList : "";
  while (!dirs.empty()) {
    size_t semicolon = dirs.find(';');
    std::string dir(dirs.substr(0, semicolon));
    dirs.remove_prefix(semicolon == std::string_view::npos ? dirs.size() : semicolon + 1);
    while (!dir.empty() && dir.back() == ' ') dir.pop_back();
    while (!dir.empty() && dir.front() == ' ') dir.erase(0, 1);
    if (dir.empty()) continue;
    if (dir.back() != '\\' && dir.back() != ':') dir += '\\';
    candidates.push_back(dir + name);
  }
  for (const std::string& candidate : candidates) {
    TDosTarget target;
    TDosError error =
        LookUpSeeingHeld(target, [&] { return View.Inspect(candidate.c_str(), target); });
    if (error == DosError::None && IsRegular(target)) return target.DosPath();
  }
  return {};
}
