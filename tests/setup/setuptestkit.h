// Test kit for the installer: a test prefix with private XDG folders, a distribution disk
// on drive D:, and the installer run in process under a scripted user.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QProcessEnvironment>

#include "tests/platform/ddeml/desktoptestkit.h"
#include "tests/support/files/faultyfiles.h"
#include "tests/support/files/testprefix.h"
#include "tests/support/user/scripteduser.h"

// The files of a test disk, by disk name: what each one expands to.
struct TTestDisk {
  std::map<std::string, std::string> Expanded;
};

class TSetupTest : public TPrefixTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the seven distribution files and BWCC.DL_ into the disk folder, compressing the
  // names that end in '_' with lzcompress; gives what each expands to.
  void MakeDisk(const std::string& folder);
  // Compresses content into the host file path.
  void WriteCompressed(const std::string& path, const std::string& content);
  // New host services that start on the disk (D:\) or on another host folder. A faulty
  // layer in force is taken out first, so that it never outlives the services behind it.
  void StartOn(const std::string& hostDir);
  // A fault-injecting layer in front of the host services, in force until StartOn, the
  // next call or the end of the test.
  TFaultyFileServices& PutFaultyLayer();
  void RemoveFaultyLayer();
  // The installer, as the program entry runs it.
  int RunSetup(const char* firstArgument = nullptr);
  // Scripts one installation into target: Continue, the target typed and OK, then the
  // group declined when it is to pass, or the free-space box answered when it is not.
  static void ScriptInstallation(TScriptedUser& user, const std::string& target, bool passes);

  // The boxes of the transcript as "caption|text".
  std::vector<std::string> BoxLines() const;
  // The command texts that reached Progman, and the sizes of their blocks.
  std::vector<std::string> ProgmanCommands() const;
  std::vector<size_t> ProgmanBlockSizes() const;

  std::string TargetHost(const std::string& relative) const { return HostFile('C', relative); }
  // The environment of an installer or program in a process of its own: this process's,
  // with the test's prefix, home and XDG folders in it.
  QProcessEnvironment ProcessEnvironment() const;

  TXdgFolders Xdg{Root()};
  std::string Disk;
  TTestDisk Files;
  TScriptedUser User;

 private:
  std::unique_ptr<TFaultyFileServices> Faulty;
};

// The texts of the disk as the source tree holds them.
std::string DiskText(const char* name);
std::string ReadWhole(const std::string& hostPath);
