// Profile (settings) file text: sections in square brackets with key=value lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a profile file's bytes stand for the programs' Windows-1252 text.
enum class TProfileForm {
  Utf8,   // the file is valid UTF-8: its text is converted to and from Windows-1252
  Bytes,  // any other file (one written in Windows-1252): its bytes are the text
};

// The lines of one profile file. Reading follows the Windows profile rules: section and
// key names compare without regard to case, the first of duplicate sections or keys
// counts, values are trimmed and lose one pair of enclosing double or single quotes,
// lines starting with ';' are comments, lines without '=' are no keys, CR LF, LF and a
// lone CR each end a line, and a UTF-8 byte-order mark at the start is no part of the
// first line. Editing changes only the lines concerned and keeps every other line as it
// was, line ends and mark included; new lines take the line end most of the file's lines
// have, CR LF in a file that has none.
//
// Names and values are taken and given in Windows-1252. In the UTF-8 form they are
// converted piece by piece, the pieces being the text between the ASCII characters that
// separate the names in paths and lists (\ / : , ; blank, tab). A piece holding a
// character Windows-1252 lacks is given byte for byte, as the directory lists show a host
// name with such a character, so that a path to it still names it; such a piece, whose
// bytes are valid UTF-8, is written back as those bytes, so the file keeps the character
// and every text reads back as written.
class TProfileText {
 public:
  explicit TProfileText(std::string_view text);

  TProfileForm Form() const { return TextForm; }

  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  // The value as the file holds it, unconverted: a host command in WIN.INI is host text.
  std::optional<std::string> FileValue(std::string_view section, std::string_view key) const;
  // Names of the keys or sections, each once; empty names are left out, since an empty
  // name would end a caller's walk through the list.
  std::vector<std::string> KeyNames(std::string_view section) const;
  std::vector<std::string> SectionNames() const;

  // A value that reads as the key's value already leaves its line as it is.
  void SetValue(std::string_view section, std::string_view key, std::string_view value);
  void RemoveKey(std::string_view section, std::string_view key);
  // Removes every section of that name with its lines.
  void RemoveSection(std::string_view section);

  std::string Text() const;
  // False when Text() would be read in the other form: an edit of a byte-for-byte file
  // that left it valid UTF-8 with bytes above 127, which would then read as other text.
  bool KeepsItsForm() const;

 private:
  struct TLine {
    std::string Text;  // without its line end
    std::string End;   // "\r\n", "\n", "\r", or empty for a last line without one
  };
  // The index of the first line of the first section of that name (its header), or -1.
  int FindSection(std::string_view section) const;
  // The index one past the last line of the section that starts at header.
  int SectionEnd(int header) const;
  int FindKey(int header, std::string_view key) const;
  void InsertLine(int at, std::string text);
  std::string ProgramText(std::string_view fileText) const;
  std::string FileText(std::string_view programText) const;
  std::string Body() const;

  std::vector<TLine> Lines;
  TProfileForm TextForm = TProfileForm::Utf8;
  bool HasMark = false;
  std::string LineEnd = "\r\n";
};

// The value as GetPrivateProfileInt reads it: an optional minus and the digits up to the
// first other character, as a 16-bit integer; 0 when no digit starts the value.
int16_t ProfileInteger(std::string_view value);

// Whether a name or value can be written without breaking the line structure.
bool IsWritableSectionName(std::string_view section);
bool IsWritableKeyName(std::string_view key);
bool IsWritableValue(std::string_view value);
