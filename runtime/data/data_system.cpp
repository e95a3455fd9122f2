/*
 * Runs the client side of the data connections: it finds hosts, connects to them and exchanges
 * commands and replies through a memory block. A caller passes a connection record to Connect,
 * writes a request from StartData on and hands it to CallCommand, after which Position is back at
 * 8 for the read methods. For a host in another process, Connect takes the controller mutex and
 * the record keeps it until Disconnect; a connection in this process uses the private block and
 * takes no mutex. Failures are mostly returned as false with LastFailure and LastError set, while
 * the readers throw EDataReply.
 */
#include "runtime/data/data_system.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/services.h"
#include "platform/settings_store.h"
#include "platform/wait_interrupt.h"
#include "runtime/classes/format.h"
#include "runtime/classes/object_lists.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/data/connect_manager.h"
#include "runtime/model/zefa_define.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaDataConnection, TObject, "data_system")
ZF_DEFINE_CLASS(TZefaDataSystem, TObject, "data_system")
ZF_DEFINE_CLASS(TZefaDataEventHandler, TZefaEventHandler, "data_system")

TZefaDataSystem* ZefaDataSystem = nullptr;
TZefaDataEventHandler* DataEventHandler = nullptr;
const char* const kDataConnectionKey = "\\Software\\Tolvane Designs\\Zefa4\\DataConnection";

namespace {

// Key is the suffix of the settings names, as in "TimeoutGetCols"; Name is the text put into
// messages.
struct CommandRow {
  const char* Key;
  const char* Name;
};
// Indexed by command number. The empty row 0 keeps the index equal to the enum, which starts at
// dcFirst = 1, so a new command must be added at the same place in both.
const CommandRow kCommands[] = {
    {"", ""},
    {"First", "First"},
    {"Next", "Next"},
    {"EOF", "EOF"},
    {"GetCols", "Get Columns"},
    {"GetRow", "Get Row"},
    {"SetFilter", "Set Filter"},
    {"GetSorts", "Get Sorts"},
    {"SetSort", "Set Sort"},
    {"Open", "Open"},
    {"Restore", "Restore"},
    {"Acknowledge", "Acknowledge"},
    {"NextRows", "Next Rows"},
    {"UnreadRows", "Unread Rows"},
};

// The index is the TPKDataType value: DataTypeFromName casts it and DataTypeName looks it up, so
// the order here must follow that enum.
const char* const kTypeNames[] = {"dtString", "dtInteger", "dtBoolean", "dtFloat",  "dtCurrency",
                                  "dtBCD",    "dtDate",    "dtTime",    "dtDateTime", "dtBlob",
                                  "dtMemo",   "dtGraphic", "dtInt64"};

// The wait of one tick: 100 ms.
constexpr uint32_t kTickMs = 100;

void Yield() { std::this_thread::yield(); }
void ProcessMessages() { platform::Services().ProcessMessages(); }

// Taken from the steady clock, so a change of the system time neither shortens nor stretches a
// wait.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A host is looked at once a second while a command waits for it.
constexpr int32_t kHostCheckTicks = 10;

}  // namespace

const char* DataCommandKey(int Command) {
  // Numbers outside 1 to 13 give an empty text, which keeps a command number read from a block
  // from indexing past the table.
  return Command >= 1 && Command <= dcUnreadRows ? kCommands[Command].Key : "";
}
const char* DataCommandName(int Command) {
  return Command >= 1 && Command <= dcUnreadRows ? kCommands[Command].Name : "";
}

// Commands 12 and 13 have no entries of their own in EventDelays and LargeTimeouts. Mapping 12 to
// 2 and 13 to 1 gives them the limits and the displayed name of Next and First.
int DataCommandTiming(int Command) {
  switch (Command) {
    case dcNextRows: return dcNext;
    case dcUnreadRows: return dcFirst;
    default: return Command;
  }
}

// ---- Rows read ahead -------------------------------------------------------------------

void TZefaRowsAhead::AddRow(const uint8_t* Data, int32_t Size) {
  // The entry keeps an offset, not a pointer, because a later insert may move the bytes. The
  // offset has to be taken before the insert, while the size is still the start of this row.
  entries_.push_back(Entry{bytes_.size(), Size, false});
  bytes_.insert(bytes_.end(), Data, Data + Size);
}

// The end takes an entry but no bytes, so it counts in Pending like a row.
void TZefaRowsAhead::AddEnd() { entries_.push_back(Entry{bytes_.size(), 0, true}); }

// There is no range check here: the caller must have seen Pending() above 0. The reference points
// into entries_, so adding entries can invalidate it.
const TZefaRowsAhead::Entry& TZefaRowsAhead::Take() { return entries_[next_++]; }

bool DataTypeFromName(const std::string& Name, TPKDataType& Type) {
  // On an unknown name Type keeps the value the caller gave it.
  for (size_t i = 0; i < std::size(kTypeNames); ++i)
    if (SameText(Name, kTypeNames[i])) {
      Type = static_cast<TPKDataType>(i);
      return true;
    }
  return false;
}

const char* DataTypeName(TPKDataType Type) {
  // The cast to size_t turns a negative value into a huge one, so a single comparison covers both
  // ends of the range.
  return static_cast<size_t>(Type) < std::size(kTypeNames) ? kTypeNames[Type] : "";
}

