/*
 * Converts between print units and their factors per inch; the factors are compared exactly, so
 * 25.4 gives unMM but 25.41 gives unUser.
 */
#include "runtime/output/output_enums.h"

namespace zefa {

void ApplyPrintUnits(TPrintUnits Units, double& Factor) {
  switch (Units) {
    case unInch: Factor = 1; break;
    case unMM: Factor = 25.4; break;
    case unCM: Factor = 2.54; break;
    case unPoint: Factor = 72; break;
    case unUser: break;
  }
}

TPrintUnits PrintUnitsOfFactor(double Factor) {
  if (Factor == 1) return unInch;
  if (Factor == 25.4) return unMM;
  if (Factor == 2.54) return unCM;
  if (Factor == 72) return unPoint;
  return unUser;
}

}  // namespace zefa
