/*
 * Turns a numbered compile error into a framed message and throws it as EZefaCompiler.
 * RaiseCompileError first works out which report event the failing line belongs to, then
 * CompileErrorText picks the text, fills in the argument and adds the frame, and CompilerError
 * throws the result. The position, the module and the event found are globals shared with the rest
 * of the compiler, so ErrorLine, ErrorColumn and CompileModule must be set before an error is
 * raised.
 */
#include "script/compile_errors.h"

#include "runtime/classes/exceptions.h"
#include "runtime/classes/translation.h"
#include "runtime/model/zefa_event.h"
#include "script/cpu_module.h"

namespace zefa {

int32_t ErrorLine = 0;
int32_t ErrorColumn = 0;
bool ShowErrorPosition = false;
// While this is null, numbered errors are still raised, but ErrorEvent stays null.
TZCPUModule* CompileModule = nullptr;
// Points at an event taken from the module's SourceRefs; nothing here deletes it.
TZefaEvent* ErrorEvent = nullptr;

namespace {

// Quoted as the users of earlier versions know them, spelling included.
const char* const kTexts[kLastCompileError] = {
    "Identifier expected.",                                      // 1
    "[%s] expected.",                                            // 2
    "[IMPLEMENTATION] expected.",                                // 3
    "Invalid identifier [%s].",                                  // 4
    "Constant value expected.",                                  // 5
    "Type mismatch.",                                            // 6
    "[}] encountered without matching [{].",                     // 7
    "Numeric constant expected.",                                // 8
    "Invalid constant type.",                                    // 9
    "Invalid constant defintion.",                               // 10
    "Unknown operator [%s]",                                     // 11
    "String constant exceeds end of line.",                      // 12
    "Comment exceeds end of file.",                              // 13
    "Invalid type definition.",                                  // 14
    "Duplicate identifier [%s]",                                 // 15
    "Low index type does not match high index type.",            // 16
    "Enumerated types are limited to 256 items.",                // 17
    "Invalid operand.",                                          // 18
    "Ordinal constant expected.",                                // 19
    "High index less than low index.",                           // 20
    "Size of type too big (> 2GB).",                             // 21
    "Unknown identifier [%s].",                                  // 22
    "Type identifier expected.",                                 // 23
    "Type mismatch.",                                            // 24
    "Invalid type for this operator.",                           // 25
    "Cannot assign to this type.",                               // 26
    "Ordinal expression expected.",                              // 27
    "Invalid use of assignement operator.",                      // 28
    "Duplicate identifier [%s].",                                // 29
    "Default values only allowed on value parameters.",          // 30
    "Only var parameters can be untyped.",                       // 31
    "Invalid location for CREATION.",                            // 32
    "Invalid location for DESTRUCTION.",                         // 33
    "Invalid location for IMPLEMENTATION.",                      // 34
    "[END MODULENAME;] expected.",                               // 35
    "%s",                                                        // 36: the caller's own text
    "Structured type expected.",                                 // 37
    "Integer variable expected.",                                // 38
    "Integer expression expected.",                              // 39
    "Boolean expression expected.",                              // 40
    "ELSEIF invalid after ELSE.",                                // 41
    "ELSE invalid after ELSE.",                                  // 42
    "Class Identifier expected.",                                // 43
    "Function differs from previous definition.",                // 44
    "Internal Error [%s].",                                      // 45
    "Read value already set.",                                   // 46
    "Write value already set.",                                  // 47
    "Read function result must be of same type as property.",    // 48
    "Too many parameters for read function.",                    // 49
    "Write function parameter must be of same type as property.",  // 50
    "Too many parameters for write function.",                   // 51
    "Write function must not return a result",                   // 52
};

// A token is at most 255 characters long; a longer name (a runaway
// identifier) is shown by its first 255 characters, cut at a whole
// character.
std::string ShortArgument(const std::string& Argument) {
  constexpr int kMaxChars = 255;
  int chars = 0;
  for (std::size_t i = 0; i < Argument.size(); ++i) {
    // UTF-8 continuation bytes have the bit pattern 10xxxxxx; skipping them makes the count one of
    // characters, not bytes.
    if ((static_cast<unsigned char>(Argument[i]) & 0xC0) == 0x80) continue;
    // The limit is passed at the lead byte of character 256, so the cut at i never splits a
    // character. For 300 ASCII letters this happens at i = 255 and gives 255 letters plus the
    // dots; exactly 255 letters come back unchanged.
    if (++chars > kMaxChars) return Argument.substr(0, i) + "...";
  }
  return Argument;
}

std::string Substitute(const char* Text, const std::string& Argument) {
  std::string out = Text;
  const std::size_t at = out.find("%s");
  // Only the first placeholder is replaced, and the result is not searched again, so a "%s" inside
  // the argument stays as it is. A text without a placeholder ignores the argument.
  if (at != std::string::npos) out.replace(at, 2, ShortArgument(Argument));
  return out;
}

}  // namespace

// Callers that come here directly leave ErrorEvent as it was, since only RaiseCompileError updates
// it.
void CompilerError(const std::string& Text) { throw EZefaCompiler(Text); }

std::string CompileErrorText(int Code, const std::string& Argument) {
  std::string text;
  // Codes start at 1 and the table at 0, so code 1 reads entry 0 and code 52 entry 51. The range
  // check keeps the index inside the table; code 53 yields just "Error #53 - " before any
  // position. The argument is already in place when Trans gets the text.
  if (Code >= kFirstCompileError && Code <= kLastCompileError) text = Trans(Substitute(kTexts[Code - 1], Argument));
  std::string framed = "Error #" + std::to_string(Code) + " - " + text;
  if (ShowErrorPosition)
    framed += " (line " + std::to_string(ErrorLine) + " col " + std::to_string(ErrorColumn) + ")";
  return Trans(framed);
}

void RaiseCompileError(int Code, const std::string& Argument) {
  // Cleared first, so an event found for an earlier error cannot remain when this one matches
  // none.
  ErrorEvent = nullptr;
  if (CompileModule) {
    for (TZefaEvent* event : CompileModule->SourceRefs) {
      if (event->FirstLine > ErrorLine) break;
      ErrorEvent = event;
    }
  }
  // Throws, so ErrorEvent has to be settled by now for a handler to read it.
  CompilerError(CompileErrorText(Code, Argument));
}

}  // namespace zefa