void LoadDataConnectionSettings(platform::SettingsStore& Store) {
  // Reads one number, taking it only if the whole text is a decimal from 0 to 65535. "250" gives
  // 250, while "", "12x", "-1" and "70000" all give the default.
  auto load = [&](const std::string& Name, uint16_t Default) -> uint16_t {
    const std::optional<std::string> v = Store.ReadString(kDataConnectionKey, Name);
    if (!v) return Default;
    unsigned value = 0;
    const char* end = v->data() + v->size();
    const auto [p, ec] = std::from_chars(v->data(), end, value);
    if (ec != std::errc() || p != end || v->empty() || value > 65535) return Default;
    return static_cast<uint16_t>(value);
  };
  // Stops at 11 because commands 12 and 13 borrow their limits through DataCommandTiming. Both
  // values count ticks of 100 ms: the default 600 is 60 seconds and 50 is 5 seconds.
  for (int c = 1; c <= dcAcknowledge; ++c) {
    EventDelays[c] = load(std::string("Timeout") + kCommands[c].Key, 600);
    LargeTimeouts[c] = load(std::string("Warn") + kCommands[c].Key, 50);
  }
}

// ---- Connection record ------------------------------------------------------------------

void TZefaDataConnection::beforeDestruction() {
  platform::CloseNamedObject(DataEvent);
  DataEvent = nullptr;
  // A record destroyed while connected must give back its share of the control count, or the mutex
  // stays held. If the data system is already gone, its own destruction has released the mutex.
  // The flag is cleared first so the share is given back once, and an exception is swallowed so
  // that the destruction goes on.
  if (HoldsControl && ZefaDataSystem) {
    HoldsControl = false;
    try {
      ZefaDataSystem->ReleaseControl();
    } catch (const Exception&) {
    }
  }
}

// Copies what describes the connection, not the state of an exchange. HoldsControl stays behind
// because two records holding one gain would release it twice; the rows read ahead and the walk
// flags belong to the source's cursor.
void TZefaDataConnection::Assign(const TZefaDataConnection& Source) {
  Name = Source.Name;
  Runtime = Source.Runtime;
  AppHandle = Source.AppHandle;
  Connection = Source.Connection;
  Identity = Source.Identity;
  // The event handle stays the source's: this record opens its own.
  Version = Source.Version;
  Visibility = Source.Visibility;
}

// ---- Data system -------------------------------------------------------------------------

TZefaDataSystem::TZefaDataSystem() {
  MainMapping = platform::CreateNamedMapping("ZEFABUFFER", kDataBlockSize);
  MainBlock = static_cast<uint8_t*>(platform::MapView(MainMapping));
  // The mapping is closed by hand because a constructor that throws leaves no object to clean it
  // up later.
  if (!MainBlock) {
    platform::CloseNamedObject(MainMapping);
    MainMapping = nullptr;
    throw EPrintwick(Trans("Unable to open the ZEFA Data Communication System buffer."));
  }
  // SharedBlock and MainBlock are one view. CurrentBlock is the one that moves, between this view,
  // LocalBlock and an overflow block.
  SharedBlock = CurrentBlock = MainBlock;
  LocalBlock.assign(kDataBlockSize, 0);
  CurrentSize = kDataBlockSize;
  // Offsets 0 to 7 are the header, so data starts at 8.
  Position = 8;
  LoadDataConnectionSettings(platform::Settings());
  ControllerMutex = platform::CreateNamedMutex("ZEFACONTROLER");
  CompletedEvent = platform::CreateNamedEvent("ZEFACOMPLETED");
  ErrorEvent = platform::CreateNamedEvent("ZEFAERROR");
}

void TZefaDataSystem::beforeDestruction() {
  for (TStringList* list : {RuntimeConnections, DesignConnections})
    if (list) {
      ClearStringList(list);
      list->free();
    }
  RuntimeConnections = DesignConnections = nullptr;
  CloseAlt();
  // A process that ends holding control lets the others in.
  if (ControlCount > 0) platform::ReleaseMutex(ControllerMutex);
  // MainBlock is the same address, so this one call ends both; all three pointers are cleared
  // below.
  platform::UnmapView(SharedBlock);
  for (platform::NamedHandle h : {MainMapping, ControllerMutex, CompletedEvent, ErrorEvent})
    platform::CloseNamedObject(h);
  MainBlock = CurrentBlock = SharedBlock = nullptr;
  // Another instance may be the global one by now, and it must not be cleared by this one.
  if (ZefaDataSystem == this) ZefaDataSystem = nullptr;
}

// Only records the failure; the caller still has to return false. ReplyDamaged is set here and
// cleared at the start of Connect and CallCommand.
void TZefaDataSystem::Fail(TZefaDataFailure Kind, const std::string& Message) {
  LastFailure = Kind;
  LastError = Message;
  if (Kind == dfDamaged) ReplyDamaged = true;
}

// Looks at the owner at the moment of the call, so two calls during one wait can name different
// processes.
std::string TZefaDataSystem::HolderText() {
  const pid_t pid = platform::MutexOwner(ControllerMutex);
  if (pid <= 0) return Trans("another program holds them");
  switch (platform::StateOfProcess(pid)) {
    case platform::ProcessState::Stopped: return Format(Trans("process %d holds them and is stopped"), {pid});
    case platform::ProcessState::Gone: return Format(Trans("process %d held them and has ended"), {pid});
    default: return Format(Trans("process %d holds them"), {pid});
  }
}

