// The engine tests' fixture.
#include "tests/sync/engine/enginetest.h"

#include <gtest/gtest.h>

#include "sync/engine/enginestate.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"

// Prepares a fresh pair of directories and a main window for each engine test, and gives tests
// short ways to write files, read them back and query what the user was shown. SetUp resets the
// global records before it fills in paths and options, so a test changes settings only after it.
// The query helpers filter the transcript by kind and keep its order.
timespec LocalTime(int year, int month, int day, int hour, int minute, int second) {
  tm fields = {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // Lets mktime decide whether daylight saving time applies on that date.
  fields.tm_isdst = -1;
  return timespec{mktime(&fields), 0};
}

std::vector<TShownWindow> BoxesShown(const TScriptedUser& user) {
  std::vector<TShownWindow> boxes;
  for (const TTranscriptEntry& entry : user.Shown("MessageBox")) boxes.push_back(entry.Shown);
  return boxes;
}

namespace {

// The kind must be spelled as the transcript stores it; any other gives an empty list.
std::vector<std::string> TemplatesOf(const TScriptedUser& user, const char* kind) {
  std::vector<std::string> names;
  for (const TTranscriptEntry& entry : user.Shown(kind)) names.push_back(entry.Shown.TemplateName);
  return names;
}

}  // namespace

std::vector<std::string> ModalTemplates(const TScriptedUser& user) {
  return TemplatesOf(user, "ModalDialog");
}

std::vector<std::string> ModelessTemplates(const TScriptedUser& user) {
  return TemplatesOf(user, "ModelessDialog");
}

void TEngineTest::SetUp() {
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
  ASSERT_TRUE(MainWindow->Create());
  Window.MainWindow = MainWindow.get();
}

// The window pointer is cleared before the main window is destroyed, so Window never points at a
// dead object.
void TEngineTest::TearDown() {
  Window.Table1.Release();
  Window.Table2.Release();
  Window.MainWindow = nullptr;
  MainWindow.reset();
}

std::string TEngineTest::HostOf(int side, const std::string& name) const {
  return (side == 1 ? Dir1Host : Dir2Host) + "/" + name;
}

void TEngineTest::Put(int side, const std::string& name, const std::string& content,
                      timespec mtime, mode_t mode) {
  WriteHostFile(HostOf(side, name), content, mode, mtime);
}

std::string TEngineTest::Content(int side, const std::string& name) const {
  // A file that cannot be read yields this marker, so a comparison fails visibly.
  return ReadHostFile(HostOf(side, name)).value_or("<missing>");
}

bool TEngineTest::Exists(int side, const std::string& name) const {
  return HostExists(HostOf(side, name));
}

// Values are stored as given, without checking that just one is set.
void TEngineTest::Mode(int16_t koplOnly, int16_t add1To2, int16_t addBothWays, int16_t cleanUp) {
  TOptions& o = Settings.Options;
  o.KoplOnly = koplOnly;
  o.Add1To2 = add1To2;
  o.AddBothWays = addBothWays;
  o.CleanUp = cleanUp;
  CopyDirOptions(o, Settings.DirDefaults);
}
