// DOS path texts: splitting, the steps applied to a directory, the 8.3 name rules, and the
// calls that resolve a path on a drive mapped to a temporary folder with a few entries.
// Whatever the text, nothing may reach a host path outside a mapped drive's folder and
// ".." never climbs above a root.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kernel/dosname.h"
#include "kernel/dospath.h"
#include "kernel/hostfiles.h"
#include "kernel/fileservices.h"

namespace {

std::string TemporaryRoot;

int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

// The temporary folder goes when the run ends normally; a crash leaves it for a look.
void RemoveTemporaryRoot() {
  if (!TemporaryRoot.empty()) nftw(TemporaryRoot.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

struct TWorld {
  std::unique_ptr<THostKernel> Services;
  std::vector<std::string> Roots;  // host folders of the mapped drives
};

void MakeFile(const std::string& path) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) __builtin_trap();
  fputs("x", file);
  fclose(file);
}

// One prefix for the whole process; drive D: holds a file, a folder with a file in it and
// a name no DOS program can see.
TWorld& World() {
  static TWorld* world = [] {
    char root[] = "/tmp/koplmate-fuzz-dospath-XXXXXX";
    if (mkdtemp(root) == nullptr) __builtin_trap();
    TemporaryRoot = root;
    atexit(RemoveTemporaryRoot);
    std::string base = root;
    auto* made = new TWorld;
    THostSetup setup;
    setup.Prefix = base + "/prefix";
    setup.HomeDirectory = base + "/home";
    setup.RuntimeDirectory = base + "/runtime";
    // An empty mount table: no volume of the machine becomes a drive the fuzzer writes to.
    setup.Volumes.MountTable = "/dev/null";
    mkdir(setup.HomeDirectory.c_str(), 0755);
    mkdir(setup.RuntimeDirectory.c_str(), 0700);
    std::string drive = base + "/drive_d";
    mkdir(drive.c_str(), 0755);
    // The initial directory is a drive of its own for the process; it is D:'s folder, so
    // that no drive reaches the prefix's parent.
    setup.InitialDirectory = drive;
    made->Services = CreateHostKernel(CompleteHostSetup(setup));
    mkdir((drive + "/SUB").c_str(), 0755);
    MakeFile(drive + "/FILE.TXT");
    MakeFile(drive + "/SUB/INNER.DAT");
    MakeFile(drive + "/a long host name.text");
    if (symlink(drive.c_str(), (setup.Prefix + "/dosdevices/d:").c_str()) != 0) __builtin_trap();
    // The drives are taken when the services are made, so a fresh set sees D:.
    made->Services = CreateHostKernel(CompleteHostSetup(setup));
    SetKernel(*made->Services);
    // The roots are those of every drive the services report, the initial one included.
    for (char letter : made->Services->MappedDrives()) {
      std::string host, rootPath = std::string(1, letter) + ":\\";
      if (made->Services->HostPath(rootPath.c_str(), host) != DosError::None) __builtin_trap();
      while (host.size() > 1 && host.back() == '/') host.pop_back();
      made->Roots.push_back(host);
    }
    if (made->Roots.size() < 3) __builtin_trap();
    return made;
  }();
  return *world;
}

// Within one of the mapped roots, and with no step that could lead out of it.
bool InsideARoot(const std::string& host, const std::vector<std::string>& roots) {
  if (host.find("/../") != std::string::npos || host.ends_with("/..")) return false;
  for (const std::string& root : roots) {
    if (host == root || host.starts_with(root + "/")) return true;
  }
  return false;
}

bool IsStep(const std::string& step) { return step == "." || step == ".."; }

void CheckNameRules(const std::string& name) {
  std::string folded = FoldCase(name);
  if (folded.size() != name.size() || !SameName(name, folded)) __builtin_trap();
  if (IsValidComponent(name)) {
    if (name.size() > 12 || !IsValidPattern(name)) __builtin_trap();
    if (!MatchesPattern("*.*", name)) __builtin_trap();
  }
  if (IsListableName(name) && name.size() > 12) __builtin_trap();
  std::string_view bare = WithoutTrailingDots(name);
  if (bare.size() > name.size() || name.compare(0, bare.size(), bare) != 0) __builtin_trap();
  // A listed name is reached by itself: no path step it makes loses a dot.
  if (IsListableName(name) && bare != name) __builtin_trap();
  MatchesPattern(name, "FILE.TXT");
  MatchesPattern(name, name);
}

void CheckSplit(const std::string& text, PathKind kind) {
  TPathParts parts;
  if (SplitDosPath(text.c_str(), kind, parts) != DosError::None) return;
  if (parts.Drive != 0 && (parts.Drive < 'A' || parts.Drive > 'Z')) __builtin_trap();
  for (size_t i = 0; i < parts.Steps.size(); ++i) {
    const std::string& step = parts.Steps[i];
    bool last = i + 1 == parts.Steps.size();
    bool valid = IsStep(step) || IsValidComponent(step) ||
                 (last && kind == PathKind::Pattern && IsValidPattern(step));
    if (!valid) __builtin_trap();
  }
  // From any directory, the steps end below the same root: no "." or ".." is left, and
  // at most the named steps are added.
  const std::vector<std::vector<std::string>> starts = {{}, {"SUB"}, {"A", "B", "C"}};
  for (const std::vector<std::string>& start : starts) {
    std::vector<std::string> dir = parts.Absolute ? std::vector<std::string>{} : start;
    std::vector<std::string> result = ApplySteps(dir, parts.Steps);
    size_t named = 0;
    for (const std::string& step : parts.Steps) named += IsStep(step) ? 0 : 1;
    if (result.size() > dir.size() + named) __builtin_trap();
    for (const std::string& component : result) {
      if (IsStep(component) || component.empty()) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TWorld& world = World();
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));

  CheckNameRules(text);
  CheckSplit(text, PathKind::Name);
  CheckSplit(text, PathKind::Pattern);

  THostKernel& services = *world.Services;
  if (services.ChDir("D:\\SUB") != DosError::None) __builtin_trap();
  std::string host;
  if (services.HostPath(text.c_str(), host) == DosError::None &&
      !InsideARoot(host, world.Roots)) {
    __builtin_trap();
  }
  uint16_t attr = 0;
  services.GetFAttr(text.c_str(), attr);
  TSearchRec rec;
  TDosError found = services.FindFirst(text.c_str(), faAnyFile, rec);
  for (int i = 0; found == DosError::None && i < 16; ++i) {
    if (!IsListableName(rec.Name)) __builtin_trap();
    found = services.FindNext(rec);
  }
  if (services.ChDir(text.c_str()) == DosError::None) {
    // The current directory is a path on a mapped drive that resolves inside its root.
    std::string dir;
    if (services.GetDir(0, dir) != DosError::None) __builtin_trap();
    if (services.HostPath(dir.c_str(), host) != DosError::None ||
        !InsideARoot(host, world.Roots)) {
      __builtin_trap();
    }
    if (services.HostPath("..\\..\\..\\..", host) == DosError::None &&
        !InsideARoot(host, world.Roots)) {
      __builtin_trap();
    }
  }
  return 0;
}
