#include "runtime/output/text/memo_buffer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "platform/text_case.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/output/base_report.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/text/rtf_import.h"

namespace zefa {

namespace {

// A token (blank run and word together) is at most this many characters; a
// longer run is split there.
constexpr int64_t kMaxTokenChars = 65520;
// Tokens longer than this many bytes are first measured cut to
// kProbeChars characters: widths only grow as text is appended, so a cut
// that is already too wide settles it without measuring the whole token.
constexpr int64_t kProbeBytes = 1024;
constexpr int64_t kProbeChars = 256;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// A vertical tab is a line break inside a paragraph (what imported rich
// text's manual breaks become).
constexpr char kLineBreak = '\v';
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == kLineBreak; }

// The start of the character that covers byte I (I itself on a boundary).
int64_t CharStart(std::string_view S, int64_t I) {
  if (I <= 0) return 0;
  const int64_t n = static_cast<int64_t>(S.size());
  if (I >= n) return n;
  for (int64_t back = 1; back <= 3 && I - back >= 0; ++back)
    if (static_cast<int64_t>(CharLen(S, static_cast<std::size_t>(I - back))) > back) return I - back;
  return I;
}

// The first character boundary at or after I.
int64_t CharBoundaryAtOrAfter(std::string_view S, int64_t I) {
  const int64_t start = CharStart(S, I);
  if (start == I) return I;
  return start + static_cast<int64_t>(CharLen(S, static_cast<std::size_t>(start)));
}

int64_t Clamp(int64_t V, int64_t Lo, int64_t Hi) { return std::min(std::max(V, Lo), Hi); }

// Selects the report's font for measuring plain text; the guard deselects
// it on every way out. Coded text selects its fonts run by run itself.
auto SelectFontFor(TBaseReport& Report, bool On) {
  if (On) Report.SelectFont();
  return TScopeGuard([&Report, On] {
    if (On) Report.DeselectFont();
  });
}

}  // namespace

// ---- Text and position ------------------------------------------------------------

void TMemoBuf::SetText(std::string_view S) {
  if (S.empty()) Clear();
  else LoadBuffer(S.data(), static_cast<int64_t>(S.size()));
}

void TMemoBuf::SetRTF(std::string_view S) {
  if (S.empty()) {
    Clear();
    return;
  }
  const std::string coded = RTFToPKTF(S);
  LoadCodedText(coded);
}

void TMemoBuf::LoadBuffer(const char* Data, int64_t Length) {
  const std::string_view in = Data && Length > 0 ? std::string_view(Data, static_cast<std::size_t>(Length))
                                                 : std::string_view();
  if (NextLoadIsRTF) {
    NextLoadIsRTF = false;
    const std::string coded = RTFToPKTF(in);
    LoadCodedText(coded);
    return;
  }
  LoadCodedText(in);
}

void TMemoBuf::LoadCodedText(std::string_view In) {
  Clear();
  if (!ExtractCodes || In.find(PKTFGroupStart) == std::string_view::npos) {
    AppendText(In);
    return;
  }
  // Text runs go to the buffer; the groups before a run (several in a row
  // form one item) take effect where the run starts, and groups that end the
  // text at TextLength. Inside a group every byte up to its closing 4 belongs
  // to the group.
  std::string pending;
  std::size_t i = 0;
  const std::size_t n = In.size();
  while (i < n) {
    if (In[i] == PKTFGroupStart) {
      const std::size_t end = In.find(PKTFGroupEnd, i + 1);
      const std::size_t stop = end == std::string_view::npos ? n : end + 1;
      pending.append(In.substr(i, stop - i));
      i = stop;
      continue;
    }
    std::size_t next = In.find(PKTFGroupStart, i);
    if (next == std::string_view::npos) next = n;
    AddCodes(pending, TextLength());
    pending.clear();
    AppendText(In.substr(i, next - i));
    i = next;
  }
  AddCodes(pending, TextLength());
}

