// The about box: the system, processor and memory of this machine, the
// designer's build and the product's web address.
#pragma once
#include <QtWidgets/QDialog>

#include <cstdint>
#include <string>

class QLabel;

namespace zefa::designer {

inline constexpr const char* kZefaWebAddress = "https://zefa-reports.example.org/";
inline constexpr const char* kZefaBuild = "Build 020321";

// The labels' texts from the facts as the system gives them; each takes an
// empty or unreadable fact without failing.
// "  " + PRETTY_NAME of an os-release text, else "  " + system + " " + release.
std::string AboutOSText(const std::string& OsRelease, const std::string& SystemName, const std::string& Release);
// "OS Version 6.01 Build 7" from a kernel release "6.1.7-..."; empty when
// the release does not start with a number.
std::string AboutOSExtraText(const std::string& Release);
// "8 x <model name>" from a cpuinfo text, else the translated "Unknown
// processor" + " - " + the machine name.
std::string AboutCPUText(long Count, const std::string& CpuInfo, const std::string& Machine);
// The translated "Physical Memory Total" + ": 16,384 Kb"; empty for 0.
std::string AboutMemoryText(uint64_t KiloBytes);
// MemTotal of a meminfo text in kilobytes; 0 when absent.
uint64_t MemTotalKb(const std::string& MemInfo);

struct TAboutFacts {
  std::string OS, OSExtra, CPU, Memory;
};
// Reads /etc/os-release, uname, /proc/cpuinfo, /proc/meminfo and the
// online processor count.
TAboutFacts ReadAboutFacts();

// Opens the web address through the platform's services, the hourglass up
// meanwhile and the default cursor back however the request ends.
bool OpenWebAddress();

class TAboutZefaForm : public QDialog {
 public:
  explicit TAboutZefaForm(QWidget* Parent = nullptr);
  QLabel *AboutOS, *AboutOSExtra, *AboutCPU, *PhysicalMemTotal, *VersionLabel, *WebAddress;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// Shows the about box modally.
void ShowAboutBox(QWidget* Parent);

}  // namespace zefa::designer
