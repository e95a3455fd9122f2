/*
 * Reads and writes values and nested, optionally compressed blocks over a stack of streams whose
 * top is the current one. Opening a block for writing pushes a memory stream that gathers the
 * content; finishing it packs that content into the stream beneath, behind a method byte and a
 * length. Opening one for reading copies the payload out, unpacks it if need be and pushes the
 * result, so the same read methods serve inside and outside a block. Blocks must be finished
 * innermost first.
 */
#include "runtime/model/stream_helper.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/utf8.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/model/lzw_codec.h"
#include "runtime/model/zefa_errors.h"

namespace zefa {

namespace {

// Twenty-nine bits: the four-byte form gives three of its 32 bits to the length prefix.
constexpr int64_t kMaxIndex = 0x1FFFFFFF;

[[noreturn]] void UnknownMethod(uint8_t Method) {
  throw EZefaException(Format(Trans("Unknown compression method %s"), {std::to_string(Method)}));
}

[[noreturn]] void BlockTooLarge() { throw EZefaException(Trans("Block data exceeds the size limit")); }

// Destination of an unpacked block: refuses to grow past its limit, so a
// small block cannot unpack into unbounded memory. It grows in pieces of a
// fixed size rather than by reallocating one buffer, so the memory it holds
// never goes beyond what it has been given (a doubling buffer holds the old
// and the new buffer at once, half again over the limit).
class TLimitedMemoryStream : public TStream {
 public:
  static constexpr int64_t kPiece = int64_t{64} << 10;

  explicit TLimitedMemoryStream(int64_t Limit) : limit_(Limit) {}

  // Gives what is left when Count asks for more, and 0 when the position lies at or past the end.
  int64_t Read(void* Buffer, int64_t Count) override {
    const int64_t n = std::min(Count, size_ - pos_);
    if (n <= 0) return 0;
    Copy(pos_, n, [&](uint8_t* piece, int64_t done, int64_t len) {
      std::memcpy(static_cast<uint8_t*>(Buffer) + done, piece, static_cast<size_t>(len));
    });
    pos_ += n;
    return n;
  }

  int64_t Write(const void* Buffer, int64_t Count) override {
    if (Count <= 0) return 0;
    // Tested before anything grows or is copied, so a refused write leaves size, content and
    // position as they were.
    if (pos_ + Count > limit_) BlockTooLarge();
    // Only a gap between the end and the position is cleared: the rest is
    // written now.
    if (pos_ + Count > size_) Grow(pos_ + Count, std::max(size_, pos_));
    Copy(pos_, Count, [&](uint8_t* piece, int64_t done, int64_t len) {
      std::memcpy(piece, static_cast<const uint8_t*>(Buffer) + done, static_cast<size_t>(len));
    });
    pos_ += Count;
    return Count;
  }

  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    switch (Origin) {
      case soBeginning: pos_ = Offset; break;
      case soCurrent: pos_ += Offset; break;
      case soEnd: pos_ = size_ + Offset; break;
    }
    // Only the low side is clamped: the position may stand past the end, and a later write there
    // zeroes the gap first.
    pos_ = std::max<int64_t>(pos_, 0);
    return pos_;
  }

  void SetSize(int64_t NewSize) override {
    NewSize = std::max<int64_t>(NewSize, 0);
    // No write follows here, so all that growth uncovers is cleared.
    Grow(NewSize, NewSize);
    pos_ = std::min(pos_, size_);
  }

  int64_t Size() override { return size_; }

 private:
  // Calls Fn(piece, bytes done so far, length) for each piece that the
  // range [At, At + Count) crosses.
  template <class F>
  void Copy(int64_t At, int64_t Count, F Fn) {
    // The pieces must already exist. With At 65530 and Count 10, the first pass covers the last 6
    // bytes of piece 0 and the second the first 4 bytes of piece 1.
    for (int64_t done = 0; done < Count;) {
      const int64_t p = At + done, offset = p % kPiece;
      const int64_t len = std::min(Count - done, kPiece - offset);
      Fn(pieces_[static_cast<size_t>(p / kPiece)].get() + offset, done, len);
      done += len;
    }
  }

  // Sets the size. What growth uncovers reads as zeros; the bytes from
  // ZeroTo on are the caller's to write. Pieces are not cleared when made
  // (nor bytes past the size when it shrinks): only the pages written are
  // touched, as an unpacked block usually fills a small part of its piece.
  void Grow(int64_t NewSize, int64_t ZeroTo) {
    if (NewSize > limit_) BlockTooLarge();
    const auto pieces = static_cast<size_t>((NewSize + kPiece - 1) / kPiece);
    if (NewSize < size_) pieces_.resize(pieces);
    while (pieces_.size() < pieces) pieces_.emplace_back(new uint8_t[static_cast<size_t>(kPiece)]);
    // With size 10 and position 50, a write of 20 bytes arrives as NewSize 70 and ZeroTo 50: bytes
    // 10 to 49 are cleared, 50 to 69 are left to the write.
    if (ZeroTo > size_)
      Copy(size_, ZeroTo - size_, [](uint8_t* piece, int64_t, int64_t len) {
        std::memset(piece, 0, static_cast<size_t>(len));
      });
    size_ = NewSize;
  }

