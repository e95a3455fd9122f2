#include "script/vm_handles.h"

#include <algorithm>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/translation.h"

namespace zefa {

namespace {
// Handle layout: generation in the top byte, slot index + 1 below it.
constexpr uint32_t kSlotMask = 0xFFFFFF;
uint32_t MakeHandle(uint32_t Slot, uint8_t Gen) { return (uint32_t{Gen} << 24) | (Slot + 1); }
// What an empty std::string holds without allocating.
constexpr size_t kKeptCapacity = TStringPool::kShortCapacity;
static_assert(std::string().capacity() == kKeptCapacity);

[[noreturn]] void BadString() { throw EPrintwick(Trans("Invalid string reference")); }
// Frees a long text's buffer; out of line, so that releasing a short text
// saves no registers.
[[gnu::noinline]] void FreeText(std::string& Text) { std::string().swap(Text); }
}  // namespace

constinit TStringPool TStringPool::instance_;

void TStringPool::TooLong() { throw EPrintwick(Trans("String too long")); }

TStringPool::Entry& TStringPool::Live(uint32_t Handle) {
  return const_cast<Entry&>(static_cast<const TStringPool*>(this)->Live(Handle));
}

const TStringPool::Entry& TStringPool::Live(uint32_t Handle) const {
  const uint32_t slot = (Handle & kSlotMask) - 1;
  if ((Handle & kSlotMask) == 0 || !HasSlot(slot)) BadString();
  const Entry& e = entries_[slot];
  if (e.Refs == 0 || e.Gen != (Handle >> 24)) BadString();
  return e;
}

void TStringPool::Account(size_t Old, size_t New) {
  if (New > Old && New - Old > MaxTotal - std::min(MaxTotal, total_)) throw EPrintwick(Trans("Out of string memory"));
  total_ = total_ - Old + New;
}

void TStringPool::Clear() {
  entries_.clear();
  slots_ = 0;
  FreeText(spare_);
  free_.clear();
  freeCount_ = 0;
  total_ = 0;
}

uint32_t TStringPool::New(std::string Text) { return Adopt(Text); }

uint32_t TStringPool::Adopt(std::string& Text) {
  if (Text.empty()) return 0;
  if (Text.size() > MaxLength) TooLong();
  // Account(0, size), its common case inline.
  if (Text.size() > MaxTotal - std::min(MaxTotal, total_)) Account(0, Text.size());
  uint32_t slot;
  if (freeCount_ != 0) [[likely]] {
    slot = free_[--freeCount_];
  } else {
    slot = NewSlot();  // may refuse: counted only once it has a slot
  }
  total_ += Text.size();
  Entry& e = entries_[slot];
  e.Text = std::move(Text);
  e.Refs = 1;
  return MakeHandle(slot, e.Gen);
}

// Adopt of the spare (not empty): its buffer becomes the entry's.
uint32_t TStringPool::AdoptSpare() {
  const size_t len = spare_.size();
  if (len > MaxLength) TooLong();
  if (len > MaxTotal - std::min(MaxTotal, total_)) Account(0, len);
  uint32_t slot;
  if (freeCount_ != 0) [[likely]] {
    slot = free_[--freeCount_];
  } else {
    slot = NewSlot();
  }
  total_ += len;
  Entry& e = entries_[slot];
  e.Text = std::move(spare_);
  e.Refs = 1;
  return MakeHandle(slot, e.Gen);
}

// Adopt of Len bytes (not 0) at Text, copied straight into the entry.
uint32_t TStringPool::AdoptBytes(const char* Text, size_t Len) {
  if (Len > MaxLength) TooLong();
  if (Len > MaxTotal - std::min(MaxTotal, total_)) Account(0, Len);
  uint32_t slot;
  if (freeCount_ != 0) [[likely]] {
    slot = free_[--freeCount_];
  } else {
    slot = NewSlot();
  }
  total_ += Len;
  Entry& e = entries_[slot];
  // A released entry's text is empty with the room of a short one: a short
  // text fills that room; a long one gets a buffer of its own size.
  if (Len <= kKeptCapacity)
    e.Text.append(Text, Len);
  else
    e.Text = std::string(Text, Len);
  e.Refs = 1;
  return MakeHandle(slot, e.Gen);
}

// Out of line, so that the common reuse of a released slot keeps Adopt
// small.
uint32_t TStringPool::NewSlot() {
  if (entries_.size() >= kSlotMask - 1) throw EPrintwick(Trans("Too many strings"));
  // The free list holds at most every entry: its room grows first, so
  // that an entry never stands without it.
  if (free_.size() <= entries_.size()) free_.resize(std::max<size_t>(64, 2 * free_.size()));
  entries_.emplace_back();
  slots_ = static_cast<uint32_t>(entries_.size());
  return slots_ - 1;
}

const std::string& TStringPool::GetOther(uint32_t Handle) const {
  static const std::string empty;
  return Handle == 0 ? empty : Live(Handle).Text;
}

void TStringPool::AddRef(uint32_t Handle) {
  if (Handle == 0) return;
  Entry& e = Live(Handle);
  if (e.Refs == UINT32_MAX) BadString();
  ++e.Refs;
}

void TStringPool::ReleaseLive(uint32_t Handle) {
  Entry& e = Live(Handle);
  if (e.Refs != 1) {
    --e.Refs;
    return;
  }
  DropLast(Handle);
}

void TStringPool::DropLast(uint32_t Handle) {
  Entry& e = entries_[(Handle & kSlotMask) - 1];
  e.Refs = 0;
  total_ -= e.Text.size();
  // A short text's own buffer stays with the entry; a long one is freed,
  // out of line (a tail call: the common release saves no registers).
  if (e.Text.capacity() > kKeptCapacity) [[unlikely]]
    return e.Spare ? FreeSpareEntry(Handle) : FreeEntry(Handle);
  e.Text.clear();
  ++e.Gen;
  // Room for it was made with the entry (NewSlot): no growth here.
  free_[freeCount_++] = (Handle & kSlotMask) - 1;
}

void TStringPool::FreeEntry(uint32_t Handle) {
  Entry& e = entries_[(Handle & kSlotMask) - 1];
  FreeText(e.Text);
  ++e.Gen;
  free_[freeCount_++] = (Handle & kSlotMask) - 1;
}

void TStringPool::FreeSpareEntry(uint32_t Handle) {
  Entry& e = entries_[(Handle & kSlotMask) - 1];
  // The text stays as the spare, and the spare it replaces is freed: the
  // entry is left empty either way.
  e.Spare = false;
  if (e.Text.capacity() <= kSpareCapacity) spare_ = std::move(e.Text);
  if (e.Text.capacity() > kKeptCapacity)
    FreeText(e.Text);
  else
    e.Text.clear();
  ++e.Gen;
  free_[freeCount_++] = (Handle & kSlotMask) - 1;
}

void TStringPool::AssignOther(uint32_t& Slot, uint32_t Source) {
  if (Slot == Source) {
    if (Source) Live(Source);  // still checked
    return;
  }
  AddRef(Source);
  const uint32_t old = Slot;
  Slot = Source;
  Release(old);
}

void TStringPool::Set(uint32_t& Slot, std::string Text) { SetMoved(Slot, Text); }

void TStringPool::SetMoved(uint32_t& Slot, std::string& Text) {
  const uint32_t h = Adopt(Text);
  const uint32_t old = Slot;
  Slot = h;
  Release(old);
}

void TStringPool::Set(uint32_t& Slot, const char* Text, size_t Len) {
  uint32_t h = 0;
  if (Len > kKeptCapacity) {
    h = Len == spare_.size() && SameText(spare_.data(), Text, Len) ? AdoptSpare() : AdoptBytes(Text, Len);
    entries_[(h & kSlotMask) - 1].Spare = true;
  } else if (Len != 0) {
    h = AdoptBytes(Text, Len);
  }
  const uint32_t old = Slot;
  Slot = h;
  Release(old);
}

bool TStringPool::PassOther(const char* Text, size_t Len) {
  if (freeCount_ == 0 || Len > MaxLength || Len > MaxTotal - std::min(MaxTotal, total_)) return false;
  Entry& e = entries_[free_[freeCount_ - 1]];
  // A long text's buffer is released as the spare (FreeSpareEntry) where
  // it fits: the spare is then the text, the same one where it was already.
  if (Len > kKeptCapacity && Len <= kSpareCapacity && (Len != spare_.size() || !SameText(spare_.data(), Text, Len)))
    spare_ = std::string(Text, Len);
  ++e.Gen;
  return true;
}

void TStringPool::Append(uint32_t& Slot, const std::string& Left, const std::string& Tail) {
  if (Left.size() + Tail.size() > MaxLength) TooLong();
  if (Slot != 0) {
    // The slot's own string, held only there, grows in place (the common
    // case of a chain of concatenations, checked inline).
    const uint32_t at = (Slot & kSlotMask) - 1;
    if (HasSlot(at) && entries_[at].Refs == 1 && entries_[at].Gen == (Slot >> 24) && &entries_[at].Text == &Left) {
      if (Tail.size() > MaxTotal - std::min(MaxTotal, total_)) Account(0, Tail.size());
      total_ += Tail.size();
      entries_[at].Text += Tail;
      return;
    }
    Live(Slot);  // a stale slot raises
  }
  std::string s;
  s.reserve(Left.size() + Tail.size());
  s += Left;
  s += Tail;
  Set(Slot, std::move(s));
}

TObjectTable& TObjectTable::Instance() {
  // Never destroyed: objects that outlive static destruction still leave it.
  static TObjectTable* table = new TObjectTable;
  return *table;
}

uint32_t TObjectTable::HandleOf(TObject* Object) {
  if (!Object) return 0;
  auto it = handles_.find(Object);
  if (it != handles_.end()) return it->second;
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    if (entries_.size() >= kSlotMask - 1) throw EPrintwick(Trans("Too many objects"));
    slot = static_cast<uint32_t>(entries_.size());
    entries_.emplace_back();
  }
  entries_[slot].Object = Object;
  const uint32_t h = MakeHandle(slot, entries_[slot].Gen);
  handles_.emplace(Object, h);
  return h;
}

TObject* TObjectTable::Get(uint32_t Handle) const {
  if (Handle == 0) return nullptr;
  const uint32_t slot = (Handle & kSlotMask) - 1;
  if ((Handle & kSlotMask) == 0 || slot >= entries_.size() || !entries_[slot].Object ||
      entries_[slot].Gen != (Handle >> 24))
    throw EPrintwick(Trans("Invalid object reference"));
  return entries_[slot].Object;
}

void TObjectTable::Forget(TObject* Object) {
  if (handles_.empty()) return;
  auto it = handles_.find(Object);
  if (it == handles_.end()) return;
  const uint32_t slot = (it->second & kSlotMask) - 1;
  entries_[slot].Object = nullptr;
  ++entries_[slot].Gen;
  free_.push_back(slot);
  handles_.erase(it);
}

}  // namespace zefa
