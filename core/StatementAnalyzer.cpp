#include <algorithm>
#include "core/StatementAnalyzer.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/CatalogQueries.h"
#include "core/SelectItems.h"
#include "core/SqlIdentifiers.h"
#include "platform/rtl/SysUtils.h"

namespace qm::core {

namespace {

// keyword is upper case ASCII, so no byte of a double-byte character can match it.
bool Equals(std::string_view word, std::string_view keyword) {
  if (word.size() != keyword.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != keyword[i]) return false;
  }
  return true;
}

AnsiString YN(bool b) { return b ? "Y" : "N"; }

// A stored line without its CR LF or NUL NUL terminator.
std::string_view WithoutTerminator(std::string_view line) {
  if (line.size() > 1 && ((line[line.size() - 2] == '\r' && line.back() == '\n') ||
                          (line[line.size() - 2] == '\0' && line.back() == '\0')))
    line.remove_suffix(2);
  return line;
}

// The stored lines as one text, each line ended by "\n"; starts (if given) gets the
// offset of each line in it.
AnsiString JoinedText(const std::vector<AnsiString>& storedLines, std::vector<size_t>* starts) {
  size_t size = 0;
  for (const AnsiString& stored : storedLines) size += stored.size() + 1;
  AnsiString text;
  text.reserve(size);
  if (starts) starts->reserve(storedLines.size());
  for (const AnsiString& stored : storedLines) {
    if (starts) starts->push_back(text.size());
    text.append(WithoutTerminator(stored));
    text.push_back('\n');
  }
  return text;
}

constexpr int kNone = -1;  // outside a line

// A line without its terminator, as CP932 characters (one or two bytes each). Views
// the stored line, which outlives it.
struct CharLine {
  std::string_view text;
  std::vector<uint32_t> starts;  // byte offset of each character, plus the end
  std::vector<int> codes;

  CharLine() = default;
  explicit CharLine(const AnsiString& stored) { Assign(stored); }
  void Assign(const AnsiString& stored) {
    text = stored;
    if (text.size() > 1) {
      char t = text[text.size() - 2];
      char u = text[text.size() - 1];
      if ((t == '\r' && u == '\n') || (t == '\0' && u == '\0')) text.remove_suffix(2);
    }
    starts.clear();
    codes.assign(1, kNone);  // position 0
    for (size_t i = 0; i < text.size();) {
      starts.push_back(static_cast<uint32_t>(i));
      unsigned char c0 = static_cast<unsigned char>(text[i]);
      if (qm::rtl::IsLeadByte(c0) && i + 1 < text.size()) {
        codes.push_back((c0 << 8) | static_cast<unsigned char>(text[i + 1]));
        i += 2;
      } else {
        codes.push_back(c0);
        i += 1;
      }
    }
    starts.push_back(static_cast<uint32_t>(text.size()));
    codes.insert(codes.end(), 3, kNone);  // end of line and beyond
  }
  int Length() const { return static_cast<int>(starts.size()) - 1; }
  // Character at 1-based p (0 to length + 3) as a code: a double-byte character is
  // lead * 256 + trail; kNone outside the line.
  int At(int p) const { return codes[static_cast<size_t>(p)]; }
  // Characters from 1-based first to last, clamped.
  AnsiString Range(int first, int last) const {
    if (first < 1) first = 1;
    if (last > Length()) last = Length();
    if (first > last) return AnsiString();
    size_t b = starts[static_cast<size_t>(first - 1)], e = starts[static_cast<size_t>(last)];
    return AnsiString(text.substr(b, e - b));
  }
  AnsiString From(int first) const { return Range(first, Length()); }
};

// The statement's text read once, as its server reads it (ServerPieces over the one
// SqlScanner): its first word, SELECT, the FROM and WHERE of its first query at the
// outer level; the select list between SELECT and FROM is cut by CutSelectList.
class Analysis {
 public:
  Analysis(const std::vector<AnsiString>& stored, DbKind kind, long serverVersion, AnalyzeGridPort& grid,
           AnalyzedStatement& st)
      : stored_(stored), dialect_(SqlDialectOf(kind)), version_(serverVersion), grid_(grid), st_(st) {}

