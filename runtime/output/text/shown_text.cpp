/*
 * Turns stored text with embedded tokens, code groups and control bytes into a readable form, and
 * carries an edit of that form back into the stored bytes. ShownText scans once from left to right
 * and records a piece for each unit whose shown form replaces its stored bytes; bytes between
 * pieces are copied one for one. StoredText rebuilds those pieces from the old stored text, finds
 * the stretch that changed, and maps its two ends back through StoredPos. Units outside the change
 * therefore keep their exact bytes.
 */
#include "runtime/output/text/shown_text.h"

#include <algorithm>

#include "platform/utf8.h"
#include "runtime/output/text/text_format.h"
#include "runtime/output/macro_names.h"
#include "runtime/output/token_expansion.h"

namespace zefa {

namespace {

constexpr std::string_view kTokenPrefix = "\xFD$PKC";
constexpr std::string_view kOpen = "\xC2\xAB";   // «
constexpr std::string_view kClose = "\xC2\xBB";  // »
constexpr std::string_view kUnknown = "\xEF\xBF\xBD";  // U+FFFD

// Bytes of a name or code argument as readable text: whole characters kept,
// control and invalid bytes shown as U+FFFD.
void AppendReadable(std::string& Out, std::string_view S) {
  for (std::size_t i = 0; i < S.size();) {
    const std::size_t n = Utf8SequenceLength(S, i);
    // An invalid byte has length 0, so the scan steps one byte itself; otherwise the loop would
    // not advance.
    if (n == 0 || static_cast<unsigned char>(S[i]) < 0x20) {
      Out += kUnknown;
      ++i;
    } else {
      Out.append(S.substr(i, n));
      i += n;
    }
  }
}

// The end of the token starting at Pos (which holds the token prefix) and
// its shown form.
std::size_t TokenEnd(std::string_view S, std::size_t Pos, std::string& Shown, char& Closer) {
  std::size_t end = Pos + kTokenPrefix.size();
  Shown = kOpen;
  if (end < S.size() && S[end] == 'M') {
    ++end;
    int number = 0, got = 0;
    for (; got < 2 && end < S.size(); ++got) {
      const std::size_t len = CharLen(S, end);
      // Any non-digit drives the number far below zero, and a following digit cannot bring it
      // back, so "4x" ends as "?".
      if (len == 1 && S[end] >= '0' && S[end] <= '9') number = number * 10 + (S[end] - '0');
      else number = -1000;
      end += len;
    }
    // Two digits are required: 07 takes entry 7 of the name table, 42 becomes "Macro42", and a
    // token cut off by the end of the text shows "?".
    if (got == 2 && number >= 0 && number < 16) Shown += kReportVarNames[number];
    else if (got == 2 && number >= 0) Shown += "Macro" + std::to_string(number);
    else Shown += "?";
  } else if (end < S.size() && S[end] == 'V') {
    ++end;
    Shown += "PIVar.";
    if (end < S.size() && S[end] == kTokenNameStart) {
      const std::size_t close = S.find(kTokenNameEnd, end + 1);
      const std::size_t stop = close == std::string_view::npos ? S.size() : close;
      AppendReadable(Shown, S.substr(end + 1, stop - end - 1));
      // An unclosed name swallows the rest of the text. Closer tells StoredText which byte must
      // come before anything added behind it.
      if (close == std::string_view::npos) Closer = kTokenNameEnd;
      end = close == std::string_view::npos ? S.size() : close + 1;
    } else if (end < S.size()) {
      end += CharLen(S, end);
    }
  } else {
    // A lead byte of no known kind: only that byte is a unit.
    Shown = kUnknown;
    return Pos + 1;
  }
  Shown += kClose;
  return end;
}

// The end of the code group starting at Pos (byte 1) and its shown form: the
// codes between guillemets, separated by blanks.
std::size_t GroupEnd(std::string_view S, std::size_t Pos, std::string& Shown, char& Closer) {
  const std::size_t close = S.find(PKTFGroupEnd, Pos + 1);
  if (close == std::string_view::npos) Closer = PKTFGroupEnd;
  const std::size_t stop = close == std::string_view::npos ? S.size() : close;
  Shown = kOpen;
  std::string codes;
  for (std::size_t i = Pos + 1; i < stop; ++i) {
    if (S[i] == PKTFSeparator) codes += ' ';
    else if (S[i] != PKTFIgnored) codes += S[i];
  }
  AppendReadable(Shown, codes);
  Shown += kClose;
  return close == std::string_view::npos ? S.size() : close + 1;
}

}  // namespace

std::string ShownText(std::string_view Stored, std::vector<TShownPiece>* Pieces) {
  std::string out;
  out.reserve(Stored.size());
  if (Pieces) Pieces->clear();
  std::string shown;
  for (std::size_t i = 0; i < Stored.size();) {
    const unsigned char c = static_cast<unsigned char>(Stored[i]);
    std::size_t end;
    char closer = 0;
    if (Stored.substr(i, kTokenPrefix.size()) == kTokenPrefix) {
      end = TokenEnd(Stored, i, shown, closer);
    } else if (c == PKTFGroupStart) {
      end = GroupEnd(Stored, i, shown, closer);
    } else if (c == '\r') {
      // CR LF is one unit of two stored bytes shown as one line feed, so an edit cannot split the
      // pair. A lone CR is shown the same way.
      end = i + 1 < Stored.size() && Stored[i + 1] == '\n' ? i + 2 : i + 1;
      shown = "\n";
    } else if (c == '\t' || c == '\n') {
      out += static_cast<char>(c);
      ++i;
      continue;
    } else if (c < 0x20 || c == 0x7F) {
      end = i + 1;
      shown = kUnknown;
    } else if (const std::size_t n = Utf8SequenceLength(Stored, i)) {
      out.append(Stored.substr(i, n));
      i += n;
      continue;
    } else {
      end = i + 1;
      shown = kUnknown;
    }
    // This must run before the append, while the output size is still the shown start of the
    // piece.
    if (Pieces) Pieces->push_back({i, end, out.size(), out.size() + shown.size(), closer});
    out += shown;
    i = end;
  }
  return out;
}

namespace {

bool IsContinuation(std::string_view S, std::size_t I) {
  return I < S.size() && (static_cast<unsigned char>(S[I]) & 0xC0) == 0x80;
}

// The stored position of a shown position that is no piece's inside.
std::size_t StoredPos(const std::vector<TShownPiece>& Pieces, std::size_t Shown) {
  std::size_t storedAt = 0, shownAt = 0;
  for (const TShownPiece& p : Pieces) {
    // A position at the start of a piece maps to before it, one at its end to after it. For "a",
    // CR LF, "b", shown position 1 gives stored 1 and position 2 gives 3.
    if (p.ShownBegin >= Shown) break;
    storedAt = p.StoredEnd;
    shownAt = p.ShownEnd;
  }
  return storedAt + (Shown - shownAt);
}

}  // namespace

std::string StoredText(std::string_view Stored, std::string_view NewShown) {
  std::vector<TShownPiece> pieces;
  const std::string old = ShownText(Stored, &pieces);
  if (old == NewShown) return std::string(Stored);
  // The changed stretch: what both forms share before and after it stays.
  std::size_t prefix = 0;
  const std::size_t most = std::min(old.size(), NewShown.size());
  while (prefix < most && old[prefix] == NewShown[prefix]) ++prefix;
  while (prefix > 0 && (IsContinuation(old, prefix) || IsContinuation(NewShown, prefix))) --prefix;
  // Bounded by what the prefix left over, so the two shared stretches cannot overlap: "aa" edited
  // to "aaa" has prefix 2, suffix 0 and one typed "a".
  std::size_t suffix = 0;
  while (suffix < most - prefix && old[old.size() - 1 - suffix] == NewShown[NewShown.size() - 1 - suffix]) ++suffix;
  // Different characters can share bytes, so both ends retreat to character boundaries in the old
  // and the new text.
  while (suffix > 0 && (IsContinuation(old, old.size() - suffix) || IsContinuation(NewShown, NewShown.size() - suffix)))
    --suffix;
  // A unit the change reaches into is part of the change.
  std::size_t oldEnd = old.size() - suffix;
  // Pieces do not overlap, so one pass is enough. Typing x inside a shown «b» widens the change to
  // the whole unit, and «bx» is then stored as ordinary text in place of the code group.
  for (const TShownPiece& p : pieces) {
    if (p.ShownBegin < prefix && prefix < p.ShownEnd) prefix = p.ShownBegin;
    if (p.ShownBegin < oldEnd && oldEnd < p.ShownEnd) oldEnd = p.ShownEnd;
  }
  suffix = old.size() - oldEnd;
  std::string out(Stored.substr(0, StoredPos(pieces, prefix)));
  const std::string_view typed = NewShown.substr(prefix, NewShown.size() - suffix - prefix);
  // Only the last piece can be unclosed, since such a unit runs to the end. Without the closer,
  // text typed behind it would be read as part of that unit.
  if (!typed.empty() && !pieces.empty() && pieces.back().ShownEnd == prefix && pieces.back().Closer)
    out += pieces.back().Closer;
  out.append(typed);
  out.append(Stored.substr(StoredPos(pieces, oldEnd)));
  return out;
}

}  // namespace zefa
