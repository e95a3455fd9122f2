/*
 * Saves the current screen cursor before each change so that nested changes unwind in reverse
 * order, TBusyCursor by scope and TPKCursor by paired Push and Restore calls.
 */
#include "runtime/classes/cursor_stack.h"

#include "platform/services.h"

namespace zefa {

TBusyCursor::TBusyCursor() : saved_(platform::Services().GetScreenCursor()) {
  platform::Services().SetScreenCursor(crHourGlass);
}

TBusyCursor::~TBusyCursor() { platform::Services().SetScreenCursor(saved_); }

void TPKCursor::Push(int16_t Cursor) {
  stack_.push_back(platform::Services().GetScreenCursor());
  platform::Services().SetScreenCursor(Cursor);
}

void TPKCursor::Restore() {
  // A Restore without a matching Push leaves the cursor alone.
  if (stack_.empty()) return;
  const int16_t c = stack_.back();
  stack_.pop_back();
  platform::Services().SetScreenCursor(c);
}

namespace {
TPKCursor* gScreenCursor = nullptr;
}  // namespace

TPKCursor& ScreenCursor() {
  // Also covers use before InitCursorStackUnit, or after FinalizeCursorStackUnit, which leaves the
  // pointer null.
  if (!gScreenCursor) gScreenCursor = Create<TPKCursor>();
  return *gScreenCursor;
}

void InitCursorStackUnit() {
  if (!gScreenCursor) gScreenCursor = Create<TPKCursor>();
}

void FinalizeCursorStackUnit() { FreeAndNil(gScreenCursor); }

}  // namespace zefa
