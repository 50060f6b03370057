// What the engine's tests share: a prefix with the two directories of a pair, files put
// into them with chosen stamps, and the message boxes the engine shows, answered and kept.
#pragma once

#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "platform/user/cursors.h"
#include "platform/user/useragent.h"
#include "shared/dialogservices.h"
#include "sync/engine/runwindow.h"
#include "tests/support/files/testprefix.h"

struct TShownBox {
  HWND Owner = nullptr;
  std::string Text;
  std::string Caption;
  unsigned Flags = 0;
  HCURSOR Cursor = nullptr;  // the program's cursor while the box was up
};

// A modal dialog as it was shown: its template, its owner and its texts 161 to 164.
struct TShownDialog {
  std::string TemplateName;
  std::string Caption;
  HWND Owner = nullptr;
  std::vector<std::string> Texts;
};

// Answers message boxes while it lives and keeps every one shown. A box whose caption has
// no answer waiting gets its default button (OK or Yes).
class TBoxScript : public TUserAgent {
 public:
  TBoxScript();
  ~TBoxScript() override;
  void OnModal(const TShownWindow& shown) override;
  void OnModeless(const TShownWindow& shown) override;
  void OnPump() override;
  bool OnIdle() override;
  void OnHelp(HWND window, const char* file, unsigned command, unsigned long data) override;

  // The next modal dialog is answered by pressing the button of that number (2 is the
  // Escape key); without an answer waiting, OK is pressed.
  void Press(int id) { Presses.push_back(id); }
  std::vector<TShownDialog> Dialogs;
  std::vector<std::string> Modeless;
  // Runs whenever the program lets waiting messages through.
  std::function<void()> OnPumped;

  void Answer(const std::string& caption, int result);
  int Count(const std::string& caption) const;
  std::vector<TShownBox> Shown;

  int Respond(HWND owner, const char* text, const char* caption, unsigned flags);

 private:
  std::map<std::string, std::deque<int>> Answers;
  std::deque<int> Presses;
  TUserAgent* Previous = nullptr;
};

// A packed DOS stamp's host time: local time, as the layer reads it.
timespec LocalTime(int year, int month, int day, int hour, int minute, int second);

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
  TBoxScript Boxes;
};
