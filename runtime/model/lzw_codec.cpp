#include "runtime/model/lzw_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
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

// The decoder's input: pieces of the stream in a buffer, and a 64-bit
// accumulator whose low `nbits` bits are the next bits of the stream. The
// decoding loop keeps the accumulator in locals and comes here only when a
// piece is used up.
struct CodeInput {
  explicit CodeInput(const TLZWReadProc& Read) : read(Read) {}

  const TLZWReadProc& read;
  uint8_t buf[kLZWPieceSize];
  int32_t pos = 0, count = 0;
  bool eof = false;

  // Tops acc up to at least `want` bits (at most 56); false when the input
  // ends first.
  [[gnu::noinline]] bool Fill(uint64_t& acc, int& nbits, int want) {
    for (;;) {
      while (pos < count && nbits <= 56) {
        acc = (acc << 8) | buf[pos++];
        nbits += 8;
      }
      if (nbits >= want) return true;
      if (eof) return false;
      const int32_t n = read(buf, kLZWPieceSize);
      pos = 0;
      if (n <= 0) {
        count = 0;
        eof = true;
      } else {
        count = std::min(n, kLZWPieceSize);
      }
    }
  }

  // True when the next `width` bits hold `code` and nothing but the final
  // byte's padding follows them.
  [[gnu::noinline]] bool EndsWith(uint64_t& acc, int& nbits, int width, uint32_t code) {
    // Eight more bits than the code would prove that more than padding follows.
    Fill(acc, nbits, width + 8);
    if (!(eof && pos == count) || nbits < width || nbits - width >= 8) return false;
    return (static_cast<uint32_t>(acc >> (nbits - width)) & ((1u << width) - 1)) == code;
  }
};

// One entry per code: the code it extends, its last byte and its length.
// A string's first byte is the first one written out, so it needs no entry.
struct LZWEntry {
  uint16_t prefix;
  uint16_t length;
  uint8_t suffix;
};

// Writes the string of code k, followed by `extra` when it is >= 0, back to
// front from dest.
inline void BuildString(const LZWEntry* table, uint8_t* dest, uint32_t k, int32_t len, int extra) {
  if (extra >= 0) dest[len] = static_cast<uint8_t>(extra);
  for (int32_t pos = len; pos > 0; k = table[k].prefix) dest[--pos] = table[k].suffix;
}

[[noreturn, gnu::noinline]] void OverLimit() { throw EZefaException(Trans("Decompressed data exceeds the size limit")); }
[[noreturn, gnu::noinline]] void TableOverflow() { throw EZefaException("Hash Table overflow."); }

// The output goes through a window that keeps the last 64 KiB written: a
// code's string is a copy of earlier output (the previous string plus one
// byte, written where the previous string was), so while that place is in
// the window the string is copied from there instead of being walked
// through the table a byte at a time.
constexpr int64_t kHistory = int64_t{1} << 16;
constexpr int64_t kWindow = int64_t{1} << 17;
// Copies of up to this many bytes move a whole block: the window has room
// behind its end for it.
constexpr int32_t kShortCopy = 16;

}  // namespace

