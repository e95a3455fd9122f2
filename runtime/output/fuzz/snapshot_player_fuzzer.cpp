// Snapshot files from anywhere, played by the player to an in-memory printer
// (every page, a range in reverse order) and shown by the preview (the first
// pages at a small zoom). Any input ends in pages or in one of the player's
// errors, within bounded time and memory. The corpus is the converter's.
#include <cstdint>
#include <memory>

#include "platform/fake_print_service.h"
#include "platform/painting_canvas.h"
#include "platform/services.h"
#include "runtime/output/output_enums.h"
#include "testing/fuzz_support.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/streams.h"
#include "runtime/output/printer_device.h"
#include "runtime/output/snapshot/snapshot_player.h"
#include "runtime/output/snapshot/snapshot_preview.h"
#include "runtime/output/testing/fixed_scroll_box.h"

namespace {

using namespace zefa;

platform::FakePrintService* Printers() {
  static platform::FakePrintService* service = [] {
    auto s = std::make_unique<platform::FakePrintService>();
    s->PrinterList = {platform::FakePrintService::StandardPrinter("Fuzz", 72)};
    s->Default = "Fuzz";
    platform::FakePrintService* raw = s.get();
    platform::InstallPrintService(std::move(s));
    GlobalDevice().Reset();
    return raw;
  }();
  return service;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  platform::FakePrintService* printers = Printers();
  TMemoryStream* m = Create<TMemoryStream>();
  m->Write(data, static_cast<int64_t>(size));

  TFilePrinter* player = Create<TFilePrinter>(nullptr);
  player->SetStreamMode(smUser);
  player->SetStream(m);
  for (const char* list : {"", "1-3,R"}) {
    player->PageList = list;
    try {
      player->PrintRange(0, 0, 0);
    } catch (const Exception&) {
    }
    printers->Documents.clear();
  }
  player->free();

  FixedScrollBox box(400, 300);
  TFilePreview* preview = Create<TFilePreview>(nullptr);
  preview->SetStreamMode(smUser);
  preview->SetStream(m);
  preview->ScrollBox = &box;
  preview->SetZoomFactor(10);
  try {
    preview->Start();
    preview->ShowNextPage();
    preview->PlayPage(65535);
  } catch (const Exception&) {
  }
  preview->free();
  m->free();
  return 0;
}
