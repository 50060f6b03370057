// Starting host programs for DOS program names, and the per-user instance lock.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/programs.h"
#include "kernel/fileservices.h"
#include "tests/support/files/faultyfiles.h"
#include "tests/support/files/testprefix.h"

namespace {

using TWords = std::vector<std::string>;

TEST(KernelSplitCommandLine, WordsAndQuotes) {
  struct TRow {
    const char* Line;
    TWords Words;
  } rows[] = {
      {"NOTEPAD.EXE C:\\WINDOWS\\KOPLMATE.INI", {"NOTEPAD.EXE", "C:\\WINDOWS\\KOPLMATE.INI"}},
      {"  a \t b  ", {"a", "b"}},
      {"\"two words\" x", {"two words", "x"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"", {}},
      {"$(rm -rf /) ; | &", {"$(rm", "-rf", "/)", ";", "|", "&"}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(SplitCommandLine(rows[i].Line), rows[i].Words) << "row " << i;
  }
  EXPECT_EQ(ProgramFileName("c:\\windows\\notepad"), "NOTEPAD.EXE");
  EXPECT_EQ(ProgramFileName("write.exe"), "WRITE.EXE");
}

class KernelProgramsTest : public TPrefixTest {
 protected:
  // A script that writes each of its arguments on a line of the file named first.
  std::string RecorderScript() {
    std::string script = Root() + "/record.sh";
    WriteHostFile(script,
                  "#!/bin/sh\nout=$1\nshift\nfor a in \"$@\"; do echo \"$a\" >> \"$out\"; done\n",
                  0755);
    return script;
  }
  void MapProgram(const std::string& name, const std::string& command) {
    ASSERT_NE(WritePrivateProfileString("HostPrograms", name.c_str(), command.c_str(), "WIN.INI"),
              0);
  }
  // Waits until the instance has ended; false after ten seconds.
  bool WaitForEnd(uint16_t instance) {
    for (int i = 0; i < 1000; ++i) {
      if (GetModuleUsage(instance) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(KernelProgramsTest, MappedProgramGetsHostPathsAndPlainWords) {
  std::string out = Root() + "/args.txt";
  MapProgram("NOTEPAD.EXE", RecorderScript() + " " + out);
  WriteHostFile(HostFile('C', "WINDOWS/KOPLMATE.INI"), "[KOPLMATE]\n");
  uint16_t instance = WinExec("notepad c:\\windows\\koplmate.ini $(touch x) ;", SW_SHOWNORMAL);
  ASSERT_GE(instance, 32);
  ASSERT_TRUE(WaitForEnd(instance));
  EXPECT_EQ(ReadHostFile(out), HostFile('C', "WINDOWS/KOPLMATE.INI") + "\n$(touch\nx)\n;\n");
  EXPECT_EQ(GetModuleUsage(instance), 0);
}

// DOS paths in Windows-1252 reach the program as the host's names: UTF-8 for the names
// seen in Windows-1252 and for a file still to be made, the bytes of a name seen byte
// for byte.
TEST_F(KernelProgramsTest, DosPathArgumentsInWindows1252BecomeTheHostsNames) {
  std::string out = Root() + "/args.txt";
  MapProgram("NOTEPAD.EXE", RecorderScript() + " " + out);
  WriteHostFile(HostFile('C', "Übung/Ärger.txt"), "x");
  WriteHostFile(HostFile('C', "\xFC" "ber.txt"), "x");
  uint16_t instance = WinExec("notepad c:\\\xDC" "bung\\\xC4" "rger.txt C:\\\xFC" "ber.txt "
                              "c:\\\xDC" "bung\\neu\xE9.txt",
                              SW_SHOWNORMAL);
  ASSERT_GE(instance, 32);
  ASSERT_TRUE(WaitForEnd(instance));
  EXPECT_EQ(ReadHostFile(out), HostFile('C', "Übung/Ärger.txt") + "\n" +
                                   HostFile('C', "\xFC" "ber.txt") + "\n" +
                                   HostFile('C', "Übung/neué.txt") + "\n");
}

// A WIN.INI mapping names a host program in host text, however the file is written: a
// folder name in UTF-8 from an editor, or in the bytes of a Windows-1252 file.
TEST_F(KernelProgramsTest, MappedHostCommandIsTakenAsTheFileHoldsIt) {
  const std::string folders[] = {"B\xC3\xBC" "cher", "B\xFC" "cher"};
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    std::string script = Root() + "/" + folder + "/record.sh";
    std::string out = Root() + "/" + folder + "/args.txt";
    WriteHostFile(script,
                  "#!/bin/sh\nout=$1\nshift\nfor a in \"$@\"; do echo \"$a\" >> \"$out\"; done\n",
                  0755);
    WriteHostFile(HostFile('C', "WINDOWS/WIN.INI"),
                  "[HostPrograms]\r\nNOTEPAD.EXE=" + script + " " + out + "\r\n");
    EXPECT_EQ(MappedHostCommand("NOTEPAD.EXE"), (TWords{script, out}));
    uint16_t instance = WinExec("notepad word", SW_SHOWNORMAL);
    ASSERT_GE(instance, 32);
    ASSERT_TRUE(WaitForEnd(instance));
    EXPECT_EQ(ReadHostFile(out), "word\n");
  }
  EXPECT_EQ(MappedHostCommand("WRITE.EXE"), TWords{});
}

TEST_F(KernelProgramsTest, ModuleUsageIsOneWhileTheChildRunsThenZero) {
  MapProgram("SLOW.EXE", "/bin/sleep 1");
  uint16_t instance = WinExec("SLOW.EXE", SW_SHOWNORMAL);
  ASSERT_GE(instance, 32);
  EXPECT_EQ(GetModuleUsage(instance), 1);
  EXPECT_TRUE(WaitForEnd(instance));
  EXPECT_EQ(GetModuleUsage(instance), 0);
  EXPECT_EQ(GetModuleUsage(12345), 0);
}

TEST_F(KernelProgramsTest, ProgramNamedByADosPathRunsDirectly) {
  std::string out = Root() + "/ran.txt";
  THandle handle = InvalidHandle;
  ASSERT_EQ(MkDir("C:\\TOOLS"), DosError::None);
  ASSERT_EQ(Kernel().Files().FileCreate("C:\\TOOLS\\RUN.BAT", handle), DosError::None);
  std::string script = "#!/bin/sh\necho \"$1\" > " + out + "\n";
  uint32_t done = 0;
  Kernel().Files().BlockWrite(handle, script.data(), static_cast<uint32_t>(script.size()), done);
  ASSERT_EQ(Kernel().Files().FileClose(handle), DosError::None);
  uint16_t instance = WinExec("C:\\TOOLS\\RUN.BAT hello", SW_SHOWNORMAL);
  ASSERT_GE(instance, 32);
  ASSERT_TRUE(WaitForEnd(instance));
  EXPECT_EQ(ReadHostFile(out), "hello\n");
}

TEST_F(KernelProgramsTest, NothingToRunGivesErrors) {
  WriteHostFile(HostFile('C', "DATA.EXE"), "not a program", 0644);
  EXPECT_EQ(WinExec("NOSUCH.EXE", SW_SHOWNORMAL), 2);
  EXPECT_EQ(WinExec("C:\\NOSUCH.EXE", SW_SHOWNORMAL), 2);
  EXPECT_EQ(WinExec("", SW_SHOWNORMAL), 2);
  EXPECT_EQ(WinExec("C:\\DATA.EXE", SW_SHOWNORMAL), 11);
  MapProgram("GONE.EXE", "/nonexistent/program");
  EXPECT_EQ(WinExec("GONE.EXE", SW_SHOWNORMAL), 2);
  MapProgram("ARGS.EXE", "/bin/true");
  EXPECT_EQ(WinExec("ARGS.EXE Q:\\UNMAPPED.TXT", SW_SHOWNORMAL), 2);
}

// A start finds its program and arguments through the directories of the kernel in force
// and starts it through its programs: a double in force fails the start at each of those.
TEST_F(KernelProgramsTest, AStartIsResolvedAndMadeThroughTheKernelInForce) {
  MapProgram("MAPPED.EXE", "/bin/true");
  ASSERT_EQ(MkDir("C:\\TOOLS"), DosError::None);
  WriteHostFile(HostFile('C', "TOOLS/RUN.BAT"), "#!/bin/sh\n", 0755);
  WriteHostFile(HostFile('C', "ARG.TXT"), "x");
  struct TRow {
    const char* Command;
    TFileOp Op;
    const char* Path;
    uint16_t Result;  // 32 for any instance
    int Starts;
    int HostPaths;
  } rows[] = {
      {"MAPPED.EXE C:\\ARG.TXT", TFileOp::Open, "C:\\WINDOWS\\WIN.INI", 2, 0, 0},
      {"MAPPED.EXE C:\\ARG.TXT", TFileOp::HostPath, "C:\\ARG.TXT", 2, 0, 1},
      {"C:\\TOOLS\\RUN.BAT", TFileOp::GetFAttr, "C:\\TOOLS\\RUN.BAT", 2, 0, 0},
      {"C:\\TOOLS\\RUN.BAT", TFileOp::HostPath, "C:\\TOOLS\\RUN.BAT", 2, 0, 1},
      {"C:\\TOOLS\\RUN.BAT", TFileOp::Start, "", 11, 1, 1},
      // A fault on a call a start never makes leaves it to run.
      {"C:\\TOOLS\\RUN.BAT C:\\ARG.TXT", TFileOp::RmDir, "", 32, 1, 2},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(std::string(row.Command) + ", " + FileOpName(row.Op) + " failed");
    TFaultyFileServices faulty(Services());
    faulty.Fail(row.Op, row.Result < 32 ? row.Result : DosError::AccessDenied,
                *row.Path != '\0' ? TFaultTarget::Path(row.Path) : TFaultTarget::Any());
    SetKernel(faulty);
    const uint16_t result = WinExec(row.Command, SW_SHOWNORMAL);
    SetKernel(Services());
    if (row.Result < 32) {
      EXPECT_EQ(result, row.Result);
    } else {
      EXPECT_GE(result, 32);
      EXPECT_TRUE(WaitForEnd(result));
    }
    EXPECT_EQ(faulty.FaultsInjected(), row.Result < 32 ? 1 : 0);
    EXPECT_EQ(faulty.Calls(TFileOp::Start), row.Starts);
    EXPECT_EQ(faulty.Calls(TFileOp::HostPath), row.HostPaths);
  }
}

TEST_F(KernelProgramsTest, KnownEditorIsFoundOnPath) {
  // A directory of our own stands first on PATH with a stand-in for one editor.
  std::string bin = Root() + "/bin";
  std::string out = Root() + "/editor.txt";
  WriteHostFile(bin + "/gedit", "#!/bin/sh\necho \"$@\" > " + out + "\n", 0755);
  const char* path = getenv("PATH");
  std::string saved = path != nullptr ? path : "";
  setenv("PATH", (bin + ":/nonexistent").c_str(), 1);
  uint16_t instance = WinExec("NOTEPAD.EXE C:\\WINDOWS\\WIN.INI", SW_SHOWNORMAL);
  setenv("PATH", saved.c_str(), 1);
  ASSERT_GE(instance, 32);
  ASSERT_TRUE(WaitForEnd(instance));
  EXPECT_EQ(ReadHostFile(out), "--wait " + HostFile('C', "WINDOWS") + "/WIN.INI\n");
}

TEST_F(KernelProgramsTest, AnotherInstanceIsSeenWhileItLives) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    bool other = Kernel().Programs().AnotherInstanceRunning("KOPLMA41");
    char answer = other ? 'y' : 'n';
    if (write(ready[1], &answer, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  EXPECT_EQ(answer, 'n');
  EXPECT_TRUE(Kernel().Programs().AnotherInstanceRunning("KOPLMA41"));
  EXPECT_FALSE(Kernel().Programs().AnotherInstanceRunning("SETUPKM"));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(Kernel().Programs().AnotherInstanceRunning("KOPLMA41"));
  // This process holds it now, so asking again still finds no other.
  EXPECT_FALSE(Kernel().Programs().AnotherInstanceRunning("koplma41"));
}

}  // namespace
