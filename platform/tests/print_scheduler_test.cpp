// The print scheduler asked without the print library gives the library's
// own answers: the same printers and default, the same facts of every PPD it
// reads (checked against the library on hand-made PPDs, the installed ones
// and the queues of a running scheduler), and it leaves to the library what
// it does not follow. A report's questions about its printer then load no
// print library at all.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/cups.h>
#include <cups/ppd.h>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/print_scheduler.h"
#include "platform/print_service.h"
#include "platform/wait_interrupt.h"

namespace zp = zefa::platform;
namespace fs = std::filesystem;

namespace {

// The print library, loaded only by the tests that compare with it.
struct Library {
#define ZF_TEST_CUPS(X)                                                                                          \
  X(ppdOpenFile) X(ppdMarkDefaults) X(ppdFindAttr) X(ppdFindOption) X(ppdFindChoice) X(ppdClose) X(cupsGetDests2) \
  X(cupsFreeDests) X(ippNewRequest) X(ippAddString) X(ippAddStrings) X(httpAssembleURIf) X(cupsDoRequest)        \
  X(cupsLastError) X(ippFindAttribute) X(ippGetRange) X(ippDelete) X(cupsGetPPD3)
#define ZF_TEST_MEMBER(f) decltype(&::f) f = nullptr;
  ZF_TEST_CUPS(ZF_TEST_MEMBER)
};

const Library* LoadLibrary() {
  static const Library* loaded = []() -> const Library* {
    void* h = dlopen(ZF_TEST_CUPS_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!h) return nullptr;
    static Library l;
#define ZF_TEST_RESOLVE(f)                                    \
  l.f = reinterpret_cast<decltype(l.f)>(dlsym(h, #f));        \
  if (!l.f) return nullptr;
    ZF_TEST_CUPS(ZF_TEST_RESOLVE)
    return &l;
  }();
  return loaded;
}

// The facts of a PPD file as the printing service reads them through the
// library.
bool LibraryFacts(const Library& c, const std::string& file, zp::QueueInfo& q) {
  q = zp::QueueInfo{};
  ppd_file_t* ppd = c.ppdOpenFile(file.c_str());
  if (!ppd) return false;
  c.ppdMarkDefaults(ppd);
  q.ok = true;
  if (ppd_attr_t* res = c.ppdFindAttr(ppd, "DefaultResolution", nullptr); res && res->value) {
    const int v = std::atoi(res->value);
    if (v >= 72 && v <= 1200) q.dpi = v;
  }
  for (int i = 0; i < ppd->num_sizes; ++i) {
    const ppd_size_t& s = ppd->sizes[i];
    if (std::strncmp(s.name, "Custom", 6) == 0 || !(s.width > 0) || !(s.length > 0)) continue;
    zp::QueueInfo::Size z;
    z.key = s.name;
    z.width = s.width;
    z.length = s.length;
    z.left = s.left;
    z.bottom = s.bottom;
    z.right = s.right;
    z.top = s.top;
    z.text = z.key;
    if (ppd_option_t* o = c.ppdFindOption(ppd, "PageSize"))
      if (ppd_choice_t* ch = c.ppdFindChoice(o, s.name)) z.text = ch->text;
    if (s.marked) q.defaultSize = z.key;
    q.sizes.push_back(z);
  }
  if (ppd_option_t* o = c.ppdFindOption(ppd, "InputSlot")) {
    for (int i = 0; i < o->num_choices; ++i) q.inputSlots.emplace_back(o->choices[i].choice, o->choices[i].text);
    q.defaultSlot = o->defchoice;
  }
  q.duplex = c.ppdFindOption(ppd, "Duplex") != nullptr;
  q.customSizes = ppd->variable_sizes != 0;
  q.customMin[0] = ppd->custom_min[0];
  q.customMin[1] = ppd->custom_min[1];
  q.customMax[0] = ppd->custom_max[0];
  q.customMax[1] = ppd->custom_max[1];
  c.ppdClose(ppd);
  return true;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Describe(const zp::QueueInfo& q) {
  std::ostringstream o;
  o << "dpi " << q.dpi << " default " << q.defaultSize << " slot " << q.defaultSlot << " duplex " << q.duplex
    << " custom " << q.customSizes << " " << q.customMin[0] << "x" << q.customMin[1] << ".." << q.customMax[0] << "x"
    << q.customMax[1] << "\n";
  for (const auto& s : q.sizes)
    o << "  " << s.key << " [" << s.text << "] " << s.width << "x" << s.length << " " << s.left << "," << s.bottom
      << "," << s.right << "," << s.top << "\n";
  for (const auto& s : q.inputSlots) o << "  slot " << s.first << " [" << s.second << "]\n";
  return o.str();
}

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/zf_ppd_XXXXXX";
    path_ = mkdtemp(pattern) ? pattern : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Hand-made PPDs for what real ones rarely show: each is read here exactly
// as the library reads it.
const char* const kReadCases[] = {
    // Latin-1 texts, defaults given before and after the option, sizes known
    // only from the choices or only from the dimensions, a size named in
    // other case, a multi-line value holding what looks like entries.
    "*PPD-Adobe: \"4.3\"\n*LanguageEncoding: ISOLatin1\n*DefaultPageSize: A4\n"
    "*OpenUI *PageSize/Papier: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
    "*PageSize A4/A4 \xe9troit: \"<</PageSize[595 842]>>setpagedevice\"\n*PageSize Letter: \"\"\n"
    "*PageSize legal/L\xe9gal: \"x\n*PaperDimension A4: 1 1\ny\"\n*CloseUI: *PageSize\n"
    "*OpenUI *InputSlot: PickOne\n*InputSlot Upper/Haut: \"\"\n*InputSlot Tractor: \"\"\n*CloseUI: *InputSlot\n"
    "*DefaultInputSlot: Tractor/Tracteur\n*PaperDimension A4: \"595.28 841.89\"\n*ImageableArea A4: \"18 36 577.28 805.89\"\n"
    "*PaperDimension Legal: \"612 1008\"\n*PaperDimension B5: \"516 729\"\n*ImageableArea B5: \"0 0 516 729\"\n"
    "*DefaultResolution: 600dpi\n*de.PageSize A4/A4 schmal: \"\"\n",
    // Custom sizes, a duplex option, a default that names no choice, the
    // resolution out of range, comments and blank lines, CR LF line ends.
    "*PPD-Adobe: \"4.1\"\r\n*% comment\r\n\r\n*OpenGroup: General/General\r\n*OpenUI *PageSize: PickOne\r\n"
    "*DefaultPageSize: Tabloid\r\n*PageSize A5/A5: \"\"\r\n*CloseUI: *PageSize\r\n*CloseGroup: General\r\n"
    "*CustomPageSize True: \"pop pop\"\r\n*ParamCustomPageSize Width: 1 points 36 1190.5\r\n"
    "*ParamCustomPageSize Height: 2 points 36 3000\r\n*ParamCustomPageSize Orientation: 5 int 0 3\r\n"
    "*PaperDimension A5: \"420 595\"\r\n*OpenUI *Duplex/Two-sided: PickOne\r\n*DefaultDuplex: None\r\n"
    "*Duplex None/Off: \"\"\r\n*Duplex DuplexNoTumble: \"\"\r\n*CloseUI: *Duplex\r\n*DefaultResolution: 2400dpi\r\n"
    "*UIConstraints: *Duplex *PageSize A5\r\n",
    // No page-size option at all; a UTF-8 file; a choice without text in
    // an option that is not watched; a value left unquoted.
    "*PPD-Adobe: \"4.3\"\n*LanguageEncoding: UTF-8\n*OpenUI *Resolution: PickOne\n*Resolution 300dpi: \"\"\n"
    "*CloseUI: *Resolution\n*OpenUI *InputSlot/Fach: PickOne\n*DefaultInputSlot: Auto\n"
    "*InputSlot Auto/Automatisch w\xc3\xa4hlen: \"\"\n*CloseUI: *InputSlot\n*PaperDimension Letter: \"612 792\"\n",
    // The page size as a JCL option, which closes the open group.
    "*PPD-Adobe: \"4.3\"\n*OpenGroup: General\n*JCLOpenUI *PageSize/Size: PickOne\n*DefaultPageSize: A4\n"
    "*PageSize A4/A4 sheet: \"@PJL SET PAPER=A4<0A>\"\n*PageSize Letter: \"\"\n*JCLCloseUI: *PageSize\n"
    "*OpenGroup: Other\n*PaperDimension A4: \"595 842\"\n*PaperDimension Letter: \"612 792\"\n",
};

// What is left to the library: texts this reader does not follow exactly,
// and texts the library refuses.
const char* const kUnsureCases[] = {
    "",
    "*PPD-Adobe: \"3.0\"\n",
    "*% before the header\n*PPD-Adobe: \"4.3\"\n",
    "*PPD-Adobe: \"4.3\"\n*PaperDimension A4: \"595 842\x01\"\n",
    "*PPD-Adobe: \"4.3\"\n*OpenUI *PageSize: PickOne\n*PageSize A4/A<34>: \"\"\n*CloseUI: *PageSize\n",
    "*PPD-Adobe: \"4.3\"\n*PaperDimension A4: \"595 842 1\"\n",
    "*PPD-Adobe: \"4.3\"\n*PaperDimension A4: \"5.95e2 842\"\n",
    "*PPD-Adobe: \"4.3\"\n*PageSize A4: \"outside any option\"\n",
    "*PPD-Adobe: \"4.3\"\n*OpenUI *PageSize: PickOne\n*DefaultPageSize: Custom.100x200\n*CloseUI: *PageSize\n",
    "*PPD-Adobe: \"4.3\"\n*OpenGroup: A\n*OpenGroup: B\n",
    "*PPD-Adobe: \"4.3\"\n*OrderDependency: 10\n",
    "*PPD-Adobe: \"4.3\"\n*UIConstraints: *Duplex\n",
    "*PPD-Adobe: \"4.3\"\n*ParamCustomPageSize Width: 1 furlongs 1 2\n",
    "*PPD-Adobe: \"4.3\"\n*Note: \"never closed\n",
    "*PPD-Adobe: \"4.3\"\nnot an entry\n",
    "*PPD-Adobe: \"4.3\"\n*cupsFilter2: \"text/plain text/plain 0\"\n",
    "*PPD-Adobe: \"4.3\"\n*JCLOpenUI *PageSize: Menu\n*PageSize A4: \"\"\n*JCLCloseUI: *PageSize\n",
};

TEST(PpdFacts, HandMadePpdsAreReadAsTheLibraryReadsThem) {
  const Library* c = LoadLibrary();
  if (!c) GTEST_SKIP() << "the print library is not installed";
  TempDir dir;
  int n = 0;
  for (const char* text : kReadCases) {
    const std::string file = dir.Path() + "/case" + std::to_string(n++) + ".ppd";
    std::ofstream(file, std::ios::binary) << text;
    zp::QueueInfo mine, library;
    ASSERT_TRUE(zp::ReadPpdFacts(text, mine)) << text;
    ASSERT_TRUE(LibraryFacts(*c, file, library)) << text;
    EXPECT_EQ(Describe(mine), Describe(library)) << text;
    EXPECT_TRUE(mine == library) << text;
  }
  for (const char* text : kUnsureCases) {
    zp::QueueInfo q;
    EXPECT_FALSE(zp::ReadPpdFacts(text, q)) << text;
  }
}

// Every PPD on the machine that this reader takes (the installed drivers'
// and the scheduler's queues'), and the ones the driver compiler makes from
// the installed driver files, against the library.
TEST(PpdFacts, InstalledPpdsAreReadAsTheLibraryReadsThem) {
  const Library* c = LoadLibrary();
  if (!c) GTEST_SKIP() << "the print library is not installed";
  TempDir dir;
  std::vector<std::string> files;
  for (const char* root : {"/etc/cups/ppd", "/usr/share/ppd", "/usr/share/cups/model"}) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file() && it->path().extension() == ".ppd") files.push_back(it->path());
  }
  std::error_code ec;
  if (access("/usr/bin/ppdc", X_OK) == 0)
    for (const auto& drv : fs::directory_iterator("/usr/share/cups/drv", ec))
      if (drv.path().extension() == ".drv" &&
          std::system(("/usr/bin/ppdc -d '" + dir.Path() + "' '" + drv.path().string() + "' >/dev/null 2>&1").c_str()) != 0)
        ADD_FAILURE() << "the driver compiler failed on " << drv.path();
  for (const auto& f : fs::directory_iterator(dir.Path())) files.push_back(f.path());
  if (files.empty()) GTEST_SKIP() << "no PPD installed";
  size_t read = 0;
  for (const std::string& f : files) {
    zp::QueueInfo mine, library;
    const bool opened = LibraryFacts(*c, f, library);
    if (!zp::ReadPpdFacts(ReadFile(f), mine)) continue;
    ++read;
    ASSERT_TRUE(opened) << f << " is read here but refused by the library";
    EXPECT_EQ(Describe(mine), Describe(library)) << f;
    EXPECT_TRUE(mine == library) << f;
  }
  std::printf("%zu of %zu PPDs read here\n", read, files.size());
  // The common case is the one worth answering here.
  EXPECT_GE(read * 4, files.size() * 3) << read << " of " << files.size() << " read";
}

// With a scheduler that may be asked directly: its printers, its default and
// each queue's facts are the library's.
class RunningScheduler : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = LoadLibrary();
    if (!c_) GTEST_SKIP() << "the print library is not installed";
    if (!zp::DirectSchedulerQuestions(zp::ThisSchedulerPlace())) GTEST_SKIP() << "the scheduler is not asked directly here";
    if (!zp::AskDestinations(zp::ThisSchedulerPlace())) GTEST_SKIP() << "no scheduler answers";
  }
  const Library* c_ = nullptr;
};

