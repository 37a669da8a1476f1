#pragma once
// CP932-aware scanning of setting texts: a separator is only matched where a character
// begins, never on the trail byte of a double-byte character.
#include <vector>

#include "platform/rtl/AnsiString.h"

namespace qm::excel {

// Byte index (from 0) of the first match of sep at a character boundary at or after
// from; npos when none.
size_t FindAtCharacter(const AnsiString& text, const AnsiString& sep, size_t from = 0);
// The tokens closed by sep, in order; with keepSeparator each keeps its sep. A rest
// without a closing sep is dropped.
std::vector<AnsiString> SplitClosedTokens(const AnsiString& text, const AnsiString& sep, bool keepSeparator);
// The n-th token (from 1) of a text whose tokens are each closed by sep: mode 1 without
// the separator, mode 0 with it. With fewer than n tokens the last one found; with none,
// empty.
AnsiString DelimitedToken(const AnsiString& text, int n, int mode, const AnsiString& sep);
// The text without the blanks (" " only) at its ends; other white space stays.
AnsiString TrimBlanks(const AnsiString& text);
// A whole quoted identifier ("a""b", `a`) as its name (qm::core::UnquoteIdentifier);
// else the text without one pair of enclosing double or single quotes.
AnsiString StripEnclosingQuotes(const AnsiString& text);
// Characters in a CP932 text (a double-byte character counts one).
int CharacterCount(const AnsiString& text);

}  // namespace qm::excel
