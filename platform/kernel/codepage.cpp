// Windows-1252 to and from UTF-8.
#include "kernel/codepage.h"

namespace {

// Unicode of bytes 0x80 to 0x9F; the undefined ones keep their own value.
constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Three bytes are enough because WindowsCharOf gives nothing above 0x2122. The euro sign 0x20AC
// becomes E2 82 AC.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Reads one character at `pos` and moves past it; -1 for a malformed sequence.
long NextUtf8(std::string_view text, size_t& pos) {
  // The caller must make sure that pos is inside the text. The position moves on even when the
  // lead byte turns out to be malformed.
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;
  int extra;
  char32_t c;
  char32_t least;
  // C0 and C1 could only begin overlong forms and F5 upwards only characters above U+10FFFF, so
  // neither counts as a lead byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, c = lead & 0x07, least = 0x10000;
  } else {
    return -1;
  }
  for (int i = 0; i < extra; ++i) {
    if (pos >= text.size()) return -1;
    const auto next = static_cast<unsigned char>(text[pos]);
    if ((next & 0xC0) != 0x80) return -1;
    c = (c << 6) | (next & 0x3F);
    ++pos;
  }
  // Catches what the lead byte alone does not show: E0 80 80 decodes to 0, below the least value
  // 0x800, and ED A0 80 to the surrogate D800.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  return static_cast<long>(c);
}

}  // namespace

char32_t WindowsCharOf(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return HighControls[byte - 0x80];
  return byte;
}

// The two ranges that equal Unicode are answered directly, the rest by searching the table. U+20AC
// is found at index 0 and gives 0x80; U+0085 gives -1, since that place holds U+2026.
int WindowsByteOf(char32_t unicode) {
  if (unicode < 0x80 || (unicode >= 0xA0 && unicode < 0x100)) return static_cast<int>(unicode);
  for (int i = 0; i < 32; ++i) {
    if (HighControls[i] == unicode) return 0x80 + i;
  }
  return -1;
}

bool IsPlainAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    if (NextUtf8(text, pos) < 0) return false;
  }
  return true;
}

std::string WindowsToUtf8(std::string_view text) {
  std::string out;
  // Only a first guess: a byte may grow to three, and the string then grows by itself.
  out.reserve(text.size() + text.size() / 2);
  for (char byte : text) AppendUtf8(WindowsCharOf(static_cast<unsigned char>(byte)), out);
  return out;
}

bool Utf8ToWindows(std::string_view text, std::string& result) {
  // The text must not be a view into result, which is emptied before the first character is read.
  // The bytes gather in a separate string, so a failure halfway leaves result empty.
  result.clear();
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const long c = NextUtf8(text, pos);
    if (c < 0) return false;
    const int byte = WindowsByteOf(static_cast<char32_t>(c));
    if (byte < 0) return false;
    out.push_back(static_cast<char>(byte));
  }
  result = std::move(out);
  return true;
}
