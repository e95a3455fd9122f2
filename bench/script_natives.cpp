// Native calls from script code: N calls of LENGTH and N GETLEFT/SETLEFT
// pairs on a real text component, beside Lua 5.4 calling C functions
// registered with lua_pushcfunction. Our loop body is what a library
// module's EXTERNAL stub runs: LOADDATA of each parameter slot (which holds
// the argument's address), then the native call with the result slot; the
// stub's own CALL, ENTER and RETURN are left out.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <vector>

#include "bench/bench_main.h"
#include "runtime/classes/owned.h"
#include "runtime/model/text_components.h"
#include "script/code_manager.h"
#include "script/cpu_module.h"
#include "script/native_support.h"
#include "script/script_types.h"
#include "script/vm_handles.h"

#ifdef ZF_HAVE_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

using namespace zefa;

constexpr int32_t kCalls = 100000;

TAddress Frame(int32_t Offset) { return TAddress{0, 0, Offset}; }
// A first field of 2 selects the module's data area, while 0 selects the running frame, where
// negative offsets are locals and positive ones parameters.
TAddress Data(int32_t Offset) { return TAddress{2, 0, Offset}; }

// Scans the native table by exact name and aborts if there is no match, so a misspelt name stops
// the program during setup.
const TZefaFuncItem& Row(const char* Name) {
  for (int i = 0; i < ZefaNativeCount; ++i)
    if (std::strcmp(ZefaNativeTable[i].Name, Name) == 0) return ZefaNativeTable[i];
  std::abort();
}

// FOR I := 1 TO N DO <Body> END FOR; N at data 0, I on the frame.
struct TNativeLoop {
  TOwned<TZCPUModule> Module = MakeOwned<TZCPUModule>();
  // Declared after Module because its initializer takes Module.get().
  TCodeManager Code{1024, Module.get()};
  // Params: data offsets whose addresses sit in the frame's parameter slots.
  std::vector<int32_t> Params;
  TNativeLoop(const char* ModuleName, std::vector<int32_t> ParamData, const std::function<void(TNativeLoop&)>& Body)
      : Params(std::move(ParamData)) {
    Module->ModuleName = ModuleName;
    Module->SetDataSize(64);
    SetInt(0, kCalls);
    TCodeLabel head, exit;
    // Pushed before ENTER, so the addresses end up above the saved BP, where a caller's arguments
    // would sit.
    for (int32_t off : Params) Code.EmitPushAddr(Data(off));
    Code.EmitOpIndex(opEnter, 4);
    const int32_t one = 1;
    Code.EmitPushConst(&one, 4);
    Code.LabelHere(head);
    Code.NewLabel(exit);
    Code.EmitPushAddr(Data(0));
    Code.EmitPushAddr(Frame(-4));
    Code.EmitBeginForTo(exit);
    Body(*this);
    Code.EmitEndFor(head);
    Code.PlaceLabel(exit);
    Code.EmitTerminate();
    Code.Trim();
    // Binding has to follow Body, which adds the externals to be bound.
    BindModuleExternals(Module.get());
  }
  // Off is a byte offset with no range check; with 64 bytes of data, the last one that fits is 60.
  void SetInt(int32_t Off, int32_t V) { std::memcpy(Module->DataArea().data() + Off, &V, 4); }
  int32_t Int(int32_t Off) {
    int32_t v;
    std::memcpy(&v, Module->DataArea().data() + Off, 4);
    return v;
  }
  // Parameter I's slot: the last pushed lies just above the saved BP.
  TAddress Slot(size_t I) { return Frame(static_cast<int32_t>(4 + 4 * (Params.size() - 1 - I))); }
  // Size is the width of the value behind the slot's address: 4 for a handle, 8 for a double. With
  // two parameters, I = 0 gives Frame(8) and I = 1 gives Frame(4).
  void Stage(size_t I, int32_t Size) { Code.EmitLoadData(Slot(I), Size); }
  // The emitter's return value is stored with the name as an external, which the constructor binds
  // at the end. Result is a parameter index, so the native's result goes to the data offset listed
  // there.
  void CallFunc(const char* Name, uint8_t Kind, size_t Result) {
    Module->AddExternal(Name, Code.EmitCallExternalFunc(Kind, Slot(Result)));
  }
  void CallProc(const char* Name) { Module->AddExternal(Name, Code.EmitCallExternalProc()); }
};

// Call this before building a TNativeLoop, whose constructor binds the externals.
void Register(const char* Name) {
  const TZefaFuncItem& r = Row(Name);
  RegisterNative(r.Entry, r.Name, r.Module);
}

