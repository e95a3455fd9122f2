// The handle tables behind the script engine's 4-byte values. Byte code and
// module data never hold a machine address: a string value is a handle into
// the string pool (0 = the empty string), an object value a handle into the
// object table (0 = nil). A handle carries a generation, so a released or
// forged handle is refused instead of reaching another value.
// Both tables belong to the one thread that runs scripts.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zefa {

class TObject;

// Longest script string; longer results raise EPrintwick.
constexpr size_t kMaxScriptString = size_t{64} << 20;

// The first Len bytes of the word W read from memory (all eight for 8
// and more), the rest zero, ordered as the bytes compare (the first byte
// highest). Little-endian words: CompareTexts reads no others.
inline uint64_t LeadingBytes(uint64_t W, size_t Len) {
  if (Len < 8) W &= (uint64_t{1} << (8 * Len)) - 1;
  return __builtin_bswap64(W);
}

// The order of two texts of lengths La and Lb (at most 16) whose first 16
// bytes the little-endian words A and B hold, the bytes past the shorter
// end left out.
inline int CompareLeadingWords(const uint64_t A[2], const uint64_t B[2], size_t La, size_t Lb) {
  const size_t n = La < Lb ? La : Lb;
  const uint64_t x = LeadingBytes(A[0], n), y = LeadingBytes(B[0], n);
  if (x != y) return x < y ? -1 : 1;
  if (n > 8) {
    const uint64_t u = LeadingBytes(A[1], n - 8), v = LeadingBytes(B[1], n - 8);
    if (u != v) return u < v ? -1 : 1;
  }
  return La < Lb ? -1 : La > Lb ? 1 : 0;
}

// A's order against B's as std::string::compare gives it (only the sign
// counts): texts of at most 16 bytes, whose buffers hold 16 bytes or more
// (capacity 15 and up, with the terminator), by two words each, the bytes
// past the shorter end left out; longer ones through compare.
inline int CompareTexts(const std::string& A, const std::string& B) {
  const size_t la = A.size(), lb = B.size();
  if (std::endian::native != std::endian::little || la > 16 || lb > 16 || A.capacity() < 15 || B.capacity() < 15)
    return A.compare(B);
  uint64_t a[2], b[2];
  std::memcpy(a, A.data(), 16);
  std::memcpy(b, B.data(), 16);
  return CompareLeadingWords(a, b, la, lb);
}

// A's order against the Len bytes at B as std::string::compare gives it
// (only the sign counts).
inline int CompareWithBytes(const std::string& A, const char* B, size_t Len) {
  const size_t la = A.size(), n = la < Len ? la : Len;
  const int c = n ? std::memcmp(A.data(), B, n) : 0;
  if (c != 0) return c;
  return la < Len ? -1 : la > Len ? 1 : 0;
}

// The length of a text of at most Count (16 or less) bytes, up to its
// first zero byte, that the two little-endian words W hold: strnlen read
// from words. The lowest byte flagged by the zero-byte test is the first
// zero (a borrow only flags bytes above one).
inline size_t ShortConstLength(const uint64_t W[2], size_t Count) {
  constexpr uint64_t kLow = 0x0101010101010101, kHigh = 0x8080808080808080;
  const uint64_t z0 = (W[0] - kLow) & ~W[0] & kHigh;
  if (z0 != 0) {
    const auto len = static_cast<size_t>(__builtin_ctzll(z0)) / 8;
    return len < Count ? len : Count;
  }
  // The second word only where the count reaches into it.
  if (Count <= 8) return Count;
  const uint64_t z1 = (W[1] - kLow) & ~W[1] & kHigh;
  if (z1 == 0) return Count;
  const size_t len = 8 + static_cast<size_t>(__builtin_ctzll(z1)) / 8;
  return len < Count ? len : Count;
}

// Whether the Len bytes at A and at B are the same: texts of 17 to 32
// bytes by their first 16 bytes and their last 16 (which overlap them),
// with no library call; others through memcmp.
inline bool SameText(const char* A, const char* B, size_t Len) {
  if (Len > 16 && Len <= 32) {
    uint64_t a[4], b[4];
    std::memcpy(a, A, 16);
    std::memcpy(a + 2, A + Len - 16, 16);
    std::memcpy(b, B, 16);
    std::memcpy(b + 2, B + Len - 16, 16);
    return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]) | (a[3] ^ b[3])) == 0;
  }
  return std::memcmp(A, B, Len) == 0;
}

