// The scheduler asked directly over its local socket: one HTTP exchange per
// question, IPP requests and answers, the printers, the default printer and
// a queue's PPD and copy limit (the PPD read by ppd_reader.cpp).
#include "platform/print_scheduler.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "platform/print_service.h"
#include "platform/print_text.h"
#include "platform/wait_interrupt.h"

namespace zefa::platform {

using namespace print_text;

// ---- The scheduler's local socket -------------------------------------------------------

namespace {

constexpr size_t kMaxBody = 16u << 20;  // a PPD or an answer larger than this is not taken here
constexpr int kSliceMs = 250;

// Set when a wait for the scheduler ran out of time or was stopped: the
// library would have given up too (with no printers, or a queue it cannot
// open), and asking it again would only wait as long once more.
thread_local bool gGaveUp = false;

bool PathExists(const std::string& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0 || errno != ENOENT;
}

// One HTTP exchange with the scheduler on a connection of its own; every
// wait is bounded by the request time-out and cut short by a stop request.
class LocalExchange {
 public:
  explicit LocalExchange(const std::string& Socket) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (Socket.size() >= sizeof a.sun_path) {
      Close();
      return;
    }
    std::memcpy(a.sun_path, Socket.c_str(), Socket.size() + 1);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) Close();
  }
  ~LocalExchange() { Close(); }
  LocalExchange(const LocalExchange&) = delete;
  LocalExchange& operator=(const LocalExchange&) = delete;

  // The status and body of the answer to a request; false on any failure.
  bool Run(const std::string& Method, const std::string& Resource, const std::string& Body, int& Status,
           std::string& Answer) {
    if (fd_ < 0) return false;
    std::string request = Method + " " + Resource + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n";
    if (Method == "POST")
      request += "Content-Type: application/ipp\r\nContent-Length: " + std::to_string(Body.size()) + "\r\n";
    request += "\r\n" + Body;
    if (!Send(request)) return false;
    std::string in;
    for (;;) {
      size_t headEnd = in.find("\r\n\r\n");
      while (headEnd == std::string::npos) {
        if (!Receive(in)) return false;
        headEnd = in.find("\r\n\r\n");
      }
      const std::string head = in.substr(0, headEnd);
      in.erase(0, headEnd + 4);
      if (head.compare(0, 7, "HTTP/1.") != 0 || head.size() < 12) return false;
      Status = std::atoi(head.c_str() + 9);
      if (Status == 100) continue;
      long length = -1;
      bool chunked = false;
      size_t p = head.find("\r\n");
      while (p != std::string::npos) {
        const size_t next = head.find("\r\n", p + 2);
        const std::string field = head.substr(p + 2, next == std::string::npos ? std::string::npos : next - p - 2);
        const size_t colon = field.find(':');
        if (colon != std::string::npos) {
          std::string value = field.substr(colon + 1);
          value.erase(0, value.find_first_not_of(" \t"));
          if (SameNoCase(field.substr(0, colon), "Content-Length")) {
            char* end = nullptr;
            length = std::strtol(value.c_str(), &end, 10);
            if (end == value.c_str() || length < 0) return false;
          } else if (SameNoCase(field.substr(0, colon), "Transfer-Encoding")) {
            if (!SameNoCase(value, "chunked")) return false;
            chunked = true;
          } else if (SameNoCase(field.substr(0, colon), "Content-Encoding")) {
            if (!SameNoCase(value, "identity")) return false;
          }
        }
        p = next;
      }
      if (chunked) return Chunks(in, Answer);
      if (length >= 0) {
        if (static_cast<size_t>(length) > kMaxBody) return false;
        while (in.size() < static_cast<size_t>(length))
          if (!Receive(in)) return false;
        Answer = in.substr(0, static_cast<size_t>(length));
        return true;
      }
      // Neither: the body runs to the end of the connection.
      while (Receive(in)) {
      }
      if (!closed_) return false;
      Answer = in;
      return true;
    }
  }

