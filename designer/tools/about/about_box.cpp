/*
 * Collects facts about the host from uname, sysconf, /etc/os-release and /proc, and shows them in
 * a modal dialog with a painted background and a clickable web address. ReadAboutFacts does the
 * system calls and file reads, while the text functions work only on the strings and numbers
 * handed to them. A source that can't be read arrives there as an empty string or zero, which
 * leads to a fallback or a blank label. The form's constructor fills the labels once, so the facts
 * stay fixed while the dialog is open.
 */
#include "designer/tools/about/about_box.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/services.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/form_translation.h"
#include "runtime/forms/guard.h"

namespace zefa::designer {

namespace {

std::string Trim(const std::string& Text) {
  const size_t b = Text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const size_t e = Text.find_last_not_of(" \t\r\n");
  return Text.substr(b, e - b + 1);
}

// The value of the first line "Key<blanks>Sep value" of Text; empty without one.
std::string FieldOf(const std::string& Text, const std::string& Key, char Sep) {
  std::istringstream in(Text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, Key.size(), Key) != 0) continue;
    // Only blanks may stand between Key and Sep, so a longer name with the same start is passed
    // over: "model" doesn't match "model name : X".
    const size_t rest = line.find_first_not_of(" \t", Key.size());
    if (rest == std::string::npos || line[rest] != Sep) continue;
    // Cut at the first Sep only; the value may contain more of them. An empty value also ends the
    // search.
    return Trim(line.substr(rest + 1));
  }
  return {};
}

std::string ReadFile(const char* Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  // /proc files report no size: read until the end.
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string AboutOSText(const std::string& OsRelease, const std::string& SystemName, const std::string& Release) {
  std::string name = FieldOf(OsRelease, "PRETTY_NAME", '=');
  // The size check keeps a lone quote from counting as both ends of a pair.
  if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
    name = name.substr(1, name.size() - 2);
  // If uname failed too, this is a single blank, and the result is just the two-space indent.
  if (name.empty()) name = SystemName + " " + Release;
  return "  " + Trim(name);
}

// Reads up to three dotted numbers from the start and ignores the rest: "6.1.12-generic" gives 6,
// 1 and 12. Parts not present stay 0.
std::string AboutOSExtraText(const std::string& Release) {
  unsigned parts[3] = {0, 0, 0};
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    if (pos >= Release.size() || !isdigit(static_cast<unsigned char>(Release[pos]))) {
      if (i == 0) return {};
      break;
    }
    uint64_t v = 0;
    // The bound on v stops the loop long before 64 bits could overflow. Digits left over then fail
    // the '.' test below and end the scan.
    while (pos < Release.size() && isdigit(static_cast<unsigned char>(Release[pos])) && v <= 0xFFFFFFFFu)
      v = v * 10 + static_cast<unsigned>(Release[pos++] - '0');
    parts[i] = static_cast<unsigned>(std::min<uint64_t>(v, 0xFFFFFFFFu));
    if (pos >= Release.size() || Release[pos] != '.') break;
    ++pos;
  }
  // Only the low 16 bits of the third number are shown, so 70000 appears as 4464.
  return Format("OS Version %u.%.2u Build %u", {parts[0], parts[1], parts[2] & 0xFFFFu});
}

std::string AboutCPUText(long Count, const std::string& CpuInfo, const std::string& Machine) {
  const std::string model = FieldOf(CpuInfo, "model name", ':');
  // sysconf reports failure as -1, and cpuinfo has no "model name" on some architectures; either
  // case falls through to the machine name.
  if (Count > 0 && !model.empty()) return std::to_string(Count) + " x " + model;
  return Trans("Unknown processor") + " - " + Machine;
}

std::string AboutMemoryText(uint64_t KiloBytes) {
  // Zero means the size is unknown, and the label stays blank.
  if (!KiloBytes) return {};
  // The label stays out of the pattern: a translation cannot act on the digits.
  return Trans("Physical Memory Total") + FormatFloat(": #,\" Kb\"", static_cast<double>(KiloBytes));
}

uint64_t MemTotalKb(const std::string& MemInfo) {
  const std::string v = FieldOf(MemInfo, "MemTotal", ':');
  uint64_t kb = 0;
  for (char c : v) {
    if (!isdigit(static_cast<unsigned char>(c))) break;
    // Leaves room for one more digit. A number too large yields 0, the same as a missing field,
    // which sends ReadAboutFacts to its sysconf fallback.
    if (kb > (UINT64_MAX - 9) / 10) return 0;
    kb = kb * 10 + static_cast<unsigned>(c - '0');
  }
  return kb;
}