namespace {

// Why the events of the data connections cannot be used: another process
// holds the event hub's lock (see platform::EventHubHolder). Empty when
// nobody does.
std::string HubHeldText() {
  const pid_t pid = platform::EventHubHolder();
  if (pid <= 0) return {};
  if (platform::StateOfProcess(pid) == platform::ProcessState::Stopped)
    return Format(Trans("the data connections' event hub is held by process %d, which is stopped"), {pid});
  return Format(Trans("the data connections' event hub is held by process %d"), {pid});
}

}  // namespace

// The first gain takes the mutex and nested ones only raise the count, so each success needs its
// own ReleaseControl. The outer loop runs once per Retry, the inner one once per tick. False means
// nothing was gained and LastFailure tells why.
bool TZefaDataSystem::GainControl() {
  if (ControlCount >= 1) {
    ++ControlCount;
    return true;
  }
  for (;;) {
    // Restarted on each Retry, so every Retry gets the full ControlWaitMs again.
    const int64_t start = NowMs();
    bool cancelled = false;
    for (;;) {
      const int r = platform::WaitForAny({ControllerMutex}, kTickMs);
      // The mutex of a client that died is ours all the same.
      if (r == 0 || r == platform::wrAbandoned) {
        // Counted before the broadcast, so a handler that calls GainControl nests instead of
        // waiting for a mutex this process already holds.
        ++ControlCount;
        if (DataEventHandler) DataEventHandler->ControlGained(this);
        return true;
      }
      // A failed wait need not last the tick; without the sleep the loop could spin.
      if (r == platform::wrFailed) std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
      ProcessMessages();
      if (platform::WaitInterruptRequested()) {
        Fail(dfCancelled, Trans("The wait for the data connections was stopped."));
        return false;
      }
      if (OnControlWait) {
        const std::string status =
            Format(Trans("Waiting for another report to finish with the data connections (%s)..."), {HolderText()});
        if (!OnControlWait(status)) {
          // The break leaves only the inner loop, so the flag tells a refusal by the callback from
          // a wait that ran out, which goes on to the Retry question.
          cancelled = true;
          break;
        }
      } else if (NowMs() - start >= static_cast<int64_t>(ControlWaitMs)) {
        break;
      }
    }
    if (cancelled) {
      Fail(dfCancelled, Trans("The wait for the data connections was cancelled."));
      return false;
    }
    // Adding 500 before the division rounds to the nearest second: 30,050 ms gives 30 and 30,600
    // ms gives 31.
    const std::string text =
        Format(Trans("Another report is using the data connections (%s); gave up after %d seconds."),
               {HolderText(), static_cast<int>((NowMs() - start + 500) / 1000)});
    // Cancel is the default, so a run with nobody to answer ends instead of
    // waiting for ever.
    const int answer = platform::Services().MessageBox(platform::MsgKind::Error, text,
                                                       (1u << platform::mrRetry) | (1u << platform::mrCancel),
                                                       platform::mrCancel);
    if (answer != platform::mrRetry) {
      Fail(dfControl, text);
      return false;
    }
  }
}

void TZefaDataSystem::ReleaseControl() {
  if (ControlCount <= 0) {
    // Kept at 0: below it, the next pair would never let the mutex go.
    ControlCount = 0;
    throw EPrintwick(Trans("Control count underflow on ReleaseControl"));
  }
  // After two gains the first release brings the count to 1 and keeps the mutex; the second brings
  // it to 0 and lets it go. The handlers hear of it only after the mutex is free, so another
  // client may already hold it.
  if (--ControlCount == 0) {
    platform::ReleaseMutex(ControllerMutex);
    if (DataEventHandler) DataEventHandler->ControlReleased(this);
  }
}

// Copies the rows out of the block, because the next exchange overwrites it. With a count of 2, a
// row of 10 bytes and the end, the reply takes 4 + (1 + 4 + 10) + 1 = 20 bytes and runs from
// offset 8 to 28, so offset 0 must hold at least 28.
void TZefaDataSystem::ReadRowBlock(TZefaRowsAhead& Rows) {
  Rows.Clear();
  const auto damaged = [] { return EDataReply(Trans("The data connection answered with a damaged reply.")); };
  // The entries end where the host's reply ends (offset 0 of the block it
  // is in): a reply cut short does not read on into what an earlier one left.
  int32_t used = 0;
  std::memcpy(&used, CurrentBlock, 4);
  if (used < Position || used > CurrentSize) throw damaged();
  const int32_t count = ReadInt32();
  if (count < 1) throw damaged();
  // Every entry takes at least its flag: the count cannot outrun the block.
  for (int32_t i = 0; i < count; ++i) {
    if (ReadByte() != 0) {
      // Nothing can follow the end of the data, so an end flag before the last entry means the
      // reply is malformed.
      if (i != count - 1) throw damaged();
      Rows.AddEnd();
    } else {
      const int32_t size = ReadInt32();
      const uint8_t* row = ReadSpan(size);
      Rows.AddRow(row, size);
    }
    // The read methods are bounded by the block size, which can lie beyond the reply. This check
    // holds each entry to the length the host declared.
    if (Position > used) throw damaged();
  }
  // A block cut short while it was read gave zeros: not rows.
  CheckBlock();
}

