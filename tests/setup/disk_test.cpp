// The disk the build assembles: its names, its compressed files, an installation from it
// that gives back every input byte for byte, and the installer's single-instance rule
// between real processes started on it.
#include <gtest/gtest.h>
#include <dirent.h>
#include <elf.h>
#include <sys/stat.h>

#include <cstring>
#include <map>

#include <filesystem>
#include <set>

#include <QProcess>

#include "platform/user/lookup/runtimedir.h"
#include "platform/user/lookup/windowentry.h"
#include "lookup/windowlookup.h"
#include "setup/setupstate.h"
#include "tests/setup/setuptestkit.h"

namespace {

// The first bytes of every file in the platform's LZ format.
const std::string LzMagic("SZDD\x88\xF0\x27\x33", 8);

struct TDiskRow {
  const char* DiskName;
  const char* InstalledName;
  const char* Input;  // what the build put on the disk under DiskName
};

const TDiskRow DiskRows[] = {
    {"FILE_ID.DIZ", "FILE_ID.DIZ", KOPLMATE_DISK_TEXTS "/FILE_ID.DIZ"},
    {"HELPFILE.WR_", "HELPFILE.WRI", KOPLMATE_DISK_TEXTS "/HELPFILE.WRI"},
    {"README.TXT", "README.TXT", KOPLMATE_DISK_TEXTS "/README.TXT"},
    {"VENDINFO.DIZ", "VENDINFO.DIZ", KOPLMATE_DISK_TEXTS "/VENDINFO.DIZ"},
    {"VENDOR.TXT", "VENDOR.TXT", KOPLMATE_DISK_TEXTS "/VENDOR.TXT"},
    {"KOPLMA41.EX_", "KOPLMA41.EXE", KOPLMATE_DISK_PROGRAM},
    {"KOPLMA41.HL_", "KOPLMA41.HLP", KOPLMATE_HELPFILE},
};

bool Compressed(const std::string& diskName) { return diskName.back() == '_'; }

// Installations from a copy of the disk the build made, on drive D:.
class SetupBuiltDiskTest : public TSetupTest {
 protected:
  void SetUp() override {
    TSetupTest::SetUp();
    std::filesystem::remove_all(Disk);
    std::filesystem::copy(KOPLMATE_DISK_DIR, Disk);
    StartOn(Disk);
  }
};

TEST(SetupBuiltDisk, HoldsTheInstallerTheSevenFilesAndTheLibraryUnderTheirDiskNames) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(KOPLMATE_DISK_DIR)) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"BWCC.DL_", "FILE_ID.DIZ", "HELPFILE.WR_", "KOPLMA41.EX_",
                                          "KOPLMA41.HL_", "README.TXT", "SETUPKM.EXE",
                                          "VENDINFO.DIZ", "VENDOR.TXT"}));
  std::string disk = KOPLMATE_DISK_DIR;
  for (size_t row = 0; row < std::size(DiskRows); ++row) {
    std::string content = ReadWhole(disk + "/" + DiskRows[row].DiskName);
    if (Compressed(DiskRows[row].DiskName)) {
      EXPECT_EQ(content.substr(0, LzMagic.size()), LzMagic) << "row " << row;
    } else {
      EXPECT_EQ(content, ReadWhole(DiskRows[row].Input)) << "row " << row;
    }
  }
  EXPECT_EQ(ReadWhole(disk + "/BWCC.DL_").substr(0, LzMagic.size()), LzMagic);
  // Programs are compared as one truth value: their printed difference would not fit.
  EXPECT_TRUE(ReadWhole(disk + "/SETUPKM.EXE") == ReadWhole(KOPLMATE_DISK_SETUPKM));
  struct stat status {};
  ASSERT_EQ(stat((disk + "/SETUPKM.EXE").c_str(), &status), 0);
  EXPECT_NE(status.st_mode & S_IXUSR, 0u);
}

