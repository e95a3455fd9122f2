#include "runtime/model/lzw_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/classes/translation.h"
#include "runtime/model/zefa_errors.h"


namespace zefa {

namespace {

constexpr int kTableBits = 13;  // the dictionary holds at most 8192 entries
constexpr uint16_t kNone = 0xFFFF;

struct Layout {
  int startWidth;
  uint32_t clearCode;  // = half the start capacity
  uint32_t endCode;
  uint32_t symbolLimit;
};

Layout CheckedLayout(int SymbolBits, int MaxBits) {
  if (SymbolBits < 1 || SymbolBits > 8) throw EZefaException("LZW: symbol size out of range");
  const int start = std::max(SymbolBits + 1, 3);
  if (MaxBits < start || MaxBits > kTableBits) throw EZefaException("LZW: code size out of range");
  const uint32_t clear = 1u << (start - 1);
  return {start, clear, clear + 1, 1u << SymbolBits};
}

[[noreturn]] void Damaged() { throw EZefaException(Trans("Compressed data is damaged")); }

// Packs codes most significant bit first. A value wider than the code has
// its surplus high bits ORed into the bits already in the current byte:
// the empty input's 65535 relies on that.
class BitWriter {
 public:
  explicit BitWriter(const TLZWWriteProc& Write) : write_(Write) {}

  void Put(uint32_t value, int bits) {
    while (bits > 0) {
      if (bits >= free_) {
        cur_ |= static_cast<uint8_t>(value >> (bits - free_));
        bits -= free_;
        buf_[count_++] = cur_;
        cur_ = 0;
        free_ = 8;
      } else {
        cur_ |= static_cast<uint8_t>(value << (free_ - bits));
        free_ -= bits;
        bits = 0;
      }
    }
    // A code adds at most two whole bytes, the final partial byte one more:
    // the buffer never holds more than 1024.
    if (count_ > kLZWPieceSize - 4) Flush();
  }

  void Finish() {
    if (free_ < 8) {
      buf_[count_++] = cur_;
      cur_ = 0;
      free_ = 8;
    }
    Flush();
  }

 private:
  void Flush() {
    if (count_ > 0) write_(buf_, count_);
    count_ = 0;
  }

  const TLZWWriteProc& write_;
  uint8_t buf_[kLZWPieceSize];
  int32_t count_ = 0;
  uint8_t cur_ = 0;
  int free_ = 8;
};

}  // namespace

void Compress(int SymbolBits, int MaxBits, const TLZWReadProc& ReadProc, const TLZWWriteProc& WriteProc) {
  const Layout L = CheckedLayout(SymbolBits, MaxBits);
  const size_t tableSize = size_t{1} << MaxBits;
  // Each entry's one-byte extensions form a list sorted by byte value:
  // firstChild starts it, nextSibling links it.
  std::vector<uint16_t> firstChild(tableSize, kNone), nextSibling(tableSize, kNone);
  std::vector<uint8_t> symbol(tableSize);

  int width = 0;
  uint32_t capacity = 0, last = 0;
  auto reset = [&] {
    width = L.startWidth;
    capacity = 1u << width;
    last = L.endCode;
    std::fill(firstChild.begin(), firstChild.begin() + L.endCode + 1, kNone);
  };

  BitWriter out(WriteProc);
  reset();
  out.Put(L.clearCode, width);

  int32_t prefix = -1;
  uint8_t in[kLZWPieceSize];
  for (;;) {
    const int32_t n = std::min(ReadProc(in, kLZWPieceSize), kLZWPieceSize);
    if (n <= 0) break;
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t c = in[i];
      if (c >= L.symbolLimit) throw EZefaException("LZW: input symbol out of range");
      if (prefix < 0) {
        prefix = c;
        continue;
      }
      uint16_t before = kNone, e = firstChild[prefix];
      while (e != kNone && symbol[e] < c) {
        before = e;
        e = nextSibling[e];
      }
      if (e != kNone && symbol[e] == c) {
        prefix = e;
        continue;
      }
      out.Put(static_cast<uint32_t>(prefix), width);
      const uint16_t code = static_cast<uint16_t>(++last);
      symbol[code] = c;
      firstChild[code] = kNone;
      nextSibling[code] = e;
      if (before == kNone)
        firstChild[prefix] = code;
      else
        nextSibling[before] = code;
      bool full = false;
      if ((code == capacity - 1 && width == MaxBits) || code == capacity) {
        if (width == MaxBits) {
          full = true;
        } else {
          ++width;
          capacity <<= 1;
        }
      }
      if (full) {
        out.Put(L.clearCode, width);
        reset();
      }
      prefix = c;
    }
  }
  // With no input there is no prefix; 65535 goes out in its place, as the
  // stored format has always had it.
  out.Put(prefix < 0 ? 65535u : static_cast<uint32_t>(prefix), width);
  out.Put(L.endCode, width);
  out.Finish();
}