bool TZefaDataSystem::RowBlocksAllowed(const TZefaDataConnection* Connection) const {
  return !Connection->Connection && Connection->DataEvent && !Connection->Broken && !Connection->BlocksRefused &&
         Connection->WalkFromFirst && (!DataEventHandler || DataEventHandler->Editors.empty());
}

// Tells the host how many entries the client did not use. If a block brought 20 and 5 were served,
// 15 are pending and the host moves back 15; an unserved end counts as one of them. The local rows
// are dropped before the call, so they are gone even when it fails.
bool TZefaDataSystem::UnreadRowsAhead(TZefaDataConnection* Connection) {
  const int32_t pending = Connection->Ahead.Pending();
  Connection->Ahead.Clear();
  if (pending == 0) return true;
  StartData(Connection);
  // The command goes to offset 8 and its parameter to offset 12, and CallCommand is called with 0
  // so that it keeps this request and reads the number from it.
  WriteInt32(dcUnreadRows);
  WriteInt32(pending);
  return CallCommand(0, Connection);
}

// A column is a run of tag and value strings closed by an empty tag, for example "N", "Price",
// "T", "dtCurrency", "W", "10", "". The order of the tags is free, and a repeated tag replaces the
// earlier value.
std::vector<TZefaColumnDescription> TZefaDataSystem::ReadColumnList() {
  const int32_t count = ReadInt32();
  if (count < 0) throw EDataReply(Trans("The data connection answered with a damaged reply."));
  std::vector<TZefaColumnDescription> columns;
  // Each column takes at least its end tag: the count cannot outrun the block.
  for (int32_t i = 0; i < count; ++i) {
    TZefaColumnDescription c;
    for (;;) {
      const std::string tag = ReadString();
      if (tag.empty()) break;
      // The value is read before the tag is looked at, so an unknown tag still uses up its value
      // and the next read finds a tag.
      const std::string value = ReadString();
      switch (tag[0]) {
        case 'N': c.Name = value; break;
        case 'T':
          if (!DataTypeFromName(value, c.Type)) c.Type = dtString;
          break;
        case 'W': {
          int32_t w = 0;
          // The whole text has to be a number: "12" gives 12, while "12px" gives 0.
          const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), w);
          c.Width = ec == std::errc() && p == value.data() + value.size() ? w : 0;
          break;
        }
        case 'L': c.FullName = value; break;
        case 'D': c.Description = value; break;
        default: break;
      }
    }
    columns.push_back(std::move(c));
  }
  return columns;
}

void TZefaDataSystem::ReadListingRecord() {
  for (TStringList** list : {&RuntimeConnections, &DesignConnections})
    if (!*list) {
      *list = Create<TStringList>();
      (*list)->Duplicates = dupAccept;
      (*list)->SetSorted(true);
    }
  // The reads below follow the order of the fields in the record, so they cannot be rearranged.
  // The record is owned by rec until it is added to a list, so an exception or the early return
  // frees it.
  StartData();
  auto rec = MakeOwned<TZefaDataConnection>();
  rec->Name = ReadString();
  rec->Runtime = ReadByte() != 0;
  rec->AppHandle = ReadInt32();
  rec->Identity = ReadInt32();
  rec->Version = ReadInt32();
  // Hosts before version 30003 send no visibility, so nothing is read for them and they count as
  // 2, the value that is listed for everyone.
  rec->Visibility = rec->Version >= 30003 ? static_cast<uint8_t>(ReadInt32() & 0xFF) : 2;
  if (!DeveloperZefa && rec->Visibility != 2) return;
  TStringList* list = rec->Runtime ? RuntimeConnections : DesignConnections;
  // Copied out first because release() empties rec, and the order in which call arguments are
  // evaluated is not fixed.
  const std::string name = rec->Name;
  list->AddObject(name, rec.release());
}

// Each round wakes one host through the connect event and reads the record it leaves in the block,
// until a wait of 250 ms brings no signal. The lists are emptied before control is asked for, so a
// refused gain leaves them empty rather than stale.
void TZefaDataSystem::UpdateConnections() {
  for (TStringList** list : {&RuntimeConnections, &DesignConnections}) {
    if (!*list) {
      *list = Create<TStringList>();
      (*list)->Duplicates = dupAccept;
      (*list)->SetSorted(true);
    }
    ClearStringList(*list);
  }
  platform::NamedHandle connect = platform::CreateNamedEvent("ZEFACONNECT");
  TScopeGuard closeConnect([&] { platform::CloseNamedObject(connect); });
  if (!GainControl()) return;
  SelectBlock(nullptr, false);
  // Released only after a gain that succeeded: a refused gain has nothing
  // to give back.
  TScopeGuard release([&] {
    // A manual-reset event that is pulsed wakes all the hosts waiting on it at that moment. This
    // is done while control is still held, so the hosts are told that the listing is over before
    // another client can start.
    platform::NamedHandle disconnect = platform::CreateNamedManualEvent("ZEFADISCONNECT");
    platform::PulseEvent(disconnect);
    Yield();
    platform::CloseNamedObject(disconnect);
    ReleaseControl();
  });
  // A listing round per host; a host that lists more connections than this
  // would be a host that never stops.
  for (int round = 0; round < 10000; ++round) {
    // Cleared before the request is signalled; the other way round, a quick answer could be wiped
    // out.
    platform::ResetEvent(CompletedEvent);
    platform::SetEvent(connect);
    const int r = platform::WaitForAny({CompletedEvent, ErrorEvent}, 250);
    if (r == 0) {
      try {
        ReadListingRecord();
      } catch (const Exception&) {
        // A record that cannot be read is skipped.
      }
    } else if (r != 1) {
      // Nobody took the last signal; left set, it would wake a host after the listing is over.
      platform::ResetEvent(connect);
      break;
    }
  }
}