// The sections of a 64-bit ELF file by name, with their contents; empty when the file
// cannot be read as one.
std::map<std::string, std::string> ElfSections(const std::string& file) {
  std::map<std::string, std::string> sections;
  std::string bytes = ReadWhole(file);
  Elf64_Ehdr header{};
  if (bytes.size() < sizeof header) return sections;
  memcpy(&header, bytes.data(), sizeof header);
  if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return sections;
  auto section = [&](size_t index) {
    Elf64_Shdr entry{};
    size_t at = header.e_shoff + index * sizeof entry;
    if (at + sizeof entry <= bytes.size()) memcpy(&entry, bytes.data() + at, sizeof entry);
    return entry;
  };
  Elf64_Shdr names = section(header.e_shstrndx);
  for (size_t i = 1; i < header.e_shnum; ++i) {
    Elf64_Shdr entry = section(i);
    std::string name = bytes.c_str() + names.sh_offset + entry.sh_name;
    sections[name] = entry.sh_type == SHT_NOBITS ? std::string() : bytes.substr(entry.sh_offset, entry.sh_size);
  }
  return sections;
}

// The disk's programs are the build's programs without their debug information: the same
// code and data, the symbol table kept. The build keeps its debug build.
TEST(SetupBuiltDisk, ProgramsCarryTheBuildsCodeWithoutDebugInformation) {
  const std::pair<const char*, const char*> rows[] = {
      {KOPLMATE_DISK_SETUPKM, KOPLMATE_SETUPKM},
      {KOPLMATE_DISK_PROGRAM, KOPLMATE_PROGRAM},
      {KOPLMATE_DISK_BWCC, KOPLMATE_BWCC},
  };
  for (size_t row = 0; row < std::size(rows); ++row) {
    std::map<std::string, std::string> disk = ElfSections(rows[row].first);
    std::map<std::string, std::string> built = ElfSections(rows[row].second);
    ASSERT_FALSE(disk.empty()) << "row " << row;
    EXPECT_EQ(built.count(".debug_info"), 1u) << "row " << row;
    for (const auto& [name, contents] : disk) {
      EXPECT_FALSE(name.starts_with(".debug")) << "row " << row << ": " << name;
    }
    for (const char* name : {".text", ".rodata", ".data", ".dynsym"}) {
      ASSERT_EQ(disk.count(name), 1u) << "row " << row << ": " << name;
      EXPECT_TRUE(disk[name] == built[name]) << "row " << row << ": " << name;
    }
    EXPECT_EQ(disk.count(".symtab"), 1u) << "row " << row;
    EXPECT_LT(ReadWhole(rows[row].first).size(), ReadWhole(rows[row].second).size() / 2) << "row " << row;
  }
  // SETUPKM.EXE goes on the disk as it is; the other two compressed, and the installation
  // below gives them back byte for byte.
  EXPECT_TRUE(ReadWhole(std::string(KOPLMATE_DISK_DIR) + "/SETUPKM.EXE") == ReadWhole(KOPLMATE_DISK_SETUPKM));
}

TEST_F(SetupBuiltDiskTest, InstallationGivesBackEveryInputOfTheDiskByteForByte) {
  User.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDCANCEL);
  User.OnDialog("DIALOG_SELECTDIRECTORY").Press(IDOK);
  User.OnMessageBox("Create Group?").Press(IDYES);
  EXPECT_EQ(RunSetup(), 0);
  EXPECT_EQ(BoxLines().size(), 1u) << User.TranscriptText();
  for (size_t row = 0; row < std::size(DiskRows); ++row) {
    std::optional<std::string> installed =
        ReadHostFile(TargetHost(std::string("KOPLMATE/") + DiskRows[row].InstalledName));
    ASSERT_TRUE(installed) << "row " << row;
    EXPECT_TRUE(*installed == ReadWhole(DiskRows[row].Input)) << "row " << row;
  }
  std::optional<std::string> library = ReadHostFile(TargetHost("WINDOWS/SYSTEM/BWCC.DLL"));
  ASSERT_TRUE(library);
  EXPECT_TRUE(*library == ReadWhole(KOPLMATE_DISK_BWCC));
  EXPECT_EQ(FolderNames(Xdg.Applications()).size(), 3u);
}

