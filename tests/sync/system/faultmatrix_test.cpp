// The fault matrix of a pair run: each write-type file operation failed at every one of
// its calls in turn, in every file update mode, with and without backups and per-file
// confirmations, with both answers where a copy failure offers OK or Cancel. After each
// faulted run: the run came back, showing only the program's own boxes; no file lost its
// content; every name holds one whole content it may legitimately hold and no temporary
// is left or listed; a failure that changed the outcome was reported; and a second run
// without faults brings the pair where an unfaulted run brings it.
//
// KOPLMATE_FULL_FAULT_MATRIX=1 also fails every call in the rows the program runs exactly
// like an earlier row (see Representative), which otherwise only have their unfaulted
// run compared with that row's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lzexpand/lzcodec.h"
#include "user/windefs.h"
#include "sync/engine/enginestate.h"
#include "sync/engine/pairrun.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"
#include "tests/support/files/descriptors.h"
#include "tests/support/files/faultyfiles.h"
#include "tests/support/files/pairfiles.h"
#include "tests/sync/engine/enginetest.h"

namespace {

const timespec Oldest = LocalTime(2017, 3, 4, 9, 0, 0);
const timespec Old = LocalTime(2019, 1, 1, 8, 0, 0);
const timespec New = LocalTime(2021, 7, 9, 10, 11, 12);

constexpr const char* TempPrefix = ".~koplmate-";
// The part of a copy failure's message that offers OK or Cancel.
constexpr const char* GoOn = "  Press OK To Continue With The Rest Of The Files In This Directory";
// The failure every run without backups meets at the read-only file in Dir2; always OK.
constexpr const char* ReadOnlyInTheWay = "Cannot Open d:\\work\\F.TXT For Writing.";

// The operations that change a disk, and the three that read a source (the last of them
// the check that it did not change while it was read).
const std::vector<TFileOp> WriteOps = {TFileOp::Create,   TFileOp::Write,     TFileOp::Close,
                                       TFileOp::CopyData, TFileOp::CopyFTime, TFileOp::SetFTime,
                                       TFileOp::SetFAttr, TFileOp::Rename,    TFileOp::Erase,
                                       TFileOp::MkDir,    TFileOp::Flush,     TFileOp::Open,
                                       TFileOp::Read,     TFileOp::ReadWhole};
// The directory listings the plan is made from.
const std::vector<TFileOp> ListingOps = {TFileOp::FindFirst, TFileOp::FindNext};

// Letters that compress a little, so that the packed form spans several copy blocks.
std::string Plain(const std::string& label, size_t length) {
  std::string text = label + " ";
  uint32_t state = static_cast<uint32_t>(length);
  while (text.size() < length) {
    state = state * 1103515245u + 12345u;
    text += static_cast<char>('A' + (state >> 16) % 40);
  }
  return text;
}

std::string Packed(const std::string& plain) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(
      LzCompressBuffer(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), 'E', out));
  return std::string(out.begin(), out.end());
}

// The bytes an expanding copy writes: the expanded data of a packed file, else the same.
std::string Expanded(const std::string& content) {
  std::vector<uint8_t> out;
  if (!LzExpandBuffer(reinterpret_cast<const uint8_t*>(content.data()), content.size(), out)) {
    return content;
  }
  return std::string(out.begin(), out.end());
}

bool IsAside(const std::string& name) {
  return IsBackupName(name) && name.back() >= '0' && name.back() <= '9';
}