// The runtime list decides first: a name found there once is unique even if the design list has it
// twice. A name in neither list, or lists not yet made, also give true.
bool TZefaDataSystem::IsUniqueConnection(const std::string& Name) {
  if (!RuntimeConnections || !DesignConnections) return true;
  for (TStringList* list : {RuntimeConnections, DesignConnections}) {
    int count = 0;
    for (int i = 0; i < list->Count(); ++i)
      if (SameText(list->Get(i), Name)) ++count;
    if (count > 0) return count == 1;
  }
  return true;
}

// Unlike a listing record, this one carries no identity. The event is stored only after all the
// reads have succeeded, since any of them can throw; from then on the record owns it.
void TZefaDataSystem::ReadReplyRecord(TZefaDataConnection* Connection, platform::NamedHandle DataEvent) {
  StartData();
  Connection->Name = ReadString();
  Connection->Runtime = ReadByte() != 0;
  Connection->AppHandle = ReadInt32();
  Connection->Version = ReadInt32();
  Connection->DataEvent = DataEvent;
  Connection->Connection = nullptr;
  Connection->Broken = false;
  if (DataEventHandler) DataEventHandler->AfterConnect(Connection);
}

// Tries a connection in this process first and then a host of another process. For the latter it
// signals the runtime event, waits one tick, then signals the design event as well and waits for
// whichever host acknowledges.
bool TZefaDataSystem::Connect(const std::string& Name, TZefaDataConnection* Connection) {
  // A record that connects again gives back its old gain first, or the count would rise by one
  // with each Connect and never reach 0.
  if (Connection->HoldsControl) {
    Connection->HoldsControl = false;
    ReleaseControl();
  }
  LastFailure = dfNone;
  LastError.clear();
  ReplyDamaged = false;
  // Cleared so that a non-null value after BeforeConnect can only come from a handler;
  // DataConnectManager is asked only if it is still null.
  Connection->Connection = nullptr;
  Connection->Ahead.Clear();
  Connection->BlocksRefused = Connection->BlocksServed = false;
  Connection->WalkFromFirst = false;
  // A plug-in that serves connections itself must see which one is asked for.
  Connection->Name = Name;
  if (DataEventHandler) DataEventHandler->BeforeConnect(Connection);
  if (!Connection->Connection && DataConnectManager)
    Connection->Connection = DataConnectManager->FindConnection(Name);
  if (Connection->Connection) {
    if (OnConnectionChange) OnConnectionChange(this, 0);
    platform::CloseNamedObject(Connection->DataEvent);
    Connection->DataEvent = nullptr;
    Connection->Name = Name;
    Connection->Runtime = true;
    Connection->AppHandle = 0;  // no window handles here
    Connection->Version = DataProtocolVersion;
    Connection->Broken = false;
    StartData(Connection);
    if (DataEventHandler) DataEventHandler->AfterConnect(Connection);
    return true;
  }
  // A host of another process: the controller is held from here to
  // Disconnect when the connection is made, else given back at once.
  if (!GainControl()) return false;
  bool keep = false;
  // The guard gives control back on every way out, exceptions included, until keep is set on
  // success.
  TScopeGuard release([&] {
    if (!keep) ReleaseControl();
  });
  SelectBlock(Connection, false);
  if (AutoUpdate) {
    // The listing gains control again inside this gain, so the count goes from 1 to 2 and back and
    // the mutex is not let go in between.
    UpdateConnections();
    AutoUpdate = false;
  }
  // A record connected before connects anew: its old event is let go.
  platform::CloseNamedObject(Connection->DataEvent);
  Connection->DataEvent = nullptr;
  platform::NamedHandle rtData = platform::CreateNamedEvent("ZEFARTDATA_" + Name);
  platform::NamedHandle rtAck = platform::CreateNamedEvent("ZEFARTACK_" + Name);
  platform::NamedHandle dtData = nullptr, dtAck = nullptr;
  // Returns true, with the failure recorded, only when another process holds the hub; otherwise it
  // changes nothing and the caller goes on to other causes.
  auto hubHeld = [&] {
    const std::string held = HubHeldText();
    if (held.empty()) return false;
    Fail(dfHubHeld, Format(Trans("Data connection \"%s\" cannot be opened: %s."), {Name, held}));
    return true;
  };
  if (!rtData || !rtAck) {
    platform::CloseNamedObject(rtData);
    platform::CloseNamedObject(rtAck);
    hubHeld();
    return false;
  }
  StartData();
  WriteInt32(dcAcknowledge);
  // A stale answer of an earlier exchange must not count as this one's.
  platform::ResetEvent(rtAck);
  platform::ResetEvent(ErrorEvent);
  // A signal that failed ends the attempt only if the hub is held; for any other cause the wait
  // below decides.
  if (!platform::SetEvent(rtData) && hubHeld()) {
    platform::CloseNamedObject(rtData);
    platform::CloseNamedObject(rtAck);
    StartData();
    return false;
  }
  Yield();
  ProcessMessages();
  bool success = false;
  bool progressed = false, warned = false;
  auto reply = [&](platform::NamedHandle Event) {
    try {
      ReadReplyRecord(Connection, Event);
      return true;
    } catch (const Exception&) {
      // The handle still belongs to Connect, which closes it below, so the record must not keep
      // it. This matters when AfterConnect throws after the event was already stored.
      Connection->DataEvent = nullptr;
      return false;
    }
  };
  int r = platform::WaitForAny({rtAck, ErrorEvent}, kTickMs);
  if (r == 0) {
    if (OnConnectionChange) OnConnectionChange(this, 0);
    success = reply(rtData);
    // The record owns the event now; the null keeps the closing loop below from closing it.
    if (success) rtData = nullptr;
  } else {
    dtData = platform::CreateNamedEvent("ZEFADTDATA_" + Name);
    dtAck = platform::CreateNamedEvent("ZEFADTACK_" + Name);
    if (dtData && dtAck) {
      platform::ResetEvent(dtAck);
      platform::SetEvent(dtData);
      Yield();
      // With the default of 600 ticks this waits up to about 60 seconds. An error signal (2) does
      // not end the wait but uses up a tick.
      for (int32_t i = 1; i <= EventDelays[dcAcknowledge]; ++i) {
        ProcessMessages();
        r = platform::WaitForAny({rtAck, dtAck, ErrorEvent}, kTickMs);
        if (r == 0 || r == 1) {
          if (OnConnectionChange) OnConnectionChange(this, 0);
          success = reply(r == 0 ? rtData : dtData);
          if (success) (r == 0 ? rtData : dtData) = nullptr;
          break;
        }
        if (platform::WaitInterruptRequested() || TickCallbacks(i, dcAcknowledge, Name, progressed, warned)) break;
      }
    }
  }
  // The acknowledge events serve only this handshake and are always closed; of the data events,
  // the one handed to the record is null by now.
  for (platform::NamedHandle h : {rtData, dtData, rtAck, dtAck}) platform::CloseNamedObject(h);
  StartData();
  FinalCallbacks(success, dcAcknowledge, Name, progressed, warned);
  if (success) {
    // Hands the gain from the guard to the record: Disconnect, the next Connect or the record's
    // destruction gives it back.
    Connection->HoldsControl = keep = true;
  } else if (platform::WaitInterruptRequested()) {
    // hubHeld records its own failure, so the general message is used only when neither an
    // interruption nor a held hub explains the silence.
    Fail(dfCancelled, Format(Trans("Data connection \"%s\": the wait for its host was stopped."), {Name}));
  } else if (!hubHeld()) {
    Fail(dfNoHost, Format(Trans("Data connection \"%s\": no host answers for it."), {Name}));
  }
  return success;
}

