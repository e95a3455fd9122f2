// Cutting waits short: a process-wide stop request (set by a host's signal
// handler, or by another thread) that every wait of this layer and of the
// layers above looks at while it waits: the data host's events, the
// metafile reader, a database request (whose watch cancels the server's
// statement).
#pragma once

namespace zefa::platform {

// Sets the request. Async-signal-safe: it only stores a flag. The request
// stays until ClearWaitInterrupt.
void RequestWaitInterrupt() noexcept;
bool WaitInterruptRequested() noexcept;
void ClearWaitInterrupt() noexcept;

}  // namespace zefa::platform
