// Windows-1252 to and from UTF-16.
#include "user/codepage.h"

#include <QString>

#include "kernel/codepage.h"

namespace {

// Converts one byte to one UTF-16 unit and back through the kernel's code page functions, so
// lengths in units are kept. A character stored as a surrogate pair becomes two question marks.
char16_t CharOf(unsigned char byte) { return static_cast<char16_t>(WindowsCharOf(byte)); }

char ByteOf(char16_t unicode) {
  const int byte = WindowsByteOf(unicode);
  return byte < 0 ? '?' : static_cast<char>(byte);
}

}  // namespace

QString ToQString(const char* text) {
  QString result;
  if (!text) return result;
  // Read as unsigned, so bytes from 0x80 up do not turn negative.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    result.append(QChar(CharOf(*p)));
  }
  return result;
}

// Text after an embedded zero is dropped.
QString ToQString(const std::string& text) { return ToQString(text.c_str()); }

std::string ToAnsi(const QString& text) {
  std::string result;
  result.reserve(text.size());
  for (QChar c : text) result.push_back(ByteOf(c.unicode()));
  return result;
}
