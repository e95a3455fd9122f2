// Code readers: any bytes parse without a crash or hang (a malformed number is
// the conversion error, nothing else); the state they describe, written as
// codes again, reads back to the same state.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/output/output_enums.h"
#include "testing/fuzz_support.h"
#include "runtime/classes/exceptions.h"
#include "runtime/output/text/text_format.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

bool Close(double a, double b) { return a == b || std::fabs(a - b) <= std::fabs(a) * 1e-14 + 1e-300; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zefa;
  testing::FuzzInit();
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::size_t visible = 0, pos = 1, steps = 0;
  std::string run, codes;
  while (pos <= text.size()) {
    const std::size_t before = pos;
    NextPKTFRun(text, pos, run, codes);
    if (pos <= before) Fail("run reader did not advance");
    if (run.find('\x01') != std::string::npos) Fail("run text holds a group");
    ++steps;
  }
  visible = PKTFVisibleLength(text);
  if (visible > text.size() || steps > text.size() + 1) Fail("counts out of range");
  PKTFJustify(text, pjLeft);

  TPKTFState state;
  try {
    ParsePKTF(state, text);
  } catch (const EConvertError&) {
    return 0;
  }
  // Bytes 1 and 3 inside a name cannot be written back as they were.
  if (state.Name.find_first_of(std::string("\x01\x03", 2)) != std::string::npos) return 0;
  TPKTFState back;
  back.Bold = !state.Bold;
  back.Name = state.Name + "x";
  try {
    ParsePKTF(back, PKTFStateToCodes(state));
  } catch (const EConvertError&) {
    Fail("written codes do not read back");
  }
  back.Pitch = state.Pitch;  // never written
  if (back.Name != state.Name || back.Bold != state.Bold || back.Italic != state.Italic ||
      back.Underline != state.Underline || back.StrikeOut != state.StrikeOut ||
      back.Subscript != state.Subscript || back.Superscript != state.Superscript || back.Color != state.Color ||
      back.Justify != state.Justify || !Close(back.Size, state.Size) || !Close(back.FirstIndent, state.FirstIndent) ||
      !Close(back.LeftIndent, state.LeftIndent) || !Close(back.RightIndent, state.RightIndent))
    Fail("state changed on the way through codes");
  return 0;
}
