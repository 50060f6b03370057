// Malformed resource scripts: each fails with its file, its line and what is wrong.
#include "platform/user/rc/rcparser.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/user/rc/rctestfiles.h"

namespace {

// Runs broken resource scripts through the parser and checks which file, line and fault it
// reports. A row's script is parsed as "test.rc", while the includes and icons it names come from
// the TMemoryFiles that the RcErrors constructor fills, so no real files are needed. GoogleTest
// runs the parameterised test once for each index of ErrorRows, with a new fixture each time, and
// a last test pins down the wording of the complete error line.
struct TErrorRow {
  // A std::string and not a plain pointer, since the row with 150 nested parentheses is put
  // together at run time.
  std::string Script;
  const char* File;
  int Line;
  const char* Message;  // a part of the message that names the fault
};

// Some rows guard limits instead of grammar. A1 to A6 each repeat the macro before them ten times,
// so A6 would grow to 1,000,000 symbols and has to be stopped. SELF stands for itself and must end
// as an unknown symbol, not in endless replacement. The rows with D and d, and with KOPLMATE and
// koplmate, show that names differing only in case count as duplicates.
const TErrorRow ErrorRows[] = {
    // Symbols and numbers.
    {"D DIALOG 0, 0, 1, 1\nBEGIN\n  PUSHBUTTON \"a\", IDC_NOWHERE, 0, 0, 1, 1\nEND",
     "test.rc", 3, "unknown symbol IDC_NOWHERE"},
    {"D DIALOG 0, 0, 1, 1\nSTYLE WS_POPUP | WS_CAPTIONS\nBEGIN\nEND", "test.rc", 2,
     "unknown symbol WS_CAPTIONS"},
    {"#define SELF SELF\nD DIALOG 0, 0, SELF, 1\nBEGIN\nEND", "test.rc", 2,
     "unknown symbol SELF"},
    {"D DIALOG 0, 0, 12ab, 1\nBEGIN\nEND", "test.rc", 1, "bad number 12ab"},
    {"D DIALOG 0, 0, 1, 1\nBEGIN\n\n  LTEXT \"a\", 0x, 0, 0, 1, 1\nEND", "test.rc", 4,
     "bad number 0x"},
    {"D DIALOG 0, 0, 0x100000000, 1\nBEGIN\nEND", "test.rc", 1, "too large"},
    {"D DIALOG 0, 0, 1, 40000\nBEGIN\nEND", "test.rc", 1, "height 40000 out of range"},
    {"D DIALOG 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", 70000, 0, 0, 1, 1\nEND", "test.rc", 3,
     "control id 70000 out of range"},
    {"D DIALOG 0, 0, NOT 1, 1\nBEGIN\nEND", "test.rc", 1, "NOT"},
    {"D DIALOG 0, 0, 1, 1 @\nBEGIN\nEND", "test.rc", 1, "unexpected character '@'"},
    // Statements.
    {"D DIALOG 0, 0, 1, 1\nMENU MAINMENU\nBEGIN\nEND", "test.rc", 2, "menus are not supported"},
    {"D DIALOG 0, 0, 1, 1\nCHARACTERISTICS 5\nBEGIN\nEND", "test.rc", 2,
     "unknown dialog statement CHARACTERISTICS"},
    {"D DIALOG 0, 0, 1, 1\nBEGIN\n  SCROLLBAR 5, 0, 0, 1, 1\nEND", "test.rc", 3,
     "unknown control statement SCROLLBAR"},
    {"D DIALOG 0, 0, 1, 1\nBEGIN\n  CONTROL \"a\", 5, SLIDER, 0, 0, 0, 1, 1\nEND", "test.rc",
     3, "unknown control class SLIDER"},
    {"M MENU\nBEGIN\nEND", "test.rc", 1, "unsupported resource type MENU"},
    {"D DIALOGEX 0, 0, 1, 1\nBEGIN\nEND", "test.rc", 1, "unsupported resource type DIALOGEX"},
    {"STRINGTABLE\nBEGIN\n 1, \"a\"\nEND", "test.rc", 1, "STRINGTABLE"},
    {"\"D\" DIALOG 0, 0, 1, 1\nBEGIN\nEND", "test.rc", 1, "expected a resource name"},
    {"\n\nD\n", "test.rc", 3, "expected a resource type after D"},
    // Something missing: the error is on the line where the statement broke off.
    {"D DIALOG 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", -1, 0, 0, 1\n  LTEXT \"b\", -1, 0, 0, 1, 1\nEND",
     "test.rc", 3, "expected ','"},
    {"D DIALOG 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", -1, 0, 0, 1, 1\n\n\n", "test.rc", 3,
     "expected END of dialog D"},
    {"D DIALOG 0, 0, 1, 1\nCAPTION Options\nBEGIN\nEND", "test.rc", 2,
     "expected a caption in quotes"},
    {"D DIALOG 0, 0, 1, 1\nBEGIN\n  EDITTEXT \"x\", 0, 0, 1, 1\nEND", "test.rc", 3,
     "expected a number"},
    {"A ACCELERATORS\nBEGIN\n  VK_F1, 998, VIRTKEY\n", "test.rc", 3,
     "expected END of accelerator table A"},
    // Strings and comments that do not close are reported where they open.
    {"D DIALOG 0, 0, 1, 1\nCAPTION \"Options\nBEGIN\nEND", "test.rc", 2, "string is not closed"},
    {"D DIALOG 0, 0, 1, 1\n/* comment\n\nBEGIN\nEND", "test.rc", 2, "comment is not closed"},
    // Directives.
    {"#ifdef X\n#endif", "test.rc", 1, "unknown directive #ifdef"},
    {"\n#define ID(x) x\n", "test.rc", 2, "parameters are not supported"},
    {"#define IDC_A 1\n#define IDC_A 2\n", "test.rc", 2, "IDC_A redefined"},
    {"\n#include \"missing.h\"\n", "test.rc", 2, "cannot open include file \"missing.h\""},
    {"#include missing.h\n", "test.rc", 1, "#include needs a file name in quotes"},
    {"#include \"self.rc\"\n", "self.rc", 1, "nested too deeply"},
    {"#define A1 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0\n#define A2 A1 A1 A1 A1 A1 A1 A1 A1 A1 A1\n"
     "#define A3 A2 A2 A2 A2 A2 A2 A2 A2 A2 A2\n#define A4 A3 A3 A3 A3 A3 A3 A3 A3 A3 A3\n"
     "#define A5 A4 A4 A4 A4 A4 A4 A4 A4 A4 A4\n#define A6 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5\n"
     "A6",
     "test.rc", 7, "too large"},
    {"D DIALOG 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", " + std::string(150, '(') + "1" +
         std::string(150, ')') + ", 0, 0, 1, 1\nEND",
     "test.rc", 3, "nested too deeply"},
    // Errors inside an included file name that file.
    {"\n#include \"bad.h\"\n", "bad.h", 3, "unknown directive #if"},
    {"#include \"ids.h\"\nD DIALOG 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", IDC_BAD, 0, 0, 1, 1\nEND",
     "test.rc", 4, "unknown symbol IDC_NOWHERE"},
    // Files and names.
    {"\nKOPLMATE ICON \"missing.xpm\"\n", "test.rc", 2, "cannot open icon file \"missing.xpm\""},
    {"KOPLMATE ICON \"empty.xpm\"\n", "test.rc", 1, "icon file \"empty.xpm\" is empty"},
    {"KOPLMATE ICON koplmate\n", "test.rc", 1, "expected an icon file name in quotes"},
    {"D DIALOG 0, 0, 1, 1\nBEGIN\nEND\nd DIALOG 0, 0, 1, 1\nBEGIN\nEND", "test.rc", 4,
     "duplicate dialog name d (first defined at test.rc:1)"},
    {"KOPLMATE ICON \"k.xpm\"\n\nkoplmate ICON \"k.xpm\"\n", "test.rc", 3,
     "duplicate icon name koplmate"},
    {"A ACCELERATORS { }\nA ACCELERATORS { }\n", "test.rc", 2,
     "duplicate accelerator table name A"},
    // Accelerator keys.
    {"A ACCELERATORS\nBEGIN\n  \"ab\", 1\nEND", "test.rc", 3, "is not one character"},
    {"A ACCELERATORS\nBEGIN\n  \"^1\", 1\nEND", "test.rc", 3, "is not a control letter"},
    {"A ACCELERATORS\nBEGIN\n  \"^C\", 1, VIRTKEY\nEND", "test.rc", 3, "cannot be a VIRTKEY"},
    {"A ACCELERATORS\nBEGIN\n  VK_F1, 1, VIRTKEY, HYPER\nEND", "test.rc", 3,
     "unknown accelerator option HYPER"},
    {"A ACCELERATORS\nBEGIN\n  VK_F1, 70000, VIRTKEY\nEND", "test.rc", 3,
     "accelerator command out of range"},
};

class RcErrors : public ::testing::TestWithParam<size_t> {
 protected:
  RcErrors() {
    Files.Add("self.rc", "#include \"self.rc\"\n");
    Files.Add("bad.h", "#define A 1\n\n#if A\n#endif\n");
    Files.Add("ids.h", "#define IDC_BAD IDC_NOWHERE\n");
    // Present but without content, which keeps "is empty" apart from "cannot open", the message
    // for missing.xpm, a file not added here.
    Files.Add("empty.xpm", "");
    Files.Add("k.xpm", "x");
  }

