/*
 * Produces a repeatable stream of order rows: the seed sets up a 624-word generator state, and
 * each row takes its customer, country and amount from that one sequence in turn. Rows go to the
 * callback one at a time, so memory use does not grow with the count. Adding, dropping or
 * reordering a draw changes the rows that follow for every seed.
 */
#include "orders_data.h"

#include <array>
#include <cstdio>

namespace zefa::examples {

// The drawn number indexes this table, so reordering names changes the output for a given seed.
const char* const kOrderCountryNames[kOrderCountries] = {
    "Argentina", "Australia", "Austria",   "Belgium",     "Brazil",      "Bulgaria", "Canada",    "Chile",
    "China",     "Colombia",  "Croatia",   "Czechia",     "Denmark",     "Egypt",    "Estonia",   "Finland",
    "France",    "Germany",   "Greece",    "Hungary",     "Iceland",     "India",    "Indonesia", "Ireland",
    "Israel",    "Italy",     "Japan",     "Kenya",       "Latvia",      "Lithuania", "Luxembourg", "Malaysia",
    "Mexico",    "Morocco",   "Netherlands", "New Zealand", "Nigeria",   "Norway",   "Peru",      "Poland",
    "Portugal",  "Romania",   "Singapore", "Slovakia",    "Slovenia",    "South Africa", "Spain",  "Sweden",
    "Switzerland", "Uruguay"};

namespace {

// MT19937 with the array seeding, and integers below N drawn by rejection
// from the fewest bits that can hold N - 1.
class TOrderRandom {
 public:
  explicit TOrderRandom(uint32_t Seed) {
    Init(19650218u);
    const uint32_t key[1] = {Seed};
    size_t i = 1, j = 0;
    for (size_t k = kN; k > 0; --k) {
      mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1664525u)) + key[j] + static_cast<uint32_t>(j);
      if (++i >= kN) {
        mt_[0] = mt_[kN - 1];
        i = 1;
      }
      if (++j >= 1) j = 0;
    }
    // i carries on from the first loop, which ends with i at 2 after its 624 steps.
    for (size_t k = kN - 1; k > 0; --k) {
      mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
      if (++i >= kN) {
        mt_[0] = mt_[kN - 1];
        i = 1;
      }
    }
    mt_[0] = 0x80000000u;
  }

  // N must be at least 1, since 0 would give a shift by 32. For 50, six bits give 0 to 63 and 50
  // to 63 are drawn again, which keeps the values evenly likely where a remainder would not.
  uint32_t Below(uint32_t N) {
    int bits = 0;
    while (bits < 32 && (N >> bits) != 0) ++bits;
    for (;;) {
      const uint32_t r = Next() >> (32 - bits);
      if (r < N) return r;
    }
  }

 private:
  static constexpr size_t kN = 624, kM = 397;

  void Init(uint32_t S) {
    mt_[0] = S;
    // Leaves index_ at kN, so the first Next() renews the whole state before giving a number.
    for (index_ = 1; index_ < kN; ++index_)
      mt_[index_] = 1812433253u * (mt_[index_ - 1] ^ (mt_[index_ - 1] >> 30)) + static_cast<uint32_t>(index_);
  }

  uint32_t Next() {
    if (index_ >= kN) {
      for (size_t k = 0; k < kN; ++k) {
        const uint32_t y = (mt_[k] & 0x80000000u) | (mt_[(k + 1) % kN] & 0x7fffffffu);
        // The update is in place: from k = 227 on, the word kM ahead wraps round to one already
        // renewed in this pass.
        mt_[k] = mt_[(k + kM) % kN] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
      }
      index_ = 0;
    }
    uint32_t y = mt_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
  }

  std::array<uint32_t, kN> mt_{};
  size_t index_ = kN;
};

}  // namespace

void GenerateOrders(int64_t Count, uint32_t Seed, const std::function<void(const TOrderRow&)>& Row) {
  TOrderRandom random(Seed);
  TOrderRow row;
  char customer[32];
  for (int64_t id = 1; id <= Count; ++id) {
    row.Id = id;
    std::snprintf(customer, sizeof customer, "Customer %05u", 1 + random.Below(4999));
    row.Customer = customer;
    row.Country = kOrderCountryNames[random.Below(kOrderCountries)];
    row.Cents = 1 + random.Below(999999);
    // The same row object is refilled each time, so a callback that keeps rows must copy them.
    Row(row);
  }
}

}  // namespace zefa::examples
