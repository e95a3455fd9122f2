// The script interpreter on code in the sequences the compiler emits,
// beside the same work in embedded Lua 5.4 (when the build finds it):
// a FOR loop adding to a local, recursive FIB(25), 10,000 string appends
// and the cost of running an empty event.
#include <cstring>

#include "bench/bench_main.h"
#include "bench/lua_reference.h"
#include "runtime/classes/owned.h"
#include "script/code_manager.h"
#include "script/cpu_module.h"
#include "script/vm_handles.h"


namespace {

using namespace zefa;

TAddress Frame(int32_t Offset) { return TAddress{0, 0, Offset}; }
TAddress Data(int32_t Offset) { return TAddress{2, 0, Offset}; }

struct TBenchModule {
  TOwned<TZCPUModule> Module = MakeOwned<TZCPUModule>();
  TCodeManager Code{1024, Module.get()};
  TBenchModule() { Module->SetDataSize(64); }
  int32_t Int(int32_t Off) {
    int32_t v;
    std::memcpy(&v, Module->DataArea().data() + Off, 4);
    return v;
  }
  void SetInt(int32_t Off, int32_t V) { std::memcpy(Module->DataArea().data() + Off, &V, 4); }
  void PushInt(int32_t V) { Code.EmitPushConst(&V, 4); }
};

// FOR I := 1 TO N DO S := S + I; END FOR; with I, S and a temporary on the
// frame; N at data 0, S copied to data 4 at the end. Nine instructions a pass.
void EmitForLoop(TBenchModule& m) {
  TCodeLabel head, exit;
  m.Code.EmitOpIndex(opEnter, 12);
  m.PushInt(1);
  m.Code.LabelHere(head);
  m.Code.NewLabel(exit);
  m.Code.EmitPushAddr(Data(0));
  m.Code.EmitPushAddr(Frame(-4));
  m.Code.EmitBeginForTo(exit);
  m.Code.EmitPushAddr(Frame(-8));
  m.Code.EmitPushAddr(Frame(-8));
  m.Code.EmitPushAddr(Frame(-4));
  m.Code.EmitOpAddress(opAddInt, Frame(-12));
  m.Code.EmitOpIndex(opAssign, 4);
  m.Code.EmitEndFor(head);
  m.Code.PlaceLabel(exit);
  m.Code.EmitPushAddr(Data(4));
  m.Code.EmitPushAddr(Frame(-8));
  m.Code.EmitOpIndex(opAssign, 4);
  m.Code.EmitReturn(0);
  m.Code.Trim();
}

void BM_ForLoop(benchmark::State& state) {
  TBenchModule m;
  EmitForLoop(m);
  const int32_t n = 1000000;
  m.SetInt(0, n);
  for (auto _ : state) m.Module->Execute(0);
  benchmark::DoNotOptimize(m.Int(4));
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ForLoop)->Unit(benchmark::kMillisecond);

// FIB(N: INTEGER): INTEGER, recursive, as the compiler lays out a function
// with a value parameter and temporaries; returns at data 4.
void BM_Fib25(benchmark::State& state) {
  TBenchModule m;
  TCodeLabel fib, other, done;
  m.Code.NewLabel(fib);
  m.Code.EmitOpIndex(opEnter, 4);
  m.Code.EmitPushAddr(Data(4));
  m.Code.EmitPushAddr(Data(0));
  m.Code.EmitCall(fib);
  m.Code.EmitPop(4);
  m.Code.EmitReturn(0);
  m.Code.PlaceLabel(fib);
  m.Code.NewLabel(other);
  m.Code.NewLabel(done);
  m.Code.EmitOpIndex(opEnter, 28);
  m.Code.EmitCopyParamData(4, Frame(12), Frame(-4));
  m.Code.EmitPushAddr(Frame(-4));
  m.PushInt(2);
  m.Code.EmitOpAddress(static_cast<uint8_t>(opEqBol + 6 + relLT), Frame(-8));
  m.Code.EmitIfTest(other);
  m.Code.EmitPushVar(Frame(16));
  m.Code.EmitPushAddr(Frame(-4));
  m.Code.EmitOpIndex(opAssign, 4);
  m.Code.EmitJump(done);
  m.Code.PlaceLabel(other);
  m.Code.EmitPushVar(Frame(16));
  m.Code.EmitPushAddr(Frame(-12));
  m.Code.EmitPushAddr(Frame(-4));
  m.PushInt(1);
  m.Code.EmitOpAddress(opSubInt, Frame(-16));
  m.Code.EmitCall(fib);
  m.Code.EmitPushAddr(Frame(-20));
  m.Code.EmitPushAddr(Frame(-4));
  m.PushInt(2);
  m.Code.EmitOpAddress(opSubInt, Frame(-24));
  m.Code.EmitCall(fib);
  m.Code.EmitOpAddress(opAddInt, Frame(-28));
  m.Code.EmitOpIndex(opAssign, 4);
  m.Code.PlaceLabel(done);
  m.Code.EmitReturn(4, true);
  m.Code.Trim();
  m.SetInt(0, 25);
  for (auto _ : state) m.Module->Execute(0);
  if (m.Int(4) != 75025) state.SkipWithError("wrong FIB(25)");
}
BENCHMARK(BM_Fib25)->Unit(benchmark::kMillisecond);

// 10,000 times S := S + 'x' (S at data 0, temporaries at 4 and 8), then
// the strings are released.
void BM_StringAppend(benchmark::State& state) {
  TBenchModule m;
  TCodeLabel head, exit;
  m.Code.EmitOpIndex(opEnter, 4);
  m.PushInt(1);
  m.Code.LabelHere(head);
  m.Code.NewLabel(exit);
  m.Code.EmitPushAddr(Data(12));
  m.Code.EmitPushAddr(Frame(-4));
  m.Code.EmitBeginForTo(exit);
  m.Code.EmitPushAddr(Data(0));
  m.Code.EmitPushAddr(Data(0));
  m.Code.EmitPushStr(Data(4), "x");
  m.Code.EmitOpAddress(opAddStr, Data(8));
  m.Code.EmitOp(opAssignStr);
  m.Code.EmitEndFor(head);
  m.Code.PlaceLabel(exit);
  for (int off : {0, 4, 8}) m.Code.EmitFreeStr(Data(off));
  m.Code.EmitReturn(0);
  m.Code.Trim();
  m.SetInt(12, 10000);
  for (auto _ : state) m.Module->Execute(0);
}
BENCHMARK(BM_StringAppend)->Unit(benchmark::kMillisecond);

void BM_EmptyEvent(benchmark::State& state) {
  TBenchModule m;
  m.Code.EmitOpIndex(opEnter, 0);
  m.Code.EmitReturn(0);
  m.Code.Trim();
  for (auto _ : state) m.Module->Execute(0);
}
BENCHMARK(BM_EmptyEvent);

#ifdef ZF_HAVE_LUA
using zefa::bench::TLua;

void BM_LuaEmptyCall(benchmark::State& state) {
  TLua lua("function empty() end");
  for (auto _ : state) lua.Call("empty");
}
BENCHMARK(BM_LuaEmptyCall);
#endif

}  // namespace

int main(int argc, char** argv) { return zefa::bench::Main(argc, argv, zefa::bench::App::None); }
