// Good resource scripts and the templates, icons and accelerator tables they give.
#include "platform/user/rc/rcparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user/windefs.h"
#include "tests/platform/user/rc/rctestfiles.h"

namespace {

constexpr uint32_t Child = WS_CHILD | WS_VISIBLE;

struct TControlRow {
  const char* Statement;
  const char* Text;
  int Id;
  const char* ClassName;
  uint32_t Style;
  uint32_t ExStyle;
  int X, Y, Cx, Cy;
};

// One control statement per row, each inside the same dialog.
const TControlRow ControlRows[] = {
    {"LTEXT \"Dir  1:\", -1, 8, 10, 40, 8", "Dir  1:", -1, "STATIC",
     Child | SS_LEFT | WS_GROUP, 0, 8, 10, 40, 8},
    {"CTEXT \"Dummy Name\", 111, 0, 20, 204, 8", "Dummy Name", 111, "STATIC",
     Child | SS_CENTER | WS_GROUP, 0, 0, 20, 204, 8},
    {"RTEXT \"r\", 7, 1, 2, 3, 4", "r", 7, "STATIC", Child | SS_RIGHT | WS_GROUP, 0, 1, 2, 3, 4},
    {"PUSHBUTTON \"&Options...\", 110, 140, 30, 50, 14", "&Options...", 110, "BUTTON",
     Child | BS_PUSHBUTTON | WS_TABSTOP, 0, 140, 30, 50, 14},
    {"DEFPUSHBUTTON \"&Kopl\", 111, 140, 10, 50, 14", "&Kopl", 111, "BUTTON",
     Child | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 140, 10, 50, 14},
    {"EDITTEXT 108, 8, 20, 120, 12", "", 108, "EDIT", Child | ES_LEFT | WS_BORDER | WS_TABSTOP,
     0, 8, 20, 120, 12},
    {"LISTBOX 105, 8, 60, 60, 80", "", 105, "LISTBOX", Child | LBS_NOTIFY | WS_BORDER, 0, 8, 60,
     60, 80},
    {"COMBOBOX 112, 8, 20, 100, 60, CBS_DROPDOWNLIST | WS_VSCROLL", "", 112, "COMBOBOX",
     Child | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 8, 20, 100, 60},
    {"GROUPBOX \"File Kopl Modes\", -1, 150, 5, 140, 70", "File Kopl Modes", -1, "BUTTON",
     Child | BS_GROUPBOX, 0, 150, 5, 140, 70},
    {"ICON \"KOPLMATE\", -1, 4, 160", "KOPLMATE", -1, "STATIC", Child | SS_ICON, 0, 4, 160, 0, 0},
    {"ICON KOPLMATE_BWCC, -1, 270, 160, 18, 20, WS_GROUP", "KOPLMATE_BWCC", -1, "STATIC",
     Child | SS_ICON | WS_GROUP, 0, 270, 160, 18, 20},
    {"CHECKBOX \"&Confirm On Each File\", 140, 1, 2, 3, 4", "&Confirm On Each File", 140,
     "BUTTON", Child | BS_CHECKBOX | WS_TABSTOP, 0, 1, 2, 3, 4},
    {"AUTOCHECKBOX \"C&reate Backup Files\", 141, 1, 2, 3, 4", "C&reate Backup Files", 141,
     "BUTTON", Child | BS_AUTOCHECKBOX | WS_TABSTOP, 0, 1, 2, 3, 4},
    {"RADIOBUTTON \"Include\", 145, 1, 2, 3, 4", "Include", 145, "BUTTON",
     Child | BS_RADIOBUTTON, 0, 1, 2, 3, 4},
    {"AUTORADIOBUTTON \"Exclude\", 146, 1, 2, 3, 4", "Exclude", 146, "BUTTON",
     Child | BS_AUTORADIOBUTTON, 0, 1, 2, 3, 4},
    // An explicit style is OR-ed into the default; NOT takes bits out, left to right.
    {"PUSHBUTTON \"x\", 1, 0, 0, 10, 10, NOT WS_TABSTOP | WS_GROUP", "x", 1, "BUTTON",
     Child | WS_GROUP, 0, 0, 0, 10, 10},
    {"LTEXT \"x\", 1, 0, 0, 10, 10, SS_NOPREFIX | NOT WS_GROUP", "x", 1, "STATIC",
     Child | SS_NOPREFIX, 0, 0, 0, 10, 10},
    {"EDITTEXT 2, 0, 0, 10, 10, ES_AUTOHSCROLL | NOT WS_BORDER, WS_EX_NOPARENTNOTIFY", "", 2,
     "EDIT", Child | WS_TABSTOP | ES_AUTOHSCROLL, 0x0004, 0, 0, 10, 10},
    {"AUTORADIOBUTTON \"a\", 134, 0, 0, 10, 10, WS_GROUP | WS_TABSTOP", "a", 134, "BUTTON",
     Child | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 0, 0, 10, 10},
    // CONTROL names its class as a string or a keyword and gives its style in full.
    {"CONTROL \"\", -1, \"BorShade\", 1 | WS_CHILD, 4, 4, 100, 50", "", -1, "BorShade", Child | 1,
     0, 4, 4, 100, 50},
    {"CONTROL \"&Help\", 998, button, BS_PUSHBUTTON | WS_TABSTOP, 1, 2, 3, 4, 0x20", "&Help",
     998, "BUTTON", Child | WS_TABSTOP, 0x20, 1, 2, 3, 4},
    {"CONTROL \"t\", 5, STATIC, NOT WS_VISIBLE, 1, 2, 3, 4", "t", 5, "STATIC", WS_CHILD, 0, 1, 2,
     3, 4},
    {"CONTROL APPNAME, -1, \"STATIC\", SS_ICON, 1, 2, 3, 4", "APPNAME", -1, "STATIC",
     Child | SS_ICON, 0, 1, 2, 3, 4},
    // Numbers: hex, the L suffix, negative values and expressions.
    {"LTEXT \"n\", 0x7F, 0x10, 10L, 3 + 4 - 1, (2 + 2) | 1", "n", 127, "STATIC",
     Child | SS_LEFT | WS_GROUP, 0, 16, 10, 6, 5},
    {"LTEXT \"n\", -1, -5, - (2 + 1), 10, 10", "n", -1, "STATIC", Child | SS_LEFT | WS_GROUP, 0,
     -5, -3, 10, 10},
    {"PUSHBUTTON \"n\", IDOK, 0, 0, 10, 10", "n", 1, "BUTTON", Child | WS_TABSTOP, 0, 0, 0, 10,
     10},
    {"PUSHBUTTON \"n\", 65535, 0, 0, 10, 10", "n", 65535, "BUTTON", Child | WS_TABSTOP, 0, 0, 0,
     10, 10},
    // Keywords do not depend on case.
    {"ltext \"lower\", 3, 1, 2, 3, 4", "lower", 3, "STATIC", Child | SS_LEFT | WS_GROUP, 0, 1, 2,
     3, 4},
};

class RcControls : public ::testing::TestWithParam<size_t> {};

TEST_P(RcControls, StatementGivesTemplate) {
  const TControlRow& row = ControlRows[GetParam()];
  std::string script =
      "D DIALOG 0, 0, 100, 100\nBEGIN\n  " + std::string(row.Statement) + "\nEND\n";
  TMemoryFiles files;
  TScriptResult result = files.Parse(script);
  ASSERT_TRUE(result.Ok) << "row " << GetParam() << ": " << result.Error.Text();
  ASSERT_EQ(result.Module.Dialogs.size(), 1u);
  ASSERT_EQ(result.Module.Dialogs[0].Controls.size(), 1u);
  const TScriptControl& control = result.Module.Dialogs[0].Controls[0];
  SCOPED_TRACE(testing::Message() << "row " << GetParam() << ": " << row.Statement);
  EXPECT_EQ(control.Text, row.Text);
  EXPECT_EQ(control.Id, row.Id);
  EXPECT_EQ(control.ClassName, row.ClassName);
  EXPECT_EQ(control.Style, row.Style) << std::hex << control.Style << " vs " << row.Style;
  EXPECT_EQ(control.ExStyle, row.ExStyle);
  EXPECT_EQ(control.X, row.X);
  EXPECT_EQ(control.Y, row.Y);
  EXPECT_EQ(control.Cx, row.Cx);
  EXPECT_EQ(control.Cy, row.Cy);
  EXPECT_EQ(control.SourceLine, 3);
}

INSTANTIATE_TEST_SUITE_P(Table, RcControls, ::testing::Range<size_t>(0, std::size(ControlRows)));

struct TDialogRow {
  const char* Script;
  const char* Name;
  uint32_t Style;
  uint32_t ExStyle;
  const char* ClassName;
  const char* Caption;
  const char* FontName;
  int FontPointSize;
  int X, Y, Cx, Cy;
};

const TDialogRow DialogRows[] = {
    // Without STYLE: the classic default, with a title bar when there is a caption.
    {"DIALOG_A DIALOG 1, 2, 3, 4\nBEGIN\nEND", "DIALOG_A", WS_POPUP | WS_BORDER | WS_SYSMENU, 0,
     "", "", "", 0, 1, 2, 3, 4},
    {"DIALOG_A DIALOG 0, 0, 3, 4\nCAPTION \"Options\"\nBEGIN\nEND", "DIALOG_A",
     WS_POPUP | WS_BORDER | WS_SYSMENU | WS_CAPTION, 0, "", "Options", "", 0, 0, 0, 3, 4},
    // A written style stands as written, whatever else the dialog has.
    {"DIALOG_WELCOME DIALOG 0, 0, 252, 116\nSTYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION\n"
     "CAPTION \"x\"\nBEGIN\nEND",
     "DIALOG_WELCOME", DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0, "", "x", "", 0, 0, 0, 252, 116},
    {"D DIALOG 0, 0, 1, 1\nCAPTION \"c\"\nSTYLE WS_POPUP | WS_OVERLAPPEDWINDOW | NOT WS_THICKFRAME"
     " | NOT WS_MAXIMIZEBOX\nBEGIN\nEND",
     "D", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, "", "c", "", 0, 0, 0, 1, 1},
    // FONT adds DS_SETFONT; CLASS and EXSTYLE are kept.
    {"D DIALOG DISCARDABLE MOVEABLE PURE 0, 0, 1, 1\nSTYLE WS_POPUP\nFONT 8, \"Helv\"\n"
     "CLASS \"BorDlg\"\nEXSTYLE WS_EX_TOPMOST\nBEGIN\nEND",
     "D", WS_POPUP | DS_SETFONT, 0x0008, "BorDlg", "", "Helv", 8, 0, 0, 1, 1},
    // Braces for BEGIN and END, a number for a name.
    {"100 DIALOG 5, 6, 7, 8 { }", "100", WS_POPUP | WS_BORDER | WS_SYSMENU, 0, "", "", "", 0, 5, 6,
     7, 8},
    {"0x10 DIALOG 5, 6, 7, 8 begin end", "16", WS_POPUP | WS_BORDER | WS_SYSMENU, 0, "", "", "", 0,
     5, 6, 7, 8},
};

class RcDialogs : public ::testing::TestWithParam<size_t> {};

TEST_P(RcDialogs, StatementsGiveTemplate) {
  const TDialogRow& row = DialogRows[GetParam()];
  TMemoryFiles files;
  TScriptResult result = files.Parse(row.Script);
  ASSERT_TRUE(result.Ok) << "row " << GetParam() << ": " << result.Error.Text();
  ASSERT_EQ(result.Module.Dialogs.size(), 1u);
  const TScriptDialog& dialog = result.Module.Dialogs[0];
  SCOPED_TRACE(testing::Message() << "row " << GetParam());
  EXPECT_EQ(dialog.Name, row.Name);
  EXPECT_EQ(dialog.Style, row.Style) << std::hex << dialog.Style << " vs " << row.Style;
  EXPECT_EQ(dialog.ExStyle, row.ExStyle);
  EXPECT_EQ(dialog.ClassName, row.ClassName);
  EXPECT_EQ(dialog.Caption, row.Caption);
  EXPECT_EQ(dialog.FontName, row.FontName);
  EXPECT_EQ(dialog.FontPointSize, row.FontPointSize);
  EXPECT_EQ(dialog.X, row.X);
  EXPECT_EQ(dialog.Y, row.Y);
  EXPECT_EQ(dialog.Cx, row.Cx);
  EXPECT_EQ(dialog.Cy, row.Cy);
  EXPECT_EQ(dialog.SourceFile, "test.rc");
  EXPECT_EQ(dialog.SourceLine, 1);
  EXPECT_TRUE(dialog.Controls.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, RcDialogs, ::testing::Range<size_t>(0, std::size(DialogRows)));

struct TStringRow {
  const char* Written;
  std::string Text;
};

// Inside quotes: "" and \" are a quote, \t \n \\ their characters; any other backslash stays,
// and bytes outside ASCII pass unchanged.
const TStringRow StringRows[] = {
    {R"("Use ""Borland Loo&k"" Graphics")", "Use \"Borland Loo&k\" Graphics"},
    {R"("Use \"Borland Loo&k\" Graphics")", "Use \"Borland Loo&k\" Graphics"},
    {R"("a\tb\nc\\d")", "a\tb\nc\\d"},
    {R"("C:\WINDOWS\SYSTEM")", "C:\\WINDOWS\\SYSTEM"},
    {"\"caf\xe9 \xc3\xa9\"", "caf\xe9 \xc3\xa9"},
    {R"("")", ""},
    {R"("/* not a comment */ // nor this")", "/* not a comment */ // nor this"},
};

class RcStrings : public ::testing::TestWithParam<size_t> {};

TEST_P(RcStrings, CaptionKeepsItsBytes) {
  const TStringRow& row = StringRows[GetParam()];
  TMemoryFiles files;
  TScriptResult result =
      files.Parse("D DIALOG 0, 0, 1, 1\nCAPTION " + std::string(row.Written) + "\nBEGIN\nEND\n");
  ASSERT_TRUE(result.Ok) << "row " << GetParam() << ": " << result.Error.Text();
  EXPECT_EQ(result.Module.Dialogs[0].Caption, row.Text) << "row " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Table, RcStrings, ::testing::Range<size_t>(0, std::size(StringRows)));

TEST(RcScript, DialogsKeepScriptOrderLinesAndControlOrder) {
  TMemoryFiles files;
  TScriptResult result = files.Parse(
      "// two dialogs\n"
      "DIALOG_OPTIONS DIALOG 0, 0, 296, 187\n"
      "BEGIN\n"
      "  DEFPUSHBUTTON \"OK\", IDOK, 10, 160, 40, 14\n"
      "  /* a comment\n"
      "     over lines */ PUSHBUTTON \"Cancel\", IDCANCEL, 60, 160, 40, 14\n"
      "END\n"
      "\n"
      "DIALOG_OPTIONS_BWCC DIALOG 0, 0, 296, 172\n"
      "BEGIN\n"
      "END\n");
  ASSERT_TRUE(result.Ok) << result.Error.Text();
  ASSERT_EQ(result.Module.Dialogs.size(), 2u);
  const TScriptDialog& first = result.Module.Dialogs[0];
  EXPECT_EQ(first.Name, "DIALOG_OPTIONS");
  EXPECT_EQ(first.SourceLine, 2);
  ASSERT_EQ(first.Controls.size(), 2u);
  EXPECT_EQ(first.Controls[0].Id, 1);
  EXPECT_EQ(first.Controls[0].SourceLine, 4);
  EXPECT_EQ(first.Controls[1].Id, 2);
  EXPECT_EQ(first.Controls[1].SourceLine, 6);
  EXPECT_EQ(result.Module.Dialogs[1].Name, "DIALOG_OPTIONS_BWCC");
  EXPECT_EQ(result.Module.Dialogs[1].SourceLine, 9);
}

// A shared id header counts only for its directives, so it may hold C++ as well.
TEST(RcScript, HeaderDefinesIdsAndItsCodeIsIgnored) {
  TMemoryFiles files;
  files.Add("ids.h",
            "#pragma once\n"
            "#define IDC_KOPL 111\n"
            "constexpr const char* Odd = \"#define IDC_KOPL 5 /*\";\n"
            "constexpr char Quote = '\"';\n"
            "#define IDC_OPTIONS (IDC_KOPL - 1) // the button left of Kopl\n"
            "#define IDC_BOTH IDC_KOPL | IDC_OPTIONS\n"
            "int Broken(  /* a comment\n"
            "  over lines */ );\n"
            "#define CAPTION_TEXT \"Kopl Status\"\n");
  TScriptResult result = files.Parse(
      "#include \"ids.h\"\n"
      "#include \"ids.h\"\n"
      "#define IDC_KOPL 111\n"
      "D DIALOG 0, 0, 1, 1\n"
      "CAPTION CAPTION_TEXT\n"
      "BEGIN\n"
      "  PUSHBUTTON \"a\", IDC_KOPL, 0, 0, 1, 1\n"
      "  PUSHBUTTON \"b\", IDC_OPTIONS, 0, 0, 1, 1\n"
      "  PUSHBUTTON \"c\", IDC_BOTH, 0, 0, 1, 1\n"
      "END\n");
  ASSERT_TRUE(result.Ok) << result.Error.Text();
  const TScriptDialog& dialog = result.Module.Dialogs[0];
  EXPECT_EQ(dialog.Caption, "Kopl Status");
  ASSERT_EQ(dialog.Controls.size(), 3u);
  EXPECT_EQ(dialog.Controls[0].Id, 111);
  EXPECT_EQ(dialog.Controls[1].Id, 110);
  EXPECT_EQ(dialog.Controls[2].Id, 111 | 110);
  EXPECT_EQ(dialog.Controls[2].SourceLine, 9);
  EXPECT_EQ(result.Module.Inputs, std::vector<std::string>{"ids.h"});
}

TEST(RcScript, IconsEmbedTheirFilesByteForByte) {
  TMemoryFiles files;
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  files.Add("koplmate.xpm", "/* XPM */\nstatic char* koplmate[] = {\"1 1 1 1\"};\n");
  files.Add("apellori.png", png);
  TScriptResult result = files.Parse(
      "APELLORI ICON PRELOAD \"apellori.png\"\n"
      "KOPLMATE ICON \"koplmate.xpm\"\n");
  ASSERT_TRUE(result.Ok) << result.Error.Text();
  ASSERT_EQ(result.Module.Icons.size(), 2u);
  EXPECT_EQ(result.Module.Icons[0].Name, "APELLORI");
  EXPECT_EQ(result.Module.Icons[0].Bytes, png);
  EXPECT_EQ(result.Module.Icons[1].Name, "KOPLMATE");
  EXPECT_EQ(result.Module.Icons[1].Bytes.substr(0, 9), "/* XPM */");
  EXPECT_EQ(result.Module.Inputs,
            (std::vector<std::string>{"apellori.png", "koplmate.xpm"}));
}

struct TAcceleratorRow {
  const char* Entry;
  unsigned Key;
  unsigned Command;
  unsigned Flags;
};

const TAcceleratorRow AcceleratorRows[] = {
    {"VK_F1, 998, VIRTKEY", 0x70, 998, FVIRTKEY},
    {"VK_F12, 5, VIRTKEY, SHIFT", 0x7B, 5, FVIRTKEY | FSHIFT},
    {"VK_DELETE, 6, VIRTKEY, CONTROL, ALT", 0x2E, 6, FVIRTKEY | FCONTROL | FALT},
    {"VK_INSERT, 7, VIRTKEY, NOINVERT", 0x2D, 7, FVIRTKEY | 0x02},
    {"VK_RETURN, 8, VIRTKEY", 0x0D, 8, FVIRTKEY},
    {"\"^C\", 100", 3, 100, 0},
    {"\"^z\", 101, ASCII", 26, 101, 0},
    {"\"c\", 102", 'c', 102, 0},
    {"\"c\", 103, VIRTKEY", 'C', 103, FVIRTKEY},
    {"\"C\", 104, VIRTKEY, CONTROL", 'C', 104, FVIRTKEY | FCONTROL},
    {"0x41, 105", 0x41, 105, 0},
};

class RcAccelerators : public ::testing::TestWithParam<size_t> {};

TEST_P(RcAccelerators, EntryGivesKeyCommandAndFlags) {
  const TAcceleratorRow& row = AcceleratorRows[GetParam()];
  TMemoryFiles files;
  TScriptResult result = files.Parse("MY_ACCELERATORS ACCELERATORS\nBEGIN\n  " +
                                     std::string(row.Entry) + "\nEND\n");
  ASSERT_TRUE(result.Ok) << "row " << GetParam() << ": " << result.Error.Text();
  ASSERT_EQ(result.Module.Accelerators.size(), 1u);
  ASSERT_EQ(result.Module.Accelerators[0].Entries.size(), 1u);
  const TAcceleratorEntry& entry = result.Module.Accelerators[0].Entries[0];
  SCOPED_TRACE(testing::Message() << "row " << GetParam() << ": " << row.Entry);
  EXPECT_EQ(entry.Key, row.Key);
  EXPECT_EQ(entry.Command, row.Command);
  EXPECT_EQ(entry.Flags, row.Flags);
}

INSTANTIATE_TEST_SUITE_P(Table, RcAccelerators,
                         ::testing::Range<size_t>(0, std::size(AcceleratorRows)));

TEST(RcScript, AcceleratorEntriesEndAtTheLineWithoutComma) {
  TMemoryFiles files;
  TScriptResult result = files.Parse(
      "MY_ACCELERATORS ACCELERATORS\n{\n"
      "  VK_F1, 998, VIRTKEY\n"
      "  \"^C\", 100\n"
      "  VK_F2, 3, VIRTKEY\n"
      "}\n");
  ASSERT_TRUE(result.Ok) << result.Error.Text();
  const std::vector<TAcceleratorEntry>& entries = result.Module.Accelerators[0].Entries;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Command, 998u);
  EXPECT_EQ(entries[1].Flags, 0u);
  EXPECT_EQ(entries[2].Key, 0x71u);
}

}  // namespace
