/*
 * Keeps a query's SQL text and its parameters in step, and runs the statement. An edit through
 * TSQLLines closes the query first and then has SqlChanged rebuild Params from the ":name"
 * markers. On execution StatementText turns the markers into "?" and collects the values in the
 * same order, and the result goes to a driver connection. ParamCheck switches both marker steps
 * off, and the text then goes out unchanged.
 */
#include "platform/db/DBTables.h"

#include <utility>

namespace {

// OR with 0x20 folds ASCII capitals onto small letters: 'A' (0x41) becomes 0x61. Bytes from 0x80
// up count as name bytes, so double-byte names work.
bool IsNameByte(unsigned char c) { return c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c >= 0x80; }

// Finds ":name" markers outside quotes and comments. With `out`, writes the text with
// each marker replaced by "?". ':' is below every trail byte, so a byte scan is safe.
// Its own reading, not the SQL scanner's: the markers are the query component's, read
// alike for every kind of database, and no server sees them.
std::vector<AnsiString> ScanParams(const AnsiString& s, AnsiString* out) {
  // A name is listed once per marker, repeats included. "a = :x AND b = ':y'" gives the one name x
  // and the text "a = ? AND b = ':y'", since the quoted run is copied whole.
  std::vector<AnsiString> names;
  const size_t n = s.size();
  size_t i = 0;
  auto copy = [&](size_t from, size_t to) {
    if (out) out->append(s, from, to - from);
  };
  while (i < n) {
    const char c = s[i];
    if (c == '\'' || c == '"' || c == '`') {
      size_t j = i + 1;
      while (j < n && s[j] != c) ++j;
      // An unclosed quote runs to the end of the text.
      j = j < n ? j + 1 : n;  // a doubled quote just starts the next run
      copy(i, j);
      i = j;
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      size_t j = s.find('\n', i);
      // The newline stays outside the run and is copied by the next turn of the loop.
      j = j == AnsiString::npos ? n : j;
      copy(i, j);
      i = j;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      size_t j = s.find("*/", i + 2);
      j = j == AnsiString::npos ? n : j + 2;
      copy(i, j);
      i = j;
    } else if (c == ':' && i + 1 < n && s[i + 1] == ':') {
      // Both colons go together; otherwise the second in "a::int" would start a marker named
      // "int".
      copy(i, i + 2);
      i += 2;
    } else if (c == ':' && i + 1 < n && IsNameByte(static_cast<unsigned char>(s[i + 1]))) {
      size_t j = i + 1;
      while (j < n && IsNameByte(static_cast<unsigned char>(s[j]))) {
        // A trail byte may be no name byte by itself, so it is skipped along with its lead byte.
        if (qm::rtl::IsLeadByte(static_cast<unsigned char>(s[j])) && j + 1 < n) ++j;
        ++j;
      }
      names.push_back(s.substr(i + 1, j - i - 1));
      if (out) out->push_back('?');
      i = j;
    } else {
      copy(i, i + 1);
      ++i;
    }
  }
  return names;
}

}  // namespace

// ---------------------------------------------------------------- TSQLLines

void TSQLLines::Changing() {
  // Closing comes before the lines change, so an open result does not outlive its statement.
  owner_->Close();
  exact_ = false;
}
void TSQLLines::Changed() { owner_->SqlChanged(); }

int TSQLLines::Add(const AnsiString& s) {
  Changing();
  const int i = lines_.Add(s);
  Changed();
  return i;
}

void TSQLLines::Clear() {
  Changing();
  lines_.Clear();
  Changed();
}

void TSQLLines::Assign(const TStringList& list) {
  Changing();
  lines_.Assign(list);
  Changed();
}

void TSQLLines::SetStatement(const AnsiString& text) {
  Changing();
  lines_.Clear();
  lines_.Add(text);
  // Set after Changing, which clears it.
  exact_ = true;
  Changed();
}

void TSQLLines::SetStatement(AnsiString&& text) {
  Changing();
  lines_.Clear();
  lines_.Items().push_back(std::move(text));
  exact_ = true;
  Changed();
}