void TMemoBuf::LoadFromStream(TStream& Stream, int64_t Count) {
  if (Count < 0) {
    Clear();
    return;
  }
  if (auto* memory = dynamic_cast<TMemoryStream*>(&Stream)) {
    const int64_t size = memory->Size();
    const int64_t n = Count == 0 ? size : std::min(Count, size);
    LoadBuffer(reinterpret_cast<const char*>(memory->Memory()), n);
    return;
  }
  const int64_t remaining = std::max<int64_t>(0, Stream.Size() - Stream.Position());
  const int64_t n = Count == 0 ? remaining : std::min(Count, remaining);
  std::string data(static_cast<std::size_t>(n), '\0');
  int64_t got = 0;
  while (got < n) {
    const int64_t r = Stream.Read(data.data() + got, n - got);
    if (r <= 0) break;
    got += r;
  }
  data.resize(static_cast<std::size_t>(got));
  LoadBuffer(data.data(), got);
}

void TMemoBuf::AppendText(std::string_view S) {
  TextBuffer.append(S);
  FCapacity = std::max(FCapacity, TextLength());
}

void TMemoBuf::Clear() {
  TextBuffer = std::string();
  CodeList.clear();
  FCapacity = 0;
  CodesChanged();
  Rewind();
}

void TMemoBuf::Rewind() {
  ReadPosition = 0;
  AtParagraphStart = true;
  AtLineStart = true;
}

void TMemoBuf::SetReadingState(const ReadingState& S) {
  ReadPosition = CharStart(TextBuffer, Clamp(S.Position, 0, TextLength()));
  AtParagraphStart = S.ParagraphStart;
  AtLineStart = S.LineStart;
}

void TMemoBuf::SavePosition() { FSaved = GetReadingState(); }
void TMemoBuf::RestorePosition() { SetReadingState(FSaved); }

void TMemoBuf::SetPosition(int64_t P) { ReadPosition = CharStart(TextBuffer, Clamp(P, 0, TextLength())); }

std::size_t TMemoBuf::FirstItemAtOrAfter(int64_t P) const {
  return static_cast<std::size_t>(
      std::lower_bound(CodeList.begin(), CodeList.end(), P,
                       [](const TPKTFItem& Item, int64_t Pos) { return Item.TextPosition < Pos; }) -
      CodeList.begin());
}

void TMemoBuf::AddCodes(const std::string& Codes, int64_t P) {
  const bool replace = ReplaceNextCodes;
  ReplaceNextCodes = false;
  if (Codes.empty()) return;
  P = Clamp(P, 0, TextLength());
  const std::size_t k = FirstItemAtOrAfter(P);
  if (k < CodeList.size() && CodeList[k].TextPosition == P) {
    std::string& have = CodeList[k].Codes;
    if (replace || have.empty()) {
      have = Codes;
    } else if (have.back() == PKTFGroupEnd && Codes.front() == PKTFGroupStart) {
      // The closing 4 and the opening 1 become one separator.
      have.back() = PKTFSeparator;
      have.append(Codes, 1);
    } else {
      have += Codes;
    }
  } else {
    CodeList.insert(CodeList.begin() + static_cast<std::ptrdiff_t>(k), TPKTFItem{Codes, P});
  }
  CodesChanged();
}

TPKTFState TMemoBuf::StateAt(int64_t P) {
  // Lines are read forward, so the state cursor usually only moves on.
  if (FCursor.Next > 0 && CodeList[FCursor.Next - 1].TextPosition > P) FCursor = StateCursor{};
  while (FCursor.Next < CodeList.size() && CodeList[FCursor.Next].TextPosition <= P) {
    TPKTFState s = FCursor.State;
    ParsePKTF(s, CodeList[FCursor.Next].Codes);
    FCursor.State = s;
    ++FCursor.Next;
  }
  return FCursor.State;
}

// ---- Editing ---------------------------------------------------------------------

void TMemoBuf::InsertText(int64_t P, std::string_view S) {
  if (S.empty()) return;
  P = CharStart(TextBuffer, Clamp(P, 0, TextLength()));
  const int64_t added = static_cast<int64_t>(S.size());
  const int64_t newLength = TextLength() + added;
  if (newLength > FCapacity) {
    const int64_t step = std::max<int64_t>(1, GrowthStep);
    FCapacity = (newLength + step - 1) / step * step;
  }
  TextBuffer.insert(static_cast<std::size_t>(P), S);
  for (std::size_t k = FirstItemAtOrAfter(P); k < CodeList.size(); ++k) CodeList[k].TextPosition += added;
  CodesChanged();
  ReadPosition = CharStart(TextBuffer, ReadPosition);
}

