// Profile (settings) file text: sections in square brackets with key=value lines.
#include "platform/kernel/profile.h"

#include <cstdint>

#include "platform/kernel/dosname.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A section header gives its name: the text between '[' and ']' (or the line's end).
bool SectionHeader(std::string_view line, std::string_view& name) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return false;
  line.remove_prefix(1);
  size_t close = line.find(']');
  name = Trim(line.substr(0, close));
  return true;
}

bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
  std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return false;
  size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return false;
  key = Trim(trimmed.substr(0, equals));
  value = Trim(trimmed.substr(equals + 1));
  return true;
}

// Whatever follows a zero byte is not part of a line for reading.
std::string_view ReadPart(const std::string& line) {
  std::string_view text = line;
  return text.substr(0, text.find('\0'));
}

std::string_view Unquoted(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

TProfileText::TProfileText(std::string_view text) {
  size_t crlf = text.find("\r\n");
  size_t lf = text.find('\n');
  if (crlf != std::string_view::npos && crlf + 1 == lf) LineEnd = "\r\n";
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    bool ended = end != std::string_view::npos;
    // A line keeps its CR so that an edit writes untouched lines back byte for byte.
    Lines.push_back(TLine{std::string(line), ended});
    text.remove_prefix(ended ? end + 1 : text.size());
  }
}

int TProfileText::FindSection(std::string_view section) const {
  // The name asked for is trimmed as the file's names are, so that a section written
  // under a name with blanks at its ends is found again instead of added once more.
  section = Trim(section);
  for (size_t i = 0; i < Lines.size(); ++i) {
    std::string_view name;
    if (SectionHeader(ReadPart(Lines[i].Text), name) && SameName(name, section)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int TProfileText::SectionEnd(int header) const {
  int i = header + 1;
  for (; i < static_cast<int>(Lines.size()); ++i) {
    std::string_view name;
    if (SectionHeader(ReadPart(Lines[i].Text), name)) break;
  }
  return i;
}

int TProfileText::FindKey(int header, std::string_view key) const {
  key = Trim(key);
  int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i) {
    std::string_view name, value;
    if (KeyLine(ReadPart(Lines[i].Text), name, value) && SameName(name, key)) return i;
  }
  return -1;
}

std::optional<std::string> TProfileText::Value(std::string_view section,
                                               std::string_view key) const {
  int header = FindSection(section);
  if (header < 0) return std::nullopt;
  int line = FindKey(header, key);
  if (line < 0) return std::nullopt;
  std::string_view name, value;
  KeyLine(ReadPart(Lines[line].Text), name, value);
  return std::string(Unquoted(value));
}

std::vector<std::string> TProfileText::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  int header = FindSection(section);
  if (header < 0) return names;
  int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i) {
    std::string_view name, value;
    if (!KeyLine(ReadPart(Lines[i].Text), name, value)) continue;
    bool seen = false;
    for (const std::string& known : names) seen = seen || SameName(known, name);
    if (!seen) names.emplace_back(name);
  }
  return names;
}

std::vector<std::string> TProfileText::SectionNames() const {
  std::vector<std::string> names;
  for (const TLine& line : Lines) {
    std::string_view name;
    if (!SectionHeader(ReadPart(line.Text), name)) continue;
    bool seen = false;
    for (const std::string& known : names) seen = seen || SameName(known, name);
    if (!seen) names.emplace_back(name);
  }
  return names;
}

void TProfileText::InsertLine(int at, std::string text) {
  bool crlf = LineEnd == "\r\n";
  if (crlf) text += '\r';
  // The line before gets the line end the file lacked at its end.
  if (at > 0 && !Lines[at - 1].Ended) {
    Lines[at - 1].Ended = true;
    if (crlf) Lines[at - 1].Text += '\r';
  }
  Lines.insert(Lines.begin() + at, TLine{std::move(text), true});
}

void TProfileText::SetValue(std::string_view section, std::string_view key,
                            std::string_view value) {
  std::string line = std::string(key) + "=" + std::string(value);
  int header = FindSection(section);
  if (header < 0) {
    int at = static_cast<int>(Lines.size());
    bool blankBefore = at > 0 && !Trim(Lines[at - 1].Text).empty();
    if (blankBefore) InsertLine(at++, "");
    InsertLine(at++, "[" + std::string(section) + "]");
    InsertLine(at, std::move(line));
    return;
  }
  int existing = FindKey(header, key);
  if (existing >= 0) {
    // The key keeps the spelling it has in the file.
    const std::string& text = Lines[existing].Text;
    std::string_view name, oldValue;
    KeyLine(ReadPart(text), name, oldValue);
    std::string replaced = std::string(name) + "=" + std::string(value);
    if (!text.empty() && text.back() == '\r') replaced += '\r';
    Lines[existing].Text = std::move(replaced);
    return;
  }
  // A new key goes after the section's last non-blank line, so a blank line that
  // separates it from the next section stays where it is.
  int at = SectionEnd(header);
  while (at > header + 1 && Trim(Lines[at - 1].Text).empty()) --at;
  InsertLine(at, std::move(line));
}

void TProfileText::RemoveKey(std::string_view section, std::string_view key) {
  int header = FindSection(section);
  if (header < 0) return;
  int line = FindKey(header, key);
  if (line >= 0) Lines.erase(Lines.begin() + line);
}

void TProfileText::RemoveSection(std::string_view section) {
  for (int header = FindSection(section); header >= 0; header = FindSection(section)) {
    Lines.erase(Lines.begin() + header, Lines.begin() + SectionEnd(header));
  }
}

std::string TProfileText::Text() const {
  std::string text;
  for (const TLine& line : Lines) {
    text += line.Text;
    if (line.Ended) text += '\n';
  }
  return text;
}

int16_t ProfileInteger(std::string_view value) {
  bool negative = !value.empty() && value.front() == '-';
  if (negative) value.remove_prefix(1);
  // Unsigned arithmetic wraps, as the 16-bit result does, on any number of digits.
  uint32_t number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') break;
    number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  if (negative) number = 0u - number;
  return static_cast<int16_t>(static_cast<uint16_t>(number & 0xFFFF));
}

bool IsWritableSectionName(std::string_view section) {
  return section.find_first_of("\r\n]", 0) == std::string_view::npos &&
         section.find('\0') == std::string_view::npos;
}

bool IsWritableKeyName(std::string_view key) {
  // A key read back as a section header or a comment would be lost.
  std::string_view trimmed = Trim(key);
  if (!trimmed.empty() && (trimmed.front() == '[' || trimmed.front() == ';')) return false;
  return key.find_first_of("\r\n=") == std::string_view::npos;
}

bool IsWritableValue(std::string_view value) {
  return value.find_first_of("\r\n") == std::string_view::npos;
}
