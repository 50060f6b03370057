// Profile (settings) file text: sections in square brackets with key=value lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The lines of one profile file. Reading follows the Windows profile rules: section and
// key names compare without regard to case, the first of duplicate sections or keys
// counts, values are trimmed and lose one pair of enclosing double quotes, lines starting
// with ';' are comments, and lines without '=' are no keys. Editing changes only the
// lines concerned and keeps every other line as it was, line ends included.
class TProfileText {
 public:
  explicit TProfileText(std::string_view text);

  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  std::vector<std::string> KeyNames(std::string_view section) const;
  std::vector<std::string> SectionNames() const;

  void SetValue(std::string_view section, std::string_view key, std::string_view value);
  void RemoveKey(std::string_view section, std::string_view key);
  // Removes every section of that name with its lines.
  void RemoveSection(std::string_view section);

  std::string Text() const;

 private:
  struct TLine {
    std::string Text;   // without its line end
    bool Ended = true;  // had a line end in the file
  };
  // The index of the first line of the first section of that name (its header), or -1.
  int FindSection(std::string_view section) const;
  // The index one past the last line of the section that starts at header.
  int SectionEnd(int header) const;
  int FindKey(int header, std::string_view key) const;
  void InsertLine(int at, std::string text);

  std::vector<TLine> Lines;
  std::string LineEnd = "\n";
};

// The value as GetPrivateProfileInt reads it: an optional minus and the digits up to the
// first other character, as a 16-bit integer; 0 when no digit starts the value.
int16_t ProfileInteger(std::string_view value);

// Whether a name or value can be written without breaking the line structure.
bool IsWritableSectionName(std::string_view section);
bool IsWritableKeyName(std::string_view key);
bool IsWritableValue(std::string_view value);
