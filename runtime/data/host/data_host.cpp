#include "runtime/data/host/data_host.h"

#include <chrono>
#include <cstring>

#include "platform/program_info.h"
#include "runtime/classes/format.h"
#include "runtime/classes/translation.h"

namespace zefa {

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A listing is over 250 ms after its last answer; a pulse of "ZEFADISCONNECT"
// that came while this host was busy is not waited for longer than this.
constexpr int64_t kListingOverMs = 2000;

}  // namespace

TZefaDataHost::TZefaDataHost(int32_t AVersion, uint8_t AVisibility)
    : Version(AVersion), Visibility(AVisibility), AppHandle(platform::CurrentProcessId()) {}

TZefaDataHost::~TZefaDataHost() {
  for (Served& s : Connections) {
    platform::CloseNamedObject(s.DataEvent);
    platform::CloseNamedObject(s.AckEvent);
  }
  for (platform::NamedHandle h : {CompletedEvent, ErrorEvent, ConnectEvent, DisconnectEvent})
    platform::CloseNamedObject(h);
}

void TZefaDataHost::Add(TZefaHostConnection* C, bool Runtime) { Connections.push_back(Served{C, Runtime}); }

bool TZefaDataHost::Start() {
  CompletedEvent = platform::CreateNamedEvent("ZEFACOMPLETED");
  ErrorEvent = platform::CreateNamedEvent("ZEFAERROR");
  ConnectEvent = platform::CreateNamedEvent("ZEFACONNECT");
  DisconnectEvent = platform::CreateNamedManualEvent("ZEFADISCONNECT");
  if (!CompletedEvent || !ErrorEvent || !ConnectEvent || !DisconnectEvent) return false;
  for (Served& s : Connections) {
    const std::string kind = s.Runtime ? "RT" : "DT";
    s.DataEvent = platform::CreateNamedEvent("ZEFA" + kind + "DATA_" + s.Connection->Name());
    s.AckEvent = platform::CreateNamedEvent("ZEFA" + kind + "ACK_" + s.Connection->Name());
    if (!s.DataEvent || !s.AckEvent) return false;
    // A request still signalled was made to an earlier host of this name
    // that ended before answering; its client has given up on it. Answered
    // now, its reply would land in the middle of the next client's connect.
    platform::ResetEvent(s.DataEvent);
  }
  return true;
}

void TZefaDataHost::ListNext() {
  Served& s = Connections[nextListed_++];
  TZefaHostConnection* c = s.Connection;
  c->Rewind();
  c->WriteString(c->Name());
  c->WriteByte(s.Runtime ? 1 : 0);
  c->WriteInt32(AppHandle);
  c->WriteInt32(static_cast<int32_t>(nextListed_));  // the identity: its place here
  c->WriteInt32(Version);
  if (Version >= 30003) c->WriteInt32(Visibility);
  c->FinishReply();
  lastListedMs_ = NowMs();
  Signal(CompletedEvent);
}

void TZefaDataHost::AnswerError(Served& S, const std::string& Message) {
  TZefaHostConnection* c = S.Connection;
  if (!platform::ViewIntact(c->MainView) && !platform::RepairView(c->MainView)) return;
  try {
    c->Rewind();
    c->WriteString(Message.substr(0, 1000));
  } catch (const std::exception&) {
    c->Rewind();
  }
  const int32_t marker = -1, none = 0;
  std::memcpy(c->MainView, &marker, 4);
  std::memcpy(c->MainView + 4, &none, 4);
  Signal(ErrorEvent);
}

void TZefaDataHost::Answer(Served& S) {
  TZefaHostConnection* c = S.Connection;
  if (!platform::ViewIntact(c->MainView)) {
    AnswerError(S, Trans("The data block was cut short by another process."));
    return;
  }
  int32_t command = 0;
  std::memcpy(&command, c->MainView + 8, 4);
  if (!BeforeAnswer(S, command)) return;
  bool answered = false;
  std::string error;
  try {
    if (command == dcAcknowledge) {
      c->Rewind();
      c->WriteString(c->Name());
      c->WriteByte(S.Runtime ? 1 : 0);
      c->WriteInt32(AppHandle);
      c->WriteInt32(Version);
      c->FinishReply();
      answered = true;
    } else {
      answered = ServeCommand(c);
      if (!answered) error = Format(Trans("Unknown data command %d."), {command});
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  // A request read or a reply written while the block was cut short was
  // not the client's.
  if (!platform::ViewIntact(c->MainView)) {
    answered = false;
    error = Trans("The data block was cut short by another process.");
  }
  if (!answered) {
    AnswerError(S, error);
    return;
  }
  Signal(command == dcAcknowledge ? S.AckEvent : CompletedEvent);
}

bool TZefaDataHost::ServeOnce(uint32_t TimeoutMs) {
  if (nextListed_ >= Connections.size() && NowMs() - lastListedMs_ > kListingOverMs) nextListed_ = 0;
  std::vector<platform::NamedHandle> wait;
  for (Served& s : Connections) wait.push_back(s.DataEvent);
  wait.push_back(DisconnectEvent);
  const bool listing = nextListed_ < Connections.size();
  if (listing) wait.push_back(ConnectEvent);
  const int r = platform::WaitForAny(wait, TimeoutMs);
  if (r < 0) return false;
  const size_t i = static_cast<size_t>(r);
  if (i < Connections.size()) {
    Answer(Connections[i]);
  } else if (i == Connections.size()) {
    nextListed_ = 0;  // a listing ended: the next one lists everything again
  } else {
    ListNext();
  }
  return true;
}

}  // namespace zefa
