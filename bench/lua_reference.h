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

// Runs fixed workloads in Lua as a yardstick for script benchmarks. Each benchmark opens its own
// interpreter, whose source text defines global functions, and then calls one of them by name
// inside the timed loop with a pass count as its argument. Opening the state and compiling the
// source stay outside the timing, and a Lua error ends the program instead of yielding a false
// time. With ZF_LUA_SHAPES defined, a larger set of functions goes through one shared driver that
// also reports the result. The benchmarks register themselves in each source file that includes
// the header.
struct TLua {
  // Member initializers run before the constructor body, so the state exists when the libraries
  // are opened. Each object has its own state, so globals of one workload cannot reach another.
  lua_State* L = luaL_newstate();
  explicit TLua(const char* Source) {
    // Must come before the source runs and its functions are called, as some of them use the
    // string and math tables.
    luaL_openlibs(L);
    // Compiles the text and runs it once. Running it only defines the functions; no workload
    // starts yet. A syntax error gives a nonzero result here too.
    if (luaL_dostring(L, Source) != 0) std::abort();
  }
  // Closing the state frees everything Lua allocated in it, so no value taken from it may be used
  // afterwards.
  ~TLua() { lua_close(L); }
  // Calls a global function with one integer and drops its result. The stack is left as it was
  // found, so repeated calls do not make it grow.
  void Call(const char* Name, lua_Integer Arg = 0) {
    // An unknown name pushes nil without complaint; the error shows only at the call below, which
    // then aborts.
    lua_getglobal(L, Name);
    // Pushed as an integer, not a float, so the workloads compute and print n as a whole number.
    lua_pushinteger(L, Arg);
    // One argument, one result, no message handler. The call takes the function and its argument
    // off the stack and leaves exactly one value, which the pop below removes.
    if (lua_pcall(L, 1, 1, 0) != 0) std::abort();
    lua_pop(L, 1);
  }
};

inline void BM_LuaForLoop(benchmark::State& state) {
  // Integer arithmetic throughout: the sum for a million passes is 500000500000, past 32 bits but
  // well within Lua's 64-bit integers.
  TLua lua("function loop(n) local s = 0 for i = 1, n do s = s + i end return s end");
  for (auto _ : state) lua.Call("loop", 1000000);
  // The factor repeats the argument of the call above; if one changes, so must the other, or the
  // items per second are wrong.
  state.SetItemsProcessed(state.iterations() * 1000000);
}
// Registration happens during static initialization, before main. The unit changes only how the
// time is printed, not how long the benchmark runs.
BENCHMARK(BM_LuaForLoop)->Unit(benchmark::kMillisecond);

inline void BM_LuaFib25(benchmark::State& state) {
  // Measures calls more than arithmetic: fib(25) is 75025 but takes 242785 calls. The function is
  // global, so each recursive call also looks its name up again.
  TLua lua("function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end");
  for (auto _ : state) lua.Call("fib", 25);
}
BENCHMARK(BM_LuaFib25)->Unit(benchmark::kMillisecond);

inline void BM_LuaStringAppend(benchmark::State& state) {
  // Lua strings are immutable, so each append makes a new string from the old one. For 10,000
  // appends the lengths add up to 1 + 2 + ... + 10000 = 50005000 bytes, so time grows roughly with
  // the square of n. Returning the length gives 10000.
  TLua lua("function build(n) local s = '' for i = 1, n do s = s .. 'x' end return #s end");
  for (auto _ : state) lua.Call("build", 10000);
}
BENCHMARK(BM_LuaStringAppend)->Unit(benchmark::kMillisecond);

inline void BM_LuaFloatLoop(benchmark::State& state) {
  // Starting at 0.0 and multiplying by 0.5 makes each addition a floating-point one, with i
  // converted on every pass. The sums are multiples of 0.5 and small enough to be exact: 0.5, 1.5,
  // 3.0 and in the end 250000250000.
  TLua lua("function floats(n) local x = 0.0 for i = 1, n do x = x + i * 0.5 end return x end");
  for (auto _ : state) lua.Call("floats", 1000000);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_LuaFloatLoop)->Unit(benchmark::kMillisecond);

