/*
 * Holds the stop request in one process-wide flag; requests do not count, so one clear drops
 * several.
 */
#include "platform/wait_interrupt.h"

#include <atomic>

namespace zefa::platform {

namespace {
std::atomic<bool> gInterrupt{false};
// A lock taken in a signal handler could deadlock with the thread it interrupted.
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

void RequestWaitInterrupt() noexcept { gInterrupt.store(true); }
bool WaitInterruptRequested() noexcept { return gInterrupt.load(std::memory_order_relaxed); }
void ClearWaitInterrupt() noexcept { gInterrupt.store(false); }

}  // namespace zefa::platform