std::string Joined(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += " " + name;
  return text;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

enum class TScenario {
  Full,     // every kind of file in both directories
  NewDir2,  // Dir1's files and a Dir2 that does not exist yet, made without asking
};

struct TConfig {
  const char* ModeName;
  int16_t KoplOnly, Add1To2, AddBothWays, CleanUp;
  int16_t Backups, Confirm;
  TScenario Scenario;
  int SameAs = -1;  // the earlier row the program runs exactly alike, or -1
};

std::string ConfigText(const TConfig& c) {
  return std::string(c.ModeName) + " backups=" + std::to_string(c.Backups) +
         " confirm=" + std::to_string(c.Confirm) +
         (c.Scenario == TScenario::NewDir2 ? " Dir2 new" : "");
}

// The row the program cannot tell this one from. Clean-up asks before every file and
// makes no backups whatever the two flags say (RunPair, BackupsMade). Without a Dir2
// there is no target to back up, nothing to copy back to Dir1 and nothing to delete, so
// adding both ways is adding from Dir1, and clean-up is adding from Dir1 with questions.
// The flags then change only the space check's figures, which no fault here touches.
TConfig Representative(TConfig c) {
  if (c.Scenario == TScenario::NewDir2) {
    c.Backups = 0;
    if (c.CleanUp == 1) c.Confirm = 1;
    if (c.AddBothWays == 1 || c.CleanUp == 1) {
      c.AddBothWays = c.CleanUp = 0;
      c.Add1To2 = 1;
    }
  }
  if (c.CleanUp == 1) c.Confirm = c.Backups = 0;
  return c;
}

bool SameRow(const TConfig& a, const TConfig& b) {
  return a.KoplOnly == b.KoplOnly && a.Add1To2 == b.Add1To2 && a.AddBothWays == b.AddBothWays &&
         a.CleanUp == b.CleanUp && a.Backups == b.Backups && a.Confirm == b.Confirm &&
         a.Scenario == b.Scenario;
}

// A file as the scenario puts it; Delivered is what a copy of it writes (the expanded
// bytes of a packed file whose name does not end in "_").
struct TFile {
  int Side;
  std::string Name, Content;
  timespec Stamp;
  mode_t Mode;
  std::string Delivered;
};

TFile File(int side, const std::string& name, const std::string& content, timespec stamp,
           mode_t mode = 0644, const std::string& delivered = "") {
  return TFile{side, name, content, stamp, mode, delivered.empty() ? content : delivered};
}

using TKey = std::pair<int, std::string>;  // side, host name
using TState = std::map<TKey, std::string>;
// Each file's host time (ns) and mode: with the contents, all a later run goes by.
using TStamps = std::map<TKey, std::pair<int64_t, mode_t>>;

// The names where two states differ, with what each holds.
std::string DiffText(const TState& now, const TState& wanted) {
  return StateDiff(now, wanted, Describe);
}

TState WithoutAsides(const TState& state) {
  TState kept;
  for (const auto& [key, content] : state) {
    if (!IsAside(key.second)) kept[key] = content;
  }
  return kept;
}

// What one run showed and left.
struct TRunRecord {
  std::vector<std::string> Boxes;    // caption | text, in order
  std::vector<std::string> Dialogs;  // the modal dialogs' templates, in order
  bool OfferedGoOn = false;          // a box offered OK or Cancel (the inherent one aside)
  int Injected = 0;
  int Calls[FileOpCount] = {};
  TState State;
  TStamps Stamps;
};

// What a run without faults makes of a state: the state it leaves, and what the checks
// found wrong with it.
struct TAfterwards {
  TState State;
  std::vector<std::string> Problems;
};

// A folder on a RAM file system, or "" where there is none. The layer flushes every file
// it replaces and both drives after each run; on a disk that costs several times the runs
// themselves, while the calls, and so the faults, are the same.
std::string RamFolder() {
  struct stat st = {};
  if (stat("/dev/shm", &st) != 0 || !S_ISDIR(st.st_mode) || access("/dev/shm", W_OK) != 0) {
    return "";
  }
  std::string folder = "/dev/shm/koplmate-faultmatrix-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) return "";
  return folder;
}

class SyncFaultMatrixTest : public TEngineTest {
 protected:
  void SetUp() override {
    TEngineTest::SetUp();
    // Dir1 on E:, Dir2 on D:, both in RAM when it can be had (else the fixture's C:\WORK).
    Ram = RamFolder();
    if (!Ram.empty()) {
      MakeHostDir(Ram + "/e/WORK");
      MakeHostDir(Ram + "/d/WORK");
      MapDrive('E', Ram + "/e");
      MapDrive('D', Ram + "/d");
      Dir1Host = Ram + "/e/WORK";
      Dir2Host = Ram + "/d/WORK";
      CopyText(Settings.Path1, "e:\\work");
      Dos1 = "E:\\WORK";
    }
    Dir2New = Dir2Host + "/new";  // as MkDir spells it after Path2
    const std::string pPlainNew = Plain("P new in 1", 9000);
    const std::string pPlainOld = Plain("P old in 2", 3000);
    const std::string zPlainNew = Plain("Z new in 1", 5000);
    Files = {
        File(1, "A.TXT", Text("A new in 1", 130), New),
        File(2, "A.TXT", Text("A old in 2", 210), Old),
        File(2, "A.~TX", Text("A older backup in 2", 220), Oldest),
        File(1, "B.TXT", Text("B old in 1", 140), Old),
        File(1, "B.~TX", Text("B older backup in 1", 150), Oldest),
        File(2, "B.TXT", Text("B new in 2", 230), New),
        File(1, "C.TXT", Text("C only in 1", 160), Old),
        File(2, "D.TXT", Text("D only in 2", 240), Old),
        File(1, "E.TXT", Text("E same", 170), Old),
        File(2, "E.TXT", Text("E same", 170), Old),
        // A read-only file in the way of its newer version.
        File(1, "F.TXT", Text("F new in 1", 180), New),
        File(2, "F.TXT", Text("F old in 2, read-only", 250), Old, 0444),
        // A read-only older backup in the way of the new backup.
        File(1, "G.TXT", Text("G new in 1", 190), New),
        File(2, "G.TXT", Text("G old in 2", 260), Old),
        File(2, "G.~TX", Text("G read-only backup in 2", 270), Oldest, 0444),
        // Packed sources: one copied byte for byte ("_", over several blocks), one expanded.
        File(1, "P.EX_", Packed(pPlainNew), New, 0444),
        File(2, "P.EX_", Packed(pPlainOld), Old),
        File(1, "Z.DLL", Packed(zPlainNew), New, 0644, zPlainNew),
        File(2, "Z.DLL", Text("Z old in 2", 280), Old),
    };
    // Every content of a different length, so that a cut copy shows.
    std::set<std::string> contents;
    std::set<size_t> lengths;
    for (const TFile& file : Files) {
      for (const std::string& content : {file.Content, file.Delivered, Expanded(file.Content)}) {
        if (contents.insert(content).second) lengths.insert(content.size());
      }
    }
    ASSERT_EQ(lengths.size(), contents.size());
  }

  void TearDown() override {
    TEngineTest::TearDown();
    if (Ram.empty()) return;
    UnmapDrive('E');
    std::error_code ignored;
    std::filesystem::remove_all(Ram, ignored);
  }

  void Configure(const TConfig& config) {
    Mode(config.KoplOnly, config.Add1To2, config.AddBothWays, config.CleanUp);
    Settings.Options.CreateBackup = Settings.DirDefaults.CreateBackup = config.Backups;
    Settings.Options.ConfirmEveryFile = Settings.DirDefaults.ConfirmEveryFile = config.Confirm;
    const bool newDir2 = config.Scenario == TScenario::NewDir2;
    Settings.Options.CreateNewDir = Settings.DirDefaults.CreateNewDir = newDir2 ? 1 : 0;
    CopyText(Settings.Path2, newDir2 ? "d:\\work\\new" : "d:\\work");
  }

  std::string Dir2Of(const TConfig& config) const {
    return config.Scenario == TScenario::NewDir2 ? Dir2New : Dir2Host;
  }

  // The scenario's files afresh, nothing else in either directory.
  void Reset(const TConfig& config) {
    for (const std::string& dir : {Dir1Host, Dir2Host}) {
      for (const std::string& name : HostNames(dir)) {
        std::error_code ignored;
        std::filesystem::remove_all(dir + "/" + name, ignored);
      }
    }
    for (const TFile& file : Files) {
      if (file.Side == 2 && config.Scenario == TScenario::NewDir2) continue;
      Put(file.Side, file.Name, file.Content, file.Stamp, file.Mode);
    }
    Program = {};
  }

  // Every file of both directories, hidden ones included.
  void Snapshot(const TConfig& config, TState& state, TStamps& stamps) const {
    const std::string dirs[] = {Dir1Host, Dir2Of(config)};
    for (int side : {1, 2}) {
      if (!HostExists(dirs[side - 1])) continue;
      for (const std::string& name : HostNames(dirs[side - 1])) {
        const std::string path = dirs[side - 1] + "/" + name;
        struct stat st = {};
        if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        state[{side, name}] = ReadHostFile(path).value_or("<unreadable>");
        stamps[{side, name}] = {st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec,
                                st.st_mode};
      }
    }
  }

  // The names the platform lists in a directory, hidden ones included.
  std::set<std::string> Listed(const std::string& dosDir) {
    std::set<std::string> names;
    TSearchRec rec;
    const std::string pattern = dosDir + "\\*.*";
    for (TDosError e = Services().FindFirst(pattern.c_str(), faAnyFile & ~faDirectory, rec);
         e == DosError::None; e = Services().FindNext(rec)) {
      names.insert(rec.Name);
    }
    return names;
  }

  // One run of the pair. The user answers every confirmation OK, a copy failure that
  // offers a choice with goOnAnswer, and the program's other failure boxes OK; any other
  // box fails the test. With op set, its nth call fails.
  TRunRecord Run(const TConfig& config, std::optional<TFileOp> op, int nth, int goOnAnswer) {
    TRunRecord record;
    TScriptedUser user;
    user.OnMessageBox("Error", ReadOnlyInTheWay, TMatch::Substring).Press(IDOK).Always();
    user.OnMessageBox("Error", GoOn, TMatch::Substring).Press(goOnAnswer).Always();
    user.OnMessageBox("Error").Press(IDOK).Always();
    for (const char* question :
         {"DIALOG_TRANSFERCONF", "DIALOG_REVERSETRANSFERCONF", "DIALOG_DELETECONF"}) {
      user.OnDialog(question).Press(IDOK).Always();
    }
    TFaultyFileServices faulty(Services());
    if (op) {
      const TDosError error = *op == TFileOp::Read ? DosError::ReadFault : DosError::WriteFault;
      faulty.Fail(*op, error, TFaultTarget::Any(), nth);
    }
    std::optional<TKernel> previous = SetKernel(faulty);
    RunPair(Window);
    SetKernel(previous);
    record.Injected = faulty.FaultsInjected();
    for (int i = 0; i < FileOpCount; ++i) record.Calls[i] = faulty.Calls(static_cast<TFileOp>(i));
    for (const TShownWindow& box : BoxesShown(user)) {
      record.Boxes.push_back(box.Caption + " | " + box.Text);
      if (box.Text.find(GoOn) != std::string::npos &&
          box.Text.find(ReadOnlyInTheWay) == std::string::npos) {
        record.OfferedGoOn = true;
      }
    }
    record.Dialogs = ModalTemplates(user);
    Snapshot(config, record.State, record.Stamps);
    return record;
  }

  const TFile* Original(int side, const std::string& name) const {
    for (const TFile& file : Files) {
      if (file.Side == side && file.Name == name) return &file;
    }
    return nullptr;
  }

  // Whether the plan replaces the file with its partner: the older of a pair, and in
  // clean-up Dir2's whatever its age.
  bool IsTarget(const TConfig& config, const TFile& file) const {
    const TFile* partner = Original(3 - file.Side, file.Name);
    if (partner == nullptr || file.Stamp.tv_sec == partner->Stamp.tv_sec) return false;
    if (config.CleanUp == 1) return file.Side == 2;
    return file.Stamp.tv_sec < partner->Stamp.tv_sec;
  }

  static bool BackupsMade(const TConfig& config) {
    return config.Backups == 1 && config.CleanUp == 0;
  }

  // Rule 2: every file that was there still is, or is under its backup name, or holds
  // the version it was meant to get, or is gone where clean-up deletes.
  void CheckNothingLost(const TConfig& config, const TState& state,
                        std::vector<std::string>& problems) const {
    auto now = [&state](int side, const std::string& name) -> std::optional<std::string> {
      auto found = state.find({side, name});
      if (found == state.end()) return std::nullopt;
      return found->second;
    };
    for (const TFile& file : Files) {
      if (file.Side == 2 && config.Scenario == TScenario::NewDir2) continue;
      const std::optional<std::string> held = now(file.Side, file.Name);
      if (held == file.Content) continue;
      if (IsTarget(config, file) && held == Original(3 - file.Side, file.Name)->Delivered) {
        continue;
      }
      const std::string backup = BackupOf(file.Name);
      if (BackupsMade(config) && !backup.empty() && now(file.Side, backup) == file.Content) {
        continue;
      }
      bool superseded = false;
      if (IsBackupName(file.Name)) {
        // An older backup gives way to the new one, which keeps its file's old content
        // (or has put it back under the file's name when the copy over it failed).
        for (const TFile& real : Files) {
          if (real.Side == file.Side && BackupOf(real.Name) == file.Name && BackupsMade(config) &&
              IsTarget(config, real) &&
              (held == real.Content || now(real.Side, real.Name) == real.Content)) {
            superseded = true;
          }
        }
        // Moved aside, it is still there.
        for (const auto& [key, content] : state) {
          if (key.first == file.Side && IsAsideOf(key.second, file.Name) &&
              content == file.Content) {
            superseded = true;
          }
        }
      }
      if (superseded) continue;
      // Clean-up deletes what only Dir2 has.
      if (config.CleanUp == 1 && file.Side == 2 && !Original(1, file.Name) && !held) continue;
      problems.push_back("lost: " + std::to_string(file.Side) + " " + file.Name + " holds " +
                         (held ? Describe(*held) : std::string("nothing")));
    }
  }

  // Rule 3: each name holds one whole content it may hold, and no temporary is left on
  // the host or listed by the platform.
  void CheckEveryNameWhole(const TConfig& config, const TState& state,
                           std::vector<std::string>& problems) {
    for (const auto& [key, content] : state) {
      const std::string& name = key.second;
      if (name.rfind(TempPrefix, 0) == 0) {
        problems.push_back("temporary left: " + std::to_string(key.first) + " " + name);
        continue;
      }
      std::set<std::string> allowed;
      for (const TFile& file : Files) {
        if (file.Name == name) allowed.insert({file.Content, file.Delivered});
        // A backup name does not end in "_", so a copy of one expands it.
        if (file.Name == name && IsBackupName(name)) allowed.insert(Expanded(file.Content));
        if (BackupOf(file.Name) == name || IsAsideOf(name, file.Name)) {
          allowed.insert({file.Content, Expanded(file.Content)});
        }
      }
      if (allowed.count(content) == 0) {
        problems.push_back("foreign or partial: " + std::to_string(key.first) + " " + name +
                           " holds " + Describe(content));
      }
    }
    const std::string dos[] = {Dos1, config.Scenario == TScenario::NewDir2
                                         ? std::string("D:\\WORK\\NEW")
                                         : std::string("D:\\WORK")};
    for (int side : {1, 2}) {
      std::set<std::string> visible;
      for (const auto& [key, content] : state) {
        if (key.first == side && key.second[0] != '.') visible.insert(key.second);
      }
      const std::set<std::string> listed = Listed(dos[side - 1]);
      for (const std::string& name : listed) {
        if (name.rfind(".~", 0) == 0) problems.push_back("temporary listed: " + name);
      }
      if (listed != visible) {
        problems.push_back("listing differs: the platform lists" + Joined(listed) +
                           ", the host has" + Joined(visible));
      }
    }
  }

  // A run without faults from the state the directories are in, and the checks of rules
  // 2 and 3 on what it leaves.
  TAfterwards RunAgain(const TConfig& config) {
    Program = {};
    TAfterwards after;
    after.State = Run(config, std::nullopt, 0, IDOK).State;
    CheckNothingLost(config, after.State, after.Problems);
    CheckEveryNameWhole(config, after.State, after.Problems);
    return after;
  }

  // The matrix: every row of the table, every call of each of the operations failed in
  // turn, each case checked as the file's head says.
  void RunMatrix(const std::vector<TFileOp>& ops) {
    const char* full = getenv("KOPLMATE_FULL_FAULT_MATRIX");
    const bool everyRow = full != nullptr && full[0] == '1';
    std::vector<TConfig> table;
    for (TScenario scenario : {TScenario::Full, TScenario::NewDir2}) {
      for (const TFileMode& m : FileModes) {
        for (int16_t backups : {int16_t{0}, int16_t{1}}) {
          for (int16_t confirm : {int16_t{0}, int16_t{1}}) {
            TConfig row{m.Name,  m.KoplOnly, m.Add1To2, m.AddBothWays, m.CleanUp,
                        backups, confirm,    scenario};
            for (size_t i = 0; i < table.size() && !everyRow; ++i) {
              if (SameRow(table[i], Representative(row))) row.SameAs = static_cast<int>(i);
            }
            table.push_back(row);
          }
        }
      }
    }

    const auto started = std::chrono::steady_clock::now();
    int faultedRuns = 0, failingCases = 0, secondRuns = 0, secondRunsKnown = 0;
    std::map<std::string, int> runsPerOp;
    std::map<std::string, std::map<std::string, int>> kinds;  // problem, op: cases
    std::vector<TRunRecord> references;
    for (const TConfig& config : table) {
      const auto rowStarted = std::chrono::steady_clock::now();
      const std::string configText = ConfigText(config);
      SCOPED_TRACE(configText);
      Configure(config);

      // The run without faults counts the calls; what it leaves, and what the run after it
      // leaves, are what every faulted run is measured by.
      Reset(config);
      references.push_back(Run(config, std::nullopt, 0, IDOK));
      const TRunRecord& reference = references.back();
      {
        std::vector<std::string> problems;
        CheckNothingLost(config, reference.State, problems);
        CheckEveryNameWhole(config, reference.State, problems);
        EXPECT_TRUE(problems.empty()) << "the run without faults:\n" << Lines(problems);
      }
      if (config.SameAs >= 0) {
        // A row the program runs like an earlier one: the same calls, boxes, questions and
        // outcome without faults, so the same under each fault.
        const TRunRecord& same = references[static_cast<size_t>(config.SameAs)];
        for (int i = 0; i < FileOpCount; ++i) {
          EXPECT_EQ(reference.Calls[i], same.Calls[i])
              << FileOpName(static_cast<TFileOp>(i)) << " calls, as in "
              << ConfigText(table[static_cast<size_t>(config.SameAs)]);
        }
        EXPECT_EQ(reference.Boxes, same.Boxes);
        EXPECT_EQ(reference.Dialogs, same.Dialogs);
        EXPECT_EQ(reference.State, same.State);
        printf("[ matrix   ] %s: runs as %s\n", configText.c_str(),
               ConfigText(table[static_cast<size_t>(config.SameAs)]).c_str());
        continue;
      }
      // A run without faults from a state always ends alike: each state's is run once.
      std::map<std::pair<TState, TStamps>, TAfterwards> afterwards;
      afterwards[{reference.State, reference.Stamps}] = RunAgain(config);
      const TState wantedAgain = RealNames(afterwards.begin()->second.State);
      EXPECT_TRUE(afterwards.begin()->second.Problems.empty())
          << "the second run without faults:\n" << Lines(afterwards.begin()->second.Problems);

      int rowRuns = 0;
      for (TFileOp op : ops) {
        const int count = reference.Calls[static_cast<int>(op)];
        for (int nth = 1; nth <= count; ++nth) {
          bool offeredGoOn = false;
          for (int answer : {IDOK, IDCANCEL}) {
            // Cancel is a different answer only where a box offered the choice.
            if (answer == IDCANCEL && !offeredGoOn) continue;
            const std::string where = std::string(FileOpName(op)) + " #" + std::to_string(nth) +
                                      " of " + std::to_string(count) + ", " + configText +
                                      ", answer " + (answer == IDOK ? "OK" : "Cancel");
            SCOPED_TRACE(where);
            Reset(config);
            const int descriptors = OpenDescriptors();
            const TRunRecord faulted = Run(config, op, nth, answer);
            ++faultedRuns;
            ++rowRuns;
            ++runsPerOp[FileOpName(op)];
            offeredGoOn = faulted.OfferedGoOn;
            std::vector<std::string> problems;
            // 1. The run came back (the scripted user fails any box it was not given and
            // ends any wait) with its dialogs closed, its tables released, its files closed.
            if (faulted.Injected != 1) {
              problems.push_back("faults injected: " + std::to_string(faulted.Injected));
            }
            if (Engine.StatusDialog != nullptr) problems.push_back("status dialog: left open");
            if (Window.Table1.Names || Window.Table2.Names) problems.push_back("tables: kept");
            if (OpenDescriptors() != descriptors) problems.push_back("descriptors: left open");
            // 2 and 3.
            CheckNothingLost(config, faulted.State, problems);
            CheckEveryNameWhole(config, faulted.State, problems);
            // A failure the user was not told of changed nothing (an older backup that
            // could not be erased once the new one stood aside is no change of his files).
            if (faulted.Boxes == reference.Boxes &&
                WithoutAsides(faulted.State) != WithoutAsides(reference.State)) {
              problems.push_back(
                  "unreported failure: no box told of it, and afterwards\n" +
                  DiffText(WithoutAsides(faulted.State), WithoutAsides(reference.State)));
            }
            // 4. A run without faults then brings the pair where it brings an unfaulted one.
            auto known = afterwards.find({faulted.State, faulted.Stamps});
            if (known == afterwards.end()) {
              known = afterwards.emplace(std::make_pair(faulted.State, faulted.Stamps),
                                         RunAgain(config)).first;
              ++secondRuns;
            } else {
              ++secondRunsKnown;
            }
            const TAfterwards& after = known->second;
            // Also after Cancel: the targets the run did not reach took their names back.
            TState now = RealNames(after.State), wanted = wantedAgain;
            if (now != wanted) {
              problems.push_back("next run differs: after it\n" + DiffText(now, wanted));
            }
            for (const std::string& problem : after.Problems) {
              problems.push_back("after the next run, " + problem);
            }
            // Each kind of problem is shown in full for its first few cases of each
            // operation, and counted for all.
            bool show = false;
            for (const std::string& problem : problems) {
              if (++kinds[problem.substr(0, problem.find(':'))][FileOpName(op)] <= 3) show = true;
            }
            if (problems.empty()) continue;
            ++failingCases;
            if (show) {
              ADD_FAILURE() << where << ":\n" << Lines(problems) << "boxes:\n"
                            << Lines(faulted.Boxes);
            }
          }
        }
      }
      printf("[ matrix   ] %s: %d faulted runs, %.2f s\n", configText.c_str(), rowRuns,
             std::chrono::duration<double>(std::chrono::steady_clock::now() - rowStarted).count());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    printf("[ matrix   ] %zu rows, %d faulted runs:", table.size(), faultedRuns);
    for (const auto& [op, runs] : runsPerOp) printf(" %s %d", op.c_str(), runs);
    printf("; %d second runs, %d known from an equal state; %d failing; %.1f s%s\n", secondRuns,
           secondRunsKnown, failingCases, seconds, Ram.empty() ? "" : " (drives in RAM)");
    for (const auto& [kind, perOp] : kinds) {
      printf("[ matrix   ]   %s:", kind.c_str());
      for (const auto& [op, cases] : perOp) printf(" %s %d", op.c_str(), cases);
      printf("\n");
    }
    RecordProperty("FaultedRuns", faultedRuns);
    EXPECT_EQ(failingCases, 0);
  }

  std::vector<TFile> Files;
  std::string Ram, Dir2New;
  std::string Dos1 = "C:\\WORK";
};


TEST_F(SyncFaultMatrixTest, EveryCallOfEveryWriteOperationFailedInTurnLosesNothing) {
  RunMatrix(WriteOps);
}

// A listing that fails must end the pair with a message: taken for a short one, it would
// make a file the other side has look like one only this side has, so that adding copies
// an older file over a newer one and clean-up offers to delete files Dir1 has.
TEST_F(SyncFaultMatrixTest, EveryCallOfADirectoryListingFailedInTurnLosesNothing) {
  RunMatrix(ListingOps);
}

TEST_F(SyncFaultMatrixTest, AFailedDirectoryListingIsNotTakenForAShortOne) {
  struct TCase {
    const char* Name;
    TFileOp Op;
    int Side;  // whose listing fails: every FindFirst of it, or the first FindNext (Dir1's)
  };
  // Add1To2 copies Dir1's older B.TXT over Dir2's newer one when Dir2's listing fails;
  // clean-up offers to delete every Dir2 file when Dir1's fails.
  const TCase cases[] = {{"Dir2's FindFirst", TFileOp::FindFirst, 2},
                         {"Dir1's FindFirst", TFileOp::FindFirst, 1},
                         {"Dir1's first FindNext", TFileOp::FindNext, 1}};
  const TConfig rows[] = {{"Add1To2", 0, 1, 0, 0, 0, 0, TScenario::Full},
                          {"AddBothWays", 0, 0, 1, 0, 0, 0, TScenario::Full},
                          {"CleanUp", 0, 0, 0, 1, 0, 0, TScenario::Full}};
  for (const TConfig& config : rows) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(ConfigText(config) + ", " + c.Name + " fails");
      Configure(config);
      Reset(config);
      TScriptedUser user;
      user.OnMessageBox("Error").Press(IDOK).Always();
      for (const char* question :
           {"DIALOG_TRANSFERCONF", "DIALOG_REVERSETRANSFERCONF", "DIALOG_DELETECONF"}) {
        user.OnDialog(question).Press(IDOK).Always();
      }
      TFaultyFileServices faulty(Services());
      if (c.Op == TFileOp::FindFirst) {
        const std::string pattern = (c.Side == 1 ? Dos1 : std::string("D:\\WORK")) + "\\*.*";
        faulty.Fail(c.Op, DosError::AccessDenied, TFaultTarget::Path(pattern));
      } else {
        faulty.Fail(c.Op, DosError::AccessDenied, TFaultTarget::Any(), 1);
      }
      std::optional<TKernel> previous = SetKernel(faulty);
      RunPair(Window);
      SetKernel(previous);
      std::vector<std::string> problems;
      TState state;
      TStamps stamps;
      Snapshot(config, state, stamps);
      CheckNothingLost(config, state, problems);
      EXPECT_TRUE(problems.empty()) << Lines(problems) << user.TranscriptText();
      EXPECT_FALSE(BoxesShown(user).empty()) << "the failed listing went unreported";
    }
  }
}
}  // namespace