TEST_F(RunningScheduler, PrintersAndDefaultAreTheLibrarys) {
  cups_dest_t* dests = nullptr;
  const int n = c_->cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<std::string> names;
  std::string def;
  for (int i = 0; i < n; ++i) {
    if (!dests[i].instance) names.emplace_back(dests[i].name);
    if (dests[i].is_default) def = dests[i].name;
  }
  c_->cupsFreeDests(n, dests);
  const auto direct = zp::AskDestinations(zp::ThisSchedulerPlace());
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->Names, names);
  EXPECT_EQ(direct->Default, def);
}

// The library's answer for a queue: its PPD read through the library and its
// copy limit, asked as the printing service asks it.
bool LibraryQueue(const Library& c, const std::string& name, zp::QueueInfo& q) {
  char file[1024] = "";
  time_t modified = 0;
  if (c.cupsGetPPD3(CUPS_HTTP_DEFAULT, name.c_str(), &modified, file, sizeof file) != HTTP_STATUS_OK) return false;
  const bool ok = LibraryFacts(c, file, q);
  unlink(file);
  if (!ok) return false;
  ipp_t* request = c.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  char uri[HTTP_MAX_URI];
  c.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     name.c_str());
  c.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  static const char* const kCopies[] = {"copies-supported"};
  c.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, kCopies);
  ipp_t* response = c.cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  if (response && c.cupsLastError() <= IPP_STATUS_OK_CONFLICTING)
    if (ipp_attribute_t* a = c.ippFindAttribute(response, "copies-supported", IPP_TAG_RANGE)) {
      int upper = 1;
      c.ippGetRange(a, 0, &upper);
      if (upper >= 1) q.maxCopies = std::min(upper, 9999);
    }
  c.ippDelete(response);
  return true;
}