void BM_NativeLength(benchmark::State& state) {
  Register("LENGTH");
  // Data 8 holds the string handle and data 12 receives the length.
  TNativeLoop loop("SYSFUNC", {8, 12}, [](TNativeLoop& l) {
    l.Stage(0, 4);
    l.CallFunc("LENGTH", tkInt, 1);
  });
  // Filling the slot after the code is emitted works because the code holds its address, not its
  // value.
  loop.SetInt(8, static_cast<int32_t>(TStringPool::Instance().New("Hello, world")));
  for (auto _ : state) loop.Module->Execute(0);
  benchmark::DoNotOptimize(loop.Int(12));
  state.SetItemsProcessed(state.iterations() * kCalls);
  // The handle is released once the timed runs are over, and the slot is cleared so the module
  // data no longer names it.
  TStringPool::Instance().Release(static_cast<uint32_t>(loop.Int(8)));
  loop.SetInt(8, 0);
}
BENCHMARK(BM_NativeLength)->Unit(benchmark::kMicrosecond);

void BM_NativeGetSetLeft(benchmark::State& state) {
  Register("TZEFACONTROL.GETLEFT");
  Register("TZEFACONTROL.SETLEFT");
  TOwned<TZefaText> text(Create<TZefaText>(nullptr));
  // Data 8 holds the object handle and data 16 to 23 the double. GETLEFT writes that double and
  // SETLEFT reads it back, so the component is given the position it already has.
  TNativeLoop loop("ZFCLASS", {8, 16}, [](TNativeLoop& l) {
    l.Stage(0, 4);
    l.CallFunc("TZEFACONTROL.GETLEFT", tkDbl, 1);
    l.Stage(0, 4);
    l.Stage(1, 8);
    l.CallProc("TZEFACONTROL.SETLEFT");
  });
  loop.SetInt(8, static_cast<int32_t>(TObjectTable::Instance().HandleOf(text.get())));
  for (auto _ : state) loop.Module->Execute(0);
  // One item is a GETLEFT/SETLEFT pair, not a single call.
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_NativeGetSetLeft)->Unit(benchmark::kMicrosecond);

#ifdef ZF_HAVE_LUA
int LuaLength(lua_State* L) {
  size_t n;
  luaL_checklstring(L, 1, &n);
  lua_pushinteger(L, static_cast<lua_Integer>(n));
  return 1;
}

// The userdata is cast without a type check, so scripts must pass the TZefaText pointer pushed by
// the benchmark.
int LuaGetLeft(lua_State* L) {
  auto* t = static_cast<TZefaText*>(lua_touserdata(L, 1));
  lua_pushnumber(L, t->GetLeft());
  return 1;
}

int LuaSetLeft(lua_State* L) {
  auto* t = static_cast<TZefaText*>(lua_touserdata(L, 1));
  t->SetLeft(luaL_checknumber(L, 2));
  return 0;
}

// Owns a Lua state with the three C functions set as globals before Source runs; a chunk that
// fails to load or run aborts.
struct TLua {
  lua_State* L = luaL_newstate();
  explicit TLua(const char* Source) {
    luaL_openlibs(L);
    lua_pushcfunction(L, LuaLength);
    lua_setglobal(L, "length");
    lua_pushcfunction(L, LuaGetLeft);
    lua_setglobal(L, "getleft");
    lua_pushcfunction(L, LuaSetLeft);
    lua_setglobal(L, "setleft");
    if (luaL_dostring(L, Source) != 0) std::abort();
  }
  ~TLua() { lua_close(L); }
};

void BM_LuaLength(benchmark::State& state) {
  TLua lua("function run(n, s) local r = 0 for i = 1, n do r = length(s) end return r end");
  for (auto _ : state) {
    lua_getglobal(lua.L, "run");
    lua_pushinteger(lua.L, kCalls);
    lua_pushstring(lua.L, "Hello, world");
    // The call consumes the function and both arguments and leaves one result; popping it keeps
    // the stack level across iterations.
    if (lua_pcall(lua.L, 2, 1, 0) != 0) std::abort();
    lua_pop(lua.L, 1);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_LuaLength)->Unit(benchmark::kMicrosecond);

void BM_LuaGetSetLeft(benchmark::State& state) {
  TOwned<TZefaText> text(Create<TZefaText>(nullptr));
  TLua lua("function run(n, c) for i = 1, n do setleft(c, getleft(c)) end end");
  for (auto _ : state) {
    lua_getglobal(lua.L, "run");
    lua_pushinteger(lua.L, kCalls);
    // Light userdata is a bare pointer that Lua neither owns nor collects; text is declared before
    // lua, so it outlives the state.
    lua_pushlightuserdata(lua.L, text.get());
    if (lua_pcall(lua.L, 2, 0, 0) != 0) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_LuaGetSetLeft)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

int main(int argc, char** argv) { return zefa::bench::Main(argc, argv, zefa::bench::App::Gui); }