AnsiString TSQLLines::TakeStatement() {
  // Yields text only after SetStatement with no edit since. A second call returns empty, because
  // Changing clears exact_.
  if (!exact_) return AnsiString();
  Changing();
  AnsiString text = std::move(lines_.Items().front());
  lines_.Clear();
  Changed();
  return text;
}

void TSQLLines::SetText(const AnsiString& text) {
  Changing();
  lines_.SetText(text);
  Changed();
}

// ---------------------------------------------------------------- TQuery

void TQuery::SqlChanged() {
  if (!ParamCheck) return;
  TParams old;
  // Params is rebuilt in order of first appearance, and a name that survives the edit keeps its
  // bound value. For ":a, :b, :a" Params holds a and b, while StatementText delivers three values:
  // a, b, a.
  std::swap(old, Params);
  for (const auto& name : ScanParams(SQL.Text(), nullptr)) {
    if (Params.FindParam(name)) continue;
    TParam& p = Params.Add(name, TParamType::ptInput);
    if (TParam* prev = old.FindParam(name); prev && prev->Bound()) p.SetValue(prev->Value());
  }
}

AnsiString TQuery::StatementText(std::vector<qm::db::BoundValue>* values) const {
  const AnsiString text = SQL.Text();
  if (!ParamCheck) return text;
  AnsiString out;
  const auto names = ScanParams(text, &out);
  for (const auto& name : names) {
    const TParam* p = const_cast<TParams&>(Params).FindParam(name);
    if (!p || !p->Bound()) throw EDatabaseError("No value for parameter '" + name + "'");
    if (values) values->push_back(p->Value());
  }
  return out;
}

std::unique_ptr<qm::db::DriverCursor> TQuery::OpenCursor(TDatabase& db) {
  std::vector<qm::db::BoundValue> values;
  const AnsiString text = StatementText(&values);
  const qm::db::ReadOptions reading = Reading;
  return RunRead(
      db,
      [&](qm::db::DriverConnection& c) {
        // The read options go to Read only when one of them is set; a plain query uses Execute.
        return reading.inBlocks || reading.readOnly ? c.Read(text, values, reading) : c.Execute(text, values);
      },
      ProbeConnection);
}

bool TQuery::ExecOrOpen() {
  Close();
  TDatabase& db = OpenDatabaseForUse();
  auto cursor = OpenCursor(db);
  // No columns means the statement produced no result set, so there is nothing to open and just
  // the count is kept.
  if (!cursor || cursor->Columns().empty()) {
    rowsAffected_ = cursor ? static_cast<int>(cursor->RowsAffected()) : -1;
    return false;
  }
  rowsAffected_ = -1;
  OpenOn(db, std::move(cursor));
  return true;
}

void TQuery::ExecSQL() {
  Close();
  std::vector<qm::db::BoundValue> values;
  // A statement without parameters goes as it stands: a long one is not copied again.
  AnsiString built;
  const AnsiString* exact = ParamCheck ? nullptr : SQL.Statement();
  // Runs before the database is opened, so a missing parameter value is reported without
  // connecting.
  if (!exact) built = StatementText(&values);
  const AnsiString& text = exact ? *exact : built;
  TDatabase& db = OpenDatabaseForUse();
  auto cursor = db.Run([&](qm::db::DriverConnection& c) {
    auto ran = c.Execute(text, values);
    // Rows still coming are computed to the statement's end: an error at any is its own.
    if (ran) ran->FinishRead();
    return ran;
  }, ProbeConnection);
  rowsAffected_ = cursor ? static_cast<int>(cursor->RowsAffected()) : -1;
}

void TQuery::ExecSeveral(int& ran) {
  Close();
  // Zeroed before the database is opened, so a failed open leaves 0 in it.
  ran = 0;
  const AnsiString* exact = SQL.Statement();
  // Markers are not looked for here: ":name" goes to the driver as written.
  const AnsiString built = exact ? AnsiString() : SQL.Text();
  const AnsiString& text = exact ? *exact : built;
  TDatabase& db = OpenDatabaseForUse();
  db.Run([&](qm::db::DriverConnection& c) { c.ExecuteSeveral(text, ran); }, ProbeConnection);
  rowsAffected_ = -1;
}
