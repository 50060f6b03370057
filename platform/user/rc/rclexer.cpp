// The resource script lexer and its small preprocessor.
#include "rclexer.h"

#include <cctype>

namespace {

// Limits that keep a hostile or broken script from exhausting the compiler.
constexpr size_t MaxIncludeDepth = 32;
// Bounds the recursion of Expand, whose set of active names grows by one at each level.
constexpr size_t MaxExpansionDepth = 200;
// Depth alone does not bound size: if a name holds one token and each of 17 further names stands
// for the one before it twice, the last yields 2^17 = 131072 tokens at a depth of only 18.
constexpr size_t MaxExpansionTokens = 100000;

bool IsIdentifierStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsIdentifierChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool IsPunct(char c) {
  return c == ',' || c == '|' || c == '+' || c == '-' || c == '(' || c == ')' || c == '{' ||
         c == '}';
}

// A C header named by #include contributes only its directives, as the classic compiler has it,
// so one id header can serve the script and the C++ code.
bool IsHeaderName(const std::string& path) {
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos) return false;
  // A dot in a directory name does not mislead this: "v1.2/ids" gives the extension "2/ids", which
  // matches nothing below.
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "h" || extension == "c" || extension == "hpp";
}

std::string Describe(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  if (byte > 32 && byte < 127) return std::string("'") + c + "'";
  static const char Digits[] = "0123456789abcdef";
  return std::string("byte 0x") + Digits[byte >> 4] + Digits[byte & 15];
}

// File and Line are left out, so one #define met at two places compares equal. Numbers compare by
// spelling as well as value, so 16 and 0x10 differ.
bool SameTokens(const std::vector<TToken>& a, const std::vector<TToken>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].Kind != b[i].Kind || a[i].Text != b[i].Text || a[i].Value != b[i].Value ||
        a[i].Punct != b[i].Punct)
      return false;
  }
  return true;
}

}  // namespace

TRcLexer::TRcLexer(const std::string& text, const std::string& fileName,
                   const TIncludeResolver& resolver)
    : Resolver(resolver) {
  FileNames.push_back(fileName);
  Sources.push_back({&text, 0, 0, 1, false, true});
}

bool TRcLexer::Fail(int file, int line, const std::string& message) {
  // The first error wins: callers further out may report their own failure while the calls unwind,
  // and that must not replace the more exact one.
  if (LastError.Message.empty()) LastError = {FileNames[file], line, message};
  return false;
}

bool TRcLexer::ReadFile(int file, const std::string& name, TScriptFile& found) {
  if (!Resolver || !Resolver(FileNames[file], name, found)) return false;
  for (const std::string& known : InputPaths) {
    // A path goes into the inputs once, however often it is named, though its bytes are read
    // afresh each time.
    if (known == found.Path) return true;
  }
  InputPaths.push_back(found.Path);
  return true;
}

bool TRcLexer::Next(TToken& token) {
  for (;;) {
    // Tokens of an expansion go out without another macro lookup. Expand has already replaced what
    // may be replaced, and looking up a self-naming value again would never end.
    if (!Pending.empty()) {
      token = Pending.front();
      Pending.pop_front();
      return true;
    }
    if (!ReadRaw(token)) return false;
    if (token.Kind != TTokenKind::Identifier || !Macros.count(token.Text)) return true;
    std::set<std::string> active;
    std::vector<TToken> expansion;
    if (!Expand(token.Text, token, active, expansion)) return false;
    // A name defined as nothing adds no tokens here, so the loop reads on and the name simply
    // vanishes from the script.
    Pending.insert(Pending.end(), expansion.begin(), expansion.end());
  }
}

// Replaces a name by its value, names inside it too; a name met again inside its own value
// stays as it is, as in C.
bool TRcLexer::Expand(const std::string& name, const TToken& use, std::set<std::string>& active,
                      std::vector<TToken>& out) {
  if (active.size() >= MaxExpansionDepth)
    return Fail(use.File, use.Line, "#define values nested too deeply in " + name);
  active.insert(name);
  // The loop works on copies, so each use can stamp its own place on the tokens; a later error
  // then points at the use and not at the #define.
  for (TToken token : Macros.at(name).Body) {
    token.File = use.File;
    token.Line = use.Line;
    // With A defined as B + 1 and B as A, expanding A enters B, finds A still active and leaves it
    // as a plain name, giving A + 1.
    bool nested = token.Kind == TTokenKind::Identifier && Macros.count(token.Text) &&
                  !active.count(token.Text);
    if (nested) {
      if (!Expand(token.Text, use, active, out)) return false;
      continue;
    }
    if (out.size() >= MaxExpansionTokens)
      return Fail(use.File, use.Line, "the value of " + name + " is too large");
    out.push_back(token);
  }
  // Leaving the value frees the name again, so a body such as ONE + ONE expands both times. On
  // failure the set is left as it is, since Next then drops it.
  active.erase(name);
  return true;
}

