// Serving data connections to clients in other processes (see the host
// contract in host_connection.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/named_objects.h"
#include "runtime/data/connect_manager.h"
#include "runtime/model/zefa_define.h"

namespace zefa {

class TZefaDataHost {
 public:
  // Version and Visibility go into every listing record.
  explicit TZefaDataHost(int32_t Version = DataProtocolVersion, uint8_t Visibility = 2);
  virtual ~TZefaDataHost();
  TZefaDataHost(const TZefaDataHost&) = delete;
  TZefaDataHost& operator=(const TZefaDataHost&) = delete;

  // Serves C (not owned) as a run-time or a design-time connection.
  void Add(TZefaHostConnection* C, bool Runtime);
  // Opens every named object; false when one cannot be had.
  bool Start();
  // Waits up to TimeoutMs for one signal and answers it; false when none came.
  bool ServeOnce(uint32_t TimeoutMs);

  int32_t Version;
  uint8_t Visibility;
  // The "application handle" of the records: this process's id, by which
  // clients notice a host that has ended.
  int32_t AppHandle;

  struct Served {
    TZefaHostConnection* Connection;
    bool Runtime;
    platform::NamedHandle DataEvent = nullptr;
    platform::NamedHandle AckEvent = nullptr;
  };
  std::vector<Served> Connections;

  // Answers the request in the block to S. Whatever the block holds, the
  // answer is a reply or an error reply (ZEFAERROR with offset 0 = -1 and a
  // message String at offset 8); a block another process cut short is grown
  // back and answered with an error.
  void Answer(Served& S);

  platform::NamedHandle CompletedEvent = nullptr, ErrorEvent = nullptr, ConnectEvent = nullptr,
                        DisconnectEvent = nullptr;

 protected:
  // Called before a request (Command, read at offset 8) is answered; false
  // leaves it unanswered. Test hosts misbehave here.
  virtual bool BeforeAnswer(Served& S, int32_t Command) { return true; }
  // The reply is in the block; the event tells the client.
  virtual void Signal(platform::NamedHandle Event) { platform::SetEvent(Event); }

 private:
  void ListNext();
  void AnswerError(Served& S, const std::string& Message);
  // The next connection to list in this listing; Connections.size() when all are.
  size_t nextListed_ = 0;
  int64_t lastListedMs_ = 0;
};

}  // namespace zefa
