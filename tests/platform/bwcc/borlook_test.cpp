// The Borland-look controls and dialog face, made through the library's factories and
// checked by what they draw.
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/bwcc/borcontrols.h"
#include "platform/bwcc/bordialog.h"
#include "platform/bwcc/borpaint.h"
#include "platform/bwcc/bwcc.h"
#include "user/resourcetypes.h"
#include "user/windefs.h"

namespace {

using TFactory = QWidget* (*)(const TControlTemplate&, QWidget*, const QRect&);

// Position and size stay zero because the factories are given their rectangle as a separate
// argument.
TControlTemplate Control(const char* className, const char* text, int id, uint32_t style) {
  return TControlTemplate{text, id, className, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, 0, 0};
}

QImage Render(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_RGB32);
  // A pixel that the widget does not paint stays magenta, which none of the colour tests below
  // accepts and which equals none of the exact colours expected.
  image.fill(Qt::magenta);
  widget.render(&image);
  return image;
}

int CountPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
  int count = 0;
  // QRect's bottom and right are the last row and column inside it, hence the <= in both loops.
  // The area must lie within the image.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (test(image.pixelColor(x, y)))
        ++count;
    }
  }
  return count;
}

// The limits leave room for blended edge pixels but keep the kinds apart: the greys of the face
// and bevels, 192 and 128, pass none of the four tests, and black passes Dark alone.
bool Greenish(QColor c) { return c.green() > 90 && c.red() < 70 && c.blue() < 70; }
bool Reddish(QColor c) { return c.red() > 120 && c.green() < 70 && c.blue() < 70; }
bool Bluish(QColor c) { return c.blue() > 110 && c.red() < 70 && c.green() < 70; }
bool Dark(QColor c) { return c.red() < 80 && c.green() < 80 && c.blue() < 80; }

class BwccBorLookTest : public ::testing::Test {
 protected:
  // A parent dressed like a Borland dialog, as the window layer makes them.
  void SetUp() override {
    Dialog = std::make_unique<QWidget>();
    Dialog->resize(300, 200);
    DressBorlandWindow(Dialog.get());
  }
  // The control becomes a child of Dialog, which deletes it at the end unless the test has done so
  // before.
  QWidget* Make(TFactory factory, const TControlTemplate& control, QSize size) {
    return factory(control, Dialog.get(), QRect(QPoint(10, 10), size));
  }
  std::unique_ptr<QWidget> Dialog;
};

// A known text wins over the number, so number 2 with "&Help" gives Help. With an unknown text the
// number decides: 1 with "&Done" gives Ok. The ampersand is ignored, but the word must match as a
// whole, so "Okay" with number 3 gives None.
TEST(BwccGlyphFor, TextDecidesThenTheControlNumber) {
  struct TRow {
    int Id;
    const char* Text;
    TGlyph Glyph;
  };
  const TRow rows[] = {
      {1, "OK", TGlyph::Ok},          {2, "Cancel", TGlyph::Cancel}, {6, "&Yes", TGlyph::Yes},
      {7, "&No", TGlyph::No},         {998, "&Help...", TGlyph::Help}, {50, "&Cancel", TGlyph::Cancel},
      {1, "&Done", TGlyph::Ok},       {2, "&Help", TGlyph::Help},    {111, "&Kopl", TGlyph::None},
      {110, "&Options...", TGlyph::None}, {0, "", TGlyph::None},     {7, "Skip", TGlyph::No},
      {3, "Okay", TGlyph::None},
  };
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(GlyphFor(rows[i].Id, QString::fromLatin1(rows[i].Text)), rows[i].Glyph) << "row " << i;
}

// The rows that expect false matter as much as the others: OK must not show red, Cancel must not
// show green, and "&Kopl", which has no glyph, must show neither.
TEST_F(BwccBorLookTest, ButtonsShowTheGlyphOfTheirKindInItsColour) {
  struct TRow {
    const char* Text;
    int Id;
    bool (*Colour)(QColor);
    bool Expected;
  };
  const TRow rows[] = {
      {"OK", 1, Greenish, true},       {"OK", 1, Reddish, false},  {"Cancel", 2, Reddish, true},
      {"Cancel", 2, Greenish, false},  {"&Yes", 6, Greenish, true}, {"&No", 7, Reddish, true},
      {"&Help", 998, Bluish, true},    {"&Kopl", 111, Greenish, false}, {"&Kopl", 111, Reddish, false},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    QWidget* button = Make(MakeBorButton, Control("BorBtn", rows[i].Text, rows[i].Id, 0), {90, 26});
    const QImage image = Render(*button);
    const int count = CountPixels(image, image.rect(), rows[i].Colour);
    // More than 8 of the button's 2340 pixels must have the colour, so a few stray pixels do not
    // count as a glyph.
    EXPECT_EQ(count > 8, rows[i].Expected) << "row " << i << " (" << count << " pixels)";
    // Deleting a child also takes it off its parent's list, so Dialog will not delete it again.
    delete button;
  }
}

