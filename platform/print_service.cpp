#include "platform/print_service.h"
#include "platform/wait_interrupt.h"

// libcups 2.4 marks the PPD interface deprecated; it is still how a queue's
// page sizes, imageable areas and input inputSlots are read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/cups.h>
#include <cups/ppd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMarginsF>
#include <QtGui/QFontDatabase>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPagedPaintDevice>
#include <QtGui/QPainter>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unistd.h>

#include "platform/dynamic_library.h"
#include "platform/forms_library.h"
#include "platform/painting_canvas.h"
#include "platform/print_scheduler.h"
#include "platform/scheduler_probe.h"
#include "platform/settings_store.h"

namespace zefa::platform {

namespace {

// libcups (and with it TLS, Kerberos and service discovery) is loaded when
// printing first needs the scheduler, not with the library: most processes
// that load the library never print, and the libraries' start-up would cost
// each of them tens of milliseconds.
#define ZF_CUPS_FUNCTIONS(X) \
  X(cupsAddOption) \
  X(cupsCancelJob2) \
  X(cupsDoRequest) \
  X(cupsEncryption) \
  X(cupsFreeDests) \
  X(cupsFreeOptions) \
  X(cupsGetDests2) \
  X(cupsGetPPD3) \
  X(cupsLastError) \
  X(cupsLastErrorString) \
  X(cupsPrintFile2) \
  X(cupsServer) \
  X(cupsSetServer) \
  X(httpAssembleURIf) \
  X(httpClose) \
  X(httpConnect2) \
  X(httpSetTimeout) \
  X(ippAddString) \
  X(ippAddStrings) \
  X(ippDelete) \
  X(ippFindAttribute) \
  X(ippGetBoolean) \
  X(ippGetInteger) \
  X(ippGetRange) \
  X(ippGetString) \
  X(ippNewRequest) \
  X(ippPort) \
  X(ppdClose) \
  X(ppdFindAttr) \
  X(ppdFindChoice) \
  X(ppdFindOption) \
  X(ppdMarkDefaults) \
  X(ppdOpenFile)

struct CupsFunctions {
#define ZF_CUPS_MEMBER(f) decltype(&::f) f = nullptr;
  ZF_CUPS_FUNCTIONS(ZF_CUPS_MEMBER)
#undef ZF_CUPS_MEMBER
};

constexpr const char* kCupsLibrary = ZF_CUPS_SONAME;

// The functions, or null with Error saying why the library could not be
// loaded. Loaded once per process; a library that fails to load is not
// tried again.
std::atomic<bool> gCupsTried{false};

const CupsFunctions* LoadCups(std::string* Error = nullptr) {
  static std::string failure;
  static const CupsFunctions* loaded = []() -> const CupsFunctions* {
    gCupsTried = true;
    // Bound lazily, as a linked library would be: binding all of libcups
    // and the libraries below it now would cost more than the library saves.
    void* h = dlopen(kCupsLibrary, RTLD_LAZY | RTLD_LOCAL);
    if (!h) {
      const char* why = dlerror();
      failure = why ? why : kCupsLibrary;
      return nullptr;
    }
    static CupsFunctions f;
#define ZF_CUPS_RESOLVE(name)                                                   \
  f.name = reinterpret_cast<decltype(f.name)>(dlsym(h, #name));                 \
  if (!f.name) {                                                                \
    failure = std::string(kCupsLibrary) + " has no " + #name;                   \
    return nullptr;                                                             \
  }
    ZF_CUPS_FUNCTIONS(ZF_CUPS_RESOLVE)
#undef ZF_CUPS_RESOLVE
    return &f;
  }();
  if (!loaded && Error) *Error = "the print library could not be loaded (" + failure + ")";
  return loaded;
}

// Only where a Scheduler was made and could reach the scheduler, which
// loaded the library.
const CupsFunctions& Cups() { return *LoadCups(); }

std::unique_ptr<PrintService> gInstalled;
int gLastJobId = 0;
int gRequestTimeout = 0;  // seconds; 0 until the setting was read

constexpr int kDefaultRequestTimeout = 30;

// One connection to the scheduler for one piece of work, every wait on it
// bounded by the request time-out: a scheduler that stops answering ends
// the request with an error instead of holding the job without end.
class Scheduler {
 public:
  // AfterStop: the connection is made after a stop request of the process,
  // to undo what the stopped work left (a job it sent): the request is not
  // ended by the stop request, only by a second of silence.
  explicit Scheduler(bool AfterStop = false) : afterStop_(AfterStop) {
    // Until the library is loaded, a scheduler that is certainly not
    // running is found without it, with the library's own answer.
    if (!gCupsTried) {
      int refused = 0;
      if (SchedulerKnownDown(ThisSchedulerPlace(), server_, refused)) {
        error_ = "the print scheduler is not running (" + server_ + ": " + std::strerror(refused) + ")";
        return;
      }
    }
    if (!LoadCups(&error_)) return;
    // libcups reads CUPS_SERVER once per thread; follow it when it changes
    // (null goes back to the configured scheduler).
    thread_local std::string seen = "\x01";
    const char* env = std::getenv("CUPS_SERVER");
    const std::string now = env ? env : "";
    if (now != seen) {
      Cups().cupsSetServer(now.empty() ? nullptr : now.c_str());
      seen = now;
    }
    server_ = Cups().cupsServer();
    const int seconds = AfterStop ? 1 : PrintRequestTimeout();
    http_ = Cups().httpConnect2(server_.c_str(), Cups().ippPort(), nullptr, AF_UNSPEC, Cups().cupsEncryption(), 1,
                                seconds * 1000, nullptr);
    if (!http_) {
      error_ = "the print scheduler is not running (" + server_ + ": " + std::strerror(errno) + ")";
      return;
    }
    // Waits are looked at in short slices: a stop request of the process
    // ends them within a fraction of a second; the scheduler's silence
    // ends a request once it adds up to the request time-out.
    limit_ = seconds;
    Cups().httpSetTimeout(http_, kWaitSlice, &Scheduler::GiveUp, this);
  }
  ~Scheduler() {
    if (http_) Cups().httpClose(http_);
  }
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Null when the scheduler cannot be reached (Error says why).
  // Each request that takes it has the whole time-out for its own silence.
  http_t* Http() const {
    silent_ = 0;
    return http_;
  }
  // Why the last request on this connection failed, in the scheduler's own
  // words where it gave any.
  std::string Error() const {
    if (!error_.empty()) return error_;
    if (stopped_) return "the wait for the print scheduler was stopped";
    if (timedOut_)
      return "the print scheduler did not answer within " + std::to_string(PrintRequestTimeout()) + " seconds";
    const char* text = Cups().cupsLastErrorString();
    const std::string reason = text && *text ? text : "unknown error";
    switch (Cups().cupsLastError()) {
      case IPP_STATUS_ERROR_NOT_FOUND: return "the queue does not exist (" + reason + ")";
      case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS: return "the queue is not accepting jobs (" + reason + ")";
      case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return "the print scheduler is not available (" + reason + ")";
      default: return reason;
    }
  }

 private:
  static constexpr double kWaitSlice = 0.25;
  // Called by libcups after each slice of silence: 1 waits on, 0 gives up.
  static int GiveUp(http_t*, void* data) {
    auto* self = static_cast<Scheduler*>(data);
    if (!self->afterStop_ && WaitInterruptRequested()) {
      self->stopped_ = true;
      return 0;
    }
    self->silent_ += kWaitSlice;
    if (self->silent_ < self->limit_) return 1;
    self->timedOut_ = true;
    return 0;
  }
  std::string server_, error_;
  http_t* http_ = nullptr;
  double limit_ = 0;           // seconds: the time-out
  mutable double silent_ = 0;  // the silence of the request so far
  bool timedOut_ = false, stopped_ = false;
  bool afterStop_;
};

// The attributes Wanted of a queue, asked for alone; null when the request
// failed (the scheduler's Error says why).
ipp_t* QueueAttributes(Scheduler& s, const std::string& name, const char* const* Wanted, int Count) {
  ipp_t* request = Cups().ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  char uri[HTTP_MAX_URI];
  Cups().httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                          name.c_str());
  Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  Cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", Count, nullptr, Wanted);
  ipp_t* response = Cups().cupsDoRequest(s.Http(), request, "/");
  if (response && Cups().cupsLastError() <= IPP_STATUS_OK_CONFLICTING) return response;
  Cups().ippDelete(response);
  return nullptr;
}

// The queue's state when a job starts: an error when no job can go to it,
// a warning when it takes jobs but holds them (a stopped queue).
void CheckQueue(Scheduler& s, const std::string& name, std::string& error, std::string& warning) {
  if (!s.Http()) {
    error = s.Error();
    return;
  }
  static const char* const kWanted[] = {"printer-state", "printer-is-accepting-jobs", "printer-state-message"};
  ipp_t* response = QueueAttributes(s, name, kWanted, 3);
  if (!response) {
    error = s.Error();
    return;
  }
  std::string message;
  if (ipp_attribute_t* a = Cups().ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT))
    if (const char* m = Cups().ippGetString(a, 0, nullptr)) message = m;
  const auto because = [&](const char* fallback) { return " (" + (message.empty() ? fallback : message) + ")"; };
  ipp_attribute_t* accepting = Cups().ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  ipp_attribute_t* state = Cups().ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
  if (accepting && !Cups().ippGetBoolean(accepting, 0))
    error = "the queue is not accepting jobs" + because("rejecting jobs");
  else if (state && Cups().ippGetInteger(state, 0) == IPP_PSTATE_STOPPED)
    warning = "The printer " + name + " is paused: the job waits in its queue until the printer is resumed" +
              because("stopped") + ".";
  Cups().ippDelete(response);
}

constexpr double kTenthsPerPoint = 254.0 / 72.0;

int32_t PointsToTenths(double pt) { return static_cast<int32_t>(std::nearbyint(pt * kTenthsPerPoint)); }
int32_t PointsToPixels(double pt, int32_t dpi) { return static_cast<int32_t>(std::nearbyint(pt * dpi / 72.0)); }

// Windows bin numbers of the input-slot keywords drivers commonly use.
int16_t KnownBin(const std::string& key) {
  static const std::map<std::string, int16_t> known = {
      {"upper", DMBIN_UPPER},           {"onlyone", DMBIN_UPPER},      {"lower", DMBIN_LOWER},
      {"middle", DMBIN_MIDDLE},         {"manual", DMBIN_MANUAL},      {"manualfeed", DMBIN_MANUAL},
      {"envelope", DMBIN_ENVELOPE},     {"manualenvelope", DMBIN_ENVMANUAL}, {"auto", DMBIN_AUTO},
      {"autoselect", DMBIN_AUTO},       {"default", DMBIN_AUTO},       {"tractor", DMBIN_TRACTOR},
      {"largecapacity", DMBIN_LARGECAPACITY}, {"cassette", DMBIN_CASSETTE}};
  std::string k;
  for (char c : key) k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto it = known.find(k);
  return it == known.end() ? 0 : it->second;
}

QueueInfo ReadQueue(const std::string& name) {
  // Asked without the library where its answer is certain to be the same.
  if (std::optional<QueueInfo> direct = AskQueue(ThisSchedulerPlace(), name)) return *direct;
  QueueInfo q;
  Scheduler s;
  if (!s.Http()) return q;
  char file[1024] = "";
  time_t modified = 0;
  if (Cups().cupsGetPPD3(s.Http(), name.c_str(), &modified, file, sizeof file) != HTTP_STATUS_OK) {
    if (*file) unlink(file);
    return q;
  }
  ppd_file_t* ppd = Cups().ppdOpenFile(file);
  if (!ppd) {
    unlink(file);
    return q;
  }
  Cups().ppdMarkDefaults(ppd);
  q.ok = true;
  if (ppd_attr_t* res = Cups().ppdFindAttr(ppd, "DefaultResolution", nullptr); res && res->value) {
    const int v = std::atoi(res->value);
    if (v >= 72 && v <= 1200) q.dpi = v;
  }
  for (int i = 0; i < ppd->num_sizes; ++i) {
    const ppd_size_t& s = ppd->sizes[i];
    if (std::strncmp(s.name, "Custom", 6) == 0 || !(s.width > 0) || !(s.length > 0)) continue;
    QueueInfo::Size z;
    z.key = s.name;
    z.width = s.width;
    z.length = s.length;
    z.left = s.left;
    z.bottom = s.bottom;
    z.right = s.right;
    z.top = s.top;
    z.text = z.key;
    if (ppd_option_t* o = Cups().ppdFindOption(ppd, "PageSize"))
      if (ppd_choice_t* c = Cups().ppdFindChoice(o, s.name)) z.text = c->text;
    if (s.marked) q.defaultSize = z.key;
    q.sizes.push_back(z);
  }
  if (ppd_option_t* o = Cups().ppdFindOption(ppd, "InputSlot")) {
    for (int i = 0; i < o->num_choices; ++i) q.inputSlots.emplace_back(o->choices[i].choice, o->choices[i].text);
    q.defaultSlot = o->defchoice;
  }
  q.duplex = Cups().ppdFindOption(ppd, "Duplex") != nullptr;
  q.customSizes = ppd->variable_sizes != 0;
  q.customMin[0] = ppd->custom_min[0];
  q.customMin[1] = ppd->custom_min[1];
  q.customMax[0] = ppd->custom_max[0];
  q.customMax[1] = ppd->custom_max[1];
  Cups().ppdClose(ppd);
  unlink(file);

  // The most copies one job may ask for: one attribute of the queue, asked
  // for alone (the queue's whole description is many times the work).
  static const char* const kCopies[] = {"copies-supported"};
  ipp_t* response = QueueAttributes(s, name, kCopies, 1);
  if (response)
    if (ipp_attribute_t* a = Cups().ippFindAttribute(response, "copies-supported", IPP_TAG_RANGE)) {
      int upper = 1;
      Cups().ippGetRange(a, 0, &upper);
      if (upper >= 1) q.maxCopies = std::min(upper, 9999);
    }
  Cups().ippDelete(response);
  return q;
}

// The windows bin number of each slot, in slot order: known keywords keep
// theirs, the others are numbered from DMBIN_FIRSTOTHER up.
std::vector<int16_t> SlotNumbers(const QueueInfo& q) {
  std::vector<int16_t> out;
  int16_t next = DMBIN_FIRSTOTHER;
  for (const auto& s : q.inputSlots) {
    const int16_t k = KnownBin(s.first);
    out.push_back(k ? k : next++);
  }
  return out;
}

// Page size, orientation and margins (in the oriented page, points) of a mode.
struct LayoutOf {
  double width = 612, length = 792;  // portrait sheet, points
  double left = 0, top = 0, right = 0, bottom = 0;  // oriented margins, points
  bool landscape = false;
  std::string mediaKey;  // the PPD size, empty for a custom sheet
};

LayoutOf Layout(const QueueInfo& q, const DevMode& m) {
  LayoutOf l;
  const QueueInfo::Size* size = nullptr;
  for (const auto& s : q.sizes)
    if (!m.PaperKey.empty() && s.key == m.PaperKey) size = &s;
  double ml = 0, mb = 0, mr = 0, mt = 0;  // portrait margins
  if (size) {
    l.width = size->width;
    l.length = size->length;
    ml = size->left;
    mb = size->bottom;
    mr = size->width - size->right;
    mt = size->length - size->top;
    l.mediaKey = size->key;
  } else if (m.PaperWidth > 0 && m.PaperLength > 0) {
    l.width = m.PaperWidth / kTenthsPerPoint;
    l.length = m.PaperLength / kTenthsPerPoint;
  }
  l.landscape = m.Orientation == DMORIENT_LANDSCAPE;
  if (l.landscape) {
    // The sheet turns counter-clockwise: the portrait left margin comes to the bottom.
    l.left = mt;
    l.top = mr;
    l.right = mb;
    l.bottom = ml;
  } else {
    l.left = ml;
    l.top = mt;
    l.right = mr;
    l.bottom = mb;
  }
  return l;
}

QPageLayout QtLayout(const LayoutOf& l) {
  const QPageSize size(QSizeF(l.width, l.length), QPageSize::Point, QString(), QPageSize::ExactMatch);
  return QPageLayout(size, l.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(l.left, l.top, l.right, l.bottom), QPageLayout::Point);
}

constexpr const char* kStoppedJob = "the print job was stopped";

class CupsDocument : public PrintDocument {
 public:
  CupsDocument(const QueueInfo& q, std::string printer, const DevMode& mode, std::string title, std::string file,
               bool toFile)
      : queue_(q), printer_(std::move(printer)), mode_(mode), title_(std::move(title)), file_(std::move(file)),
        toFile_(toFile), canvas_(0, 0, q.dpi, q.dpi) {
    // The printer (Qt PrintSupport) is made by the forms library.
    const auto make = reinterpret_cast<TNewPdfPrinter>(FormsLibraryExport("ZefaNewPdfPrinter"));
    qprinter_.reset(make(file_.c_str(), q.dpi, title_.c_str()));
    canvas_.UsePainter(nullptr);
  }

