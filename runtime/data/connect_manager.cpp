/*
 * Answers the commands of a data connection client out of a memory block. ServeCommand rewinds the
 * object, reads the command number at offset 8 and picks a Serve routine, which calls the host's
 * event or virtual method and writes the reply over the request. Parameters must therefore be read
 * before the first write. Position is the one cursor for reading and writing; Room moves a reply
 * that outgrows its block into a larger overflow block, and FinishReply puts the used size and
 * overflow number into the header. Columns have to be described before a row is served.
 */
#include "runtime/data/connect_manager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "runtime/classes/extended_float.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaHostConnection, TComponent, "connect_manager")

TDataConnectManager* DataConnectManager = nullptr;

// ReadFilterTriple uses this as the upper limit on the value bytes it stores for a column.
int32_t FilterValueSize(TPKDataType Type) {
  switch (Type) {
    case dtInteger: return 4;
    case dtBoolean: return 1;
    case dtFloat: return kExtendedSize;
    case dtCurrency: case dtBCD: case dtDate: case dtTime: case dtDateTime: case dtInt64: return 8;
    default: return 0;
  }
}

TZefaHostConnection* TDataConnectManager::FindConnection(const std::string& Name) const {
  for (TZefaHostConnection* c : ConnectList)
    if (SameText(c->Name(), Name)) return c;
  return nullptr;
}

// ---- Host connection object ----------------------------------------------------------------

TZefaHostConnection::TZefaHostConnection(TComponent* AOwner) : TComponent(AOwner) {
  MainMapping = platform::CreateNamedMapping("ZEFABUFFER", kDataBlockSize);
  MainView = static_cast<uint8_t*>(platform::MapView(MainMapping));
  // The destructor does not run for a constructor that throws, so the mapping is closed here.
  if (!MainView) {
    platform::CloseNamedObject(MainMapping);
    MainMapping = nullptr;
    throw EPrintwick(Trans("Unable to open the ZEFA Data Communication System buffer."));
  }
  BlockStart = MainView;
  // The first connection creates the list; beforeDestruction takes out its own entry and leaves
  // the list in place.
  if (!DataConnectManager) DataConnectManager = new TDataConnectManager;
  DataConnectManager->ConnectList.push_back(this);
}

// Leaves the list first, so that FindConnection no longer returns an object whose views are being
// unmapped.
void TZefaHostConnection::beforeDestruction() {
  if (DataConnectManager) std::erase(DataConnectManager->ConnectList, this);
  CloseAlt(true);
  platform::UnmapView(MainView);
  platform::CloseNamedObject(MainMapping);
  MainView = BlockStart = nullptr;
  TComponent::beforeDestruction();
}

// The counter starts at 0 and the result at 1, running up to 255 and then back to 1. Zero stays
// free to mean that there is no overflow block. The atomic counter gives connections on different
// threads different numbers.
uint8_t TZefaHostConnection::NextOverflowNumber() {
  static std::atomic<unsigned> next{0};
  return static_cast<uint8_t>(next++ % kMaxOverflowNumber + 1);
}

// Drops the overflow block but leaves BlockStart alone, which may still point into it: the caller
// has to set BlockStart before the next access. Remove also takes away the segment's name, and has
// no effect on a private block.
void TZefaHostConnection::CloseAlt(bool Remove) {
  // A private block is vector memory with no mapping behind it, so it must not reach UnmapView.
  if (!privateAlt_.empty()) {
    privateAlt_.clear();
    privateAlt_.shrink_to_fit();
    AltView = nullptr;
    AltNumber = 0;
    return;
  }
  if (AltView) platform::UnmapView(AltView);
  platform::CloseNamedObject(AltMapping);
  if (Remove && AltNumber != 0) platform::RemoveNamedMapping("ZEFABUFFERALT" + std::to_string(AltNumber));
  AltView = nullptr;
  AltMapping = nullptr;
  AltNumber = 0;
}

void TZefaHostConnection::Rewind() {
  CloseAlt(true);
  BlockStart = MainView;
  // Room may have left an overflow block's size here; kept, it would let writes run past the main
  // block.
  BlockSize = kDataBlockSize;
  Position = 8;
}

