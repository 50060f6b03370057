// What every statement of a resource script is read with: tokens, names, strings, styles,
// numbers and expressions.
#include "rcparsing.h"
#include "shared/textcase.h"

#include <iterator>

#include "rcsymbols.h"
#include "user/windefs.h"

namespace {

constexpr int MaxExpressionDepth = 100;

// Load and memory options of the 16-bit format; they mean nothing here and are skipped.
const char* const MemoryOptions[] = {"PRELOAD", "LOADONCALL", "FIXED",  "MOVEABLE",
                                     "DISCARDABLE", "PURE", "IMPURE", "NONDISCARDABLE"};

}  // namespace

bool TScriptParser::SameName(const std::string& a, const char* b) {
  return SameTextIgnoringCase(a, b);
}

bool TScriptParser::IsOneOf(const std::string& word, const char* const* list, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (SameName(word, list[i])) return true;
  }
  return false;
}

bool TScriptParser::Advance() {
  Previous = Current;
  return Lexer.Next(Current);
}

bool TScriptParser::Fail(const TToken& at, const std::string& message) {
  return Lexer.Fail(at.File, at.Line, message);
}

// Something is missing: the statement broke off after the last token read, so that is where
// the error is, even when the next token stands lines further down.
bool TScriptParser::FailMissing(const std::string& what) {
  const TToken& at = Previous.Line > 0 ? Previous : Current;
  return Fail(at, "expected " + what);
}

bool TScriptParser::IsWord(const char* keyword) const {
  return Current.Kind == TTokenKind::Identifier && SameName(Current.Text, keyword);
}

bool TScriptParser::IsPunct(char punct) const {
  return Current.Kind == TTokenKind::Punct && Current.Punct == punct;
}

bool TScriptParser::Expect(char punct) {
  if (!IsPunct(punct)) return FailMissing(std::string("'") + punct + "'");
  return Advance();
}

bool TScriptParser::SkipMemoryOptions() {
  while (Current.Kind == TTokenKind::Identifier &&
         IsOneOf(Current.Text, MemoryOptions, std::size(MemoryOptions))) {
    if (!Advance()) return false;
  }
  return true;
}

bool TScriptParser::ParseString(std::string& text, const char* what) {
  if (Current.Kind != TTokenKind::String) return FailMissing(what);
  text = Current.Text;
  return Advance();
}

// A resource name, or the text of an ICON or CONTROL statement: a string, a bare name or a
// number, which stands as its decimal digits.
bool TScriptParser::ParseName(std::string& text, const char* what) {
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
bool TScriptParser::ParseStyle(uint32_t& style) {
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

bool TScriptParser::ParseExpression(uint32_t& value) {
  if (!ParseSum(value)) return false;
  while (IsPunct('|')) {
    uint32_t term = 0;
    if (!Advance() || !ParseSum(term)) return false;
    value |= term;
  }
  return true;
}

bool TScriptParser::ParseSum(uint32_t& value) {
  if (!ParseUnary(value)) return false;
  while (IsPunct('+') || IsPunct('-')) {
    bool minus = IsPunct('-');
    uint32_t term = 0;
    if (!Advance() || !ParseUnary(term)) return false;
    value = minus ? value - term : value + term;
  }
  return true;
}

bool TScriptParser::ParseUnary(uint32_t& value) {
  if (!IsPunct('-') && !IsPunct('+')) return ParsePrimary(value);
  if (Depth >= MaxExpressionDepth) return Fail(Current, "expression nested too deeply");
  bool minus = IsPunct('-');
  ++Depth;
  bool ok = Advance() && ParseUnary(value);
  --Depth;
  if (minus) value = 0u - value;
  return ok;
}

bool TScriptParser::ParsePrimary(uint32_t& value) {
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

bool TScriptParser::ParseInt(int& value, int low, int high, const char* what) {
  TToken start = Current;
  uint32_t raw = 0;
  if (!ParseExpression(raw)) return false;
  int64_t signedValue = static_cast<int32_t>(raw);
  if (signedValue < low || signedValue > high)
    return Fail(start, std::string(what) + " " + std::to_string(signedValue) + " out of range");
  value = static_cast<int>(signedValue);
  return true;
}
