// The main of every benchmark program: an offscreen Qt application for the
// programs that measure or draw, the units started, any setup of the
// program's own, then the benchmarks.
#pragma once
#include <benchmark/benchmark.h>

#include <QtGui/QGuiApplication>
#include <cstdlib>
#include <functional>
#include <memory>

#include "runtime/units.h"

namespace zefa::bench {

enum class App { None, Gui };

inline int Main(int argc, char** argv, App Kind, const std::function<void()>& Setup = {}) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::unique_ptr<QGuiApplication> app;
  if (Kind == App::Gui) app = std::make_unique<QGuiApplication>(argc, argv);
  InitializeUnits();
  if (Setup) Setup();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  FinalizeUnits();
  return 0;
}

}  // namespace zefa::bench
