// The client of the data communication system: host applications publish
// data connections, and the report runtime reads their columns and rows
// through one named 64 KiB block, one machine-wide mutex that lets one client
// at a time in, and named events. A host in the same process is called
// directly (connect_manager.h), through the same block and byte layout.
//
// Names of the objects: "ZEFABUFFER" (the block), "ZEFABUFFERALT" + n
// (overflow block n, 1 to 255), "ZEFACONTROLER" (mutex), "ZEFACOMPLETED",
// "ZEFAERROR", "ZEFACONNECT" (auto-reset), "ZEFADISCONNECT" (manual-reset,
// pulsed), and per connection "ZEFARTDATA_", "ZEFARTACK_", "ZEFADTDATA_",
// "ZEFADTACK_" + its name. Between processes these names are compared with
// case, while the in-process lookup (FindConnection) ignores case.
//
// Block layout (little-endian): offset 0 int32 bytes written, header
// included; offset 4 overflow number (low byte; the reply continues, whole,
// in that overflow block from its offset 8); offset 8 the command of a
// request or the start of a reply; request parameters from offset 12.
//
// Everything read from the block comes from another process: every read is
// bounded by the size of the block mapped, and a reply that does not fit it
// raises EDataReply, which fails the command. A request that would not fit
// raises it too, before anything is written past the block. A block another
// process cut short is found before each exchange and after each reply is
// read (CheckBlock), and grown back; reading it meanwhile gives zeros, not a
// signal.
//
// A host answers a request it cannot serve with an error reply: "ZEFAERROR"
// signalled with offset 0 = -1 and a String message at offset 8. Any other
// signal of "ZEFAERROR" ends no wait. While a command waits, the host's
// process (its records' application handle is its process id) is looked at
// once a second, so a host that has ended is noticed at once.
//
// Control: the controller mutex is held by a connection record from its
// Connect to a host of another process until its Disconnect (the host keeps
// one cursor per connection), and around a listing. Connections in this
// process never take it: their exchanges use a block of this process.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/named_objects.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/string_list.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/output/output_enums.h"