// Position must stand at the end of the reply, because it is stored as the used size. That size
// counts the 8 header bytes: an EOF reply with its single flag byte gives 9.
void TZefaHostConnection::FinishReply() {
  const int32_t used = Position;
  const int32_t n = AltNumber;
  std::memcpy(BlockStart, &used, 4);
  std::memcpy(BlockStart + 4, &n, 4);
  if (BlockStart != MainView) {
    // The client looks for the overflow number in the main block.
    std::memcpy(MainView, &used, 4);
    std::memcpy(MainView + 4, &n, 4);
  }
}

// A used size and overflow number of 0 tell the client that there is nothing to read. An overflow
// block, if there is one, stays until the next Rewind.
void TZefaHostConnection::EmptyReply() {
  std::memset(BlockStart, 0, 8);
  if (BlockStart != MainView) std::memset(MainView, 0, 8);
}

// An OnEOF handler that leaves its argument alone reports more rows, whereas the default DoEOF
// reports the end.
bool TZefaHostConnection::IsEof() {
  bool eof = false;
  if (OnEOF) OnEOF(this, eof);
  else eof = DoEOF();
  return eof;
}

// With a local filter RowMatches belongs to the row last written by ServeGetRow, so the row has to
// be written before this is asked. A row the filter rejected is not offered to the validation
// handler.
bool TZefaHostConnection::IsValidRow() {
  bool v = LocalFilter ? RowMatches : true;
  if (v) {
    if (OnValidateRow) OnValidateRow(this, v);
    else v = DoValidateRow();
  }
  return v;
}

// Makes Count bytes fit at Position, moving the reply if needed. The size doubles until 4096 bytes
// are left beyond the need: from a block of 65536 at Position 60000, a Count of 70000 needs
// 130000, so 131072 is too small and 262144 is taken.
void TZefaHostConnection::Room(int32_t Count) {
  if (Count < 0) throw EDataReply(Trans("A value is too large for the data connection."));
  if (Count <= BlockSize - Position) return;
  // Added in 64 bits, so that a large Count cannot wrap the sum.
  const int64_t need = int64_t{Position} + Count;
  if (need > INT32_MAX / 2) throw EDataReply(Trans("A value is too large for the data connection."));
  int64_t size = int64_t{BlockSize} * 2;
  while (size < need + 4096) size *= 2;
  if (private_) {
    std::vector<uint8_t> block(static_cast<size_t>(size));
    // Copied before CloseAlt, since the source may be the overflow block that is about to go. The
    // swap follows CloseAlt, which would otherwise clear the new block.
    std::memcpy(block.data(), BlockStart, static_cast<size_t>(Position));
    CloseAlt(true);
    privateAlt_.swap(block);
    AltView = privateAlt_.data();
    // Any number but 0 would do: a client in this process reads through AltView and not by name.
    AltNumber = 1;
    BlockStart = AltView;
    BlockSize = static_cast<int32_t>(size);
    return;
  }
  const uint8_t number = NextOverflowNumber();
  const std::string name = "ZEFABUFFERALT" + std::to_string(number);
  // A block of this number left by a host that died is replaced, not reused.
  platform::RemoveNamedMapping(name);
  platform::NamedHandle mapping = platform::CreateNamedMapping(name, static_cast<uint32_t>(size));
  auto* view = static_cast<uint8_t*>(platform::MapView(mapping));
  // No member has changed yet, so on failure the reply written so far stays where it was.
  if (!view) {
    platform::CloseNamedObject(mapping);
    platform::RemoveNamedMapping(name);
    throw EDataReply(Trans("No overflow block could be made for the data connection's reply."));
  }
  std::memcpy(view, BlockStart, static_cast<size_t>(Position));
  CloseAlt(true);  // an overflow block that overflowed in turn
  AltMapping = mapping;
  AltView = view;
  AltNumber = number;
  BlockStart = view;
  BlockSize = static_cast<int32_t>(size);
}

// Room can move the block, so the target address is worked out after it. For the same reason a
// pointer from At does not outlive a write.
void TZefaHostConnection::WriteBytes(const void* Data, int32_t Count) {
  Room(Count);
  if (Count > 0) std::memcpy(BlockStart + Position, Data, static_cast<size_t>(Count));
  Position += Count;
}

void TZefaHostConnection::WriteInt32(int32_t Value) { WriteBytes(&Value, 4); }
void TZefaHostConnection::WriteByte(uint8_t Value) { WriteBytes(&Value, 1); }
void TZefaHostConnection::WriteInt64(int64_t Value) { WriteBytes(&Value, 8); }
void TZefaHostConnection::WriteDouble(double Value) { WriteBytes(&Value, 8); }

