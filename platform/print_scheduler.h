// The print scheduler asked directly over its local socket for what a report
// needs of the printers: their names, the default printer, and a queue's
// page sizes, input slots, resolution and copy limit (from its PPD). The
// print library and the libraries below it (TLS, Kerberos, service
// discovery) take longer to load than a small report takes to run, and most
// runs print nothing.
//
// Every answer here is the print library's own answer: the same requests,
// the same choices among the scheduler's answers, the same reading of the
// PPD. Where that cannot be certain (a setting the library would follow that
// is not followed here, printers the library would also look for on the
// network, a PPD construct this reader does not follow exactly, any failure)
// nothing is answered and the caller asks the library.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/scheduler_probe.h"

namespace zefa::platform {

// What a queue's PPD says, as the printing service uses it.
struct QueueInfo {
  bool ok = false;
  int32_t dpi = 300;
  struct Size {
    std::string key, text;
    double width = 0, length = 0;                     // points, portrait
    double left = 0, bottom = 0, right = 0, top = 0;  // imageable area, points from the lower left
    bool operator==(const Size&) const = default;
  };
  std::vector<Size> sizes;
  std::string defaultSize;
  std::vector<std::pair<std::string, std::string>> inputSlots;  // keyword, text
  std::string defaultSlot;
  bool duplex = false;
  bool customSizes = false;
  double customMin[2] = {0, 0}, customMax[2] = {0, 0};  // points
  int32_t maxCopies = 1;
  bool operator==(const QueueInfo&) const = default;
};

// Reads a PPD into Info (all but maxCopies, left 1) as the print library's
// reader does. False when the text holds anything this reader does not
// follow exactly, or that the library would refuse: the library is then
// asked. Malformed text is never more than false.
bool ReadPpdFacts(std::string_view Text, QueueInfo& Info);

struct SchedulerDestinations {
  std::vector<std::string> Names;  // the library's order
  std::string Default;             // empty: none
};

// Whether the scheduler at Place (ThisSchedulerPlace() in this process) may
// be asked directly: nothing names another scheduler, user, default printer
// or option file, its local socket is readable, and no network printers can
// be discovered.
bool DirectSchedulerQuestions(const SchedulerPlace& Place);

// Reads an IPP answer of the scheduler (status and attributes); false when
// it is malformed. The questions above read every answer through it.
bool ReadSchedulerAnswer(std::string_view Bytes, int& Status, size_t& Attributes);

// The printers and the default printer; nullopt: ask the library. A
// scheduler that does not answer within the request time-out, or a stop
// request, gives what the library gives then: no printers.
std::optional<SchedulerDestinations> AskDestinations(const SchedulerPlace& Place);
// The queue's PPD facts and copy limit; nullopt: ask the library. (On a
// time-out or a stop request: a queue that cannot be opened, ok false.)
std::optional<QueueInfo> AskQueue(const SchedulerPlace& Place, const std::string& Name);

}  // namespace zefa::platform
