// Writes a PNG of every dialog of the synchroniser, in the plain look and in the Borland
// look, into the folder given as the first argument. The dialogs are made from their
// templates on a prefix of their own, with sample paths in their fields.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWidget>

#include "kernel/library.h"
#include "user/dialogs.h"
#include "user/dlgdirlist.h"
#include "user/window.h"

namespace {

const char* const Templates[] = {
    "DIALOG_KOPLMATSEP", "DIALOG_KOPLMATBAT", "DIALOG_OPTIONS", "DIALOG_INCLUDE",
    "DIALOG_DONE", "DIALOG_TRANSFERCONF", "DIALOG_REVERSETRANSFERCONF", "DIALOG_DELETECONF",
    "DIALOG_TRANSFERSTATUS", "DIALOG_DELETESTATUS", "DIALOG_BACKUPSTATUS"};

constexpr const char* LongPath1 =
    "c:\\projects\\clientaa\\reports\\archive2024\\quarter4\\finalver\\review1\\QUARTERL.DOC";
constexpr const char* LongPath2 =
    "a:\\projects\\clientaa\\reports\\archive2024\\quarter4\\finalver\\review1\\QUARTERL.DOC";
static_assert(std::char_traits<char>::length(LongPath1) == 79);

void FillSamples(HWND dialog, const std::string& name) {
  if (name.rfind("DIALOG_KOPLMATSEP", 0) == 0) {
    DlgDirList(dialog, "*.*", 105, 108, 0xC010);
    DlgDirList(dialog, "*.*", 106, 109, 0xC010);
  }
  if (name.rfind("DIALOG_KOPLMATBAT", 0) == 0) {
    SendDlgItemMessage(dialog, 112, 0x0143, 0, reinterpret_cast<LPARAM>("Letters and accounts"));
    SendDlgItemMessage(dialog, 112, 0x014E, 0, 0);
    SendDlgItemMessage(dialog, 105, 0x0180, 0, reinterpret_cast<LPARAM>("c:\\letters a:\\letters"));
    SendDlgItemMessage(dialog, 105, 0x0180, 0, reinterpret_cast<LPARAM>("c:\\accounts a:\\accounts"));
  }
  // The Options and include/exclude dialogs show the built-in defaults.
  constexpr unsigned SetCheck = 0x00F1;
  const int checked[] = {134, 130, 140, 141, 146, 179};
  for (int id : checked) {
    if (GetDlgItem(dialog, id) != nullptr) SendDlgItemMessage(dialog, id, SetCheck, 1, 0);
  }
  // Paths of the full 79 characters and information lines as a run writes them, so that a
  // picture shows whether a real path and its line fit.
  SetDlgItemText(dialog, 161, LongPath1);
  SetDlgItemText(dialog, 162, "12/22/24   10:15:42 PM   20480000 Bytes");
  SetDlgItemText(dialog, 163, LongPath2);
  SetDlgItemText(dialog, 164, "12/20/24   04:02:18 PM   19968000 Bytes");
  SetDlgItemText(dialog, 147, "BAK,TMP");
}

bool Shoot(const std::string& name, const QString& folder) {
  HWND dialog = CreateDialogByName(name.c_str(), nullptr);
  QWidget* widget = WidgetOf(dialog);
  if (widget == nullptr) {
    std::fprintf(stderr, "no template %s\n", name.c_str());
    return false;
  }
  FillSamples(dialog, name);
  widget->show();
  QApplication::processEvents();
  const bool saved = widget->grab().save(folder + "/" + QString::fromStdString(name) + ".png");
  DestroyWindow(dialog);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER BWCC.DLL\n", argv[0]);
    return 2;
  }
  // The folder is taken as given from where the tool was started, before the tool moves into
  // its prefix below.
  const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  QDir().mkpath(folder);
  const QString prefix = QDir::tempPath() + "/koplmate-screenshots-" + QString::number(getpid());
  QDir().mkpath(prefix + "/drive_c/WINDOWS/SYSTEM");
  QDir().mkpath(prefix + "/drive_c/WORK");
  QDir().mkpath(prefix + "/drive_c/LETTERS");
  // Names with letters beyond ASCII, as the directory lists show them.
  QDir().mkpath(prefix + QStringLiteral("/drive_c/\u00DCbungen/Pr\u00FCfung"));
  QFile::copy(QString::fromLocal8Bit(argv[2]), prefix + "/drive_c/WINDOWS/SYSTEM/BWCC.DLL");
  setenv("KOPLMATE_PREFIX", prefix.toLocal8Bit().constData(), 1);
  // Sticks plugged into the machine would be drives of their own in the pictures.
  setenv("KOPLMATE_MOUNT_TABLE", "/dev/null", 1);
  // The directory lists show drive C: of the prefix, not the folder the tool was started in.
  QDir::setCurrent(prefix + "/drive_c");
  QApplication application(argc, argv);

  int failures = 0;
  for (const char* name : Templates) failures += Shoot(name, folder) ? 0 : 1;
  HMODULE bwcc = LoadLibrary("BWCC.DLL");
  if (bwcc < 32) {
    std::fprintf(stderr, "BWCC.DLL could not be loaded (%u)\n", bwcc);
    ++failures;
  } else {
    for (const char* name : Templates) failures += Shoot(std::string(name) + "_BWCC", folder) ? 0 : 1;
    FreeLibrary(bwcc);
  }
  QDir(prefix).removeRecursively();
  std::printf("%d dialogs written to %s\n", 2 * static_cast<int>(std::size(Templates)) - failures,
              argv[1]);
  return failures == 0 ? 0 : 1;
}
