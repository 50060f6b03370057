// The resource script parser: DIALOG, ICON and ACCELERATORS statements.
#include "rcparser.h"
#include "shared/textcase.h"

#include <cctype>
#include <iterator>

#include "rclexer.h"
#include "rcsymbols.h"
#include "user/windefs.h"

namespace {

constexpr int MaxExpressionDepth = 100;

// How the arguments of a control statement are laid out.
enum class TControlForm {
  Text,     // "text", id, x, y, cx, cy [, style [, exstyle]]
  NoText,   // id, x, y, cx, cy [, style [, exstyle]]
  Icon,     // name, id, x, y [, cx, cy [, style [, exstyle]]]
  Generic,  // "text", id, class, style, x, y, cx, cy [, exstyle]
};

struct TControlKind {
  const char* Keyword;
  const char* ClassName;
  uint32_t Style;  // added to WS_CHILD | WS_VISIBLE
  TControlForm Form;
};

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
const TControlKind ControlKinds[] = {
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

// Load and memory options of the 16-bit format; they mean nothing here and are skipped.
const char* const MemoryOptions[] = {"PRELOAD", "LOADONCALL", "FIXED",  "MOVEABLE",
                                     "DISCARDABLE", "PURE", "IMPURE", "NONDISCARDABLE"};

// Statements of the classic format that our programs do not use.
const char* const UnsupportedStatements[] = {"STRINGTABLE", "LANGUAGE", "VERSION",
                                             "CHARACTERISTICS"};

// Names compare without regard to case in the letters A to Z only.
bool SameName(const std::string& a, const char* b) {
  return SameTextIgnoringCase(a, b);
}

bool IsOneOf(const std::string& word, const char* const* list, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (SameName(word, list[i])) return true;
  }
  return false;
}

template <typename T>
const T* FindNamed(const std::vector<T>& items, const std::string& name) {
  for (const T& item : items) {
    if (SameName(item.Name, name.c_str())) return &item;
  }
  return nullptr;
}

class TParser {
 public:
  TParser(const std::string& text, const std::string& fileName, const TIncludeResolver& resolver)
      : Lexer(text, fileName, resolver) {}

  bool Run(TScriptModule& module);
  const TScriptError& Error() const { return Lexer.Error(); }

 private:
  bool Advance();
  bool Fail(const TToken& at, const std::string& message);
  bool FailMissing(const std::string& what);
  bool IsWord(const char* keyword) const;
  bool IsPunct(char punct) const;
  bool IsBlockStart() const { return IsWord("BEGIN") || IsPunct('{'); }
  bool IsBlockEnd() const { return IsWord("END") || IsPunct('}'); }
  bool Expect(char punct);
  bool ExpectComma() { return Expect(','); }

  bool ParseResource(TScriptModule& module);
  bool FailDuplicate(const TToken& at, const std::string& name, const char* kind,
                     const std::string& firstFile, int firstLine);
  bool SkipMemoryOptions();
  bool ParseDialog(TScriptDialog& dialog);
  bool ParseDialogStatements(TScriptDialog& dialog);
  bool ParseControl(const TControlKind& kind, TScriptControl& control);
  bool ParseControlTail(TScriptControl& control, bool withStyle);
  bool ParseIcon(TScriptIcon& icon);
  bool ParseAccelerators(TScriptAccelerators& table);
  bool ParseAcceleratorEntry(TScriptAccelerators& table);

  bool ParseString(std::string& text, const char* what);
  bool ParseName(std::string& text, const char* what);
  bool ParseStyle(uint32_t& style);
  bool ParseExpression(uint32_t& value);
  bool ParseSum(uint32_t& value);
  bool ParseUnary(uint32_t& value);
  bool ParsePrimary(uint32_t& value);
  bool ParseInt(int& value, int low, int high, const char* what);