  void Run() {
    // The lines joined at once, with room for all of them; no terminator of a line holds
    // a ";" or a "/", so the joined text is searched for them in one pass.
    size_t size = 0;
    for (const AnsiString& l : stored_) size += l.size() + 1;
    text_.reserve(size);
    starts_.reserve(stored_.size());
    while (More()) {
    }
    // Where the statement ends, and whether another follows, by the rule of the database
    // kind, on the text as it is sent. Only a ";" ends one (Oracle: or a "/" line, as
    // sqlplus ends a statement): without one, the lines are one.
    const bool oracle = dialect_ == qm::db::SqlDialect::Oracle;
    const bool semicolon =
        text_.find(';') != AnsiString::npos || (oracle && text_.find('/') != AnsiString::npos);
    if (semicolon) {
      const qm::db::StatementShape shape = qm::db::ShapeOfStatement(text_, dialect_);
      st_.MoreStatements = shape.more;
      limit_ = shape.terminator;
    }
    Scan();
    if (st_.MoreStatements || st_.StatementKind != kSelectStatement || from_ == npos) {
      // A SELECT without FROM still shows its items in the grid; it is no SELECT to build on.
      if (st_.StatementKind == kSelectStatement && !st_.MoreStatements) {
        Items();
        st_.WrittenItems.clear();
      }
      if (st_.StatementKind == kSelectStatement || st_.MoreStatements) st_.StatementKind = kOtherStatement;
      return;
    }
    Items();
    Lines();
  }

 private:
  static constexpr size_t npos = std::string_view::npos;

  // The next stored line joined to the text; false after the last.
  bool More() {
    if (next_ >= stored_.size()) return false;
    starts_.push_back(text_.size());
    text_.append(WithoutTerminator(stored_[next_++]));
    text_.push_back('\n');
    return true;
  }
  int LineOf(size_t at) const {
    return static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
  }
  // The 1-based position in characters of the byte at, in its line.
  int ColumnOf(size_t at) const {
    const size_t b = starts_[static_cast<size_t>(LineOf(at))];
    int col = 1;
    for (size_t i = b; i < at; ++col) i += qm::rtl::IsLeadByte(static_cast<unsigned char>(text_[i])) && i + 1 < text_.size() ? 2 : 1;
    return col;
  }

  void Scan() {
    ServerPieces reader(dialect_, version_);
    for (size_t pos = 0;;) {
      if (pos >= text_.size() && !More()) return;
      if (pos >= limit_) return;
      const std::string_view text = text_;
      size_t end = pos;
      const Piece piece = reader.Next(text, pos, end);
      if (end <= pos) end = pos + 1;
      const std::string_view t = text.substr(pos, end - pos);
      const size_t at = pos;
      pos = end;
      if (begin_ == npos && piece != Piece::Blank) begin_ = at;
      if (piece == Piece::Blank || piece == Piece::Comment || piece == Piece::LineComment || piece == Piece::Hint ||
          piece == Piece::KeptComment)
        continue;
      if (piece != Piece::Word) return;  // no first word
      // The first word.
      if (IsExecuteWord(AnsiString(t), st_) == "Y" || IsShowWord(AnsiString(t), st_) == "Y") {
        st_.FirstWordLine = LineOf(at);
        st_.FirstWordColumn = ColumnOf(at) + static_cast<int>(CharCount(t));
        st_.SelectText = AnsiString(t) + " ";
        return;
      }
      if (IsSelectWord(AnsiString(t), st_) != "Y") return;
      select_ = true;
      selectEnd_ = end;
      st_.SelectLine = LineOf(at);
      st_.SelectColumn = ColumnOf(at);
      st_.SelectText = AnsiString(t) + " ";
      break;
    }
    // The select list, cut as it is read, up to its FROM.
    while (More()) {
    }
    const size_t stop = std::max(selectEnd_, std::min(limit_, text_.size()));
    list_ = std::string_view(text_).substr(selectEnd_, stop - selectEnd_);
    ServerPieces listReader(dialect_, version_);
    size_t from = npos;
    cut_ = CutSelectListToFrom(list_, listReader, from);
    if (from == npos) return;
    from_ = selectEnd_ + from;
    if (cut_.fromMark.first != npos)
      st_.FromMark.assign(list_.substr(cut_.fromMark.first, cut_.fromMark.second - cut_.fromMark.first));
    list_ = list_.substr(0, from);
    st_.FromLine = LineOf(from_);
    st_.FromColumn = ColumnOf(from_);
    // After it, its WHERE at the outer level.
    int depth = 0;
    for (size_t pos = from_ + 4; pos < stop;) {
      const std::string_view text = text_;
      size_t end = pos;
      const Piece piece = listReader.Next(text, pos, end);
      if (end <= pos) end = pos + 1;
      const std::string_view t = text.substr(pos, end - pos);
      const size_t at = pos;
      pos = end;
      if (piece == Piece::Other) {
        for (char c : t) {
          if (c == '(') ++depth;
          else if (c == ')' && depth > 0) --depth;
        }
        continue;
      }
      if (piece != Piece::Word || depth > 0) continue;
      if (Equals(t, "UNION") || Equals(t, "EXCEPT") || Equals(t, "MINUS") || Equals(t, "INTERSECT")) return;
      if (Equals(t, "WHERE")) {
        st_.WhereLine = LineOf(at);
        st_.WhereColumn = ColumnOf(at);
        return;  // nothing after it changes the parts
      }
    }
  }

