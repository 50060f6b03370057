// DDE client services: instances, string handles, conversations, transactions, disconnects.
#include "ddeml/ddeml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ddeml/ddeservice.h"
#include "platform/ddeml/progman.h"

namespace {

struct TNotice {
  UINT Type;
  HCONV Conversation;
};
// The callback is a plain function without a context argument, so what it records has to be
// global. SetUp clears it, or notices from an earlier test would be counted.
std::vector<TNotice> Notices;

HDDEDATA RecordingCallback(UINT type, UINT, HCONV conversation, HSZ, HSZ, HDDEDATA, DWORD, DWORD) {
  Notices.push_back({type, conversation});
  return 0;
}

// A service that takes every conversation and keeps what it was sent.
class TEchoServer : public TDdeServer {
 public:
  const char* ServiceName() const override { return "Echo"; }
  // The topic is compared with its case, while tests ask for the service as "ECHO" and "echo", so
  // ignoring case in service names is left to the code that looks up the server.
  bool AcceptConnect(const char* topic) override { return strcmp(topic, "System") == 0; }
  bool Execute(const char*, const uint8_t* data, size_t size) override {
    // The bytes are copied so that a test can compare them after the transaction. They are stored
    // before Accept is returned, so a refused block is counted too.
    Blocks.emplace_back(data, data + size);
    return Accept;
  }
  std::vector<std::vector<uint8_t>> Blocks;
  bool Accept = true;
};

class DdemlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests set failure switches in DdeSystem; resetting it first keeps an earlier test's switches
    // from breaking the steps below.
    DdeSystem = {};
    Notices.clear();
    RegisterDdeServer(&Echo);
    Proc = MakeProcInstance(RecordingCallback, 1);
    ASSERT_NE(Proc, 0u);
    ASSERT_EQ(DdeInitialize(&Instance, Proc, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
    ASSERT_NE(Instance, 0u);
  }
  void TearDown() override {
    DdeUninitialize(Instance);
    FreeProcInstance(Proc);
    // The server was registered by address and Echo is a member of the fixture, so it has to be
    // taken out before the fixture is destroyed.
    UnregisterDdeServer(&Echo);
    DdeSystem = {};
  }
  // Gives 0 when the connection fails, so callers assert on the result before they use it.
  HCONV ConnectEcho() {
    HSZ service = DdeCreateStringHandle(Instance, "ECHO", CP_WINANSI);
    HSZ topic = DdeCreateStringHandle(Instance, "System", CP_WINANSI);
    return DdeConnect(Instance, service, topic, nullptr);
  }

  TEchoServer Echo;
  FARPROC Proc = 0;
  DWORD Instance = 0;
};

TEST(DdemlProcInstance, MadeOnlyForAProcedureAndAnInstance) {
  DdeSystem = {};
  EXPECT_EQ(MakeProcInstance(nullptr, 1), 0u);
  EXPECT_EQ(MakeProcInstance(RecordingCallback, 0), 0u);
  DdeSystem.ProcInstancesFail = true;
  EXPECT_EQ(MakeProcInstance(RecordingCallback, 1), 0u);
  DdeSystem = {};
}

TEST(DdemlInitializeCall, RefusesAnUnknownCallbackOrIdentifier) {
  DdeSystem = {};
  DWORD instance = 0;
  EXPECT_EQ(DdeInitialize(&instance, 12345, APPCMD_CLIENTONLY, 0), DMLERR_INVALIDPARAMETER);
  EXPECT_EQ(instance, 0u);
  FARPROC proc = MakeProcInstance(RecordingCallback, 1);
  // The identifier must be 0 on entry: with a valid callback, 0xDEAD alone is enough to be
  // refused.
  instance = 0xDEAD;
  EXPECT_EQ(DdeInitialize(&instance, proc, APPCMD_CLIENTONLY, 0), DMLERR_INVALIDPARAMETER);
  DdeSystem.InitializeFails = true;
  instance = 0;
  EXPECT_EQ(DdeInitialize(&instance, proc, APPCMD_CLIENTONLY, 0), DMLERR_SYS_ERROR);
  EXPECT_EQ(instance, 0u);
  DdeSystem = {};
  // The failure switch is off again and instance is still 0, so the refusal below can come only
  // from the freed procedure instance.
  FreeProcInstance(proc);
  // A freed procedure instance no longer serves as a callback.
  EXPECT_EQ(DdeInitialize(&instance, proc, APPCMD_CLIENTONLY, 0), DMLERR_INVALIDPARAMETER);
}

TEST_F(DdemlTest, StringHandlesNeedAnInstanceATextAndTheAnsiCodePage) {
  EXPECT_EQ(DdeCreateStringHandle(Instance, "", CP_WINANSI), 0u);
  EXPECT_EQ(DdeCreateStringHandle(Instance, nullptr, CP_WINANSI), 0u);
  EXPECT_EQ(DdeCreateStringHandle(Instance, "Progman", 437), 0u);
  EXPECT_EQ(DdeCreateStringHandle(Instance + 1000, "Progman", CP_WINANSI), 0u);
  // A text of 256 characters is already too long for a string handle.
  EXPECT_EQ(DdeCreateStringHandle(Instance, std::string(256, 'x').c_str(), CP_WINANSI), 0u);
  HSZ first = DdeCreateStringHandle(Instance, "Progman", CP_WINANSI);
  HSZ second = DdeCreateStringHandle(Instance, "Progman", CP_WINANSI);
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, 0u);
  EXPECT_TRUE(DdeFreeStringHandle(Instance, first));
  // The same text was created twice, yet first can be freed just once. One shared, counted handle
  // would have allowed this second free.
  EXPECT_FALSE(DdeFreeStringHandle(Instance, first));
  DdeSystem.StringHandlesFail = true;
  EXPECT_EQ(DdeCreateStringHandle(Instance, "Progman", CP_WINANSI), 0u);
}