  TRcLexer Lexer;
  TToken Current;
  TToken Previous;
  int Depth = 0;
};

bool TParser::Advance() {
  Previous = Current;
  return Lexer.Next(Current);
}

bool TParser::Fail(const TToken& at, const std::string& message) {
  return Lexer.Fail(at.File, at.Line, message);
}

// Something is missing: the statement broke off after the last token read, so that is where
// the error is, even when the next token stands lines further down.
bool TParser::FailMissing(const std::string& what) {
  const TToken& at = Previous.Line > 0 ? Previous : Current;
  return Fail(at, "expected " + what);
}

bool TParser::IsWord(const char* keyword) const {
  return Current.Kind == TTokenKind::Identifier && SameName(Current.Text, keyword);
}

bool TParser::IsPunct(char punct) const {
  return Current.Kind == TTokenKind::Punct && Current.Punct == punct;
}

bool TParser::Expect(char punct) {
  if (!IsPunct(punct)) return FailMissing(std::string("'") + punct + "'");
  return Advance();
}

bool TParser::Run(TScriptModule& module) {
  if (!Advance()) return false;
  while (Current.Kind != TTokenKind::End) {
    if (!ParseResource(module)) return false;
  }
  module.Inputs = Lexer.Inputs();
  return true;
}

bool TParser::FailDuplicate(const TToken& at, const std::string& name, const char* kind,
                            const std::string& firstFile, int firstLine) {
  return Fail(at, std::string("duplicate ") + kind + " name " + name + " (first defined at " +
                      firstFile + ":" + std::to_string(firstLine) + ")");
}

bool TParser::ParseResource(TScriptModule& module) {
  TToken nameToken = Current;
  if (nameToken.Kind == TTokenKind::Identifier &&
      IsOneOf(nameToken.Text, UnsupportedStatements, std::size(UnsupportedStatements)))
    return Fail(nameToken, nameToken.Text + " statements are not supported");
  if (nameToken.Kind == TTokenKind::String) return Fail(nameToken, "expected a resource name");
  std::string name;
  if (!ParseName(name, "a resource name")) return false;
  if (Current.Kind == TTokenKind::End) return FailMissing("a resource type after " + name);
  if (Current.Kind != TTokenKind::Identifier)
    return Fail(Current, "expected a resource type after " + name);
  std::string file = Lexer.FileName(nameToken.File);
  if (IsWord("DIALOG")) {
    if (const TScriptDialog* known = FindNamed(module.Dialogs, name))
      return FailDuplicate(nameToken, name, "dialog", known->SourceFile, known->SourceLine);
    TScriptDialog dialog;
    dialog.Name = name;
    dialog.SourceFile = file;
    dialog.SourceLine = nameToken.Line;
    if (!ParseDialog(dialog)) return false;
    module.Dialogs.push_back(std::move(dialog));
    return true;
  }
  if (IsWord("ICON")) {
    if (const TScriptIcon* known = FindNamed(module.Icons, name))
      return FailDuplicate(nameToken, name, "icon", known->SourceFile, known->SourceLine);
    TScriptIcon icon;
    icon.Name = name;
    icon.SourceFile = file;
    icon.SourceLine = nameToken.Line;
    if (!ParseIcon(icon)) return false;
    module.Icons.push_back(std::move(icon));
    return true;
  }
  if (IsWord("ACCELERATORS")) {
    if (const TScriptAccelerators* known = FindNamed(module.Accelerators, name))
      return FailDuplicate(nameToken, name, "accelerator table", known->SourceFile,
                           known->SourceLine);
    TScriptAccelerators table;
    table.Name = name;
    table.SourceFile = file;
    table.SourceLine = nameToken.Line;
    if (!ParseAccelerators(table)) return false;
    module.Accelerators.push_back(std::move(table));
    return true;
  }
  return Fail(Current, "unsupported resource type " + Current.Text);
}

bool TParser::SkipMemoryOptions() {
  while (Current.Kind == TTokenKind::Identifier &&
         IsOneOf(Current.Text, MemoryOptions, std::size(MemoryOptions))) {
    if (!Advance()) return false;
  }
  return true;
}

// A dialog without STYLE gets the classic default, a bordered pop-up with a system menu, and a
// title bar when it has a caption; a written STYLE stands as written. FONT adds DS_SETFONT.
bool TParser::ParseDialog(TScriptDialog& dialog) {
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
    const TControlKind* kind = nullptr;
    for (const TControlKind& candidate : ControlKinds) {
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

bool TParser::ParseDialogStatements(TScriptDialog& dialog) {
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

bool TParser::ParseControl(const TControlKind& kind, TScriptControl& control) {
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
bool TParser::ParseControlTail(TScriptControl& control, bool withStyle) {
  if (!IsPunct(',')) return true;
  if (!Advance()) return false;
  if (withStyle) {
    if (!ParseStyle(control.Style)) return false;
    if (!IsPunct(',')) return true;
    if (!Advance()) return false;
  }
  return ParseStyle(control.ExStyle);
}

bool TParser::ParseIcon(TScriptIcon& icon) {
  if (!Advance() || !SkipMemoryOptions()) return false;
  if (Current.Kind != TTokenKind::String) return FailMissing("an icon file name in quotes");
  TScriptFile file;
  if (!Lexer.ReadFile(Current.File, Current.Text, file))
    return Fail(Current, "cannot open icon file \"" + Current.Text + "\"");
  if (file.Bytes.empty()) return Fail(Current, "icon file \"" + Current.Text + "\" is empty");
  icon.Path = file.Path;
  icon.Bytes = std::move(file.Bytes);
  return Advance();
}

bool TParser::ParseAccelerators(TScriptAccelerators& table) {
  if (!Advance() || !SkipMemoryOptions()) return false;
  if (!IsBlockStart()) return FailMissing("BEGIN of accelerator table " + table.Name);
  if (!Advance()) return false;
  while (!IsBlockEnd()) {
    if (Current.Kind == TTokenKind::End)
      return FailMissing("END of accelerator table " + table.Name);
    if (!ParseAcceleratorEntry(table)) return false;
  }
  return Advance();
}

// A key is a character ("c"), a control character ("^C") or a number such as a VK_ name. With
// VIRTKEY a letter means its key, which has the upper-case letter's code.
bool TParser::ParseAcceleratorEntry(TScriptAccelerators& table) {
  TToken keyToken = Current;
  uint32_t key = 0;
  if (keyToken.Kind == TTokenKind::String) {
    if (!Advance()) return false;
  } else if (!ParseExpression(key)) {
    return false;
  }
  uint32_t command = 0;
  if (!ExpectComma()) return false;
  TToken commandToken = Current;
  if (!ParseExpression(command)) return false;
  if (command > 0xFFFF) return Fail(commandToken, "accelerator command out of range");
  unsigned flags = 0;
  while (IsPunct(',')) {
    if (!Advance()) return false;
    if (IsWord("VIRTKEY")) {
      flags |= FVIRTKEY;
    } else if (IsWord("ASCII")) {
      flags &= ~FVIRTKEY;
    } else if (IsWord("SHIFT")) {
      flags |= FSHIFT;
    } else if (IsWord("CONTROL")) {
      flags |= FCONTROL;
    } else if (IsWord("ALT")) {
      flags |= FALT;
    } else if (IsWord("NOINVERT")) {
      flags |= 0x02;
    } else if (Current.Kind == TTokenKind::Identifier) {
      return Fail(Current, "unknown accelerator option " + Current.Text);
    } else {
      return FailMissing("an accelerator option");
    }
    if (!Advance()) return false;
  }
  if (keyToken.Kind == TTokenKind::String) {
    const std::string& text = keyToken.Text;
    bool control = text.size() == 2 && text[0] == '^';
    if (text.size() != 1 && !control)
      return Fail(keyToken, "accelerator key \"" + text + "\" is not one character");
    if (control) {
      char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
      if (letter < 'A' || letter > 'Z')
        return Fail(keyToken, "accelerator key \"" + text + "\" is not a control letter");
      if (flags & FVIRTKEY)
        return Fail(keyToken, "accelerator key \"" + text + "\" cannot be a VIRTKEY");
      key = static_cast<uint32_t>(letter - 'A' + 1);
    } else {
      unsigned char c = static_cast<unsigned char>(text[0]);
      key = (flags & FVIRTKEY) && c >= 'a' && c <= 'z' ? c - 32u : c;
    }
  }
  if (key > 0xFFFF) return Fail(keyToken, "accelerator key out of range");
  table.Entries.push_back({key, command, flags});
  return true;
}

bool TParser::ParseString(std::string& text, const char* what) {
  if (Current.Kind != TTokenKind::String) return FailMissing(what);
  text = Current.Text;
  return Advance();
}

// A resource name, or the text of an ICON or CONTROL statement: a string, a bare name or a
// number, which stands as its decimal digits.
bool TParser::ParseName(std::string& text, const char* what) {
  if (Current.Kind == TTokenKind::Number) {
    text = std::to_string(Current.Value);
  } else if (Current.Kind == TTokenKind::Identifier || Current.Kind == TTokenKind::String) {
    text = Current.Text;
  } else if (Current.Kind == TTokenKind::End) {
    return FailMissing(what);
  } else {
    return Fail(Current, std::string("expected ") + what);
  }
  return Advance();
}

// A style: terms joined by |, each OR-ed into `style` in turn, or with NOT cleared from it.
bool TParser::ParseStyle(uint32_t& style) {
  for (;;) {
    uint32_t term = 0;
    bool clear = IsWord("NOT");
    if (clear && !Advance()) return false;
    if (!(clear ? ParseUnary(term) : ParseSum(term))) return false;
    style = clear ? style & ~term : style | term;
    if (!IsPunct('|')) return true;
    if (!Advance()) return false;
  }
}

bool TParser::ParseExpression(uint32_t& value) {
  if (!ParseSum(value)) return false;
  while (IsPunct('|')) {
    uint32_t term = 0;
    if (!Advance() || !ParseSum(term)) return false;
    value |= term;
  }
  return true;
}

bool TParser::ParseSum(uint32_t& value) {
  if (!ParseUnary(value)) return false;
  while (IsPunct('+') || IsPunct('-')) {
    bool minus = IsPunct('-');
    uint32_t term = 0;
    if (!Advance() || !ParseUnary(term)) return false;
    value = minus ? value - term : value + term;
  }
  return true;
}

bool TParser::ParseUnary(uint32_t& value) {
  if (!IsPunct('-') && !IsPunct('+')) return ParsePrimary(value);
  if (Depth >= MaxExpressionDepth) return Fail(Current, "expression nested too deeply");
  bool minus = IsPunct('-');
  ++Depth;
  bool ok = Advance() && ParseUnary(value);
  --Depth;
  if (minus) value = 0u - value;
  return ok;
}

bool TParser::ParsePrimary(uint32_t& value) {
  if (Current.Kind == TTokenKind::Number) {
    value = Current.Value;
    return Advance();
  }
  if (IsPunct('(')) {
    if (Depth >= MaxExpressionDepth) return Fail(Current, "expression nested too deeply");
    ++Depth;
    bool ok = Advance() && ParseExpression(value) && Expect(')');
    --Depth;
    return ok;
  }
  if (IsWord("NOT")) return Fail(Current, "NOT is allowed only in front of a style term");
  if (Current.Kind == TTokenKind::Identifier) {
    if (!LookupBuiltinSymbol(Current.Text, value))
      return Fail(Current, "unknown symbol " + Current.Text);
    return Advance();
  }
  if (Current.Kind == TTokenKind::End) return FailMissing("a number");
  return Fail(Current, "expected a number");
}

bool TParser::ParseInt(int& value, int low, int high, const char* what) {
  TToken start = Current;
  uint32_t raw = 0;
  if (!ParseExpression(raw)) return false;
  int64_t signedValue = static_cast<int32_t>(raw);
  if (signedValue < low || signedValue > high)
    return Fail(start, std::string(what) + " " + std::to_string(signedValue) + " out of range");
  value = static_cast<int>(signedValue);
  return true;
}

}  // namespace

TScriptResult ParseResourceScript(const std::string& text, const std::string& fileName,
                                  const TIncludeResolver& resolver) {
  TScriptResult result;
  TParser parser(text, fileName, resolver);
  result.Ok = parser.Run(result.Module);
  if (!result.Ok) {
    result.Error = parser.Error();
    result.Module = {};
  }
  return result;
}
