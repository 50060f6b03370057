// The DDE client services over the services of this process.
#include "ddeml/ddeml.h"
#include "shared/textcase.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ddeservice.h"
#include "progman.h"

namespace {

// Serves DDE clients inside one process: a call goes straight through to a TDdeServer object and
// returns its answer on the caller's thread. The shared state is one TLibrary holding the
// procedure instances, the DDE instances with their string handles, the open conversations and the
// list of servers. A client works in order: MakeProcInstance, DdeInitialize, string handles,
// DdeConnect, DdeClientTransaction, since each step looks up the handles made by an earlier one.
// The callback comes into play when a server ends its conversations through DdeServerDisconnect.
struct TInstance {
  FARPROC Callback = 0;
  DWORD Commands = 0;
  UINT LastError = DMLERR_NO_ERROR;
  std::map<HSZ, std::string> Strings;
};

// Server is borrowed, so UnregisterDdeServer has to drop the conversation before the server goes.
// Topic is a copy, which lets the client free its string handles once connected.
struct TConversation {
  DWORD Instance = 0;
  TDdeServer* Server = nullptr;
  std::string Topic;
};

// One counter numbers every kind of handle, so a string handle passed as a conversation is simply
// not found. A first client typically gets 1 for its procedure instance, 2 for its DDE instance, 3
// and 4 for two strings and 5 for the conversation. Counting starts at 1 because 0 means no
// handle.
struct TLibrary {
  std::map<FARPROC, PFNCALLBACK> ProcInstances;
  std::map<DWORD, TInstance> Instances;
  std::map<HCONV, TConversation> Conversations;
  std::vector<TDdeServer*> Servers{&ProgmanService()};
  uint32_t NextHandle = 1;

  uint32_t NewHandle() { return NextHandle++; }
};

// Built on first use, so a server may be registered from another file's static initialiser.
TLibrary& Library() {
  static TLibrary library;
  return library;
}

// The pointer stays good while other instances come and go, as std::map does not move its entries;
// it ends when this instance is erased.
TInstance* FindInstance(DWORD instanceId) {
  auto found = Library().Instances.find(instanceId);
  return found == Library().Instances.end() ? nullptr : &found->second;
}

bool SameText(const std::string& a, const std::string& b) { return SameTextIgnoringCase(a, b); }

// The first match in order of registration wins, with Progman at the front of the list.
TDdeServer* FindServer(const std::string& name) {
  for (TDdeServer* server : Library().Servers) {
    if (SameText(server->ServiceName(), name)) return server;
  }
  return nullptr;
}

// The callback is looked up at the moment of the call, so an instance that has ended or a
// procedure instance already freed is passed over in silence.
void Notify(const TConversation& conversation, HCONV handle, UINT type) {
  TInstance* instance = FindInstance(conversation.Instance);
  if (!instance) return;
  auto procedure = Library().ProcInstances.find(instance->Callback);
  if (procedure == Library().ProcInstances.end()) return;
  procedure->second(type, 0, handle, 0, 0, 0, 0, 0);
}

}  // namespace

// In protected mode the result is 0x0021, both flags together.
DWORD GetWinFlags() { return DdeSystem.ProtectedMode ? WF_PMODE | WF_ENHANCED : 0; }

// The same callback handed in twice gets two numbers, and each must be freed by itself.
FARPROC MakeProcInstance(PFNCALLBACK procedure, HINSTANCE instance) {
  if (!procedure || instance == 0 || DdeSystem.ProcInstancesFail) return 0;
  FARPROC handle = Library().NewHandle();
  Library().ProcInstances[handle] = procedure;
  return handle;
}

void FreeProcInstance(FARPROC procInstance) { Library().ProcInstances.erase(procInstance); }

UINT DdeInitialize(DWORD* instanceId, FARPROC callback, DWORD commands, DWORD /*reserved*/) {
  if (!instanceId || Library().ProcInstances.count(callback) == 0) return DMLERR_INVALIDPARAMETER;
  if (DdeSystem.InitializeFails) return DMLERR_SYS_ERROR;
  // Initialising a known instance again replaces its callback and commands but keeps its strings,
  // conversations and last error.
  if (*instanceId != 0) {
    TInstance* instance = FindInstance(*instanceId);
    if (!instance) return DMLERR_INVALIDPARAMETER;
    instance->Callback = callback;
    instance->Commands = commands;
    return DMLERR_NO_ERROR;
  }
  DWORD id = Library().NewHandle();
  TInstance& instance = Library().Instances[id];
  instance.Callback = callback;
  instance.Commands = commands;
  *instanceId = id;
  return DMLERR_NO_ERROR;
}

