// Text as a person sees and edits it. A stored text may hold what is no
// readable text: macro and variable tokens (bytes 251-253, never valid UTF-8),
// embedded formatting code groups (bytes 1-4), a line break "\r\n", other
// control bytes and bytes of no valid UTF-8 sequence. The shown form is valid
// UTF-8 in which each of these is one unit: a token shows as its name in
// guillemets ("Page «CurrentPage»"), a code group as its codes, a line break
// as "\n", anything else as U+FFFD.
//
// An edit of the shown form goes back to stored bytes by position: whatever
// the edit left untouched keeps its stored bytes, so a no-op edit changes
// nothing and an edit of the plain text keeps every code; a unit the edit
// cut into is replaced by what the person typed.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zefa {

// One unit of a stored text whose shown form differs from its bytes.
struct TShownPiece {
  std::size_t StoredBegin, StoredEnd;
  std::size_t ShownBegin, ShownEnd;
  // For a unit that runs to the end of the text (a code group without its
  // byte 4, a variable name without its byte 251): the byte that closes it,
  // put before text typed after it so that the text stays text.
  char Closer = 0;
};

// The shown form of Stored; with Pieces, the units whose bytes differ, in
// order. Plain text between them is the same bytes in both forms.
std::string ShownText(std::string_view Stored, std::vector<TShownPiece>* Pieces = nullptr);

// The stored text after the shown form of Stored was edited into NewShown.
// Editors diff against the text the edit started from, so that typing and
// taking back leaves the stored bytes as they were.
std::string StoredText(std::string_view Stored, std::string_view NewShown);

}  // namespace zefa
