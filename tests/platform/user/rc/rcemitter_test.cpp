// The C++ form of strings in generated resource sources.
#include "platform/user/rc/rcemitter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TQuoteRow {
  std::string Text;
  const char* Literal;
};

const TQuoteRow QuoteRows[] = {
    {"&Kopl", R"("&Kopl")"},
    {"a \"b\" c", R"("a \"b\" c")"},
    {"C:\\WINDOWS", R"("C:\\WINDOWS")"},
    {"?\?=", R"("\?\?=")"},
    {"tab\there", R"("tab\011here")"},
    {"line\n1", R"("line\0121")"},  // three digits, so the 1 after it stays a digit
    {"caf\xe9", R"("caf\351")"},
    {std::string("a\0b", 3), R"("a\000b")"},
    {"\x7f\x80\xff", R"("\177\200\377")"},
    {"", R"("")"},
};

class RcQuote : public ::testing::TestWithParam<size_t> {};

TEST_P(RcQuote, TextBecomesLiteral) {
  const TQuoteRow& row = QuoteRows[GetParam()];
  EXPECT_EQ(QuoteCString(row.Text), row.Literal) << "row " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Table, RcQuote, ::testing::Range<size_t>(0, std::size(QuoteRows)));

}  // namespace
