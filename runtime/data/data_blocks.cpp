// The shared block of the data communication as the data system reads and
// writes it: a command's request written into the main block, the reply's
// header with its overflow block (in another process's memory or, for a host
// served in process, the object's own), and the typed reads and writes of
// both, each checked against the block's end.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/named_objects.h"
#include "runtime/classes/extended_float.h"
#include "runtime/classes/translation.h"
#include "runtime/data/data_system.h"

namespace zefa {

namespace {

// The name of a host's overflow block N.
std::string OverflowName(int N) { return "ZEFABUFFERALT" + std::to_string(N); }

}  // namespace

// Expects the main block to be current. The used size is read only to step over it; the low byte
// of the next number selects the overflow block, and 0 stays in the main block. An overflow block
// that cannot be used sets ReplyDamaged and returns false; otherwise reading goes on at offset 8.
bool TZefaDataSystem::ReadReplyHeader(TZefaHostConnection* InProcess) {
  Position = 0;
  ReadInt32();
  const uint8_t n = static_cast<uint8_t>(ReadInt32() & 0xFF);
  AltNumber = n;
  if (n != 0 && InProcess) {
    // The object's own overflow block, in this process's memory.
    if (!InProcess->AltView || InProcess->BlockSize < 8) {
      ReplyDamaged = true;
      return false;
    }
    CurrentBlock = InProcess->AltView;
    CurrentSize = InProcess->BlockSize;
  } else if (n != 0) {
    AltMapping = platform::CreateNamedMapping(OverflowName(n), 0);
    AltBlock = static_cast<uint8_t*>(platform::MapView(AltMapping));
    // The limit for later reads is the mapping's real size, not a figure from the reply.
    const uint32_t size = platform::MappingSize(AltMapping);
    if (!AltBlock || size < 8 || size > INT32_MAX) {
      CloseAlt();
      ReplyDamaged = true;
      return false;
    }
    CurrentBlock = AltBlock;
    CurrentSize = static_cast<int32_t>(size);
  }
  Position = 8;
  return true;
}

// ---- Block access ----------------------------------------------------------------------

void TZefaDataSystem::CloseAlt() {
  // Cleared ahead of the early return, since the number can be set while no overflow block is
  // open.
  AltNumber = 0;
  // An in-process overflow block shows only in CurrentBlock, hence the three tests. Returning here
  // keeps Position, which SelectBlock needs to know how much request to carry over.
  if (CurrentBlock == MainBlock && !AltMapping && !AltBlock) return;
  platform::UnmapView(AltBlock);
  platform::CloseNamedObject(AltMapping);
  AltBlock = nullptr;
  AltMapping = nullptr;
  CurrentBlock = MainBlock;
  CurrentSize = kDataBlockSize;
  Position = 0;
}

void TZefaDataSystem::StartData() {
  CloseAlt();
  Position = 8;
}

// Connections with a host object in this process use LocalBlock, all others SharedBlock. With
// KeepRequest the bytes from 0 to Position are copied, header included, and writing can go on at
// the same Position.
void TZefaDataSystem::SelectBlock(TZefaDataConnection* Connection, bool KeepRequest) {
  uint8_t* want = Connection && Connection->Connection ? LocalBlock.data() : SharedBlock;
  if (MainBlock == want) return;
  CloseAlt();
  // A request already written (command 0) moves with the exchange.
  if (KeepRequest && Position > 0) std::memcpy(want, MainBlock, static_cast<size_t>(std::min(Position, kDataBlockSize)));
  MainBlock = CurrentBlock = want;
  CurrentSize = kDataBlockSize;
}

void TZefaDataSystem::StartData(TZefaDataConnection* Connection) {
  // SelectBlock returns early when the block is already the right one, so the old overflow block
  // is closed here.
  CloseAlt();
  SelectBlock(Connection, false);
  Position = 8;
}

// Raises even after repairing the main view, because the repair does not bring the reply back.
// Both views are tested before anything is changed.
void TZefaDataSystem::CheckBlock() {
  const bool mainCut = !platform::ViewIntact(MainBlock);
  const bool altCut = AltBlock && !platform::ViewIntact(AltBlock);
  if (!mainCut && !altCut) return;
  if (mainCut) platform::RepairView(MainBlock);
  ReplyDamaged = true;
  throw EDataReply(Trans("The shared data block was cut short by another process."));
}

// Subtracting avoids the overflow that Position + Count could have. With a size of 100 and
// Position at 90, 10 bytes pass and 11 raise. A negative length read from a block is refused here
// as well.
void TZefaDataSystem::Need(int32_t Count) {
  if (Count < 0 || Position < 0 || Count > CurrentSize - Position)
    throw EDataReply(Trans("The data connection answered with a damaged reply."));
}

int32_t TZefaDataSystem::ReadInt32() {
  int32_t v;
  ReadBytes(&v, 4);
  return v;
}

uint8_t TZefaDataSystem::ReadByte() {
  uint8_t v;
  ReadBytes(&v, 1);
  return v;
}

std::string TZefaDataSystem::ReadString() {
  const int32_t n = ReadInt32();
  // ReadSpan refuses a negative or oversized n before the string is built.
  const uint8_t* p = ReadSpan(n);
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

void TZefaDataSystem::ReadBytes(void* Target, int32_t Count) {
  const uint8_t* p = ReadSpan(Count);
  if (Count > 0) std::memcpy(Target, p, static_cast<size_t>(Count));
}

// Returns a pointer into the block itself, without a copy, so it must not be used after the block
// is closed.
const uint8_t* TZefaDataSystem::ReadSpan(int32_t Count) {
  Need(Count);
  const uint8_t* p = CurrentBlock + Position;
  Position += Count;
  return p;
}

void TZefaDataSystem::WriteInt32(int32_t Value) {
  Need(4);
  std::memcpy(CurrentBlock + Position, &Value, 4);
  Position += 4;
}

void TZefaDataSystem::WriteByte(uint8_t Value) {
  Need(1);
  CurrentBlock[Position++] = Value;
}

// Checks length and bytes together, so a string that does not fit leaves nothing half written.
// Unlike the host's writer this one cannot grow the block. Need(-1) raises the error for a size at
// which the sum with 4 would overflow.
void TZefaDataSystem::WriteString(const std::string& Value) {
  if (Value.size() > static_cast<size_t>(INT32_MAX - 4)) Need(-1);
  Need(4 + static_cast<int32_t>(Value.size()));
  WriteInt32(static_cast<int32_t>(Value.size()));
  std::memcpy(CurrentBlock + Position, Value.data(), Value.size());
  Position += static_cast<int32_t>(Value.size());
}

void TZefaDataSystem::WriteExtended(long double Value) {
  uint8_t bytes[kExtendedSize];
  LongDoubleToExtended(Value, bytes);
  Need(kExtendedSize);
  std::memcpy(CurrentBlock + Position, bytes, kExtendedSize);
  Position += kExtendedSize;
}

void TZefaDataSystem::WriteInt64(int64_t Value) {
  Need(8);
  std::memcpy(CurrentBlock + Position, &Value, 8);
  Position += 8;
}

void TZefaDataSystem::WriteDouble(double Value) {
  Need(8);
  std::memcpy(CurrentBlock + Position, &Value, 8);
  Position += 8;
}

}  // namespace zefa
