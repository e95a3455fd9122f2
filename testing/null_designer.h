// A design surface that is there and draws nothing, for tests and benchmarks
// that need a current surface without a canvas; it counts the redraws asked
// of it.
#pragma once
#include <cstdint>

#include "runtime/model/design_surface.h"

namespace zefa::testing {

struct TNullDesigner : TZefaDesigner {
  int invalidates = 0;
  bool Allocated = false;  // what HandleAllocated answers
  void Invalidate() override { ++invalidates; }
  void CreatePip(uint8_t, TZefaControl*, int16_t, double, double) override {}
  void MovePip(uint8_t, TZefaControl*, double, double) override {}
  void SwapPip(TZefaPip*, uint8_t) override {}
  int32_t XU2I(double) override { return 0; }
  int32_t YU2I(double) override { return 0; }
  double YI2U(int32_t) override { return 0; }
  bool HandleAllocated() const override { return Allocated; }
  bool IsSelected(TZefaControl*) override { return false; }
  void ClearSelection() override {}
  void Refresh() override {}
};

}  // namespace zefa::testing