  ~CupsDocument() override {
    if (painter_.isActive()) painter_.end();
    if (!finished_) Discard();
  }

  TCanvas& Canvas() override { return canvas_; }

  void StartPage(const DevMode& Mode) override {
    const LayoutOf l = Layout(queue_, Mode);
    qprinter_->setPageLayout(QtLayout(l));
    if (!painter_.isActive()) {
      if (!painter_.begin(qprinter_.get())) return;
      firstMode_ = Mode;
    } else {
      qprinter_->newPage();
    }
    ++pages_;
    const QRect r = qprinter_->pageLayout().paintRectPixels(queue_.dpi);
    canvas_.SetPageSize(r.width(), r.height());
    canvas_.UsePainter(&painter_);
  }

  void EndPage() override { canvas_.UsePainter(nullptr); }

  std::string End() override {
    finished_ = true;
    canvas_.UsePainter(nullptr);
    if (painter_.isActive()) painter_.end();
    if (toFile_ || pages_ == 0) {
      if (!toFile_) Discard();
      return {};
    }
    std::vector<std::pair<std::string, std::string>> opts;
    const DevMode& m = firstMode_;
    opts.emplace_back("copies", std::to_string(std::max<int>(1, m.Copies)));
    if (m.Copies > 1)
      opts.emplace_back("multiple-document-handling",
                        m.Collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies");
    if (queue_.duplex || m.Duplex != DMDUP_SIMPLEX)
      opts.emplace_back("sides", m.Duplex == DMDUP_VERTICAL     ? "two-sided-long-edge"
                                 : m.Duplex == DMDUP_HORIZONTAL ? "two-sided-short-edge"
                                                                : "one-sided");
    const LayoutOf l = Layout(queue_, m);
    if (!l.mediaKey.empty()) opts.emplace_back("media", l.mediaKey);
    // The four qualities on IPP's three: draft and low print as draft (3),
    // medium as normal (4), high as high (5). Anything else leaves the
    // queue's own quality.
    switch (m.PrintQuality) {
      case DMRES_DRAFT: case DMRES_LOW: opts.emplace_back("print-quality", "3"); break;
      case DMRES_MEDIUM: opts.emplace_back("print-quality", "4"); break;
      case DMRES_HIGH: opts.emplace_back("print-quality", "5"); break;
      default: break;
    }
    const std::vector<int16_t> numbers = SlotNumbers(queue_);
    for (size_t i = 0; i < numbers.size(); ++i)
      if (numbers[i] == m.DefaultSource) {
        opts.emplace_back("InputSlot", queue_.inputSlots[i].first);
        break;
      }
    // A stop request of the process that came with the last page: the job
    // is not sent.
    if (WaitInterruptRequested()) {
      Discard();
      return kStoppedJob;
    }
    // The queue again: it may have gone while the pages were made, and a
    // refused submission tells less than the scheduler's answer here.
    Scheduler s;
    std::string err, paused;
    CheckQueue(s, printer_, err, paused);
    if (err.empty()) {
      cups_option_t* options = nullptr;
      int n = 0;
      for (const auto& o : opts) n = Cups().cupsAddOption(o.first.c_str(), o.second.c_str(), n, &options);
      const int job = Cups().cupsPrintFile2(s.Http(), printer_.c_str(), file_.c_str(), title_.c_str(), n, options);
      if (job <= 0) {
        err = s.Error();
      } else if (WaitInterruptRequested()) {
        // Stopped while the job went (a job cut short there is cancelled
        // by libcups): the job is taken back.
        Scheduler undo(true);
        if (undo.Http()) Cups().cupsCancelJob2(undo.Http(), printer_.c_str(), job, 0);
        err = kStoppedJob;
      } else {
        gLastJobId = job;
      }
      // Paused since the job began: the job waits in the queue.
      if (err.empty() && !paused.empty()) warning_ = paused;
      Cups().cupsFreeOptions(n, options);
    }
    Discard();
    return err;
  }

  void Abort() override {
    finished_ = true;
    canvas_.UsePainter(nullptr);
    if (painter_.isActive()) painter_.end();
    Discard();
  }

  // The system has no way to hand raw bytes to the driver through the PDF it
  // prints.
  bool PassThrough(const void*, std::size_t) override { return false; }

  std::string Warning() const override { return warning_; }
  void SetWarning(std::string Text) { warning_ = std::move(Text); }

 private:
  void Discard() {
    if (!file_.empty()) std::remove(file_.c_str());
    file_.clear();
  }

  QueueInfo queue_;
  std::string printer_;
  DevMode mode_, firstMode_;
  std::string title_, file_, warning_;
  bool toFile_;
  bool finished_ = false;
  int pages_ = 0;
  std::unique_ptr<QPagedPaintDevice> qprinter_;
  QPainter painter_;
  PaintingCanvas canvas_;
};

class CupsPrintService : public PrintService {
 public:
  std::vector<std::string> Printers() override {
    std::vector<std::string> names;
    std::string def;
    ReadDestinations(&names, def);
    // The default of the list just read answers the question that follows
    // it (the device picks its printer from that list); later questions go
    // to the scheduler again.
    listDefault_ = def;
    listDefaultFresh_ = true;
    return names;
  }