 private:
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // Waits for Events; false on time-out, a stop request or an error.
  bool Wait(short Events) {
    const int limit = PrintRequestTimeout() * 1000;
    for (int waited = 0; waited < limit; waited += kSliceMs) {
      if (WaitInterruptRequested()) {
        gGaveUp = true;
        return false;
      }
      pollfd p{fd_, Events, 0};
      const int r = poll(&p, 1, kSliceMs);
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) return false;
    }
    gGaveUp = true;
    return false;
  }
  bool Send(const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        if (!Wait(POLLOUT)) return false;
      } else {
        return false;
      }
    }
    return true;
  }
  // Appends what arrives; false at the end of the connection or on failure.
  bool Receive(std::string& in) {
    char buffer[16384];
    for (;;) {
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n > 0) {
        if (in.size() + static_cast<size_t>(n) > kMaxBody + 65536) return false;
        in.append(buffer, static_cast<size_t>(n));
        return true;
      }
      if (n == 0) {
        closed_ = true;
        return false;
      }
      if (errno != EAGAIN && errno != EINTR) return false;
      if (!Wait(POLLIN)) return false;
    }
  }
  bool Chunks(std::string& in, std::string& Answer) {
    Answer.clear();
    for (;;) {
      size_t eol = in.find("\r\n");
      while (eol == std::string::npos) {
        if (!Receive(in)) return false;
        eol = in.find("\r\n");
      }
      char* end = nullptr;
      const std::string sizeText = in.substr(0, eol);
      const unsigned long size = std::strtoul(sizeText.c_str(), &end, 16);
      if (end == sizeText.c_str() || size > kMaxBody || Answer.size() + size > kMaxBody) return false;
      in.erase(0, eol + 2);
      if (size == 0) return true;
      while (in.size() < size + 2)
        if (!Receive(in)) return false;
      if (in.compare(size, 2, "\r\n") != 0) return false;
      Answer.append(in, 0, size);
      in.erase(0, size + 2);
    }
  }
  int fd_ = -1;
  bool closed_ = false;
};

// ---- IPP messages --------------------------------------------------------------------------

enum : uint8_t {
  kOperationGroup = 0x01, kEndTag = 0x03, kPrinterGroup = 0x04,
  kRange = 0x33, kUri = 0x45, kName = 0x42, kKeyword = 0x44, kCharset = 0x47, kLanguage = 0x48
};

struct IppAttribute {
  uint8_t Group = 0, Tag = 0;
  int GroupIndex = 0;  // counts the groups of the message
  std::string Name;
  std::vector<std::string> Values;
};

struct IppAnswer {
  int Status = 0;
  std::vector<IppAttribute> Attributes;
  // The first attribute of that name and value tag, as the library finds it.
  const IppAttribute* Find(std::string_view Name, uint8_t Tag) const {
    for (const auto& a : Attributes)
      if (a.Name == Name && a.Tag == Tag) return &a;
    return nullptr;
  }
};

class IppRequest {
 public:
  explicit IppRequest(uint16_t Operation) {
    bytes_ = {2, 0, static_cast<char>(Operation >> 8), static_cast<char>(Operation & 0xFF), 0, 0, 0, 1,
              static_cast<char>(kOperationGroup)};
    Add(kCharset, "attributes-charset", {"utf-8"});
    Add(kLanguage, "attributes-natural-language", {"en"});
  }
  void Add(uint8_t Tag, const std::string& Name, const std::vector<std::string>& Values) {
    for (size_t i = 0; i < Values.size(); ++i) {
      bytes_ += static_cast<char>(Tag);
      Short(i == 0 ? Name.size() : 0);
      if (i == 0) bytes_ += Name;
      Short(Values[i].size());
      bytes_ += Values[i];
    }
  }
  std::string Bytes() const { return bytes_ + static_cast<char>(kEndTag); }

 private:
  void Short(size_t v) {
    bytes_ += static_cast<char>((v >> 8) & 0xFF);
    bytes_ += static_cast<char>(v & 0xFF);
  }
  std::string bytes_;
};

bool ParseIpp(std::string_view b, IppAnswer& out) {
  if (b.size() < 9) return false;
  const auto u8 = [&](size_t i) { return static_cast<uint8_t>(b[i]); };
  out.Status = (u8(2) << 8) | u8(3);
  size_t p = 8;
  uint8_t group = 0;
  int index = 0;
  while (p < b.size()) {
    const uint8_t tag = u8(p++);
    if (tag == kEndTag) return true;
    if (tag < 0x10) {
      group = tag;
      ++index;
      continue;
    }
    if (tag == 0x7F || p + 2 > b.size()) return false;
    const size_t nameLength = (u8(p) << 8) | u8(p + 1);
    p += 2;
    if (p + nameLength + 2 > b.size()) return false;
    std::string name(b.substr(p, nameLength));
    p += nameLength;
    const size_t valueLength = (u8(p) << 8) | u8(p + 1);
    p += 2;
    if (p + valueLength > b.size()) return false;
    std::string value(b.substr(p, valueLength));
    p += valueLength;
    if (nameLength == 0) {
      if (out.Attributes.empty() || out.Attributes.back().GroupIndex != index) return false;
      out.Attributes.back().Values.push_back(std::move(value));
    } else {
      out.Attributes.push_back({group, tag, index, std::move(name), {std::move(value)}});
    }
  }
  return false;  // no end tag
}

