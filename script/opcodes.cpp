/*
 * Builds the table that gives an opcode byte its name and operand letters, and answers lookups in
 * it. The table is filled at compile time, mostly from lists in opcode order, so a name's place in
 * its list decides its number. Inserting or moving a name renumbers others, and modules already
 * compiled would then be read wrongly.
 */
#include "script/opcodes.h"

#include <array>

namespace zefa {

namespace {

constexpr std::array<TOpcodeInfo, 256> BuildTable() {
  std::array<TOpcodeInfo, 256> t{};
  // Bytes that get no entry below, which are 0 and 145 to 255, keep a null name, so a caller has
  // to test for that before using it.
  for (auto& e : t) e = {nullptr, ""};
  const TOpcodeInfo head[] = {
      {"PUSHADDR", "a"},        {"PUSHMETHODADDR", "a"},   {"PUSHVAR", "a"},        {"PUSHDATA", "ua"},
      {"PUSHCONST", "ux"},      {"PUSHSTR", "uax"},        {"PUSHMETHODSTR", "uax"}, {"PUSHDEFAULT", ""},
      {"POP", "u"},             {"ENTER", "u"},            {"COPYPARAMDATA", "uaa"}, {"COPYPARAMSTR", "aa"},
      {"COPYPARAMDATADEF", "uaat"}, {"COPYPARAMSTRDEF", "aat"}, {"FREESTR", "a"},   {"FREEREC", "amu"},
      {"LOADVAR", "a"},         {"LOADDATA", "au"},        {"RETURN", "u"},         {"RETURNRES", "u"},
      {"CALL", "t"},            {"CALLEXTERNALFUNC", "bap"}, {"CALLEXTERNALPROC", "p"}, {"LONGCALL", "mt"},
      {"JUMPEQ", "s"},          {"JUMPNE", "s"},           {"JUMPLT", "s"},         {"JUMPLE", "s"},
      {"JUMPGT", "s"},          {"JUMPGE", "s"},           {"JUMP", "s"},           {"LONGJUMP", "mt"},
  };
  // Opcode 0 is skipped: PUSHADDR is 1 and LONGJUMP is 32.
  for (int i = 0; i < 32; ++i) t[1 + i] = head[i];
  // Six types with six relations each, in the order EQ, NE, LT, GT, LE, GE; the jumps above put LE
  // before GT. LTEXT is 33 + 2 * 6 + 2 = 47.
  const char* cmp[36] = {"EQBOL", "NEBOL", "LTBOL", "GTBOL", "LEBOL", "GEBOL", "EQINT", "NEINT", "LTINT",
                         "GTINT", "LEINT", "GEINT", "EQEXT", "NEEXT", "LTEXT", "GTEXT", "LEEXT", "GEEXT",
                         "EQCUR", "NECUR", "LTCUR", "GTCUR", "LECUR", "GECUR", "EQCHR", "NECHR", "LTCHR",
                         "GTCHR", "LECHR", "GECHR", "EQSTR", "NESTR", "LTSTR", "GTSTR", "LESTR", "GESTR"};
  for (int i = 0; i < 36; ++i) t[33 + i] = {cmp[i], "a"};
  const char* ops[] = {"ORBOL",  "XORBOL", "ANDBOL", "ADDINT", "SUBINT", "MULINT", "DIVINT",
                       "MODINT", "ORINT",  "XORINT", "ANDINT", "SHLINT", "SHRINT", "ADDEXT",
                       "SUBEXT", "MULEXT", "DIVEXT", "ADDCUR", "SUBCUR", "MULCUR", "DIVCUR",
                       "NOTBOL", "NOTINT", "NEGINT", "NEGEXT", "NEGCUR", "SHT2INT", "BYT2INT",
                       "SML2INT", "WRD2INT", "INT2SHT", "INT2BYT", "INT2SML", "INT2WRD", "INT2SNG",
                       "INT2DBL", "INT2EXT", "INT2CUR", "SHT2EXT", "BYT2EXT", "SML2EXT", "WRD2EXT",
                       "SNG2EXT", "DBL2EXT", "CUR2EXT", "EXT2SNG", "EXT2DBL", "EXT2CUR", "CHR2STR"};
  // The bound repeats the list's length, 49, and fills 69 to 117; a longer list would need a
  // larger bound and run into DOUBLECONV at 118.
  for (int i = 0; i < 49; ++i) t[69 + i] = {ops[i], "a"};
  t[118] = {"DOUBLECONV", "bba"};
  t[119] = {"ASSIGN", "u"};
  t[120] = {"LEFTASSIGN", "u"};
  t[121] = {"RIGHTASSIGN", "u"};
  t[122] = {"ASSIGNSTR", ""};
  t[123] = {"LEFTASSIGNSTR", ""};
  t[124] = {"RIGHTASSIGNSTR", ""};
  const char* comp[] = {"ADDINTASSIGN", "SUBINTASSIGN", "MULINTASSIGN", "ADDEXTASSIGN",
                        "SUBEXTASSIGN", "MULEXTASSIGN", "DIVEXTASSIGN", "ADDCURASSIGN",
                        "SUBCURASSIGN", "MULCURASSIGN", "DIVCURASSIGN"};
  for (int i = 0; i < 11; ++i) t[125 + i] = {comp[i], ""};
  t[136] = {"BEGINFORTO", "s"};
  t[137] = {"BEGINFORDOWNTO", "s"};
  t[138] = {"ENDFOR", "s"};
  t[139] = {"LOOPTEST", "s"};
  t[140] = {"IFTEST", "s"};
  t[141] = {"NOP", ""};
  t[142] = {"TERMINATE", ""};
  t[143] = {"ADDSTR", "a"};
  t[144] = {"BREAKPOINT", ""};
  return t;
}

constexpr std::array<TOpcodeInfo, 256> kTable = BuildTable();

}  // namespace

// A uint8_t cannot exceed 255, so the index stays inside the 256 entries.
const TOpcodeInfo& OpcodeInfo(uint8_t Opcode) { return kTable[Opcode]; }

}  // namespace zefa
