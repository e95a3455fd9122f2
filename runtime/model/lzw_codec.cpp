#include "runtime/model/lzw_codec.h"

#include <algorithm>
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

// Reads codes most significant bit first. Input comes in 1024-byte pieces
// and is moved into a 64-bit accumulator a byte at a time, so a code is one
// shift and mask.
class BitReader {
 public:
  explicit BitReader(const TLZWReadProc& Read) : read_(Read) {}

  // False when the input ends before a whole code.
  bool Get(int width, uint32_t& code) {
    if (nbits_ < width && !Fill(width)) return false;
    nbits_ -= width;
    code = static_cast<uint32_t>(acc_ >> nbits_) & ((1u << width) - 1);
    return true;
  }

  // True when the next `width` bits hold `code` and nothing but the final
  // byte's padding follows them.
  bool EndsWith(int width, uint32_t code) {
    // Eight more bits than the code would prove that more than padding follows.
    Fill(width + 8);
    if (!Exhausted() || nbits_ < width || nbits_ - width >= 8) return false;
    return (static_cast<uint32_t>(acc_ >> (nbits_ - width)) & ((1u << width) - 1)) == code;
  }

 private:
  bool Exhausted() const { return eof_ && pos_ == count_; }

  // Tops the accumulator up to at least `want` bits (at most 56 asked for);
  // false when the input ends first.
  bool Fill(int want) {
    for (;;) {
      while (pos_ < count_ && nbits_ <= 56) {
        acc_ = (acc_ << 8) | buf_[pos_++];
        nbits_ += 8;
      }
      if (nbits_ >= want) return true;
      if (eof_) return false;
      const int32_t n = read_(buf_, kLZWPieceSize);
      pos_ = 0;
      if (n <= 0) {
        count_ = 0;
        eof_ = true;
      } else {
        count_ = std::min(n, kLZWPieceSize);
      }
    }
  }

  const TLZWReadProc& read_;
  uint8_t buf_[kLZWPieceSize];
  int32_t count_ = 0;
  int32_t pos_ = 0;
  uint64_t acc_ = 0;
  int nbits_ = 0;
  bool eof_ = false;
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

void Decompress(int SymbolBits, int MaxBits, const TLZWReadProc& ReadProc, const TLZWWriteProc& WriteProc,
                int64_t MaxOutput) {
  const Layout L = CheckedLayout(SymbolBits, MaxBits);
  const size_t tableSize = size_t{1} << MaxBits;
  // One entry per code: the code it extends, its last byte and its length.
  // A string's first byte is the first one written out, so it needs no entry.
  struct Entry {
    uint16_t prefix;
    uint16_t length;
    uint8_t suffix;
  };
  std::vector<Entry> table(tableSize);
  for (uint32_t i = 0; i <= L.endCode; ++i) table[i] = {0, 1, static_cast<uint8_t>(i)};

  int width = 0;
  uint32_t capacity = 0, last = 0;
  auto reset = [&] {
    width = L.startWidth;
    capacity = 1u << width;
    last = L.endCode;
  };

  uint8_t out[kLZWPieceSize];
  int32_t outCount = 0;
  int64_t produced = 0;
  // Writes the string of code k, followed by `extra` when it is >= 0, back to
  // front from dest; answers its first byte.
  auto build = [&](uint8_t* dest, uint32_t k, int32_t len, int extra) {
    if (extra >= 0) dest[len] = static_cast<uint8_t>(extra);
    for (int32_t pos = len; pos > 0; k = table[k].prefix) dest[--pos] = table[k].suffix;
    return dest[0];
  };
  // A string longer than what the piece has left: a string is at most one
  // byte longer than the entry it extends, so none exceeds the table size.
  std::vector<uint8_t> work;
  auto putLong = [&](uint32_t k, int32_t len, int extra) {
    const int32_t total = len + (extra >= 0 ? 1 : 0);
    work.resize(tableSize + 1);
    const uint8_t head = build(work.data(), k, len, extra);
    for (int32_t done = 0; done < total;) {
      const int32_t take = std::min(total - done, kLZWPieceSize - outCount);
      std::memcpy(out + outCount, work.data() + done, static_cast<size_t>(take));
      outCount += take;
      done += take;
      if (outCount == kLZWPieceSize) {
        WriteProc(out, outCount);
        outCount = 0;
      }
    }
    return head;
  };

  BitReader in(ReadProc);
  reset();
  bool havePrev = false, widened = false;
  uint32_t prev = 0;
  uint8_t prevHead = 0;
  // After code k went out (its string starting with head): the previous
  // string plus that byte becomes the next entry.
  auto Follow = [&](uint32_t k, uint8_t head) {
    if (havePrev) {
      ++last;
      table[last] = {static_cast<uint16_t>(prev), static_cast<uint16_t>(table[prev].length + 1), head};
      if (last == capacity - 1) {
        if (width == MaxBits) throw EZefaException("Hash Table overflow.");
        ++width;
        capacity <<= 1;
        widened = true;
      }
    }
    havePrev = true;
    prev = k;
    prevHead = head;
  };
  for (;;) {
    // When the last entry made fills the width, the encoder has not widened
    // yet and writes its end code at the old width (files have always had
    // this). No valid code at the new width starts with those bits, so the
    // end code there, followed only by padding, ends the data.
    if (widened && in.EndsWith(width - 1, L.endCode)) break;
    widened = false;
    uint32_t k;
    if (!in.Get(width, k)) Damaged();  // no end code
    if (k == L.clearCode) {
      reset();
      havePrev = false;
      continue;
    }
    if (k == L.endCode) break;
    // Right after a clear only the single symbols are defined; after that
    // the encoder is one entry ahead: k may name the entry about to be made
    // here (the previous string and its own first byte), never one beyond it.
    if (havePrev ? k > last + 1 : k >= L.clearCode) Damaged();
    uint8_t head;
    if (k < L.clearCode && outCount < kLZWPieceSize) {
      // A single byte, the most common code in data that does not repeat.
      if (++produced > MaxOutput) throw EZefaException(Trans("Decompressed data exceeds the size limit"));
      head = static_cast<uint8_t>(k);
      out[outCount++] = head;
      if (outCount == kLZWPieceSize) {
        WriteProc(out, outCount);
        outCount = 0;
      }
      Follow(k, head);
      continue;
    }
    uint32_t src = k;
    int extra = -1;
    if (k > last) {
      src = prev;
      extra = prevHead;
    }
    const int32_t len = table[src].length;
    const int32_t total = len + (extra >= 0 ? 1 : 0);
    produced += total;
    if (produced > MaxOutput) throw EZefaException(Trans("Decompressed data exceeds the size limit"));
    if (total <= kLZWPieceSize - outCount) {
      head = build(out + outCount, src, len, extra);
      outCount += total;
      if (outCount == kLZWPieceSize) {
        WriteProc(out, outCount);
        outCount = 0;
      }
    } else {
      head = putLong(src, len, extra);
    }
    Follow(k, head);
  }
  if (outCount > 0) WriteProc(out, outCount);
}

}  // namespace zefa