// One IPP request to Resource; false on any failure of the exchange or an
// HTTP status the library would not take as an answer.
bool Ask(const SchedulerPlace& Place, const IppRequest& Request, const std::string& Resource, IppAnswer& Answer) {
  LocalExchange x(Place.LocalSocket);
  int status = 0;
  std::string body;
  return x.Run("POST", Resource, Request.Bytes(), status, body) && status == 200 && ParseIpp(body, Answer);
}

// The user name the library sends.
std::string LibraryUser() {
  const uid_t uid = getuid();
  if (const char* env = std::getenv("USER"))
    if (passwd* pw = getpwnam(env); pw && pw->pw_uid == uid) return pw->pw_name;
  if (passwd* pw = getpwuid(uid)) return pw->pw_name;
  return "unknown";
}

// Queue names whose URIs need no escaping.
bool PlainQueueName(const std::string& name) {
  if (name.empty() || name.size() > 127) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return IsAlpha(c) || IsDigit(c) || c == '_' || c == '-' || c == '.' || c == '~';
  });
}

// The PPD the library would read for a queue: the scheduler's own file when
// this user may read it, else the one the scheduler hands out for the
// queue's URI on this machine.
bool FetchPpd(const SchedulerPlace& Place, const std::string& name, std::string& text) {
  const std::string file = Place.PpdFolder + "/" + name + ".ppd";
  struct stat st {};
  if (stat(file.c_str(), &st) == 0 && access(file.c_str(), R_OK) == 0) {
    if (!S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxBody) return false;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    text.clear();
    char buffer[16384];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kMaxBody) text.append(buffer, n);
    close(fd);
    // A compressed file the library would unpack.
    return n == 0 && !(text.size() >= 2 && static_cast<uint8_t>(text[0]) == 0x1F && static_cast<uint8_t>(text[1]) == 0x8B);
  }
  IppRequest r(0x000B);  // Get-Printer-Attributes
  r.Add(kUri, "printer-uri", {"ipp://localhost/printers/" + name});
  r.Add(kKeyword, "requested-attributes", {"member-uris", "printer-uri-supported"});
  IppAnswer a;
  if (!Ask(Place, r, "/printers/" + name, a)) return false;
  // A class, or a queue on another host: the library's own way.
  if (a.Find("member-uris", kUri)) return false;
  const IppAttribute* uri = a.Find("printer-uri-supported", kUri);
  if (!uri) return false;
  const std::string& u = uri->Values[0];
  size_t rest;
  if (u.rfind("ipp://", 0) == 0) rest = 6;
  else if (u.rfind("ipps://", 0) == 0) rest = 7;
  else return false;
  const size_t slash = u.find('/', rest);
  if (slash == std::string::npos) return false;
  const std::string host = u.substr(rest, slash - rest);
  if (!SameNoCase(host, "localhost") && !SameNoCase(host, "localhost:631")) return false;
  if (u.substr(slash) != "/printers/" + name) return false;
  LocalExchange x(Place.LocalSocket);
  int status = 0;
  return x.Run("GET", "/printers/" + name + ".ppd", {}, status, text) && status == 200;
}

}  // namespace

bool ReadSchedulerAnswer(std::string_view Bytes, int& Status, size_t& Attributes) {
  IppAnswer a;
  if (!ParseIpp(Bytes, a)) return false;
  Status = a.Status;
  Attributes = a.Attributes.size();
  return true;
}

namespace {
std::optional<SchedulerDestinations> Destinations(const SchedulerPlace& Place);
std::optional<QueueInfo> Queue(const SchedulerPlace& Place, const std::string& Name);
}  // namespace