inline void BM_LuaHarmonicLoop(benchmark::State& state) {
  // In Lua the / operator gives a float even for two integers, so no 1.0 is needed; with // every
  // term after the first would be 0. The sum grows slowly, to about 14.39 after a million terms.
  TLua lua("function harmonic(n) local x = 0.0 for i = 1, n do x = x + 1 / i end return x end");
  for (auto _ : state) lua.Call("harmonic", 1000000);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_LuaHarmonicLoop)->Unit(benchmark::kMillisecond);

// The currency totals as integer counts of ten-thousandths, rounded half
// to even as the script's currency arithmetic rounds.
inline void BM_LuaCurrencyTotals(benchmark::State& state) {
  // rdiv divides with floor, then looks at the remainder: 24 / 16 leaves 8, a tie on the odd
  // quotient 1, so it becomes 2, while 40 / 16 ties on 2 and stays. In the first pass line is
  // 24999 * 2 = 49998, a sixteenth rounds to 3125 and a fifth to 10000, so total grows by 43123,
  // which stands for 4.3123. Above 10000000000 the total drops by that amount, which keeps it
  // small.
  TLua lua(
      "local function rdiv(a, b) local q = a // b local r = a - q * b "
      "if 2 * r > b or (2 * r == b and q % 2 == 1) then q = q + 1 end return q end "
      "function totals(n) local price, total = 24999, 0 "
      "for i = 1, n do local line = price * (i % 5 + 1) local tax = rdiv(line, 16) "
      "total = total + line + tax - rdiv(line, 5) "
      "if total > 10000000000 then total = total - 10000000000 end end return total end");
  // Kept outside the loop for the counter. Each call starts again from zero, so the last
  // iteration's value speaks for them all.
  lua_Integer total = 0;
  for (auto _ : state) {
    // The steps of TLua::Call are spelled out because that method throws the result away and here
    // it is wanted.
    lua_getglobal(lua.L, "totals");
    lua_pushinteger(lua.L, 1000000);
    if (lua_pcall(lua.L, 1, 1, 0) != 0) std::abort();
    // Must be read before the pop, while the result is still on top of the stack at index -1.
    total = lua_tointeger(lua.L, -1);
    lua_pop(lua.L, 1);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
  // Counters are doubles; the wrapped total never exceeds 10000000000, so the conversion is exact
  // and can be compared digit for digit.
  state.counters["total"] = static_cast<double>(total);
}
BENCHMARK(BM_LuaCurrencyTotals)->Unit(benchmark::kMillisecond);

// Two calls of library functions a pass, as LENGTH(COPY(S, 2, 5)) makes.
inline void BM_LuaNativeLoop(benchmark::State& state) {
  // Lua's sub takes first and last positions where COPY takes a start and a count, so 2 and 5
  // become 2 and 6. The slice is 'ello,', which adds 5 a pass and gives 5000000 in all. Holding
  // the two functions in locals saves looking them up in the string table on every pass.
  TLua lua(
      "function slices(n) local s, k = 'Hello, world', 0 local len, sub = string.len, string.sub "
      "for i = 1, n do k = k + len(sub(s, 2, 6)) end return k end");
  for (auto _ : state) lua.Call("slices", 1000000);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_LuaNativeLoop)->Unit(benchmark::kMillisecond);

#ifdef ZF_LUA_SHAPES
// The report-shaped workloads of script_compile, written as a Lua author
// writes them; the CURRENCY totals on integers scaled by 10,000.
inline const char* const kLuaShapes = R"(
function ifelse(n) local a, b, d, t = 0, 0, 0, 0
  for i = 1, n do local k = i % 7
    if k == 0 then a = a + i elseif k < 3 then b = b + k else d = d + 1 end
    t = a + b - d end return t end
local function collatz(x, limit) local k = 0
  while x ~= 1 and k < limit do if x % 2 == 0 then x = x // 2 else x = 3 * x + 1 end k = k + 1 end return k end
function while_(n) local t = 0 for i = 1, n do t = t + collatz(i, 1000) end return t end
function repeat_(n) local t = 0
  for i = 1, n do local x, s = i, 0 repeat s = s + x % 10 x = x // 10 until x == 0 t = t + s end return t end
function nested(n) local a, b = 0, 0
  for i = 1, n // 1000 do for j = 1, 1000 do
    if (i + j) % 3 == 0 then a = a + 1 elseif i > j then b = b + j end end end return a + b end
local function mix(a, b, p, q) local x, y, z x = a + b y = p - q z = x * 2 + y return z - a end
function calls(n) local t = 0 for i = 1, n do t = t + mix(i, 2, 3, i) end return t end
function chars(n) local t, u, k = 'the quick brown fox jumps over the lazy dog', '', 0
  local sub, find, upper = string.sub, string.find, string.upper
  for i = 1, n do local d = sub(t, i % 43 + 1, i % 43 + 1)
    if find('aeiou', d, 1, true) then u = u .. upper(d) else u = u .. d end
    if #u > 60 then u = '' end
    k = k + #u end return k end
function minmax(n) local lo, hi, s = 1000000.0, -1000000.0, 0.0
  for i = 1, n do local x = (i % 1000) / 7 - 50
    if x < lo then lo = x end if x > hi then hi = x end
    s = s + x / 3 end return s + lo + hi end
function dates(n) local t = 0
  for i = 1, n do local d = i + 700000 local y = d // 365 d = d % 365 local m = d // 31 + 1 d = d % 31 + 1
    t = t + y * 10000 + m * 100 + d end return t end
function chain(n) local a = 0
  for i = 1, n do local k = i % 9
    if k == 0 then a = a + 1 elseif k == 1 then a = a + 2 elseif k == 2 then a = a + 3
    elseif k == 3 then a = a + 4 elseif k == 4 then a = a + 5 elseif k == 5 then a = a + 6
    elseif k == 6 then a = a + 7 elseif k == 7 then a = a + 8 else a = a - 1 end end return a end
function totals(n) local t, p = 0, 12500
  for i = 1, n do local q = (i % 10) * 10000
    if q > 50000 then t = t + (p * q + 5000) // 10000 else t = t - 5000 end end return t end
function addto(n) local s = 0 for i = 1, n do s = s + i end return s end
function ifsum(n) local s = 0 for i = 1, n do if i > 0 then s = s + i end end return s end
local function tally(s, c, v) return s + v * 2, c + 1 end
function varparams(n) local s, c = 0, 0 for i = 1, n do s, c = tally(s, c, i % 100) end return s + c end
local function gcd(a, b) local go = 1000
  while go > 0 do if b == 0 then go = 0 else a, b = b, a % b end go = go - 1 end return a end
function gcds(n) local t = 0 for i = 1, n do t = t + gcd(i * 7 + 3, 1001) end return t end
function poly(n) local m = -1000000.0
  for i = 1, n do local x = (i % 2000) / 1000 local p = ((2.5 * x - 1.5) * x + 0.5) * x - 3
    if p > m then m = p end end return m end
function invoice(n) local t = 0
  for i = 1, n do local q = i % 7 + 1 local l = 199900 * q
    if l > 1000000 then t = t + l - 50000 else t = t + l end end return t end
function grades(n) local a, b, c = 0, 0, 0
  for i = 1, n do local s = (i * 37) % 101
    if s >= 90 then a = a + s elseif s >= 60 then b = b + s // 2 else c = c + 1 end
    if a + b > 100000 then a = a - 50000 b = b - 50000 end end return a + b + c end
function reverse(n) local t = 0
  for i = 1, n do local x, y = i, 0
    while x ~= 0 do y = y * 10 + x % 10 x = x // 10 end
    t = t + y % 1000 end return t end
local function lerp(a, b, k) local t = k / 100 local u = 1 - t return a * u + b * t end
function lerps(n) local s = 0.0 for i = 1, n do s = s + lerp(2.5, 7.5, i % 100) end return s end
function clamps(n) local lo, hi, s = -10.0, 10.0, 0.0
  for i = 1, n do local x = (i % 50) * 0.75 - 18 local y
    if x < lo then y = lo elseif x > hi then y = hi else y = x end
    s = s + y end return s end
function countdown(n) local t = 0
  for i = 1, n do local x, s = i % 50 + 10, 0
    while x > 0 do if x % 3 == 0 then s = s + x x = x - 2 else s = s - 1 x = x - 1 end end
    t = t + s end return t end
function lengths(n) local t, a, b, c, d = 'a quick brown fox jumps over the lazy dog and more', 0, 0, 0, 0
  local sub = string.sub
  for i = 1, n do local l = #sub(t, i % 20 + 1, i % 20 + i % 9 + 1)
    if l == 1 then a = a + 1 elseif l == 2 then b = b + 2 elseif l == 3 then c = c + 3
    elseif l <= 5 then d = d + l else a = a - 1 end end
  return a + b + c + d end
function words(n) local t, k = 'the quick brown fox', 0
  local sub, find, upper = string.sub, string.find, string.upper
  for i = 1, n do local d = sub(t, i % 10 + 1, i % 10 + 6)
    k = k + (find(d, 'o', 1, true) or 0) + #upper(d) end return k end
local function rdiv(a, b) local q = a // b local r = a - q * b
  if 2 * r > b or (2 * r == b and q % 2 == 1) then q = q + 1 end return q end
function levy(n) local t = 0
  for i = 1, n do local net = 123500 * (i % 9 + 1) local disc = 0
    if net >= 500000 then disc = rdiv(net * 500, 10000) end
    local tax = rdiv((net - disc) * 1900, 10000) t = t + net - disc + tax end return t end
function pads(n) local k = 0
  local rep, lower, match = string.rep, string.lower, string.match
  for i = 1, n do local s = '  item ' .. tostring(i % 100) .. '  ' local p = match(s, '^%s*(.-)%s*$')
    if lower(p) == 'item 42' then k = k + 100 end
    p = p .. rep('.', 12 - #p)
    if p < 'item 5......' then k = k + 1 end
    k = k + #p end return k end
function stats(n) local k, mean, m2 = 0.0, 0.0, 0.0
  for i = 1, n do local x = (i % 360) * 0.25 + 3 k = k + 1 local d = x - mean
    mean = mean + d / k m2 = m2 + d * (x - mean) end return m2 / k end
local function convert(v, k) if k == 0 then return v * 2.54 elseif k == 1 then return v / 2.54
  elseif k == 2 then return (v - 32) * 5 / 9 else return v * 9 / 5 + 32 end end
function units(n) local s = 0.0 for i = 1, n do s = s + convert(i * 0.5, i % 4) end return s end
function csv(n) local k = 0
  local find = string.find
  for i = 1, n do local l = tostring(i) .. ';' .. tostring(i % 97) .. ';' .. tostring(i * 3 % 1000) .. ';'
    k = k + #l + find(l, ';', 1, true) end return k end
function names(n) local k = 0
  local sub, find, upper = string.sub, string.find, string.upper
  for i = 1, n do local s
    if i % 3 == 0 then s = 'john smith' elseif i % 3 == 1 then s = 'mary jones' else s = 'peter brown' end
    local p = find(s, ' ', 1, true) local g = sub(s, 1, p - 1) local l = sub(s, p + 1, #s)
    local u = upper(l) .. ', ' .. upper(sub(g, 1, 1)) .. sub(g, 2, #g)
    k = k + #u + p end return k end
function counts(n) local t, k = 'a,b,,c,dd,e,fff,g', 0
  local sub, find = string.sub, string.find
  for i = 1, n do local s, go, c = sub(t, i % 5 + 1, i % 5 + 40), 20, 0
    while c < go do c = c + 1 local p = find(s, ',', 1, true)
      if p == nil then go = 0 else k = k + p s = sub(s, p + 1, #s) end end
  end return k end
function columns(n) local k = 0
  local rep, char, find = string.rep, string.char, string.find
  for i = 1, n do local s = tostring(i % 1000 * 7)
    local l = rep(' ', 8 - #s) .. s .. ' | ' .. char(65 + i % 26)
    k = k + #l + find(l, '|', 1, true) end return k end
function ifpair(n) local s, k = 0, 0
  for i = 1, n do if i % 4 ~= 0 then s = s + i % 10 k = k + 2 end end return s + k end
function midway(n) local t = 0
  for i = 1, n do local x, k, go, c = i % 97 + 2, 0, 200, 0
    while c < go do c = c + 1 x = (x * 3) % 101 if x == 1 then go = 0 end k = k + x end
    t = t + k % 1000 end return t end
function averages(n) local sum, avg, over, w = 0.0, 0.0, 0.0, 1.5
  for i = 1, n do sum = sum + (i % 97) * w avg = sum / i
    if avg > 71.5 then over = over + 1 end end return over + avg end
function weighted(n) local acc, scale = 0.0, 0.001
  for i = 1, n do local x = i % 13 + 0.5 local y = (i % 7) * scale acc = acc + x * y
    if acc > 1000 then acc = acc - 1000 end end return acc end
function twoifs(n) local a, b = 0, 0
  for i = 1, n do local x, y = i % 7, i % 11
    if x > 3 then a = a + x end
    if y < 5 then b = b + y end end return a - b end
function closer(n) local t = 0
  for i = 1, n do local x, y, k = i % 40 + 20, 0, 0
    while y < x do y = y + 3 k = k + 1 end
    t = t + k end return t end
function shares(n) local whole, capped = 0.0, 0.0
  for i = 1, n do local part = (i % 250) + 0.5 whole = whole + part local pct = part * 100 / whole
    if pct >= 2.5 then capped = capped + 2.5 else capped = capped + pct end end return capped end
function squares(n) local sq, rest = 0.0, 1000000.0
  for i = 1, n do local x = (i % 400) * 0.125 - 20 sq = sq + x * x rest = rest - x / 8
    if sq > 1000000 then sq = sq - 1000000 end end return sq + rest end
local function between(x, lo, hi) if x < lo then return 0 elseif x > hi then return 2 else return 1 end end
function bands(n) local a, b = 0, 0
  for i = 1, n do if between(i % 100, 20, 80) == 1 then a = a + 1 else b = b + i % 7 end end
  return a * 1000 + b end
local function score(s, k) if k > 5 then return #s + k else return k end end
function scores(n) local w, t = 'report', 0 for i = 1, n do t = t + score(w, i % 10) end return t end
function flags(n) local k = 0 for i = 1, n do local b = i % 3 == 0 local e = i % 5 == 0
    if b and not e then k = k + 1 elseif e or i % 7 == 0 then k = k + 2 end end return k end
function texts(n) local k = 0 for i = 1, n do local t = tostring(i * 7)
    if #t > 5 then k = k + 2 else k = k + #t end end return k end
function percents(n) local hits, best = 0, 0.0 for i = 1, n do local p = (i % 250) * 100 / 250
    if p >= 50 then hits = hits + 1 end if p > best then best = p end end return best + hits end
local function max2(a, b) if a > b then return a else return b end end
function peaks(n) local m, t = 0, 0 for i = 1, n do m = max2(m - 1, (i % 1000) * 7919 % 10007) t = t + m % 10 end return t end
function sorts(n) local k, a = 0, 'delta' local w = 'alphabetagammadeltaepsilon'
  for i = 1, n do local b = string.sub(w, i % 20 + 1, i % 20 + 5)
    if b < a then k = k + 1 elseif b == a then k = k + 10 end end return k end
function rounds(n) local t = 0 for i = 1, n do local x = i * 0.37 local k = math.floor(x + 0.5) t = t + k % 7 end return t end
function negs(n) local t, y = 0, 0.0 for i = 1, n do local k = -(i % 13) t = t - k local x = -(i * 0.25) y = y - x end return t + y end
function days(n) local d, t = 45000.0, 0 for i = 1, n do d = d + 1 local e = d - 45000 if e > 100 then t = t + 1 end end return t end
function captions(n) local k = 0 for i = 1, n do local s = 'Page ' .. tostring(i) .. ' of ' .. tostring(n) k = k + #s end return k end
function flagged(n) local k = 0 for i = 1, n do local v, done = i, false
    for j = 1, 100 do if done then v = 0 else v = v // 3 k = k + 1 if v == 0 then done = true end end end end return k end
function ticks(n) local t = 0 for i = 1, n do local s = i % 86400 local h = s // 3600 local m = (s % 3600) // 60
    if h >= 9 and h < 17 then t = t + m else t = t - 1 end end return t end
function serials(n) local t = 0 for k = 1, n // 100 do local d, last = 45000.0, 45100 + k % 7
    while true do if d >= last then break else d = d + 1 local e = d - 45000 if e > 50 then t = t + 1 end end end end
  return t end
function cooling(n) local t = 0 for k = 1, n // 100 do local h, rate = 90.0 + k % 5, 0.05
    while true do local q = h - 20 q = q * rate h = h - q t = t + 1 if h <= 20.5 then break end end end
  return t end
function settling(n) local t = 0 for k = 1, n // 100 do local h, rate = 90.0 + k % 5, 0.05
    while true do if h <= 20.5 then break else local q = (h - 20) * rate h = h - q t = t + 1 end end end
  return t end
local function span(a, b) return b - a end
function spans(n) local d, s = 45000.0, 0.0 for i = 1, n do d = d + 1 s = s + span(d - 30, d) end return s end
local function grow(p) return p * 1.5 end
function scaled(n) local d, e, s = 0.0, 0.0, 0.0 for i = 1, n do d = d + 0.25 e = grow(d) s = s + e end return s end
function balance(n) local s, k = 0.0, 0 for i = 1, n do s = s + (i % 50) * 0.25
    if s > 1000 then s = s - 1000 k = k + 1 end end return k end
function ranges(n) local s = 0.0 for j = 1, n // 50 do local lo, hi = 1000000.0, -1000000.0
    for i = 1, 50 do local x = ((i * j) % 97) * 0.5 - 20
      if x < lo then lo = x elseif x > hi then hi = x end end
    s = s + (hi - lo) end return s end
function tiers(n) local s, k = 0.0, 0
  for i = 1, n do local x = (i % 200) * 0.5
    if x > 80 then s = s + x / 4 k = k + 1 elseif x > 40 then s = s + (i % 3) * x else s = s - 1 end
    if s > 100000 then s = s - 100000 end end return s + k end
local function halvings(v, floor) local k, d = 0, v
  while d >= floor do d = d / 2 k = k + 1 end return k end
function halving(n) local t = 0 for i = 1, n do t = t + halvings(i % 1000 + 0.5, 1.5) end return t end
local function step(x) if x % 2 == 0 then return x // 2 else return x - 1 end end
function steps(n) local t = 0
  for i = 1, n do local x, k = i % 500 + 2, 0
    repeat x = step(x) k = k + 1 until x <= 1
    t = t + k end return t end
function grid(n) local a, b, e = 0, 0, 0
  for i = 1, n // 500 do for j = 1, 500 do
    if j > i % 500 then
      if j % 4 == 0 then if i % 2 == 0 then a = a + 1 else b = b + 2 end end
    elseif j == 7 then e = e + i end end end return a + b + e end
local function discount(qty, price, rate, member) local gross = qty * price local cut = gross * rate
  if member then cut = cut + 1 end return gross - cut end
function discounts(n) local s = 0.0 for i = 1, n do s = s + discount(i % 10 + 1, 25, 0.125, i % 3 == 0) end return s end
local function initials(s) local sub, upper = string.sub, string.upper local t = upper(sub(s, 1, 1))
  for i = 2, #s do if sub(s, i - 1, i - 1) == ' ' then t = t .. upper(sub(s, i, i)) end end return t end
function inits(n) local k = 0
  for i = 1, n do local w if i % 2 == 0 then w = 'anna maria lopez' else w = 'jon b smith' end
    w = initials(w) k = k + #w + (string.find(w, 'S', 1, true) or 0) end return k end
function kinds(n) local t, a, b, d, e = 'penmapcupbagboxink', 0, 0, 0, 0 local sub = string.sub
  for i = 1, n do local p = (i % 6) * 3 + 1 local w = sub(t, p, p + 2)
    if w == 'pen' then a = a + 1 elseif w == 'map' then b = b + 2 elseif w == 'cup' then d = d + 3
    elseif w == 'box' then e = e + 4 else a = a - 1 end end return a + b + d + e end
function ratios(n) local lo, hi, sum, j = 1000.0, -1000.0, 0.0, 7
  for i = 1, n do j = j * 5 % 1009 local q = (i % 300 + 1) / (j % 17 + 1) sum = sum + q
    if q > hi then hi = q end if q < lo then lo = q end end return sum / n + hi - lo end
function digits(n) local t = 0
  for i = 1, n do local x = i * 13 + 100000
    local s = x // 100000 + (x // 10000 % 10) * 3 + (x // 1000 % 10) * 7 + x // 100 % 10
      + (x // 10 % 10) * 3 + x % 10 * 7
    t = t + s % 10 end return t end
function budget(n) local k = 0
  for i = 1, n // 10 do local price, spent = 37500 + (i % 4) * 10000, 0
    while spent + price <= 400000 do spent = spent + price k = k + 1 end end return k end
function basket(n) local total, big, cost = 0, 0, 9900
  for i = 1, n do local q = i % 12 + 1 local line = cost * q total = total + line
    if line >= 100000 then big = big + line - 100000 end end return total - big end
local function isleap(y) return (y % 4 == 0 and y % 100 ~= 0) or y % 400 == 0 end
function leaps(n) local t = 0
  for i = 1, n do local y = 1900 + i % 300
    if isleap(y) then t = t + max2(y % 7, 3) else t = t - max2(1, y % 3) end end return t end
function clip(n) local s, over = 0, 0
  for i = 1, n do s = s + i % 1000 s = s - 3 if s > 50000 then over = over + 1 s = s - 50000 end end
  return s + over * 7 end
local function years(start, goal, rate) local b, k = start, 0
  repeat b = b + b * rate k = k + 1 until b >= goal return k end
function interest(n) local t = 0 for i = 1, n do t = t + years(100 + i % 50, 200, 0.05) end return t end
)";

// Its result beside the script's (R, C or F of script_compile's shapes).
inline void RunLuaShape(benchmark::State& state, const char* Name, lua_Integer N) {
  // The whole set is compiled for each shape, before timing starts. Helpers declared local in the
  // text, such as collatz or gcd, are visible to the shape functions but cannot be called by name
  // from here; Name must be one of the globals.
  TLua lua(kLuaShapes);
  // A double holds both kinds of result, as some shapes return integers and others floats.
  double result = 0;
  for (auto _ : state) {
    // The shape functions keep their running values in locals, so each iteration repeats the same
    // work and gives the same result.
    lua_getglobal(lua.L, Name);
    lua_pushinteger(lua.L, N);
    if (lua_pcall(lua.L, 1, 1, 0) != 0) std::abort();
    // Converts an integer result as well as a float one. It would give 0 for a value that is not a
    // number, so a shape has to return one.
    result = lua_tonumber(lua.L, -1);
    lua_pop(lua.L, 1);
  }
  // Items are counted in units of N, not in loop passes. For grid the two agree: 2000000 // 500 =
  // 4000 outer rounds of 500 passes. flagged makes 100 inner passes for each unit, so its rate
  // must be compared only with a script that uses the same N.
  state.SetItemsProcessed(state.iterations() * N);
  // A different value here and in the script's benchmark means the two did not do the same work,
  // so their times cannot be compared.
  state.counters["result"] = result;
}
// Makes and registers one benchmark per use: IfElse becomes BM_LuaShapeIfElse. Name must be a C++
// identifier used once, because it is pasted into the function's name. Fn is given apart from it,
// as the Lua names differ: while and repeat are reserved words in Lua, so those functions end in
// an underscore.
#define ZF_LUA_SHAPE(Name, Fn, N)                                                  \
  inline void BM_LuaShape##Name(benchmark::State& state) { RunLuaShape(state, Fn, N); } \
  BENCHMARK(BM_LuaShape##Name)->Unit(benchmark::kMillisecond);
// A new shape needs a global function of the given name in kLuaShapes; a misspelt one still
// compiles and aborts when its benchmark runs. N differs with the work behind one unit: while_
// gets 10000 because each unit follows a chain of up to 1000 steps, while addto gets 1000000 for a
// single addition each. Shapes that divide n, such as serials with n // 100, need an N of at least
// that divisor to do any work.
ZF_LUA_SHAPE(IfElse, "ifelse", 1000000)
ZF_LUA_SHAPE(WhileLoop, "while_", 10000)
ZF_LUA_SHAPE(RepeatLoop, "repeat_", 300000)
ZF_LUA_SHAPE(Nested, "nested", 1000000)
ZF_LUA_SHAPE(Calls, "calls", 1000000)
ZF_LUA_SHAPE(Chars, "chars", 300000)
ZF_LUA_SHAPE(MinMax, "minmax", 1000000)
ZF_LUA_SHAPE(Dates, "dates", 1000000)
ZF_LUA_SHAPE(Chain, "chain", 1000000)
ZF_LUA_SHAPE(Totals, "totals", 1000000)
ZF_LUA_SHAPE(AddTo, "addto", 1000000)
ZF_LUA_SHAPE(IfSum, "ifsum", 1000000)
ZF_LUA_SHAPE(VarParams, "varparams", 1000000)
ZF_LUA_SHAPE(Gcds, "gcds", 100000)
ZF_LUA_SHAPE(Poly, "poly", 1000000)
ZF_LUA_SHAPE(Invoice, "invoice", 1000000)
ZF_LUA_SHAPE(Grades, "grades", 1000000)
ZF_LUA_SHAPE(Reverse, "reverse", 300000)
ZF_LUA_SHAPE(Lerps, "lerps", 1000000)
ZF_LUA_SHAPE(Clamps, "clamps", 1000000)
ZF_LUA_SHAPE(Words, "words", 300000)
ZF_LUA_SHAPE(Levy, "levy", 1000000)
ZF_LUA_SHAPE(Pads, "pads", 300000)
ZF_LUA_SHAPE(Stats, "stats", 1000000)
ZF_LUA_SHAPE(Units, "units", 1000000)
ZF_LUA_SHAPE(Countdown, "countdown", 100000)
ZF_LUA_SHAPE(Lengths, "lengths", 1000000)
ZF_LUA_SHAPE(Csv, "csv", 300000)
ZF_LUA_SHAPE(Names, "names", 300000)
ZF_LUA_SHAPE(Counts, "counts", 100000)
ZF_LUA_SHAPE(Columns, "columns", 300000)
ZF_LUA_SHAPE(IfPair, "ifpair", 1000000)
ZF_LUA_SHAPE(Midway, "midway", 30000)
ZF_LUA_SHAPE(Averages, "averages", 1000000)
ZF_LUA_SHAPE(Weighted, "weighted", 1000000)
ZF_LUA_SHAPE(TwoIfs, "twoifs", 1000000)
ZF_LUA_SHAPE(Closer, "closer", 100000)
ZF_LUA_SHAPE(Shares, "shares", 1000000)
ZF_LUA_SHAPE(Squares, "squares", 1000000)
ZF_LUA_SHAPE(Bands, "bands", 1000000)
ZF_LUA_SHAPE(Scores, "scores", 1000000)
ZF_LUA_SHAPE(Flags, "flags", 1000000)
ZF_LUA_SHAPE(Texts, "texts", 300000)
ZF_LUA_SHAPE(Percents, "percents", 1000000)
ZF_LUA_SHAPE(Peaks, "peaks", 1000000)
ZF_LUA_SHAPE(Sorts, "sorts", 300000)
ZF_LUA_SHAPE(Ticks, "ticks", 1000000)
ZF_LUA_SHAPE(Rounds, "rounds", 1000000)
ZF_LUA_SHAPE(Negs, "negs", 1000000)
ZF_LUA_SHAPE(Days, "days", 1000000)
ZF_LUA_SHAPE(Captions, "captions", 300000)
ZF_LUA_SHAPE(Flagged, "flagged", 100000)
ZF_LUA_SHAPE(Serials, "serials", 1000000)
ZF_LUA_SHAPE(Cooling, "cooling", 1000000)
ZF_LUA_SHAPE(Settling, "settling", 1000000)
ZF_LUA_SHAPE(Spans, "spans", 1000000)
ZF_LUA_SHAPE(Scaled, "scaled", 1000000)
ZF_LUA_SHAPE(Balance, "balance", 1000000)
ZF_LUA_SHAPE(Ranges, "ranges", 1000000)
ZF_LUA_SHAPE(Tiers, "tiers", 1000000)
ZF_LUA_SHAPE(Halving, "halving", 150000)
ZF_LUA_SHAPE(Steps, "steps", 50000)
ZF_LUA_SHAPE(Grid, "grid", 2000000)
ZF_LUA_SHAPE(Discounts, "discounts", 300000)
ZF_LUA_SHAPE(Inits, "inits", 10000)
ZF_LUA_SHAPE(Kinds, "kinds", 100000)
ZF_LUA_SHAPE(Ratios, "ratios", 1000000)
ZF_LUA_SHAPE(Digits, "digits", 1000000)
ZF_LUA_SHAPE(Budget, "budget", 1000000)
ZF_LUA_SHAPE(Basket, "basket", 1000000)
ZF_LUA_SHAPE(Leaps, "leaps", 300000)
ZF_LUA_SHAPE(Clip, "clip", 3000000)
ZF_LUA_SHAPE(Interest, "interest", 100000)
#undef ZF_LUA_SHAPE
#endif

}  // namespace zefa::bench
#endif
