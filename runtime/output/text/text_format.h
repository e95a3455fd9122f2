// Embedded text-formatting codes: font and paragraph changes carried inside an
// ordinary text string.
//
// A code group is byte 1, one code, any number of further codes each preceded
// by byte 2, and byte 4. A code is one ASCII letter and its argument (every
// byte up to the next 2 or 4; byte 3 inside it is dropped). A group without
// its byte 4 runs to the end of the text. Text outside groups is printed;
// nothing inside a group is printed or measured. The control bytes are ASCII,
// so they never occur inside a UTF-8 sequence and the text around them stays
// whole characters.
//
// Positions are 1-based byte positions; 0 is taken as 1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics.h"
#include "runtime/output/output_enums.h"

namespace zefa {

class TBaseReport;
class TStream;

constexpr char PKTFGroupStart = '\x01';
constexpr char PKTFSeparator = '\x02';
constexpr char PKTFIgnored = '\x03';
constexpr char PKTFGroupEnd = '\x04';

// The formatting state that a sequence of codes describes. A plain value.
struct TPKTFState {
  std::string Name = "Arial";  // at most 40 characters
  double Size = 12.0;          // points
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  bool Subscript = false;
  bool Superscript = false;
  TFontPitch Pitch = fpDefault;
  TColor Color = 0;
  TPrintJustify Justify = pjLeft;
  double FirstIndent = 0;  // inches, added on a paragraph's first line
  double LeftIndent = 0;   // inches from the left limit
  double RightIndent = 0;  // inches from the right limit

  bool operator==(const TPKTFState&) const = default;
};

// Characters a state's name keeps; the report font keeps more (60).
constexpr std::size_t PKTFStateNameLength = 40;
constexpr std::size_t PKTFReportNameLength = 60;

// ---- Parsing ----------------------------------------------------------------

// Reads the next code at or after Pos; Code is ' ' when there is none. A
// separator at the very end gives Code 0.
void ReadPKTFCode(std::string_view Text, std::size_t& Pos, char& Code, std::string& Arg);
// The groups standing directly at Pos (delimiters kept) and the printable text
// after them up to the next byte 1; Pos ends on that byte 1 or past the end.
void NextPKTFRun(std::string_view Text, std::size_t& Pos, std::string& RunText, std::string& Codes);
// A block line split into runs of different fonts, each measured in its own
// font (any unit, the same for all). SpreadBlockRuns places the words of the
// runs so that the line fills Width: the space left is spread evenly over the
// blanks between the line's first and last word, whichever run they fall in.
// Blanks before the first word keep their width; those after the last are
// dropped. Without such a blank the runs keep their natural places.
struct TPKTFBlockRun {
  std::string Text;
  double Width = 0;  // the whole run
  double Lead = 0;   // its leading blanks
  double Words = 0;  // from its first to its last non-blank
};
struct TPKTFBlockPiece {
  std::size_t Run;    // index into the runs
  std::string Words;  // the run's text from its first to its last non-blank
  double X;           // from the line's start
  double Width;       // the words with their spread blanks
};
std::vector<TPKTFBlockPiece> SpreadBlockRuns(const std::vector<TPKTFBlockRun>& Runs, double Width);
// Characters (code points) outside code groups.
std::size_t PKTFVisibleLength(std::string_view Text);
std::size_t PKTFVisibleLength(const char* Buffer, std::size_t Length);

// ---- State and codes ----------------------------------------------------------

void InitPKTFState(TPKTFState& State);
// Applies every code of Codes to State. A C, Z, F, L or G code whose argument
// is no number raises EConvertError; the codes before it have taken effect.
void ParsePKTF(TPKTFState& State, std::string_view Codes);
// Appends one code: byte 1 and the code to empty Codes, else byte 2 and the
// code. No closing byte.
void AddPKTFCode(std::string& Codes, std::string_view Code);
// Appends to Codes a code for every field in which State differs from
// Reference (F L G N Z B I U K S P C J, in that order; the pitch never), then
// copies Codes to Result.
void BuildPKTF(std::string& Codes, const TPKTFState& Reference, const TPKTFState& State, std::string& Result);
// One complete group that recreates State from any state: 1, R, the codes
// against the default state, 4.
void PKTFStateToCodes(const TPKTFState& State, std::string& Codes);
std::string PKTFStateToCodes(const TPKTFState& State);
// The justification the codes of Text set (the first J decides; an R before
// it gives pjLeft), else Default.
TPrintJustify PKTFJustify(std::string_view Text, TPrintJustify Default);

// Numbers inside codes: written in the general format with up to 15
// significant digits and the locale's decimal separator; read with either "."
// or "," so that texts survive a move between locales. Integers in decimal.
std::string PKTFFloatToStr(double Value);
// EConvertError for anything but a finite number.
double PKTFStrToFloat(std::string_view Text);
// EConvertError for anything but a decimal 32-bit integer.
int32_t PKTFStrToInt(std::string_view Text);

// ---- Report font and measuring --------------------------------------------------

// Applies every code of Codes to the report's font state.
void ApplyPKTF(TBaseReport& Report, std::string_view Codes);
// NextPKTFRun, then ApplyPKTF with the groups read (when there were any).
void ApplyNextPKTFRun(TBaseReport& Report, std::string_view Text, std::size_t& Pos, std::string& RunText);
// Width in device units of the report's output canvas that Text (no code
// groups) ends at when it starts at StartWidth, with the report's tab grid.
int32_t PKTFTabTextWidth(TBaseReport& Report, std::string_view Text, int32_t StartWidth);
// Width of coded text in device units; never less than 1.
int32_t PKTFTextWidth(TBaseReport& Report, std::string_view Text);
// Height in user units of the tallest font the runs of Text use.
double PKTFLineHeight(TBaseReport& Report, std::string_view Text);

}  // namespace zefa
