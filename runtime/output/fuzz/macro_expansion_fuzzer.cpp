// Macro and variable expansion, and the status text, on text from outside
// (snapshot files hold both tokens). Input: NUL-separated fields: the text,
// then user macro string 0, then the values of the variables "a", "b", "c".
// Expansion must end, stay bounded and never read past the end of the text.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "testing/fuzz_support.h"
#include "runtime/output/testing/simple_canvas_report.h"

namespace {

class FuzzReport : public zefa::SimpleCanvasReport {
 public:
  FuzzReport() : SimpleCanvasReport(nullptr) {}
  std::map<std::string, std::string> Vars;
  std::string GetPIVar(const std::string& Name) override {
    auto it = Vars.find(Name);
    return it == Vars.end() ? Name : it->second;
  }
};

class FuzzLabel : public zefa::TPKStatusLabel {
 public:
  FuzzLabel() : TPKStatusLabel(nullptr) {}
  std::string Caption() const override { return caption; }
  void SetCaption(const std::string& v) override { caption = v; }
  std::string caption;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) fields.emplace_back();
    else fields.back() += static_cast<char>(data[i]);
  }
  static FuzzReport* report = zefa::Create<FuzzReport>();
  static FuzzLabel* label = zefa::Create<FuzzLabel>();
  report->SetStatusLabel(label);
  report->MacroStrings()->Clear();
  report->Vars.clear();
  if (fields.size() > 1) report->MacroStrings()->Add(fields[1]);
  const char* names[] = {"a", "b", "c"};
  for (size_t i = 2; i < fields.size() && i < 5; ++i) report->Vars[names[i - 2]] = fields[i];

  std::string text = fields[0];
  report->ExpandMacros(text);
  if (text.size() > (2u << 20)) std::abort();

  report->StatusText()->Clear();
  for (size_t i = 1; i < fields.size(); ++i) report->StatusText()->Add(fields[i]);
  report->StatusFormat = fields[0];
  report->UpdateStatus();
  return 0;
}