void TZefaDataSystem::Disconnect(TZefaDataConnection* Connection) {
  CloseAlt();
  Connection->Ahead.Clear();
  Connection->WalkFromFirst = false;
  if (OnConnectionChange) OnConnectionChange(this, 1);
  // The handlers run before the event is closed and control released, so they still see the record
  // as it was while connected.
  if (DataEventHandler) DataEventHandler->AfterDisconnect(Connection);
  platform::CloseNamedObject(Connection->DataEvent);
  Connection->DataEvent = nullptr;
  if (Connection->HoldsControl) {
    Connection->HoldsControl = false;
    ReleaseControl();
  }
}

// Action 0 goes on, 1 gives up, and 2 or more asks the same callback again for the same tick. With
// 2, waiting messages are processed before it is asked again.
bool TZefaDataSystem::TickCallbacks(int32_t Tick, int Command, const std::string& Name, bool& Progressed,
                                    bool& Warned) {
  uint8_t action = 0;
  auto call = [&](const TZefaWaitEvent& Event, bool Flag) {
    do {
      if (action == 2) ProcessMessages();
      action = 0;
      Event(this, Tick, EventDelays[Command], Command, Name, Flag, action);
    } while (action >= 2);
  };
  if (OnProgress) {
    Progressed = true;
    // The flag is true on the first tick only, so the callback can tell the start of a wait.
    call(OnProgress, Tick == 1);
  }
  // Once the progress callback has given up, no warning is raised. With the default of 50 the
  // first warning comes at tick 50, about 5 seconds in, and only that call has the flag set.
  if (action != 1 && Tick >= LargeTimeouts[Command] && OnTimeoutWarning) {
    Warned = true;
    call(OnTimeoutWarning, Tick == LargeTimeouts[Command]);
  }
  return action == 1;
}

// Tells the callbacks that ran during the wait that it is over: tick 0 after success, -1 after
// failure, with a maximum of 0. A callback that never ran hears nothing, and the action it sets is
// ignored.
void TZefaDataSystem::FinalCallbacks(bool Success, int Command, const std::string& Name, bool Progressed,
                                     bool Warned) {
  uint8_t action = 0;
  const int32_t tick = Success ? 0 : -1;
  if (Progressed && OnProgress) OnProgress(this, tick, 0, Command, Name, false, action);
  action = 0;
  if (Warned && OnTimeoutWarning) OnTimeoutWarning(this, tick, 0, Command, Name, false, action);
}

