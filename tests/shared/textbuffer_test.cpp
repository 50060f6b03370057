// TTextBuffer: bounded appends, number formatting, and routing through the virtual table.
#include "shared/textbuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks a text buffer of fixed capacity from the outside: each test builds small buffers, appends
// to them and compares the resulting text and length. The first tests cover the cut at capacity,
// the middle ones the formatting of numbers, line ends and strings. The last one puts a recording
// subclass behind a base reference to show which pieces reach the virtual Append.
std::string Filled(int count) { return std::string(count, 'x'); }

TEST(SharedTextBuffer, AppendCutsAtCapacityAndThenChangesNothing) {
  TTextBuffer buffer(20);
  buffer.Append(Filled(18).c_str());
  // 18 of the 20 places are taken, so only "ab" of the five characters fits.
  buffer.Append("abcde");
  EXPECT_EQ(buffer.Length(), 20);
  EXPECT_EQ(std::string(buffer.Text()), Filled(18) + "ab");
  buffer.Append("more");
  EXPECT_EQ(std::string(buffer.Text()), Filled(18) + "ab");
}

TEST(SharedTextBuffer, CapacityZeroStaysEmpty) {
  TTextBuffer buffer(0);
  buffer.Append("abc");
  buffer.AppendInt(5, 3);
  buffer.AppendNewLine();
  EXPECT_EQ(buffer.Length(), 0);
  EXPECT_STREQ(buffer.Text(), "");
}

TEST(SharedTextBuffer, ClearEmptiesAndKeepsCapacity) {
  TTextBuffer buffer(10);
  buffer.Append("hello");
  buffer.Clear();
  EXPECT_EQ(buffer.Length(), 0);
  EXPECT_EQ(buffer.Capacity(), 10);
  buffer.Append(Filled(12).c_str());
  EXPECT_EQ(buffer.Length(), 10);
}

// One value and width with the text that both the 16-bit and the long append must give.
struct TNumberRow {
  int64_t Value;
  int16_t Width;
  const char* Expected;
};

TEST(SharedTextBuffer, AppendIntAndLongJustifyRight) {
  // The width is a minimum: 5 in width 3 gets two spaces, while 123 in width 2 is kept whole. Zero
  // and negative widths add nothing. Values stay within 16 bits because each row also goes through
  // AppendInt.
  const TNumberRow rows[] = {
      {5, 3, "  5"},       {-12, 0, "-12"},   {123, 2, "123"},       {0, 1, "0"},
      {-32768, 8, "  -32768"}, {32767, -4, "32767"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    TTextBuffer ints(40), longs(40);
    ints.AppendInt(static_cast<int16_t>(rows[i].Value), rows[i].Width);
    longs.AppendLong(rows[i].Value, rows[i].Width);
    EXPECT_STREQ(ints.Text(), rows[i].Expected) << "row " << i;
    EXPECT_STREQ(longs.Text(), rows[i].Expected) << "row " << i;
  }
  TTextBuffer big(40);
  big.AppendLong(123456789012LL, 4);
  EXPECT_STREQ(big.Text(), "123456789012");
}

TEST(SharedTextBuffer, AppendRealFixedAndExponent) {
  TTextBuffer fixed(40);
  fixed.AppendReal(3.14159, 8, 2);
  EXPECT_STREQ(fixed.Text(), "    3.14");
  TTextBuffer exponent(40);
  exponent.AppendReal(1234.5, 0, -1);
  EXPECT_STREQ(exponent.Text(), "1.2345000000E+03");
}

TEST(SharedTextBuffer, HexDigitsAreUpperCaseMostSignificantFirst) {
  TTextBuffer buffer(20);
  buffer.AppendHexByte(10);
  buffer.Append(" ");
  buffer.AppendHexWord(300);
  buffer.Append(" ");
  buffer.AppendHexWord(0xBEEF);
  EXPECT_STREQ(buffer.Text(), "0A 012C BEEF");

  // The filler shows how far HexByte writes: two digits and a zero, with the fourth byte left
  // alone.
  char dest[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(TTextBuffer::HexByte(0xF0, dest), dest);
  EXPECT_EQ(std::string(dest, 4), std::string("F0\0#", 4));
}

TEST(SharedTextBuffer, NewLineWithOneCharacterOfRoomTakesOnlyTheReturn) {
  TTextBuffer buffer(4);
  buffer.Append("abc");
  buffer.AppendNewLine();
  EXPECT_STREQ(buffer.Text(), "abc\r");
}

TEST(SharedTextBuffer, ShortStringStopsAtEmbeddedZero) {
  TTextBuffer buffer(20);
  // The explicit length 5 carries the zero and "cd" into the short string; without it the literal
  // would already end at "ab".
  buffer.AppendStr(TShortString("ab\0cd", 5));
  EXPECT_STREQ(buffer.Text(), "ab");
}

TEST(SharedTextBuffer, AppendBufferLeavesTheOtherUnchanged) {
  TTextBuffer source(10), target(10);
  source.Append("left");
  target.Append("<");
  target.AppendBuffer(source);
  EXPECT_STREQ(target.Text(), "<left");
  EXPECT_STREQ(source.Text(), "left");
}

// Every append reaches Append through the virtual table: a buffer that records what
// reaches Append sees each of them.
class TRecordingBuffer : public TTextBuffer {
 public:
  using TTextBuffer::TTextBuffer;
  // Records the text before the base class can cut it, then appends as usual.
  void Append(const char* text) override {
    calls += std::string("[") + text + "]";
    TTextBuffer::Append(text);
  }
  std::string calls;
};

TEST(SharedTextBuffer, EveryAppendEndsInTheReplaceableAppend) {
  TRecordingBuffer buffer(100);
  TTextBuffer other(10);
  other.Append("o");
  TTextBuffer& base = buffer;
  base.AppendStr(TShortString("s"));
  base.AppendBuffer(other);
  base.AppendInt(7, 2);
  base.AppendLong(-9, 0);
  base.AppendReal(1.5, 0, 1);
  base.AppendHexByte(0xAB);
  base.AppendHexWord(0x1234);
  base.AppendNewLine();
  // A hex word arrives as two byte-sized pieces, high byte first, and a new line as one piece.
  EXPECT_EQ(buffer.calls, "[s][o][ 7][-9][1.5][AB][12][34][\r\n]");
}

}  // namespace
