// Installs a fake print service for a test and points the shared printer
// device at it; the machine without printers comes back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/fake_print_service.h"
#include "platform/services.h"
#include "runtime/output/printer_device.h"

namespace zefa::testing {

class FakePrinters {
 public:
  explicit FakePrinters(std::vector<platform::FakePrinter> printers, std::string defaultPrinter = {}) {
    auto s = std::make_unique<platform::FakePrintService>();
    s->PrinterList = std::move(printers);
    s->Default = std::move(defaultPrinter);
    service = s.get();
    previous_ = platform::InstallPrintService(std::move(s));
    GlobalDevice().Reset();
  }
  ~FakePrinters() {
    GlobalDevice().Reset();
    platform::InstallPrintService(std::move(previous_));
    GlobalDevice().Reset();
  }
  platform::FakePrintService* service;

 private:
  std::unique_ptr<platform::PrintService> previous_;
};

// Counts message boxes and remembers their texts.
class MessageLog : public platform::UiServices {
 public:
  std::vector<std::string> Texts;
  int MessageBox(platform::MsgKind, const std::string& text, platform::MsgButtons, int defaultButton) override {
    Texts.push_back(text);
    return defaultButton;
  }
};

class CapturedMessages {
 public:
  CapturedMessages() {
    auto log = std::make_unique<MessageLog>();
    log_ = log.get();
    previous_ = platform::InstallServices(std::move(log));
  }
  ~CapturedMessages() { platform::InstallServices(std::move(previous_)); }
  const std::vector<std::string>& Texts() const { return log_->Texts; }

 private:
  MessageLog* log_;
  std::unique_ptr<platform::UiServices> previous_;
};

}  // namespace zefa::testing
