// Tokens of a resource script after comments, directives and #define names are dealt with.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rcscript.h"

enum class TTokenKind { End, Identifier, Number, String, Punct };

struct TToken {
  TTokenKind Kind = TTokenKind::End;
  std::string Text;    // identifier name, or string contents byte for byte
  uint32_t Value = 0;  // number value
  char Punct = 0;      // one of , | + - ( ) { }
  int File = 0;        // index into TRcLexer::FileName
  int Line = 0;
};

class TRcLexer {
 public:
  TRcLexer(const std::string& text, const std::string& fileName, const TIncludeResolver& resolver);

  // Gives the next token, with #define names replaced by their values. An End token comes at
  // the end of the script. Returns false on an error, which Error() then describes.
  bool Next(TToken& token);

  // Records an error at a place and returns false, so callers can write `return Fail(...)`.
  bool Fail(int file, int line, const std::string& message);
  const TScriptError& Error() const { return LastError; }

  const std::string& FileName(int file) const { return FileNames[file]; }
  // Reads a file that the script at `file` names, and counts it among the inputs.
  bool ReadFile(int file, const std::string& name, TScriptFile& found);
  const std::vector<std::string>& Inputs() const { return InputPaths; }

 private:
  struct TSource {
    const std::string* Text;
    size_t Pos;
    int File;
    int Line;
    bool HeaderOnly;   // a C header: only its directives count
    bool AtLineStart;
  };
  struct TMacro {
    std::vector<TToken> Body;
    int File;
    int Line;
  };

  bool ReadRaw(TToken& token);
  bool SkipBlanks(TSource& source, bool stopAtNewline);
  bool LexToken(TSource& source, TToken& token);
  bool LexNumber(TSource& source, TToken& token);
  bool LexString(TSource& source, TToken& token);
  bool Directive(TSource& source);
  bool DefineDirective(TSource& source);
  bool IncludeDirective(TSource& source);
  void SkipLine(TSource& source);
  bool SkipHeaderLine(TSource& source);
  bool Expand(const std::string& name, const TToken& use, std::set<std::string>& active,
              std::vector<TToken>& out);

  const TIncludeResolver& Resolver;
  std::vector<TSource> Sources;
  std::deque<std::string> Texts;  // included files; a deque keeps their addresses stable
  std::vector<std::string> FileNames;
  std::vector<std::string> InputPaths;
  std::map<std::string, TMacro> Macros;
  std::deque<TToken> Pending;
  int EndLine = 1;
  TScriptError LastError;
};