TEST_F(DdemlTest, ExecuteHandsTheWholeBlockToTheServer) {
  HCONV conversation = ConnectEcho();
  ASSERT_NE(conversation, 0u);
  uint8_t block[122];
  // The filler behind the command makes a block that was cut at its zero byte visible: "[Go]" and
  // its zero take 5 of the 122 bytes, and the other 117 must arrive as well.
  memset(block, 0xA5, sizeof block);
  memcpy(block, "[Go]", 5);
  EXPECT_EQ(DdeClientTransaction(block, sizeof block, conversation, 0, CF_TEXT, XTYP_EXECUTE, 1000,
                                 nullptr),
            DDE_FACK);
  ASSERT_EQ(Echo.Blocks.size(), 1u);
  EXPECT_EQ(Echo.Blocks[0], std::vector<uint8_t>(block, block + sizeof block));
  Echo.Accept = false;
  EXPECT_EQ(DdeClientTransaction(block, sizeof block, conversation, 0, CF_TEXT, XTYP_EXECUTE, 1000,
                                 nullptr),
            0u);
  EXPECT_EQ(DdeGetLastError(Instance), DMLERR_NOTPROCESSED);
  EXPECT_EQ(DdeClientTransaction(block, sizeof block, conversation, 0, CF_TEXT, 0x20B0, 1000, nullptr),
            0u);
  // Still two blocks: Echo stored the refused execute before turning it down, while the 0x20B0
  // transaction did not reach Execute.
  EXPECT_EQ(Echo.Blocks.size(), 2u);
}

TEST_F(DdemlTest, ConnectFailsWithoutAServiceOnThatTopic) {
  HSZ service = DdeCreateStringHandle(Instance, "Echo", CP_WINANSI);
  HSZ wrongTopic = DdeCreateStringHandle(Instance, "Other", CP_WINANSI);
  HSZ nobody = DdeCreateStringHandle(Instance, "Nobody", CP_WINANSI);
  // The service exists here but AcceptConnect turns the topic down. The calls below fail for an
  // unknown service and for a topic handle that was not created.
  EXPECT_EQ(DdeConnect(Instance, service, wrongTopic, nullptr), 0u);
  EXPECT_EQ(DdeGetLastError(Instance), DMLERR_NO_CONV_ESTABLISHED);
  EXPECT_EQ(DdeConnect(Instance, nobody, wrongTopic, nullptr), 0u);
  EXPECT_EQ(DdeConnect(Instance, service, 999999, nullptr), 0u);
}

