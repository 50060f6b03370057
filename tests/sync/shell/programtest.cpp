// The program tests' kit.
#include "tests/sync/shell/programtest.h"

#include <cstdlib>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "owl/application.h"
#include "user/codepage.h"
#include "user/window.h"
#include "kernel/fileservices.h"
#include "sync/engine/enginestate.h"
#include "sync/settings/options.h"
#include "sync/shell/mainwindow.h"
#include "sync/shell/programstate.h"
#include "sync/shell/rundispatcher.h"
#include "sync/shell/shellstate.h"
#include "sync/shell/startup.h"

namespace {

// Finds the main window anew on each call, because a restart replaces it and a kept pointer would
// go stale. The result is null with no application object, or when its main window is of another
// type. The scripted steps wait on this lookup, and the helpers reach their controls through it.
TMainWindow* CurrentMain() {
  TApplication* application = TApplication::Current();
  return application ? dynamic_cast<TMainWindow*>(application->MainWindow) : nullptr;
}

// Gives null without a main window. The callers pass the result through qobject_cast, which also
// turns null or a widget of the wrong type into null, so one check covers these cases.
QWidget* Control(int id) {
  TMainWindow* main = CurrentMain();
  return main ? WidgetOf(GetDlgItem(main->HWindow, id)) : nullptr;
}

bool CopyFileTo(const char* source, const std::string& target) {
  // QFile::copy refuses to overwrite an existing file, so a copy from an earlier run has to go
  // first.
  QFile::remove(QString::fromStdString(target));
  return QFile::copy(QString::fromLocal8Bit(source), QString::fromStdString(target));
}

}  // namespace

// A quit during the editor's wait ends the program at once, with the application object
// still alive: the font configuration that Qt would have destroyed with it is left behind,
// which the leak checker would otherwise report for the library that allocated it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Queued steps come before the scripted answers of the base class, one step per idle call. They
// wait until a main window with a handle exists, which holds them back during startup and between
// the two windows of a restart.
bool TProgramUser::OnIdle() {
  if (!Steps.empty() && CurrentMain() != nullptr && CurrentMain()->HWindow != nullptr) {
    // The step leaves the queue before it runs. It may open a modal dialog and lead back into this
    // method, which would otherwise start the same step again.
    std::function<void()> step = std::move(Steps.front());
    Steps.pop_front();
    step();
    return true;
  }
  return TScriptedUser::OnIdle();
}

void TProgramUser::OnPump() {
  TScriptedUser::OnPump();
  // The hook is optional, and calling an empty std::function would throw.
  if (DuringPump) DuringPump();
}

// These globals outlive a single test in the same process, so each fixture resets them; otherwise
// the options or engine state of one test would be the starting point of the next.
TProgramTest::TProgramTest() {
  Program = {};
  Settings = {};
  Shell = {};
  Engine = {};
  BwccModule = 0;
  setenv("XDG_RUNTIME_DIR", RuntimeDir().c_str(), 1);
}

TProgramTest::~TProgramTest() {
  // A pair runner installed by a test must not stay in force for the next one.
  SetPairRunner(nullptr);
  // As in the program, a loaded BWCC.DLL goes after the application object, which keeps
  // Qt objects of it until then, and before the statics of the layers it calls, which
  // were all made before this handler is registered.
  if (BwccModule >= 32) {
    // The static local is initialised once, so the handler is registered a single time however
    // many fixtures reach this point.
    static const bool releaseAtExit = std::atexit([] { ReleaseBwcc(); }) == 0;
    (void)releaseAtExit;
  }
}

// Puts the program name in front, as in argv[0], so callers pass only the real arguments. The
// vector is a copy, and theirs stays unchanged.
int TProgramTest::RunProgram(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "KOPLMA41");
  return KoplmateMain(arguments);
}

// For tests that run the program more than once: it releases the library between runs, where the
// destructor leaves that to process exit.
void TProgramTest::ReleaseBwccAfterRun() {
  // Windows of the run that Qt deletes later may still be the library's.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ReleaseBwcc();
}

// Returns a reference, so it cannot report a missing window by null. ASSERT macros need a void
// function, hence the recorded failure followed by an abort.
TMainWindow& TProgramTest::Main() {
  TMainWindow* main = CurrentMain();
  if (main == nullptr) {
    ADD_FAILURE() << "no main window";
    std::abort();
  }
  return *main;
}

std::string TProgramTest::FieldText(int id) {
  // Room for 299 characters and the terminator. The zeroes leave an empty string if nothing is
  // written.
  char text[300] = {};
  GetDlgItemText(Main().HWindow, id, text, sizeof text);
  return text;
}

// Reads a list box or a combo box. Any other control, or none, gives an empty vector, the same as
// a box without items.
std::vector<std::string> TProgramTest::Items(int id) {
  std::vector<std::string> items;
  QWidget* control = Control(id);
  if (auto* list = qobject_cast<QListWidget*>(control)) {
    for (int i = 0; i < list->count(); ++i) items.push_back(ToAnsi(list->item(i)->text()));
  }
  if (auto* combo = qobject_cast<QComboBox*>(control)) {
    for (int i = 0; i < combo->count(); ++i) items.push_back(ToAnsi(combo->itemText(i)));
  }
  return items;
}

// Qt's own -1 means that nothing is selected; -2 means that the control is missing or is neither a
// list nor a combo box.
int TProgramTest::SelectedIndex(int id) {
  QWidget* control = Control(id);
  if (auto* list = qobject_cast<QListWidget*>(control)) return list->currentRow();
  if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentIndex();
  return -2;
}