TEST_F(RunningScheduler, EachQueuesFactsAreTheLibrarys) {
  const auto direct = zp::AskDestinations(zp::ThisSchedulerPlace());
  ASSERT_TRUE(direct);
  if (direct->Names.empty()) GTEST_SKIP() << "the scheduler has no queues";
  for (const std::string& name : direct->Names) {
    zp::QueueInfo library;
    const bool opened = LibraryQueue(*c_, name, library);
    const auto mine = zp::AskQueue(zp::ThisSchedulerPlace(), name);
    if (!mine) continue;
    ASSERT_TRUE(opened) << name;
    EXPECT_EQ(Describe(*mine), Describe(library)) << name;
    EXPECT_TRUE(*mine == library) << name;
  }
  // The test queues' PPDs are plain ones: they are answered here.
  for (const char* queue : {"Q", "Q2"}) {
    if (std::find(direct->Names.begin(), direct->Names.end(), queue) != direct->Names.end()) {
      EXPECT_TRUE(zp::AskQueue(zp::ThisSchedulerPlace(), queue)) << queue;
    }
  }
}

// A user who may not read the scheduler's own PPD files gets the PPD the
// scheduler hands out, with the same facts.
// In a child process: the facts read as root, then as user nobody; the
// child's exit status tells whether they agree.
void CompareAsAnotherUser() {
  std::vector<std::pair<std::string, zp::QueueInfo>> expected;
  if (const auto direct = zp::AskDestinations(zp::ThisSchedulerPlace())) {
    for (const std::string& name : direct->Names) {
      if (auto q = zp::AskQueue(zp::ThisSchedulerPlace(), name)) expected.emplace_back(name, *q);
    }
  }
  // A home without settings of the print library.
  setenv("HOME", "/nonexistent/zf-home", 1);
  unsetenv("USER");
  if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(2);
  int differ = 0;
  for (const auto& e : expected) {
    const auto mine = zp::AskQueue(zp::ThisSchedulerPlace(), e.first);
    if (!mine || !(*mine == e.second)) {
      std::fprintf(stderr, "%s differs\n", e.first.c_str());
      ++differ;
    }
  }
  std::_Exit(differ == 0 && !expected.empty() ? 0 : 1);
}

