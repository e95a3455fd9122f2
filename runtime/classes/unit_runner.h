// Runs a table of unit start-up and shut-down functions: each unit that keeps
// process-wide state has a row; initialisation runs the rows in order, once,
// finalisation runs them in reverse. The table itself belongs to the top of
// the runtime library, which knows every unit (runtime/units.cpp).
#pragma once
#include <span>

namespace zefa {

struct TUnitEntry {
  const char* name;
  void (*initialize)();
  void (*finalize)();
};

class TUnitRunner {
 public:
  explicit TUnitRunner(std::span<const TUnitEntry> units) : units_(units) {}
  // Each runs at most once until the other has run.
  void Initialize();
  void Finalize();
  bool Initialized() const { return initialized_; }

 private:
  std::span<const TUnitEntry> units_;
  bool initialized_ = false;
};

}  // namespace zefa
