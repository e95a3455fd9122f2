// Named kernel objects shared between processes: events, a mutex and memory
// mappings, opened by name and created when nobody has made them yet. Only
// the data communication client uses them.
//
// Built on POSIX shared memory (mode 0600; an existing segment is refused when
// it is smaller than asked for or belongs to another user), a robust
// process-shared mutex, and events (auto-reset, manual-reset, pulse, wait for
// any of several with a time-out) kept in one shared "event hub" segment whose
// waiters sleep on a futex word (a sequence number every signal bumps) and
// look at their events again on waking. No process-shared condition variable:
// one whose waiter is killed mid-wait leaves the next broadcast hung for every
// process. A segment is used only once its creator has set it up: it is made
// under a temporary name, then linked into place.
//
// Names: callers pass the names of the protocol unchanged; this layer puts the
// process-wide prefix in front (by default "zefa-" + the user id + "-", since
// shared memory is seen by every user of the machine) and escapes every byte
// outside [A-Za-z0-9_.-], so that "/", NUL or any other byte gives a valid,
// distinct object name; a very long name is cut and given a hash of the whole.
// Names are compared with case, as between processes they always were.
//
// The hub holds a fixed table of event slots, found by name and reused; when
// the table is full, opening a new event gives a null handle.
#pragma once
#include <sys/types.h>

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

// Removes the name of a mapping (views and handles still open stay valid);
// the next CreateNamedMapping of the name makes a new one.
void RemoveNamedMapping(const std::string& Name);

// Sets the length of the segment of mapping Name, as another process that
// damages it would (for tests of that damage). False when there is no such
// segment or its length cannot be set.
bool ResizeNamedMapping(const std::string& Name, uint32_t Size);

// The size in bytes of an opened mapping (what MapView maps); 0 for anything else.
uint32_t MappingSize(NamedHandle Mapping);

// ---- Damage by other processes ------------------------------------------------------
// Every view and segment of this layer is guarded: when another process cuts
// a segment short, touching the missing pages reads zeros instead of raising
// SIGBUS, and the view counts as damaged.

// Whether the view (from MapView) is whole: its segment as long as the view
// and no access has met a missing page. True for an address that is no view.
bool ViewIntact(const void* View);
// Gives a damaged view its segment back at full length (the segment is grown
// back when it was cut; its contents are then zeros). False when that fails.
bool RepairView(void* View);

// The process whose thread owns the mutex now; 0 when nobody does.
pid_t MutexOwner(NamedHandle Mutex);
// The process whose live thread held the event hub's lock when an operation
// on events last failed for it (the lock is held only for a few
// instructions; a holder that keeps it is stopped or damaged, and every
// event operation fails until it lets go); 0 once the lock was had again.
pid_t EventHubHolder();
enum class ProcessState { Unknown, Running, Stopped, Gone };
ProcessState StateOfProcess(pid_t Pid);

// ---- Prefix -------------------------------------------------------------------------

// The prefix put in front of every name from now on (tests give each run one
// of its own). An empty prefix puts the default back.
void SetNamedObjectPrefix(const std::string& Prefix);
std::string NamedObjectPrefix();
// Removes every object whose name carries the current prefix (the hub
// included); handles still open stay usable in this process.
void RemoveNamedObjects();
// Removes the segments this process created, except those another process
// still has open or mapped: what a process leaves at its exit. Every process
// holds a shared lock on each segment it has open or mapped (dropped by the
// kernel however the process ends), so this looks at no other process: a
// segment that takes the exclusive lock is held by nobody else.
void RemoveCreatedNamedObjects();
// The system name that Name gets under the current prefix (for tests and tools).
std::string SystemObjectName(const std::string& Name);

}  // namespace zefa::platform
