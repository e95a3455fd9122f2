// The expression compiler's operator table (priority, accepted operand
// classes and opcode per operand class of each operator) and the byte
// images of constant values, shared by its parser, folder and generator.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/extended_float.h"
#include "script/compile_errors.h"
#include "script/expression.h"
#include "script/opcodes.h"

namespace zefa::expression_ops {

// Marks an operand class for which an operator has no opcode of its own. Test for it before using
// an entry of Opcode as an instruction.
inline constexpr uint8_t kNoOp = 254;
// The bit of a class in a set of accepted classes; none for no class.
constexpr uint16_t B(TOperandClass C) { return C <= ocCpx ? static_cast<uint16_t>(1u << C) : 0; }
// ocCpx has a bit in B but is left out here, so rows built on this set reject it.
inline constexpr uint16_t kAssignable = B(ocBol) | B(ocInt) | B(ocExt) | B(ocCur) | B(ocChr) | B(ocStr) | B(ocPtr);
inline constexpr uint16_t kNumbers = B(ocInt) | B(ocExt) | B(ocCur);

// Accepts and Opcode answer different questions and both need checking: / accepts ocInt, yet its
// int column is kNoOp, because only the ext and cur columns hold a division.
struct TOpInfo {
  // A larger number binds tighter: * has 4 and + has 3, so a + b * c multiplies first.
  uint8_t Priority;
  uint16_t Accepts;
  // There is no column for ocPtr, although kAssignable includes it, so an accepted class is not by
  // itself a valid index.
  uint8_t Opcode[6];  // bol int ext cur chr str
};

// Relies on the comparison opcodes being consecutive from opEqBol, six relations per class, with
// the classes in the column order of Opcode. Rel(1, 2) is opEqBol + 8, relation 2 of the int
// group. Reordering those opcodes silently changes what comparisons compile to.
constexpr uint8_t Rel(int Group, int Relation) { return static_cast<uint8_t>(opEqBol + 6 * Group + Relation); }
constexpr TOpInfo Cmp(int Relation) {
  return {2, kAssignable, {Rel(0, Relation), Rel(1, Relation), Rel(2, Relation), Rel(3, Relation), Rel(4, Relation),
                           Rel(5, Relation)}};
}

// The row number is the operator's code, so rows cannot be moved or inserted without changing the
// constants and range tests below: + is 13, u+ is 25, func is 30.
inline constexpr TOpInfo kOps[32] = {
    {0, 0, {kNoOp, kNoOp, kNoOp, kNoOp, kNoOp, kNoOp}},                                          // ;
    {1, kAssignable, {kNoOp, kNoOp, kNoOp, kNoOp, kNoOp, kNoOp}},                                // :=
    {1, kAssignable, {kNoOp, opAddIntAssign, opAddExtAssign, opAddCurAssign, kNoOp, kNoOp}},     // +=
    {1, kAssignable, {kNoOp, opSubIntAssign, opSubExtAssign, opSubCurAssign, kNoOp, kNoOp}},     // -=
    {1, kAssignable, {kNoOp, opMulIntAssign, opMulExtAssign, opMulCurAssign, kNoOp, kNoOp}},     // *=
    {1, kAssignable, {kNoOp, kNoOp, opDivExtAssign, opDivCurAssign, kNoOp, kNoOp}},              // /=
    Cmp(relEQ), Cmp(relNE), Cmp(relLT), Cmp(relGT), Cmp(relLE), Cmp(relGE),                        // 6-11
    {2, 0, {kNoOp, kNoOp, kNoOp, kNoOp, kNoOp, kNoOp}},                                          // is
    {3, kNumbers | B(ocChr) | B(ocStr), {kNoOp, opAddInt, opAddExt, opAddCur, kNoOp, opAddStr}},  // +
    {3, kNumbers, {kNoOp, opSubInt, opSubExt, opSubCur, kNoOp, kNoOp}},                          // -
    {3, B(ocBol) | B(ocInt), {opOrBol, opOrInt, kNoOp, kNoOp, kNoOp, kNoOp}},                    // or
    {3, B(ocBol) | B(ocInt), {opXorBol, opXorInt, kNoOp, kNoOp, kNoOp, kNoOp}},                  // xor
    {4, kNumbers, {kNoOp, opMulInt, opMulExt, opMulCur, kNoOp, kNoOp}},                          // *
    {4, kNumbers, {kNoOp, kNoOp, opDivExt, opDivCur, kNoOp, kNoOp}},                             // /
    {4, B(ocInt), {kNoOp, opDivInt, kNoOp, kNoOp, kNoOp, kNoOp}},                                // div
    {4, B(ocInt), {kNoOp, opModInt, kNoOp, kNoOp, kNoOp, kNoOp}},                                // mod
    {4, B(ocBol) | B(ocInt), {opAndBol, opAndInt, kNoOp, kNoOp, kNoOp, kNoOp}},                  // and
    {4, B(ocInt), {kNoOp, opShlInt, kNoOp, kNoOp, kNoOp, kNoOp}},                                // shl
    {4, B(ocInt), {kNoOp, opShrInt, kNoOp, kNoOp, kNoOp, kNoOp}},                                // shr
    {4, 0, {kNoOp, kNoOp, kNoOp, kNoOp, kNoOp, kNoOp}},                                          // as
    {5, kNumbers, {kNoOp, kNoOp, kNoOp, kNoOp, kNoOp, kNoOp}},                                   // u+
    {5, kNumbers, {kNoOp, opNegInt, opNegExt, opNegCur, kNoOp, kNoOp}},                          // u-
    {5, B(ocBol) | B(ocInt), {opNotBol, opNotInt, kNoOp, kNoOp, kNoOp, kNoOp}},                  // not
    {6, kAssignable, {kNoOp, kNoOp, kNoOp, kNoOp, kNoOp, kNoOp}},                                // <-
    {6, kAssignable, {kNoOp, kNoOp, kNoOp, kNoOp, kNoOp, kNoOp}},                                // ->
    {7, 0, {kNoOp, kNoOp, kNoOp, kNoOp, kNoOp, kNoOp}},                                          // func
    {7, 0, {kNoOp, kNoOp, kNoOp, kNoOp, kNoOp, kNoOp}},                                          // meth
};

inline constexpr uint8_t kFunc = 30;
inline constexpr uint8_t kUPlus = 25, kUMinus = 26, kNot = 27;
inline bool IsAssign(uint8_t Code) { return Code >= 1 && Code <= 5; }
inline bool IsCompare(uint8_t Code) { return Code >= 6 && Code <= 11; }
// Codes 28 and 29, <- and ->, fall outside this range.
inline bool IsUnary(uint8_t Code) { return Code >= kUPlus && Code <= kNot; }

// T must be trivially copyable. The image has the machine's byte order and may contain zero bytes,
// so its length is size(), not that of a C string.
template <class T>
inline std::string Bytes(T V) {
  std::string s(sizeof V, '\0');
  std::memcpy(s.data(), &V, sizeof V);
  return s;
}
template <class T>
inline T Load(const std::string& S) {
  // Zeroed first because a string shorter than T fills only the leading bytes; a longer one is cut
  // to the size of T.
  T v{};
  std::memcpy(&v, S.data(), std::min(sizeof v, S.size()));
  return v;
}
// Goes through the fixed kExtendedSize format rather than Bytes, since the size and padding of
// long double differ between platforms.
inline std::string ExtBytes(long double V) {
  uint8_t b[kExtendedSize];
  LongDoubleToExtended(V, b);
  return std::string(reinterpret_cast<char*>(b), kExtendedSize);
}
inline long double ExtValue(const std::string& S) {
  // Bytes missing from a short string read as zero.
  uint8_t b[kExtendedSize] = {};
  std::memcpy(b, S.data(), std::min<size_t>(kExtendedSize, S.size()));
  return ExtendedToLongDouble(b);
}

// Currency counts, taken to the nearest count (half to even); outside the
// 64-bit range the operand is invalid.
inline int64_t ToCount(long double V) {
  // Half to even holds under the default rounding mode, which nearbyint follows: 2.5 gives 2 and
  // 3.5 gives 4.
  const long double r = std::nearbyint(V);
  // The condition is negated so that NaN, which fails both comparisons, is rejected too. It has to
  // precede the cast, which is undefined for a value int64_t cannot hold.
  if (!(r >= -9.2233720368547758e18L && r < 9.2233720368547758e18L)) throw EZefaCompiler("");
  return static_cast<int64_t>(r);
}

}  // namespace zefa::expression_ops