void Decompress(int SymbolBits, int MaxBits, const TLZWReadProc& ReadProc, const TLZWWriteProc& WriteProc,
                int64_t MaxOutput) {
  const Layout L = CheckedLayout(SymbolBits, MaxBits);
  const size_t tableSize = size_t{1} << MaxBits;
  std::vector<LZWEntry> tableStore(tableSize);
  LZWEntry* const table = tableStore.data();
  for (uint32_t i = 0; i <= L.endCode; ++i) table[i] = {0, 1, static_cast<uint8_t>(i)};
  // Where each code's string was last written, counted from the start of the output.
  std::vector<int64_t> startStore(tableSize, -1);
  int64_t* const start = startStore.data();

  CodeInput in(ReadProc);
  uint64_t acc = 0;
  int nbits = 0;

  // A string is at most tableSize + 1 bytes: the window always has room for
  // one more after the history it keeps.
  std::vector<uint8_t> windowStore(static_cast<size_t>(kWindow) + tableSize + 1 + kShortCopy);
  uint8_t* const window = windowStore.data();
  int64_t base = 0;     // output position of window[0]
  int64_t wpos = 0;     // next byte goes to window[wpos]
  int64_t flushed = 0;  // window[0 .. flushed) has been handed over

  // Up to this window position the output needs nothing: no whole piece
  // to hand over, no window to move, the size limit not passed. One test a
  // code instead of three.
  auto Quiet = [&] { return std::min({flushed + kLZWPieceSize - 1, kWindow, MaxOutput - base}); };
  int64_t quiet = Quiet();

  int width = L.startWidth;
  uint32_t capacity = 1u << width, last = L.endCode;
  bool havePrev = false, widened = false;
  uint32_t prev = 0;
  uint8_t prevHead = 0;
  int64_t prevStart = 0;
  for (;;) {
    // When the last entry made fills the width, the encoder has not widened
    // yet and writes its end code at the old width (files have always had
    // this). No valid code at the new width starts with those bits, so the
    // end code there, followed only by padding, ends the data.
    if (widened) {
      if (in.EndsWith(acc, nbits, width - 1, L.endCode)) break;
      widened = false;
    }
    if (nbits < width) {
      if (in.count - in.pos >= 8) {
        // Whole bytes while they fit: at most 7, so the shift stays below 64.
        uint64_t v;
        std::memcpy(&v, in.buf + in.pos, sizeof v);
        if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
        const int take = (63 - nbits) >> 3;
        acc = (acc << (8 * take)) | (v >> (64 - 8 * take));
        in.pos += take;
        nbits += 8 * take;
      } else if (!in.Fill(acc, nbits, width)) {
        Damaged();  // no end code
      }
    }
    nbits -= width;
    const uint32_t k = static_cast<uint32_t>(acc >> nbits) & ((1u << width) - 1);
    if (k == L.clearCode) {
      width = L.startWidth;
      capacity = 1u << width;
      last = L.endCode;
      havePrev = false;
      continue;
    }
    if (k == L.endCode) break;
    // Right after a clear only the single symbols are defined; after that
    // the encoder is one entry ahead: k may name the entry about to be made
    // here (the previous string and its own first byte), never one beyond it.
    if (havePrev ? k > last + 1 : k >= L.clearCode) Damaged();
    const int64_t here = base + wpos;
    uint8_t* const dest = window + wpos;
    if (k < L.clearCode) {
      // A single byte, the most common code in data that does not repeat.
      *dest = static_cast<uint8_t>(k);
      wpos += 1;
    } else {
      uint32_t src = k;
      int extra = -1;
      if (k > last) {
        src = prev;
        extra = prevHead;
      }
      const int32_t len = table[src].length;
      const int32_t total = len + (extra >= 0 ? 1 : 0);
      const int64_t from = start[src] - base;
      if (from >= 0) {
        // The earlier copy ends at or before dest; a block copy through a
        // register may read past its end but keeps only its own bytes.
        const uint8_t* s = window + from;
        if (len <= kShortCopy) {
          uint8_t block[kShortCopy];
          std::memcpy(block, s, kShortCopy);
          std::memcpy(dest, block, kShortCopy);
        } else {
          std::memcpy(dest, s, static_cast<size_t>(len));
        }
        if (extra >= 0) dest[len] = static_cast<uint8_t>(extra);
      } else {
        BuildString(table, dest, src, len, extra);
      }
      wpos += total;
    }
    start[k] = here;
    const uint8_t head = *dest;
    // The previous string plus this one's first byte becomes the next entry;
    // it stands in the output where the previous string does.
    if (havePrev) {
      ++last;
      table[last] = {static_cast<uint16_t>(prev), static_cast<uint16_t>(table[prev].length + 1), head};
      start[last] = prevStart;
      if (last == capacity - 1) {
        if (width == MaxBits) TableOverflow();
        ++width;
        capacity <<= 1;
        widened = true;
      }
    }
    havePrev = true;
    prev = k;
    prevHead = head;
    prevStart = here;
    if (wpos > quiet) {
      // Checked before anything of this code is handed over; the window has
      // room behind its end for the string written past the limit.
      if (base + wpos > MaxOutput) OverLimit();
      while (wpos - flushed >= kLZWPieceSize) {
        WriteProc(window + flushed, kLZWPieceSize);
        flushed += kLZWPieceSize;
      }
      if (wpos > kWindow) {
        // Keep the last kHistory bytes (what is not handed over yet is among them).
        const int64_t drop = wpos - kHistory;
        std::memmove(window, window + drop, static_cast<size_t>(kHistory));
        base += drop;
        wpos -= drop;
        flushed -= drop;
      }
      quiet = Quiet();
    }
  }
  if (wpos > flushed) WriteProc(window + flushed, static_cast<int32_t>(wpos - flushed));
}

}  // namespace zefa
