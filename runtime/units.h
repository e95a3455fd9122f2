// Explicit start-up order: the units' initialisation functions run once, in
// the order of the table in units.cpp; finalisation runs in reverse.
// Unit start-up makes no Qt call (programs create the application first).
#pragma once

namespace zefa {

void InitializeUnits();
void FinalizeUnits();
bool UnitsInitialized();

}  // namespace zefa