  std::string DefaultPrinter() override {
    if (listDefaultFresh_) {
      listDefaultFresh_ = false;
      return listDefault_;
    }
    std::string def;
    ReadDestinations(nullptr, def);
    return def;
  }

  bool Capabilities(const std::string& Printer, PrinterCapabilities& Caps) override {
    const QueueInfo& q = Queue(Printer);
    if (!q.ok) return false;
    Caps = PrinterCapabilities{};
    for (const auto& s : q.sizes) Caps.Papers.push_back({s.text, s.key, PointsToTenths(s.width), PointsToTenths(s.length)});
    const std::vector<int16_t> numbers = SlotNumbers(q);
    for (size_t i = 0; i < q.inputSlots.size(); ++i) Caps.Bins.push_back({q.inputSlots[i].second, numbers[i]});
    Caps.SystemFonts = true;
    Caps.MaxCopies = q.maxCopies;
    Caps.HasCustomRange = q.customSizes;
    if (q.customSizes) {
      Caps.MinWidth = PointsToTenths(q.customMin[0]);
      Caps.MinLength = PointsToTenths(q.customMin[1]);
      Caps.MaxWidth = PointsToTenths(q.customMax[0]);
      Caps.MaxLength = PointsToTenths(q.customMax[1]);
    }
    DevMode& d = Caps.Default;
    d.Fields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_COLLATE;
    if (q.customSizes) d.Fields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
    if (!q.inputSlots.empty()) d.Fields |= DM_DEFAULTSOURCE;
    if (q.duplex) d.Fields |= DM_DUPLEX;
    d.PaperKey = q.defaultSize;
    for (size_t i = 0; i < q.inputSlots.size(); ++i)
      if (q.inputSlots[i].first == q.defaultSlot) d.DefaultSource = numbers[i];
    return true;
  }

