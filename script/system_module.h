// Module SYSTEM, which every compile imports: the basic types, TClass, TRUE
// and FALSE, ORD and the operator identifiers. No statement of the dialect
// declares a simple type of a chosen kind or an operator, so SYSTEM is built
// here through the scope and type interfaces and written by zefa_mksystem.
#pragma once
#include <cstdint>

#include "runtime/classes/owned.h"
#include "script/cpu_module.h"

namespace zefa {

// The compile date SYSTEM carries, fixed so that its files are reproducible
// (2026-01-01 as a date serial).
constexpr double kSystemCompileDate = 46023.0;

struct TOperatorName {
  uint8_t Code;
  const char* Name;
};
// Operator codes of the expression compiler and the token text each denotes.
extern const TOperatorName kSystemOperators[25];

TOwned<TZCPUModule> BuildSystemModule();

}  // namespace zefa