  std::vector<std::unique_ptr<uint8_t[]>> pieces_;
  int64_t limit_;
  int64_t size_ = 0;
  int64_t pos_ = 0;
};

// The function returned holds the stream by reference and must not outlive it; the same goes for
// WriterOf.
TLZWReadProc ReaderOf(TStream& Source) {
  return [&Source](uint8_t* Buffer, int32_t Count) { return static_cast<int32_t>(Source.Read(Buffer, Count)); };
}

TLZWWriteProc WriterOf(TStream& Dest) {
  return [&Dest](const uint8_t* Buffer, int32_t Count) { Dest.WriteBuffer(Buffer, Count); };
}

void CopyRest(TStream& Source, TStream& Dest) {
  const int64_t n = Source.Size() - Source.Position();
  if (n > 0) Dest.CopyFrom(Source, n);
}

}  // namespace

void CompressStream(uint8_t Method, TStream& Source, TStream& Dest) {
  switch (Method) {
    case 0: CopyRest(Source, Dest); break;
    case 2: Compress(8, 13, ReaderOf(Source), WriterOf(Dest)); break;
    default: UnknownMethod(Method);
  }
}

void UncompressStream(uint8_t Method, TStream& Source, TStream& Dest) {
  switch (Method) {
    case 0: CopyRest(Source, Dest); break;
    case 2: Decompress(8, 13, ReaderOf(Source), WriterOf(Dest)); break;
    default: UnknownMethod(Method);
  }
}

// A replacement must still write method 0 as a plain copy, because StartReadBlock takes such a
// payload as it is without calling UncompressStreamProc.
TCompressStreamProc CompressStreamProc = CompressStream;
TCompressStreamProc UncompressStreamProc = UncompressStream;

TStreamHelper::TStreamHelper(TStream* Stream) { stack_.push_back({Stream, false}); }

TStreamHelper::~TStreamHelper() {
  // Stops at the bottom entry, which belongs to the caller. Streams from PushStream are only
  // dropped; blocks left open, as after an exception, are freed.
  while (stack_.size() > 1) {
    const Entry e = stack_.back();
    stack_.pop_back();
    if (e.owned) e.stream->free();
  }
}

void TStreamHelper::PushStream(TStream* AStream) { stack_.push_back({AStream, false}); }

TStream* TStreamHelper::PopStream() {
  if (stack_.size() <= 1) return nullptr;
  TStream* s = stack_.back().stream;
  stack_.pop_back();
  return s;
}

// Keeps finish calls paired with starts: a stream added by PushStream, or the bottom one, raises
// here instead of being freed as a block.
TStream* TStreamHelper::PopOwnedBlock() {
  if (stack_.size() <= 1 || !stack_.back().owned) throw EZefaException("No block is open");
  return PopStream();
}

// Only the number is kept, not the stream it came from, so RestorePos must be called with the same
// stream on top.
void TStreamHelper::MarkPos() { lastPosition_ = Stream()->Position(); }

void TStreamHelper::RestorePos() {
  if (lastPosition_ >= 0) Stream()->SetPosition(lastPosition_);
}

bool TStreamHelper::AtEnd() { return Stream()->Position() >= Stream()->Size(); }

int64_t TStreamHelper::Remaining() { return std::max<int64_t>(0, Stream()->Size() - Stream()->Position()); }

int64_t TStreamHelper::HeldBlockBytes() const {
  int64_t n = 0;
  for (const Entry& e : stack_)
    if (e.owned) n += e.stream->Size();
  return n;
}

void TStreamHelper::WriteByte(uint8_t Value) { Stream()->WriteBuffer(&Value, 1); }

uint8_t TStreamHelper::ReadByte() {
  uint8_t b;
  Stream()->ReadBuffer(&b, 1);
  return b;
}

void TStreamHelper::WriteBuf(const void* Buffer, int64_t Count) { Stream()->WriteBuffer(Buffer, Count); }

void TStreamHelper::ReadBuf(void* Buffer, int64_t Count) { Stream()->ReadBuffer(Buffer, Count); }

void TStreamHelper::WriteIndex(int64_t Value) {
  if (Value < 0 || Value > kMaxIndex)
    throw EWriteError(Format(Trans("Index value %s out of range"), {std::to_string(Value)}));
  const auto v = static_cast<uint32_t>(Value);
  uint8_t b[4];
  int n;
  if (v < 0x80) {
    b[0] = static_cast<uint8_t>(v);
    n = 1;
  } else if (v < 0x4000) {
    // 300 is 0x012C and becomes 0x81 0x2C; ReadIndex masks the first byte to 1 and rebuilds 1 *
    // 256 + 44.
    b[0] = static_cast<uint8_t>(0x80 | (v >> 8));
    b[1] = static_cast<uint8_t>(v);
    n = 2;
  } else if (v < 0x200000) {
    b[0] = static_cast<uint8_t>(0xC0 | (v >> 16));
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v);
    n = 3;
  } else {
    b[0] = static_cast<uint8_t>(0xE0 | (v >> 24));
    b[1] = static_cast<uint8_t>(v >> 16);
    b[2] = static_cast<uint8_t>(v >> 8);
    b[3] = static_cast<uint8_t>(v);
    n = 4;
  }
  WriteBuf(b, n);
}