  PageGeometry Geometry(const std::string& Printer, const DevMode& Mode) override {
    PageGeometry g;
    const QueueInfo& q = Queue(Printer);
    if (!q.ok) return g;
    const LayoutOf l = Layout(q, Mode);
    g.DpiX = g.DpiY = q.dpi;
    const double w = l.landscape ? l.length : l.width, h = l.landscape ? l.width : l.length;
    g.PhysicalWidth = PointsToPixels(w, q.dpi);
    g.PhysicalHeight = PointsToPixels(h, q.dpi);
    // The same rounding as the page layout the document paints in.
    const QRect paint = QtLayout(l).paintRectPixels(q.dpi);
    g.OffsetX = paint.left();
    g.OffsetY = paint.top();
    g.PrintableWidth = paint.width();
    g.PrintableHeight = paint.height();
    return g;
  }

  std::unique_ptr<TCanvas> MeasuringCanvas(const std::string& Printer, const DevMode& Mode) override {
    const int32_t dpi = Queue(Printer).dpi;
    return std::make_unique<PaintingCanvas>(0, 0, dpi, dpi);
  }

  std::unique_ptr<PrintDocument> BeginDocument(const std::string& Printer, const DevMode& Mode,
                                               const std::string& Title, const std::string& OutputFile,
                                               std::string& Error) override {
    std::string file = OutputFile;
    const bool toFile = !file.empty();
    std::string warning;
    // Before a page is drawn: a job the queue cannot take fails now, with
    // the scheduler's reason, not after the whole document was made.
    if (!toFile) {
      Scheduler s;
      CheckQueue(s, Printer, Error, warning);
      if (!Error.empty()) return nullptr;
    }
    const QueueInfo& q = Queue(Printer);
    if (!q.ok) {
      Error = "the printer cannot be opened";
      return nullptr;
    }
    if (!toFile) {
      const char* tmp = std::getenv("TMPDIR");
      std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zfprintXXXXXX";
      std::vector<char> buf(templ.begin(), templ.end());
      buf.push_back('\0');
      const int fd = mkstemp(buf.data());
      if (fd < 0) {
        Error = std::strerror(errno);
        return nullptr;
      }
      close(fd);
      file = buf.data();
    }
    std::unique_ptr<CupsDocument> document;
    try {
      document = std::make_unique<CupsDocument>(q, Printer, Mode, Title, file, toFile);
    } catch (const EDynamicLibrary& e) {
      // No forms library, so no printer to paint on.
      if (!toFile) std::remove(file.c_str());
      Error = e.what();
      return nullptr;
    }
    document->SetWarning(warning);
    return document;
  }

