// Printing when the print scheduler or its queue fails: each fault ends the
// job with the reason the user needs, at once or within the request
// time-out, never in silence. Each test runs its own scheduler (own
// configuration folder, socket and queue) and stops only that one.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/print_service.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/output/job/report_system.h"
#include "runtime/output/print/canvas_report.h"
#include "runtime/output/printer_device.h"
#include "runtime/output/tests/cups_queue.h"
#include "runtime/output/tests/printer_fixture.h"

namespace zefa {
namespace {

namespace fs = std::filesystem;
using testing::Shell;

constexpr int kTimeout = 2;  // seconds per request to the scheduler

// A scheduler of the test's own with one queue "P" that prints into
// /dev/null; CUPS_SERVER points at it while it lives.
class PrivateScheduler {
 public:
  PrivateScheduler() {
    char tmpl[] = "/tmp/zf-cupsd-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (const char* sub : {"spool", "cache", "state", "log", "tmp"}) fs::create_directory(dir_ + "/" + sub);
    fs::permissions(dir_ + "/tmp", fs::perms::all | fs::perms::sticky_bit);
    socket_ = dir_ + "/cups.sock";
    std::ofstream(dir_ + "/cupsd.conf") << "Listen " << socket_
                                        << "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
    std::ofstream(dir_ + "/cups-files.conf")
        << "ServerRoot " << dir_ << "\nRequestRoot " << dir_ << "/spool\nCacheDir " << dir_ << "/cache\nStateDir "
        << dir_ << "/state\nTempDir " << dir_ << "/tmp\nErrorLog " << dir_ << "/log/error_log\nAccessLog " << dir_
        << "/log/access_log\nPageLog " << dir_ << "/log/page_log\nFileDevice Yes\n";
    pid_ = fork();
    if (pid_ == 0) {
      execlp("cupsd", "cupsd", "-f", "-c", (dir_ + "/cupsd.conf").c_str(), "-s", (dir_ + "/cups-files.conf").c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    const char* old = std::getenv("CUPS_SERVER");
    hadServer_ = old != nullptr;
    if (old) oldServer_ = old;
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    for (int i = 0; i < 100 && !Running(); ++i) usleep(100000);
    if (Running()) ready_ = Admin("lpadmin -p P -E -v file:///dev/null -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd");
  }
  ~PrivateScheduler() {
    Stop();
    if (hadServer_) setenv("CUPS_SERVER", oldServer_.c_str(), 1);
    else unsetenv("CUPS_SERVER");
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  PrivateScheduler(const PrivateScheduler&) = delete;
  PrivateScheduler& operator=(const PrivateScheduler&) = delete;

  bool Ready() const { return ready_; }
  bool Running() const { return Shell("lpstat -h " + socket_ + " -r 2>&1").find("is running") != std::string::npos; }
  // Runs an administration command against this scheduler only.
  bool Admin(const std::string& command) const {
    return std::system(("CUPS_SERVER=" + socket_ + " " + command + " >/dev/null 2>&1").c_str()) == 0;
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void Freeze() { kill(pid_, SIGSTOP); }

 private:
  std::string dir_, socket_, oldServer_;
  bool hadServer_ = false, ready_ = false;
  pid_t pid_ = -1;
};

// A status label that keeps its caption.
class TextLabel : public TPKStatusLabel {
 public:
  explicit TextLabel(TComponent* Owner) : TPKStatusLabel(Owner) {}
  std::string Caption() const override { return text; }
  void SetCaption(const std::string& Value) override { text = Value; }
  std::string text;
};

class PrintFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v cupsd >/dev/null 2>&1") != 0) {
      if (std::getenv("CI")) FAIL() << "cupsd is not installed";
      GTEST_SKIP() << "cupsd is not installed";
    }
    scheduler_ = std::make_unique<PrivateScheduler>();
    if (!scheduler_->Ready()) {
      if (std::getenv("CI")) FAIL() << "the private scheduler did not start";
      GTEST_SKIP() << "the private scheduler did not start";
    }
    platform::SetPrintRequestTimeout(kTimeout);
    previous_ = platform::InstallPrintService(platform::MakeCupsPrintService());
    GlobalDevice().Reset();
  }
  void TearDown() override {
    if (!scheduler_ || !scheduler_->Ready()) return;
    GlobalDevice().Reset();
    platform::InstallPrintService(std::move(previous_));
    GlobalDevice().Reset();
    platform::SetPrintRequestTimeout(0);
    scheduler_.reset();
  }

  // Prints two pages to P, calling Between after the first; the error the
  // job raised (empty: none) and the messages shown on the way.
  struct Outcome {
    std::string error, status;  // status: the status text at the job's end
    std::vector<std::string> messages;
    bool aborted = false;
    double seconds = 0;
  };
  Outcome PrintToP(const std::function<void()>& Before, const std::function<void()>& Between = {}) {
    Outcome o;
    testing::CapturedMessages messages;
    TOwned<TPrintwick> report(Create<TPrintwick>(nullptr));
    EXPECT_TRUE(report->SelectPrinter("P"));
    TOwned<TextLabel> label(Create<TextLabel>(nullptr));
    report->SetStatusLabel(label.get());
    report->OnPrint = [&](TObject*) {
      report->PrintLeft("one", 1);
      if (Between) Between();
      report->NewPage();
      report->PrintLeft("two", 1);
    };
    if (Before) Before();
    const auto start = std::chrono::steady_clock::now();
    try {
      report->Execute();
    } catch (const Exception& e) {
      o.error = e.what();
    }
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.messages = messages.Texts();
    o.status = label->text;
    report->SetStatusLabel(nullptr);
    o.aborted = report->Aborted();
    return o;
  }

  std::unique_ptr<PrivateScheduler> scheduler_;
  std::unique_ptr<platform::PrintService> previous_;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(PrintFaults, TheQueueIsCheckedWhenTheJobStarts) {
  struct Case {
    const char* what;
    std::string command;
    const char* error;
  } cases[] = {
      {"queue deleted", "lpadmin -x P", "the queue does not exist (The printer or class does not exist.)"},
      {"queue rejecting", "cupsreject -r 'out of paper' P", "the queue is not accepting jobs (out of paper)"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(scheduler_->Admin("lpadmin -p P -E -v file:///dev/null -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd")) << c.what;
    const Outcome o = PrintToP([&] { ASSERT_TRUE(scheduler_->Admin(c.command)) << c.what; });
    EXPECT_TRUE(Has(o.error, "Invalid Printer - P")) << c.what << ": " << o.error;
    EXPECT_TRUE(Has(o.error, c.error)) << c.what << ": " << o.error;
  }
  // The scheduler gone: its socket is named in the reason.
  const Outcome o = PrintToP([&] { scheduler_->Stop(); });
  EXPECT_TRUE(Has(o.error, "the print scheduler is not running (/tmp/zf-cupsd-")) << o.error;
}

TEST_F(PrintFaults, FaultsDuringTheJobEndItWithTheSchedulersReason) {
  Outcome o = PrintToP({}, [&] { ASSERT_TRUE(scheduler_->Admin("lpadmin -x P")); });
  EXPECT_EQ(o.error, "The print job could not be sent to P: the queue does not exist "
                     "(The printer or class does not exist.)");
  ASSERT_TRUE(scheduler_->Admin("lpadmin -p P -E -v file:///dev/null -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd"));
  o = PrintToP({}, [&] { scheduler_->Stop(); });
  EXPECT_TRUE(Has(o.error, "The print job could not be sent to P: the print scheduler is not running")) << o.error;
}

TEST_F(PrintFaults, AFrozenSchedulerTimesOut) {
  const Outcome o = PrintToP([&] { scheduler_->Freeze(); });
  EXPECT_TRUE(Has(o.error, "the print scheduler did not answer within 2 seconds")) << o.error;
  EXPECT_LT(o.seconds, 6 * kTimeout);
}

// A stopped queue takes the job and holds it: that succeeds, and the user
// is told that the printer is paused, whether it was paused before the job
// or while its pages were made: in a message box, in the job's status text
// and in the device's warnings, which a host without message boxes reads.
TEST_F(PrintFaults, APausedQueueTakesTheJobWithAWarning) {
  for (const bool midJob : {false, true}) {
    SCOPED_TRACE(midJob ? "paused mid-job" : "paused before");
    ASSERT_TRUE(scheduler_->Admin("cupsenable P"));
    const std::function<void()> pause = [&] { ASSERT_TRUE(scheduler_->Admin("cupsdisable P")); };
    const Outcome o = midJob ? PrintToP({}, pause) : PrintToP(pause);
    EXPECT_EQ(o.error, "");
    EXPECT_FALSE(o.aborted);
    ASSERT_EQ(o.messages.size(), 1u);
    EXPECT_TRUE(Has(o.messages[0], "The printer P is paused")) << o.messages[0];
    ASSERT_EQ(GlobalDevice().Warnings().size(), 1u);
    EXPECT_EQ(GlobalDevice().Warnings()[0], o.messages[0]);
    EXPECT_TRUE(Has(o.status, "\r" + o.messages[0])) << o.status;
    EXPECT_GT(platform::LastCupsJobId(), 0);
  }
  // The next job to a printer that prints starts without them.
  ASSERT_TRUE(scheduler_->Admin("cupsenable P"));
  const Outcome o = PrintToP({});
  EXPECT_TRUE(o.messages.empty());
  EXPECT_TRUE(GlobalDevice().Warnings().empty());
}

// With no scheduler from the start there is no printer: the message shows
// and the report system's job ends in the silent abort that carries it.
TEST_F(PrintFaults, NoSchedulerEndsTheReportSystemJobInAnAbortWithTheMessage) {
  scheduler_->Stop();
  GlobalDevice().Reset();
  testing::CapturedMessages messages;
  TOwned<TReportSystem> rs(Create<TReportSystem>(nullptr));
  rs->DefaultDest = rdPrinter;
  rs->SystemSetups = 0;
  rs->OverrideStatus = [](TReportSystem*, TOverrideMode, TComponent*& form) { form = nullptr; };
  bool printed = false;
  rs->OnPrint = [&](TObject*) { printed = true; };
  try {
    rs->Execute();
    ADD_FAILURE() << "no abort";
  } catch (const EAbort& e) {
    EXPECT_EQ(e.Reason(), "No printers are defined, aborting print job.");
  }
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"No printers are defined, aborting print job."});
  EXPECT_TRUE(rs->Aborted);
  EXPECT_FALSE(printed);
}

}  // namespace
}  // namespace zefa
