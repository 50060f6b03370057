// One-line statics: texts never wrap; wider texts take the free room of their row, paths
// are shortened in their middle, other texts keep their last two words, and the whole
// text stays the control's text, accessible name and tooltip.
#include <gtest/gtest.h>

#include <string>

#include <QAccessible>
#include <QApplication>
#include <QLabel>

#include "user/dialogs.h"
#include "user/windefs.h"
#include "tests/platform/user/recorder.h"

namespace {

constexpr int Centred = 201;
constexpr int Left = 202;
constexpr int TwoLines = 203;
constexpr int BesideIcon = 204;

const char* const LongPath =
    "c:\\projects\\clientaa\\reports\\archive2024\\quarter4\\finalver\\review1\\QUARTERL.DOC";

class UserStaticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dialog = CreateDialogByName("DIALOG_ONELINE", nullptr);
    ASSERT_NE(Dialog, nullptr);
    ShowModeless(Dialog);
  }
  void TearDown() override { DestroyAndCollect(Dialog); }
  QLabel* Label(int id) { return qobject_cast<QLabel*>(WidgetOf(GetDlgItem(Dialog, id))); }
  std::string Shown(int id) { return Label(id)->text().toStdString(); }
  std::string Read(int id) {
    char text[200] = {};
    GetDlgItemText(Dialog, id, text, sizeof text);
    return text;
  }
  std::string Name(int id) {
    return QAccessible::queryAccessibleInterface(Label(id))->text(QAccessible::Name).toStdString();
  }
  bool FitsItsControl(int id) {
    QLabel* label = Label(id);
    return label->fontMetrics().horizontalAdvance(label->text()) <= label->width() &&
           label->parentWidget()->rect().contains(label->geometry());
  }
  HWND Dialog = nullptr;
};

TEST_F(UserStaticsTest, PathsAreShortenedInTheMiddleKeepingDriveFirstDirectoryAndFileName) {
  struct TRow {
    int Id;
    const char* Text;
    const char* Starts;  // what the shown text begins with
    const char* Ends;    // and ends with
    bool Whole;          // shown as it stands
  };
  const TRow rows[] = {
      {Centred, "c:\\work\\REPORT.DOC", "c:\\work\\REPORT.DOC", "", true},
      {Centred, LongPath, "c:\\projects\\...\\", "\\QUARTERL.DOC", false},
      {Left, LongPath, "c:\\projects\\...\\", "\\QUARTERL.DOC", false},
      // A first directory too long to keep leaves only the drive before the ellipsis.
      {Left, "a:\\averyveryverylongfoldername\\anotherlongfoldername\\thirdfolder\\NOTES.TXT",
       "a:\\...\\", "\\NOTES.TXT", false},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const TRow& row = rows[i];
    SetDlgItemText(Dialog, row.Id, row.Text);
    const std::string shown = Shown(row.Id);
    EXPECT_TRUE(FitsItsControl(row.Id)) << "row " << i << ": " << shown;
    EXPECT_FALSE(Label(row.Id)->wordWrap()) << "row " << i;
    EXPECT_EQ(shown == row.Text, row.Whole) << "row " << i << ": " << shown;
    EXPECT_TRUE(shown.starts_with(row.Starts)) << "row " << i << ": " << shown;
    EXPECT_TRUE(shown.ends_with(row.Ends)) << "row " << i << ": " << shown;
    EXPECT_EQ(Read(row.Id), row.Text) << "row " << i;
    EXPECT_EQ(Label(row.Id)->toolTip().toStdString(), row.Text) << "row " << i;
    EXPECT_EQ(Name(row.Id), row.Text) << "row " << i;
  }
}

// A text a little wider than its control takes room beside it, the centred one on both
// sides of its centre, the left-aligned one to the right; never over the icon, and back to
// the control's own place for a text that fits.
TEST_F(UserStaticsTest, AWiderTextTakesTheFreeRoomOfItsRowButNotTheIcons) {
  const QRect centred = Label(Centred)->geometry();
  const QRect left = Label(Left)->geometry();
  const char* text = "12/22/24   10:15:42 PM   20480000 Bytes";
  SetDlgItemText(Dialog, Centred, text);
  SetDlgItemText(Dialog, Left, text);
  for (int id : {Centred, Left}) {
    EXPECT_EQ(Shown(id), text) << id;
    EXPECT_TRUE(FitsItsControl(id)) << id;
    EXPECT_EQ(Label(id)->toolTip().toStdString(), "") << id << ": a whole text needs no tooltip";
  }
  const QRect wide = Label(Centred)->geometry();
  EXPECT_GT(wide.width(), centred.width());
  EXPECT_NEAR(wide.center().x(), centred.center().x(), 1);
  EXPECT_EQ(Label(Left)->geometry().left(), left.left());
  // On the icon's row the room ends before the icon, and what does not fit is shortened.
  QWidget* icon = nullptr;
  for (QLabel* label : WidgetOf(Dialog)->findChildren<QLabel*>()) {
    if (!label->pixmap().isNull()) icon = label;
  }
  ASSERT_NE(icon, nullptr);
  const QRect beside = Label(BesideIcon)->geometry();
  ASSERT_TRUE(icon->geometry().bottom() >= beside.top() && icon->geometry().top() <= beside.bottom());
  SetDlgItemText(Dialog, BesideIcon, text);
  EXPECT_FALSE(Label(BesideIcon)->geometry().intersects(icon->geometry()));
  EXPECT_GT(Label(BesideIcon)->geometry().width(), beside.width());
  EXPECT_TRUE(FitsItsControl(BesideIcon)) << Shown(BesideIcon);
  EXPECT_TRUE(Shown(BesideIcon).ends_with(" 20480000 Bytes")) << Shown(BesideIcon);
  SetDlgItemText(Dialog, Centred, "short");
  EXPECT_EQ(Label(Centred)->geometry(), centred);
}

// A text that does not fit even so loses its runs of blanks, then the end of its first
// words; its last two words stay whole.
TEST_F(UserStaticsTest, OtherTextsKeepTheirLastTwoWords) {
  const std::string text =
      "A rather long sentence that cannot fit in the room it has   20480000 Bytes";
  SetDlgItemText(Dialog, Left, text.c_str());
  const std::string shown = Shown(Left);
  EXPECT_TRUE(FitsItsControl(Left)) << shown;
  EXPECT_TRUE(shown.ends_with(" 20480000 Bytes")) << shown;
  EXPECT_TRUE(shown.starts_with("A rather")) << shown;
  EXPECT_NE(shown, text);
  EXPECT_EQ(Read(Left), text);
  EXPECT_EQ(Label(Left)->toolTip().toStdString(), text);
}

TEST_F(UserStaticsTest, ATextOfTwoLinesStillWraps) {
  SetDlgItemText(Dialog, TwoLines, LongPath);
  EXPECT_TRUE(Label(TwoLines)->wordWrap());
  EXPECT_EQ(Shown(TwoLines), LongPath);
}

}  // namespace
