// The statements of a DIALOG resource: its options, and its controls with the class and
// style each control statement gives.
#include "rcparsing.h"

#include <cctype>
#include <iterator>

#include "user/windefs.h"

// The control statements with the window class and default style each one gives, as the
// classic resource compiler has them. Every control is also WS_CHILD | WS_VISIBLE; a style
// written in the statement is OR-ed into the default, and NOT takes bits away from it.
//
//   LTEXT            STATIC    SS_LEFT | WS_GROUP
//   CTEXT            STATIC    SS_CENTER | WS_GROUP
//   RTEXT            STATIC    SS_RIGHT | WS_GROUP
//   PUSHBUTTON       BUTTON    BS_PUSHBUTTON | WS_TABSTOP
//   DEFPUSHBUTTON    BUTTON    BS_DEFPUSHBUTTON | WS_TABSTOP
//   CHECKBOX         BUTTON    BS_CHECKBOX | WS_TABSTOP
//   AUTOCHECKBOX     BUTTON    BS_AUTOCHECKBOX | WS_TABSTOP
//   RADIOBUTTON      BUTTON    BS_RADIOBUTTON
//   AUTORADIOBUTTON  BUTTON    BS_AUTORADIOBUTTON
//   GROUPBOX         BUTTON    BS_GROUPBOX
//   EDITTEXT         EDIT      ES_LEFT | WS_BORDER | WS_TABSTOP
//   LISTBOX          LISTBOX   LBS_NOTIFY | WS_BORDER
//   COMBOBOX         COMBOBOX  nothing beyond the written style
//   ICON             STATIC    SS_ICON
//   CONTROL          as named  nothing beyond the written style
namespace {

const TControlStatement ControlStatements[] = {
    {"LTEXT", "STATIC", SS_LEFT | WS_GROUP, TControlForm::Text},
    {"CTEXT", "STATIC", SS_CENTER | WS_GROUP, TControlForm::Text},
    {"RTEXT", "STATIC", SS_RIGHT | WS_GROUP, TControlForm::Text},
    {"PUSHBUTTON", "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, TControlForm::Text},
    {"DEFPUSHBUTTON", "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, TControlForm::Text},
    {"CHECKBOX", "BUTTON", BS_CHECKBOX | WS_TABSTOP, TControlForm::Text},
    {"AUTOCHECKBOX", "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, TControlForm::Text},
    {"RADIOBUTTON", "BUTTON", BS_RADIOBUTTON, TControlForm::Text},
    {"AUTORADIOBUTTON", "BUTTON", BS_AUTORADIOBUTTON, TControlForm::Text},
    {"GROUPBOX", "BUTTON", BS_GROUPBOX, TControlForm::Text},
    {"EDITTEXT", "EDIT", ES_LEFT | WS_BORDER | WS_TABSTOP, TControlForm::NoText},
    {"LISTBOX", "LISTBOX", LBS_NOTIFY | WS_BORDER, TControlForm::NoText},
    {"COMBOBOX", "COMBOBOX", 0, TControlForm::NoText},
    {"ICON", "STATIC", SS_ICON, TControlForm::Icon},
    {"CONTROL", "", 0, TControlForm::Generic},
};

// Class names that CONTROL accepts without quotes.
const char* const ClassKeywords[] = {"BUTTON", "STATIC", "EDIT", "LISTBOX", "COMBOBOX",
                                     "SCROLLBAR"};

}  // namespace

// A dialog without STYLE gets the classic default, a bordered pop-up with a system menu, and a
// title bar when it has a caption; a written STYLE stands as written. FONT adds DS_SETFONT.
bool TScriptParser::ParseDialog(TScriptDialog& dialog) {
  if (!Advance() || !SkipMemoryOptions()) return false;
  if (!ParseInt(dialog.X, -32768, 32767, "x") || !ExpectComma() ||
      !ParseInt(dialog.Y, -32768, 32767, "y") || !ExpectComma() ||
      !ParseInt(dialog.Cx, -32768, 32767, "width") || !ExpectComma() ||
      !ParseInt(dialog.Cy, -32768, 32767, "height"))
    return false;
  if (!ParseDialogStatements(dialog)) return false;
  if (!Advance()) return false;
  while (!IsBlockEnd()) {
    if (Current.Kind == TTokenKind::End) return FailMissing("END of dialog " + dialog.Name);
    const TControlStatement* kind = nullptr;
    for (const TControlStatement& candidate : ControlStatements) {
      if (IsWord(candidate.Keyword)) kind = &candidate;
    }
    if (!kind) {
      std::string written = Current.Kind == TTokenKind::Identifier ? " " + Current.Text : "";
      return Fail(Current, "unknown control statement" + written);
    }
    TScriptControl control;
    if (!ParseControl(*kind, control)) return false;
    dialog.Controls.push_back(std::move(control));
  }
  return Advance();
}

bool TScriptParser::ParseDialogStatements(TScriptDialog& dialog) {
  bool hasStyle = false;
  bool hasCaption = false;
  bool hasFont = false;
  uint32_t style = 0;
  while (!IsBlockStart()) {
    if (Current.Kind == TTokenKind::End) return FailMissing("BEGIN of dialog " + dialog.Name);
    TToken statement = Current;
    if (IsWord("MENU")) return Fail(statement, "dialog menus are not supported");
    if (Current.Kind != TTokenKind::Identifier) return Fail(statement, "expected BEGIN");
    if (!Advance()) return false;
    if (SameName(statement.Text, "STYLE")) {
      style = 0;
      hasStyle = true;
      if (!ParseStyle(style)) return false;
    } else if (SameName(statement.Text, "EXSTYLE")) {
      dialog.ExStyle = 0;
      if (!ParseStyle(dialog.ExStyle)) return false;
    } else if (SameName(statement.Text, "CLASS")) {
      if (!ParseString(dialog.ClassName, "a class name in quotes")) return false;
    } else if (SameName(statement.Text, "CAPTION")) {
      hasCaption = true;
      if (!ParseString(dialog.Caption, "a caption in quotes")) return false;
    } else if (SameName(statement.Text, "FONT")) {
      hasFont = true;
      if (!ParseInt(dialog.FontPointSize, 0, 32767, "font size") || !ExpectComma() ||
          !ParseString(dialog.FontName, "a font name in quotes"))
        return false;
    } else {
      return Fail(statement, "unknown dialog statement " + statement.Text);
    }
  }
  dialog.Style = hasStyle ? style : WS_POPUP | WS_BORDER | WS_SYSMENU;
  if (!hasStyle && hasCaption) dialog.Style |= WS_CAPTION;
  if (hasFont) dialog.Style |= DS_SETFONT;
  return true;
}

bool TScriptParser::ParseControl(const TControlStatement& kind, TScriptControl& control) {
  control.SourceLine = Current.Line;
  control.ClassName = kind.ClassName;
  control.Style = WS_CHILD | WS_VISIBLE | kind.Style;
  if (!Advance()) return false;
  switch (kind.Form) {
    case TControlForm::Text:
      if (!ParseString(control.Text, "the control's text in quotes") || !ExpectComma())
        return false;
      break;
    case TControlForm::Icon:
    case TControlForm::Generic:
      if (!ParseName(control.Text, "the control's text") || !ExpectComma()) return false;
      break;
    case TControlForm::NoText:
      break;
  }
  if (!ParseInt(control.Id, -32768, 65535, "control id") || !ExpectComma()) return false;
  if (kind.Form == TControlForm::Generic) {
    if (Current.Kind == TTokenKind::String) {
      control.ClassName = Current.Text;
    } else if (Current.Kind == TTokenKind::Identifier &&
               IsOneOf(Current.Text, ClassKeywords, std::size(ClassKeywords))) {
      for (char c : Current.Text) control.ClassName += static_cast<char>(std::toupper(c));
    } else if (Current.Kind == TTokenKind::Identifier) {
      return Fail(Current, "unknown control class " + Current.Text);
    } else {
      return FailMissing("a control class");
    }
    if (!Advance() || !ExpectComma() || !ParseStyle(control.Style) || !ExpectComma())
      return false;
  }
  if (!ParseInt(control.X, -32768, 32767, "x") || !ExpectComma() ||
      !ParseInt(control.Y, -32768, 32767, "y"))
    return false;
  if (kind.Form == TControlForm::Icon && !IsPunct(',')) return true;
  if (!ExpectComma() || !ParseInt(control.Cx, -32768, 32767, "width") || !ExpectComma() ||
      !ParseInt(control.Cy, -32768, 32767, "height"))
    return false;
  return ParseControlTail(control, kind.Form != TControlForm::Generic);
}

// The optional style and extended style at the end of a control statement.
bool TScriptParser::ParseControlTail(TScriptControl& control, bool withStyle) {
  if (!IsPunct(',')) return true;
  if (!Advance()) return false;
  if (withStyle) {
    if (!ParseStyle(control.Style)) return false;
    if (!IsPunct(',')) return true;
    if (!Advance()) return false;
  }
  return ParseStyle(control.ExStyle);
}
