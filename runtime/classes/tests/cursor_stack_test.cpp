// The busy-cursor stack.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/services.h"
#include "runtime/classes/cursor_stack.h"

namespace zefa {
namespace {

struct CursorServices : platform::UiServices {
  std::vector<int16_t>* shown;
  explicit CursorServices(std::vector<int16_t>* s) : shown(s) {}
  // Records each change, then forwards it so that GetScreenCursor reports the cursor just set.
  void SetScreenCursor(int16_t c) override {
    shown->push_back(c);
    platform::UiServices::SetScreenCursor(c);
  }
};

TEST(CursorStack, RestoresInReverseOrder) {
  std::vector<int16_t> shown;
  // The recorder points at the local vector, so the earlier services must be put back before the
  // test returns.
  auto previous = platform::InstallServices(std::make_unique<CursorServices>(&shown));
  platform::Services().SetScreenCursor(crArrow);
  shown.clear();
  TPKCursor* stack = Create<TPKCursor>();
  stack->Restore();  // empty: the screen cursor is left alone
  EXPECT_TRUE(shown.empty());
  stack->Busy();
  stack->Push(crDefault);
  stack->Busy();
  EXPECT_EQ(platform::Services().GetScreenCursor(), crHourGlass);
  stack->Restore();
  stack->Restore();
  stack->Restore();
  stack->Restore();  // one more than pushed: nothing
  // The three pushes show hourglass, default, hourglass; the restores then step back through
  // default and hourglass to the arrow set before the first push. The fourth restore adds no
  // entry.
  EXPECT_EQ(shown, (std::vector<int16_t>{crHourGlass, crDefault, crHourGlass, crDefault, crHourGlass, crArrow}));
  EXPECT_EQ(platform::Services().GetScreenCursor(), crArrow);
  stack->free();
  platform::InstallServices(std::move(previous));
}

}  // namespace
}  // namespace zefa
