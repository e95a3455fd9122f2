// The stream helper through which every binary format of the object model is
// written and read, and the replaceable block compression procedures.
//
// Primitives, all on the current stream:
//   index   1-4 bytes big-endian; the first byte's top bits give the length:
//           0xxxxxxx, 10xxxxxx +1, 110xxxxx +2, 111xxxxx +3 (0..0x1FFFFFFF),
//           always written in the shortest form;
//   string  index of the length in bytes, then the bytes;
//   block   method byte (0 stored, 2 LZW), int32 little-endian payload length,
//           payload; a block's content may hold blocks of its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/classes/object.h"
#include "runtime/classes/streams.h"

namespace zefa {

// (Method, Source from its position, Dest): packs or unpacks a block payload.
using TCompressStreamProc = void (*)(uint8_t Method, TStream& Source, TStream& Dest);

// Method 0 copies, method 2 runs the LZW codec with 8-bit symbols and 13-bit
// codes; any other method raises EZefaException "Unknown compression method %s"
// (translated; the method in decimal).
void CompressStream(uint8_t Method, TStream& Source, TStream& Dest);
void UncompressStream(uint8_t Method, TStream& Source, TStream& Dest);

// Every block goes through these; a host (the designer) may install its own.
extern TCompressStreamProc CompressStreamProc;
extern TCompressStreamProc UncompressStreamProc;

class TStreamHelper : public TObject {
 public:
  // Read blocks nest at most this deep.
  static constexpr int kMaxBlockDepth = 32;

  // Stream becomes the bottom of the stack and stays the caller's.
  explicit TStreamHelper(TStream* Stream);
  // Frees the block streams still on the stack.
  ~TStreamHelper() override;

  // Method written by FinishWriteBlock.
  uint8_t CompressMethod = 2;
  // Most bytes the block streams on the stack may hold together while
  // reading; a block that would pass it raises EZefaException.
  int64_t MaxBlockBytes = int64_t{1} << 30;

  TStream* Stream() const { return stack_.back().stream; }
  void PushStream(TStream* AStream);
  // Removes the top stream and answers it; the bottom stream is never
  // removed (null). A block stream removed this way becomes the caller's.
  TStream* PopStream();

  void MarkPos();
  // Back to the marked position; nothing when no position was marked.
  void RestorePos();
  bool AtEnd();

  void WriteByte(uint8_t Value);
  uint8_t ReadByte();
  void WriteBuf(const void* Buffer, int64_t Count);
  // Exactly Count bytes, else EReadError.
  void ReadBuf(void* Buffer, int64_t Count);
  // Refuses (EWriteError) values outside 0..0x1FFFFFFF.
  void WriteIndex(int64_t Value);
  int32_t ReadIndex();
  void WriteString(const std::string& Value);
  // Text that is not valid UTF-8 is taken as Windows-1252.
  std::string ReadString();

  // Writes four zero bytes and answers where they start.
  int64_t ReserveSize();
  // Stores there, as int32 little-endian, the count of bytes written after
  // the four reserved ones, and returns to the end.
  void PatchSize(int64_t Position);

  void StartWriteBlock();
  void FinishWriteBlock();
  // Raises EReadError when the stored length is negative or passes the end
  // of the stream, before anything is allocated.
  void StartReadBlock();
  void FinishReadBlock();

 private:
  struct Entry {
    TStream* stream;
    bool owned;  // a block stream made here
  };
  int64_t Remaining();
  int64_t HeldBlockBytes() const;
  TStream* PopOwnedBlock();

  std::vector<Entry> stack_;
  int64_t lastPosition_ = -1;
  int readDepth_ = 0;
};

}  // namespace zefa