// Stores a 4-byte length and then the bytes, so "abc" takes 7. Reserving both at once moves the
// block at most once. The size is tested before it is cast, and Room(-1) serves to raise the
// error.
void TZefaHostConnection::WriteString(const std::string& Value) {
  if (Value.size() > static_cast<size_t>(INT32_MAX / 4)) Room(-1);
  Room(4 + static_cast<int32_t>(Value.size()));
  WriteInt32(static_cast<int32_t>(Value.size()));
  WriteBytes(Value.data(), static_cast<int32_t>(Value.size()));
}

void TZefaHostConnection::WriteExtended(long double Value) {
  uint8_t bytes[kExtendedSize];
  LongDoubleToExtended(Value, bytes);
  WriteBytes(bytes, kExtendedSize);
}

// Leaves Position alone. The offset stays good after a move to an overflow block, because Room
// copies from offset 0. At Position 20 the last offset accepted is 16.
void TZefaHostConnection::PatchInt32(int32_t Offset, int32_t Value) {
  if (Offset < 0 || Offset > Position - 4) throw EDataReply(Trans("A value is too large for the data connection."));
  std::memcpy(BlockStart + Offset, &Value, 4);
}

// The limit is the end of the block, not the length of the request. A refused read leaves Position
// unchanged.
void TZefaHostConnection::ReadBytes(void* Target, int32_t Count) {
  if (Count < 0 || Count > BlockSize - Position)
    throw EDataReply(Trans("The data connection received a damaged request."));
  if (Count > 0) std::memcpy(Target, BlockStart + Position, static_cast<size_t>(Count));
  Position += Count;
}

int32_t TZefaHostConnection::ReadInt32() {
  int32_t v;
  ReadBytes(&v, 4);
  return v;
}

uint8_t TZefaHostConnection::ReadByte() {
  uint8_t v;
  ReadBytes(&v, 1);
  return v;
}

std::string TZefaHostConnection::ReadString() {
  const int32_t n = ReadInt32();
  // The length comes from the client, so it is checked before a string of that size is built.
  if (n < 0 || n > BlockSize - Position) throw EDataReply(Trans("The data connection received a damaged request."));
  std::string s(reinterpret_cast<const char*>(BlockStart + Position), static_cast<size_t>(n));
  Position += n;
  return s;
}

// Reads name, operator, text, type and value. True means that a triple was consumed, even if it
// matched no column; an empty name ends the list.
bool TZefaHostConnection::ReadFilterTriple() {
  const std::string name = ReadString();
  if (name.empty()) return false;
  ReadString();  // the operator: always "="
  const std::string text = ReadString();
  // Keeps the low seven bits of the type, so 0x83 counts as 3.
  const int32_t type = ReadInt32() & 0xFF & ~0x80;
  uint8_t value[kExtendedSize] = {};
  int32_t size = 0;
  switch (type) {
    case 1: size = 4; break;
    case 2: size = 1; break;
    case 3: size = kExtendedSize; break;
    case 4: case 5: case 6: case 7: case 8: size = 8; break;
    default: break;
  }
  // Consumed before the column is looked up, so that the next triple starts at the right place
  // even when this one is ignored.
  ReadBytes(value, size);
  for (TZefaFieldDescriptor& d : Fields) {
    if (!SameText(d.Name, name)) continue;
    // A type other than the column's own leaves the column without a filter.
    if (static_cast<int32_t>(d.DataType) != type) break;
    if (type == 0) {
      d.FilterText = text;
      d.HasFilter = true;
    } else if (type <= 8) {
      // Only the bytes of the column's own size are kept.
      d.FilterValue.assign(value, value + std::min(size, FilterValueSize(d.DataType)));
      d.HasFilter = true;
    }
    break;
  }
  return true;
}

// ---- Serving ------------------------------------------------------------------------

namespace {

// The longest a Next Rows request reads ahead.
constexpr int kRowBlockMs = 100;

// A handler replaces the virtual method; the two do not both run.
void Call(TZefaHostConnection* C, const THostNotify& Event, void (TZefaHostConnection::*Op)()) {
  if (Event) Event(C);
  else (C->*Op)();
}

}  // namespace