TEST_F(DdemlTest, ProgmanAnswersOnlyWhileADesktopIsPresent) {
  HSZ service = DdeCreateStringHandle(Instance, "Progman", CP_WINANSI);
  HSZ topic = DdeCreateStringHandle(Instance, "Progman", CP_WINANSI);
  DdeSystem.Desktop = TDesktopPresence::Absent;
  EXPECT_EQ(DdeConnect(Instance, service, topic, nullptr), 0u);
  DdeSystem.Desktop = TDesktopPresence::Present;
  EXPECT_NE(DdeConnect(Instance, service, topic, nullptr), 0u);
}

TEST(DdemlDesktop, FromEnvironmentFollowsDisplayAndWaylandDisplay) {
  // A forced desktop state left in DdeSystem would hide the environment, so the defaults must be
  // back before the variables are tried.
  DdeSystem = {};
  const char* display = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  // The values are copied because later setenv and unsetenv calls may invalidate what getenv
  // returned. The old pointers are afterwards only tested for null.
  std::string savedDisplay = display ? display : "";
  std::string savedWayland = wayland ? wayland : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_FALSE(DesktopPresent());
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  EXPECT_TRUE(DesktopPresent());
  unsetenv("WAYLAND_DISPLAY");
  setenv("DISPLAY", ":7", 1);
  EXPECT_TRUE(DesktopPresent());
  // A variable that is set but empty counts as no display.
  setenv("DISPLAY", "", 1);
  EXPECT_FALSE(DesktopPresent());
  if (display) setenv("DISPLAY", savedDisplay.c_str(), 1); else unsetenv("DISPLAY");
  // No else is needed: WAYLAND_DISPLAY was last unset above, which is already right when it was
  // not set before.
  if (wayland) setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
}

TEST_F(DdemlTest, ServerDisconnectReachesTheClientsCallbackAndEndsTheConversation) {
  HCONV conversation = ConnectEcho();
  ASSERT_NE(conversation, 0u);
  DdeServerDisconnect("echo");
  ASSERT_EQ(Notices.size(), 1u);
  EXPECT_EQ(Notices[0].Type, XTYP_DISCONNECT);
  EXPECT_EQ(Notices[0].Conversation, conversation);
  uint8_t block[4] = {'x', 0, 0, 0};
  // The client still holds the old conversation handle. Using it must give 0, and the block must
  // not reach Echo although that server is still registered.
  EXPECT_EQ(DdeClientTransaction(block, 4, conversation, 0, CF_TEXT, XTYP_EXECUTE, 1000, nullptr), 0u);
  EXPECT_TRUE(Echo.Blocks.empty());
}

TEST_F(DdemlTest, UninitializeEndsConversationsWithoutCallingBack) {
  HCONV conversation = ConnectEcho();
  ASSERT_NE(conversation, 0u);
  EXPECT_TRUE(DdeUninitialize(Instance));
  EXPECT_FALSE(DdeUninitialize(Instance));
  // An end that the client asks for itself brings no XTYP_DISCONNECT, unlike DdeServerDisconnect
  // in the test above.
  EXPECT_TRUE(Notices.empty());
  uint8_t block[4] = {'x', 0, 0, 0};
  EXPECT_EQ(DdeClientTransaction(block, 4, conversation, 0, CF_TEXT, XTYP_EXECUTE, 1000, nullptr), 0u);
  EXPECT_EQ(DdeGetLastError(Instance), DMLERR_DLL_NOT_INITIALIZED);
  // TearDown uninitializes Instance again, and 0 keeps it from naming the instance ended here.
  Instance = 0;
}

TEST(DdemlWinFlags, ProtectedModeUnlessTheSystemSaysOtherwise) {
  DdeSystem = {};
  EXPECT_NE(GetWinFlags() & WF_PMODE, 0u);
  DdeSystem.ProtectedMode = false;
  EXPECT_EQ(GetWinFlags() & WF_PMODE, 0u);
  DdeSystem = {};
}

}  // namespace
