// Serving data connections: the connection objects of a host application,
// the process-wide list through which a client in the same process finds
// them, and the routines that answer commands 1 to 10 from the block.
//
// The host library (runtime/data/host) builds its connection objects on
// TZefaHostConnection and adds the value writers and the serving of other
// processes; a client in the same process calls ServeCommand directly.
//
// Host contract, which every serving side keeps:
//  - a reply that does not fit the main block is written whole into an
//    overflow block "ZEFABUFFERALT" + n, from its offset 8; n runs from 1 to
//    255 and then starts again, and is set at offset 4 of the main block (and
//    of the overflow block);
//  - the overflow block stays until the next request to the object, which
//    removes it; a block of that number left by a host that died is replaced,
//    never reused;
//  - a host answers one listing record per "ZEFACONNECT" signal, and lists
//    each connection once per pulse of "ZEFADISCONNECT".
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/named_objects.h"
#include "runtime/classes/component.h"
#include "runtime/data/data_system.h"

namespace zefa {

// One column of a host connection.
struct TZefaFieldDescriptor {
  TPKDataType DataType = dtString;
  std::string Name;
  // The column is listed and has a directory entry in every row.
  bool Included = true;
  // The stored filter value: the text of a dtString column, else the typed
  // value's bytes (FilterSize of them; empty when there is no filter).
  std::string FilterText;
  std::vector<uint8_t> FilterValue;
  int32_t FilterSize() const { return static_cast<int32_t>(FilterValue.size()); }
  bool HasFilter = false;
};

// The bytes of a stored filter value by type (0: none kept).
int32_t FilterValueSize(TPKDataType Type);

class TZefaHostConnection;
using THostNotify = std::function<void(TZefaHostConnection* Sender)>;
using THostBoolEvent = std::function<void(TZefaHostConnection* Sender, bool& Value)>;

class TZefaHostConnection : public TComponent {
  ZF_CLASS(TZefaHostConnection)
 public:
  // Maps its own view of "ZEFABUFFER" and puts itself into ConnectList.
  explicit TZefaHostConnection(TComponent* AOwner);
  void beforeDestruction() override;

  platform::NamedHandle MainMapping = nullptr;
  uint8_t* MainView = nullptr;
  platform::NamedHandle AltMapping = nullptr;
  uint8_t* AltView = nullptr;
  int32_t BlockSize = kDataBlockSize;
  uint8_t AltNumber = 0;
  uint8_t* BlockStart = nullptr;
  // Offsets in the block being written (an overflow block moves the block,
  // not the offsets).
  int32_t Position = 8;
  int32_t RowStart = 0;
  std::vector<TZefaFieldDescriptor> Fields;
  // Reset to 0 before every row: the next directory entry and the number of
  // values written so far.
  int32_t ColumnCounter = 0;
  int32_t ValueCounter = 0;
  bool LocalFilter = false;
  bool RowMatches = true;
  // The columns have been described (Get Columns) since the last Restore:
  // rows are written against Fields, so no row is served before.
  bool ColumnsSent = false;
  // Where the row reply being written starts: 8, or a later entry of a
  // Next Rows reply.
  int32_t EntryStart = 8;
  // The walk began with First and has seen only Next, Get Row and EOF since
  // (the client reads rows in blocks only then); WalkSteps Nexts since First.
  bool WalkFromFirst = false;
  int32_t WalkSteps = 0;
  // Serves Next Rows and Unread Rows (12, 13); cleared, the object answers
  // them as a host of an older build does: as unknown commands.
  bool ServeRowBlocks = true;

  THostNotify OnFirst, OnNext, OnGetCols, OnGetRow, OnSetFilter, OnGetSorts, OnSetSort, OnOpen, OnRestore;
  THostBoolEvent OnEOF, OnValidateRow;

  virtual void DoFirst() {}
  virtual void DoNext() {}
  virtual bool DoEOF() { return true; }
  virtual void DoGetCols() {}
  virtual void DoGetRow() {}
  virtual void DoSetFilter() {}
  virtual void DoGetSorts() {}
  virtual void DoSetSort() {}
  virtual void DoOpen() {}
  virtual void DoRestore() {}
  virtual bool DoValidateRow() { return true; }

  // ---- The block ----
  // Back to the main block at offset 8; an overflow block of the last reply
  // is closed and removed.
  void Rewind();
  void FinishReply();
  void EmptyReply();
  bool IsEof();
  bool IsValidRow();
  // Reads one filter triple of a command 6 request; false at its end.
  bool ReadFilterTriple();

  // Readers of the request (EDataReply past the block) and writers of the
  // reply (a reply that outgrows the block moves into an overflow block).
  int32_t ReadInt32();
  uint8_t ReadByte();
  std::string ReadString();
  void ReadBytes(void* Target, int32_t Count);
  void WriteInt32(int32_t Value);
  void WriteByte(uint8_t Value);
  void WriteString(const std::string& Value);
  void WriteExtended(long double Value);
  void WriteInt64(int64_t Value);
  void WriteDouble(double Value);
  void WriteBytes(const void* Data, int32_t Count);
  // Puts Value at an offset already written (a size placeholder).
  void PatchInt32(int32_t Offset, int32_t Value);
  uint8_t* At(int32_t Offset) { return BlockStart + Offset; }

  // The number the next overflow block of this process gets (1 to 255).
  static uint8_t NextOverflowNumber();

  // Serves one request from Block (a private block of a client in this
  // process) instead of the shared one; an overflow block of the reply is
  // then private too, at AltView, until the next request.
  bool ServeFrom(uint8_t* Block);

 private:
  void Room(int32_t Count);
  void CloseAlt(bool Remove);
  // Overflow blocks are made in this process's memory, not as named segments.
  bool private_ = false;
  std::vector<uint8_t> privateAlt_;
};

// A request that the connection cannot serve in its state, or that cannot be
// read.
ZF_DECLARE_EXCEPTION(EDataRequest, EPrintwick)

// The connection objects of this process.
class TDataConnectManager {
 public:
  std::vector<TZefaHostConnection*> ConnectList;
  // The first object whose Name equals Name, ignoring case; null when none.
  TZefaHostConnection* FindConnection(const std::string& Name) const;
};
extern TDataConnectManager* DataConnectManager;

void ServeFirst(TZefaHostConnection* C);
void ServeNext(TZefaHostConnection* C);
void ServeEof(TZefaHostConnection* C);
void ServeGetCols(TZefaHostConnection* C);
void ServeGetRow(TZefaHostConnection* C);
void ServeSetFilter(TZefaHostConnection* C);
void ServeGetSorts(TZefaHostConnection* C);
void ServeSetSort(TZefaHostConnection* C);
void ServeOpen(TZefaHostConnection* C);
void ServeRestore(TZefaHostConnection* C);
// Next Rows (12) and Unread Rows (13); see data_system.h.
void ServeNextRows(TZefaHostConnection* C);
void ServeUnreadRows(TZefaHostConnection* C);
// Rewinds the object, reads the command at offset 8 and serves it; false for
// a number outside 1 to 10 (nothing is answered then). A request the object
// cannot serve now (a row before the columns were described) raises
// EDataRequest.
bool ServeCommand(TZefaHostConnection* C);

}  // namespace zefa