// Sends one request and waits for its reply. True leaves Position at 8, ready for the reply's
// data; false leaves the cause in LastFailure. A handler, a connection in this process or the host
// of another process can answer, tried in that order.
bool TZefaDataSystem::CallCommand(int Command, TZefaDataConnection* Connection) {
  // An overflow block opened for the previous reply is closed before the new request.
  CloseAlt();
  SelectBlock(Connection, Command == 0);
  const int32_t written = Position < 8 ? 8 : Position;
  std::memcpy(CurrentBlock, &written, 4);
  // Clears the overflow number, so one left by an earlier reply is not taken as part of this
  // exchange.
  std::memset(CurrentBlock + 4, 0, 4);
  Position = 8;
  if (Command != 0) {
    WriteInt32(Command);
    Position = 8;
  } else {
    // The caller's command is read back from offset 8, so that the checks, time-outs and messages
    // below work with its number and not with 0.
    Command = ReadInt32();
    Position = 8;
  }
  ReplyDamaged = false;
  LastFailure = dfNone;
  LastError.clear();
  const std::string& name = Connection->Name;
  // A command that moves or reshapes the rows ends a walk from First; the
  // rows read ahead were given back before it (UnreadRowsAhead).
  if (Command != dcNext && Command != dcEof && Command != dcGetRow && Command != dcNextRows &&
      Command != dcUnreadRows)
    Connection->WalkFromFirst = false;
  const int timing = DataCommandTiming(Command);
  // Handlers get a pointer to this local, so it must not be kept after AfterCommand.
  TZefaCommandInfo info{Connection, Command, false};
  if (DataEventHandler) DataEventHandler->BeforeCommand(this, &info);
  bool result = false;
  if (info.Handled) {
    result = true;
  } else if (Connection->Connection) {
    try {
      // The host object works directly on the private block, so there is no event, time-out or
      // mutex here.
      result = Connection->Connection->ServeFrom(LocalBlock.data()) && ReadReplyHeader(Connection->Connection);
      if (!result)
        Fail(dfRefused, Format(Trans("Data connection \"%s\": the command %d is not served in this process."),
                               {name, Command}));
    } catch (const Exception& e) {
      // EDataRequest means that the request was turned down; any other exception is reported as a
      // damaged reply.
      Fail(dynamic_cast<const EDataRequest*>(&e) ? dfRefused : dfDamaged,
           Format(Trans("Data connection \"%s\": %s"), {name, std::string(e.what())}));
      result = false;
    }
  } else if (!Connection->DataEvent) {
    Fail(dfNoHost, Format(Trans("Data connection \"%s\" is not connected."), {name}));
  } else if (Connection->Broken) {
    Fail(dfSilent, Format(Trans("Data connection \"%s\": its host did not answer an earlier request."), {name}));
  } else if (Command < 1 || Command >= 14) {
    // Checked before the wait, since the time-out tables have no entries for such numbers.
    Fail(dfRefused, Format(Trans("Data connection \"%s\": the command %d does not exist."), {name, Command}));
  } else if (!platform::ViewIntact(SharedBlock)) {
    // The request was in the part that may have been lost, so this command fails; growing the
    // block back lets a later one go through.
    platform::RepairView(SharedBlock);
    Fail(dfDamaged,
         Format(Trans("Data connection \"%s\": the shared data block was cut short by another process."), {name}));
  } else {
    // A late answer to an earlier request must not pass for this one's.
    platform::ResetEvent(CompletedEvent);
    platform::ResetEvent(ErrorEvent);
    const bool sent = platform::SetEvent(Connection->DataEvent);
    Yield();
    // 0 stands for an unknown process, and the checks on the host's process are then skipped.
    const pid_t host = Connection->AppHandle > 0 ? static_cast<pid_t>(Connection->AppHandle) : 0;
    bool progressed = false, warned = false, completed = false, ended = false;
    // The time-out bounds the whole command, however long each wait takes.
    const int64_t deadline = NowMs() + int64_t{EventDelays[timing]} * kTickMs;
    const std::string held = sent ? std::string() : HubHeldText();
    if (!held.empty()) {
      // The request never reached the host: waiting for it is in vain.
      Fail(dfHubHeld, Format(Trans("Data connection \"%s\": \"%s\" cannot be sent: %s."),
                             {name, std::string(DataCommandName(timing)), held}));
      ended = true;
    }
    int32_t i = 1;
    for (; !ended && i <= EventDelays[timing] && NowMs() < deadline; ++i) {
      ProcessMessages();
      const int r = platform::WaitForAny({CompletedEvent, ErrorEvent}, kTickMs);
      if (r == 0) {
        completed = true;
        break;
      }
      // An error signal ends the wait only when it carries an error reply
      // (offset 0 = -1): any host may signal it for its own reasons.
      int32_t marker = 0;
      if (r == 1 && platform::ViewIntact(SharedBlock)) std::memcpy(&marker, SharedBlock, 4);
      if (marker == -1) {
        std::string why;
        // A message that cannot be read leaves why empty; the refusal is still reported as one.
        try {
          Position = 8;
          why = ReadString();
        } catch (const EDataReply&) {
        }
        // The record is not marked Broken here: the host has answered, so no late reply is due.
        // The ends below leave a request unanswered and do mark it.
        Fail(dfRefused, Format(Trans("Data connection \"%s\": its host refused the request (%s)."), {name, why}));
        ended = true;
        break;
      }
      if (platform::WaitInterruptRequested()) {
        Fail(dfCancelled, Format(Trans("Data connection \"%s\": the wait for its host was stopped."), {name}));
        Connection->Broken = true;
        ended = true;
        break;
      }
      // At 100 ms a tick, every tenth tick is about one second.
      if (host && i % kHostCheckTicks == 0 && platform::StateOfProcess(host) == platform::ProcessState::Gone) {
        Fail(dfGone, Format(Trans("Data connection \"%s\": its host (process %d) has ended."), {name, host}));
        Connection->Broken = true;
        ended = true;
        break;
      }
      if (TickCallbacks(i, timing, name, progressed, warned)) {
        Fail(dfCancelled, Format(Trans("Data connection \"%s\": the wait for its host was stopped."), {name}));
        Connection->Broken = true;
        ended = true;
        break;
      }
    }
    if (completed) {
      try {
        // The block can have been cut short after the check made before sending, so it is checked
        // again before the reply is read.
        if (!platform::ViewIntact(SharedBlock)) {
          platform::RepairView(SharedBlock);
          throw EDataReply(Trans("the shared data block was cut short by another process"));
        }
        result = ReadReplyHeader();
        if (!result) Fail(dfDamaged, Format(Trans("Data connection \"%s\": its host's reply cannot be read."), {name}));
      } catch (const Exception& e) {
        Fail(dfDamaged, Format(Trans("Data connection \"%s\": its host's reply cannot be read (%s)."),
                               {name, std::string(e.what())}));
        result = false;
      }
    } else if (!ended) {
      // Reached when the ticks or the deadline ran out. The host may still write its reply later,
      // so further commands are refused until the record connects again.
      Connection->Broken = true;
      std::string state;
      if (host && platform::StateOfProcess(host) == platform::ProcessState::Stopped)
        state = Format(Trans("; its process %d is stopped"), {host});
      if (const std::string hub = HubHeldText(); !hub.empty()) state += "; " + hub;
      Fail(dfSilent, Format(Trans("Data connection \"%s\": its host did not answer \"%s\" within %d seconds%s."),
                            {name, std::string(DataCommandName(timing)),
                             static_cast<int>((EventDelays[timing] * kTickMs + 500) / 1000), state}));
    }
    // Called after the reply's header has been read, so the callbacks are told whether the command
    // worked and not merely that a signal came.
    FinalCallbacks(result, timing, name, progressed, warned);
  }
  Position = 8;
  // Only a First that succeeded starts a walk in which rows may be asked for in blocks.
  if (Command == dcFirst) Connection->WalkFromFirst = result;
  if (DataEventHandler) DataEventHandler->AfterCommand(this, &info);
  return result;
}