void TProgramTest::DoubleClick(int id, const std::string& item) {
  auto* list = qobject_cast<QListWidget*>(Control(id));
  ASSERT_NE(list, nullptr) << "list " << id;
  for (int i = 0; i < list->count(); ++i) {
    if (ToAnsi(list->item(i)->text()) != item) continue;
    list->setFocus();
    list->setCurrentRow(i);
    // The item must be in view first, since its rectangle is in viewport coordinates and a click
    // outside the viewport would miss it.
    list->scrollToItem(list->item(i));
    const QPoint centre = list->visualItemRect(list->item(i)).center();
    // The first press on a list only focuses and selects, as a person's first click does.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    // A double click on a directory can refill the list, so neither the loop nor the item may be
    // used after it.
    return;
  }
  ADD_FAILURE() << "list " << id << " has no item " << item;
}

// A failed ASSERT leaves only this helper, and the calling step goes on. A disabled button passes
// the check, but click() does nothing on it.
void TProgramTest::Press(int id) {
  auto* button = qobject_cast<QAbstractButton*>(Control(id));
  ASSERT_NE(button, nullptr) << "button " << id;
  button->click();
}

// The index counts from 0. Picking the entry that is already current sends no change signal, so a
// test has to pick a different one to cause a reaction.
void TProgramTest::Pick(int id, int index) {
  auto* combo = qobject_cast<QComboBox*>(Control(id));
  ASSERT_NE(combo, nullptr) << "combo " << id;
  combo->setFocus();
  combo->setCurrentIndex(index);
}

void TProgramTest::Type(int id, const std::string& text) {
  QWidget* control = Control(id);
  QLineEdit* edit = qobject_cast<QLineEdit*>(control);
  ASSERT_NE(edit, nullptr) << "edit " << id;
  edit->setFocus();
  // Selecting everything and pressing Delete clears the old text even when the new text is empty.
  // The characters then arrive as key presses, so handlers see them as typed.
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, ToQString(text));
}

void TProgramTest::Key(int qtKey, int modifiers) {
  QWidget* window = WidgetOf(Main().HWindow);
  // The key goes to the child that has the window's focus, or to the window itself when there is
  // none.
  QWidget* target = window->focusWidget() ? window->focusWidget() : window;
  QTest::keyClick(target, static_cast<Qt::Key>(qtKey), Qt::KeyboardModifiers(modifiers));
}

std::string TProgramTest::IniValue(const char* key, const char* section) {
  char buffer[300];
  GetPrivateProfileString(section, key, "<none>", buffer, sizeof buffer, "KOPLMATE.INI");
  return buffer;
}

void TProgramTest::WriteSettings(const std::vector<std::string>& overrides,
                                 const std::string& extra) {
  std::vector<std::pair<std::string, std::string>> keys = {
      {"KoplOnly", "1"}, {"Add1To2", "0"}, {"AddBothWays", "0"}, {"CleanUp", "0"},
      {"ConfirmEveryFile", "1"}, {"CreateBackup", "1"}, {"CreateNewDir", "0"},
      {"SelectSeparate", "1"}, {"UseDir1", "0"}, {"UseDir1And", "0"}, {"UseSubOnly", "0"},
      {"UseBatchFile", "0"}, {"IgnoreOptUpd", "0"}, {"UseBorDlg", "0"}, {"Incl", "0"},
      {"Excl", "1"}, {"InclFile", "0"}, {"ExclFile", "1"}, {"ExtString", ""},
      {"FileString", ""}};
  for (const std::string& line : overrides) {
    // Splits at the first '=', so a value may contain further ones. Each override needs at least
    // one, since a line without it would become both key and value.
    const std::string key = line.substr(0, line.find('='));
    const std::string value = line.substr(line.find('=') + 1);
    bool replaced = false;
    for (auto& entry : keys) {
      if (entry.first != key) continue;
      entry.second = value;
      replaced = true;
    }
    // A key outside the table, such as Path1, is appended. Later overrides search the appended
    // keys too, so the last of two lines for one key wins.
    if (!replaced) keys.emplace_back(key, value);
  }
  std::string text = "[KOPLMATE]\n";
  for (const auto& [key, value] : keys) text += key + "=" + value + "\n";
  // The extra text follows the [KOPLMATE] keys directly and must open with its own section header,
  // as "[Batch1]" does; otherwise its lines would belong to [KOPLMATE].
  WriteIni(text + extra);
}

void TProgramTest::WriteSettingsOnWork(const std::vector<std::string>& overrides) {
  std::vector<std::string> settings = {"Path1=c:\\work", "Path2=d:\\work"};
  // The overrides come after the two paths, so a caller can still replace Path1 or Path2.
  settings.insert(settings.end(), overrides.begin(), overrides.end());
  WriteSettings(settings);
}

void TProgramTest::PlaceHelpFile() {
  ASSERT_TRUE(CopyFileTo(KOPLMA41_HELP_SOURCE, HostFile('C', "WINDOWS/KOPLMA41.HLP")));
}

// Call this before RunProgram in tests of the Borland look; without the library, the Options
// dialog disables the box for it.
void TProgramTest::PlaceBwcc() {
  ASSERT_TRUE(CopyFileTo(BWCC_DLL_PATH, HostFile('C', "WINDOWS/SYSTEM/BWCC.DLL")));
}

std::vector<std::string> TProgramTest::BoxTexts() const {
  std::vector<std::string> texts;
  for (const TTranscriptEntry& entry : User.Shown("MessageBox")) texts.push_back(entry.Shown.Text);
  return texts;
}

// Covers modal dialogs only, in transcript order. Main windows are recorded as "ModelessDialog"
// and do not appear here.
std::vector<std::string> TProgramTest::DialogTemplates() const {
  std::vector<std::string> names;
  for (const TTranscriptEntry& entry : User.Shown("ModalDialog")) {
    names.push_back(entry.Shown.TemplateName);
  }
  return names;
}
