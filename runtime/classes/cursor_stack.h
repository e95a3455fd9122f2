// The screen cursor: the busy-cursor stack and a guard that shows the
// hourglass for as long as it lives.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/classes/object.h"

namespace zefa {

// Screen cursor values of the class library.
enum : int16_t { crDefault = 0, crArrow = -2, crHourGlass = -11 };

// The busy-cursor stack.
class TPKCursor : public TObject {
 public:
  void Push(int16_t Cursor);
  void Busy() { Push(crHourGlass); }
  void Restore();
  int Depth() const { return static_cast<int>(stack_.size()); }

 private:
  std::vector<int16_t> stack_;
};
TPKCursor& ScreenCursor();

// Shows the hourglass while it lives and puts back the screen cursor it found.
class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  int16_t saved_;
};

}  // namespace zefa
