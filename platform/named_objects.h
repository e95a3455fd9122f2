// Named kernel objects shared between processes: events, a mutex and memory
// mappings, opened by name and created when nobody has made them yet. Only
// the data communication client uses them.
//
// DECLARATIONS ONLY. Nothing in this header is implemented yet, and nothing
// may call it until it is: the implementation comes with the data
// communication client. It is to be built on POSIX shared memory (mode 0600,
// the size of an existing segment checked before it is mapped, names prefixed
// with the user id and escaped to one path component), a robust
// process-shared mutex, and events (auto-reset, manual-reset, pulse, wait for
// any of several with a time-out) kept in one shared "event hub" segment whose
// waiters sleep on futex words (a sequence number every signal bumps), not on
// a process-shared condition variable. A segment is used only once its
// creator has set it up (made under a temporary name, then linked into place).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zefa::platform {

// An opened event, mutex or mapping; null means none.
struct NamedObject;
using NamedHandle = NamedObject*;

// ---- Open or create (names are passed on unchanged; an existing object of
// the name is always reused, so whichever process asks first creates it) -----

// The event of that name, created auto-reset and not signalled when there is
// none. Null for an empty name (nothing is opened or created) or on failure.
NamedHandle CreateNamedEvent(const std::string& Name);
// As CreateNamedEvent, but a newly created event is manual-reset.
NamedHandle CreateNamedManualEvent(const std::string& Name);
// The mutex of that name, created not owned by the caller when there is
// none. Null for an empty name or on failure.
NamedHandle CreateNamedMutex(const std::string& Name);
// Opens an existing mapping of that name for writing: true and the handle
// when it exists, false otherwise.
bool OpenNamedMapping(const std::string& Name, NamedHandle& Mapping);
// Opens the mapping as OpenNamedMapping does, else creates one of Size bytes
// (size 0: only an existing one can be had). Null when both fail.
NamedHandle CreateNamedMapping(const std::string& Name, uint32_t Size);
// A read/write view of the whole mapping; null on failure.
void* MapView(NamedHandle Mapping);

// ---- Use and release (the routines above never close what they return: the
// caller owns handles and views) -----------------------------------------------

bool SetEvent(NamedHandle Event);
bool ResetEvent(NamedHandle Event);
// Releases the waiters of the moment and leaves the event not signalled.
bool PulseEvent(NamedHandle Event);

// Result of a wait: the index of the object that ended it, or one of these.
enum WaitResult : int { wrTimeout = -1, wrAbandoned = -2, wrFailed = -3 };
// Waits up to TimeoutMs for any of the events, or for the mutex (a mutex
// whose owner died answers wrAbandoned and is then owned by the caller).
int WaitForAny(const std::vector<NamedHandle>& Objects, uint32_t TimeoutMs);
bool ReleaseMutex(NamedHandle Mutex);

void UnmapView(void* View);
void CloseNamedObject(NamedHandle Object);

}  // namespace zefa::platform
