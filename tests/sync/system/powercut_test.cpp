// Pair runs on the power-cut file system, cut at every write point: each durable state the
// run passed through is what a power cut there would have left. In each of them every name
// holds one whole version of its file with that version's stamp (the old content under its
// backup name counts), and the next run, started there as after a restart, brings the pair
// where an uninterrupted run brings it, leaving no temporary behind.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "user/windefs.h"
#include "sync/engine/enginestate.h"
#include "sync/engine/pairdialogs.h"
#include "sync/engine/pairrun.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"
#include "tests/support/files/pairfiles.h"
#include "tests/support/powercut/powercutmount.h"
#include "tests/sync/engine/enginetest.h"

namespace {

const timespec Oldest = LocalTime(2017, 3, 4, 9, 0, 0);
const timespec Old = LocalTime(2019, 1, 1, 8, 0, 0);
const timespec New = LocalTime(2021, 7, 9, 10, 11, 12);

constexpr const char* TempPrefix = ".~koplmate-";

int64_t Nanoseconds(const timespec& t) { return t.tv_sec * 1'000'000'000 + t.tv_nsec; }

bool IsTemporary(const std::string& path) {
  const size_t slash = path.rfind('/');
  return path.compare(slash == std::string::npos ? 0 : slash + 1, strlen(TempPrefix),
                      TempPrefix) == 0;
}

struct TFile {
  int Side;
  std::string Path;  // relative to the pair's top directory on that side
  std::string Content;
  timespec Stamp;
};

using TKey = std::pair<int, std::string>;  // side, relative path
struct TEntry {
  std::string Content;
  int64_t Stamp = 0;
  bool operator==(const TEntry& other) const {
    return Content == other.Content && Stamp == other.Stamp;
  }
};
using TState = std::map<TKey, TEntry>;

std::string DiffText(const TState& now, const TState& wanted) {
  return StateDiff(now, wanted, [](const TEntry& entry) {
    return Describe(entry.Content) + " stamp " + std::to_string(entry.Stamp);
  });
}

enum class TAnswers { None, Ok, NextFirst };

struct TConfig {
  const char* ModeName;
  int16_t KoplOnly, Add1To2, AddBothWays, CleanUp;
  int16_t Backups;
  TAnswers Answers;
  bool Tree;
};

std::string ConfigText(const TConfig& c) {
  const char* answers = c.Answers == TAnswers::None ? "off"
                        : c.Answers == TAnswers::Ok ? "OK"
                                                    : "Next File, then OK";
  return std::string(c.ModeName) + (c.Tree ? " tree" : "") +
         " backups=" + std::to_string(c.Backups) + " confirm=" + answers;
}

// Names the row in gtest's messages.
void PrintTo(const TConfig& config, std::ostream* out) { *out << ConfigText(config); }

std::string TestName(const ::testing::TestParamInfo<TConfig>& info) {
  const TConfig& c = info.param;
  std::string name = std::string(c.ModeName) + (c.Tree ? "Tree" : "") +
                     (c.Backups ? "WithBackups" : "NoBackups");
  name += c.Answers == TAnswers::None ? "Unconfirmed"
          : c.Answers == TAnswers::Ok ? "ConfirmedOk"
                                      : "ConfirmedNextFile";
  return name;
}

// A pid no process has: the one of a child that has ended.
pid_t EndedPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

class SyncPowerCutTest : public TEngineTest, public ::testing::WithParamInterface<TConfig> {
 protected:
  void SetUp() override {
    const std::string why = PowerCutUnavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    TEngineTest::SetUp();
    Files = {
        {1, "A.TXT", Text("A new in 1", 130), New},
        {2, "A.TXT", Text("A old in 2", 210), Old},
        {2, "A.~TX", Text("A older backup in 2", 220), Oldest},
        {1, "B.TXT", Text("B old in 1", 140), Old},
        {1, "B.~TX", Text("B older backup in 1", 150), Oldest},
        {2, "B.TXT", Text("B new in 2", 230), New},
        {1, "C.TXT", Text("C only in 1", 160), Old},
        {2, "D.TXT", Text("D only in 2", 240), Old},
        {1, "E.TXT", Text("E same", 170), Old},
        {2, "E.TXT", Text("E same", 170), Old},
    };
    if (GetParam().Tree) {
      // The run names subdirectories in lower case, so Dir2's is named that way already.
      Files.push_back({1, "sub/F.TXT", Text("F new in 1", 180), New});
      Files.push_back({2, "sub/F.TXT", Text("F old in 2", 250), Old});
      Files.push_back({1, "sub/G.TXT", Text("G only in 1", 190), Old});
      Files.push_back({2, "sub/H.TXT", Text("H only in 2", 260), Old});
    }
    std::set<size_t> lengths;
    std::set<std::string> contents;
    for (const TFile& file : Files) {
      if (contents.insert(file.Content).second) lengths.insert(file.Content.size());
      ASSERT_FALSE(file.Content.empty());
    }
    ASSERT_EQ(lengths.size(), contents.size()) << "every content of a length of its own";
  }

  void TearDown() override {
    if (IsSkipped()) return;
    EXPECT_TRUE(Mount.Stop()) << "the file system did not stop cleanly";
    TEngineTest::TearDown();
  }

  // The fixture's files in a new folder, as the two drives' folders e/ and d/.
  void Seed(const std::string& root) {
    MakeHostDir(root + "/e/WORK");
    MakeHostDir(root + "/d/WORK");
    if (GetParam().Tree) {
      MakeHostDir(root + "/e/WORK/sub");
      MakeHostDir(root + "/d/WORK/sub");
    }
    for (const TFile& file : Files) {
      WriteHostFile(root + (file.Side == 1 ? "/e/WORK/" : "/d/WORK/") + file.Path, file.Content,
                    0644, file.Stamp);
    }
  }

  // Puts E: and D: on the folders e/ and d/ of root, with fresh services as a program
  // started afterwards would have.
  void UseDrives(const std::string& root) {
    MapDrive('E', root + "/e");
    MapDrive('D', root + "/d");
    Restart();
  }

  void Configure() {
    const TConfig& config = GetParam();
    Mode(config.KoplOnly, config.Add1To2, config.AddBothWays, config.CleanUp);
    const int16_t confirm = config.Answers == TAnswers::None ? 0 : 1;
    Settings.Options.CreateBackup = Settings.DirDefaults.CreateBackup = config.Backups;
    Settings.Options.ConfirmEveryFile = Settings.DirDefaults.ConfirmEveryFile = confirm;
  }

  // A Kopl of the pair, or of Dir1 and all its subdirectories, with the answers given.
  // Gives the boxes shown that the program shows only on trouble.
  std::vector<std::string> Kopl(TAnswers answers) {
    Program = {};
    Engine = {};
    Configure();
    TScriptedUser user;
    if (answers == TAnswers::NextFirst) {
      user.OnDialog("DIALOG_TRANSFERCONF").Press(Answer::NextFile);
    }
    for (const char* question :
         {"DIALOG_TRANSFERCONF", "DIALOG_REVERSETRANSFERCONF", "DIALOG_DELETECONF"}) {
      user.OnDialog(question).Press(IDOK).Always();
    }
    user.OnMessageBox("Delete Confirmation").Press(IDYES).Always();
    user.OnMessageBox(nullptr).Press(IDOK).Always();
    {
      TFlushHold flushAtTheEnd;
      const std::vector<std::string> dirs =
          GetParam().Tree ? std::vector<std::string>{"work", "work\\sub"}
                          : std::vector<std::string>{"work"};
      for (const std::string& dir : dirs) {
        CopyText(Settings.Path1, ("e:\\" + dir).c_str());
        CopyText(Settings.Path2, ("d:\\" + dir).c_str());
        RunPair(Window);
      }
    }
    std::vector<std::string> boxes;
    for (const TShownWindow& box : BoxesShown(user)) {
      if (box.Caption != "Delete Confirmation") boxes.push_back(box.Caption + " | " + box.Text);
    }
    Window.Table1.Release();
    Window.Table2.Release();
    return boxes;
  }

  // Every file under the two top directories of root, hidden ones included.
  TState Read(const std::string& root) const {
    TState state;
    for (int side : {1, 2}) {
      const std::string top = root + (side == 1 ? "/e/WORK" : "/d/WORK");
      std::error_code error;
      for (auto it = std::filesystem::recursive_directory_iterator(top, error);
           !error && it != std::filesystem::recursive_directory_iterator();
           it.increment(error)) {
        struct stat st {};
        if (lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::string relative = it->path().string().substr(top.size() + 1);
        state[{side, relative}] = {ReadHostFile(it->path()).value_or("<unreadable>"),
                                   Nanoseconds(st.st_mtim)};
      }
    }
    return state;
  }

  const TFile* Original(int side, const std::string& path) const {
    for (const TFile& file : Files) {
      if (file.Side == side && file.Path == path) return &file;
    }
    return nullptr;
  }

  bool BackupsMade() const { return GetParam().Backups == 1 && GetParam().CleanUp == 0; }

  // What a cut may leave: each name holds a content it may hold, whole, with the stamp
  // that content came with; nothing the pair had is lost.
  void CheckCut(const TState& state, std::vector<std::string>& problems) const {
    std::map<std::string, int64_t> stampOf;
    for (const TFile& file : Files) stampOf[file.Content] = Nanoseconds(file.Stamp);
    for (const auto& [key, entry] : state) {
      const auto& [side, path] = key;
      if (IsTemporary(path)) continue;
      std::set<std::string> allowed;
      if (const TFile* own = Original(side, path)) allowed.insert(own->Content);
      if (const TFile* partner = Original(3 - side, path)) allowed.insert(partner->Content);
      // A backup name holds an old content of its file; a file only one side has under a
      // backup name is copied across as it stands, which may be the backup of this run.
      for (const TFile& file : Files) {
        if (BackupOf(file.Path) == path || IsAsideOf(path, file.Path)) {
          allowed.insert(file.Content);
        }
      }
      const std::string where = std::to_string(side) + " " + path;
      if (allowed.count(entry.Content) == 0) {
        problems.push_back("not one whole version: " + where + " holds " +
                           Describe(entry.Content));
      } else if (entry.Stamp != stampOf[entry.Content]) {
        problems.push_back("stamp of another version: " + where + " holds " +
                           Describe(entry.Content) + " stamped " + std::to_string(entry.Stamp) +
                           ", its stamp is " + std::to_string(stampOf[entry.Content]));
      }
    }
    for (const TFile& file : Files) {
      auto held = [&](const std::string& path) -> const std::string* {
        auto found = state.find({file.Side, path});
        return found == state.end() ? nullptr : &found->second.Content;
      };
      const std::string* now = held(file.Path);
      if (now != nullptr && *now == file.Content) continue;
      const TFile* partner = Original(3 - file.Side, file.Path);
      if (now != nullptr && partner != nullptr && *now == partner->Content) continue;
      if (BackupsMade() && !IsBackupName(file.Path)) {
        const std::string* backup = held(BackupOf(file.Path));
        if (backup != nullptr && *backup == file.Content) continue;
      }
      if (IsBackupName(file.Path)) {
        // An older backup gives way to the new backup, moved aside on the way.
        bool kept = false;
        for (const auto& [key, entry] : state) {
          if (key.first == file.Side && IsAsideOf(key.second, file.Path) &&
              entry.Content == file.Content) {
            kept = true;
          }
        }
        for (const TFile& real : Files) {
          if (real.Side != file.Side || BackupOf(real.Path) != file.Path) continue;
          if (now != nullptr && *now == real.Content) kept = true;
          // The file that the older backup gave way for was not replaced and took its
          // name back: the older backup was given up by the backup pass all the same.
          const std::string* again = held(real.Path);
          if (BackupsMade() && now == nullptr && again != nullptr && *again == real.Content) {
            kept = true;
          }
        }
        if (kept) continue;
      }
      // Clean-up deletes what Dir1 does not have.
      if (GetParam().CleanUp == 1 && file.Side == 2 && Original(1, file.Path) == nullptr &&
          now == nullptr) {
        continue;
      }
      problems.push_back("lost: " + std::to_string(file.Side) + " " + file.Path + " holds " +
                         (now != nullptr ? Describe(*now) : std::string("nothing")));
    }
  }

  // The targets left only under their backup name, with their old content, by a cut or by
  // Next File (all backups are made before the first copy): a mode that adds no files that
  // way leaves them so.
  std::vector<TKey> LeftUnderBackupName(const TState& state) const {
    std::vector<TKey> left;
    if (!BackupsMade()) return left;
    for (const TFile& file : Files) {
      if (IsBackupName(file.Path)) continue;
      auto backup = state.find({file.Side, BackupOf(file.Path)});
      if (state.count({file.Side, file.Path}) == 0 && backup != state.end() &&
          backup->second.Content == file.Content) {
        left.push_back({file.Side, file.Path});
      }
    }
    return left;
  }

  static std::string FolderOf(const TKey& key) {
    const size_t slash = key.second.rfind('/');
    return std::to_string(key.first) + "/" +
           (slash == std::string::npos ? "" : key.second.substr(0, slash));
  }

  // Whether a file other than a temporary differs between the two states in the folder
  // that holds the entry.
  static bool FolderChanged(const TState& before, const TState& after, const TKey& entry) {
    auto files = [&entry](const TState& state) {
      TState kept;
      for (const auto& [key, value] : state) {
        if (!IsTemporary(key.second) && FolderOf(key) == FolderOf(entry)) kept[key] = value;
      }
      return kept;
    };
    return files(before) != files(after);
  }

  // After a power cut the process that made the temporaries is gone; in this test it is
  // the test itself, so their names are given the pid of a process that has ended.
  void OrphanTemporaries(const std::string& root, pid_t ended) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (IsTemporary(it->path().filename().string())) found.push_back(it->path());
    }
    for (const std::filesystem::path& path : found) {
      const std::string name = path.filename().string();
      const size_t dash = name.find('-', strlen(TempPrefix));
      const std::string renamed =
          std::string(TempPrefix) + std::to_string(ended) + name.substr(dash);
      std::filesystem::rename(path, path.parent_path() / renamed, error);
    }
  }

  std::vector<TFile> Files;
  TPowerCutMount Mount;
};

TEST_P(SyncPowerCutTest, ACutAtAnyWritePointLeavesWholeVersionsAndTheNextRunCompletesThePair) {
  const TConfig& config = GetParam();
  const auto started = std::chrono::steady_clock::now();

  // The uninterrupted run, on plain folders, and a run after it.
  const std::string plain = Root() + "/plain";
  Seed(plain);
  UseDrives(plain);
  const std::vector<std::string> plainBoxes = Kopl(config.Answers);
  EXPECT_TRUE(plainBoxes.empty()) << plainBoxes.front();
  const TState uninterrupted = Read(plain);
  {
    std::vector<std::string> problems;
    CheckCut(uninterrupted, problems);
    for (const std::string& problem : problems) ADD_FAILURE() << "uninterrupted: " << problem;
  }
  Kopl(TAnswers::Ok);
  const TState wanted = RealNames(Read(plain));

  // The same run on the power-cut file system.
  const std::string seed = Root() + "/seed", mounted = Root() + "/mnt";
  const std::string snapshots = Root() + "/snapshots";
  Seed(seed);
  MakeHostDir(mounted);
  MakeHostDir(snapshots);
  ASSERT_TRUE(Mount.Start(seed, mounted, snapshots)) << Mount.Error();
  UseDrives(mounted);
  const std::vector<std::string> boxes = Kopl(config.Answers);
  EXPECT_EQ(boxes, plainBoxes);
  // What the file system serves is what the plain folders hold after the same run.
  EXPECT_EQ(DiffText(RealNames(Read(mounted)), RealNames(uninterrupted)), "");
  UseDrives(plain);
  ASSERT_TRUE(Mount.Stop()) << "the file system did not stop cleanly";

  const std::vector<TWritePoint> points = Mount.WritePoints();
  const long states = Mount.SnapshotCount();
  ASSERT_GT(points.size(), 0u);
  ASSERT_EQ(states, points.back().Snapshot + 1);
  // The write points that each durable state was first reached at, for the messages.
  std::map<long, const TWritePoint*> firstPoint;
  for (const TWritePoint& point : points) firstPoint.emplace(point.Snapshot, &point);

  const pid_t ended = EndedPid();
  int failing = 0;
  for (long snapshot = 0; snapshot < states; ++snapshot) {
    const std::string root = Mount.SnapshotDir(snapshot);
    const TWritePoint* point = firstPoint.count(snapshot) ? firstPoint[snapshot] : nullptr;
    const std::string where =
        point == nullptr ? std::string("before the first write point")
                         : "cut after write point " + std::to_string(point->Number) + " of " +
                               std::to_string(points.size()) + " (" + point->Request + " " +
                               point->Path + ")";
    std::vector<std::string> problems;
    const TState cut = Read(root);
    CheckCut(cut, problems);

    // The next run, on what the cut left.
    OrphanTemporaries(root, ended);
    UseDrives(root);
    for (const std::string& box : Kopl(TAnswers::Ok)) problems.push_back("box: " + box);
    const TState after = Read(root);
    TState now = RealNames(after), want = wanted;
    std::vector<TKey> exempt = LeftUnderBackupName(cut);
    for (const TKey& key : LeftUnderBackupName(uninterrupted)) exempt.push_back(key);
    for (const TKey& key : exempt) {
      now.erase(key);
      want.erase(key);
    }
    // A leftover temporary stays unseen until the next write in its folder, so one may
    // stay only where the next run wrote nothing.
    for (const auto& [key, entry] : after) {
      if (!IsTemporary(key.second)) continue;
      now.erase(key);
      if (FolderChanged(cut, after, key)) {
        problems.push_back("temporary left: " + std::to_string(key.first) + " " + key.second);
      }
    }
    if (now != want) problems.push_back("the next run leaves\n" + DiffText(now, want));
    if (!problems.empty()) {
      ++failing;
      std::string text;
      for (const std::string& problem : problems) text += "  " + problem + "\n";
      ADD_FAILURE() << ConfigText(config) << ", " << where << ":\n" << text;
    }
  }
  UseDrives(plain);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  printf("[ powercut ] %s: %zu write points, %ld durable states cut and run again, %d failing,"
         " %.2f s\n",
         ConfigText(config).c_str(), points.size(), states, failing, seconds);
  RecordProperty("WritePoints", static_cast<int>(points.size()));
  RecordProperty("CutStates", static_cast<int>(states));
}

std::vector<TConfig> Configurations() {
  std::vector<TConfig> table;
  for (const TFileMode& m : FileModes) {
    for (int16_t backups : {int16_t{0}, int16_t{1}}) {
      for (TAnswers answers : {TAnswers::None, TAnswers::Ok}) {
        table.push_back({m.Name, m.KoplOnly, m.Add1To2, m.AddBothWays, m.CleanUp, backups,
                         answers, false});
      }
    }
  }
  // Next File for the first question, and the tree of Dir1 and its subdirectory.
  table.push_back({"KoplOnly", 1, 0, 0, 0, 1, TAnswers::NextFirst, false});
  table.push_back({"AddBothWays", 0, 0, 1, 0, 0, TAnswers::NextFirst, false});
  table.push_back({"Add1To2", 0, 1, 0, 0, 1, TAnswers::None, true});
  table.push_back({"AddBothWays", 0, 0, 1, 0, 0, TAnswers::Ok, true});
  table.push_back({"CleanUp", 0, 0, 0, 1, 0, TAnswers::Ok, true});
  return table;
}

INSTANTIATE_TEST_SUITE_P(Configurations, SyncPowerCutTest, ::testing::ValuesIn(Configurations()),
                         TestName);

}  // namespace
