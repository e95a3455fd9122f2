// The instruction set: one table of opcode, mnemonic and operand layout
// that the interpreter, the emitter and the code listing all read.
//
// Operand letters, in stored order: u unsigned index, s signed (zigzag)
// relative offset counted from the byte after the opcode, t code position
// (as u), m used-module index (as u), a address operand, b raw byte,
// p 4-byte native slot, x inline bytes whose count is the preceding u.
#pragma once
#include <cstdint>

namespace zefa {

enum TOpcode : uint8_t {
  opPushAddr = 1, opPushMethodAddr, opPushVar, opPushData, opPushConst, opPushStr, opPushMethodStr,
  opPushDefault, opPop, opEnter, opCopyParamData, opCopyParamStr, opCopyParamDataDef, opCopyParamStrDef,
  opFreeStr, opFreeRec, opLoadVar, opLoadData, opReturn, opReturnRes, opCall, opCallExternalFunc,
  opCallExternalProc, opLongCall, opJumpEQ, opJumpNE, opJumpLT, opJumpLE, opJumpGT, opJumpGE, opJump,
  opLongJump,
  opEqBol = 33,   // 33..68: six relations (EQ NE LT GT LE GE) per BOL INT EXT CUR CHR STR
  opOrBol = 69, opXorBol, opAndBol, opAddInt, opSubInt, opMulInt, opDivInt, opModInt, opOrInt, opXorInt,
  opAndInt, opShlInt, opShrInt, opAddExt, opSubExt, opMulExt, opDivExt, opAddCur, opSubCur, opMulCur, opDivCur,
  opNotBol = 90, opNotInt, opNegInt, opNegExt, opNegCur,
  opSht2Int = 95, opByt2Int, opSml2Int, opWrd2Int, opInt2Sht, opInt2Byt, opInt2Sml, opInt2Wrd, opInt2Sng,
  opInt2Dbl, opInt2Ext, opInt2Cur, opSht2Ext, opByt2Ext, opSml2Ext, opWrd2Ext, opSng2Ext, opDbl2Ext,
  opCur2Ext, opExt2Sng, opExt2Dbl, opExt2Cur,
  opChr2Str = 117, opDoubleConv, opAssign, opLeftAssign, opRightAssign, opAssignStr, opLeftAssignStr,
  opRightAssignStr,
  opAddIntAssign = 125, opSubIntAssign, opMulIntAssign, opAddExtAssign, opSubExtAssign, opMulExtAssign,
  opDivExtAssign, opAddCurAssign, opSubCurAssign, opMulCurAssign, opDivCurAssign,
  opBeginForTo = 136, opBeginForDownTo, opEndFor, opLoopTest, opIfTest, opNop, opTerminate, opAddStr,
  opBreakpoint
};

constexpr int kLastOpcode = 144;
// Relation order within each comparison group.
enum TRelation : uint8_t { relEQ = 0, relNE, relLT, relGT, relLE, relGE };

struct TOpcodeInfo {
  const char* Mnemonic;  // without the "ZEFA" prefix; null for a byte that is no instruction
  const char* Operands;
};

// Entry 0 and entries above 144 have a null mnemonic.
const TOpcodeInfo& OpcodeInfo(uint8_t Opcode);

}  // namespace zefa
