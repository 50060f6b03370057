// The installer's test kit.
#include "tests/setup/setuptestkit.h"

#include <sys/wait.h>
#include <spawn.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "ddeml/ddeml.h"
#include "platform/ddeml/progman.h"
#include "setup/setupstate.h"
#include "user/messagequeue.h"
#include "user/windefs.h"
#include "setup/welcome.h"

// Builds the surroundings of an installer test and runs SetupMain inside the test process. SetUp
// clears the global state, fills a distribution disk on D: and starts the file services there; a
// test then scripts its user, calls RunSetup and reads the transcript, the host files or the
// blocks Progman received. Files.Expanded keeps the uncompressed content of the disk, so tests can
// compare installed files and work out sizes. SetupState, DdeSystem, the Progman service and the
// kernel in force outlive a fixture, so TearDown resets them.
extern char** environ;

// A file that cannot be opened gives an empty string, the same as an empty file. Binary mode keeps
// the bytes as they are.
std::string ReadWhole(const std::string& hostPath) {
  std::ifstream file(hostPath, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

std::string DiskText(const char* name) {
  return ReadWhole(std::string(KOPLMATE_DISK_TEXTS) + "/" + name);
}

void TSetupTest::SetUp() {
  SetupState = {};
  DdeSystem = {};
  DdeSystem.Desktop = TDesktopPresence::Present;
  ProgmanService().Reset();
  WriteHostFile(HostFile('C', "WINDOWS/WIN.INI"),
                "[HostPrograms]\nWRITE.EXE=/opt/viewer\nNOTEPAD.EXE=/opt/editor\n");
  Disk = MapDrive('D');
  MakeDisk(Disk);
  // Comes last, since the drive has to be mapped and filled before services start on it.
  StartOn(Disk);
}

void TSetupTest::TearDown() {
  // The layer goes first, while the services behind it still exist.
  RemoveFaultyLayer();
  ProgmanService().Reset();
  DdeSystem = {};
  SetupState = {};
}

void TSetupTest::WriteCompressed(const std::string& path, const std::string& content) {
  // The plain copy lies beside the target and is deleted at the end, so the disk folder keeps only
  // distribution files.
  std::string plain = path + ".plain";
  WriteHostFile(plain, content);
  std::vector<std::string> words = {KOPLMATE_LZCOMPRESS, plain, path};
  std::vector<char*> argv;
  // argv points into the strings of words, which therefore must stay unchanged until the process
  // has been spawned.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = -1;
  // posix_spawn returns its error number directly. A failed ASSERT leaves only this function, and
  // MakeDisk carries on with its next file.
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_EQ(status, 0) << "lzcompress failed on " << plain;
  unlink(plain.c_str());
}

void TSetupTest::MakeDisk(const std::string& folder) {
  for (const char* name : {"FILE_ID.DIZ", "README.TXT", "VENDINFO.DIZ", "VENDOR.TXT"}) {
    Files.Expanded[name] = DiskText(name);
    WriteHostFile(folder + "/" + name, Files.Expanded[name]);
  }
  std::string program = "#!/bin/sh\n# stands in for the synchroniser\n";
  for (int i = 0; i < 200; ++i) program += "echo line " + std::to_string(i % 7) + "\n";
  // The key is the name on the disk, with its underscore, while the source text has the expanded
  // name.
  Files.Expanded["HELPFILE.WR_"] = DiskText("HELPFILE.WRI");
  Files.Expanded["KOPLMA41.EX_"] = program;
  Files.Expanded["KOPLMA41.HL_"] = "<html><body><h1>Koplmate help</h1></body></html>\n";
  // 3000 + 7 = 3007 bytes. The free-space tests take this size from the map, so it can change
  // without touching them.
  Files.Expanded["BWCC.DL_"] = std::string(3000, 'B') + "library";
  for (const char* name : {"HELPFILE.WR_", "KOPLMA41.EX_", "KOPLMA41.HL_", "BWCC.DL_"}) {
    WriteCompressed(folder + "/" + name, Files.Expanded[name]);
  }
}

void TSetupTest::StartOn(const std::string& hostDir) {
  RemoveFaultyLayer();
  Restart(hostDir);
}

QProcessEnvironment TSetupTest::ProcessEnvironment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // insert replaces an inherited value of the same name, so the test's folders win over the user's
  // own.
  environment.insert("KOPLMATE_PREFIX", QString::fromStdString(Prefix()));
  environment.insert("HOME", QString::fromStdString(Home()));
  environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(Xdg.RuntimeDir));
  environment.insert("XDG_DATA_HOME", QString::fromStdString(Xdg.DataHome));
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString(Xdg.ConfigHome));
  return environment;
}

TFaultyFileServices& TSetupTest::PutFaultyLayer() {
  // Without this, assigning the new layer would destroy the old one while the kernel still used
  // it. The returned reference is valid only until the layer is removed.
  RemoveFaultyLayer();
  Faulty = std::make_unique<TFaultyFileServices>(Services());
  SetKernel(*Faulty);
  return *Faulty;
}

void TSetupTest::RemoveFaultyLayer() {
  if (!Faulty) return;
  // The kernel must let go of the layer before reset destroys it.
  SetKernel(Services());
  Faulty.reset();
}

int TSetupTest::RunSetup(const char* firstArgument) {
  int code = SetupMain(firstArgument);
  // An installer that ended on the quit request still had its welcome window, whose
  // destruction posts a second quit; it must not end the next run of the same test.
  MSG msg;
  // Messages are dropped without being dispatched, until the queue is empty.
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  return code;
}

void TSetupTest::ScriptInstallation(TScriptedUser& user, const std::string& target, bool passes) {
  user.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDCANCEL);
  user.OnDialog("DIALOG_SELECTDIRECTORY").Type(112, target.c_str()).Press(IDOK);
  if (passes) {
    user.OnMessageBox("Create Group?").Press(IDNO);
    user.OnMessageBox("Windows Group Not Created").Press(IDOK);
    return;
  }
  // The target is part of the expected text, so it has to be spelled as the installer will show
  // it.
  const std::string text = "There Is Not Enough Space On The Disk To Add The Required Files To " +
                           target +
                           ".  Please Select A Different Drive Or Make Some Room On The One That "
                           "You Have Selected.";
  user.OnMessageBox("Insufficient Disk Space", text.c_str()).Press(IDOK);
}

std::vector<std::string> TSetupTest::BoxLines() const {
  std::vector<std::string> lines;
  // Reads the fixture's User only; boxes answered by a user that a test made itself are not
  // included.
  for (const TTranscriptEntry& entry : User.Shown("MessageBox")) {
    lines.push_back(entry.Shown.Caption + "|" + entry.Shown.Text);
  }
  return lines;
}

std::vector<std::string> TSetupTest::ProgmanCommands() const {
  std::vector<std::string> commands;
  for (const std::vector<uint8_t>& block : ProgmanService().Received()) {
    // The text ends at the first NUL, or at the end of the block if there is none, so a block
    // without a terminator is not read past its end.
    commands.emplace_back(reinterpret_cast<const char*>(block.data()),
                          strnlen(reinterpret_cast<const char*>(block.data()), block.size()));
  }
  return commands;
}

std::vector<size_t> TSetupTest::ProgmanBlockSizes() const {
  std::vector<size_t> sizes;
  // Counts the whole block, including the NUL and whatever follows it, so a size can exceed the
  // length of its command text.
  for (const std::vector<uint8_t>& block : ProgmanService().Received()) sizes.push_back(block.size());
  return sizes;
}
