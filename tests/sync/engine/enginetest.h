// The engine tests' fixture: a prefix with the two directories of a pair, files put into
// them with chosen stamps, and the scripted user who answers what the engine shows.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sync/engine/runwindow.h"
#include "tests/support/files/testprefix.h"
#include "tests/support/user/scripteduser.h"

// A packed DOS stamp's host time: local time, as the layer reads it.
timespec LocalTime(int year, int month, int day, int hour, int minute, int second);

// The boxes a user was shown, in order.
std::vector<TShownWindow> BoxesShown(const TScriptedUser& user);
// The template names of the modal (or modeless) dialogs a user was shown, in order.
std::vector<std::string> ModalTemplates(const TScriptedUser& user);
std::vector<std::string> ModelessTemplates(const TScriptedUser& user);

// A pair C:\WORK and D:\WORK on fresh drives, defaults in the options record, and the
// program's, settings' and engine's state reset.
class TEngineTest : public TPrefixTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A file in Dir1 (side 1) or Dir2 (side 2).
  void Put(int side, const std::string& name, const std::string& content, timespec mtime,
           mode_t mode = 0644);
  std::string HostOf(int side, const std::string& name) const;
  std::string Content(int side, const std::string& name) const;
  bool Exists(int side, const std::string& name) const;
  // Sets the file update mode: exactly one of the four flags.
  void Mode(int16_t koplOnly, int16_t add1To2, int16_t addBothWays, int16_t cleanUp);

  std::string Dir1Host, Dir2Host;
  std::unique_ptr<TWindow> MainWindow;
  TRunWindow Window;
  // Answers what a test does not give to a user of its own; anything unscripted fails.
  TScriptedUser User;
};