void TMemoBuf::DeleteText(int64_t P, int64_t Count) {
  P = CharStart(TextBuffer, Clamp(P, 0, TextLength()));
  if (Count <= 0 || P >= TextLength()) return;
  const int64_t end = CharBoundaryAtOrAfter(TextBuffer, Count >= TextLength() - P ? TextLength() : P + Count);
  Count = end - P;
  if (HasCodes()) {
    // The formatting after the cut is kept whole at the cut.
    const std::string after = PKTFStateToCodes(StateAt(end));
    const std::size_t first = FirstItemAtOrAfter(P);
    const std::size_t last = FirstItemAtOrAfter(end + 1);  // items in [P, end] go
    CodeList.erase(CodeList.begin() + static_cast<std::ptrdiff_t>(first),
                   CodeList.begin() + static_cast<std::ptrdiff_t>(last));
    for (std::size_t k = first; k < CodeList.size(); ++k) CodeList[k].TextPosition -= Count;
    CodeList.insert(CodeList.begin() + static_cast<std::ptrdiff_t>(first), TPKTFItem{after, P});
    CodesChanged();
  }
  TextBuffer.erase(static_cast<std::size_t>(P), static_cast<std::size_t>(Count));
  ReadPosition = CharStart(TextBuffer, std::min(ReadPosition, TextLength()));
}

// ---- Search ----------------------------------------------------------------------

char32_t TMemoBuf::SearchKey(std::string_view S, std::size_t I) const {
  const auto b = static_cast<unsigned char>(S[I]);
  // A byte that starts no character (a token byte, stray Windows-1252) is
  // compared as that byte, never case-mapped.
  if (b >= 0x80 && CharLen(S, I) == 1) return 0x110000 + b;
  const char32_t c = CharAt(S, I);
  return FMatchCase ? c : platform::UpperCaseChar(c);
}

void TMemoBuf::SetSearch(std::string_view S, bool MatchCase) {
  FSearchFor.assign(S);
  FMatchCase = MatchCase;
  FSearchChars.clear();
  for (std::size_t i = 0; i < S.size(); i += CharLen(S, i)) FSearchChars.push_back(SearchKey(S, i));
  FFoundLength = 0;
}

bool TMemoBuf::MatchAt(int64_t P, int64_t& Bytes) const {
  const std::string_view s = TextBuffer;
  std::size_t i = static_cast<std::size_t>(P);
  for (char32_t want : FSearchChars) {
    if (i >= s.size() || SearchKey(s, i) != want) return false;
    i += CharLen(s, i);
  }
  Bytes = static_cast<int64_t>(i) - P;
  return true;
}

bool TMemoBuf::Search(int64_t Start, int64_t& At, int64_t& Bytes) const {
  if (FSearchChars.empty()) return false;
  const std::string_view s = TextBuffer;
  const int64_t n = TextLength();
  for (int64_t p = CharBoundaryAtOrAfter(s, std::max<int64_t>(0, Start)); p < n;
       p += static_cast<int64_t>(CharLen(s, static_cast<std::size_t>(p)))) {
    if (MatchAt(p, Bytes)) {
      At = p;
      return true;
    }
  }
  return false;
}

bool TMemoBuf::FindText(std::string_view S, bool MatchCase) {
  SetSearch(S, MatchCase);
  int64_t at, bytes;
  if (!Search(0, at, bytes)) return false;
  ReadPosition = at;
  FFoundLength = bytes;
  return true;
}

bool TMemoBuf::FindNext() {
  int64_t at, bytes;
  if (!Search(ReadPosition + 1, at, bytes)) return false;
  ReadPosition = at;
  FFoundLength = bytes;
  return true;
}

