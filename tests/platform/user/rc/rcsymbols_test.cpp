// The compiler's built-in symbols against the window definitions.
#include "platform/user/rc/rcsymbols.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Every constant the window definitions declare must be usable in a script, so a style added
// there is never an unknown symbol here.
TEST(RcSymbols, EveryWindowDefinitionIsKnown) {
  std::ifstream in(KOPLMATE_WINDEFS_H);
  ASSERT_TRUE(in) << KOPLMATE_WINDEFS_H;
  int found = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string keyword, type, name, equals;
    words >> keyword >> type >> name >> equals;
    if (keyword != "constexpr" || equals != "=") continue;
    uint32_t value = 0;
    EXPECT_TRUE(LookupBuiltinSymbol(name, value)) << name;
    ++found;
  }
  EXPECT_GT(found, 0) << "no declarations read from " << KOPLMATE_WINDEFS_H;
}

struct TSymbolRow {
  const char* Name;
  uint32_t Value;
};

// Values the window definitions do not give: dialog results and the virtual keys.
const TSymbolRow SymbolRows[] = {
    {"IDOK", 1},          {"IDCANCEL", 2},      {"IDYES", 6},         {"IDNO", 7},
    {"VK_BACK", 0x08},    {"VK_TAB", 0x09},     {"VK_RETURN", 0x0D},  {"VK_ESCAPE", 0x1B},
    {"VK_SPACE", 0x20},   {"VK_PRIOR", 0x21},   {"VK_NEXT", 0x22},    {"VK_END", 0x23},
    {"VK_HOME", 0x24},    {"VK_LEFT", 0x25},    {"VK_UP", 0x26},      {"VK_RIGHT", 0x27},
    {"VK_DOWN", 0x28},    {"VK_INSERT", 0x2D},  {"VK_DELETE", 0x2E},  {"VK_NUMPAD0", 0x60},
    {"VK_NUMPAD9", 0x69}, {"VK_F1", 0x70},      {"VK_F2", 0x71},      {"VK_F3", 0x72},
    {"VK_F4", 0x73},      {"VK_F5", 0x74},      {"VK_F6", 0x75},      {"VK_F7", 0x76},
    {"VK_F8", 0x77},      {"VK_F9", 0x78},      {"VK_F10", 0x79},     {"VK_F11", 0x7A},
    {"VK_F12", 0x7B},     {"WS_CHILD", 0x40000000u},
};

class RcSymbolValues : public ::testing::TestWithParam<size_t> {};

TEST_P(RcSymbolValues, NameGivesValue) {
  const TSymbolRow& row = SymbolRows[GetParam()];
  uint32_t value = 0xDEADBEEF;
  ASSERT_TRUE(LookupBuiltinSymbol(row.Name, value)) << "row " << GetParam() << ": " << row.Name;
  EXPECT_EQ(value, row.Value) << "row " << GetParam() << ": " << row.Name;
}

INSTANTIATE_TEST_SUITE_P(Table, RcSymbolValues, ::testing::Range<size_t>(0, std::size(SymbolRows)));

TEST(RcSymbols, NamesAreExact) {
  uint32_t value = 0;
  EXPECT_FALSE(LookupBuiltinSymbol("ws_child", value));
  EXPECT_FALSE(LookupBuiltinSymbol("WS_CHIL", value));
  EXPECT_FALSE(LookupBuiltinSymbol("", value));
}

}  // namespace
