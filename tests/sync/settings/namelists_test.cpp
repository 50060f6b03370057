// ParseNameLists: comma-separated lists cut into entries of a fixed width.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync/settings/options.h"

namespace {

// Each entry takes width + 1 characters, the last for the terminator. The buffer is filled with
// '#' so that an entry left unterminated would show up as extra characters.
std::vector<std::string> Parse(const char* text, int limit, int width) {
  std::vector<char> entries(static_cast<size_t>(limit) * (width + 1), '#');
  int count = ParseNameLists(text, limit, width, entries.data());
  std::vector<std::string> result;
  for (int i = 0; i < count; ++i) result.emplace_back(&entries[i * (width + 1)]);
  return result;
}

struct TListRow {
  const char* Text;
  int Limit, Width;
  std::vector<std::string> Expected;
};

// Pieces are cut, not trimmed: " TXT" at width 3 becomes " TX". Empty pieces count, so "," gives
// two entries, yet an empty text gives none.
TEST(SettingsParseNameLists, SplitsAtCommasAndCutsEachPiece) {
  const TListRow rows[] = {
      {"TXT,DOC,,BAK", 51, 3, {"TXT", "DOC", "", "BAK"}},
      {"HTML", 51, 3, {"HTM"}},
      {" TXT,doc", 51, 3, {" TX", "doc"}},
      {"", 51, 3, {}},
      {",", 51, 3, {"", ""}},
      {",,,", 51, 3, {"", "", "", ""}},
      {"README.TXT,LONGFILENAME.TXT", 21, 12, {"README.TXT", "LONGFILENAME"}},
      {"A,B,C,D", 2, 3, {"A", "B"}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(Parse(rows[i].Text, rows[i].Limit, rows[i].Width), rows[i].Expected) << "row " << i;
  }
}

// Of the numbers 0 to 59 the first 51 are kept, so the last entry is "50" and the rest is dropped.
TEST(SettingsParseNameLists, TakesAtMostTheLimit) {
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += (i ? "," : "") + std::to_string(i);
  std::vector<std::string> entries = Parse(sixty.c_str(), 51, 3);
  ASSERT_EQ(entries.size(), 51u);
  EXPECT_EQ(entries.back(), "50");
}

}  // namespace
