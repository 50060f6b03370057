// The host kernel: its setup and construction, the initial directory and drive letters.
#include "hostkernel.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "kernel/dosname.h"

namespace {

// Fills the gaps in a setup from the environment and the user's account, then builds the kernel on
// the result. The drive table is made from the completed setup and the view from the drive table;
// only then can a current drive and directory be chosen, since that looks paths up through both.
// Host paths are split into steps for this, with empty ones dropped, so "a//b/" gives "a" and "b".
// At the end of the kernel's life, held files get their names before the temporaries of files
// still open are removed.
std::vector<std::string> SplitHostPath(const std::string& relative) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < relative.size()) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    if (slash > start) parts.push_back(relative.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

}  // namespace

// Values the caller has set are kept. The home directory is settled before the prefix, whose last
// fallback lies under it.
THostSetup CompleteHostSetup(THostSetup setup) {
  const char* home = getenv("HOME");
  if (setup.HomeDirectory.empty() && home != nullptr && *home == '/') setup.HomeDirectory = home;
  if (setup.HomeDirectory.empty()) {
    const passwd* user = getpwuid(getuid());
    if (user != nullptr && user->pw_dir != nullptr) setup.HomeDirectory = user->pw_dir;
  }
  if (setup.Prefix.empty()) {
    const char* prefix = getenv("KOPLMATE_PREFIX");
    const char* data = getenv("XDG_DATA_HOME");
    if (prefix != nullptr && *prefix != '\0') {
      setup.Prefix = prefix;
    } else if (data != nullptr && *data == '/') {
      setup.Prefix = std::string(data) + "/koplmate";
    } else {
      setup.Prefix = setup.HomeDirectory + "/.local/share/koplmate";
    }
  }
  if (setup.InitialDirectory.empty()) {
    char cwd[PATH_MAX];
    // When this fails the directory stays empty, and ChooseInitialDirectory then leaves the
    // current drive alone.
    if (getcwd(cwd, sizeof cwd) != nullptr) setup.InitialDirectory = cwd;
  }
  CompleteVolumeSources(setup.Volumes);
  return setup;
}

std::unique_ptr<THostKernel> CreateHostKernel(const THostSetup& setup) {
  return std::make_unique<THostFileServices>(setup);
}

// Members are built in the order the header declares them, so Setup, Drives and View must stay in
// that order there.
THostFileServices::THostFileServices(const THostSetup& setup)
    : Setup(CompleteHostSetup(setup)),
      Drives(Setup.Prefix, Setup.HomeDirectory, Setup.Volumes),
      View(Drives) {
  ChooseInitialDirectory(Setup.InitialDirectory);
}

THostFileServices::~THostFileServices() {
  PutHeldInPlace(0);
  for (auto& [handle, file] : Files) {
    if (file.Created) unlinkat(file.Dir->Get(), file.TempName.c_str(), 0);
  }
}

// The initial directory is taken on the mapped drive that shows it with the shortest DOS
// path; when none shows it within the DOS limits, it becomes the root of the first free
// letter from D:, for this process only.
void THostFileServices::ChooseInitialDirectory(const std::string& hostDir) {
  char resolved[PATH_MAX];
  if (hostDir.empty() || realpath(hostDir.c_str(), resolved) == nullptr) return;
  std::string initial = resolved;
  char bestDrive = 0;
  std::vector<std::string> best;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    std::string root = Drives.RootHostPath(drive);
    if (root.empty()) continue;
    // The closing slash keeps a root "/data/a" from matching "/data/ab"; the root "/" already ends
    // in one.
    std::string base = root == "/" ? root : root + "/";
    if (initial != root && initial.compare(0, base.size(), base) != 0) continue;
    std::vector<std::string> components =
        initial == root ? std::vector<std::string>{} : SplitHostPath(initial.substr(base.size()));
    for (std::string& name : components) name = DosNameOf(name);
    bool valid = DosPathText(drive, components).size() <= static_cast<size_t>(MaxPathLength);
    for (const std::string& name : components) valid = valid && IsValidComponent(name);
    TFd dir;
    std::vector<std::string> dosComponents;
    // The text checks come first; the view must then really open the path, as a name may be
    // ambiguous there.
    if (!valid || View.OpenDirectory(drive, components, dir, dosComponents)) continue;
    // With C: on /data and D: on /data/work, the directory /data/work/x is two steps deep on C:
    // and one on D:, so D: wins. A tie keeps the earlier letter.
    if (bestDrive != 0 && dosComponents.size() >= best.size()) continue;
    bestDrive = drive;
    best = dosComponents;
  }
  if (bestDrive != 0) {
    Drives.SetCurrentDrive(bestDrive);
    Drives.SetCurrentDirectory(bestDrive, best);
    return;
  }
  for (char drive = 'D'; drive <= 'Z'; ++drive) {
    if (!Drives.IsFree(drive)) continue;
    Drives.MapLocal(drive, initial);
    Drives.SetCurrentDrive(drive);
    return;
  }
}

// 0 means the current drive, 1 is A and 26 is Z. Higher numbers give 0, which FlushDrive reports
// as an invalid drive.
char THostFileServices::DriveLetter(uint8_t drive) const {
  if (drive == 0) return Drives.CurrentDrive();
  if (drive > 26) return 0;
  return static_cast<char>('A' + drive - 1);
}