namespace zefa {

namespace platform {
class SettingsStore;
}

class TZefaDataView;
class TZefaHostConnection;

// A malformed reply, or a request too large for the block.
ZF_DECLARE_EXCEPTION(EDataReply, EPrintwick)
// A report run ended by its data connection: the message names the
// connection and what happened.
ZF_DECLARE_EXCEPTION(EDataConnection, EPrintwick)

// Why the last operation of the data system failed.
enum TZefaDataFailure : int {
  dfNone,
  dfControl,     // another client held the controller past the wait
  dfCancelled,   // the user stopped the wait
  dfNoHost,      // nobody acknowledged the connection
  dfGone,        // the host's process ended
  dfSilent,      // the host did not answer in time
  dfDamaged,     // the reply (or the block) cannot be read
  dfRefused,     // the host answered with an error
  dfHubHeld,     // another process holds the events' hub
};

// Command numbers. Rows in blocks (12, 13) go only to hosts of other
// processes; a host of an older build refuses them with an error reply.
//  12 Next Rows: as many Next commands as the main block holds, in one reply:
//     Int32 count n (1 or more), then n entries in the layout of a Next
//     reply (Byte end flag; when 0, Int32 size and the row block); only the
//     last entry may be the end. Asked for only in a walk that began with
//     First and has seen nothing but Next, Get Row and EOF since.
//  13 Unread Rows: Int32 k; the host moves back k of the rows it read ahead
//     (it walks again from First), so that its cursor is where the client
//     stands before any other command reaches it. No reply data.
// Both wait and warn as the command they stand for: 12 as Next, 13 as First.
enum TZefaDataCommand : int {
  dcFirst = 1, dcNext, dcEof, dcGetCols, dcGetRow, dcSetFilter, dcGetSorts, dcSetSort, dcOpen, dcRestore,
  dcAcknowledge, dcNextRows, dcUnreadRows
};
// The command whose time-outs, warnings and name a command uses.
int DataCommandTiming(int Command);
constexpr int32_t kDataBlockSize = 65536;
constexpr int kMaxOverflowNumber = 255;

// The settings key of a command ("First", ..., "Acknowledge"), and its name
// as the time-out dialog shows it.
const char* DataCommandKey(int Command);
const char* DataCommandName(int Command);
// The type of a column type name ("dtString" ...); false for any other text.
bool DataTypeFromName(const std::string& Name, TPKDataType& Type);
const char* DataTypeName(TPKDataType Type);

// Fills EventDelays and LargeTimeouts (entries 1 to 11) from the
// DataConnection key: "Timeout" and "Warn" + each command's key. A missing
// value, or one that is no whole number from 0 to 65535, keeps the default
// (600 and 50).
void LoadDataConnectionSettings(platform::SettingsStore& Store);
extern const char* const kDataConnectionKey;

// The rows of a Next Rows reply, copied out of the block, served one Next at
// a time; and the row served last, which is the host's current row as far as
// the client is concerned while rows wait (Get Row is answered with it).
class TZefaRowsAhead {
 public:
  struct Entry {
    size_t Offset = 0;
    int32_t Size = 0;
    bool End = false;
  };
  void Clear() {
    bytes_.clear();
    entries_.clear();
    next_ = 0;
  }
  // Rows (and the end) not served yet.
  int32_t Pending() const { return static_cast<int32_t>(entries_.size() - next_); }
  void AddRow(const uint8_t* Data, int32_t Size);
  void AddEnd();
  // The next entry; the row stays readable until the next Clear or Take.
  const Entry& Take();
  const uint8_t* Data(const Entry& E) const { return bytes_.data() + E.Offset; }
  // The last row taken, while rows wait.
  const Entry* Current() const { return next_ > 0 && Pending() > 0 ? &entries_[next_ - 1] : nullptr; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<Entry> entries_;
  size_t next_ = 0;
};

// One connection as the client knows it.
class TZefaDataConnection : public TObject {
  ZF_CLASS(TZefaDataConnection)
 public:
  TZefaDataConnection() = default;
  void beforeDestruction() override;

  std::string Name;
  bool Runtime = false;
  int32_t AppHandle = 0;
  // The in-process connection object while connected in process; after a
  // listing the host's identity value (never followed).
  TZefaHostConnection* Connection = nullptr;
  int32_t Identity = 0;
  // The event that carries requests; null in process and when not connected.
  platform::NamedHandle DataEvent = nullptr;
  int32_t Version = 0;
  uint8_t Visibility = 2;
  TZefaDataView* DataView = nullptr;
  // A command to this host timed out: its late answer could land in the
  // block at any time, so nothing more is asked of it until it connects again.
  bool Broken = false;
  // Connected to a host of another process: the controller is held for this
  // record until Disconnect (the host keeps one cursor per connection, so
  // no other client may move it meanwhile).
  bool HoldsControl = false;
  // Rows the host read ahead for Next and the client has not used yet.
  TZefaRowsAhead Ahead;
  // The host refused rows in blocks (an older build): single rows from now
  // until the next Connect.
  bool BlocksRefused = false;
  // The host has served a block since Connect: it knows the command, so a
  // later refusal is an error like any other.
  bool BlocksServed = false;
  // The walk began with First and has seen nothing but Next, Get Row and
  // EOF since: only then are rows asked for in blocks.
  bool WalkFromFirst = false;