  TMemoryFiles Files;
};

TEST_P(RcErrors, ScriptFailsAtTheRightLine) {
  const TErrorRow& row = ErrorRows[GetParam()];
  TScriptResult result = Files.Parse(row.Script);
  // Adds the row number and the script to any failure below, as the test's own name shows just an
  // index.
  SCOPED_TRACE(testing::Message() << "row " << GetParam() << ":\n" << row.Script);
  // Nothing below makes sense for a script that was accepted, so the test stops here.
  ASSERT_FALSE(result.Ok);
  EXPECT_EQ(result.Error.File, row.File);
  EXPECT_EQ(result.Error.Line, row.Line);
  // Looks for the row's text anywhere in the message, so the rest of the wording may change
  // without touching the table.
  EXPECT_NE(result.Error.Message.find(row.Message), std::string::npos) << result.Error.Message;
  // A failed script must hand over no dialogs, not even finished ones: in the row with D and d,
  // the first dialog was complete before the second failed.
  EXPECT_TRUE(result.Module.Dialogs.empty());
}

// The end of the range is left out, so the indexes run from 0 to the last row, and a row added to
// the table is tested without a change here.
INSTANTIATE_TEST_SUITE_P(Table, RcErrors, ::testing::Range<size_t>(0, std::size(ErrorRows)));

TEST(RcErrorText, NamesFileLineAndMessage) {
  TMemoryFiles files;
  TScriptResult result =
      files.Parse("D DIALOG 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", X, 0, 0, 1, 1\nEND");
  ASSERT_FALSE(result.Ok);
  // The full form is file, line, the word error and the message. X stands on the third line of the
  // script, hence the 3.
  EXPECT_EQ(result.Error.Text(), "test.rc:3: error: unknown symbol X");
}

}  // namespace
