// The shell's process-wide values: the command line, Dir2's drive, the batch in hand and the
// tree run's counters.
#pragma once

#include <cstdint>
#include <string>

// One instance for the whole run; `Shell = {}` puts it back as it starts.
struct TShellState {
  // The program's first command-line argument, as the main window reads it.
  std::string FirstArgument;
  // Dir2's drive letter in the modes that follow Dir1's directory structure.
  char Dir2Drive = 'c';
  int16_t LastBatch = 1;
  int16_t PairCount = 0;
  int16_t SubDirCount = 0;
  int16_t MaxSubDirs = 20;
  // 1 while the "&Kopl" button's run goes on; the main window then takes no further run,
  // options, editing, batch selection or closing.
  int16_t RunInProgress = 0;
};
extern TShellState Shell;

// Control numbers of the main window.
namespace MainControl {
constexpr int Done = 1;
constexpr int List1 = 105;
constexpr int List2 = 106;
constexpr int Edit1 = 108;
constexpr int Edit2 = 109;
constexpr int Options = 110;
constexpr int Kopl = 111;
constexpr int BatchCombo = 112;
constexpr int EditIni = 113;
constexpr int Label1 = 165;
constexpr int Label2 = 166;
constexpr int Help = 998;
}  // namespace MainControl

constexpr const char* HelpFile = "KOPLMA41.HLP";
constexpr const char* FullCaption = "Koplmate v4.1 [tm]";