TAboutFacts ReadAboutFacts() {
  TAboutFacts facts;
  struct utsname u {};
  const bool named = uname(&u) == 0;
  const std::string sys = named ? u.sysname : "", release = named ? u.release : "", machine = named ? u.machine : "";
  facts.OS = AboutOSText(ReadFile("/etc/os-release"), sys, release);
  facts.OSExtra = AboutOSExtraText(release);
  facts.CPU = AboutCPUText(sysconf(_SC_NPROCESSORS_ONLN), ReadFile("/proc/cpuinfo"), machine);
  uint64_t kb = MemTotalKb(ReadFile("/proc/meminfo"));
  if (!kb) {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    // Both values are checked while still signed, since -1 would become huge after the cast.
    // 4194304 pages of 4096 bytes give 16777216 Kb.
    if (pages > 0 && size > 0) kb = (static_cast<uint64_t>(pages) * static_cast<uint64_t>(size)) >> 10;
  }
  facts.Memory = AboutMemoryText(kb);
  return facts;
}

bool OpenWebAddress() {
  platform::UiServices& services = platform::Services();
  services.SetScreenCursor(-11);  // hourglass
  // Resets the cursor on every way out, including an exception from OpenUrl.
  TScopeGuard restore([&services] { services.SetScreenCursor(0); });
  return services.OpenUrl(kZefaWebAddress);
}

// ---- The form ------------------------------------------------------------

TAboutZefaForm::TAboutZefaForm(QWidget* Parent) : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("AboutZefaForm");
  setWindowTitle("About");
  setFixedSize(420, 300);
  auto* top = new QVBoxLayout(this);
  // The top margin of 96 keeps the labels below the painted text, whose lower rectangle ends at
  // 88.
  top->setContentsMargins(16, 96, 16, 12);
  top->setSpacing(2);
  // Labels appear from top to bottom in the order of these calls; the form owns them as their
  // parent.
  auto label = [&](const char* Name) {
    auto* l = new QLabel(this);
    l->setObjectName(Name);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setStyleSheet("color: white; background: transparent;");
    top->addWidget(l);
    return l;
  };
  AboutOS = label("AboutOS");
  AboutOSExtra = label("AboutOSExtra");
  AboutCPU = label("AboutCPU");
  PhysicalMemTotal = label("PhysicalMemTotal");
  auto* bevel = new QFrame(this);
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  top->addWidget(bevel);
  VersionLabel = label("VersionLabel");
  WebAddress = label("WebAddress");
  WebAddress->setCursor(Qt::PointingHandCursor);
  WebAddress->setStyleSheet("color: #8fd0ff; background: transparent; text-decoration: underline;");
  // QLabel has no clicked signal, so eventFilter watches for the mouse release.
  WebAddress->installEventFilter(this);
  top->addStretch();
  auto* ok = new QPushButton("&OK", this);
  ok->setObjectName("Button1");
  ok->setDefault(true);
  top->addWidget(ok, 0, Qt::AlignRight);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // Runs before the facts, version and address are set, so those texts are not yet there to be
  // translated.
  TranslateForm(*this);
  const TAboutFacts facts = ReadAboutFacts();
  AboutOS->setText(QString::fromStdString(facts.OS));
  AboutOSExtra->setText(QString::fromStdString(facts.OSExtra));
  AboutCPU->setText(QString::fromStdString(facts.CPU));
  PhysicalMemTotal->setText(QString::fromStdString(facts.Memory));
  VersionLabel->setText(kZefaBuild);
  WebAddress->setText(kZefaWebAddress);
  ok->setFocus();
}

void TAboutZefaForm::paintEvent(QPaintEvent*) {
  // The picture: the product's name over a navy gradient.
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, QColor(0, 0, 128));
  g.setColorAt(1, QColor(0, 0, 64));
  p.fillRect(rect(), g);
  QFont f = font();
  f.setPixelSize(44);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(255, 255, 255));
  p.drawText(QRect(16, 12, width() - 32, 60), Qt::AlignLeft | Qt::AlignVCenter, "Zefa");
  f.setPixelSize(14);
  f.setBold(false);
  // The painter keeps its own copy of the font, so changes to f take effect only when it is set
  // again.
  p.setFont(f);
  p.setPen(QColor(192, 192, 255));
  p.drawText(QRect(16, 64, width() - 32, 24), Qt::AlignLeft | Qt::AlignVCenter, "Report Designer");
}

bool TAboutZefaForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == WebAddress && Event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
    // Exceptions must not escape into Qt's event dispatch, hence the guard. OpenWebAddress's
    // result is dropped.
    Guarded([] { OpenWebAddress(); });
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}

void ShowAboutBox(QWidget* Parent) {
  // exec blocks until the dialog closes, so the form can live on the stack.
  TAboutZefaForm form(Parent);
  form.exec();
}

}  // namespace zefa::designer
