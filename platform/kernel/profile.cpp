// Profile (settings) file text: sections in square brackets with key=value lines.
#include "profile.h"

#include <cstdint>

#include "kernel/codepage.h"
#include "kernel/dosname.h"

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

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
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The characters between the names of a path, a pair text or a name list.
bool IsPieceSeparator(char c) {
  return c == '\\' || c == '/' || c == ':' || c == ',' || c == ';' || c == ' ' || c == '\t';
}

// Calls convert(piece, out) for each piece between separators and copies the separators.
template <typename TConvert>
std::string ByPieces(std::string_view text, TConvert convert) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  while (!text.empty()) {
    size_t length = 0;
    while (length < text.size() && !IsPieceSeparator(text[length])) ++length;
    convert(text.substr(0, length), out);
    if (length < text.size()) out.push_back(text[length++]);
    text.remove_prefix(length);
  }
  return out;
}

// Bytes that are valid UTF-8 for a character Windows-1252 lacks: a UTF-8 file gives
// them byte for byte, so they are written as they are.
bool IsForeignUtf8(std::string_view piece) {
  std::string converted;
  return !IsPlainAscii(piece) && IsValidUtf8(piece) && !Utf8ToWindows(piece, converted);
}

// Adds a name not listed yet in any letter case; an empty name is no name to list.
void AddNameOnce(std::vector<std::string>& names, std::string name) {
  if (name.empty()) return;
  for (const std::string& known : names) {
    if (SameName(known, name)) return;
  }
  names.push_back(std::move(name));
}

}  // namespace

TProfileText::TProfileText(std::string_view text) {
  if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark) {
    HasMark = true;
    text.remove_prefix(ByteOrderMark.size());
  }
  TextForm = IsValidUtf8(text) ? TProfileForm::Utf8 : TProfileForm::Bytes;
  size_t crlf = 0, lf = 0, cr = 0;
  while (!text.empty()) {
    size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    std::string_view lineEnd;
    if (end != std::string_view::npos) {
      bool pair = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
      lineEnd = text.substr(end, pair ? 2 : 1);
      if (pair) {
        ++crlf;
      } else if (text[end] == '\n') {
        ++lf;
      } else {
        ++cr;
      }
    }
    Lines.push_back(TLine{std::string(line), std::string(lineEnd)});
    text.remove_prefix(line.size() + lineEnd.size());
  }
  // New lines take the end most lines have; a file without any gets CR LF.
  if (lf > crlf && lf >= cr) LineEnd = "\n";
  if (cr > crlf && cr > lf) LineEnd = "\r";
}

std::string TProfileText::ProgramText(std::string_view fileText) const {
  if (TextForm == TProfileForm::Bytes || IsPlainAscii(fileText)) return std::string(fileText);
  return ByPieces(fileText, [](std::string_view piece, std::string& out) {
    std::string converted;
    if (Utf8ToWindows(piece, converted)) {
      out += converted;
    } else {
      out += piece;
    }
  });
}

std::string TProfileText::FileText(std::string_view programText) const {
  if (TextForm == TProfileForm::Bytes || IsPlainAscii(programText)) {
    return std::string(programText);
  }
  return ByPieces(programText, [](std::string_view piece, std::string& out) {
    if (IsForeignUtf8(piece)) {
      out += piece;
    } else {
      out += WindowsToUtf8(piece);
    }
  });
}