// Writes one entry: an end flag byte, a 4-byte size, two 4-byte directory slots per included
// column, then the values. In an entry at 8 the size is at 9 and RowStart is 13; with two included
// columns the values begin at 29.
void ServeGetRow(TZefaHostConnection* C) {
  // A later entry of a Next Rows reply starts where the entries before end.
  if (C->EntryStart == 8) C->Rewind();
  else C->Position = C->EntryStart;
  if (C->IsEof()) {
    C->WriteByte(1);
    // A row of this request that was written and then passed over (a local
    // filter) may have set an overflow number: the end flag is in this block.
    C->FinishReply();
    return;
  }
  C->WriteByte(0);
  C->ColumnCounter = 0;
  C->ValueCounter = 0;
  const int32_t sizeAt = C->Position;
  C->WriteInt32(0);
  C->RowStart = C->Position;
  for (const TZefaFieldDescriptor& d : C->Fields)
    if (d.Included) {
      C->WriteInt32(0);
      C->WriteInt32(0);
    }
  // Reset before the row handler runs, so that a mismatch found for the previous row does not
  // carry over.
  C->RowMatches = true;
  Call(C, C->OnGetRow, &TZefaHostConnection::DoGetRow);
  // The size covers the directory and the values, but not the flag or the size itself.
  C->PatchInt32(sizeAt, C->Position - C->RowStart);
  C->FinishReply();
}

// A local filter can judge a row only once it is written, so the row is written first and tested
// afterwards. Without one the row is tested first and written only if accepted. ServeNext takes
// over when the first row is refused.
void ServeFirst(TZefaHostConnection* C) {
  Call(C, C->OnFirst, &TZefaHostConnection::DoFirst);
  if (C->LocalFilter) ServeGetRow(C);
  if (!C->IsValidRow()) ServeNext(C);
  else if (!C->LocalFilter) ServeGetRow(C);
}

// Moves at least once and stops at an accepted row or at the end. With a local filter each row
// overwrites the one before, so the last one written is the reply.
void ServeNext(TZefaHostConnection* C) {
  do {
    Call(C, C->OnNext, &TZefaHostConnection::DoNext);
    if (C->LocalFilter) ServeGetRow(C);
  } while (!C->IsValidRow() && !C->IsEof());
  if (!C->LocalFilter) ServeGetRow(C);
}

void ServeEof(TZefaHostConnection* C) {
  const bool e = C->IsEof();
  C->Rewind();
  C->WriteByte(e ? 1 : 0);
  C->FinishReply();
}

void ServeGetCols(TZefaHostConnection* C) {
  C->Rewind();
  C->ColumnsSent = false;
  C->Fields.clear();
  // Placeholder for the column count at offset 8, filled in once the handler has run.
  C->WriteInt32(0);
  Call(C, C->OnGetCols, &TZefaHostConnection::DoGetCols);
  const int32_t end = C->Position;
  int32_t count = 0;
  for (const TZefaFieldDescriptor& d : C->Fields)
    if (d.Included) ++count;
  C->PatchInt32(8, count);
  C->Position = end;
  C->FinishReply();
  // Set last: if the handler throws, rows stay refused.
  C->ColumnsSent = true;
}

// Old filters are cleared first, so a request with no triples removes them all. There is no Rewind
// before the reading, as the triples follow the command number.
void ServeSetFilter(TZefaHostConnection* C) {
  for (TZefaFieldDescriptor& d : C->Fields) {
    d.FilterText.clear();
    d.FilterValue.clear();
    d.HasFilter = false;
  }
  if (C->LocalFilter) {
    while (C->ReadFilterTriple()) {
    }
  } else {
    Call(C, C->OnSetFilter, &TZefaHostConnection::DoSetFilter);
  }
  C->EmptyReply();
}

void ServeGetSorts(TZefaHostConnection* C) {
  C->Rewind();
  Call(C, C->OnGetSorts, &TZefaHostConnection::DoGetSorts);
  C->FinishReply();
}

void ServeSetSort(TZefaHostConnection* C) {
  // Called without a Rewind, so the handler can still read the request from Position.
  Call(C, C->OnSetSort, &TZefaHostConnection::DoSetSort);
  C->EmptyReply();
}

void ServeOpen(TZefaHostConnection* C) {
  C->Rewind();
  Call(C, C->OnOpen, &TZefaHostConnection::DoOpen);
  C->EmptyReply();
}

void ServeRestore(TZefaHostConnection* C) {
  C->Rewind();
  C->ColumnsSent = false;
  Call(C, C->OnRestore, &TZefaHostConnection::DoRestore);
  C->EmptyReply();
}

