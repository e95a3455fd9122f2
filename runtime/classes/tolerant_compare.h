// Tolerant comparison of positions and sizes, and the minimum and maximum
// helpers that go with them.
#pragma once
#include <cstdint>

namespace zefa {

// Positions compare with a tolerance of 0.0001 (inches, or whatever unit both
// operands share). FGT/FLT add the tolerance to one side instead of
// subtracting: in double, 1.0001 - 1.0 is just below 0.0001, so a literal
// difference test would call FGT(1.0001, 1.0) false.
constexpr double kZefaTolerance = 0.0001;

inline bool FGT(double A, double B) { return A >= B + kZefaTolerance; }
inline bool FLE(double A, double B) { return !FGT(A, B); }
inline bool FLT(double A, double B) { return A + kZefaTolerance <= B; }
// Exactly one of FEQ, FGT and FLT holds for any two values.
inline bool FEQ(double A, double B) { return !FGT(A, B) && !FLT(A, B); }
inline bool FNE(double A, double B) { return !FEQ(A, B); }
inline bool FGE(double A, double B) { return !FLT(A, B); }

inline int32_t MinI(int32_t A, int32_t B) { return A < B ? A : B; }
inline int32_t MaxI(int32_t A, int32_t B) { return A > B ? A : B; }
// Ties (and NaN) give the first argument.
inline double MinF(double A, double B) { return A > B ? B : A; }
inline double MaxF(double A, double B) { return A < B ? B : A; }

}  // namespace zefa