bool DirectSchedulerQuestions(const SchedulerPlace& Place) {
  if (Place.ServerVariable || Place.PortVariable || Place.ConfigFiles.empty() || Place.LocalSocket.empty() ||
      Place.OptionFiles.empty() || Place.PpdFolder.empty() || Place.Discovery)
    return false;
  for (const std::string& f : Place.ConfigFiles)
    if (PathExists(f)) return false;
  for (const std::string& f : Place.OptionFiles)
    if (PathExists(f)) return false;
  for (const char* v : {"CUPS_USER", "CUPS_ENCRYPTION", "LPDEST"})
    if (std::getenv(v)) return false;
  if (const char* p = std::getenv("PRINTER"); p && std::strcmp(p, "lp") != 0) return false;
  return access(Place.LocalSocket.c_str(), R_OK) == 0;
}

std::optional<SchedulerDestinations> AskDestinations(const SchedulerPlace& Place) {
  if (!DirectSchedulerQuestions(Place)) return std::nullopt;
  gGaveUp = false;
  std::optional<SchedulerDestinations> d = Destinations(Place);
  if (!d && gGaveUp) return SchedulerDestinations{};
  return d;
}

std::optional<QueueInfo> AskQueue(const SchedulerPlace& Place, const std::string& Name) {
  if (!DirectSchedulerQuestions(Place) || !PlainQueueName(Name)) return std::nullopt;
  gGaveUp = false;
  std::optional<QueueInfo> q = Queue(Place, Name);
  if (!q && gGaveUp) return QueueInfo{};
  return q;
}

namespace {

std::optional<SchedulerDestinations> Destinations(const SchedulerPlace& Place) {
  // The server's default (CUPS-Get-Default), then its printers and classes
  // (CUPS-Get-Printers), as the library asks.
  IppAnswer def;
  if (!Ask(Place, IppRequest(0x4001), "/", def)) return std::nullopt;
  std::string defaultName;
  if (const IppAttribute* a = def.Find("printer-name", kName)) defaultName = a->Values[0];
  else if (def.Find("printer-name", 0x36)) return std::nullopt;
  IppRequest r(0x4002);
  r.Add(kKeyword, "requested-attributes", {"printer-name"});
  r.Add(kName, "requesting-user-name", {LibraryUser()});
  IppAnswer list;
  if (!Ask(Place, r, "/", list)) return std::nullopt;
  SchedulerDestinations d;
  const auto add = [&](const std::string& name) {
    // The library keeps its list sorted by name without regard to case, a
    // name only once.
    auto it = std::lower_bound(d.Names.begin(), d.Names.end(), name,
                               [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
    if (it == d.Names.end() || CompareNoCase(*it, name) != 0) d.Names.insert(it, name);
  };
  // Per printer group, its last name (as the library reads it).
  int group = -1;
  std::optional<std::string> name;
  for (const IppAttribute& a : list.Attributes) {
    if (a.GroupIndex != group) {
      if (name) add(*name);
      name.reset();
      group = a.GroupIndex;
    }
    if (a.Group != kPrinterGroup || a.Name != "printer-name") continue;
    if (a.Tag != kName) return std::nullopt;
    name = a.Values[0];
  }
  if (name) add(*name);
  for (const std::string& n : d.Names)
    if (!defaultName.empty() && CompareNoCase(n, defaultName) == 0) d.Default = n;
  return d;
}

std::optional<QueueInfo> Queue(const SchedulerPlace& Place, const std::string& Name) {
  std::string ppd;
  if (!FetchPpd(Place, Name, ppd)) return std::nullopt;
  QueueInfo q;
  if (!ReadPpdFacts(ppd, q)) return std::nullopt;
  // The most copies one job may ask for.
  IppRequest r(0x000B);
  r.Add(kUri, "printer-uri", {"ipp://localhost/printers/" + Name});
  r.Add(kKeyword, "requested-attributes", {"copies-supported"});
  IppAnswer a;
  if (!Ask(Place, r, "/", a)) return std::nullopt;
  if (a.Status <= 0x0002)
    if (const IppAttribute* c = a.Find("copies-supported", kRange); c && c->Values[0].size() == 8) {
      const auto& v = c->Values[0];
      const int32_t upper = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(v[4])) << 24) |
                                                 (static_cast<uint32_t>(static_cast<uint8_t>(v[5])) << 16) |
                                                 (static_cast<uint32_t>(static_cast<uint8_t>(v[6])) << 8) |
                                                 static_cast<uint32_t>(static_cast<uint8_t>(v[7])));
      if (upper >= 1) q.maxCopies = std::min(upper, 9999);
    }
  return q;
}

}  // namespace

}  // namespace zefa::platform
