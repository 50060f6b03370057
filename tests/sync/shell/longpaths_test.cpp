// The pair run's dialogs with paths of the full 79 characters, in both looks: each path
// and information line stays on its one line, the file name and the " Bytes" stay visible,
// and the whole path is the control's accessible name and tooltip.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include "kernel/library.h"
#include "user/dialogs.h"
#include "user/window.h"
#include "tests/sync/shell/programtest.h"

namespace {

const char* const Dir1File =
    "c:\\projects\\clientaa\\reports\\archive2024\\quarter4\\finalver\\review1\\QUARTERL.DOC";
const char* const Dir2File =
    "a:\\projects\\clientaa\\reports\\archive2024\\quarter4\\finalver\\review1\\QUARTERL.DOC";
const char* const Dir1Line = "12/22/24   10:15:42 PM   20480000 Bytes";
const char* const Dir2Line = "12/20/24   04:02:18 PM   19968000 Bytes";

class ShellLongPathsTest : public TProgramTest {
 protected:
  // The dialog of a template with the sample texts in 161 to 164 (those it has).
  HWND Show(const std::string& name) {
    HWND dialog = CreateDialogByName(name.c_str(), nullptr);
    if (dialog == nullptr) return nullptr;
    SetDlgItemText(dialog, 161, Dir1File);
    SetDlgItemText(dialog, 162, Dir1Line);
    SetDlgItemText(dialog, 163, Dir2File);
    SetDlgItemText(dialog, 164, Dir2Line);
    ShowModeless(dialog);
    QApplication::processEvents();
    return dialog;
  }

  // What a person sees of a text control: its text on one line, inside the control and
  // inside the dialog, with nothing cut off.
  static void ExpectWholeOnOneLine(QLabel* label, const std::string& where) {
    const QString shown = label->text();
    EXPECT_FALSE(label->wordWrap()) << where;
    EXPECT_FALSE(shown.contains(QLatin1Char('\n'))) << where;
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->width()) << where << ": "
                                                                             << shown.toStdString();
    EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry())) << where;
    EXPECT_LE(label->fontMetrics().height(), label->height()) << where;
  }

  void CheckDialog(const std::string& name, int texts) {
    SCOPED_TRACE(name);
    HWND dialog = Show(name);
    ASSERT_NE(dialog, nullptr);
    for (int id = 161; id < 161 + texts; ++id) {
      const std::string where = name + " control " + std::to_string(id);
      auto* label = qobject_cast<QLabel*>(WidgetOf(GetDlgItem(dialog, id)));
      ASSERT_NE(label, nullptr) << where;
      ExpectWholeOnOneLine(label, where);
      const bool isPath = id % 2 == 1;
      const std::string full = isPath ? (id == 161 ? Dir1File : Dir2File)
                                      : (id == 162 ? Dir1Line : Dir2Line);
      char read[100] = {};
      GetDlgItemText(dialog, id, read, sizeof read);
      EXPECT_EQ(std::string(read), full) << where << ": the program reads the whole text back";
      const std::string shown = label->text().toStdString();
      if (isPath) {
        EXPECT_EQ(shown.substr(0, 12), full.substr(0, 12)) << where << ": " << shown;
        EXPECT_TRUE(shown.ends_with("\\QUARTERL.DOC")) << where << ": " << shown;
        EXPECT_NE(shown.find("\\...\\"), std::string::npos) << where << ": " << shown;
        EXPECT_EQ(label->toolTip().toStdString(), full) << where;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(accessible, nullptr) << where;
        EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), full) << where;
      } else {
        EXPECT_TRUE(shown.ends_with(full.substr(full.size() - 14))) << where << ": " << shown;
        EXPECT_EQ(shown.substr(0, 8), full.substr(0, 8)) << where << ": " << shown;
      }
    }
    DestroyWindow(dialog);
  }
};

const struct {
  const char* Name;
  int Texts;
} Dialogs[] = {
    {"DIALOG_TRANSFERCONF", 4}, {"DIALOG_REVERSETRANSFERCONF", 4}, {"DIALOG_DELETECONF", 2},
    {"DIALOG_TRANSFERSTATUS", 4}, {"DIALOG_DELETESTATUS", 2},
};

TEST_F(ShellLongPathsTest, PathsAndInformationLinesStayReadableInThePlainLook) {
  for (const auto& row : Dialogs) CheckDialog(row.Name, row.Texts);
}

TEST_F(ShellLongPathsTest, PathsAndInformationLinesStayReadableInTheBorlandLook) {
  PlaceBwcc();
  HMODULE bwcc = LoadLibrary("BWCC.DLL");
  ASSERT_GE(bwcc, 32u);
  for (const auto& row : Dialogs) CheckDialog(std::string(row.Name) + "_BWCC", row.Texts);
  FreeLibrary(bwcc);
}

// The picture itself: the ink on the path's row spans the whole shortened path, where a
// path wrapped at its first backslash would leave only its drive on the row.
TEST_F(ShellLongPathsTest, ThePictureShowsTheWholeShortenedPathOnItsRow) {
  HWND dialog = Show("DIALOG_TRANSFERCONF");
  ASSERT_NE(dialog, nullptr);
  QWidget* window = WidgetOf(dialog);
  auto* path = qobject_cast<QLabel*>(WidgetOf(GetDlgItem(dialog, 161)));
  auto* line = qobject_cast<QLabel*>(WidgetOf(GetDlgItem(dialog, 162)));
  ASSERT_TRUE(path && line);
  const QImage picture = window->grab().toImage();
  const QColor background = picture.pixelColor(path->geometry().topLeft() + QPoint(0, 1));
  auto inkColumns = [&](const QRect& rows) {
    int first = -1, last = -1;
    for (int x = rows.left(); x <= rows.right(); ++x) {
      for (int y = rows.top(); y <= rows.bottom(); ++y) {
        if (picture.pixelColor(x, y) != background) {
          if (first < 0) first = x;
          last = x;
          break;
        }
      }
    }
    return std::pair{first, last};
  };
  const QFontMetrics metrics = path->fontMetrics();
  const auto [first, last] = inkColumns(path->geometry());
  const int textWidth = metrics.horizontalAdvance(path->text());
  ASSERT_GE(first, 0);
  // The ink spans the shown text (a word-wrapped "c:" alone would be a few pixels wide).
  EXPECT_GE(last - first + 4, textWidth * 9 / 10);
  DestroyWindow(dialog);
}

}  // namespace
