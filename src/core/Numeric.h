#pragma once
// Numbers typed by the user are judged as a VB-era Windows program judges them: blanks around,
// a sign, digits, one decimal point, an exponent; "12a" is not numeric.
#include <optional>
#include <string_view>

namespace core {

bool isNumeric(std::string_view text);
std::optional<double> numericValue(std::string_view text);
// The value rounded half to even to a 32-bit integer; nullopt when not numeric or out of range.
std::optional<int> numericToInt32(std::string_view text);

} // namespace core
