// Windows-1252 to and from UTF-8.
#include "kernel/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KernelCodePage, EveryByteRoundTripsThroughUtf8) {
  for (int byte = 1; byte < 256; ++byte) {
    const std::string ansi(1, static_cast<char>(byte));
    const std::string utf8 = WindowsToUtf8(ansi);
    ASSERT_TRUE(IsValidUtf8(utf8)) << "byte " << byte;
    std::string back = "sentinel";
    ASSERT_TRUE(Utf8ToWindows(utf8, back)) << "byte " << byte;
    EXPECT_EQ(back, ansi) << "byte " << byte;
  }
}

TEST(KernelCodePage, KnownCharactersConvertBothWays) {
  struct Row {
    const char* ansi;
    const char* utf8;
  };
  const Row rows[] = {
      {"\xDC" "bung", "\xC3\x9C" "bung"},                  // Übung
      {"\xC4rger.txt", "\xC3\x84rger.txt"},                // Ärger.txt
      {"\x80", "\xE2\x82\xAC"},                            // euro sign
      {"\x8A\x9A\x9F", "\xC5\xA0\xC5\xA1\xC5\xB8"},        // Š š Ÿ
      {"\x85", "\xE2\x80\xA6"},                            // ellipsis
      {"\xFF", "\xC3\xBF"},                                // ÿ
      {"plain", "plain"},
      {"", ""},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(WindowsToUtf8(rows[i].ansi), rows[i].utf8) << "row " << i;
    std::string ansi;
    EXPECT_TRUE(Utf8ToWindows(rows[i].utf8, ansi)) << "row " << i;
    EXPECT_EQ(ansi, rows[i].ansi) << "row " << i;
  }
}

TEST(KernelCodePage, TextsWindows1252CannotHoldAreRefused) {
  struct Row {
    const char* utf8;
    bool valid;  // well-formed UTF-8, but with a character outside the code page
  };
  const Row rows[] = {
      {"\xFC" "ber", false},                 // Latin-1 byte, not UTF-8
      {"\xC3", false},                       // cut sequence
      {"\xC3\x28", false},                   // bad continuation
      {"\xC0\xAF", false},                   // overlong '/'
      {"\xE0\x80\xAF", false},               // overlong '/'
      {"\xED\xA0\x80", false},               // surrogate
      {"\xF4\x90\x80\x80", false},           // above U+10FFFF
      {"\x80", false},                       // lone continuation byte
      {"\xD0\x96", true},                    // Cyrillic Zhe
      {"\xE6\x97\xA5\xE6\x9C\xAC", true},    // CJK
      {"\xF0\x9F\x98\x80", true},            // emoji
      {"a\xE2\x82\xAC\xD0\x96", true},       // euro sign, then Zhe: the whole text fails
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(IsValidUtf8(rows[i].utf8), rows[i].valid) << "row " << i;
    std::string ansi = "sentinel";
    EXPECT_FALSE(Utf8ToWindows(rows[i].utf8, ansi)) << "row " << i;
    EXPECT_TRUE(ansi.empty()) << "row " << i;
  }
}

}  // namespace