  void Assign(const TZefaDataConnection& Source);
};

// Arguments of the wait callbacks, in the order the designer expects.
using TZefaWaitEvent = std::function<void(TObject* Sender, int32_t Tick, int32_t MaxTicks, int Command,
                                          const std::string& ConnectionName, bool Flag, uint8_t& Action)>;
// Kind: 0 opened, 1 closed.
using TZefaConnectionChangeEvent = std::function<void(TObject* Sender, int Kind)>;

// One column of a Get Columns reply (tags N, T, W, L, D; others skipped).
struct TZefaColumnDescription {
  std::string Name;
  // An unknown type name, or none, counts as a string column.
  TPKDataType Type = dtString;
  int32_t Width = 0;
  std::string FullName;
  std::string Description;
};

struct TZefaCommandInfo {
  TZefaDataConnection* Connection = nullptr;
  int Command = 0;
  bool Handled = false;
};

class TZefaDataSystem : public TObject {
  ZF_CLASS(TZefaDataSystem)
 public:
  // Opens or creates the block, the mutex and the two reply events; raises
  // EPrintwick when the block cannot be had.
  TZefaDataSystem();
  void beforeDestruction() override;

  int32_t ControlCount = 0;
  platform::NamedHandle MainMapping = nullptr, AltMapping = nullptr;
  uint8_t* MainBlock = nullptr;
  uint8_t* AltBlock = nullptr;
  uint8_t* CurrentBlock = nullptr;
  // Size of CurrentBlock; every read and write stays inside it.
  int32_t CurrentSize = 0;
  // Read/write offset in CurrentBlock.
  int32_t Position = 0;
  uint8_t AltNumber = 0;
  platform::NamedHandle ControllerMutex = nullptr, CompletedEvent = nullptr, ErrorEvent = nullptr;
  TZefaWaitEvent OnProgress, OnTimeoutWarning;
  TZefaConnectionChangeEvent OnConnectionChange;
  TStringList* RuntimeConnections = nullptr;
  TStringList* DesignConnections = nullptr;
  bool AutoUpdate = false;
  // The last command failed because its reply could not be read (not
  // because the host kept silent).
  bool ReplyDamaged = false;
  // Why the last failing operation failed, and the message for the user
  // (naming the connection and the cause).
  TZefaDataFailure LastFailure = dfNone;
  std::string LastError;
  // How long GainControl waits for another client without OnControlWait
  // before it gives up (and asks Retry/Cancel where somebody can answer).
  uint32_t ControlWaitMs = 30000;
  // Called at every tick while GainControl waits for another client, with a
  // text saying who holds the controller; false stops the wait. Set, the
  // wait has no limit of its own.
  std::function<bool(const std::string& Status)> OnControlWait;
  // The shared block and this process's own: requests to connections in
  // this process go through the private block, so they never meet another
  // process's exchange and need no control.
  uint8_t* SharedBlock = nullptr;
  std::vector<uint8_t> LocalBlock;

  bool GainControl();
  void ReleaseControl();
  void UpdateConnections();
  bool IsUniqueConnection(const std::string& Name);
  bool Connect(const std::string& Name, TZefaDataConnection* Connection);
  void Disconnect(TZefaDataConnection* Connection);
  // Command 0: the caller has written the command and its parameters.
  bool CallCommand(int Command, TZefaDataConnection* Connection);

  // ---- The block at Position ----
  void StartData();
  // StartData in the block the requests to Connection go through.
  void StartData(TZefaDataConnection* Connection);
  // EDataReply when another process has cut the block (or the open overflow
  // block) short since the last check; the block is grown back.
  void CheckBlock();
  int32_t ReadInt32();
  uint8_t ReadByte();
  std::string ReadString();
  void ReadBytes(void* Target, int32_t Count);
  // The next Count bytes in place (for reading a row without a copy).
  const uint8_t* ReadSpan(int32_t Count);
  void WriteInt32(int32_t Value);
  void WriteByte(uint8_t Value);
  void WriteString(const std::string& Value);
  void WriteExtended(long double Value);
  void WriteInt64(int64_t Value);
  void WriteDouble(double Value);