// A's order against the Len (at most 16) bytes the two little-endian words
// W hold, as CompareWithBytes gives it: by words where A's buffer holds 16
// bytes or more (capacity 15 and up, with the terminator).
inline int CompareWithWords(const std::string& A, const uint64_t W[2], const char* B, size_t Len) {
  const size_t la = A.size();
  if (std::endian::native != std::endian::little || A.capacity() < 15) return CompareWithBytes(A, B, Len);
  uint64_t a[2];
  std::memcpy(a, A.data(), 16);
  return CompareLeadingWords(a, W, la, Len);
}

class TStringPool {
 public:
  // The run's pool: inline, as string comparisons and natives look it up
  // on every step.
  static TStringPool& Instance() { return instance_; }
  // What an empty std::string holds without allocating.
  static constexpr size_t kShortCapacity = 15;
  // Most room of a released buffer kept as the pool's spare.
  static constexpr size_t kSpareCapacity = 1024;

  // A handle with one reference (0 for the empty text).
  uint32_t New(std::string Text);
  // Raises EPrintwick for a handle that names no live string. Inline:
  // natives read their string arguments through it on every call.
  const std::string& Get(uint32_t Handle) const {
    // Handle 0 wraps to a slot past the end and takes the slow path.
    const uint32_t slot = (Handle & 0xFFFFFF) - 1;
    if (HasSlot(slot)) {
      const Entry& e = entries_[slot];
      if (e.Refs != 0 && e.Gen == (Handle >> 24)) return e.Text;
    }
    return GetOther(Handle);
  }
  // The text Handle names (the empty text for 0), or null where it names
  // no live string: Valid and Get with one look at the entry.
  const std::string* Find(uint32_t Handle) const {
    const uint32_t slot = (Handle & 0xFFFFFF) - 1;
    if (HasSlot(slot)) {
      const Entry& e = entries_[slot];
      return e.Refs != 0 && e.Gen == (Handle >> 24) ? &e.Text : nullptr;
    }
    return Handle == 0 ? &kEmptyText : nullptr;
  }
  // Whether Handle is 0 or names a live string (Get would not raise).
  bool Valid(uint32_t Handle) const {
    const uint32_t slot = (Handle & 0xFFFFFF) - 1;
    if (Handle == 0) return true;
    return HasSlot(slot) && entries_[slot].Refs != 0 && entries_[slot].Gen == (Handle >> 24);
  }
  void AddRef(uint32_t Handle);
  void Release(uint32_t Handle) {
    if (Handle != 0) ReleaseLive(Handle);
  }
  // Release with the handle's check and the count inline (a string value
  // parameter's copy freed as its function ends drops one of several
  // references); the last reference goes out of line, unchecked again.
  void ReleaseCounted(uint32_t Handle) {
    const uint32_t slot = (Handle & 0xFFFFFF) - 1;
    if (HasSlot(slot)) {
      Entry& e = entries_[slot];
      if (e.Gen == (Handle >> 24)) {
        if (e.Refs > 1) {
          --e.Refs;
          return;
        }
        if (e.Refs == 1) return DropLast(Handle);
      }
    }
    Release(Handle);
  }
  // Release of Handle where it is 0 or names a live string, with one look
  // at its entry; false, nothing changed, otherwise (Release would raise).
  bool ReleaseIfLive(uint32_t Handle) {
    if (Handle == 0) return true;
    const uint32_t slot = (Handle & 0xFFFFFF) - 1;
    if (!HasSlot(slot)) return false;
    Entry& e = entries_[slot];
    if (e.Refs == 0 || e.Gen != (Handle >> 24)) return false;
    if (e.Refs > 1) {
      --e.Refs;
      return true;
    }
    DropLast(Handle);
    return true;
  }
  // ReleaseCounted of a temporary's string: where it is the last reference
  // of a constant's long text (Set made it from bytes) and the spare holds
  // no buffer, its buffer becomes the spare inline, as FreeSpareEntry
  // leaves it; every other case as ReleaseCounted.
  void ReleaseTemp(uint32_t Handle) {
    const uint32_t slot = (Handle & 0xFFFFFF) - 1;
    if (HasSlot(slot)) {
      Entry& e = entries_[slot];
      if (e.Refs == 1 && e.Spare && e.Gen == (Handle >> 24) && e.Text.capacity() <= kSpareCapacity &&
          spare_.capacity() == kShortCapacity) {
        e.Refs = 0;
        total_ -= e.Text.size();
        e.Spare = false;
        // The spare's room is its own: the entry's text is left empty, with
        // a short one's room, as FreeSpareEntry leaves it.
        spare_ = std::move(e.Text);
        e.Text.clear();
        ++e.Gen;
        free_[freeCount_++] = slot;
        return;
      }
    }
    ReleaseCounted(Handle);
  }
  // Slot := Source, counting references (the source may be the slot's own).
  // A live string shared by another slot (a string value parameter, an
  // assignment) is counted inline; the rest, and every error, out of line.
  void Assign(uint32_t& Slot, uint32_t Source) {
    if (Source != 0 && Slot != Source) {
      const uint32_t slot = (Source & 0xFFFFFF) - 1;
      if (HasSlot(slot)) {
        Entry& e = entries_[slot];
        // Live (Refs not 0) and with room for one more reference.
        if (e.Refs - 1 < UINT32_MAX - 1 && e.Gen == (Source >> 24)) {
          ++e.Refs;
          const uint32_t old = Slot;
          Slot = Source;
          Release(old);
          return;
        }
      }
    }
    AssignOther(Slot, Source);
  }
  // Slot := Source where Slot is empty and Source names a live string (or
  // is 0) with room for another reference; otherwise false, nothing changed
  // (Assign then says what is wrong).
  bool Share(uint8_t* Slot, uint32_t Source) {
    uint32_t old;
    std::memcpy(&old, Slot, 4);
    if (old != 0) return false;
    if (Source == 0) return true;
    const uint32_t slot = (Source & 0xFFFFFF) - 1;
    if (!HasSlot(slot)) return false;
    Entry& e = entries_[slot];
    if (e.Refs - 1 >= UINT32_MAX - 1 || e.Gen != (Source >> 24)) return false;
    ++e.Refs;
    std::memcpy(Slot, &Source, 4);
    return true;
  }
  // Set of Len bytes at Text into the empty Slot where they are the
  // spare's long text and a released slot is at hand (a constant pushed
  // again in a loop): the spare's buffer taken back inline, as Set takes
  // it. False, nothing changed, otherwise (Set then runs as it is).
  bool SetFromSpare(uint32_t& Slot, const char* Text, size_t Len) {
    if (Slot != 0 || Len <= kShortCapacity || Len != spare_.size() || freeCount_ == 0 || Len > MaxLength ||
        Len > MaxTotal - (total_ < MaxTotal ? total_ : MaxTotal) || !SameText(spare_.data(), Text, Len))
      return false;
    const uint32_t slot = free_[--freeCount_];
    total_ += Len;
    Entry& e = entries_[slot];
    e.Text = std::move(spare_);
    e.Refs = 1;
    e.Spare = true;
    Slot = (uint32_t{e.Gen} << 24) | (slot + 1);
    return true;
  }
  // Set of Len bytes (1 to kShortCapacity) at Text into the empty Slot
  // where a released slot is at hand and the limits allow them, inline:
  // the released entry's room (a short text's, emptied) takes the bytes,
  // as Set fills it. False, nothing changed, otherwise (Set then runs as it
  // is and tells any error).
  bool SetShort(uint32_t& Slot, const char* Text, size_t Len) {
    if (Slot != 0 || Len - 1 >= kShortCapacity || freeCount_ == 0 || Len > MaxLength ||
        Len > MaxTotal - (total_ < MaxTotal ? total_ : MaxTotal))
      return false;
    const uint32_t slot = free_[--freeCount_];
    total_ += Len;
    Entry& e = entries_[slot];
    e.Text.append(Text, Len);
    e.Refs = 1;
    Slot = (uint32_t{e.Gen} << 24) | (slot + 1);
    return true;
  }
  // Adopt of Text into the 4-byte Place where it holds 0 (a native's
  // result place, emptied by the run), inline: the text not empty, within
  // the limits, and a released slot at hand. False, nothing changed,
  // otherwise (Adopt then runs as it is and tells any error).
  bool AdoptInto(uint8_t* Place, std::string& Text) {
    uint32_t old;
    std::memcpy(&old, Place, 4);
    const size_t len = Text.size();
    if (old != 0 || len == 0 || freeCount_ == 0 || len > MaxLength ||
        len > MaxTotal - (total_ < MaxTotal ? total_ : MaxTotal))
      return false;
    const uint32_t slot = free_[--freeCount_];
    total_ += len;
    Entry& e = entries_[slot];
    e.Text = std::move(Text);
    e.Refs = 1;
    const uint32_t h = (uint32_t{e.Gen} << 24) | (slot + 1);
    std::memcpy(Place, &h, 4);
    return true;
  }
  // Slot := a new string with Text; the old value is released.
  void Set(uint32_t& Slot, std::string Text);
  // The same, the bytes taken from Text (left in a valid, unspecified state).
  void SetMoved(uint32_t& Slot, std::string& Text);
  // New, the bytes taken from Text (left in a valid, unspecified state).
  uint32_t Adopt(std::string& Text);
  // The same for Len bytes at Text: an empty text makes no string. A long
  // text the same as the last long one released (a constant pushed again
  // and again in a loop) takes that one's buffer back instead of a copy.
  void Set(uint32_t& Slot, const char* Text, size_t Len);
  // The pool as a string of the Len bytes (not 0) at Text, made for an
  // empty slot by Set and released at once, leaves it: the free slot it
  // would take (the last released) one generation on, and the spare the
  // text's buffer where a long one becomes it. False, nothing changed,
  // where Set would fail or take a new slot (Set then runs as it is).
  bool PassText(const char* Text, size_t Len) {
    // A short text changes only the slot's generation: inline.
    if (Len <= kShortCapacity && freeCount_ != 0 && Len <= MaxLength &&
        Len <= MaxTotal - (total_ < MaxTotal ? total_ : MaxTotal)) {
      ++entries_[free_[freeCount_ - 1]].Gen;
      return true;
    }
    return PassOther(Text, Len);
  }
  // The string of Slot with Tail appended; appends in place when the slot
  // holds the only reference.
  void Append(uint32_t& Slot, const std::string& Left, const std::string& Tail);
  size_t LiveCount() const { return entries_.size() - freeCount_; }
  [[noreturn]] static void TooLong();
  // Longest string and most bytes all strings may hold together; past
  // either, the instruction raises EPrintwick instead of allocating.
  size_t MaxLength = kMaxScriptString;
  size_t MaxTotal = size_t{256} << 20;
  size_t TotalBytes() const { return total_; }
  // Frees every string (fuzzing: code that leaked handles leaves no trace).
  void Clear();