void TMemoBuf::ReplaceAll(std::string_view SearchFor, std::string_view ReplaceWith, bool MatchCase) {
  SetSearch(SearchFor, MatchCase);
  // Every search goes on after the replacement just made, so the hits are
  // the leftmost non-overlapping matches of the text as it was. Built in one
  // pass into new containers: many hits cost no more than one, and a
  // malformed code leaves the buffer as it was.
  std::vector<std::pair<int64_t, int64_t>> hits;  // index, bytes
  for (int64_t from = 0, at, bytes; Search(from, at, bytes); from = at + bytes) hits.emplace_back(at, bytes);
  if (hits.empty()) return;

  const int64_t replaceBytes = static_cast<int64_t>(ReplaceWith.size());
  std::string text;
  text.reserve(TextBuffer.size());
  std::vector<TPKTFItem> items;
  StateCursor cursor;  // local: positions only grow below
  auto stateAt = [&](int64_t P) {
    while (cursor.Next < CodeList.size() && CodeList[cursor.Next].TextPosition <= P) {
      ParsePKTF(cursor.State, CodeList[cursor.Next].Codes);
      ++cursor.Next;
    }
    return cursor.State;
  };
  std::size_t next = 0;
  int64_t copied = 0, shift = 0;
  for (const auto& [at, bytes] : hits) {
    const int64_t end = at + bytes;
    const int64_t newAt = at + shift;
    text.append(TextBuffer, static_cast<std::size_t>(copied), static_cast<std::size_t>(at - copied));
    text.append(ReplaceWith);
    if (!CodeList.empty()) {
      for (; next < CodeList.size() && CodeList[next].TextPosition < at; ++next)
        items.push_back({CodeList[next].Codes, CodeList[next].TextPosition + shift});
      // The formatting the hit began with goes to the replacement; the
      // formatting after the hit stays after it.
      const std::string before = PKTFStateToCodes(stateAt(at));
      const std::string after = PKTFStateToCodes(stateAt(end));
      // A hit right after the previous one takes over the group at its start.
      if (!items.empty() && items.back().TextPosition >= newAt) items.pop_back();
      if (replaceBytes > 0) items.push_back({before, newAt});
      items.push_back({after, newAt + replaceBytes});
      while (next < CodeList.size() && CodeList[next].TextPosition <= end) ++next;
    }
    shift += replaceBytes - bytes;
    copied = end;
  }
  text.append(TextBuffer, static_cast<std::size_t>(copied), std::string::npos);
  for (; next < CodeList.size(); ++next) items.push_back({CodeList[next].Codes, CodeList[next].TextPosition + shift});

  TextBuffer = std::move(text);
  CodeList = std::move(items);
  CodesChanged();
  if (TextLength() > FCapacity) {
    const int64_t step = std::max<int64_t>(1, GrowthStep);
    FCapacity = (TextLength() + step - 1) / step * step;
  }
  FFoundLength = 0;
  ReadPosition = CharStart(TextBuffer, std::min(ReadPosition, TextLength()));
}

// ---- Line breaking ----------------------------------------------------------------

void TMemoBuf::CheckBaseReport() const {
  if (!BaseReport) RaiseError(Trans("TMemoBuf.BaseReport not assigned."));
}

