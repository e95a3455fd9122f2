// The reference beside our script engine: the same workloads in Lua 5.4 (a
// loop of a million additions, Fib(25), 10,000 string appends, a million
// steps of float arithmetic, a million divisions, a million string slices,
// a million passes of currency totals measured), for the script benchmark
// programs built with ZF_HAVE_LUA.
#pragma once
#ifdef ZF_HAVE_LUA
#include <benchmark/benchmark.h>

#include <cstdlib>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace zefa::bench {

struct TLua {
  lua_State* L = luaL_newstate();
  explicit TLua(const char* Source) {
    luaL_openlibs(L);
    if (luaL_dostring(L, Source) != 0) std::abort();
  }
  ~TLua() { lua_close(L); }
  void Call(const char* Name, lua_Integer Arg = 0) {
    lua_getglobal(L, Name);
    lua_pushinteger(L, Arg);
    if (lua_pcall(L, 1, 1, 0) != 0) std::abort();
    lua_pop(L, 1);
  }
};

inline void BM_LuaForLoop(benchmark::State& state) {
  TLua lua("function loop(n) local s = 0 for i = 1, n do s = s + i end return s end");
  for (auto _ : state) lua.Call("loop", 1000000);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_LuaForLoop)->Unit(benchmark::kMillisecond);

inline void BM_LuaFib25(benchmark::State& state) {
  TLua lua("function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end");
  for (auto _ : state) lua.Call("fib", 25);
}
BENCHMARK(BM_LuaFib25)->Unit(benchmark::kMillisecond);

inline void BM_LuaStringAppend(benchmark::State& state) {
  TLua lua("function build(n) local s = '' for i = 1, n do s = s .. 'x' end return #s end");
  for (auto _ : state) lua.Call("build", 10000);
}
BENCHMARK(BM_LuaStringAppend)->Unit(benchmark::kMillisecond);

inline void BM_LuaFloatLoop(benchmark::State& state) {
  TLua lua("function floats(n) local x = 0.0 for i = 1, n do x = x + i * 0.5 end return x end");
  for (auto _ : state) lua.Call("floats", 1000000);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_LuaFloatLoop)->Unit(benchmark::kMillisecond);

inline void BM_LuaHarmonicLoop(benchmark::State& state) {
  TLua lua("function harmonic(n) local x = 0.0 for i = 1, n do x = x + 1 / i end return x end");
  for (auto _ : state) lua.Call("harmonic", 1000000);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_LuaHarmonicLoop)->Unit(benchmark::kMillisecond);

// The currency totals as integer counts of ten-thousandths, rounded half
// to even as the script's currency arithmetic rounds.
inline void BM_LuaCurrencyTotals(benchmark::State& state) {
  TLua lua(
      "local function rdiv(a, b) local q = a // b local r = a - q * b "
      "if 2 * r > b or (2 * r == b and q % 2 == 1) then q = q + 1 end return q end "
      "function totals(n) local price, total = 24999, 0 "
      "for i = 1, n do local line = price * (i % 5 + 1) local tax = rdiv(line, 16) "
      "total = total + line + tax - rdiv(line, 5) "
      "if total > 10000000000 then total = total - 10000000000 end end return total end");
  lua_Integer total = 0;
  for (auto _ : state) {
    lua_getglobal(lua.L, "totals");
    lua_pushinteger(lua.L, 1000000);
    if (lua_pcall(lua.L, 1, 1, 0) != 0) std::abort();
    total = lua_tointeger(lua.L, -1);
    lua_pop(lua.L, 1);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
  state.counters["total"] = static_cast<double>(total);
}
BENCHMARK(BM_LuaCurrencyTotals)->Unit(benchmark::kMillisecond);

// Two calls of library functions a pass, as LENGTH(COPY(S, 2, 5)) makes.
inline void BM_LuaNativeLoop(benchmark::State& state) {
  TLua lua(
      "function slices(n) local s, k = 'Hello, world', 0 local len, sub = string.len, string.sub "
      "for i = 1, n do k = k + len(sub(s, 2, 6)) end return k end");
  for (auto _ : state) lua.Call("slices", 1000000);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_LuaNativeLoop)->Unit(benchmark::kMillisecond);

}  // namespace zefa::bench
#endif