  static size_t CharCount(std::string_view t) {
    size_t n = 0;
    for (size_t i = 0; i < t.size(); ++n) i += qm::rtl::IsLeadByte(static_cast<unsigned char>(t[i])) && i + 1 < t.size() ? 2 : 1;
    return n;
  }

  // The grid's rows and the written items: one row for each item of the cut.
  void Items() {
    const std::string_view list = list_;
    const SelectListSpans& cut = cut_;
    AnsiString modifiers = ModifiersText(list, cut);
    if (!modifiers.empty()) st_.SelectText += modifiers + " ";
    st_.WrittenItems.reserve(cut.items.size());
    grid_.SetRowCount(std::max<int>(2, static_cast<int>(cut.items.size()) + 1));
    // The items view the statement's text where it is mostly theirs, else a copy of the list.
    WrittenItemWriter writer = 2 * list.size() >= text_.size()
                                   ? WrittenItemWriter(texts_, list, dialect_, version_, true)
                                   : WrittenItemWriter(list, 0, list.size(), dialect_, version_, true);
    int row = 1;
    char number[16] = {' ', ' ', ' '};
    for (const SelectItemSpan& span : cut.items) {
      WrittenItem& w = st_.WrittenItems.emplace_back(writer.Write(span));
      grid_.SetCellText(0, row, std::string_view(number, std::to_chars(number + 3, number + sizeof number, row).ptr - number));
      grid_.SetCellText(1, row, w.name);
      grid_.SetCellText(2, row, w.alias);
      st_.AnalyzeItemCount += w.alias.empty() ? 1 : 2;
      ++row;
    }
  }