int TProfileText::FindSection(std::string_view section) const {
  // The name asked for is trimmed as the file's names are, so that a section written
  // under a name with blanks at its ends is found again instead of added once more.
  section = Trim(section);
  for (size_t i = 0; i < Lines.size(); ++i) {
    std::string_view name;
    if (SectionHeader(ReadPart(Lines[i].Text), name) && SameName(ProgramText(name), section)) {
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
    if (KeyLine(ReadPart(Lines[i].Text), name, value) && SameName(ProgramText(name), key)) {
      return i;
    }
  }
  return -1;
}

std::optional<std::string> TProfileText::FileValue(std::string_view section,
                                                   std::string_view key) const {
  int header = FindSection(section);
  if (header < 0) return std::nullopt;
  int line = FindKey(header, key);
  if (line < 0) return std::nullopt;
  std::string_view name, value;
  KeyLine(ReadPart(Lines[line].Text), name, value);
  return std::string(Unquoted(value));
}

std::optional<std::string> TProfileText::Value(std::string_view section,
                                               std::string_view key) const {
  std::optional<std::string> value = FileValue(section, key);
  if (value) *value = ProgramText(*value);
  return value;
}

std::vector<std::string> TProfileText::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  int header = FindSection(section);
  if (header < 0) return names;
  int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i) {
    std::string_view name, value;
    if (KeyLine(ReadPart(Lines[i].Text), name, value)) AddNameOnce(names, ProgramText(name));
  }
  return names;
}

std::vector<std::string> TProfileText::SectionNames() const {
  std::vector<std::string> names;
  for (const TLine& line : Lines) {
    std::string_view name;
    if (SectionHeader(ReadPart(line.Text), name)) AddNameOnce(names, ProgramText(name));
  }
  return names;
}

void TProfileText::InsertLine(int at, std::string text) {
  // The line before gets the line end the file lacked at its end.
  if (at > 0 && Lines[at - 1].End.empty()) Lines[at - 1].End = LineEnd;
  // A CR end directly followed by an empty line's LF would read back as one CR LF, and
  // the empty line would be gone; where a file mixes the two, the new line takes CR LF.
  auto isEmptyLfLine = [](const TLine& line) { return line.Text.empty() && line.End == "\n"; };
  TLine added{std::move(text), LineEnd};
  bool afterCr = at > 0 && Lines[at - 1].End == "\r";
  bool beforeEmptyLf = at < static_cast<int>(Lines.size()) && isEmptyLfLine(Lines[at]);
  if ((afterCr && isEmptyLfLine(added)) || (added.End == "\r" && beforeEmptyLf)) {
    added.End = "\r\n";
  }
  Lines.insert(Lines.begin() + at, std::move(added));
}

void TProfileText::SetValue(std::string_view section, std::string_view key,
                            std::string_view value) {
  int header = FindSection(section);
  if (header < 0) {
    int at = static_cast<int>(Lines.size());
    bool blankBefore = at > 0 && !Trim(Lines[at - 1].Text).empty();
    if (blankBefore) InsertLine(at++, "");
    InsertLine(at++, "[" + FileText(section) + "]");
    InsertLine(at, FileText(key) + "=" + FileText(value));
    return;
  }
  int existing = FindKey(header, key);
  if (existing >= 0) {
    std::string& text = Lines[existing].Text;
    std::string_view name, oldValue;
    KeyLine(ReadPart(text), name, oldValue);
    // Writing back what was read keeps the line, so a file's own spelling of a value
    // survives a program that stores every setting it loaded.
    if (ProgramText(Unquoted(oldValue)) == value) return;
    // The key keeps the spelling it has in the file.
    text = std::string(name) + "=" + FileText(value);
    return;
  }
  // A new key goes after the section's last non-blank line, so a blank line that
  // separates it from the next section stays where it is.
  int at = SectionEnd(header);
  while (at > header + 1 && Trim(Lines[at - 1].Text).empty()) --at;
  InsertLine(at, FileText(key) + "=" + FileText(value));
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

std::string TProfileText::Body() const {
  std::string text;
  for (const TLine& line : Lines) text += line.Text + line.End;
  return text;
}

std::string TProfileText::Text() const {
  return HasMark ? std::string(ByteOrderMark) + Body() : Body();
}

bool TProfileText::KeepsItsForm() const {
  std::string body = Body();
  if (IsPlainAscii(body)) return true;
  return IsValidUtf8(body) == (TextForm == TProfileForm::Utf8);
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