  bool PrinterSetup(std::string& Printer, DevMode& Mode) override {
    if (!WidgetApplicationRuns()) return false;
    // Qt's print dialog, in the forms library.
    const auto dialog = reinterpret_cast<TPrintDialog>(FormsLibraryExport("ZefaPrintDialog"));
    PrintDialogChoice c;
    c.Printer = Printer;
    c.Orientation = Mode.Orientation;
    c.Copies = Mode.Copies;
    c.Collate = Mode.Collate;
    c.Duplex = Mode.Duplex;
    if (!dialog(c)) return false;
    Printer = c.Printer;
    Mode.Orientation = c.Orientation;
    Mode.Copies = c.Copies;
    Mode.Collate = c.Collate;
    Mode.Duplex = c.Duplex;
    for (const auto& s : Queue(Printer).sizes)
      if (s.key == c.PageSizeKey) Mode.PaperKey = s.key;
    return true;
  }

 private:
  // The printers (when Names is given) and the default printer, from one
  // answer of the scheduler; nothing when it cannot be reached.
  void ReadDestinations(std::vector<std::string>* Names, std::string& Default) {
    if (std::optional<SchedulerDestinations> direct = AskDestinations(ThisSchedulerPlace())) {
      if (Names) *Names = std::move(direct->Names);
      Default = direct->Default;
      return;
    }
    Scheduler s;
    if (!s.Http()) return;
    cups_dest_t* dests = nullptr;
    const int n = Cups().cupsGetDests2(s.Http(), &dests);
    for (int i = 0; i < n; ++i) {
      if (!dests[i].name) continue;
      if (Names && !dests[i].instance) Names->emplace_back(dests[i].name);
      if (dests[i].is_default) Default = dests[i].name;
    }
    Cups().cupsFreeDests(n, dests);
  }

