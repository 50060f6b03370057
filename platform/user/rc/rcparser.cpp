// The resource script parser: the resources of a script, and the ICON and ACCELERATORS
// statements.
#include "rcparser.h"
#include "shared/textcase.h"

#include <iterator>

#include "rcparsing.h"
#include "user/windefs.h"

namespace {

// Statements of the classic format that our programs do not use.
const char* const UnsupportedStatements[] = {"STRINGTABLE", "LANGUAGE", "VERSION",
                                             "CHARACTERISTICS"};

// Names match without regard to case. The result points into the vector, so it must not be used
// after an item is added.
template <typename T>
const T* FindNamed(const std::vector<T>& items, const std::string& name) {
  for (const T& item : items) {
    if (SameTextIgnoringCase(item.Name, name)) return &item;
  }
  return nullptr;
}

}  // namespace

bool TScriptParser::Run(TScriptModule& module) {
  // Loads the first token. From here on each parse method starts at Current and leaves it on the
  // first token after what it has read.
  if (!Advance()) return false;
  while (Current.Kind != TTokenKind::End) {
    if (!ParseResource(module)) return false;
  }
  // Taken at the end, when all headers and icon files the script names have been read.
  module.Inputs = Lexer.Inputs();
  return true;
}

bool TScriptParser::FailDuplicate(const TToken& at, const std::string& name, const char* kind,
                            const std::string& firstFile, int firstLine) {
  return Fail(at, std::string("duplicate ") + kind + " name " + name + " (first defined at " +
                      firstFile + ":" + std::to_string(firstLine) + ")");
}

bool TScriptParser::ParseResource(TScriptModule& module) {
  // A copy, since ParseName moves Current on while later errors and the stored source line still
  // need the place of the name.
  TToken nameToken = Current;
  if (nameToken.Kind == TTokenKind::Identifier &&
      IsOneOf(nameToken.Text, UnsupportedStatements, std::size(UnsupportedStatements)))
    return Fail(nameToken, nameToken.Text + " statements are not supported");
  // ParseName would accept a string, as other statements need it to, so it has to be turned away
  // first.
  if (nameToken.Kind == TTokenKind::String) return Fail(nameToken, "expected a resource name");
  std::string name;
  if (!ParseName(name, "a resource name")) return false;
  if (Current.Kind == TTokenKind::End) return FailMissing("a resource type after " + name);
  if (Current.Kind != TTokenKind::Identifier)
    return Fail(Current, "expected a resource type after " + name);
  std::string file = Lexer.FileName(nameToken.File);
  if (IsWord("DIALOG")) {
    // Duplicates are looked for within one type, so a dialog and an icon may share a name.
    // Checking before the body is parsed puts the error at the second name.
    if (const TScriptDialog* known = FindNamed(module.Dialogs, name))
      return FailDuplicate(nameToken, name, "dialog", known->SourceFile, known->SourceLine);
    TScriptDialog dialog;
    dialog.Name = name;
    dialog.SourceFile = file;
    dialog.SourceLine = nameToken.Line;
    if (!ParseDialog(dialog)) return false;
    // The dialog joins the module only after its whole body has parsed.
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

bool TScriptParser::ParseIcon(TScriptIcon& icon) {
  // The first Advance passes the word ICON itself.
  if (!Advance() || !SkipMemoryOptions()) return false;
  if (Current.Kind != TTokenKind::String) return FailMissing("an icon file name in quotes");
  TScriptFile file;
  // Current.File makes the name resolve against the file holding this statement, which may be an
  // included one, and the lexer adds the icon to the inputs.
  if (!Lexer.ReadFile(Current.File, Current.Text, file))
    return Fail(Current, "cannot open icon file \"" + Current.Text + "\"");
  if (file.Bytes.empty()) return Fail(Current, "icon file \"" + Current.Text + "\" is empty");
  icon.Path = file.Path;
  icon.Bytes = std::move(file.Bytes);
  return Advance();
}

bool TScriptParser::ParseAccelerators(TScriptAccelerators& table) {
  if (!Advance() || !SkipMemoryOptions()) return false;
  if (!IsBlockStart()) return FailMissing("BEGIN of accelerator table " + table.Name);
  if (!Advance()) return false;
  while (!IsBlockEnd()) {
    // Without this check the end of the script would reach ParseAcceleratorEntry and be reported
    // as a missing number, not as a missing END.
    if (Current.Kind == TTokenKind::End)
      return FailMissing("END of accelerator table " + table.Name);
    if (!ParseAcceleratorEntry(table)) return false;
  }
  return Advance();
}

// A key is a character ("c"), a control character ("^C") or a number such as a VK_ name. With
// VIRTKEY a letter means its key, which has the upper-case letter's code.
bool TScriptParser::ParseAcceleratorEntry(TScriptAccelerators& table) {
  // A string key is only stored here. What it means depends on VIRTKEY, which comes among the
  // options after the command, so it is worked out once those are read.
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
  // Arithmetic is unsigned, so a command of -1 arrives as 0xFFFFFFFF and is refused here.
  if (command > 0xFFFF) return Fail(commandToken, "accelerator command out of range");
  unsigned flags = 0;
  while (IsPunct(',')) {
    if (!Advance()) return false;
    if (IsWord("VIRTKEY")) {
      flags |= FVIRTKEY;
    } else if (IsWord("ASCII")) {
      // ASCII undoes an earlier VIRTKEY, so the later of the two decides.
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
    // A caret alone is one character long and so counts as the plain key.
    bool control = text.size() == 2 && text[0] == '^';
    if (text.size() != 1 && !control)
      return Fail(keyToken, "accelerator key \"" + text + "\" is not one character");
    if (control) {
      char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
      if (letter < 'A' || letter > 'Z')
        return Fail(keyToken, "accelerator key \"" + text + "\" is not a control letter");
      if (flags & FVIRTKEY)
        return Fail(keyToken, "accelerator key \"" + text + "\" cannot be a VIRTKEY");
      // Control letters number from 1, in either case: "^c" becomes 'C' - 'A' + 1 = 3.
      key = static_cast<uint32_t>(letter - 'A' + 1);
    } else {
      unsigned char c = static_cast<unsigned char>(text[0]);
      // With VIRTKEY "a" gives 97 - 32 = 65, the code of "A"; without it the key stays 97.
      // Characters other than a to z keep their code either way.
      key = (flags & FVIRTKEY) && c >= 'a' && c <= 'z' ? c - 32u : c;
    }
  }
  // Only keys written as numbers can fail this, since a string key is at most 255.
  if (key > 0xFFFF) return Fail(keyToken, "accelerator key out of range");
  table.Entries.push_back({key, command, flags});
  return true;
}

TScriptResult ParseResourceScript(const std::string& text, const std::string& fileName,
                                  const TIncludeResolver& resolver) {
  TScriptResult result;
  TScriptParser parser(text, fileName, resolver);
  result.Ok = parser.Run(result.Module);
  if (!result.Ok) {
    result.Error = parser.Error();
    // Drops whatever was parsed before the error, so a caller gets either a complete module or an
    // error with an empty one.
    result.Module = {};
  }
  return result;
}
