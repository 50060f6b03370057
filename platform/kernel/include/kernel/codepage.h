// Windows-1252, the programs' 8-bit text, to and from UTF-8, the host's.
#pragma once

#include <string>
#include <string_view>

// The Unicode character of a Windows-1252 byte. The five bytes that code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the same
// value, so that every byte has a character and every text round-trips.
char32_t WindowsCharOf(unsigned char byte);

// The byte of a character, or -1 when Windows-1252 cannot hold it.
int WindowsByteOf(char32_t unicode);

// True when every byte is below 0x80: the same text in Windows-1252 and in UTF-8.
bool IsPlainAscii(std::string_view text);

// True when the text is well-formed UTF-8: no stray or missing continuation bytes,
// no overlong form, no surrogate, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Windows-1252 text as UTF-8. Every text converts.
std::string WindowsToUtf8(std::string_view text);

// UTF-8 text as Windows-1252. False, with `result` left empty, when the text is not
// valid UTF-8 or holds a character that Windows-1252 cannot hold.
bool Utf8ToWindows(std::string_view text, std::string& result);
