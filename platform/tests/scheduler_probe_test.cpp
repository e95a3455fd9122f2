// Telling a scheduler that is certainly down without the print library: only
// a refused local socket with nothing naming another scheduler counts; a
// socket that takes connections, or any setting the library would follow,
// leaves the question to the library.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/scheduler_probe.h"

namespace zp = zefa::platform;

namespace {

class SchedulerProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zf_probe_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    place_.ConfigFiles = {dir_ + "/etc/client.conf", dir_ + "/home/.cups/client.conf"};
    place_.LocalSocket = dir_ + "/cups.sock";
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // A socket at the place's path: listening like a scheduler, or only bound,
  // as a scheduler that ended leaves it.
  void MakeSocket(bool Listening) {
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd_, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, place_.LocalSocket.c_str());
    ASSERT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    if (Listening) {
      ASSERT_EQ(listen(fd_, 4), 0);
    }
  }
  std::string dir_;
  zp::SchedulerPlace place_;
  int fd_ = -1;
};

TEST_F(SchedulerProbeTest, ARefusingLocalSocketIsDownWithTheLibrarysMessageParts) {
  MakeSocket(false);
  std::string server;
  int error = 0;
  ASSERT_TRUE(zp::SchedulerKnownDown(place_, server, error));
  EXPECT_EQ(server, place_.LocalSocket);
  EXPECT_EQ(error, ECONNREFUSED);
}

TEST_F(SchedulerProbeTest, AListeningSocketOrAnythingNamingAnotherSchedulerIsLeftToTheLibrary) {
  struct Case {
    const char* what;
    void (*change)(zp::SchedulerPlace&, const std::string& dir);
    bool listening;
  };
  static const Case cases[] = {
      {"a scheduler listening", [](zp::SchedulerPlace&, const std::string&) {}, true},
      {"CUPS_SERVER", [](zp::SchedulerPlace& p, const std::string&) { p.ServerVariable = "printhost"; }, false},
      {"CUPS_SERVER empty", [](zp::SchedulerPlace& p, const std::string&) { p.ServerVariable = ""; }, false},
      {"IPP_PORT", [](zp::SchedulerPlace& p, const std::string&) { p.PortVariable = "8631"; }, false},
      {"a system client.conf",
       [](zp::SchedulerPlace& p, const std::string& dir) {
         std::system(("mkdir -p '" + dir + "/etc'").c_str());
         std::ofstream(p.ConfigFiles[0]) << "ServerName printhost\n";
       },
       false},
      {"the user's client.conf",
       [](zp::SchedulerPlace& p, const std::string& dir) {
         std::system(("mkdir -p '" + dir + "/home/.cups'").c_str());
         std::ofstream(p.ConfigFiles[1]) << "ServerName printhost\n";
       },
       false},
      {"configuration files unknown", [](zp::SchedulerPlace& p, const std::string&) { p.ConfigFiles.clear(); },
       false},
      {"local socket unknown", [](zp::SchedulerPlace& p, const std::string&) { p.LocalSocket.clear(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    fd_ = -1;
    SetUp();
    MakeSocket(c.listening);
    c.change(place_, dir_);
    std::string server;
    int error = 0;
    EXPECT_FALSE(zp::SchedulerKnownDown(place_, server, error));
  }
}

// Without the local socket the library goes to localhost: a port nobody
// listens at is down, a listening one is not.
TEST_F(SchedulerProbeTest, WithoutTheLocalSocketLocalhostIsAsked) {
  for (const bool listening : {false, true}) {
    SCOPED_TRACE(listening ? "listening" : "closed");
    const int tcp = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(tcp, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ASSERT_EQ(bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(getsockname(tcp, reinterpret_cast<sockaddr*>(&a), &size), 0);
    if (listening) {
      ASSERT_EQ(listen(tcp, 4), 0);
    }
    place_.Port = std::to_string(ntohs(a.sin_port));
    std::string server;
    int error = 0;
    const bool down = zp::SchedulerKnownDown(place_, server, error);
    close(tcp);
    EXPECT_EQ(down, !listening);
    if (down) {
      EXPECT_EQ(server, "localhost");
    }
  }
}

}  // namespace
