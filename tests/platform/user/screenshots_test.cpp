// Pictures of a test template and of each message box kind in the plain look, for a person
// to look at: written to the build's screenshots folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <QWidget>

#include "user/dialogs.h"
#include "platform/user/messagebox.h"
#include "user/useragent.h"
#include "tests/platform/user/recorder.h"

namespace {

// Renders the widget into a pixmap with grab(), so nothing is read off the screen. The image
// format follows from the suffix of the name, here .png, and an existing picture of that name is
// replaced. An empty picture or a failed write gives false.
bool Save(QWidget* widget, const QString& name) {
  // save() does not create missing directories. The result of mkpath needs no check, since a
  // missing folder makes save() fail below.
  QDir().mkpath(QStringLiteral(KOPLMATE_SCREENSHOT_DIR));
  QPixmap picture = widget->grab();
  return !picture.isNull() && picture.save(QStringLiteral(KOPLMATE_SCREENSHOT_DIR "/") + name);
}

// Answers modal windows in place of a person: MessageBox leads to OnModal, which takes the picture
// and then closes the box.
class TPhotographer : public TUserAgent {
 public:
  QString Name;
  // Stays false if OnModal is never called, so a box that was not shown fails the test too.
  bool Saved = false;
  void OnModal(const TShownWindow& shown) override {
    Saved = Save(WidgetOf(shown.Window), Name);
    // Comes after the picture, while the window is still up. IDOK ends the Yes/No boxes as well,
    // as the caller ignores the answer.
    EndDialog(shown.Window, IDOK);
  }
  void OnModeless(const TShownWindow&) override {}
  void OnPump() override {}
  bool OnIdle() override { return false; }
  void OnHelp(HWND, const char*, unsigned, unsigned long) override {}
};

TEST(UserScreenshots, TemplateInThePlainLook) {
  HWND dialog = CreateDialogByName("DIALOG_ALLKINDS", nullptr);
  SendDlgItemMessage(dialog, 104, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("[..]"));
  SendDlgItemMessage(dialog, 104, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("[work]"));
  SendDlgItemMessage(dialog, 106, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Batch1"));
  // Index 0 is the "Batch1" added just above, so the order matters.
  SendDlgItemMessage(dialog, 106, CB_SETCURSEL, 0, 0);
  SendDlgItemMessage(dialog, 110, BM_SETCHECK, 1, 0);
  SetDlgItemText(dialog, 101, "c:\\work");
  ShowModeless(dialog);
  // EXPECT rather than ASSERT, so that a failed picture still reaches the clean-up below.
  EXPECT_TRUE(Save(WidgetOf(dialog), "template_allkinds.png"));
  DestroyAndCollect(dialog);
}

TEST(UserScreenshots, EveryMessageBoxKindInThePlainLook) {
  struct TRow {
    const char* Name;
    unsigned Flags;
    const char* Caption;
    const char* Text;
  };
  const TRow rows[] = {
      {"messagebox_ok_stop.png", MB_OK | MB_ICONSTOP, "PLSetup Cannot Complete Installation",
       "The File BWCC.DLL Is Not Present In Your \\WINDOWS\\SYSTEM Directory And Is Not Available "
       "In The Directory You Are Running In Order To Successfully Install Koplmate v4.1.  We "
       "Apologize For The Inconvenience."},
      {"messagebox_ok_exclamation.png", MB_OK | MB_ICONEXCLAMATION, "Error",
       "Directory Path 1 is invalid and will not be saved"},
      {"messagebox_ok_information.png", MB_OK | MB_ICONINFORMATION, "Options",
       "Option Settings Will Be Used For This Session Only"},
      {"messagebox_okcancel_exclamation.png", MB_OKCANCEL | MB_ICONEXCLAMATION, "Error", "Cannot Copy File"},
      {"messagebox_yesno_question.png", MB_YESNO | MB_ICONQUESTION, "Update C:\\WINDOWS\\SYSTEM\\BWCC.DLL?",
       "Do You Wish To Update To The Later Version?"},
      {"messagebox_yesno_information.png", MB_YESNO | MB_ICONINFORMATION, "Kopl", "Create The Directory?"},
      {"messagebox_yesnocancel_question.png", MB_YESNOCANCEL | MB_ICONQUESTION, "Kopl", "Replace The Newer File?"},
  };
  for (const TRow& row : rows) {
    TPhotographer photographer;
    photographer.Name = row.Name;
    TUserAgent* previous = SetUserAgent(&photographer);
    MessageBox(nullptr, row.Text, row.Caption, row.Flags);
    // Put back before the photographer goes out of scope at the end of this pass, or the agent
    // pointer would dangle.
    SetUserAgent(previous);
    EXPECT_TRUE(photographer.Saved) << row.Name;
  }
}

}  // namespace