// The reply holds a count at offset 8 and entries from 12 on, each laid out as ServeGetRow writes
// it. The count includes the entry that marks the end.
void ServeNextRows(TZefaHostConnection* C) {
  if (!C->WalkFromFirst)
    throw EDataRequest(Format(Trans("The data connection \"%s\" serves rows in blocks only in a walk from its first row."),
                              {C->Name()}));
  C->Rewind();
  C->WriteInt32(0);
  TScopeGuard single([C] { C->EntryStart = 8; });
  int32_t count = 0, largest = 0;
  // A block answers about as soon as a single Next would: a filter that
  // passes most rows over does not hold the client past its time-out.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRowBlockMs);
  for (;;) {
    // Being past 8, this makes ServeGetRow go back to the start of the entry instead of rewinding,
    // which would wipe the entries before it.
    C->EntryStart = C->Position;
    ServeNext(C);
    ++count;
    ++C->WalkSteps;
    const int32_t size = C->Position - C->EntryStart;
    largest = std::max(largest, size);
    if (*C->At(C->EntryStart) != 0) break;  // the end
    // Stop while one more row as large as the largest so far would still fit
    // the main block: only a row larger than all before it ever spills into
    // an overflow block.
    if (C->BlockStart != C->MainView || largest > C->BlockSize - C->Position) break;
    // Tested after a row is written, so even a slow filter yields one entry per request.
    if (std::chrono::steady_clock::now() >= until) break;
  }
  C->PatchInt32(8, count);
  C->FinishReply();
}

// With 10 steps taken and 3 to give back, it serves First and then 7 Nexts. The count is read
// first because those calls write over the request; the closing EmptyReply discards their rows.
void ServeUnreadRows(TZefaHostConnection* C) {
  const int32_t back = C->ReadInt32();
  if (back < 0 || back > C->WalkSteps || !C->WalkFromFirst)
    throw EDataRequest(Format(Trans("The data connection \"%s\" cannot move back %d rows."), {C->Name(), back}));
  if (back > 0) {
    // A cursor moves forward only: walk again from the first row.
    const int32_t target = C->WalkSteps - back;
    ServeFirst(C);
    for (int32_t i = 0; i < target; ++i) ServeNext(C);
    C->WalkSteps = target;
  }
  C->EmptyReply();
}

// Swaps MainView, so that Rewind and the header writes work on the client's block. The guard swaps
// it back on an exception too. BlockStart and BlockSize keep describing a private overflow block,
// which the client reads after this returns.
bool TZefaHostConnection::ServeFrom(uint8_t* Block) {
  uint8_t* shared = MainView;
  CloseAlt(true);
  MainView = Block;
  private_ = true;
  TScopeGuard back([&] {
    MainView = shared;
    private_ = false;
    if (BlockStart == Block) BlockStart = shared;
  });
  return ServeCommand(this);
}

bool ServeCommand(TZefaHostConnection* C) {
  C->Rewind();
  C->EntryStart = 8;
  const int32_t command = C->ReadInt32();
  const bool blocks = command == dcNextRows || command == dcUnreadRows;
  if (blocks && !C->ServeRowBlocks) return false;
  if ((command == dcFirst || command == dcNext || command == dcGetRow || blocks) && !C->ColumnsSent)
    throw EDataRequest(Format(Trans("The data connection \"%s\" was asked for a row before its columns."), {C->Name()}));
  switch (command) {
    case dcFirst:
      // Cleared during the call, so a First that throws does not leave a walk that block commands
      // would accept.
      C->WalkFromFirst = false;
      ServeFirst(C);
      C->WalkFromFirst = true;
      C->WalkSteps = 0;
      return true;
    case dcNext:
      ServeNext(C);
      ++C->WalkSteps;
      return true;
    case dcEof: ServeEof(C); return true;
    case dcGetRow: ServeGetRow(C); return true;
    case dcNextRows: ServeNextRows(C); return true;
    case dcUnreadRows: ServeUnreadRows(C); return true;
    default: break;
  }
  // Anything else may move or reshape the rows: a walk from First ends.
  C->WalkFromFirst = false;
  switch (command) {
    case dcGetCols: ServeGetCols(C); return true;
    case dcSetFilter: ServeSetFilter(C); return true;
    case dcGetSorts: ServeGetSorts(C); return true;
    case dcSetSort: ServeSetSort(C); return true;
    case dcOpen: ServeOpen(C); return true;
    case dcRestore: ServeRestore(C); return true;
    default: return false;
  }
}

}  // namespace zefa