TEST_F(RunningScheduler, AnotherUserGetsTheSameFacts) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to become another user";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CompareAsAnotherUser(), ::testing::ExitedWithCode(0), "");
}

// What a report asks of its printer (the printers, the default, the chosen
// printer's capabilities and page) is answered without the print library.
void AskAsAReportDoes() {
  auto service = zp::MakeCupsPrintService();
  const auto printers = service->Printers();
  std::string def = service->DefaultPrinter();
  if (def.empty() && !printers.empty()) def = printers.back();
  zp::PrinterCapabilities caps;
  const bool opened = !def.empty() && service->Capabilities(def, caps);
  if (opened) (void)service->Geometry(def, caps.Default);
  const bool loaded = dlopen(ZF_TEST_CUPS_SONAME, RTLD_NOW | RTLD_NOLOAD) != nullptr;
  std::fprintf(stderr, "%zu printers, %s: %s, library %s\n", printers.size(), def.c_str(),
               opened ? "opened" : "not opened", loaded ? "loaded" : "not loaded");
  std::_Exit(!loaded && (printers.empty() || opened) ? 0 : 1);
}

// (Not on the fixture: the comparisons load the library.)
TEST(SchedulerQuestions, AReportsPrinterQuestionsLoadNoPrintLibrary) {
  if (!zp::DirectSchedulerQuestions(zp::ThisSchedulerPlace()) || !zp::AskDestinations(zp::ThisSchedulerPlace())) GTEST_SKIP() << "no scheduler asked directly";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(AskAsAReportDoes(), ::testing::ExitedWithCode(0), "");
}

