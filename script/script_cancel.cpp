#include "script/script_cancel.h"

#include <atomic>
#include <chrono>

#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/translation.h"
#include "runtime/output/base_report.h"
#include "script/runner.h"

namespace zefa {

namespace {
std::atomic<bool> stopRequest{false};
static_assert(std::atomic<bool>::is_always_lock_free);
std::chrono::steady_clock::time_point lastPump;
constexpr std::chrono::milliseconds kPumpInterval{20};

[[noreturn]] void Stop() { throw EAbort(Trans("Script stopped on request")); }
}  // namespace

void RequestScriptStop() noexcept {
  stopRequest.store(true);
  ScriptLimits().CancelRequest.store(true);
}

bool ScriptStopRequested() noexcept { return stopRequest.load(std::memory_order_relaxed); }

void ScriptInterrupt() {
  if (ScriptStopRequested()) Stop();
  // Called every 1,024 control transfers: the clock is read on every 16th
  // call only, which keeps the check's cost out of the figures of a loop.
  static unsigned calls = 0;
  if (++calls % 16 != 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastPump < kPumpInterval) return;
  lastPump = now;
  platform::Services().ProcessMessages();
  if (ScriptStopRequested()) Stop();
}

void BeginOutermostScriptRun() noexcept {
  stopRequest.store(JobAbortRequested());
  ScriptLimits().CancelRequest.store(true);
}

void EndOutermostScriptRun() noexcept { ScriptLimits().CancelRequest.store(stopRequest.load()); }

}  // namespace zefa
