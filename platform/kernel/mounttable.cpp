// The mount table: its lines in either of the kernel's forms, and the escapes of its fields.
#include <sys/sysmacros.h>

#include "volumes.h"

namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

bool ParseNumber(std::string_view text, unsigned& value) {
  // At most nine digits, so the largest value, 999999999, fits a 32-bit unsigned and the loop
  // below cannot overflow.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

bool IsAllDigits(std::string_view text) {
  unsigned ignored = 0;
  return ParseNumber(text, ignored);
}

// ID, parent ID, major:minor, root, mount point, options, optional fields ended by "-",
// then type, source and the file system's options.
bool ParseMountInfoLine(const std::vector<std::string_view>& fields, TMountEntry& entry) {
  unsigned major = 0, minor = 0;
  // Nine is the least a line can have: six fixed fields, the "-", the type and the source.
  if (fields.size() < 9 || !IsAllDigits(fields[0]) || !IsAllDigits(fields[1])) return false;
  size_t colon = fields[2].find(':');
  if (colon == std::string_view::npos || !ParseNumber(fields[2].substr(0, colon), major) ||
      !ParseNumber(fields[2].substr(colon + 1), minor)) {
    return false;
  }
  // The search starts after the six fixed fields, so a "-" standing in one of those is not taken
  // for the separator.
  size_t dash = 6;
  while (dash < fields.size() && fields[dash] != "-") ++dash;
  // Also rejects a line without "-", where dash has run up to fields.size(). The entry is written
  // only past this point, so a failed parse leaves it untouched for ParseMountsLine.
  if (dash + 2 >= fields.size()) return false;
  entry.MountPoint = UnescapeMountField(fields[4]);
  entry.Source = UnescapeMountField(fields[dash + 2]);
  entry.Device = makedev(major, minor);
  entry.HasDevice = true;
  return true;
}

// Source, mount point, type, options and two numbers.
bool ParseMountsLine(const std::vector<std::string_view>& fields, TMountEntry& entry) {
  if (fields.size() < 3) return false;
  entry.Source = UnescapeMountField(fields[0]);
  entry.MountPoint = UnescapeMountField(fields[1]);
  return true;
}

}  // namespace

// The fields are views into line and last only as long as its text. Runs of blanks give no empty
// field.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

std::string UnescapeMountField(std::string_view field) {
  std::string text;
  text.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // A first digit of at most 3 keeps the code within one byte: \040 gives 0*64 + 4*8 + 0 = 32, a
    // blank. A backslash that starts no such escape is kept as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
        field[i + 1] <= '3' && IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                (field[i + 3] - '0'));
      // Decoded text is not scanned again, so \134040 gives the four characters \040 and not a
      // blank.
      i += 3;
      continue;
    }
    text += field[i];
  }
  return text;
}

std::string EscapeMountField(std::string_view text) {
  std::string field;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      static const char digits[] = "01234567";
      auto code = static_cast<unsigned char>(c);
      field += '\\';
      // Three octal digits, high to low: a backslash is 92, written \134.
      field += digits[code >> 6];
      field += digits[(code >> 3) & 7];
      field += digits[code & 7];
      continue;
    }
    field += c;
  }
  return field;
}

std::vector<TMountEntry> ParseMountTable(std::string_view text) {
  std::vector<TMountEntry> entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> fields = SplitFields(line);
    if (fields.empty() || fields.front().front() == '#') continue;
    TMountEntry entry;
    // A line starting with a number is never tried in the second form, where its parent ID would
    // pass for the mount point.
    bool parsed = ParseMountInfoLine(fields, entry) ||
                  (!IsAllDigits(fields.front()) && ParseMountsLine(fields, entry));
    // Checked after unescaping, since \000 in the field becomes a zero byte only then.
    if (!parsed || entry.MountPoint.empty() || entry.MountPoint.front() != '/' ||
        entry.MountPoint.find('\0') != std::string::npos) {
      continue;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}
