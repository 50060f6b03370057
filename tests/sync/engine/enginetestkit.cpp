// The engine tests' shared fixture and message box script.
#include "tests/sync/engine/enginetestkit.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>

#include "platform/user/cursors.h"
#include "platform/user/dialogs.h"
#include "platform/user/windefs.h"

#include "sync/engine/enginestate.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"

// Answers the engine's message boxes and modal dialogs from queues a test fills beforehand,
// records what was shown, and supplies the fixture and main function around it. OnModal sends
// boxes through Respond, which looks up answers by caption, while dialogs take the next number
// from a single queue shared by all templates. Both queues must be filled before the window
// appears, since the answer is given while it is being shown.
TBoxScript::TBoxScript() { Previous = SetUserAgent(this); }
TBoxScript::~TBoxScript() { SetUserAgent(Previous); }

void TBoxScript::OnModal(const TShownWindow& shown) {
  if (shown.Kind == TShownKind::MessageBox) {
    EndDialog(shown.Window, Respond(shown.Owner, shown.Text.c_str(), shown.Caption.c_str(),
                                    shown.Flags));
    return;
  }
  TShownDialog dialog{shown.TemplateName, shown.Caption, shown.Owner, {}};
  // Texts is filled in order, so control 161 lands at index 0 and 164 at index 3. The zeroed
  // buffer leaves an empty text if nothing is written.
  for (int id = 161; id <= 164; ++id) {
    char text[128] = {};
    GetDlgItemText(shown.Window, id, text, sizeof text);
    dialog.Texts.push_back(text);
  }
  Dialogs.push_back(dialog);
  int id = IDOK;
  if (!Presses.empty()) {
    id = Presses.front();
    Presses.pop_front();
  }
  // The press goes to the dialog as its button (or the Escape key) would send it.
  SendMessage(shown.Window, WM_COMMAND, MakeWParam(id, BN_CLICKED),
              reinterpret_cast<LPARAM>(GetDlgItem(shown.Window, id)));
}

void TBoxScript::OnModeless(const TShownWindow& shown) { Modeless.push_back(shown.TemplateName); }
void TBoxScript::OnPump() {
  // Calling an empty std::function would throw, so a test may leave the hook unset.
  if (OnPumped) OnPumped();
}
bool TBoxScript::OnIdle() { return false; }
void TBoxScript::OnHelp(HWND, const char*, unsigned, unsigned long) {}

// Answers queue up per caption and are used in the order given.
void TBoxScript::Answer(const std::string& caption, int result) {
  Answers[caption].push_back(result);
}

int TBoxScript::Count(const std::string& caption) const {
  int count = 0;
  // Each comparison adds 0 or 1; captions must match exactly.
  for (const TShownBox& box : Shown) count += box.Caption == caption;
  return count;
}

// The box is recorded before an answer is chosen, so it counts even when no answer was waiting. A
// queued answer is used once. After that the default applies: MB_YESNOCANCEL gives IDYES, MB_OK
// gives IDOK.
int TBoxScript::Respond(HWND owner, const char* text, const char* caption, unsigned flags) {
  Shown.push_back({owner, text, caption, flags, GetCursor()});
  auto waiting = Answers.find(caption);
  if (waiting != Answers.end() && !waiting->second.empty()) {
    int result = waiting->second.front();
    waiting->second.pop_front();
    return result;
  }
  unsigned type = flags & MB_TYPEMASK;
  return type == MB_YESNO || type == MB_YESNOCANCEL ? IDYES : IDOK;
}

timespec LocalTime(int year, int month, int day, int hour, int minute, int second) {
  tm fields = {};
  // The tm fields count years from 1900 and months from 0, so March 1995 becomes 95 and 2.
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  return timespec{mktime(&fields), 0};
}

void TEngineTest::SetUp() {
  // The global records are cleared first; doing it later would wipe the paths and the option set
  // below.
  Program = {};
  Settings = {};
  Engine = {};
  Dir1Host = DriveDir('C') + "/WORK";
  MakeHostDir(Dir1Host);
  Dir2Host = MapDrive('D') + "/WORK";
  MakeHostDir(Dir2Host);
  CopyText(Settings.Path1, "c:\\work");
  CopyText(Settings.Path2, "d:\\work");
  Settings.Options.IgnoreOptUpd = 1;
  MainWindow = std::make_unique<TWindow>(nullptr, "Koplmate");
  // A failed creation stops the set-up here, before Window gets its pointer.
  ASSERT_TRUE(MainWindow->Create());
  Window.MainWindow = MainWindow.get();
}

// The tables are released and the pointer dropped while the main window still exists.
void TEngineTest::TearDown() {
  Window.Table1.Release();
  Window.Table2.Release();
  Window.MainWindow = nullptr;
  MainWindow.reset();
}

// Message boxes and dialogs need the application object.
int main(int argc, char** argv) {
  // The last argument 0 keeps a platform the caller has already chosen. It must be set before the
  // application object reads it.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

std::string TEngineTest::HostOf(int side, const std::string& name) const {
  // Any side other than 1 means the second directory.
  return (side == 1 ? Dir1Host : Dir2Host) + "/" + name;
}

void TEngineTest::Put(int side, const std::string& name, const std::string& content,
                      timespec mtime, mode_t mode) {
  WriteHostFile(HostOf(side, name), content, mode, mtime);
}

std::string TEngineTest::Content(int side, const std::string& name) const {
  // The marker also stands for an unreadable file, so use Exists to test for presence.
  return ReadHostFile(HostOf(side, name)).value_or("<missing>");
}

bool TEngineTest::Exists(int side, const std::string& name) const {
  return HostExists(HostOf(side, name));
}

void TEngineTest::Mode(int16_t koplOnly, int16_t add1To2, int16_t addBothWays, int16_t cleanUp) {
  TOptions& o = Settings.Options;
  o.KoplOnly = koplOnly;
  o.Add1To2 = add1To2;
  o.AddBothWays = addBothWays;
  o.CleanUp = cleanUp;
  CopyDirOptions(o, Settings.DirDefaults);
}