// ---- A scheduler of the test's own, on a socket of its own ------------------------

// An IPP answer: status, then attribute groups of (tag, name, value); a tag
// below 0x10 opens a group.
std::string Answer(int status, const std::vector<std::tuple<int, std::string, std::string>>& attrs) {
  std::string b = {2, 0, static_cast<char>(status >> 8), static_cast<char>(status & 0xFF), 0, 0, 0, 1};
  for (const auto& [tag, name, value] : attrs) {
    b += static_cast<char>(tag);
    if (tag < 0x10) continue;
    b += static_cast<char>(name.size() >> 8);
    b += static_cast<char>(name.size() & 0xFF);
    b += name;
    b += static_cast<char>(value.size() >> 8);
    b += static_cast<char>(value.size() & 0xFF);
    b += value;
  }
  return b + '\x03';
}

std::string Http(int status, const std::string& body, bool chunked = false) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\nConnection: close\r\n";
  if (!chunked) return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  std::string out = head + "Transfer-Encoding: chunked\r\n\r\n";
  for (size_t i = 0; i < body.size(); i += 1000) {
    const std::string part = body.substr(i, 1000);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

class FakeScheduler {
 public:
  // Handler: (method, resource, IPP operation or 0) -> the whole HTTP answer;
  // empty: the connection is held open without an answer.
  using Handler = std::function<std::string(const std::string&, const std::string&, int)>;
  explicit FakeScheduler(Handler h) : handler_(std::move(h)) {
    place_.ConfigFiles = {dir_.Path() + "/client.conf"};
    place_.OptionFiles = {dir_.Path() + "/lpoptions"};
    place_.PpdFolder = dir_.Path() + "/ppd";
    place_.LocalSocket = dir_.Path() + "/cups.sock";
    place_.Discovery = false;
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, place_.LocalSocket.c_str());
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0) std::abort();
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeScheduler() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
    for (int c : held_) close(c);
  }
  const zp::SchedulerPlace& Place() const { return place_; }

 private:
  void Serve() {
    for (;;) {
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0 || stop_) {
        if (c >= 0) close(c);
        return;
      }
      std::string in;
      char buf[4096];
      size_t end;
      while ((end = in.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        in.append(buf, n);
      }
      size_t length = 0;
      if (const size_t p = in.find("Content-Length: "); p != std::string::npos) length = std::stoul(in.substr(p + 16));
      while (end != std::string::npos && in.size() < end + 4 + length) {
        const ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        in.append(buf, n);
      }
      const std::string method = in.substr(0, in.find(' '));
      const std::string resource = in.substr(method.size() + 1, in.find(' ', method.size() + 1) - method.size() - 1);
      int op = 0;
      if (end != std::string::npos && in.size() >= end + 8)
        op = (static_cast<uint8_t>(in[end + 6]) << 8) | static_cast<uint8_t>(in[end + 7]);
      const std::string out = handler_(method, resource, op);
      if (out.empty()) {
        held_.push_back(c);
        continue;
      }
      (void)!write(c, out.data(), out.size());
      close(c);
    }
  }
  TempDir dir_;
  zp::SchedulerPlace place_;
  Handler handler_;
  int fd_ = -1;
  std::vector<int> held_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

