// The symbols a resource script may use without defining them: styles, messages, keys, ids.
#pragma once

#include <cstdint>
#include <string_view>

// Gives the value of a built-in symbol; false when the name is not one (names are exact).
bool LookupBuiltinSymbol(std::string_view name, uint32_t& value);
