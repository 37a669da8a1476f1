#include "core/EngineMessages.h"

#include "platform/db/DBTables.h"

#include <vector>

namespace qm::core {

namespace {

bool IsWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsQuote(unsigned char c) { return c == '\'' || c == '"' || c == '`'; }

// One character of a message: its bytes (a lead byte and its trail byte are one), and
// the byte itself when it is a single one, else -1. The one place that tells them apart.
struct Char {
  size_t size;
  int byte;
};

Char CharAt(const AnsiString& m, size_t i) {
  const unsigned char c = static_cast<unsigned char>(m[i]);
  if (qm::rtl::IsLeadByte(c) && i + 1 < m.size()) return {2, -1};
  return {1, c};
}

// One character of a value as the excerpt shows it, and how many characters that is.
struct Shown {
  AnsiString text;
  size_t chars;
};

Shown ShownChar(const AnsiString& m, size_t i, Char ch) {
  if (ch.byte < 0) return {m.substr(i, ch.size), 1};
  switch (ch.byte) {
    case '\r':
      return {"\\r", 2};
    case '\n':
      return {"\\n", 2};
    case '\t':
      return {"\\t", 2};
    default:
      break;
  }
  if (ch.byte < 0x20 || ch.byte == 0x7F) {
    static const char kHex[] = "0123456789ABCDEF";
    return {AnsiString("\\x") + kHex[ch.byte >> 4] + kHex[ch.byte & 0xF], 4};
  }
  return {AnsiString(1, static_cast<char>(ch.byte)), 1};
}

// The value's characters, whole when they fit, else the first ones and "...".
AnsiString Excerpt(const std::vector<Shown>& value) {
  size_t total = 0;
  for (const Shown& s : value) total += s.chars;
  AnsiString out;
  if (total <= kMessageExcerptChars) {
    for (const Shown& s : value) out += s.text;
    return out;
  }
  size_t used = 0;
  for (const Shown& s : value) {
    if (used + s.chars > kMessageExcerptChars - 3) break;
    out += s.text;
    used += s.chars;
  }
  return out + "...";
}

// Reads the value that starts at i, up to its closing quote q: i is left after that
// quote (or at the end), closed says whether there was one.
std::vector<Shown> QuotedValue(const AnsiString& m, size_t& i, char q, bool& closed) {
  std::vector<Shown> value;
  const size_t n = m.size();
  closed = false;
  while (i < n) {
    const Char ch = CharAt(m, i);
    if (ch.byte == static_cast<unsigned char>(q)) {
      const AnsiString twice(2, q);
      // Doubled in a word ("it''s"): one quote of the value.
      if (i + 2 < n && m[i + 1] == q && IsWordByte(static_cast<unsigned char>(m[i + 2]))) {
        value.push_back({twice, 2});
        i += 2;
      } else if (i + 1 == n || !IsWordByte(static_cast<unsigned char>(m[i + 1]))) {
        ++i;
        closed = true;
        return value;
      } else {
        value.push_back({twice, 2});  // the server's own quote inside the value
        ++i;
      }
    } else {
      value.push_back(ShownChar(m, i, ch));
      i += ch.size;
    }
  }
  return value;
}

// Reads the parenthesised value that starts at i, to the parenthesis that closes it.
std::vector<Shown> ParenthesisedValue(const AnsiString& m, size_t& i, bool& closed) {
  std::vector<Shown> value;
  int depth = 1;
  closed = false;
  while (i < m.size()) {
    const Char ch = CharAt(m, i);
    if (ch.byte == '(') ++depth;
    if (ch.byte == ')' && --depth == 0) {
      ++i;
      closed = true;
      return value;
    }
    value.push_back(ShownChar(m, i, ch));
    i += ch.size;
  }
  return value;
}

}  // namespace

AnsiString EngineMessageText(const AnsiString& message) {
  AnsiString out;
  out.reserve(message.size());
  bool afterWord = false;
  bool firstLine = true;
  for (size_t i = 0; i < message.size();) {
    const Char ch = CharAt(message, i);
    const size_t at = i;
    i += ch.size;
    bool closed = false;
    if (ch.byte >= 0 && IsQuote(static_cast<unsigned char>(ch.byte)) && !afterWord) {
      const char q = static_cast<char>(ch.byte);
      const AnsiString excerpt = Excerpt(QuotedValue(message, i, q, closed));
      out += q + excerpt + (closed ? AnsiString(1, q) : AnsiString());
      afterWord = false;
    } else if (ch.byte == '(' && !firstLine) {
      const AnsiString excerpt = Excerpt(ParenthesisedValue(message, i, closed));
      out += "(" + excerpt + (closed ? ")" : "");
      afterWord = false;
    } else {
      out.append(message, at, ch.size);
      if (ch.byte == '\r' || ch.byte == '\n') firstLine = false;
      afterWord = ch.byte >= 0 && IsWordByte(static_cast<unsigned char>(ch.byte));
    }
  }
  return out;
}

AnsiString ServerTextFirst(const AnsiString& message) {
  AnsiString out;
  out.reserve(message.size() + 1);
  size_t start = 0;
  while (start <= message.size()) {
    size_t end = message.find('\n', start);
    if (end == AnsiString::npos) end = message.size();
    size_t textEnd = end;
    if (textEnd > start && message[textEnd - 1] == '\r') --textEnd;
    // Tags are ASCII: "[" to the next "]", one after the other.
    size_t tagsEnd = start;
    while (tagsEnd < textEnd && message[tagsEnd] == '[') {
      const size_t close = message.find(']', tagsEnd);
      if (close == AnsiString::npos || close >= textEnd) break;
      tagsEnd = close + 1;
    }
    size_t textStart = tagsEnd;
    while (textStart < textEnd && message[textStart] == ' ') ++textStart;
    if (tagsEnd > start && textStart < textEnd)
      out += message.substr(textStart, textEnd - textStart) + " " + message.substr(start, tagsEnd - start);
    else
      out += message.substr(start, textEnd - start);
    out += message.substr(textEnd, end - textEnd);
    if (end == message.size()) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

AnsiString TransactionAfterFailureText(TDatabase* db, const std::exception& failure) {
  AnsiString sqlState;
  if (const auto* engine = dynamic_cast<const EDBEngineError*>(&failure))
    if (!engine->ErrorList().empty()) sqlState = engine->ErrorList().front().SqlState();
  if (sqlState == "40000") return {};
  if (!db || !db->Connected()) return {};
  try {
    const qm::db::TransactionEnd ended = db->TakeTransactionEnd();
    const qm::db::TransactionState state = db->StateOfTransaction();
    // 25P02: refused because an earlier error aborted the transaction.
    if (state == qm::db::TransactionState::kAborted && sqlState == "25P02")
      return SJ("トランザクションはそれより前のエラーで中断しています。サーバーはROLLBACKでしか終えません"
                "（COMMITしてもトランザクションの変更は何も残りません）。");
    if (state == qm::db::TransactionState::kAborted)
      return SJ("トランザクションはこのエラーで中断しました。サーバーはROLLBACKでしか終えません"
                "（COMMITしてもトランザクションの変更は何も残りません）。");
    if (state == qm::db::TransactionState::kNone && ended == qm::db::TransactionEnd::kRolledBack)
      return SJ("サーバーはトランザクションをロールバックして終えました。トランザクションの変更は何も残っていません。");
  } catch (const std::exception&) {
    // The failure's own message is the one to show.
  }
  return {};
}

}  // namespace qm::core