constexpr int kPrinterGroup = 4, kName = 0x42, kUri = 0x45;

TEST(SchedulerQuestions, PrintersComeInTheLibrarysOrderWithTheDefaultAsListed) {
  FakeScheduler fake([](const std::string&, const std::string&, int op) {
    if (op == 0x4001) return Http(200, Answer(0, {{1, "", ""}, {kPrinterGroup, "", ""}, {kName, "printer-name", "office"}}));
    // Names out of order and in mixed case; one twice in other case; a
    // group without a name; a group naming itself twice (the last counts).
    return Http(200, Answer(0, {{1, "", ""},
                                {kPrinterGroup, "", ""}, {kName, "printer-name", "zeta"},
                                {kPrinterGroup, "", ""}, {kName, "printer-name", "Office"},
                                {kPrinterGroup, "", ""}, {0x41, "printer-info", "no name"},
                                {kPrinterGroup, "", ""}, {kName, "printer-name", "alpha"},
                                {kPrinterGroup, "", ""}, {kName, "printer-name", "ZETA"},
                                {kPrinterGroup, "", ""}, {kName, "printer-name", "x"}, {kName, "printer-name", "Beta"}}));
  });
  const auto d = zp::AskDestinations(fake.Place());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Names, (std::vector<std::string>{"alpha", "Beta", "Office", "zeta"}));
  EXPECT_EQ(d->Default, "Office");
}