// The free-space check of the built disk counts what its files expand to, not a fixed
// figure of some 200 000 bytes, with BWCC.DLL to be written into the empty system
// directory.
TEST_F(SetupBuiltDiskTest, TheFreeSpaceCheckCountsWhatTheDiskExpandsTo) {
  int64_t need = static_cast<int64_t>(ReadWhole(KOPLMATE_DISK_BWCC).size());
  for (const TDiskRow& row : DiskRows) need += static_cast<int64_t>(ReadWhole(row.Input).size());
  ASSERT_GT(need, 201'000);
  for (int64_t margin : {999, 1000}) {
    SetupState = {};
    const bool passes = margin == 1000;
    TFaultyFileServices& faulty = PutFaultyLayer();
    faulty.SetFreeBytes('C', need + margin);
    const std::string target = "C:\\M" + std::to_string(margin);
    TScriptedUser user;
    ScriptInstallation(user, target, passes);
    RunSetup();
    RemoveFaultyLayer();
    EXPECT_EQ(HostExists(TargetHost("M" + std::to_string(margin) + "/KOPLMA41.EXE")), passes)
        << margin;
    EXPECT_EQ(HostExists(TargetHost("WINDOWS/SYSTEM/BWCC.DLL")), passes) << margin;
  }
}

// Both installers are the disk's SETUPKM.EXE in processes of their own, started on the
// disk with the test's prefix and runtime directory; this process only looks on through
// the window lookup.
class SetupSecondInstallerTest : public SetupBuiltDiskTest {
 protected:
  ~SetupSecondInstallerTest() override {
    if (First.state() == QProcess::NotRunning) return;
    First.kill();
    First.waitForFinished(10000);
  }

  void Prepare(QProcess& copy) {
    QProcessEnvironment environment = ProcessEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    copy.setProcessEnvironment(environment);
    copy.setWorkingDirectory(QString::fromStdString(Disk));
  }

  HWND StartFirst() {
    Prepare(First);
    First.start(QString::fromStdString(Disk + "/SETUPKM.EXE"), {});
    if (!First.waitForStarted(10000)) return nullptr;
    for (int i = 0; i < 500; ++i) {
      if (HWND window = FindWindow(nullptr, SetupProfile.WelcomeCaption)) return window;
      if (First.waitForFinished(20)) return nullptr;
    }
    return nullptr;
  }

  int RunSecond() {
    QProcess second;
    Prepare(second);
    second.start(QString::fromStdString(Disk + "/SETUPKM.EXE"), {});
    SecondPid = second.processId();
    if (!second.waitForFinished(20000)) {
      second.kill();
      second.waitForFinished();
      return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  }

  // The processes that have announced a window, by pid.
  std::set<int64_t> AnnouncingProcesses() {
    std::set<int64_t> pids;
    std::string directory = WindowRuntimeDirectory();
    for (const auto& file : std::filesystem::directory_iterator(directory)) {
      TWindowEntry entry;
      if (file.path().extension() == ".win" && ReadWindowEntry(file.path().string(), entry)) {
        pids.insert(entry.Pid);
      }
    }
    return pids;
  }

  QProcess First;
  int64_t SecondPid = 0;
};

struct TSecondRow {
  bool Minimised;
};

TEST_F(SetupSecondInstallerTest, SecondInstallerRestoresOrRaisesTheFirstAndEndsWithZero) {
  const TSecondRow rows[] = {{true}, {false}};
  for (size_t row = 0; row < std::size(rows); ++row) {
    HWND first = StartFirst();
    ASSERT_NE(first, nullptr) << "row " << row;
    if (rows[row].Minimised) {
      ShowWindow(first, 2);  // minimised
      ASSERT_TRUE(IsIconic(first)) << "row " << row;
    }
    EXPECT_EQ(RunSecond(), 0) << "row " << row;
    EXPECT_NE(SecondPid, 0) << "row " << row;
    EXPECT_FALSE(IsIconic(first)) << "row " << row;
    EXPECT_EQ(First.state(), QProcess::Running) << "row " << row;
    EXPECT_EQ(AnnouncingProcesses(), std::set<int64_t>{First.processId()}) << "row " << row;
    // A termination signal ends the first installer the way the quit request does.
    First.terminate();
    ASSERT_TRUE(First.waitForFinished(10000)) << "row " << row;
    EXPECT_EQ(First.exitStatus(), QProcess::NormalExit) << "row " << row;
    EXPECT_EQ(First.exitCode(), 0) << "row " << row;
  }
}

}  // namespace