bool DdeUninitialize(DWORD instanceId) {
  if (!FindInstance(instanceId)) return false;
  // The client ends its own conversations; only the partner would hear of it, and the
  // services here keep no state per conversation.
  std::erase_if(Library().Conversations,
                [instanceId](const auto& entry) { return entry.second.Instance == instanceId; });
  Library().Instances.erase(instanceId);
  return true;
}

HSZ DdeCreateStringHandle(DWORD instanceId, const char* text, int codePage) {
  TInstance* instance = FindInstance(instanceId);
  if (!instance) return 0;
  // A text of 255 characters passes and one of 256 fails. Equal texts get separate handles, so
  // freeing one leaves the other usable.
  if (!text || *text == '\0' || strlen(text) > 255 || codePage != CP_WINANSI ||
      DdeSystem.StringHandlesFail) {
    instance->LastError = DMLERR_INVALIDPARAMETER;
    return 0;
  }
  HSZ handle = Library().NewHandle();
  instance->Strings[handle] = text;
  return handle;
}

bool DdeFreeStringHandle(DWORD instanceId, HSZ string) {
  TInstance* instance = FindInstance(instanceId);
  return instance && instance->Strings.erase(string) > 0;
}

HCONV DdeConnect(DWORD instanceId, HSZ service, HSZ topic, const CONVCONTEXT* /*context*/) {
  TInstance* instance = FindInstance(instanceId);
  if (!instance) return 0;
  auto serviceName = instance->Strings.find(service);
  auto topicName = instance->Strings.find(topic);
  // Both handles must belong to this instance; strings made by another instance are not found
  // here.
  if (serviceName == instance->Strings.end() || topicName == instance->Strings.end()) {
    instance->LastError = DMLERR_INVALIDPARAMETER;
    return 0;
  }
  TDdeServer* server = FindServer(serviceName->second);
  // A missing service and a refused topic give the client the same error.
  if (!server || !server->AcceptConnect(topicName->second.c_str())) {
    instance->LastError = DMLERR_NO_CONV_ESTABLISHED;
    return 0;
  }
  HCONV handle = Library().NewHandle();
  Library().Conversations[handle] = {instanceId, server, topicName->second};
  return handle;
}

bool DdeDisconnect(HCONV conversation) { return Library().Conversations.erase(conversation) > 0; }

HDDEDATA DdeClientTransaction(const uint8_t* data, DWORD size, HCONV conversation, HSZ /*item*/,
                              UINT /*format*/, UINT type, DWORD /*timeout*/, DWORD* result) {
  // Cleared before any check, and left at 0 on success too.
  if (result) *result = 0;
  auto found = Library().Conversations.find(conversation);
  if (found == Library().Conversations.end()) return 0;
  TInstance* instance = FindInstance(found->second.Instance);
  if (type != XTYP_EXECUTE || !data || size == 0) {
    if (instance) instance->LastError = DMLERR_INVALIDPARAMETER;
    return 0;
  }
  if (!found->second.Server->Execute(found->second.Topic.c_str(), data, size)) {
    if (instance) instance->LastError = DMLERR_NOTPROCESSED;
    return 0;
  }
  return DDE_FACK;
}

// Reading the error clears it: after a refused command the first call gives 0x4009 and the next
// one 0.
UINT DdeGetLastError(DWORD instanceId) {
  TInstance* instance = FindInstance(instanceId);
  if (!instance) return DMLERR_DLL_NOT_INITIALIZED;
  UINT error = instance->LastError;
  instance->LastError = DMLERR_NO_ERROR;
  return error;
}

// The list does not own the server, which must stay alive until UnregisterDdeServer. Null and a
// server already listed are ignored.
void RegisterDdeServer(TDdeServer* server) {
  if (server && std::find(Library().Servers.begin(), Library().Servers.end(), server) ==
                    Library().Servers.end()) {
    Library().Servers.push_back(server);
  }
}

// The conversations end without XTYP_DISCONNECT. Where the clients should hear of it,
// DdeServerDisconnect has to come first, while the server can still be found by name.
void UnregisterDdeServer(TDdeServer* server) {
  std::erase_if(Library().Conversations,
                [server](const auto& entry) { return entry.second.Server == server; });
  std::erase(Library().Servers, server);
}

void DdeServerDisconnect(const char* serviceName) {
  TDdeServer* server = FindServer(serviceName ? serviceName : "");
  if (!server) return;
  // Collected as copies first, because a callback may open or close conversations and so change
  // the map during the walk.
  std::vector<std::pair<HCONV, TConversation>> ended;
  for (const auto& entry : Library().Conversations) {
    if (entry.second.Server == server) ended.push_back(entry);
  }
  for (const auto& entry : ended) {
    // Erased before the callback runs, so the client already finds the handle gone and
    // DdeDisconnect on it returns false.
    Library().Conversations.erase(entry.first);
    Notify(entry.second, entry.first, XTYP_DISCONNECT);
  }
}
