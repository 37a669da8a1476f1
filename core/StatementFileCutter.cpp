#include "core/StatementFileCutter.h"

#include <string_view>

namespace qm::core {

namespace {

bool IsBlank(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) > 0x20) return false;
  return true;
}

bool IsIdentByte(unsigned char c) {
  return c == '_' || c == '$' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c >= 0x80;
}

enum class Quote { None, Plain, Escaped, Double, DoubleEscaped, Back, Dollar };

class Cutter {
 public:
  Cutter(const AnsiString& lineBreak, SqlDialect dialect) : lineBreak_(lineBreak), dialect_(dialect) {}

  void Line(std::string_view line, int lineNo) {
    lineNo_ = lineNo;
    lonePrefix_ = false;
    const size_t n = line.size();
    size_t pos = 0, piece = 0;
    bool prevIdent = false;  // the character before pos belongs to an identifier
    while (pos < n) {
      const unsigned char c = static_cast<unsigned char>(line[pos]);
      if (qm::rtl::IsLeadByte(c) && pos + 1 < n) {
        pos += 2;
        prevIdent = true;
        lonePrefix_ = false;
        continue;
      }
      auto at = [&](const char* two) { return pos + 1 < n && line[pos] == two[0] && line[pos + 1] == two[1]; };
      if (depth_ > 0) {
        lonePrefix_ = false;
        if (at("/*")) {
          ++depth_;
          pos += 2;
        } else if (at("*/")) {
          pos += 2;
          if (--depth_ == 0) piece = pos;
        } else {
          ++pos;
        }
        continue;
      }
      if (quote_ != Quote::None) {
        pos = SkipInQuote(line, pos);
        prevIdent = false;
        lonePrefix_ = false;
        continue;
      }
      if (c == ';') {
        Add(line.substr(piece, pos - piece));
        Complete();
        piece = ++pos;
        prevIdent = false;
      } else if (at("/*")) {
        Add(line.substr(piece, pos - piece));
        depth_ = 1;
        pos += 2;
        prevIdent = false;
      } else if (at("--")) {
        Add(line.substr(piece, pos - piece));
        if (hasText_) Break();
        return;
      } else if (c == '\'') {
        const bool escapeWord = pos > 0 && (line[pos - 1] == 'E' || line[pos - 1] == 'e') && lonePrefix_;
        quote_ = dialect_ == SqlDialect::MySql || (dialect_ == SqlDialect::PostgreSql && escapeWord) ? Quote::Escaped
                                                                                                  : Quote::Plain;
        ++pos;
        prevIdent = false;
      } else if (c == '"') {
        quote_ = dialect_ == SqlDialect::MySql ? Quote::DoubleEscaped : Quote::Double;
        ++pos;
        prevIdent = false;
      } else if (c == '`' && dialect_ == SqlDialect::MySql) {
        quote_ = Quote::Back;
        ++pos;
        prevIdent = false;
      } else if (c == '$' && dialect_ == SqlDialect::PostgreSql && !prevIdent && DollarTag(line, pos)) {
        quote_ = Quote::Dollar;
        pos += tag_.size();
        prevIdent = false;
      } else {
        // "E" right before a quote makes an escape string only as a word of its own.
        lonePrefix_ = (c == 'E' || c == 'e') && !prevIdent;
        prevIdent = IsIdentByte(c);
        ++pos;
        continue;
      }
      lonePrefix_ = false;
    }
    if (depth_ > 0) return;
    const std::string_view rest = line.substr(piece);
    if (quote_ != Quote::None) {
      // The quoted text goes on: every byte of it counts.
      Append(rest);
      Break();
    } else if (!IsBlank(rest)) {
      Add(rest);
      Break();
    } else if (hasText_) {
      Break();
    }
  }

  std::vector<CutStatement> Finish() {
    if (hasText_) {
      current_.terminated = false;
      out_.push_back(std::move(current_));
    }
    return std::move(out_);
  }

 private:
  // pos is inside a quoted text; returns the position after the byte(s) examined.
  size_t SkipInQuote(std::string_view line, size_t pos) {
    const size_t n = line.size();
    const char c = line[pos];
    auto charAfter = [&](size_t p) {  // the position after the character at p
      if (p >= n) return n;
      return qm::rtl::IsLeadByte(static_cast<unsigned char>(line[p])) && p + 1 < n ? p + 2 : p + 1;
    };
    switch (quote_) {
      case Quote::Escaped:
      case Quote::DoubleEscaped:
        if (c == '\\') return charAfter(pos + 1);
        [[fallthrough]];
      case Quote::Plain:
      case Quote::Double:
      case Quote::Back: {
        const char close = quote_ == Quote::Double || quote_ == Quote::DoubleEscaped ? '"'
                           : quote_ == Quote::Back                                   ? '`'
                                                                                     : '\'';
        if (c != close) return charAfter(pos);
        if (pos + 1 < n && line[pos + 1] == close) return pos + 2;  // doubled: stays inside
        quote_ = Quote::None;
        return pos + 1;
      }
      case Quote::Dollar:
        if (line.compare(pos, tag_.size(), tag_) == 0) {
          quote_ = Quote::None;
          return pos + tag_.size();
        }
        return charAfter(pos);
      case Quote::None:
        break;
    }
    return pos + 1;
  }

  // "$tag$" at pos (tag empty or an identifier not starting with a digit); sets tag_.
  bool DollarTag(std::string_view line, size_t pos) {
    size_t j = pos + 1;
    while (j < line.size() && line[j] != '$') {
      const unsigned char b = static_cast<unsigned char>(line[j]);
      const bool ok = b == '_' || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') || b >= 0x80 || (j > pos + 1 && b >= '0' && b <= '9');
      if (!ok) return false;
      ++j;
    }
    if (j >= line.size()) return false;
    tag_ = AnsiString(line.substr(pos, j - pos + 1));
    return true;
  }

  // A piece outside comments and quotes: a blank one adds nothing.
  void Add(std::string_view piece) {
    if (IsBlank(piece)) return;
    Append(piece);
  }
  void Append(std::string_view piece) {
    if (piece.empty()) return;
    if (!hasText_ && !IsBlank(piece)) {
      hasText_ = true;
      current_.firstLine = lineNo_;
    }
    current_.runText.append(piece);
    current_.displayText.append(piece);
  }
  void Break() {
    current_.runText += lineBreak_;
    current_.displayText += "\r\n";
  }
  void Complete() {
    if (hasText_) out_.push_back(std::move(current_));
    current_ = CutStatement{};
    hasText_ = false;
    depth_ = 0;
  }

  AnsiString lineBreak_;
  SqlDialect dialect_;
  int lineNo_ = 0;
  int depth_ = 0;
  Quote quote_ = Quote::None;
  AnsiString tag_;
  bool lonePrefix_ = false;
  bool hasText_ = false;
  CutStatement current_;
  std::vector<CutStatement> out_;
};

}  // namespace

SqlDialect SqlDialectOfKind(const AnsiString& kind) {
  if (kind == "POSTGRE") return SqlDialect::PostgreSql;
  if (kind == "MYSQL") return SqlDialect::MySql;
  return SqlDialect::Generic;
}

std::vector<CutStatement> CutStatementFile(const std::vector<AnsiString>& lines, const AnsiString& lineBreak,
                                           SqlDialect dialect) {
  Cutter cutter(lineBreak, dialect);
  for (size_t i = 0; i < lines.size(); ++i) cutter.Line(lines[i], static_cast<int>(i) + 1);
  return cutter.Finish();
}

}  // namespace qm::core
