// Windows-1252 to and from UTF-16.
#include "platform/user/codepage.h"

#include <QString>

namespace {

// Unicode of bytes 0x80 to 0x9F; the undefined ones keep their own value.
constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t CharOf(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return HighControls[byte - 0x80];
  return byte;
}

char ByteOf(char16_t unicode) {
  if (unicode < 0x80 || (unicode >= 0xA0 && unicode < 0x100)) return static_cast<char>(unicode);
  for (int i = 0; i < 32; ++i) {
    if (HighControls[i] == unicode) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

QString ToQString(const char* text) {
  QString result;
  if (!text) return result;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    result.append(QChar(CharOf(*p)));
  }
  return result;
}

QString ToQString(const std::string& text) { return ToQString(text.c_str()); }

std::string ToAnsi(const QString& text) {
  std::string result;
  result.reserve(text.size());
  for (QChar c : text) result.push_back(ByteOf(c.unicode()));
  return result;
}
