#pragma once
// A database engine's message as statuses, the run log and message boxes show it: the
// server's own text, with the values from the data it quotes cut to a short excerpt.
#include <cstddef>
#include <exception>

#include "platform/rtl/AnsiString.h"

class TDatabase;

namespace qm::core {

// The most characters (CP932) an excerpt of a quoted value shows.
constexpr size_t kMessageExcerptChars = 32;

// message (CP932) with every quoted value shortened: the text between '...', "..." or
// `...` (and, on the lines after the first, between parentheses, where PostgreSQL's
// DETAIL gives a key or a failing row) becomes an excerpt of at most
// kMessageExcerptChars characters, cut on a character boundary and ended by "..." when
// cut. Inside an excerpt CR, LF and TAB read "\r", "\n", "\t" and other control
// characters "\xHH", so no line of the message breaks inside a value; a quote of the
// kind that encloses the value is written doubled. A quote opens a value after a blank,
// a sign or the start, and closes it before one or the end (servers do not double the
// quotes in the values they give); a value left open runs to the end of the message.
// Everything else stays as the server wrote it.
AnsiString EngineMessageText(const AnsiString& message);

// message with the tags the driver and driver manager lead each line with
// ("[ma-3.1.15][10.11.19-MariaDB-0+deb12u1]", "[unixODBC][Driver Manager]") moved behind
// the server's text of that line, after one blank, so that a column showing the start of
// a message shows the server's words. A line that is nothing but tags stays as it is.
AnsiString ServerTextFirst(const AnsiString& message);

// What became of the session's transaction after a statement on db failed, as the server
// tells it now: aborted (only ROLLBACK ends it), or ended by the server with nothing kept;
// empty when neither, and when the failure's own message already says it (40000).
AnsiString TransactionAfterFailureText(TDatabase* db, const std::exception& failure);

}  // namespace qm::core