int32_t TMemoBuf::LineWidth() {
  const int64_t w = int64_t{BaseReport->XU2D(PrintEnd)} - BaseReport->XU2D(PrintStart) + 1;
  return static_cast<int32_t>(
      Clamp(w, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

TMemoBuf::TokenKind TMemoBuf::ReadToken(int64_t& Start, int64_t& End) {
  const int64_t n = TextLength();
  if (n == 0 || ReadPosition >= n) return TokenKind::None;
  const std::string& s = TextBuffer;
  const int64_t p = ReadPosition;
  int64_t q = p;
  while (q < n && IsBlank(s[static_cast<std::size_t>(q)])) ++q;
  bool keepBlanks = true;
  if (AtLineStart) {
    keepBlanks = AtParagraphStart || KeepLeadingBlanks;
    AtLineStart = false;
    AtParagraphStart = false;
    if (keepBlanks && q - p > kMaxTokenChars) q = p + kMaxTokenChars;
    LineStart = q;
  } else if (q - p > kMaxTokenChars) {
    q = p + kMaxTokenChars;
  }
  if (q < n && s[static_cast<std::size_t>(q)] == kLineBreak) {
    // The line ends here; the paragraph goes on (no first indent, and its
    // leading blanks fall away as on any wrapped line).
    ReadPosition = q + 1;
    return TokenKind::LineBreak;
  }
  if (q < n && IsLineEnd(s[static_cast<std::size_t>(q)])) {
    if (s[static_cast<std::size_t>(q)] == '\r' && q + 1 < n && s[static_cast<std::size_t>(q) + 1] == '\n') ++q;
    ReadPosition = q + 1;
    AtParagraphStart = true;
    return TokenKind::ParagraphMark;
  }
  int64_t chars = keepBlanks ? q - p : 0;
  int64_t r = q;
  while (r < n && chars < kMaxTokenChars) {
    const char c = s[static_cast<std::size_t>(r)];
    if (IsBlank(c) || IsLineEnd(c)) break;
    r += static_cast<int64_t>(CharLen(s, static_cast<std::size_t>(r)));
    ++chars;
  }
  Start = keepBlanks ? p : q;
  End = r;
  ReadPosition = r;
  return TokenKind::Text;
}

void TMemoBuf::AppendWithCodes(std::string& Out, int64_t From, int64_t To, int64_t After) const {
  int64_t i = From;
  for (std::size_t k = FirstItemAtOrAfter(After + 1); k < CodeList.size() && CodeList[k].TextPosition < To; ++k) {
    const int64_t at = std::max(CodeList[k].TextPosition, i);
    Out.append(TextBuffer, static_cast<std::size_t>(i), static_cast<std::size_t>(at - i));
    Out += CodeList[k].Codes;
    i = at;
  }
  Out.append(TextBuffer, static_cast<std::size_t>(i), static_cast<std::size_t>(To - i));
}

int64_t TMemoBuf::MeasureLine(const std::string& Candidate) {
  if (Candidate.find(PKTFGroupStart) != std::string::npos) return PKTFTextWidth(*BaseReport, Candidate);
  return PKTFTabTextWidth(*BaseReport, Candidate, 0);
}

std::string TMemoBuf::BreakLine(int32_t Width, bool& EndOfParagraph) {
  EndOfParagraph = false;
  AtLineStart = true;
  const bool startsParagraph = AtParagraphStart;
  const bool codes = HasCodes();
  std::string line, prefix, startCodes;
  int64_t avail = Width;
  int64_t wordsFrom = -1;
  LineLeftIndent = LineRightIndent = 0;
  for (bool first = true;; first = false) {
    const int64_t t = ReadPosition;
    int64_t start = 0, end = 0;
    const TokenKind kind = ReadToken(start, end);
    if (first && codes) {
      const TPKTFState state = StateAt(t);
      PKTFStateToCodes(state, prefix);
      LineLeftIndent = state.LeftIndent + (startsParagraph ? state.FirstIndent : 0);
      LineRightIndent = state.RightIndent;
      const int64_t dpi = BaseReport->XDPI;
      avail = int64_t{Width} - TBaseReport::Round((LineLeftIndent + LineRightIndent) * static_cast<double>(dpi));
      // Indents never leave less than an inch, but never widen the line.
      avail = std::max(avail, std::min<int64_t>(Width, dpi));
      const std::size_t k = FirstItemAtOrAfter(LineStart + 1);
      if (kind == TokenKind::Text && k > 0) startCodes = CodeList[k - 1].Codes;
    }
    if (kind != TokenKind::Text) {
      EndOfParagraph = true;
      if (line.empty()) line = prefix;
      return line;
    }
    if (wordsFrom < 0) wordsFrom = start;
    std::string candidate = prefix + startCodes;
    int64_t width = -1;
    if (end - start > kProbeBytes) {
      int64_t cut = start;
      for (int64_t c = 0; c < kProbeChars && cut < end; ++c)
        cut += static_cast<int64_t>(CharLen(TextBuffer, static_cast<std::size_t>(cut)));
      std::string probe = candidate;
      AppendWithCodes(probe, wordsFrom, cut, LineStart);
      const int64_t w = MeasureLine(probe);
      if (w > avail) width = w;
    }
    AppendWithCodes(candidate, wordsFrom, end, LineStart);
    if (width < 0) width = MeasureLine(candidate);
    if (width > avail) ReadPosition = t;
    else line = std::move(candidate);
    if (width < avail) continue;
    if (PKTFVisibleLength(line) > 0) return line;
    // Not even the first word fits: as much of it as fits.
    return BreakWord(t, end, avail, prefix, startsParagraph);
  }
}

std::string TMemoBuf::BreakWord(int64_t From, int64_t To, int64_t Avail, const std::string& Prefix,
                                bool StartedParagraph) {
  // The piece of n characters, each preceded by the codes that take effect
  // there; ends[n - 1] is its length.
  std::string full = Prefix;
  std::vector<std::size_t> ends;
  std::vector<int64_t> next;  // buffer index after n characters
  {
    std::size_t k = FirstItemAtOrAfter(From);
    for (int64_t i = From; i < To;) {
      for (; k < CodeList.size() && CodeList[k].TextPosition <= i; ++k)
        if (CodeList[k].TextPosition == i) full += CodeList[k].Codes;
      const int64_t len = static_cast<int64_t>(CharLen(TextBuffer, static_cast<std::size_t>(i)));
      full.append(TextBuffer, static_cast<std::size_t>(i), static_cast<std::size_t>(len));
      i += len;
      ends.push_back(full.size());
      next.push_back(i);
    }
  }
  const int64_t count = static_cast<int64_t>(ends.size());
  if (count == 0) {
    ReadPosition = To;
    return {};
  }
  std::map<int64_t, int64_t> measured;
  auto widthOf = [&](int64_t n) {
    auto it = measured.find(n);
    if (it != measured.end()) return it->second;
    const int64_t w = MeasureLine(full.substr(0, ends[static_cast<std::size_t>(n - 1)]));
    measured.emplace(n, w);
    return w;
  };
  // Widths grow with every character, so the first piece that reaches the
  // width is found by doubling and halving instead of one character at a
  // time. The break is the piece that reaches it exactly, else the one
  // before it.
  int64_t lo = 0, hi = count + 1;  // widthOf(lo) < Avail; widthOf(hi) >= Avail (count + 1: none does)
  for (int64_t step = 1;; step *= 2) {
    const int64_t n = std::min(lo + step, count);
    if (widthOf(n) >= Avail) {
      hi = n;
      break;
    }
    lo = n;
    if (n == count) break;
  }
  while (hi - lo > 1) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (widthOf(mid) >= Avail) hi = mid;
    else lo = mid;
  }
  const int64_t pieces = hi <= count && widthOf(hi) == Avail ? hi : lo;
  if (pieces == 0) {
    // Nothing fits: the reading position stays, and so does the paragraph state.
    ReadPosition = From;
    AtParagraphStart = StartedParagraph;
    return {};
  }
  ReadPosition = next[static_cast<std::size_t>(pieces - 1)];
  if (pieces == 1 && TextBuffer[static_cast<std::size_t>(From)] == ' ') return {};
  return full.substr(0, ends[static_cast<std::size_t>(pieces - 1)]);
}

bool TMemoBuf::LookAheadLine(int32_t Width, std::string& Line, bool& EndOfParagraph) {
  const int64_t before = ReadPosition;
  Line = BreakLine(Width, EndOfParagraph);
  return EndOfParagraph || ReadPosition != before;
}

std::string TMemoBuf::GetNextLine(bool& EndOfParagraph) {
  CheckBaseReport();
  const int32_t width = LineWidth();
  auto font = SelectFontFor(*BaseReport, !HasCodes());
  return BreakLine(width, EndOfParagraph);
}

int32_t TMemoBuf::LinesLeft() {
  CheckBaseReport();
  const ReadingState saved = GetReadingState();
  TScopeGuard restoreState([this, &saved] { SetReadingState(saved); });
  int32_t count = 0;
  const int32_t width = LineWidth();
  auto font = SelectFontFor(*BaseReport, !HasCodes());
  std::string line;
  bool eop;
  while (!Empty() && LookAheadLine(width, line, eop))
    if (count < std::numeric_limits<int32_t>::max()) ++count;
  return count;
}

double TMemoBuf::HeightLeftWithin(double Limit) {
  CheckBaseReport();
  TBaseReport& report = *BaseReport;
  if (HasCodes() && report.LineHeightMethod == lhmFont) {
    const ReadingState saved = GetReadingState();
    TScopeGuard restoreState([this, &saved] { SetReadingState(saved); });
    double sum = 0;
    const int32_t width = LineWidth();
    std::string line;
    bool eop;
    while (!Empty() && LookAheadLine(width, line, eop)) {
      const double h = 1.2 * PKTFLineHeight(report, line);
      if (!(sum + h <= Limit + 1e-9)) break;
      sum += h;
    }
    return sum;
  }
  const double lineHeight = report.GetLineHeight();
  if (!(lineHeight > 0) || !std::isfinite(lineHeight)) return 0;
  const double all = lineHeight * LinesLeft();
  if (all > Limit) return lineHeight * std::trunc(Limit / lineHeight);
  return all;
}

// ---- Printing --------------------------------------------------------------------

double TMemoBuf::PrintLines(int32_t Lines, bool PrintTabs) {
  if (Lines < 0) return 0;
  CheckBaseReport();
  TBaseReport& report = *BaseReport;
  // PrintTabs would print one tab character per tab stop of the report before
  // each line; the report defines no tab stops, so that text is always empty.
  if (!(PrintEnd > PrintStart)) RaiseError(Trans("TMemoBuf.PrintEnd must be greater than TMemoBuf.PrintStart"));
  const int32_t width = LineWidth();
  const bool budget = HeightBudget > 0;
  const bool codes = HasCodes();
  const bool fontHeights = codes && report.LineHeightMethod == lhmFont;
  // A text whose codes set the justification anywhere is aligned by them
  // line by line (each line's codes start from a reset, which is left);
  // other codes leave the lines to the memo's Justification.
  const bool ownJustification = codes && std::any_of(CodeList.begin(), CodeList.end(), [](const TPKTFItem& Item) {
    std::size_t pos = 1;
    char code;
    std::string arg;
    for (;;) {
      ReadPKTFCode(Item.Codes, pos, code, arg);
      if (code == ' ') return false;
      if (code == 'J') return true;
    }
  });
  auto advance = [&](bool paragraph) {
    if (paragraph || HardBreaks) report.NewLine();
    else report.AdvanceLine();
  };

  double result = 0;
  int32_t printed = 0;
  bool lastEndedParagraph = false;
  while ((Lines > 0 && printed < Lines) || (Lines == 0 && !Empty())) {
    const ReadingState before = GetReadingState();
    const bool startsParagraph = AtParagraphStart;
    bool endOfParagraph;
    std::string line;
    {
      auto font = SelectFontFor(report, !codes);
      line = BreakLine(width, endOfParagraph);
    }
    if (!endOfParagraph && ReadPosition == before.Position) {
      // Not one character fits the width: nothing more can print.
      SetReadingState(before);
      break;
    }
    if (fontHeights) {
      const double h = PKTFLineHeight(report, line);
      if (budget) {
        HeightBudget -= 1.2 * h;
        // The first line of a call prints even over the budget, so that a
        // memo in a box lower than its first line still moves on.
        if (HeightBudget + 0.001 < 0 && printed > 0) {
          SetReadingState(before);
          break;
        }
      }
      if (printed > 0) advance(startsParagraph);
      report.SetFontHeight(h);
      report.AdjustLine();
      result += h;
    } else {
      if (printed > 0) advance(startsParagraph);
      result += report.GetLineHeight();
    }
    if (ownJustification) Justification = PKTFJustify(line, Justification);
    const TPrintJustify justify = endOfParagraph && Justification == pjBlock ? pjLeft : Justification;
    // The limits are user units and the indents inches; they are added as
    // they are (a report run prints with one unit per inch).
    const double lineWidth = report.XU2I(PrintEnd - PrintStart - (LineLeftIndent + LineRightIndent));
    const double x = report.XU2I(PrintStart + LineLeftIndent) + report.GetColumnStart() -
                     report.XU2I(report.GetSectionLeft());
    report.PrintJustify(line, justify, x, 0, lineWidth);
    ++printed;
    lastEndedParagraph = endOfParagraph;
  }
  if (!NoFinalAdvance) advance(lastEndedParagraph || Empty());
  return result;
}

double TMemoBuf::PrintHeight(double Height, bool PrintTabs) {
  CheckBaseReport();
  TBaseReport& report = *BaseReport;
  report.AdjustLine();
  if (std::isnan(Height)) Height = 0;
  if (HasCodes() && report.LineHeightMethod == lhmFont) {
    HeightBudget = Height;
    TScopeGuard clearBudget([this] { HeightBudget = 0; });
    return PrintLines(0, PrintTabs);
  }
  HeightBudget = 0;
  // Whole lines that fit (0.00001 of a line spare); less than one line gives
  // 0, which prints every line left, and so does a line height of 0 or more
  // lines than can be counted.
  const double lineHeight = report.GetLineHeight();
  int32_t lines = 0;
  if (lineHeight > 0 && std::isfinite(lineHeight)) {
    const double q = std::trunc(Height / lineHeight + 0.00001);
    if (q < 0) lines = -1;
    else if (q < static_cast<double>(std::numeric_limits<int32_t>::max())) lines = static_cast<int32_t>(q);
  }
  return PrintLines(lines, PrintTabs);
}

// ---- Base report ------------------------------------------------------------------

void TBaseReport::PrintMemo(TBaseMemoBuf& MemoBuf, int32_t Lines, bool PrintTabs) {
  CheckPrinting();
  MemoBuf.BaseReport = this;
  MemoBuf.PrintLines(Lines, PrintTabs);
}

}  // namespace zefa