  const QueueInfo& Queue(const std::string& name) {
    auto it = queues_.find(name);
    if (it == queues_.end() || !it->second.ok) it = queues_.insert_or_assign(name, ReadQueue(name)).first;
    return it->second;
  }
  std::map<std::string, QueueInfo> queues_;
  std::string listDefault_;
  bool listDefaultFresh_ = false;
};

}  // namespace

PrintService& PrintServices() {
  if (!gInstalled) gInstalled = MakeCupsPrintService();
  return *gInstalled;
}

std::unique_ptr<PrintService> InstallPrintService(std::unique_ptr<PrintService> s) {
  std::unique_ptr<PrintService> old = std::move(gInstalled);
  gInstalled = std::move(s);
  return old;
}

std::unique_ptr<PrintService> MakeCupsPrintService() { return std::make_unique<CupsPrintService>(); }

std::vector<std::string> SystemFontFamilies() {
  std::vector<std::string> names;
  for (const QString& f : QFontDatabase::families()) names.push_back(f.toStdString());
  return names;
}

int LastCupsJobId() { return gLastJobId; }

int PrintRequestTimeout() {
  if (gRequestTimeout <= 0) {
    gRequestTimeout = kDefaultRequestTimeout;
    if (auto v = Settings().ReadString(kPrintingKey, "RequestTimeout")) {
      char* end = nullptr;
      const long n = std::strtol(v->c_str(), &end, 10);
      if (end != v->c_str() && *end == '\0' && n >= 1 && n <= 3600) gRequestTimeout = static_cast<int>(n);
    }
  }
  return gRequestTimeout;
}

void SetPrintRequestTimeout(int Seconds) { gRequestTimeout = Seconds >= 1 ? std::min(Seconds, 3600) : 0; }

}  // namespace zefa::platform

#pragma GCC diagnostic pop
