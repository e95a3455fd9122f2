// A host process for tests: serves SQLite queries as data connections over
// the host library, with knobs that make it misbehave the ways real hosts do.
//
//   zefa_testhost --prefix P --conn Name=file.db:SELECT ... [--conn ...]
//     --design-time         the connections are design-time ones
//     --version N           protocol version in the listing (30002: no visibility)
//     --visibility N        visibility in the listing
//     --delay-ms N          wait before every answer
//     --never-answer        never answer commands 1 to 10
//     --never-ack           never acknowledge a connect
//     --ack-after-ms N      acknowledge a connect only after N ms
//     --error-every N       signal ZEFAERROR before every Nth answer
//     --crash-after N       exit after N answered commands, halfway into the next reply
//     --stop-after N        stop (SIGSTOP) after N answered commands, halfway
//                           into the next reply
//     --no-row-blocks       refuse rows in blocks, as a host of an older build
//     --cut-block N         after N answered commands, cut the shared block to
//                           nothing before writing the next reply (once)
//     --garbage             answer commands 1 to 10 with random bytes
//     --hold-controller     take the clients' controller mutex and keep it
//                           (prints HOLDING once it has it)
//
// Prints READY once every named object exists; ends on SIGTERM, removing the
// shared objects it created that no other process holds.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/named_objects.h"
#include "platform/wait_interrupt.h"
#include "runtime/classes/object.h"
#include "runtime/classes/text_utils.h"
#include "runtime/data/host/data_host.h"
#include "runtime/data/host/host_connection.h"
#include "runtime/data/host/sqlite_connection.h"
#include "runtime/units.h"

using namespace zefa;

namespace {

volatile std::sig_atomic_t gStop = 0;
// A request being served (a query waiting for a locked database) ends too.
void OnTerm(int) {
  gStop = 1;
  platform::RequestWaitInterrupt();
}

struct Knobs {
  int DelayMs = 0, AckAfterMs = -1, ErrorEvery = 0, CrashAfter = -1, StopAfter = -1, CutBlock = -1;
  bool NeverAnswer = false, NeverAck = false, Garbage = false, HoldController = false, NoRowBlocks = false;
};

class TestHost : public TZefaDataHost {
 public:
  using TZefaDataHost::TZefaDataHost;
  Knobs K;

 protected:
  bool BeforeAnswer(Served& S, int32_t Command) override {
    if (Command == dcAcknowledge) {
      if (K.NeverAck) return false;
      if (K.AckAfterMs >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(K.AckAfterMs));
      return true;
    }
    if (K.DelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(K.DelayMs));
    if (K.NeverAnswer) return false;
    ++answered_;
    if (K.ErrorEvery > 0 && answered_ % K.ErrorEvery == 0) platform::SetEvent(ErrorEvent);
    if (K.CrashAfter >= 0 && answered_ > K.CrashAfter) {
      // Half a reply, then gone.
      std::memset(S.Connection->MainView + 8, 0xAB, 64);
      std::_Exit(3);
    }
    if (K.StopAfter >= 0 && answered_ > K.StopAfter) {
      std::memset(S.Connection->MainView + 8, 0xAB, 64);
      raise(SIGSTOP);
    }
    if (K.CutBlock >= 0 && answered_ > K.CutBlock && !cut_) {
      cut_ = true;
      if (!platform::ResizeNamedMapping("ZEFABUFFER", 0))
        std::fprintf(stderr, "zefa_testhost: the block could not be cut\n");
    }
    if (K.Garbage) {
      std::uniform_int_distribution<int> byte(0, 255);
      uint8_t* b = S.Connection->MainView;
      const int n = std::uniform_int_distribution<int>(8, 2048)(rng_);
      for (int i = 4; i < n; ++i) b[i] = static_cast<uint8_t>(byte(rng_));
      // Now and then an overflow number naming a block that may not exist.
      if (byte(rng_) < 32) b[4] = static_cast<uint8_t>(byte(rng_));
      else b[4] = 0;
      platform::SetEvent(CompletedEvent);
      return false;
    }
    return true;
  }

