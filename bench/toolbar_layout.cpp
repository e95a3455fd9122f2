// The stored toolbar layout applied to the main window: 40 palette-group
// toolbars, each with a stored key, docked by row and position, and 10 tool
// windows, floating at their stored places (aim: under 50 ms for the whole
// load), and the same layout saved back.
#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>
#include <memory>
#include <string>

#include "bench/bench_main.h"
#include "designer/core/main_form.h"
#include "designer/core/plugin_registries.h"
#include "designer/core/toolbar_layout.h"
#include "platform/settings_store.h"
#include "runtime/model/project_plugins.h"

namespace {

using namespace zefa;
using namespace zefa::designer;

// Setup spreads indices 0 to 39 over three dock names and four rows, so each of the twelve
// combinations gets three or four toolbars.
constexpr int kToolbars = 40;

// The registry keeps one tool window per class: ten classes.
#define BENCH_TOOL_WINDOW(N)                                        \
  class TBenchToolWindow##N : public TZefaProjectToolWindow {        \
    ZF_CLASS(TBenchToolWindow##N)                                   \
   public:                                                          \
    TBenchToolWindow##N() { Caption = "Tool window " #N; }          \
    void CreateControls(TZefaWidget) override {}                     \
  };                                                                \
  ZF_DEFINE_CLASS(TBenchToolWindow##N, TZefaProjectToolWindow, "bench")
// Each class made here needs its entry in kToolWindows below, since Setup registers and stores
// layouts only for the classes listed there.
BENCH_TOOL_WINDOW(0)
BENCH_TOOL_WINDOW(1)
BENCH_TOOL_WINDOW(2)
BENCH_TOOL_WINDOW(3)
BENCH_TOOL_WINDOW(4)
BENCH_TOOL_WINDOW(5)
BENCH_TOOL_WINDOW(6)
BENCH_TOOL_WINDOW(7)
BENCH_TOOL_WINDOW(8)
BENCH_TOOL_WINDOW(9)
#undef BENCH_TOOL_WINDOW

const TClassInfo* const kToolWindows[] = {
    &TBenchToolWindow0::StaticClass(), &TBenchToolWindow1::StaticClass(), &TBenchToolWindow2::StaticClass(),
    &TBenchToolWindow3::StaticClass(), &TBenchToolWindow4::StaticClass(), &TBenchToolWindow5::StaticClass(),
    &TBenchToolWindow6::StaticClass(), &TBenchToolWindow7::StaticClass(), &TBenchToolWindow8::StaticClass(),
    &TBenchToolWindow9::StaticClass()};

// Declared before form, so that static destruction too would take the window first: a widget must
// not outlive the application object.
std::unique_ptr<QApplication> app;
std::unique_ptr<TMainForm> form;

void Setup() {
  // QApplication keeps references to argc and argv for its whole life, so they are static and
  // outlast this function.
  static int argc = 1;
  static char name[] = "bench_toolbar_layout";
  static char* argv[] = {name, nullptr};
  app = std::make_unique<QApplication>(argc, argv);
  platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>("/tmp/zf-bench-toolbar-layout.ini"));
  InstallPluginRegistryHooks();
  for (int i = 0; i < kToolbars; ++i) {
    const std::string group = "Group" + std::to_string(i);
    DoRegisterZefaGroup(group, group);
    TToolbarLayout l;
    l.HasKey = true;
    // Index 5 gives DockPalette (5 % 3 = 2), row 1 (5 % 4) and position 5; positions keep counting
    // across rows, so no two toolbars share one.
    l.DockedTo = i % 3 == 0 ? "DockTop" : i % 3 == 1 ? "DockBottom" : "DockPalette";
    l.DockRow = i % 4;
    l.DockPos = i;
    SaveToolbarLayout(group, l);
  }
  int i = 0;
  for (const TClassInfo* c : kToolWindows) {
    DoRegisterZefaProjectToolWindow(*c);
    TToolWindowLayout l;
    l.HasKey = true;
    l.Visible = true;
    l.Left = 40 * i;
    // The increment belongs in the last use of i: the fourth window gets Left 120 and Top 90, both
    // from i = 3.
    l.Top = 30 * i++;
    SaveToolWindowLayout(c->Name(), l);
  }
  // The window is made only after the groups, tool windows and layouts are in place, and outside
  // the timed loops.
  form = std::make_unique<TMainForm>();
  form->RebuildToolbars(true);
}

void BM_LoadToolbarStates(benchmark::State& state) {
  for (auto _ : state) {
    form->LoadToolbarStates();
    // Handled inside the timed loop, so that work the load leaves in Qt's event queue counts
    // towards its time.
    QApplication::processEvents();
  }
}
BENCHMARK(BM_LoadToolbarStates)->Unit(benchmark::kMillisecond);

void BM_SaveToolbarStates(benchmark::State& state) {
  for (auto _ : state) form->SaveToolbarStates();
}
BENCHMARK(BM_SaveToolbarStates)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int result = zefa::bench::Main(argc, argv, zefa::bench::App::None, Setup);
  // The window goes while the application still exists, and before the registries it was built
  // from are cleared.
  form.reset();
  ClearPluginRegistries();
  app.reset();
  return result;
}
