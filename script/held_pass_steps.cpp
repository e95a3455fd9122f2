// The ENDFOR pass steps of the FOR bodies whose passes the held-value
// runner makes (kCaseHeldPass). The step runner goes from such a pass into
// the body's first step by its link, so that once it is in region mode
// (after a check that fell inside the body, say) it would make the
// loop's passes itself until the next check; these steps hand a pass that
// is far from a check back to the loop, which enters the held runner.
// The ways into the head of a LOOP body that runner makes (kCaseHeldJump)
// do the same for its passes.
#include <atomic>

#include "script/code_translation.h"
#include "script/translation_passes.h"

namespace zefa {

uint64_t NextTranslationSerial() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace {

// The pass a kCaseHeldPass + k step makes.
constexpr int kHeldPassControl[] = {csPassUp, csPassDown, csNextPassUp, csNextPassDown};
static_assert(sizeof(kHeldPassControl) / sizeof(kHeldPassControl[0]) == kHeldPassCases);

}  // namespace

int HeldPassControl(const TExprStep* E, const void* const* Cases) {
  for (int k = 0; k < kHeldPassCases; ++k)
    if (E->Handler == Cases[kCaseHeldPass + k]) return kHeldPassControl[k];
  // The ways into a LOOP head (kCaseHeldJump).
  constexpr int kHeldJumpControl[] = {csJumpNode, csJumpGo, csNextGo, csLoopTestGo};
  static_assert(sizeof(kHeldJumpControl) / sizeof(kHeldJumpControl[0]) == kHeldJumpCases);
  for (int k = 0; k < kHeldJumpCases; ++k)
    if (E->Handler == Cases[kCaseHeldJump + k]) return kHeldJumpControl[k];
  // A FOR head's first entry, which no body of the passes holds: as a
  // step that leaves the runs.
  for (int k = 0; k < kForEnterCases; ++k)
    if (E->Handler == Cases[kCaseForEnter + k]) return csLeave;
  return -1;
}

void MarkHeldPasses(TCodeTranslation& T, const TExprStep* const* Passes, int N, int64_t Left) {
  static const void* const* const cases = ExprStepCases();
  // The ENDFOR and the head's re-entry take two steps more.
  const auto size = static_cast<uint32_t>(Left + 2);
  for (int j = 0; j < N; ++j) {
    TExprStep& s = T.Steps[static_cast<size_t>(Passes[j] - T.Steps.data())];
    for (int k = 0; k < kHeldPassCases; ++k)
      if (s.Handler == cases[kCaseControl + kHeldPassControl[k]]) {
        s.Handler = cases[kCaseHeldPass + k];
        s.Size = size;
        break;
      }
  }
}

}  // namespace zefa