 private:
  int answered_ = 0;
  bool cut_ = false;
  std::mt19937 rng_{12345};
};

}  // namespace

int main(int argc, char** argv) {
  std::string prefix;
  bool designTime = false;
  int32_t version = DataProtocolVersion;
  int visibility = 2;
  Knobs knobs;
  struct ConnArg {
    std::string Name, Db, Sql;
  };
  std::vector<ConnArg> conns;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zefa_testhost: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--prefix") prefix = next();
    else if (a == "--conn") {
      const std::string v = next();
      const size_t eq = v.find('='), colon = v.find(':', eq == std::string::npos ? 0 : eq);
      if (eq == std::string::npos || colon == std::string::npos) {
        std::fprintf(stderr, "zefa_testhost: --conn Name=file.db:SELECT ...\n");
        return 2;
      }
      conns.push_back({v.substr(0, eq), v.substr(eq + 1, colon - eq - 1), v.substr(colon + 1)});
    } else if (a == "--design-time") designTime = true;
    else if (a == "--version") version = std::atoi(next().c_str());
    else if (a == "--visibility") visibility = std::atoi(next().c_str());
    else if (a == "--delay-ms") knobs.DelayMs = std::atoi(next().c_str());
    else if (a == "--never-answer") knobs.NeverAnswer = true;
    else if (a == "--never-ack") knobs.NeverAck = true;
    else if (a == "--ack-after-ms") knobs.AckAfterMs = std::atoi(next().c_str());
    else if (a == "--error-every") knobs.ErrorEvery = std::atoi(next().c_str());
    else if (a == "--crash-after") knobs.CrashAfter = std::atoi(next().c_str());
    else if (a == "--stop-after") knobs.StopAfter = std::atoi(next().c_str());
    else if (a == "--no-row-blocks") knobs.NoRowBlocks = true;
    else if (a == "--garbage") knobs.Garbage = true;
    else if (a == "--cut-block") knobs.CutBlock = std::atoi(next().c_str());
    else if (a == "--hold-controller") knobs.HoldController = true;
    else {
      std::fprintf(stderr, "zefa_testhost: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (!prefix.empty()) platform::SetNamedObjectPrefix(prefix);
  std::signal(SIGTERM, OnTerm);
  std::signal(SIGINT, OnTerm);

  InitializeUnits();
  TestHost host(version, static_cast<uint8_t>(visibility));
  host.K = knobs;
  std::vector<TZefaSqliteConnection*> objects;
  for (const ConnArg& c : conns) {
    auto* o = Create<TZefaSqliteConnection>(c.Name, c.Db, c.Sql);
    o->ServeRowBlocks = !knobs.NoRowBlocks;
    objects.push_back(o);
    host.Add(o, !designTime);
  }
  if (!host.Start()) {
    std::fprintf(stderr, "zefa_testhost: the named objects could not be opened\n");
    return 1;
  }
  platform::NamedHandle controller = nullptr;
  if (knobs.HoldController) {
    controller = platform::CreateNamedMutex("ZEFACONTROLER");
    int r = platform::wrTimeout;
    while (!gStop && r != 0 && r != platform::wrAbandoned) r = platform::WaitForAny({controller}, 100);
    std::printf("HOLDING\n");
  }
  std::printf("READY\n");
  std::fflush(stdout);
  while (!gStop) host.ServeOnce(100);
  if (controller) {
    platform::ReleaseMutex(controller);
    platform::CloseNamedObject(controller);
  }
  for (TZefaSqliteConnection* o : objects) o->free();
  FinalizeUnits();
  // What this host made and no client holds any more goes with it.
  platform::RemoveCreatedNamedObjects();
  return 0;
}