 private:
  struct Entry {
    std::string Text;
    uint32_t Refs = 0;
    uint8_t Gen = 0;
    // A long text made by Set from bytes (a constant): its buffer becomes
    // the spare when it is released.
    bool Spare = false;
  };
  static inline const std::string kEmptyText;
  // Made before any other static object (constant initialisation), so
  // gone after every one of them.
  static TStringPool instance_;
  // Get of the empty string's handle 0, or of a handle that names no live string.
  const std::string& GetOther(uint32_t Handle) const;
  void ReleaseLive(uint32_t Handle);
  // The release of the last reference of the live string Handle names.
  void DropLast(uint32_t Handle);
  // PassText of a long text, or where it fails.
  bool PassOther(const char* Text, size_t Len);
  void AssignOther(uint32_t& Slot, uint32_t Source);
  // The rest of releasing a live string whose last reference went and
  // whose text is long: its buffer freed, its slot free.
  [[gnu::noinline]] void FreeEntry(uint32_t Handle);
  // The same for a text made from bytes: its buffer kept as the spare.
  [[gnu::noinline]] void FreeSpareEntry(uint32_t Handle);
  // Adopt of the spare's text, its buffer handed to the entry.
  uint32_t AdoptSpare();
  // Adopt of a copy of Len bytes (not 0) at Text, made in the entry itself.
  uint32_t AdoptBytes(const char* Text, size_t Len);
  // A slot appended to the table, for a new string.
  [[gnu::noinline]] uint32_t NewSlot();
  // Whether Slot lies in the table: one compare with the count kept
  // beside it.
  bool HasSlot(uint32_t Slot) const { return Slot < slots_; }
  Entry& Live(uint32_t Handle);
  const Entry& Live(uint32_t Handle) const;
  void Account(size_t Old, size_t New);
  std::vector<Entry> entries_;
  // entries_.size(), changed with it (NewSlot, Clear).
  uint32_t slots_ = 0;
  // The released slots, the first freeCount_ of free_ (sized with the
  // entries, so that a release never allocates).
  std::vector<uint32_t> free_;
  size_t freeCount_ = 0;
  size_t total_ = 0;
  // The buffer of the last long text that Set made from bytes to be
  // released (at most kSpareCapacity bytes of room), bytes and all, for
  // Set of the same text; no string's.
  std::string spare_;
};

class TObjectTable {
 public:
  static TObjectTable& Instance();
  // The object's handle, made on first use; 0 for null.
  uint32_t HandleOf(TObject* Object);
  // Null for 0; EPrintwick for a handle that names no object (stale or forged).
  TObject* Get(uint32_t Handle) const;
  // The object is going away: its handle stops working.
  void Forget(TObject* Object);

 private:
  struct Entry {
    TObject* Object = nullptr;
    uint8_t Gen = 0;
  };
  std::vector<Entry> entries_;
  std::vector<uint32_t> free_;
  std::unordered_map<TObject*, uint32_t> handles_;
};

}  // namespace zefa
