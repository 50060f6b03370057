// The name a row of a table gets in a parameterised test: the words of its description
// run together, each begun with a capital, and every sign that gtest does not take in a
// name left out ("stated length longer than the data" -> "StatedLengthLongerThanTheData").
#pragma once

#include <cctype>
#include <string>
#include <string_view>

inline std::string RowName(std::string_view description) {
  std::string name;
  bool wordStart = true;
  for (char c : description) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\'') continue;  // "a month's end" -> "AMonthsEnd"
    if (!std::isalnum(u)) {
      wordStart = true;
      continue;
    }
    name += wordStart ? static_cast<char>(std::toupper(u)) : c;
    wordStart = false;
  }
  return name;
}