namespace {

// The decoder's input: pieces of the stream in a buffer. The decoding loop
// takes bits from a 64-bit register, topped up eight bytes at a time while
// the piece has them; it comes here for the last bytes of a piece.
struct CodeSource {
  explicit CodeSource(const TLZWReadProc& Read) : read(Read) {}

  const TLZWReadProc& read;
  uint8_t buf[kLZWPieceSize];
  bool eof = false;
};

// The next bits of the stream from the top of `bits`: the first `avail` of
// them are stream bits, those below may be the following bytes' bits already
// (ORed in again at the same place when those bytes are taken) or zeros.
struct BitState {
  uint64_t bits;
  const uint8_t* ip;  // the next byte of the piece not yet counted in avail
  const uint8_t* iend;
  int avail;
};

inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// Takes whole bytes while they fit, asking for the next piece when one is
// used up. Leaves fewer than `want` bits only when the input ends first.
[[gnu::noinline]] void Refill(CodeSource& src, BitState& s, int want) {
  for (;;) {
    while (s.ip < s.iend && s.avail <= 56) {
      s.bits |= uint64_t{*s.ip++} << (56 - s.avail);
      s.avail += 8;
    }
    // Fewer than `want` bits (at most 21) means every byte of the piece is taken.
    if (s.avail >= want || src.eof) return;
    const int32_t n = src.read(src.buf, kLZWPieceSize);
    s.ip = src.buf;
    s.iend = src.buf + (n <= 0 ? 0 : std::min(n, kLZWPieceSize));
    if (n <= 0) src.eof = true;
  }
}

// True when the next `width` bits hold `code` and nothing but the final
// byte's padding follows them.
[[gnu::noinline]] bool EndsWith(CodeSource& src, BitState& s, int width, uint32_t code) {
  // Eight more bits than the code prove that more than padding follows.
  if (s.avail + 8 * (s.iend - s.ip) >= width + 8) return false;
  Refill(src, s, width + 8);
  // With fewer bits than asked for, the input has ended.
  if (s.avail >= width + 8) return false;
  return s.avail >= width && static_cast<uint32_t>(s.bits >> (64 - width)) == code;
}

// One table entry per code in 64 bits: where its string was last written
// (window position, negative once it has left the window), its length, its
// first and its last byte. The code it extends is kept apart, needed only to
// spell a string whose last copy has left the window.
constexpr int kLengthShift = 32, kFirstShift = 48, kLastShift = 56;
constexpr int32_t kGone = -(int32_t{1} << 30);

constexpr uint64_t PackEntry(int32_t start, uint32_t length, uint32_t first) {
  return uint64_t{static_cast<uint32_t>(start)} | uint64_t{length} << kLengthShift | uint64_t{first} << kFirstShift;
}
constexpr int32_t StartOf(uint64_t e) { return static_cast<int32_t>(static_cast<uint32_t>(e)); }
constexpr uint32_t LengthOf(uint64_t e) { return static_cast<uint32_t>(e >> kLengthShift) & 0xFFFF; }
constexpr uint32_t FirstOf(uint64_t e) { return static_cast<uint32_t>(e >> kFirstShift) & 0xFF; }
constexpr uint64_t WithStart(uint64_t e, int32_t start) {
  return (e & ~uint64_t{0xFFFFFFFF}) | static_cast<uint32_t>(start);
}

// The output goes through a window that keeps the last 64 KiB written: a
// code's string is a copy of earlier output (the previous string plus one
// byte, written where the previous string was), so while that place is in
// the window the string is copied from there instead of being spelled
// through the table a byte at a time.
constexpr int32_t kHistory = int32_t{1} << 16;
constexpr int32_t kWindow = int32_t{1} << 17;
// Strings are copied in blocks of this many bytes: the window has room
// behind its end for the last block's overrun.
constexpr uint32_t kShortCopy = 16;
constexpr size_t kMaxCodes = size_t{1} << kTableBits;

// Everything the decoding loop writes, at fixed offsets from one pointer.
struct DecoderStore {
  uint64_t entry[kMaxCodes];
  uint16_t prefix[kMaxCodes];
  // A string is at most kMaxCodes bytes: the window always has room for one
  // after the history it keeps.
  uint8_t window[kWindow + kMaxCodes + kShortCopy];
};

[[noreturn, gnu::noinline]] void OverLimit() { throw EZefaException(Trans("Decompressed data exceeds the size limit")); }
[[noreturn, gnu::noinline]] void TableOverflow() { throw EZefaException("Hash Table overflow."); }

// The decoder's state between runs of its inner loop.
struct DecodeState {
  BitState in;
  int width;
  uint32_t widenAt;  // the entry that fills the width
  uint32_t last;     // the last entry made
  uint32_t prev;     // the previous code
  uint64_t pending;  // the next entry but its last byte: the previous string and where it stands
  int32_t pos;       // the next byte goes to window[pos]
  int32_t quiet;     // up to here the output needs nothing
  bool checkEnd;     // the width just grew
};

enum class Stop { NeedBits, Output, End };

// Sets the state for the codes after a clear. The first of them makes no
// entry; it makes one at the end code's place instead, which nothing reads:
// the table then stands as if it had made none, and the first code needs no
// test of its own.
inline void Restart(const Layout& L, int& width, uint32_t& widenAt, uint32_t& last) {
  width = L.startWidth;
  widenAt = (1u << width) - 1;
  last = L.endCode - 1;
}

// Decodes codes until the bits in the buffer run short, the output needs
// handing over (or the width just grew) or the end code comes. Calls nothing
// that returns, so that its state stays in registers.
[[gnu::noinline]] Stop DecodeCodes(DecoderStore& t, DecodeState& st, const Layout L, int MaxBits) {
  const uint32_t clearCode = L.clearCode, endCode = L.endCode;
  uint64_t bits = st.in.bits;
  const uint8_t* ip = st.in.ip;
  const uint8_t* const iend = st.in.iend;
  int avail = st.in.avail;
  int width = st.width;
  uint32_t widenAt = st.widenAt, last = st.last, prev = st.prev;
  uint64_t pending = st.pending;
  int32_t pos = st.pos, quiet = st.quiet;
  Stop stop;
  for (;;) {
    if (avail < width) {
      if (iend - ip < 8) {
        stop = Stop::NeedBits;
        break;
      }
      // As many whole bytes as fit: avail ends at 56 to 63.
      bits |= LoadBigEndian64(ip) >> avail;
      ip += (63 - avail) >> 3;
      avail |= 56;
    }
    // The code comes round to the bottom, where widenAt masks it off (it is
    // the widest code of the width), and is cleared there.
    bits = std::rotl(bits, width);
    const uint32_t k = static_cast<uint32_t>(bits) & widenAt;
    bits ^= k;
    avail -= width;
    uint32_t head = k;  // the first byte of k's string
    if (k >= clearCode) {
      if (k == clearCode) {
        Restart(L, width, widenAt, last);
        continue;
      }
      if (k == endCode) {
        stop = Stop::End;
        break;
      }
      // Right after a clear only the single bytes are defined; after that
      // the encoder is one entry ahead: k may name the entry about to be made
      // here (the previous string and its own first byte), never one beyond it.
      if (k > last + 1) Damaged();
      head = FirstOf(k > last ? pending : t.entry[k]);
    }
    // The previous string plus this one's first byte becomes the next entry.
    t.entry[++last] = pending | uint64_t{head} << kLastShift;
    t.prefix[last] = static_cast<uint16_t>(prev);
    if (last == widenAt) [[unlikely]] {
      if (width == MaxBits) TableOverflow();
      ++width;
      widenAt = widenAt * 2 + 1;
      // Once this code is written out, see whether the stream ends at the old width.
      st.checkEnd = true;
      quiet = 0;
    }
    const int32_t here = pos;
    uint8_t* const dest = t.window + pos;
    if (k < clearCode) {
      // A single byte, the most common code in data that does not repeat.
      *dest = static_cast<uint8_t>(k);
      pending = PackEntry(here, 2, k);
      pos += 1;
    } else {
      const uint64_t e = t.entry[k];
      const int32_t from = StartOf(e);
      const uint32_t len = LengthOf(e);
      t.entry[k] = WithStart(e, here);
      if (from >= 0) {
        // The earlier copy of all but the last byte ends at or before dest,
        // so blocks copied front to back take their bytes from it before
        // anything of this string is written over them; what they carry
        // beyond it lands where later bytes go. The last byte comes from the
        // entry, being the string's own first byte when k is the entry just made.
        const uint8_t* s = t.window + from;
        for (uint32_t i = 0; i < len - 1; i += kShortCopy) {
          uint8_t block[kShortCopy];
          std::memcpy(block, s + i, kShortCopy);
          std::memcpy(dest + i, block, kShortCopy);
        }
        dest[len - 1] = static_cast<uint8_t>(e >> kLastShift);
      } else {
        // Spelled back to front through the codes it extends.
        uint32_t c = k;
        for (uint32_t i = len; i > 0; c = t.prefix[c]) dest[--i] = static_cast<uint8_t>(t.entry[c] >> kLastShift);
      }
      pending = PackEntry(here, len + 1, head);
      pos += static_cast<int32_t>(len);
    }
    prev = k;
    if (pos > quiet) [[unlikely]] {
      stop = Stop::Output;
      break;
    }
  }
  st.in.bits = bits, st.in.ip = ip, st.in.avail = avail;
  st.width = width, st.widenAt = widenAt, st.last = last, st.prev = prev;
  st.pending = pending, st.pos = pos, st.quiet = quiet;
  return stop;
}

// Up to this window position the output needs nothing: no whole piece to
// hand over, no window to move, the size limit not passed.
inline int32_t QuietEnd(int64_t base, int32_t flushed, int64_t maxOutput) {
  return static_cast<int32_t>(
      std::max<int64_t>(0, std::min<int64_t>({flushed + kLZWPieceSize - 1, kWindow, maxOutput - base})));
}

}  // namespace