bool TRcLexer::ReadRaw(TToken& token) {
  for (;;) {
    // Once the sources are used up, every further call gives End again, so a parser may safely
    // look at the end more than once.
    if (Sources.empty()) {
      token = TToken{};
      token.Line = EndLine;
      return true;
    }
    TSource& source = Sources.back();
    if (!SkipBlanks(source, false)) return false;
    if (source.Pos >= source.Text->size()) {
      // The last source left is the script itself, so the End token, whose File stays 0, carries
      // the script's final line. An included file just gives way to its includer, which resumes at
      // its saved position.
      if (Sources.size() == 1) EndLine = source.Line;
      Sources.pop_back();
      continue;
    }
    char c = (*source.Text)[source.Pos];
    // Spaces and comments leave AtLineStart set, so a # may be indented. A # after a token on the
    // same line falls through to LexToken, which rejects it.
    if (source.AtLineStart && c == '#') {
      if (!Directive(source)) return false;
      continue;
    }
    if (source.HeaderOnly) {
      if (!SkipHeaderLine(source)) return false;
      continue;
    }
    source.AtLineStart = false;
    return LexToken(source, token);
  }
}

// Skips white space and comments. With `stopAtNewline` it stops in front of the end of the line,
// which ends a directive.
bool TRcLexer::SkipBlanks(TSource& source, bool stopAtNewline) {
  const std::string& text = *source.Text;
  while (source.Pos < text.size()) {
    char c = text[source.Pos];
    if (c == '\n') {
      // The newline stays unread, so that the next plain skip counts the line and sets
      // AtLineStart.
      if (stopAtNewline) return true;
      ++source.Line;
      ++source.Pos;
      source.AtLineStart = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++source.Pos;
      continue;
    }
    if (c != '/' || source.Pos + 1 >= text.size()) return true;
    char next = text[source.Pos + 1];
    if (next == '/') {
      while (source.Pos < text.size() && text[source.Pos] != '\n') ++source.Pos;
      continue;
    }
    if (next != '*') return true;
    int startLine = source.Line;
    size_t close = text.find("*/", source.Pos + 2);
    if (close == std::string::npos)
      return Fail(source.File, startLine, "comment is not closed");
    // Lines inside a comment must be counted here, or later errors would name the wrong line. Such
    // a comment does not end a directive, even when it spans several lines.
    for (size_t i = source.Pos; i < close; ++i) {
      if (text[i] == '\n') ++source.Line;
    }
    source.Pos = close + 2;
  }
  return true;
}

bool TRcLexer::LexToken(TSource& source, TToken& token) {
  const std::string& text = *source.Text;
  // Callers have skipped blanks and made sure that a character is left, so this read stays in
  // range.
  char c = text[source.Pos];
  token = TToken{};
  token.File = source.File;
  token.Line = source.Line;
  if (std::isdigit(static_cast<unsigned char>(c))) return LexNumber(source, token);
  if (c == '"') return LexString(source, token);
  if (IsIdentifierStart(c)) {
    size_t start = source.Pos;
    while (source.Pos < text.size() && IsIdentifierChar(text[source.Pos])) ++source.Pos;
    token.Kind = TTokenKind::Identifier;
    token.Text = text.substr(start, source.Pos - start);
    return true;
  }
  if (IsPunct(c)) {
    ++source.Pos;
    token.Kind = TTokenKind::Punct;
    token.Punct = c;
    return true;
  }
  return Fail(source.File, source.Line, "unexpected character " + Describe(c));
}