TEST(SchedulerQuestions, AQueuesPpdComesFromTheSchedulerForItsOwnUri) {
  const std::string ppd = kReadCases[0];
  std::string uri = "ipp://localhost:631/printers/P";
  FakeScheduler fake([&](const std::string& method, const std::string& resource, int op) {
    if (method == "GET") return resource == "/printers/P.ppd" ? Http(200, ppd, true) : Http(404, "");
    if (resource == "/printers/P") return Http(200, Answer(0, {{1, "", ""}, {kPrinterGroup, "", ""}, {kUri, "printer-uri-supported", uri}}));
    return Http(200, Answer(0, {{1, "", ""}, {kPrinterGroup, "", ""}, {0x33, "copies-supported", std::string("\0\0\0\1\0\0\0\x63", 8)}}));
  });
  zp::QueueInfo expected;
  ASSERT_TRUE(zp::ReadPpdFacts(ppd, expected));
  expected.maxCopies = 99;
  const auto q = zp::AskQueue(fake.Place(), "P");
  ASSERT_TRUE(q);
  EXPECT_TRUE(*q == expected);
  // A queue whose URI is another host's, and a name that would need
  // escaping, are the library's to answer.
  uri = "ipp://printhost:631/printers/P";
  EXPECT_FALSE(zp::AskQueue(fake.Place(), "P"));
  EXPECT_FALSE(zp::AskQueue(fake.Place(), "P Q"));
}

TEST(SchedulerQuestions, FailuresLeaveTheQuestionToTheLibrary) {
  for (const std::string& answer : {Http(401, ""), Http(200, Answer(0, {}).substr(0, 6)), std::string("garbage\r\n\r\n")}) {
    FakeScheduler fake([&](const std::string&, const std::string&, int) { return answer; });
    EXPECT_FALSE(zp::AskDestinations(fake.Place())) << answer;
  }
  // Any option file, or a scheduler that discovery may add to, too.
  FakeScheduler fake([](const std::string&, const std::string&, int) { return Http(200, Answer(0, {})); });
  zp::SchedulerPlace place = fake.Place();
  EXPECT_TRUE(zp::AskDestinations(place));
  place.Discovery = true;
  EXPECT_FALSE(zp::AskDestinations(place));
  place = fake.Place();
  std::ofstream(place.OptionFiles[0]) << "Default Q\n";
  EXPECT_FALSE(zp::AskDestinations(place));
}

// A scheduler that takes the request and never answers ends the question
// within the request time-out, or at once on a stop request, with the
// library's answer then: no printers, not a second wait in the library.
TEST(SchedulerQuestions, ASilentSchedulerEndsInTheTimeOut) {
  FakeScheduler fake([](const std::string&, const std::string&, int) { return std::string(); });
  zp::SetPrintRequestTimeout(1);
  auto start = std::chrono::steady_clock::now();
  auto d = zp::AskDestinations(fake.Place());
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->Names.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  const auto q = zp::AskQueue(fake.Place(), "P");
  ASSERT_TRUE(q);
  EXPECT_FALSE(q->ok);
  zp::SetPrintRequestTimeout(3600);
  zp::RequestWaitInterrupt();
  start = std::chrono::steady_clock::now();
  d = zp::AskDestinations(fake.Place());
  zp::ClearWaitInterrupt();
  zp::SetPrintRequestTimeout(0);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->Names.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(SchedulerAnswer, MalformedAnswersAreRefused) {
  const std::string good("\x02\x00\x00\x00\x00\x00\x00\x01\x01\x42\x00\x01n\x00\x01v\x03", 17);
  int status = -1;
  size_t attributes = 0;
  ASSERT_TRUE(zp::ReadSchedulerAnswer(good, status, attributes));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(attributes, 1u);
  // Cut anywhere, the answer is refused; an additional value without an
  // attribute before it too.
  for (size_t cut = 0; cut < good.size(); ++cut)
    EXPECT_FALSE(zp::ReadSchedulerAnswer(good.substr(0, cut), status, attributes)) << cut;
  const std::string orphan("\x02\x00\x00\x00\x00\x00\x00\x01\x01\x42\x00\x00\x00\x01v\x03", 16);
  EXPECT_FALSE(zp::ReadSchedulerAnswer(orphan, status, attributes));
}

}  // namespace

#pragma GCC diagnostic pop
