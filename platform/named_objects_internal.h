// What the two files of the named objects share; only they include it:
//   named_segments.cpp  holds, guarded mappings, names, opening and creating
//                       segments, mappings and views, the cleanup at exit
//   named_sync.cpp      the event hub, events, mutexes and waits
// The handle and the key of a segment, and in named_objects the helpers and
// state that one of the files defines and the other uses (their comments are
// at their definitions). Whatever only one file uses stays in that file's
// anonymous namespace, so that a batch of the unity build that takes both
// files meets every name once.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/named_objects.h"

namespace zefa::platform {

enum class ObjectKind { Event, Mutex, Mapping };

// A segment as the kernel knows it (device and inode): what a hold is on.
struct SegmentKey {
  dev_t Dev = 0;
  ino_t Ino = 0;
  bool operator<(const SegmentKey& o) const { return Dev != o.Dev ? Dev < o.Dev : Ino < o.Ino; }
  bool operator==(const SegmentKey& o) const { return Dev == o.Dev && Ino == o.Ino; }
};

struct EventHub;

struct NamedObject {
  ObjectKind Kind;
  int Fd = -1;
  uint32_t Size = 0;
  void* Base = nullptr;  // the mutex segment, mapped for the handle's life
  struct EventHub* Hub = nullptr;
  int Slot = -1;
  // The segment a mapping or mutex handle holds (see Hold); empty for events.
  SegmentKey Held{};
  bool Holds = false;
};

namespace named_objects {

// In named_segments.cpp.
extern std::mutex gLock;  // guards the prefix and the hub cache of this process
extern std::map<std::string, EventHub*> gHubs;  // the mapped hub of each prefix

// Lets go of this process's hold on a segment.
void Unhold(const SegmentKey& Key);

// Enters a mapping in the SIGBUS guard, takes it out, and tells whether it is whole.
void GuardMapping(void* Base, size_t Size, int Fd);
void UnguardMapping(void* Base);
bool GuardIntact(const void* Base);

// The prefix in force, a name escaped, and the segment name of a kind and name.
std::string CurrentPrefix();
std::string Escape(const std::string& Name);
std::string ShmName(const std::string& Prefix, char Kind, const std::string& Name);

// Opens the segment Name, or makes it (Setup fills it) and links it into
// place; held (Key) when it returns a descriptor, -1 when neither works.
int CreateLinked(const std::string& Prefix, const std::string& Name, uint32_t Size, void (*Setup)(void*),
                 uint32_t& GotSize, SegmentKey& Key);

}  // namespace named_objects

}  // namespace zefa::platform