  // ---- Readers of replies (EDataReply when a reply does not fit its block) ----
  // The header at offset 0; opens the overflow block it names (for a
  // connection in this process, InProcess's own). False when that block
  // cannot be had.
  bool ReadReplyHeader(TZefaHostConnection* InProcess = nullptr);
  // The reply to command 4 at Position.
  std::vector<TZefaColumnDescription> ReadColumnList();
  // The reply to command 12 at Position, into Rows (emptied first).
  void ReadRowBlock(TZefaRowsAhead& Rows);
  // Whether Next may ask Connection's host for rows in blocks now: a host of
  // another process that has not refused them, in a walk from First, and no
  // plug-in listening to the commands (each would see a Next per row).
  bool RowBlocksAllowed(const TZefaDataConnection* Connection) const;
  // Before any command but First, Next and Get Row: rows read ahead and not
  // used are given back (command 13), so the host's cursor is where the
  // client stands. True when there were none or the host moved back.
  bool UnreadRowsAhead(TZefaDataConnection* Connection);
  // A connection reply record (command 11) into Connection.
  void ReadReplyRecord(TZefaDataConnection* Connection, platform::NamedHandle DataEvent);
  // A listing record into the connection lists (made when missing).
  void ReadListingRecord();

 private:
  void CloseAlt();
  void SelectBlock(TZefaDataConnection* Connection, bool KeepRequest);
  void Fail(TZefaDataFailure Kind, const std::string& Message);
  // Who holds the controller, for the messages of a wait.
  std::string HolderText();
  void Need(int32_t Count);
  // Runs the callbacks for one tick; true when one of them answered 1 (give up).
  bool TickCallbacks(int32_t Tick, int Command, const std::string& Name, bool& Progressed, bool& Warned);
  void FinalCallbacks(bool Success, int Command, const std::string& Name, bool Progressed, bool Warned);
};

// The process-wide data system; null until a designer (or a host program,
// or a test) creates it.
extern TZefaDataSystem* ZefaDataSystem;

// ---- The data event broadcaster ----------------------------------------------------

class IZefaDataEvents {
 public:
  static constexpr TGUID IID = StringToGUID("{E89848DC-28E3-4BBB-A8C8-ADC36904EDA4}");
  static constexpr const char* Name = "IZefaDataEvents";
  // A plug-in may set Connection->Connection to serve the connection itself.
  virtual void BeforeConnect(TZefaDataConnection* Connection) = 0;
  virtual void AfterDisconnect(TZefaDataConnection* Connection) = 0;
  virtual void AfterConnect(TZefaDataConnection* Connection) = 0;
  virtual void ControlGained(TZefaDataSystem* System) = 0;
  virtual void ControlReleased(TZefaDataSystem* System) = 0;
  // Setting Info->Handled answers the command (reply in the block).
  virtual void BeforeCommand(TZefaDataSystem* System, TZefaCommandInfo* Info) = 0;
  virtual void AfterCommand(TZefaDataSystem* System, TZefaCommandInfo* Info) = 0;

 protected:
  ~IZefaDataEvents() = default;
};

class TZefaDataEventHandler : public TZefaEventHandlerOf<IZefaDataEvents> {
  ZF_CLASS(TZefaDataEventHandler)
 public:
  TZefaDataEventHandler() = default;
  static std::span<const Row> Events();
  void BeforeConnect(TZefaDataConnection* Connection) { BroadcastObject(1, Connection); }
  void AfterDisconnect(TZefaDataConnection* Connection) { BroadcastObject(2, Connection); }
  void AfterConnect(TZefaDataConnection* Connection) { BroadcastObject(3, Connection); }
  void ControlGained(TZefaDataSystem* System) { BroadcastObject(4, System); }
  void ControlReleased(TZefaDataSystem* System) { BroadcastObject(5, System); }
  void BeforeCommand(TZefaDataSystem* System, TZefaCommandInfo* Info) { BroadcastObjectPointer(6, System, Info); }
  void AfterCommand(TZefaDataSystem* System, TZefaCommandInfo* Info) { BroadcastObjectPointer(7, System, Info); }

 protected:
  std::span<const Row> Rows() const override { return Events(); }
};

// Null without a designer: every broadcast checks.
extern TZefaDataEventHandler* DataEventHandler;

}  // namespace zefa
