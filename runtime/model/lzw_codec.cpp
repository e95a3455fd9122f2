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

// Reads codes most significant bit first from a 1024-byte window that is
// topped up whenever fewer than 4 unread bytes remain.
class BitReader {
 public:
  explicit BitReader(const TLZWReadProc& Read) : read_(Read) {}

  // False when the input ends before a whole code.
  bool Get(int width, uint32_t& code) {
    if (count_ - pos_ < 4 && !eof_) Refill();
    if ((count_ - pos_) * 8 - bit_ < width) return false;
    uint32_t acc = static_cast<uint32_t>(buf_[pos_]) << 16;
    if (pos_ + 1 < count_) acc |= static_cast<uint32_t>(buf_[pos_ + 1]) << 8;
    if (pos_ + 2 < count_) acc |= buf_[pos_ + 2];
    code = (acc >> (24 - bit_ - width)) & ((1u << width) - 1);
    bit_ += width;
    pos_ += bit_ >> 3;
    bit_ &= 7;
    return true;
  }

  // True when the next `width` bits hold `code` and nothing but the final
  // byte's padding follows them.
  bool EndsWith(int width, uint32_t code) {
    if (count_ - pos_ < 4 && !eof_) Refill();
    const int32_t left = (count_ - pos_) * 8 - bit_;
    if (!eof_ || left < width || left - width >= 8) return false;
    uint32_t acc = static_cast<uint32_t>(buf_[pos_]) << 16;
    if (pos_ + 1 < count_) acc |= static_cast<uint32_t>(buf_[pos_ + 1]) << 8;
    if (pos_ + 2 < count_) acc |= buf_[pos_ + 2];
    return ((acc >> (24 - bit_ - width)) & ((1u << width) - 1)) == code;
  }

 private:
  void Refill() {
    const int32_t left = count_ - pos_;
    std::memmove(buf_, buf_ + pos_, static_cast<size_t>(left));
    count_ = left;
    pos_ = 0;
    while (count_ < 4 && !eof_) {
      const int32_t n = read_(buf_ + count_, kLZWPieceSize - count_);
      if (n <= 0)
        eof_ = true;
      else
        count_ += std::min(n, kLZWPieceSize - count_);
    }
  }

  const TLZWReadProc& read_;
  uint8_t buf_[kLZWPieceSize];
  int32_t count_ = 0;
  int32_t pos_ = 0;
  int bit_ = 0;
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
  std::vector<uint16_t> prefix(tableSize), length(tableSize);
  std::vector<uint8_t> suffix(tableSize), first(tableSize);
  for (uint32_t i = 0; i <= L.endCode; ++i) {
    suffix[i] = first[i] = static_cast<uint8_t>(i);
    length[i] = 1;
  }

  int width = 0;
  uint32_t capacity = 0, last = 0;
  auto reset = [&] {
    width = L.startWidth;
    capacity = 1u << width;
    last = L.endCode;
  };

  // A string is at most one byte longer than the entry it extends, so no
  // string exceeds the table size; it is built back to front here.
  std::vector<uint8_t> work(tableSize + 1);
  uint8_t out[kLZWPieceSize];
  int32_t outCount = 0;
  int64_t produced = 0;
  auto put = [&](const uint8_t* p, int32_t n) {
    produced += n;
    if (produced > MaxOutput)
      throw EZefaException(Trans("Decompressed data exceeds the size limit"));
    while (n > 0) {
      const int32_t take = std::min(n, kLZWPieceSize - outCount);
      std::memcpy(out + outCount, p, static_cast<size_t>(take));
      outCount += take;
      p += take;
      n -= take;
      if (outCount == kLZWPieceSize) {
        WriteProc(out, outCount);
        outCount = 0;
      }
    }
  };
  // Emits the string of code k, followed by `extra` when it is >= 0.
  auto putString = [&](uint32_t k, int extra) {
    size_t pos = length[k];
    const size_t total = pos + (extra >= 0 ? 1 : 0);
    if (extra >= 0) work[pos] = static_cast<uint8_t>(extra);
    for (uint32_t e = k; pos > 0; e = prefix[e]) work[--pos] = suffix[e];
    put(work.data(), static_cast<int32_t>(total));
  };

  BitReader in(ReadProc);
  reset();
  int64_t prev = -1;
  bool widened = false;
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
      prev = -1;
      continue;
    }
    if (k == L.endCode) break;
    if (prev < 0) {
      // Right after a clear only the single symbols are defined.
      if (k >= L.clearCode) Damaged();
      putString(k, -1);
      prev = k;
      continue;
    }
    // The encoder is one entry ahead: k may name the entry about to be made
    // here, never one beyond it.
    if (k > last + 1) Damaged();
    const auto p = static_cast<uint32_t>(prev);
    uint8_t head;
    if (k > last) {
      head = first[p];
      putString(p, head);
    } else {
      head = first[k];
      putString(k, -1);
    }
    ++last;
    prefix[last] = static_cast<uint16_t>(p);
    suffix[last] = head;
    first[last] = first[p];
    length[last] = static_cast<uint16_t>(length[p] + 1);
    if (last == capacity - 1) {
      if (width == MaxBits) throw EZefaException("Hash Table overflow.");
      ++width;
      capacity <<= 1;
      widened = true;
    }
    prev = k;
  }
  if (outCount > 0) WriteProc(out, outCount);
}

}  // namespace zefa