bool TRcLexer::LexNumber(TSource& source, TToken& token) {
  const std::string& text = *source.Text;
  size_t start = source.Pos;
  // A leading zero does not mean octal: 010 is ten.
  unsigned base = 10;
  if (text[source.Pos] == '0' && source.Pos + 1 < text.size() &&
      (text[source.Pos + 1] == 'x' || text[source.Pos + 1] == 'X')) {
    base = 16;
    source.Pos += 2;
  }
  uint64_t value = 0;
  size_t digits = 0;
  bool tooLarge = false;
  while (source.Pos < text.size()) {
    char c = text[source.Pos];
    unsigned digit;
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) {
      digit = static_cast<unsigned>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    } else {
      break;
    }
    value = value * base + digit;
    // Holding the value at the 32-bit limit keeps the 64-bit product from overflowing however many
    // digits follow, while the loop runs on so the message can quote the whole number.
    if (value > 0xFFFFFFFFu) {
      tooLarge = true;
      value = 0xFFFFFFFFu;
    }
    ++digits;
    ++source.Pos;
  }
  if (source.Pos < text.size() && (text[source.Pos] == 'L' || text[source.Pos] == 'l'))
    ++source.Pos;
  // Anything glued to the number spoils it: 12ab and 10UL end with digits at 0 and fail like a
  // bare 0x, while 10L passes because its one suffix letter is already consumed.
  while (source.Pos < text.size() && IsIdentifierChar(text[source.Pos])) {
    ++source.Pos;
    digits = 0;
  }
  std::string written = text.substr(start, source.Pos - start);
  if (digits == 0) return Fail(source.File, source.Line, "bad number " + written);
  if (tooLarge) return Fail(source.File, source.Line, "number " + written + " is too large");
  token.Kind = TTokenKind::Number;
  token.Value = static_cast<uint32_t>(value);
  token.Text = written;
  return true;
}

// Strings keep their bytes as written. A doubled quote stands for one quote; of the backslash
// forms only \" \t \n and \\ are translated, any other backslash stays, so a DOS path reads
// as written.
bool TRcLexer::LexString(TSource& source, TToken& token) {
  const std::string& text = *source.Text;
  ++source.Pos;
  token.Kind = TTokenKind::String;
  for (;;) {
    if (source.Pos >= text.size() || text[source.Pos] == '\n')
      return Fail(source.File, token.Line, "string is not closed");
    char c = text[source.Pos++];
    if (c == '"') {
      if (source.Pos < text.size() && text[source.Pos] == '"') {
        token.Text += '"';
        ++source.Pos;
        continue;
      }
      return true;
    }
    if (c != '\\' || source.Pos >= text.size()) {
      token.Text += c;
      continue;
    }
    char next = text[source.Pos];
    if (next == '"' || next == '\\') {
      token.Text += next;
      ++source.Pos;
    } else if (next == 't') {
      token.Text += '\t';
      ++source.Pos;
    } else if (next == 'n') {
      token.Text += '\n';
      ++source.Pos;
    } else {
      // Only the backslash is taken; the next character gets its own turn. A backslash before a
      // line end therefore does not continue the string, which fails as not closed.
      token.Text += c;
    }
  }
}

void TRcLexer::SkipLine(TSource& source) {
  const std::string& text = *source.Text;
  while (source.Pos < text.size() && text[source.Pos] != '\n') ++source.Pos;
}

// Passes over one line of C or C++ in a header, minding comments and literals so that a
// quote or a comment opener inside them does not swallow what follows.
bool TRcLexer::SkipHeaderLine(TSource& source) {
  const std::string& text = *source.Text;
  while (source.Pos < text.size() && text[source.Pos] != '\n') {
    char c = text[source.Pos];
    if (c == '/' && source.Pos + 1 < text.size() &&
        (text[source.Pos + 1] == '/' || text[source.Pos + 1] == '*')) {
      // SkipBlanks keeps the line count right across a block comment, and may end on a later line,
      // where this loop then carries on.
      if (!SkipBlanks(source, true)) return false;
      continue;
    }
    ++source.Pos;
    if (c != '"' && c != '\'') continue;
    while (source.Pos < text.size() && text[source.Pos] != c && text[source.Pos] != '\n') {
      if (text[source.Pos] == '\\' && source.Pos + 1 < text.size()) ++source.Pos;
      // Stepping over a backslash may have landed on the line end, which has to stay unread for
      // SkipBlanks to count it.
      if (text[source.Pos] == '\n') break;
      ++source.Pos;
    }
    if (source.Pos < text.size() && text[source.Pos] == c) ++source.Pos;
  }
  return true;
}

