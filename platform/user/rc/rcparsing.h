// The resource script parser's own declarations, shared by the files that parse the
// statements of dialogs and of the other resources; private to the resource compiler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rclexer.h"
#include "rcscript.h"

// How the arguments of a control statement are laid out.
enum class TControlForm {
  Text,     // "text", id, x, y, cx, cy [, style [, exstyle]]
  NoText,   // id, x, y, cx, cy [, style [, exstyle]]
  Icon,     // name, id, x, y [, cx, cy [, style [, exstyle]]]
  Generic,  // "text", id, class, style, x, y, cx, cy [, exstyle]
};

// A control statement of a dialog: its keyword, and the window class and style it gives
// (the table of them is in rcdialog.cpp).
struct TControlStatement {
  const char* Keyword;
  const char* ClassName;
  uint32_t Style;  // added to WS_CHILD | WS_VISIBLE
  TControlForm Form;
};

class TScriptParser {
 public:
  TScriptParser(const std::string& text, const std::string& fileName,
                const TIncludeResolver& resolver)
      : Lexer(text, fileName, resolver) {}

  bool Run(TScriptModule& module);
  const TScriptError& Error() const { return Lexer.Error(); }

 private:
  // Names compare without regard to case in the letters A to Z only.
  static bool SameName(const std::string& a, const char* b);
  static bool IsOneOf(const std::string& word, const char* const* list, size_t count);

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
  bool ParseControl(const TControlStatement& kind, TScriptControl& control);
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
