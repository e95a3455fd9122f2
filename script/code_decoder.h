// The instruction decoder the code translation reads a module's code with:
// one instruction at a position, its operands taken apart as the
// interpreter reads them, and false for anything that runs past the end of
// the code or is no instruction (damaged code is never trusted).
#pragma once
#include <cstdint>

#include "script/module_io.h"
#include "script/opcodes.h"

namespace zefa::code_decoding {

// One instruction as the interpreter would read it at a position.
struct TInst {
  uint8_t Op = 0;
  int64_t At = 0, Next = 0;
  uint32_t U = 0;            // the first index operand
  uint8_t Mode = 0;          // the address operand
  uint32_t V = 0;
  bool HasAddr = false;
  // The second address operand (COPYPARAMDATA's destination).
  uint8_t Mode2 = 0;
  uint32_t V2 = 0;
  int64_t Target = 0;        // s: the byte after the opcode + the offset
  uint32_t CodeTarget = 0;   // t: a code position
  uint32_t M = 0;            // m: a used module's index
  int64_t Inline = 0;        // x: where the inline bytes start
};

class TDecoder {
 public:
  TDecoder(const uint8_t* Code, int64_t Size) : c_(Code), n_(Size) {}

  // False when the instruction at At runs past the end of the code or is
  // no instruction.
  bool Decode(int64_t At, TInst& I) const {
    if (At < 0 || At >= n_) return false;
    I = TInst{};
    I.At = At;
    I.Op = c_[At];
    const char* ops = OpcodeInfo(I.Op).Operands;
    if (!OpcodeInfo(I.Op).Mnemonic) return false;
    int64_t p = At + 1;
    bool firstU = true;
    uint32_t lastU = 0;
    for (const char* o = ops; *o; ++o) {
      uint32_t v;
      switch (*o) {
        case 'u': case 't': case 'm':
          if (!Index(p, v)) return false;
          if (*o == 't') I.CodeTarget = v;
          if (*o == 'm') I.M = v;
          if (*o == 'u' && firstU) {
            I.U = v;
            firstU = false;
          }
          lastU = v;
          break;
        case 's': {
          const int64_t base = p;
          if (!Index(p, v)) return false;
          I.Target = base + UnZigZag(v);
          break;
        }
        case 'a': {
          if (p >= n_) return false;
          const uint8_t b = c_[p++];
          uint32_t a = b & 63;
          if (a == 63 && !Index(p, a)) return false;
          if (I.HasAddr) {
            I.Mode2 = b >> 6;
            I.V2 = a;
          } else {
            I.Mode = b >> 6;
            I.V = a;
            I.HasAddr = true;
          }
          // An indexed address (mode 3) carries its index after it: each
          // operand by its own mode.
          if ((b >> 6) == 3 && !Index(p, v)) return false;
          break;
        }
        case 'b': if (++p > n_) return false; break;
        case 'p': if ((p += 4) > n_) return false; break;
        case 'x':
          I.Inline = p;
          if ((p += lastU) > n_) return false;
          break;
        default: return false;
      }
    }
    I.Next = p;
    return true;
  }

 private:
  bool Index(int64_t& P, uint32_t& V) const {
    if (P >= n_) return false;
    const uint8_t b0 = c_[P];
    const int len = b0 < 0x80 ? 1 : b0 < 0xC0 ? 2 : b0 < 0xE0 ? 3 : 4;
    if (P + len > n_) return false;
    const uint8_t* q = c_ + P;
    switch (len) {
      case 1: V = b0; break;
      case 2: V = (uint32_t(b0 - 0x80) << 8) | q[1]; break;
      case 3: V = (uint32_t(b0 - 0xC0) << 16) | (uint32_t(q[1]) << 8) | q[2]; break;
      default: V = (uint32_t(b0 - 0xE0) << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | q[3];
    }
    P += len;
    return true;
  }

  const uint8_t* c_;
  int64_t n_;
};

}  // namespace zefa::code_decoding