void Decompress(int SymbolBits, int MaxBits, const TLZWReadProc& ReadProc, const TLZWWriteProc& WriteProc,
                int64_t MaxOutput) {
  const Layout L = CheckedLayout(SymbolBits, MaxBits);
  const auto store = std::make_unique_for_overwrite<DecoderStore>();
  DecoderStore& t = *store;
  for (uint32_t c = 0; c <= L.endCode; ++c) {
    t.entry[c] = PackEntry(kGone, 1, c) | uint64_t{c} << kLastShift;
    t.prefix[c] = 0;
  }

  CodeSource src(ReadProc);
  DecodeState st{};
  st.in = {0, src.buf, src.buf, 0};
  Restart(L, st.width, st.widenAt, st.last);
  int64_t base = 0;     // output position of window[0]
  int32_t flushed = 0;  // window[0 .. flushed) has been handed over
  st.quiet = QuietEnd(base, flushed, MaxOutput);

  for (;;) {
    const Stop stop = DecodeCodes(t, st, L, MaxBits);
    if (stop == Stop::End) break;
    if (stop == Stop::NeedBits) {
      Refill(src, st.in, st.width);
      if (st.in.avail < st.width) Damaged();  // no end code
      continue;
    }
    // Checked before anything of this code is handed over; the window has
    // room behind its end for the string written past the limit.
    if (base + st.pos > MaxOutput) OverLimit();
    while (st.pos - flushed >= kLZWPieceSize) {
      WriteProc(t.window + flushed, kLZWPieceSize);
      flushed += kLZWPieceSize;
    }
    if (st.pos > kWindow) {
      // Keep the last kHistory bytes (what is not handed over yet is among
      // them) and move the entries' places with them.
      const int32_t drop = st.pos - kHistory;
      std::memmove(t.window, t.window + drop, kHistory);
      base += drop;
      st.pos -= drop;
      flushed -= drop;
      for (uint32_t c = L.endCode + 1; c <= st.last; ++c) {
        const int32_t s = StartOf(t.entry[c]);
        t.entry[c] = WithStart(t.entry[c], s - drop < kGone ? kGone : s - drop);
      }
      st.pending -= static_cast<uint32_t>(drop);  // the previous string is among the kept bytes
    }
    st.quiet = QuietEnd(base, flushed, MaxOutput);
    if (st.checkEnd) {
      // When the last entry made fills the width, the encoder has not
      // widened yet and writes its end code at the old width (files have
      // always had this). A code at the new width would still need an end
      // code after it, so the end code there, followed only by padding,
      // ends the data.
      st.checkEnd = false;
      if (EndsWith(src, st.in, st.width - 1, L.endCode)) break;
    }
  }
  if (st.pos > flushed) WriteProc(t.window + flushed, st.pos - flushed);
}

}  // namespace zefa
