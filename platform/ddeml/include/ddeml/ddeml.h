// The DDE client services: instances, string handles, conversations and execute transactions.
#pragma once

#include <cstdint>

#include "ddeml/ddesystem.h"

using DWORD = uint32_t;
using UINT = uint32_t;
using HINSTANCE = uint16_t;

// Handles are 32-bit numbers of this library; 0 is no handle.
using HSZ = uint32_t;
using HCONV = uint32_t;
using HDDEDATA = uint32_t;

struct CONVCONTEXT;

using PFNCALLBACK = HDDEDATA (*)(UINT type, UINT format, HCONV conversation, HSZ string1,
                                 HSZ string2, HDDEDATA data, DWORD data1, DWORD data2);
// A procedure instance: the 32-bit number under which a callback is handed to the library.
using FARPROC = uint32_t;

constexpr DWORD APPCMD_CLIENTONLY = 0x00000010;
constexpr int CP_WINANSI = 1004;
constexpr UINT CF_TEXT = 1;

constexpr UINT XCLASS_BOOL = 0x1000;
constexpr UINT XCLASS_DATA = 0x2000;
constexpr UINT XCLASS_FLAGS = 0x4000;
constexpr UINT XCLASS_NOTIFICATION = 0x8000;
constexpr UINT XTYPF_NOBLOCK = 0x0002;
constexpr UINT XTYP_EXECUTE = 0x0050 | XCLASS_FLAGS;
constexpr UINT XTYP_DISCONNECT = 0x00C0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK;

constexpr UINT DMLERR_NO_ERROR = 0;
constexpr UINT DMLERR_DLL_NOT_INITIALIZED = 0x4003;
constexpr UINT DMLERR_DLL_USAGE = 0x4004;
constexpr UINT DMLERR_INVALIDPARAMETER = 0x4006;
constexpr UINT DMLERR_NOTPROCESSED = 0x4009;
constexpr UINT DMLERR_NO_CONV_ESTABLISHED = 0x400A;
constexpr UINT DMLERR_SYS_ERROR = 0x400F;

// The answer of a processed execute transaction.
constexpr HDDEDATA DDE_FACK = 0x8000;

constexpr DWORD WF_PMODE = 0x0001;
constexpr DWORD WF_ENHANCED = 0x0020;

// The system flags: this platform always runs in protected (enhanced) mode unless
// DdeSystem.ProtectedMode says otherwise.
DWORD GetWinFlags();

// Makes a procedure instance of a callback for a program instance; 0 when none can be
// made (no procedure, no instance, or the platform refuses).
FARPROC MakeProcInstance(PFNCALLBACK procedure, HINSTANCE instance);
void FreeProcInstance(FARPROC procInstance);

// Registers a DDE instance with its callback (a procedure instance). A zero *instanceId
// makes a new instance and stores its identifier there; a known one is initialised again.
// DMLERR_NO_ERROR on success, DMLERR_INVALIDPARAMETER for an unknown callback or
// identifier, DMLERR_SYS_ERROR when the library cannot start.
UINT DdeInitialize(DWORD* instanceId, FARPROC callback, DWORD commands, DWORD reserved);
// Ends the instance: frees its string handles and ends its conversations, telling the
// servers. False for an unknown identifier.
bool DdeUninitialize(DWORD instanceId);

// A handle for a text of at most 255 characters, compared without regard to case; 0 on
// failure (unknown instance, empty or longer text, another code page than CP_WINANSI).
HSZ DdeCreateStringHandle(DWORD instanceId, const char* text, int codePage);
bool DdeFreeStringHandle(DWORD instanceId, HSZ string);

// Opens a conversation with the service on the topic; 0 when no service answers
// (DdeGetLastError says why).
HCONV DdeConnect(DWORD instanceId, HSZ service, HSZ topic, const CONVCONTEXT* context);
bool DdeDisconnect(HCONV conversation);

// Only XTYP_EXECUTE is offered: the size bytes of data reach the server as they are.
// DDE_FACK when the server processed the command, 0 when it refused it or the
// conversation is unknown. The server answers at once, so the time-out never runs out.
HDDEDATA DdeClientTransaction(const uint8_t* data, DWORD size, HCONV conversation, HSZ item,
                              UINT format, UINT type, DWORD timeout, DWORD* result);

UINT DdeGetLastError(DWORD instanceId);
