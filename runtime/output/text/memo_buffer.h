// The memo buffer: a multi-line text (plain, with embedded formatting codes, or
// RTF converted to codes) broken into lines between two horizontal limits and
// printed through a base report, continuing where it stopped when it is
// printed again on the next page or column.
//
// The text is held as UTF-8 without its code groups; the groups sit in
// `CodeList`, each at the buffer index where it takes effect. Every position
// and count of this class is a byte index into that text. Nothing steps
// inside a character: an index that falls inside a UTF-8 sequence is taken
// as the start of that character (the end of a deleted range as its end), and
// lines, searches and broken words go by whole code points.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/classes/object.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/text/text_format.h"

namespace zefa {

class TBaseReport;
class TStream;

// The three operations a report needs from a memo buffer.
class TBaseMemoBuf : public TObject {
 public:
  TBaseReport* BaseReport = nullptr;  // not owned
  bool HardBreaks = false;            // every line end advances as a paragraph end
  TPrintJustify Justification = pjLeft;
  bool KeepLeadingBlanks = false;  // keep the blanks that start a wrapped line
  double PrintStart = 0, PrintEnd = 0;  // user units of BaseReport

  // The next line (coded text when the buffer has codes). EndOfParagraph is
  // true when the line ends a paragraph or the text.
  virtual std::string GetNextLine(bool& EndOfParagraph) = 0;
  // Lines from the reading position to the end; the position is kept.
  virtual int32_t LinesLeft() = 0;
  // Prints Lines lines (0: all that are left; negative: none) and returns the
  // height used in user units.
  virtual double PrintLines(int32_t Lines, bool PrintTabs) = 0;
};

// One code item: complete code groups taking effect at a buffer index.
struct TPKTFItem {
  std::string Codes;
  int64_t TextPosition = 0;
};

class TMemoBuf : public TBaseMemoBuf {
 public:
  // Height still available while PrintHeight prints coded text; 0: no budget.
  double HeightBudget = 0;
  int32_t GrowthStep = 256;
  bool NoFinalAdvance = false;
  bool ExtractCodes = true;      // take code groups out of loaded text
  bool NextLoadIsRTF = false;    // one shot: the next load converts RTF
  bool ReplaceNextCodes = false;  // one shot: the next AddCodes replaces

  // ---- Text and position ----
  void SetText(std::string_view S);
  void SetRTF(std::string_view S);
  void LoadBuffer(const char* Data, int64_t Length);
  // A memory stream is read from the start of its memory, any other stream
  // from its position; Count bytes, everything there is for 0, nothing when
  // negative. Never reads past the stream's end.
  void LoadFromStream(TStream& Stream, int64_t Count);
  void Clear();
  void Rewind();
  void SavePosition();
  void RestorePosition();
  void SetPosition(int64_t P);  // clamped to 0..TextLength
  bool Empty() const { return TextBuffer.empty() || ReadPosition >= TextLength(); }
  bool HasCodes() const { return !CodeList.empty(); }
  // Adds code groups at buffer index P (merged into an item already there).
  void AddCodes(const std::string& Codes, int64_t P);
  // The formatting at index P: the default state with every item at or
  // before P applied in order.
  TPKTFState StateAt(int64_t P);

  const std::string& Text() const { return TextBuffer; }
  int64_t TextLength() const { return static_cast<int64_t>(TextBuffer.size()); }
  int64_t Capacity() const { return FCapacity; }
  int64_t ReadPosition = 0;
  bool AtParagraphStart = true, AtLineStart = true;
  std::vector<TPKTFItem> CodeList;
  int64_t LineStart = 0;
  double LineLeftIndent = 0, LineRightIndent = 0;  // inches, of the last line broken

  // ---- Editing and search ----
  void InsertText(int64_t P, std::string_view S);
  void DeleteText(int64_t P, int64_t Count);
  // Upper-case matching unless MatchCase. An empty search finds nothing.
  bool FindText(std::string_view S, bool MatchCase);
  bool FindNext();
  void ReplaceAll(std::string_view SearchFor, std::string_view ReplaceWith, bool MatchCase);
  const std::string& SearchFor() const { return FSearchFor; }
  int64_t SearchLength() const { return static_cast<int64_t>(FSearchChars.size()); }  // characters
  bool MatchCase() const { return FMatchCase; }
  int64_t FoundLength() const { return FFoundLength; }  // bytes of the last hit

  // ---- Lines and printing (each needs BaseReport) ----
  std::string GetNextLine(bool& EndOfParagraph) override;
  int32_t LinesLeft() override;
  double PrintLines(int32_t Lines, bool PrintTabs) override;
  double PrintHeight(double Height, bool PrintTabs);
  double HeightLeftWithin(double Limit);
  double MemoHeightLeft() { return HeightLeftWithin(99999999); }

 private:
  struct ReadingState {
    int64_t Position;
    bool ParagraphStart, LineStart;
  };
  enum class TokenKind { None, ParagraphMark, LineBreak, Text };
  // Where the state cache stands: the first Next items applied give State.
  struct StateCursor {
    std::size_t Next = 0;
    TPKTFState State;
  };

  // Loads text that is not RTF, taking its code groups out unless
  // ExtractCodes is off.
  void LoadCodedText(std::string_view In);
  ReadingState GetReadingState() const { return {ReadPosition, AtParagraphStart, AtLineStart}; }
  void SetReadingState(const ReadingState& S);
  void CheckBaseReport() const;
  void AppendText(std::string_view S);
  void CodesChanged() { FCursor = StateCursor{}; }
  // Reads one token at ReadPosition; Start receives the buffer index of the
  // token's first byte (the kept blanks or the word).
  TokenKind ReadToken(int64_t& Start, int64_t& End);
  // The device width handed to line breaking.
  int32_t LineWidth();
  // Breaks the next line to Width device units. Plain text is measured in
  // the report's selected font.
  std::string BreakLine(int32_t Width, bool& EndOfParagraph);
  int64_t MeasureLine(const std::string& Candidate);
  // Appends buffer bytes [From, To) with the codes of the items at
  // After < position < To put back at their indexes.
  void AppendWithCodes(std::string& Out, int64_t From, int64_t To, int64_t After) const;
  // Breaks the token [From, To) character by character: the longest piece
  // that fits Avail. Empty, without moving, when not one character fits.
  std::string BreakWord(int64_t From, int64_t To, int64_t Avail, const std::string& Prefix, bool StartedParagraph);
  std::size_t FirstItemAtOrAfter(int64_t P) const;
  // Next break of a look-ahead loop; false at the end of the text or when
  // no character fits (the position did not move).
  bool LookAheadLine(int32_t Width, std::string& Line, bool& EndOfParagraph);
  // The first hit at or after Start (a character boundary); its index and
  // byte length.
  bool Search(int64_t Start, int64_t& At, int64_t& Bytes) const;
  bool MatchAt(int64_t P, int64_t& Bytes) const;
  char32_t SearchKey(std::string_view S, std::size_t I) const;
  void SetSearch(std::string_view S, bool MatchCase);

  std::string TextBuffer;
  int64_t FCapacity = 0;
  ReadingState FSaved{0, true, true};
  StateCursor FCursor;
  std::vector<char32_t> FSearchChars;  // upper-cased unless FMatchCase
  std::string FSearchFor;
  bool FMatchCase = false;
  int64_t FFoundLength = 0;
};

}  // namespace zefa
