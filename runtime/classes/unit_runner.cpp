/*
 * Walks the caller's unit table, flipping the flag first so that a nested call of the same method
 * returns at once.
 */
#include "runtime/classes/unit_runner.h"

namespace zefa {

void TUnitRunner::Initialize() {
  if (initialized_) return;
  initialized_ = true;
  for (const auto& u : units_)
    if (u.initialize) u.initialize();
}

void TUnitRunner::Finalize() {
  if (!initialized_) return;
  initialized_ = false;
  for (std::size_t i = units_.size(); i-- > 0;)
    if (units_[i].finalize) units_[i].finalize();
}

}  // namespace zefa
