// Values of a result set as the driver manager gives them (text), read into
// the field types: nothing that does not parse or fit is taken.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zefa {

// "[-]digits[.digits]" exactly in ten-thousandths; false when it is no such
// number, has more than four decimals that are not zero, or does not fit.
bool ParseFixed(std::string_view s, int64_t& out);
// A decimal 64-bit integer, all of s; false otherwise.
bool ParseInt64(std::string_view s, int64_t& out);
// "YYYY-MM-DD", "HH:MM:SS[.fff]" or both, as days since 30 December 1899;
// false for anything else, an impossible date included.
bool ParseDateTime(std::string_view s, bool TimeOnly, double& out);

}  // namespace zefa