  // The parts as lines: the select list from the statement's first character (a comment
  // before SELECT stays with it), FROM and WHERE from their keywords.
  void Lines() {
    while (More()) {
    }
    int endLine = -1, endColumn = 0;
    if (limit_ != npos && limit_ < text_.size()) {
      endLine = LineOf(limit_);
      endColumn = ColumnOf(limit_);
    }
    const int first = LineOf(begin_), firstColumn = ColumnOf(begin_);
    const int last = endLine >= 0 ? endLine : static_cast<int>(stored_.size()) - 1;
    AnsiString lastLine;
    if (endLine >= 0) lastLine = CharLine(stored_[static_cast<size_t>(endLine)]).Range(1, endColumn - 1);
    const auto line = [&](int i) -> const AnsiString& {
      return i == endLine ? lastLine : stored_[static_cast<size_t>(i)];
    };
    // A WHERE met before the FROM gives negative spans: reserve nothing for them.
    const auto span = [](int a, int b) { return static_cast<size_t>(std::max(0, b - a + 1)); };
    st_.SelectListLines.Items().reserve(span(first, st_.FromLine));
    st_.FromLines.Items().reserve(span(st_.FromLine, st_.WhereLine == -1 ? last : st_.WhereLine));
    if (st_.WhereLine != -1) st_.WhereLines.Items().reserve(span(st_.WhereLine, last));
    const CharLine sel(line(first));
    const CharLine from(line(st_.FromLine));
    // A part begins at its keyword and ends where the next begins; inside, a line's end
    // may be inside a text or a quoted name that runs on over lines, and keeps its blanks.
    if (first != st_.FromLine) {
      st_.SelectListLines.Add(sel.From(firstColumn));
      for (int i = first + 1; i < st_.FromLine; ++i) st_.SelectListLines.Add(stored_[static_cast<size_t>(i)]);
      st_.SelectListLines.Add(from.Range(1, st_.FromColumn - 1));
    } else {
      st_.SelectListLines.Add(Trim(sel.Range(firstColumn, st_.FromColumn - 1)));
    }
    if (st_.WhereLine == -1) {
      st_.FromLines.Add(st_.FromLine == last ? Trim(from.From(st_.FromColumn)) : from.From(st_.FromColumn));
      for (int i = st_.FromLine + 1; i <= last; ++i) st_.FromLines.Add(line(i));
      return;
    }
    const CharLine where(line(st_.WhereLine));
    if (st_.WhereLine != st_.FromLine) {
      st_.FromLines.Add(from.From(st_.FromColumn));
      for (int i = st_.FromLine + 1; i < st_.WhereLine; ++i) st_.FromLines.Add(line(i));
      st_.FromLines.Add(TrimRight(where.Range(1, st_.WhereColumn - 1)));
    } else {
      st_.FromLines.Add(Trim(from.Range(st_.FromColumn, st_.WhereColumn - 1)));
    }
    st_.WhereLines.Add(st_.WhereLine == last ? Trim(where.From(st_.WhereColumn)) : where.From(st_.WhereColumn));
    for (int i = st_.WhereLine + 1; i <= last; ++i) st_.WhereLines.Add(line(i));
  }

  using Piece = qm::db::SqlScanner::Piece;
  const std::vector<AnsiString>& stored_;
  qm::db::SqlDialect dialect_;
  long version_;
  AnalyzeGridPort& grid_;
  AnalyzedStatement& st_;
  // The lines read so far, each ended by "\n"; kept for the written items where they
  // are mostly the select list, which they view then.
  std::shared_ptr<WrittenTexts> texts_ = std::make_shared<WrittenTexts>();
  AnsiString& text_ = texts_->blocks.emplace_back();
  std::vector<size_t> starts_;  // where each begins in it
  size_t next_ = 0;             // the next line to read
  size_t limit_ = npos;         // the ";" that ends the statement
  size_t begin_ = npos;         // the statement's first character that is no blank or comment
  bool select_ = false;
  size_t selectEnd_ = 0, from_ = npos;
  std::string_view list_;  // the select list in text_, once it is read whole
  SelectListSpans cut_;
};
}  // namespace

AnsiString IsSelectWord(const AnsiString& w, AnalyzedStatement& st) {
  bool y = Equals(w, "SELECT");
  if (y) st.StatementKind = kSelectStatement;
  return YN(y);
}
AnsiString IsShowWord(const AnsiString& w, AnalyzedStatement& st) {
  bool y = Equals(w, "SHOW");
  if (y) st.StatementKind = kShowStatement;
  return YN(y);
}
AnsiString IsExecuteWord(const AnsiString& w, AnalyzedStatement& st) {
  bool y = Equals(w, "EXEC") || Equals(w, "EXECUTE");
  if (y) st.StatementKind = kProcedureCall;
  return YN(y);
}
AnsiString IsFromWord(const AnsiString& w) { return YN(Equals(w, "FROM")); }
AnsiString IsWhereWord(const AnsiString& w) { return YN(Equals(w, "WHERE")); }
AnsiString IsDistinctWord(const AnsiString& w) { return YN(Equals(w, "DISTINCT")); }
AnsiString IsAllWord(const AnsiString& w) { return YN(Equals(w, "ALL")); }
AnsiString IsUnionWord(const AnsiString& w) { return YN(Equals(w, "UNION")); }
AnsiString IsExceptWord(const AnsiString& w) { return YN(Equals(w, "EXCEPT")); }
AnsiString IsMinusWord(const AnsiString& w) { return YN(Equals(w, "MINUS")); }
AnsiString IsIntersectWord(const AnsiString& w) { return YN(Equals(w, "INTERSECT")); }
AnsiString IsCaseWord(const AnsiString& w) { return YN(Equals(w, "CASE")); }