TEST_F(BwccBorLookTest, ButtonIsRaisedAndSinksWhenPressed) {
  // This text and number have no glyph, so the pixels checked belong to the frame alone.
  auto* button = static_cast<QPushButton*>(Make(MakeBorButton, Control("BorBtn", "&Kopl", 111, 0), {90, 26}));
  QImage image = Render(*button);
  // The corner lies outside the rounded outline and shows the grey of the dialog's face.
  EXPECT_EQ(image.pixelColor(0, 0), QColor(192, 192, 192)) << "rounded corner";
  EXPECT_EQ(image.pixelColor(5, 0), QColor(0, 0, 0)) << "outline";
  EXPECT_EQ(image.pixelColor(5, 1), QColor(255, 255, 255)) << "light upper bevel";
  // The button is 26 pixels high, so its last row is 25, and row 24 lies just inside it.
  EXPECT_EQ(image.pixelColor(5, 24), QColor(128, 128, 128)) << "shadow lower bevel";
  // setDown changes the drawn state without a click. The light and shadow edges then change
  // places, which makes the button look sunk.
  button->setDown(true);
  image = Render(*button);
  EXPECT_EQ(image.pixelColor(5, 1), QColor(128, 128, 128)) << "pressed: shadow above";
}

TEST_F(BwccBorLookTest, FactoriesGiveTheStandardButtonKinds) {
  QWidget* button = Make(MakeBorButton, Control("BorBtn", "OK", 1, BS_DEFPUSHBUTTON), {80, 24});
  ASSERT_NE(qobject_cast<QPushButton*>(button), nullptr);
  EXPECT_TRUE(static_cast<QPushButton*>(button)->isDefault());
  EXPECT_EQ(button->geometry(), QRect(10, 10, 80, 24));
  EXPECT_NE(qobject_cast<QCheckBox*>(Make(MakeBorCheck, Control("BorCheck", "x", 5, BS_AUTOCHECKBOX), {80, 16})), nullptr);
  EXPECT_NE(qobject_cast<QRadioButton*>(Make(MakeBorRadio, Control("BorRadio", "x", 6, BS_AUTORADIOBUTTON), {80, 16})), nullptr);
  // The text is in the Windows code page 1252, where byte E9 is é and byte 80 is the euro sign.
  // Read as Latin-1, byte 80 would be a control character.
  QWidget* disabled = Make(MakeBorButton, Control("BorBtn", "Caf\xE9 \x80", 3, WS_DISABLED), {80, 24});
  EXPECT_FALSE(disabled->isEnabled());
  EXPECT_EQ(static_cast<QPushButton*>(disabled)->text(), QString::fromUtf8("Café €"));
}

// A checkable Qt button toggles by itself when clicked, so for the manual kinds the control has to
// hold that back and leave the state to the program. A BorCheck whose style names the push button
// kind, which is 0, behaves as an automatic one.
TEST_F(BwccBorLookTest, ManualKindsWaitForTheProgramAutomaticKindsToggle) {
  struct TRow {
    TFactory Factory;
    const char* ClassName;
    uint32_t Kind;
    bool CheckedAfterClick;
  };
  const TRow rows[] = {
      {MakeBorCheck, "BorCheck", BS_AUTOCHECKBOX, true}, {MakeBorCheck, "BorCheck", BS_CHECKBOX, false},
      {MakeBorCheck, "BorCheck", BS_PUSHBUTTON, true},   {MakeBorCheck, "BorCheck", BS_3STATE, false},
      {MakeBorRadio, "BorRadio", BS_AUTORADIOBUTTON, true}, {MakeBorRadio, "BorRadio", BS_RADIOBUTTON, false},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    auto* button = static_cast<QAbstractButton*>(
        Make(rows[i].Factory, Control(rows[i].ClassName, "&Choice", 20, rows[i].Kind), {100, 16}));
    // click() acts as a user's click would and needs no visible window.
    button->click();
    EXPECT_EQ(button->isChecked(), rows[i].CheckedAfterClick) << "row " << i;
    delete button;
  }
}

