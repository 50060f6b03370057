// Open descriptors before and after many pair runs, failing ones included, and LZ copies:
// nothing stays open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lzexpand/lzcodec.h"
#include "user/windefs.h"
#include "sync/engine/pairrun.h"
#include "sync/settings/options.h"
#include "sync/shell/pairvalidation.h"
#include "sync/shell/programstate.h"
#include "tests/support/files/descriptors.h"
#include "tests/support/files/faultyfiles.h"
#include "tests/sync/engine/enginetest.h"

namespace {

// Repeats several kinds of pair run on one fixture and compares the process's open descriptor
// count after each with a baseline. The helpers that put files rebuild the state a run needs,
// because the directories persist from one kind and round to the next. Each kind also checks its
// own outcome, so a run that did nothing cannot pass as one that left nothing open. The failing
// kinds swap in a fault-injecting file layer for the run and put the previous one back before they
// check.
const timespec Old = LocalTime(2019, 1, 1, 8, 0, 0);
const timespec New = LocalTime(2021, 7, 9, 10, 11, 12);

class SyncDescriptorTest : public TEngineTest {
 protected:
  void SetUp() override {
    TEngineTest::SetUp();
    Settings.Options.ConfirmEveryFile = 0;
    Settings.Options.CreateBackup = 1;
    // Adds both ways: the newer A.TXT goes to Dir2, and B.TXT, which only Dir2 has, comes back to
    // Dir1.
    Mode(0, 0, 1, 0);
  }
  void PutPair() {
    Put(1, "A.TXT", "A new in 1", New);
    Put(2, "A.TXT", "A old in 2", Old);
    Put(2, "B.TXT", "B only in 2", Old);
    // Drops the backup an earlier round made, so that the one RunCopies checks comes from its own
    // run.
    unlink(HostOf(2, "A.~TX").c_str());
  }
  void PutPacked() {
    const std::string text(20000, 'k');
    std::vector<uint8_t> packed;
    ASSERT_TRUE(LzCompressBuffer(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                 'T', packed));
    const std::string bytes(packed.begin(), packed.end());
    // The same packed bytes go under both names: the copy of PACKED.TXT is expanded to 20000
    // letters, while the name ending in "_" is copied byte for byte.
    for (const char* name : {"PACKED.TXT", "PACKED.TX_"}) {
      unlink(HostOf(2, name).c_str());
      Put(1, name, bytes, New);
    }
  }

 public:
  // The kinds of run a test repeats, each checking its own outcome.
  void RunCopies() {
    PutPair();
    RunPair(Window);
    EXPECT_EQ(Content(2, "A.TXT"), "A new in 1");
    EXPECT_EQ(Content(2, "A.~TX"), "A old in 2");
    EXPECT_EQ(Content(1, "B.TXT"), "B only in 2");
  }
  void RunLzCopies() {
    PutPacked();
    RunPair(Window);
    EXPECT_EQ(Content(2, "PACKED.TXT"), std::string(20000, 'k'));
    EXPECT_EQ(Content(2, "PACKED.TX_"), Content(1, "PACKED.TX_"));
  }
  void RunMissingDirectoryAnsweredNo() {
    TScriptedUser user;
    user.OnMessageBox(nullptr, "Do You Wish To Create", TMatch::Substring).Press(IDNO);
    user.OnMessageBox(nullptr, "Cannot Kopl", TMatch::Substring).Press(IDOK).Always();
    // Starts at 1 so that the 0 checked below can only come from the call.
    Program.PairValid = 1;
    ValidateDirectory("c:\\missing");
    EXPECT_EQ(Program.PairValid, 0);
  }
  void RunWithCopyFailures() {
    PutPair();
    PutPacked();
    TScriptedUser user;
    user.OnMessageBox("Error").Press(IDOK).Always();
    TFaultyFileServices faulty(Services());
    faulty.Fail(TFileOp::Write, DosError::WriteFault, TFaultTarget::Drive('D'));
    faulty.Fail(TFileOp::CopyData, DosError::WriteFault, TFaultTarget::Drive('D'));
    // The layer lives on this stack frame, so the previous kernel must be back before the function
    // returns.
    std::optional<TKernel> previous = SetKernel(faulty);
    Program = {};
    RunPair(Window);
    SetKernel(previous);
    EXPECT_GT(faulty.FaultsInjected(), 0);
    EXPECT_FALSE(user.Shown("MessageBox").empty());
    EXPECT_FALSE(Exists(2, "PACKED.TXT"));
  }
  // Every create, close or open on Dir2's drive fails in turn, so that each copy stops at
  // another point.
  void RunWithOpenAndCloseFailures() {
    for (TFileOp op : {TFileOp::Create, TFileOp::Close, TFileOp::Open}) {
      PutPair();
      PutPacked();
      // An earlier run may have copied B.TXT to Dir1; without it the file is again one that only
      // Dir2 has.
      unlink(HostOf(1, "B.TXT").c_str());
      TScriptedUser user;
      user.OnMessageBox("Error").Press(IDOK).Always();
      // A new layer for each pass, so only one kind of operation fails at a time.
      TFaultyFileServices faulty(Services());
      faulty.Fail(op, DosError::WriteFault, TFaultTarget::Drive('D'));
      std::optional<TKernel> previous = SetKernel(faulty);
      Program = {};
      RunPair(Window);
      SetKernel(previous);
      EXPECT_GT(faulty.FaultsInjected(), 0) << FileOpName(op);
    }
  }
};

// Each kind of run, repeated, with the descriptors counted after a first round of all of
// them (libraries open what they keep on first use).
TEST_F(SyncDescriptorTest, ManyRunsOfEveryOutcomeLeaveNoDescriptorOpen) {
  struct TKind {
    const char* Name;
    // A pointer to member named through the fixture class needs public access, even from the
    // derived test class.
    void (SyncDescriptorTest::*Run)();
  };
  const TKind kinds[] = {
      {"copies both ways with backups", &SyncDescriptorTest::RunCopies},
      {"LZ copies, expanded and byte for byte", &SyncDescriptorTest::RunLzCopies},
      {"missing directory answered No", &SyncDescriptorTest::RunMissingDirectoryAnsweredNo},
      {"injected copy failures", &SyncDescriptorTest::RunWithCopyFailures},
      {"injected create, close and open failures", &SyncDescriptorTest::RunWithOpenAndCloseFailures},
  };
  for (const TKind& kind : kinds) (this->*kind.Run)();
  const int before = OpenDescriptors();
  ASSERT_GT(before, 0);
  for (int round = 0; round < 25; ++round) {
    for (const TKind& kind : kinds) {
      (this->*kind.Run)();
      // Checked after each kind, not each round, so the first descriptor left open stops the test
      // and names the run that left it.
      ASSERT_EQ(OpenDescriptors(), before) << kind.Name << ", round " << round;
    }
  }
}

}  // namespace


