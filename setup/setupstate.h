// The installer's fixed names, the state of its run, and its debug trace.
#pragma once

#include <cstdint>

struct TSetupProfile {
  const char* WelcomeCaption = "Welcome To The Koplmate v4.1 Installation Program";
  const char* MakerName = "Pellorin";
  const char* ProductTitle = "Koplmate v4.1";
  const char* ProductDirName = "KOPLMATE";
  const char* ProgramName = "KOPLMA41";
};
inline constexpr TSetupProfile SetupProfile{};

// The application's name, which is also the caption of the DDE failure messages.
inline constexpr const char* SetupAppName = "PLSetup";

struct TSetupState {
  char StartDir[82] = {};
  char WindowsDir[80] = {};
  char TargetDir[80] = {};
  int16_t DirRejected = 0;
  int16_t DirAccepted = 0;  // also the DirCreateOK flag of the installer's directory creation
  int16_t Busy = 0;
  int16_t GroupAllowed = 1;
  int16_t DebugOn = 0;
};
// One record for the run; SetupState = {} starts it afresh.
extern TSetupState SetupState;

// Copies at most size - 1 characters of text and a zero into dest.
void CopyText(char* dest, const char* text, int size);

// In debug mode a box captioned "Debug" with the text and the information icon; otherwise
// nothing.
void DebugTrace(const char* text);
