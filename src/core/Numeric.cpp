/*
 * Judges typed numbers with a hand-written scan of sign, digits, point and exponent, and hands
 * only text that passed to strtod; numericToInt32 rounds and range-checks what numericValue
 * returns.
 */
#include "core/Numeric.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace core {

std::optional<double> numericValue(std::string_view text) {
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string_view::npos) return std::nullopt;
    size_t e = text.find_last_not_of(" \t");
    std::string s(text.substr(b, e - b + 1));
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    // One digit on either side of the point is enough: ".5" and "5." pass, "." and "+" do not.
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    // Anything left over, such as "12a" or an inner blank, rejects the text.
    if (i != s.size()) return std::nullopt;
    double v = std::strtod(s.c_str(), nullptr);
    // Too large an exponent, as in "1e999", makes strtod return infinity, which counts as not
    // numeric.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

bool isNumeric(std::string_view text) { return numericValue(text).has_value(); }

std::optional<int> numericToInt32(std::string_view text) {
    auto v = numericValue(text);
    if (!v) return std::nullopt;
    double r = std::nearbyint(*v); // the default rounding mode rounds half to even
    if (r < -2147483648.0 || r > 2147483647.0) return std::nullopt;
    return static_cast<int>(r);
}

} // namespace core
