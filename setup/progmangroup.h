// The Program Manager group: the question, the DDE conversation and its release.
#pragma once

#include "ddeml/ddeml.h"

class TWindow;

// The five values of the installer's DDE conversation, all 0 until a group is made.
struct TDdeConversation {
  DWORD InstanceId = 0;
  FARPROC CallbackInstance = 0;
  HSZ ServiceName = 0;
  HSZ TopicName = 0;
  HCONV Conversation = 0;
};

// Asks whether to make the group; Yes makes it, No says where the files are.
void AskForProgramGroup(TWindow& welcome, TDdeConversation& dde);
// Opens the conversation with Progman (or takes the open one) and sends the five commands.
// When the library or Progman fails, tells the user and posts the quit request.
void CreateProgramGroup(TWindow& welcome, TDdeConversation& dde);
// Answers 0; a disconnect by Program Manager posts the quit request first.
HDDEDATA DdeCallback(UINT type, UINT format, HCONV conversation, HSZ string1, HSZ string2,
                     HDDEDATA data, DWORD data1, DWORD data2);
// Frees whatever of the conversation exists and clears the values.
void ReleaseDdeResources(TDdeConversation& dde);

// The command blocks Program Manager receives: a command and its zero in 122 bytes.
constexpr int CommandBlockSize = 122;