AnsiString Spaces(int n) { return n > 0 ? AnsiString(static_cast<size_t>(n), ' ') : AnsiString(); }

void AppendAnalyzeCell(AnalyzeGridPort& grid, AnalyzedStatement& st, const AnsiString& text, int col, int row) {
  grid.SetRowCount(row + 1);
  grid.SetCell(col, row, grid.Cell(col, row) + text);
  grid.SetCell(0, row, "   " + IntToStr(row));
  st.AnalyzeItemCount += 1;
}

void AnalyzeSelect(const std::vector<AnsiString>& storedLines, const AnsiString& driverName, AnalyzeGridPort& grid,
                   AnalyzedStatement& st, long serverVersion) {
  grid.Clear();
  st.SelectListLines.Clear();
  st.FromLines.Clear();
  st.WhereLines.Clear();
  st.SelectLine = st.SelectColumn = st.FromLine = st.FromColumn = st.WhereLine = st.WhereColumn = -1;
  st.StatementKind = kOtherStatement;
  st.FirstWordColumn = st.FirstWordLine = 0;
  st.SelectText.clear();
  st.AnalyzeItemCount = 0;
  st.MoreStatements = false;
  st.WrittenItems.clear();
  st.FromMark.clear();
  Analysis(storedLines, DatabaseKind(driverName), serverVersion, grid, st).Run();
}

bool IsUnsplitQuery(const std::vector<AnsiString>& storedLines, const AnsiString& driverName, int statementKind) {
  if (statementKind != kOtherStatement) return false;
  const AnsiString text = JoinedText(storedLines, nullptr);
  const qm::db::StatementShape shape = qm::db::ShapeOfStatement(text, SqlDialectOfDriver(driverName));
  if (shape.more || shape.open) return false;
  return shape.firstWord == "SELECT" || shape.firstWord == "WITH" || shape.firstWord == "(" ||
         shape.firstWord == "VALUES";
}

void HandOverAnalysis(const AnalyzedStatement& st, const AnalysisFields& to) {
  to.statementKind = st.StatementKind;
  to.selectText = st.SelectText;
  to.firstWordLine = st.FirstWordLine;
  to.firstWordColumn = st.FirstWordColumn;
  to.selectLine = st.SelectLine;
  to.selectColumn = st.SelectColumn;
  to.fromLine = st.FromLine;
  to.fromColumn = st.FromColumn;
  to.whereLine = st.WhereLine;
  to.whereColumn = st.WhereColumn;
  to.itemCount = st.AnalyzeItemCount;
  to.moreStatements = st.MoreStatements;
  to.selectListLines.Assign(st.SelectListLines);
  to.fromLines.Assign(st.FromLines);
  to.whereLines.Assign(st.WhereLines);
  if (to.writtenItems) *to.writtenItems = st.WrittenItems;
  if (to.fromMark) *to.fromMark = st.FromMark;
}

bool UnquoteAliases(AnalyzeGridPort& grid, const std::vector<WrittenItem>* items) {
  try {
    for (int r = 1; r < grid.RowCount(); ++r) {
      AnsiString s = grid.Cell(2, r);
      if (items && static_cast<size_t>(r) <= items->size()) {
        const WrittenItem& w = (*items)[static_cast<size_t>(r) - 1];
        if (s == w.aliasName) continue;
        if (s == w.alias) {
          grid.SetCellText(2, r, w.aliasName);
          continue;
        }
      }
      // A whole quoted identifier ("a""b", `a`) is its name; else one '"' goes at each end.
      if (const AnsiString name = UnquoteIdentifier(s); name != s) {
        grid.SetCell(2, r, name);
        continue;
      }
      if (!s.empty() && s.back() == '"') s.pop_back();
      if (!s.empty() && s.front() == '"') s.erase(0, 1);
      grid.SetCell(2, r, s);
    }
  } catch (const std::exception&) {
    return true;
  }
  return false;
}

}  // namespace qm::core