bool TRcLexer::Directive(TSource& source) {
  const std::string& text = *source.Text;
  ++source.Pos;
  while (source.Pos < text.size() && (text[source.Pos] == ' ' || text[source.Pos] == '\t'))
    ++source.Pos;
  size_t start = source.Pos;
  while (source.Pos < text.size() && IsIdentifierChar(text[source.Pos])) ++source.Pos;
  std::string word = text.substr(start, source.Pos - start);
  if (word == "define") return DefineDirective(source);
  if (word == "include") return IncludeDirective(source);
  if (word == "pragma" || word.empty()) {
    SkipLine(source);
    return true;
  }
  // This holds inside headers too, so one that uses #ifndef or #if stops the whole script.
  return Fail(source.File, source.Line, "unknown directive #" + word);
}

bool TRcLexer::DefineDirective(TSource& source) {
  const std::string& text = *source.Text;
  // Saved now, because a block comment within the directive can move source.Line on.
  int line = source.Line;
  if (!SkipBlanks(source, true)) return false;
  size_t start = source.Pos;
  if (source.Pos < text.size() && IsIdentifierStart(text[source.Pos])) {
    while (source.Pos < text.size() && IsIdentifierChar(text[source.Pos])) ++source.Pos;
  }
  std::string name = text.substr(start, source.Pos - start);
  if (name.empty()) return Fail(source.File, line, "#define needs a name");
  // Only a parenthesis directly after the name means parameters; "#define A (1)" has a blank
  // between and is an ordinary value.
  if (source.Pos < text.size() && text[source.Pos] == '(')
    return Fail(source.File, line, "#define " + name + ": parameters are not supported");
  TMacro macro{{}, source.File, line};
  // The value is kept as raw tokens and its names are looked up at each use, so it may mention
  // names defined later. A character LexToken does not know fails here, even in a header.
  for (;;) {
    if (!SkipBlanks(source, true)) return false;
    if (source.Pos >= text.size() || text[source.Pos] == '\n') break;
    TToken token;
    if (!LexToken(source, token)) return false;
    macro.Body.push_back(token);
  }
  auto known = Macros.find(name);
  if (known == Macros.end()) {
    Macros.emplace(name, macro);
    return true;
  }
  // An equal redefinition is accepted, which lets a header be included more than once; the place
  // of the first definition is kept.
  if (SameTokens(known->second.Body, macro.Body)) return true;
  return Fail(source.File, line,
              name + " redefined with another value (first defined at " +
                  FileNames[known->second.File] + ":" + std::to_string(known->second.Line) + ")");
}

bool TRcLexer::IncludeDirective(TSource& source) {
  const std::string& text = *source.Text;
  int line = source.Line;
  int file = source.File;
  if (!SkipBlanks(source, true)) return false;
  char open = source.Pos < text.size() ? text[source.Pos] : '\n';
  char close = open == '<' ? '>' : '"';
  if (open != '"' && open != '<') return Fail(file, line, "#include needs a file name in quotes");
  // Searching for the newline as well keeps a missing closing mark from matching one on a later
  // line.
  size_t end = text.find_first_of(std::string(1, close) + "\n", source.Pos + 1);
  if (end == std::string::npos || text[end] != close)
    return Fail(file, line, "#include file name is not closed");
  std::string name = text.substr(source.Pos + 1, end - source.Pos - 1);
  source.Pos = end + 1;
  if (!SkipBlanks(source, true)) return false;
  if (source.Pos < text.size() && text[source.Pos] != '\n')
    return Fail(file, line, "unexpected text after #include");
  // Sources counts the script too, so 31 includes can be open inside one another. This is also
  // what stops a file that includes itself.
  if (Sources.size() >= MaxIncludeDepth)
    return Fail(file, line, "#include nested too deeply at \"" + name + "\"");
  TScriptFile found;
  if (!ReadFile(file, name, found))
    return Fail(file, line, "cannot open include file \"" + name + "\"");
  Texts.push_back(std::move(found.Bytes));
  FileNames.push_back(found.Path);
  int index = static_cast<int>(FileNames.size()) - 1;
  // `source` refers into Sources, which the push below may move.
  Sources.push_back({&Texts.back(), 0, index, 1, IsHeaderName(found.Path), true});
  return true;
}
