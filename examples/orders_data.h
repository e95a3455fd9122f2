// The rows of the "Orders by country" data: N orders over 50 countries with
// customers and amounts drawn from a Mersenne Twister seeded as the
// reference generator seeds its own, so that a seed gives the same rows
// everywhere.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace zefa::examples {

struct TOrderRow {
  int64_t Id = 0;
  std::string Customer;
  std::string Country;
  int64_t Cents = 0;  // 1 .. 999999
};

constexpr int kOrderCountries = 50;
extern const char* const kOrderCountryNames[kOrderCountries];

// Calls Row for ids 1 .. Count in order.
void GenerateOrders(int64_t Count, uint32_t Seed, const std::function<void(const TOrderRow&)>& Row);

}  // namespace zefa::examples