// ---- Data event broadcaster --------------------------------------------------------------

namespace {

using ID = IZefaDataEvents;
template <class T>
T* Obj(const TZefaEventHandler& H) {
  // Gives null when the object of the event is not a T.
  return dynamic_cast<T*>(H.ObjectParam);
}
// The handler class broadcasts by the row's number counted from 1, so BeforeConnect is 1 and
// AfterCommand 7; a row that moves needs its number changed there too. The comma in each lambda
// makes the void call and then returns true.
const TZefaEventRow<ID> kDataEvents[] = {
    {"BeforeConnect", false, [](ID& e, const TZefaEventHandler& h) { return e.BeforeConnect(Obj<TZefaDataConnection>(h)), true; }},
    {"AfterDisconnect", false, [](ID& e, const TZefaEventHandler& h) { return e.AfterDisconnect(Obj<TZefaDataConnection>(h)), true; }},
    {"AfterConnect", false, [](ID& e, const TZefaEventHandler& h) { return e.AfterConnect(Obj<TZefaDataConnection>(h)), true; }},
    {"ControlGained", false, [](ID& e, const TZefaEventHandler& h) { return e.ControlGained(Obj<TZefaDataSystem>(h)), true; }},
    {"ControlReleased", false, [](ID& e, const TZefaEventHandler& h) { return e.ControlReleased(Obj<TZefaDataSystem>(h)), true; }},
    {"BeforeCommand", false, [](ID& e, const TZefaEventHandler& h) {
       // This is the info that CallCommand holds, so a Handled set by a listener is seen there as
       // soon as the broadcast returns.
       return e.BeforeCommand(Obj<TZefaDataSystem>(h), static_cast<TZefaCommandInfo*>(h.PointerParam)), true;
     }},
    {"AfterCommand", false, [](ID& e, const TZefaEventHandler& h) {
       return e.AfterCommand(Obj<TZefaDataSystem>(h), static_cast<TZefaCommandInfo*>(h.PointerParam)), true;
     }},
};

}  // namespace

std::span<const TZefaDataEventHandler::Row> TZefaDataEventHandler::Events() { return kDataEvents; }

}  // namespace zefa