int32_t TStreamHelper::ReadIndex() {
  const uint8_t b0 = ReadByte();
  int more;
  uint32_t v;
  if (b0 < 0x80) return b0;
  if (b0 < 0xC0) {
    more = 1;
    v = b0 & 0x3F;
  } else if (b0 < 0xE0) {
    more = 2;
    v = b0 & 0x1F;
  } else {
    more = 3;
    // Five bits remain beside the 111 prefix, so the result stays within 0x1FFFFFFF and cannot
    // turn negative as int32.
    v = b0 & 0x1F;
  }
  uint8_t b[3];
  ReadBuf(b, more);
  for (int i = 0; i < more; ++i) v = (v << 8) | b[i];
  return static_cast<int32_t>(v);
}

void TStreamHelper::WriteString(const std::string& Value) {
  WriteIndex(static_cast<int64_t>(Value.size()));
  WriteBuf(Value.data(), static_cast<int64_t>(Value.size()));
}

std::string TStreamHelper::ReadString() {
  const int32_t n = ReadIndex();
  // Checked before the string is allocated, so a false length cannot claim memory the stream has
  // no data for.
  if (n > Remaining()) throw EReadError("Stream read error");
  std::string raw(static_cast<size_t>(n), '\0');
  ReadBuf(raw.data(), n);
  // TextFromFile's rule, without copying the (usual) valid text once more.
  if (IsValidUtf8Text(raw)) return raw;
  return Cp1252ToUtf8(raw);
}

int64_t TStreamHelper::ReserveSize() {
  const int64_t at = Stream()->Position();
  const uint8_t zero[4] = {0, 0, 0, 0};
  WriteBuf(zero, 4);
  return at;
}

void TStreamHelper::PatchSize(int64_t Position) {
  TStream& s = *Stream();
  const int64_t end = s.Position();
  // With Position 10 and 100 bytes written after the reserved four, end is 114 and n is 100. A
  // negative n means the stream stands before the end of the reserved bytes.
  const int64_t n = end - Position - 4;
  if (Position < 0 || n < 0 || n > INT32_MAX) throw EWriteError("Stream write error");
  const auto v = static_cast<uint32_t>(n);
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  s.SetPosition(Position);
  s.WriteBuffer(b, 4);
  s.SetPosition(end);
}

void TStreamHelper::StartWriteBlock() { stack_.push_back({Create<TMemoryStream>(), true}); }

void TStreamHelper::FinishWriteBlock() {
  // Popped first, so that the writes below go to the enclosing stream; the owner frees the block
  // if packing raises.
  TOwned<TStream> block(PopOwnedBlock());
  WriteByte(CompressMethod);
  // The packed length is known only after compression, so its place is held now and filled in
  // last.
  const int64_t at = ReserveSize();
  // The procedure packs from the current position, which after writing is normally the end.
  block->SetPosition(0);
  CompressStreamProc(CompressMethod, *block, *Stream());
  block.reset();
  PatchSize(at);
}

void TStreamHelper::StartReadBlock() {
  int depth = 0;
  // Counts only block streams, not those from PushStream; with 32 open, the next is refused.
  for (const Entry& e : stack_) depth += e.owned ? 1 : 0;
  if (depth >= kMaxBlockDepth) throw EZefaException(Trans("Blocks are nested too deeply"));
  const uint8_t method = ReadByte();
  uint8_t b[4];
  ReadBuf(b, 4);
  const auto length = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  if (length < 0 || length > Remaining()) throw EReadError("Stream read error");
  // Enclosing blocks stay in memory while an inner one is read, so they share one allowance: with
  // a limit of 1024 MiB and 600 MiB held, the new block may have 424 MiB.
  const int64_t budget = MaxBlockBytes - HeldBlockBytes();
  if (length > budget) BlockTooLarge();

  TOwned<TMemoryStream> copy(Create<TMemoryStream>());
  copy->SetSize(length);
  // This moves the enclosing stream past the whole payload, so reading resumes behind the block
  // however much of its content is used.
  ReadBuf(copy->Memory(), length);
  copy->SetPosition(0);
  if (method == 0) {
    stack_.push_back({copy.release(), true});
    return;
  }
  // The packed length says nothing about the unpacked size, so the budget is enforced again on
  // each write while unpacking.
  TOwned<TStream> unpacked(Create<TLimitedMemoryStream>(budget));
  UncompressStreamProc(method, *copy, *unpacked);
  copy.reset();
  unpacked->SetPosition(0);
  stack_.push_back({unpacked.release(), true});
}

// Content not yet read is discarded with the stream.
void TStreamHelper::FinishReadBlock() { PopOwnedBlock()->free(); }

}  // namespace zefa