TEST_F(BwccBorLookTest, CheckedStateIsDrawnInTheIndicator) {
  struct TRow {
    TFactory Factory;
    const char* ClassName;
  };
  const TRow rows[] = {{MakeBorCheck, "BorCheck"}, {MakeBorRadio, "BorRadio"}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    // The label is empty, so the dark pixels counted come from the indicator and not from letters.
    auto* button = static_cast<QAbstractButton*>(
        Make(rows[i].Factory, Control(rows[i].ClassName, "", 20, 0), {40, 18}));
    const QRect indicator(0, 0, 18, 18);
    const int uncheckedDark = CountPixels(Render(*button), indicator, Dark);
    button->setChecked(true);
    const int checkedDark = CountPixels(Render(*button), indicator, Dark);
    // Both pictures contain the indicator's frame, so the difference between the counts is the
    // mark itself. The margin of 6 keeps a tiny change from passing as one.
    EXPECT_GT(checkedDark, uncheckedDark + 6) << "row " << i;
    delete button;
  }
}

// Light is taken to fall from the upper left. A group looks sunk with shadow on its left edge and
// light on its right, and a raised group has them the other way round. Likewise a dip has shadow
// first and then light, and a bump light first.
TEST_F(BwccBorLookTest, ShadesDrawTheirPanelOrLine) {
  const QColor light(255, 255, 255);
  const QColor shadow(128, 128, 128);
  struct TRow {
    uint32_t Kind;
    QPoint First;
    QColor FirstColour;
    QPoint Second;
    QColor SecondColour;
  };
  // Points in a 20 by 20 shade; a line of two pixels runs through rows (or columns) 9 and 10.
  const TRow rows[] = {
      {BSS_GROUP, {0, 5}, shadow, {19, 5}, light},   {BSS_RGROUP, {0, 5}, light, {19, 5}, shadow},
      {BSS_HDIP, {5, 9}, shadow, {5, 10}, light},    {BSS_VDIP, {9, 5}, shadow, {10, 5}, light},
      {BSS_HBUMP, {5, 9}, light, {5, 10}, shadow},   {BSS_VBUMP, {9, 5}, light, {10, 5}, shadow},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    QWidget* shade = Make(MakeBorShade, Control("BorShade", "", -1, rows[i].Kind), {20, 20});
    const QImage image = Render(*shade);
    EXPECT_EQ(image.pixelColor(rows[i].First), rows[i].FirstColour) << "row " << i;
    EXPECT_EQ(image.pixelColor(rows[i].Second), rows[i].SecondColour) << "row " << i;
    // A shade can lie around other controls, so it must let mouse events through and not take the
    // clicks meant for them.
    EXPECT_TRUE(shade->testAttribute(Qt::WA_TransparentForMouseEvents)) << "row " << i;
    delete shade;
  }
}

// The window is 300 by 200, so column 299 and row 199 are its last ones: light on the left, shadow
// on the right and at the bottom, and plain grey inside.
TEST_F(BwccBorLookTest, DressedWindowHasTheChiselledGreyFaceOnce) {
  const QImage image = Render(*Dialog);
  EXPECT_EQ(image.pixelColor(0, 10), QColor(255, 255, 255));
  EXPECT_EQ(image.pixelColor(299, 10), QColor(128, 128, 128));
  EXPECT_EQ(image.pixelColor(10, 199), QColor(128, 128, 128));
  EXPECT_EQ(image.pixelColor(151, 101), QColor(192, 192, 192));
  EXPECT_EQ(Dialog->palette().color(QPalette::Window), QColor(192, 192, 192));
  EXPECT_TRUE(IsDressedInBorlandLook(Dialog.get()));
  // The number of child objects shows whether dressing adds anything. A second call must find the
  // window already dressed and leave the number as it is.
  const auto filters = Dialog->children().size();
  DressBorlandWindow(Dialog.get());
  EXPECT_EQ(Dialog->children().size(), filters);
  QWidget plain;
  EXPECT_FALSE(IsDressedInBorlandLook(&plain));
}

}  // namespace
