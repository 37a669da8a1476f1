// The ODBC driver: the wide API, text converted to CP932 at this boundary.
#include "platform/db/odbc/OdbcDriver.h"

#include <odbcinst.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <langinfo.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/db/SqlText.h"
#include "platform/db/TextPieces.h"
#include "platform/db/ValueText.h"
#include "platform/db/odbc/OdbcInternal.h"
#include "platform/rtl/ByteRun.h"
#include "platform/rtl/Secret.h"
#include "platform/rtl/SysUtils.h"

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
// The SQLite ODBC driver leaks a little per connection inside its own (later unloaded)
// code; what a driver allocates while connecting is not ours to check.
#define QM_DRIVER_ALLOCATIONS_NOT_CHECKED() __lsan::ScopedDisabler qm_lsan_off
#else
#define QM_DRIVER_ALLOCATIONS_NOT_CHECKED() (void)0
#endif

namespace qm::db {
namespace odbc {

std::u16string Wide(const AnsiString& s) { return qm::rtl::Cp932ToUtf16(s); }

void NarrowInto(const SQLWCHAR* p, size_t n, AnsiString& out) {
  out.clear();
  size_t i = 0;
  for (; i < n; ++i) {
    if (p[i] >= 0x80) break;
  }
  if (i == n) {
    out.resize(n);
    for (size_t k = 0; k < n; ++k) out[k] = static_cast<char>(p[k]);
    return;
  }
  out = qm::rtl::Utf16ToCp932(std::u16string_view(reinterpret_cast<const char16_t*>(p), n));
}

size_t WideLength(const SQLWCHAR* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n]) ++n;
  return n;
}

AnsiString Narrow(const SQLWCHAR* p, size_t n) {
  AnsiString s;
  NarrowInto(p, n, s);
  return s;
}

std::vector<TDBError> ReadDiagnostics(SQLSMALLINT type, SQLHANDLE h) {
  std::vector<TDBError> out;
  for (SQLSMALLINT rec = 1;; ++rec) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::vector<SQLWCHAR> msg(512);
    SQLSMALLINT len = 0;
    SQLRETURN r = SQLGetDiagRecW(type, h, rec, state, &native, msg.data(), static_cast<SQLSMALLINT>(msg.size()), &len);
    if (r == SQL_SUCCESS_WITH_INFO && len >= static_cast<SQLSMALLINT>(msg.size())) {
      msg.assign(static_cast<size_t>(len) + 1, 0);
      r = SQLGetDiagRecW(type, h, rec, state, &native, msg.data(), static_cast<SQLSMALLINT>(msg.size()), &len);
    }
    if (!Ok(r)) break;
    std::string st;
    for (int i = 0; i < 5 && state[i]; ++i) st.push_back(static_cast<char>(state[i]));
    // Up to the NUL: some drivers give the length in bytes.
    out.emplace_back(st, static_cast<int32_t>(native), Narrow(msg.data(), WideLength(msg.data(), msg.size() - 1)));
  }
  return out;
}

[[noreturn]] void Raise(SQLSMALLINT type, SQLHANDLE h, const char* what) {
  auto errors = ReadDiagnostics(type, h);
  if (errors.empty()) errors.emplace_back("HY000", 0, AnsiString("ODBC call failed: ") + what);
  throw EDBEngineError(std::move(errors));
}

void Check(SQLRETURN r, SQLSMALLINT type, SQLHANDLE h, const char* what) {
  if (!Ok(r)) Raise(type, h, what);
}


namespace {
std::mutex& LiveStatementsLock() {
  static std::mutex m;
  return m;
}
std::unordered_multimap<SQLHDBC, SQLHSTMT>& LiveStatements() {
  static std::unordered_multimap<SQLHDBC, SQLHSTMT> live;
  return live;
}
}  // namespace

void NoteStatement(SQLHDBC dbc, SQLHSTMT st, bool alive) {
  std::lock_guard<std::mutex> l(LiveStatementsLock());
  auto& live = LiveStatements();
  if (alive) {
    live.emplace(dbc, st);
    return;
  }
  auto [from, to] = live.equal_range(dbc);
  for (auto it = from; it != to; ++it) {
    if (it->second == st) {
      live.erase(it);
      return;
    }
  }
}

void CancelStatements(SQLHDBC dbc) {
  // Held while the driver is asked, so that no handle is freed meanwhile.
  std::lock_guard<std::mutex> l(LiveStatementsLock());
  auto [from, to] = LiveStatements().equal_range(dbc);
  for (auto it = from; it != to; ++it) SQLCancel(it->second);
}

}  // namespace odbc

namespace {

using namespace odbc;

SQLHENV env = SQL_NULL_HENV;

SQLHENV Environment() {
  static const bool made = [] {
    SQLHENV& e = env;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e))) throw EDatabaseError("Cannot start the ODBC driver manager");
    SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // Freed at exit so the drivers release their own environments (refused while a
    // connection is still open, which is harmless then).
    std::atexit([] { SQLFreeHandle(SQL_HANDLE_ENV, env); });
    return true;
  }();
  (void)made;
  return env;
}

TFieldType FieldTypeOf(SQLSMALLINT t) {
  switch (t) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_WCHAR: case SQL_WVARCHAR: case SQL_GUID: return TFieldType::ftString;
    case SQL_LONGVARCHAR: case SQL_WLONGVARCHAR: return TFieldType::ftMemo;
    case SQL_SMALLINT: case SQL_TINYINT: return TFieldType::ftSmallint;
    case SQL_INTEGER: return TFieldType::ftInteger;
    case SQL_BIGINT: return TFieldType::ftLargeint;
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: return TFieldType::ftFloat;
    case SQL_NUMERIC: case SQL_DECIMAL: return TFieldType::ftBCD;
    case SQL_BIT: return TFieldType::ftBoolean;
    case SQL_TYPE_DATE: case SQL_DATE: return TFieldType::ftDate;
    case SQL_TYPE_TIME: case SQL_TIME: return TFieldType::ftTime;
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: return TFieldType::ftDateTime;
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: return TFieldType::ftBlob;
    default: return TFieldType::ftString;
  }
}

// The Unicode drivers hand out narrow text in the locale's codeset (PostgreSQL) or the
// connection's character set (MariaDB): the server's UTF-8 as it is, cheaper than wide
// text, when the locale is UTF-8 (the program makes sure of it).
bool LocaleIsUtf8() {
  const char* set = nl_langinfo(CODESET);
  return set && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0);
}

bool IsBinaryType(SQLSMALLINT t) { return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY; }

// The C type a column is read as: floating types as numbers (written as the server's
// client writes them; on MariaDB as the driver's text, see OdbcCursor), binaries as
// bytes, everything else as the server's text, narrow when that is UTF-8. Single
// precision is read as a double too, which holds it exactly: the MariaDB and SQLite
// drivers write an array of SQL_C_FLOAT at 8 bytes a value, past a 4-byte one.
SQLSMALLINT ReadTypeOf(SQLSMALLINT t, bool narrowUtf8) {
  if (t == SQL_REAL || t == SQL_FLOAT || t == SQL_DOUBLE) return SQL_C_DOUBLE;
  if (IsBinaryType(t)) return SQL_C_BINARY;
  return narrowUtf8 ? SQL_C_CHAR : SQL_C_WCHAR;
}

}  // namespace

DataSourceLibrary LibraryOfDataSource(const AnsiString& dsn) {
  SQLHENV env = Environment();
  for (SQLUSMALLINT dir = SQL_FETCH_FIRST;; dir = SQL_FETCH_NEXT) {
    SQLWCHAR name[SQL_MAX_DSN_LENGTH * 4 + 1];
    SQLWCHAR desc[1024];
    SQLSMALLINT nameLen = 0, descLen = 0;
    if (!Ok(SQLDataSourcesW(env, dir, name, static_cast<SQLSMALLINT>(std::size(name)), &nameLen, desc,
                            static_cast<SQLSMALLINT>(std::size(desc)), &descLen)))
      return DataSourceLibrary::kOdbc;
    if (!SameText(Narrow(name, WideLength(name, std::size(name) - 1)), dsn)) continue;
    // The rest of the list is not read: the next listing starts at its first entry again.
    return LibraryOfDriver(Narrow(desc, WideLength(desc, std::size(desc) - 1)));
  }
}

DataSourceLibrary LibraryOfDriver(const AnsiString& driver) {
  // Each driver's file is read from the list once: data sources are listed often.
  static std::mutex lock;
  static std::vector<std::pair<AnsiString, DataSourceLibrary>> known;
  {
    std::lock_guard<std::mutex> hold(lock);
    for (const auto& [name, library] : known)
      if (SameText(name, driver)) return library;
  }
  SQLHENV env = Environment();
  AnsiString library = driver;
  for (SQLUSMALLINT dir = SQL_FETCH_FIRST;; dir = SQL_FETCH_NEXT) {
    SQLWCHAR desc[1024];
    SQLWCHAR attrs[4096] = {};
    SQLSMALLINT descLen = 0, attrsLen = 0;
    if (!Ok(SQLDriversW(env, dir, desc, static_cast<SQLSMALLINT>(std::size(desc)), &descLen, attrs,
                        static_cast<SQLSMALLINT>(std::size(attrs) - 1), &attrsLen)))
      break;
    if (!SameText(Narrow(desc, WideLength(desc, std::size(desc) - 1)), driver)) continue;
    // "key=value" entries, each ended by a NUL, the list by another.
    for (size_t i = 0; i < std::size(attrs) - 1 && attrs[i];) {
      const size_t n = WideLength(attrs + i, std::size(attrs) - 1 - i);
      const AnsiString entry = Narrow(attrs + i, n);
      for (const char* key : {"Driver=", "Driver64="})
        if (entry.size() > std::strlen(key) && SameText(entry.substr(0, std::strlen(key)), key))
          library = entry.substr(std::strlen(key));
      i += n + 1;
    }
    // The rest of the list is read, so that the next listing starts at its first entry.
  }
  const AnsiString file = LowerCase(library.substr(library.find_last_of('/') + 1));
  DataSourceLibrary kind = DataSourceLibrary::kOdbc;
  if (file.find("psqlodbc") != AnsiString::npos) kind = DataSourceLibrary::kPostgres;
  // MariaDB's Connector/ODBC (libmaodbc.so) and MySQL's (libmyodbc8w.so, libmyodbc5a.so ...).
  if (file.find("maodbc") != AnsiString::npos || file.find("myodbc") != AnsiString::npos ||
      file.find("mariadb") != AnsiString::npos)
    kind = DataSourceLibrary::kMariaDb;
  std::lock_guard<std::mutex> hold(lock);
  known.emplace_back(driver, kind);
  return kind;
}

bool DataSourceEntry(const AnsiString& dsn, const char* key, AnsiString& value) {
  std::vector<char> buf(4096);
  SQLGetPrivateProfileString(dsn.c_str(), key, "\x01", buf.data(), static_cast<int>(buf.size()), "ODBC.INI");
  if (std::string_view(buf.data()) == "\x01") return false;
  value = buf.data();
  qm::rtl::WipeSecret(buf);
  return true;
}

namespace {

// What the driver manager's data-source list is read from: the user's and the system's
// files as unixODBC finds them, each by its path, size, inode and time of change.
std::string ListingStamp() {
  std::string stamp;
  auto add = [&stamp](const std::string& path) {
    struct stat st {};
    stamp += path;
    if (stat(path.c_str(), &st) == 0)
      stamp += ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_ino) + ":" +
               std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    stamp += '\n';
  };
  const char* userIni = std::getenv("ODBCINI");
  const char* home = std::getenv("HOME");
  if (userIni && *userIni) add(userIni);
  if (home && *home) add(std::string(home) + "/.odbc.ini");
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) add(std::string(pw->pw_dir) + "/.odbc.ini");
  const char* sysDir = std::getenv("ODBCSYSINI");
  add(sysDir && *sysDir ? std::string(sysDir) + "/odbc.ini" : std::string("/etc/odbc.ini"));
  return stamp;
}

}  // namespace

// Read again only when a file it comes from has changed: every driver lists the data
// sources, and an alias is looked up often.
std::vector<DataSourceDesc> ListedDataSources() {
  static std::mutex lock;
  static std::string readAt;
  static std::vector<DataSourceDesc> listed;
  const std::string stamp = ListingStamp();
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!readAt.empty() && stamp == readAt) return listed;
  }
  std::vector<DataSourceDesc> out;
  SQLHENV env = Environment();
  for (SQLUSMALLINT first : {SQL_FETCH_FIRST_USER, SQL_FETCH_FIRST_SYSTEM}) {
    SQLUSMALLINT dir = first;
    for (;;) {
      SQLWCHAR name[SQL_MAX_DSN_LENGTH * 4 + 1];
      SQLWCHAR desc[1024];
      SQLSMALLINT nameLen = 0, descLen = 0;
      const SQLRETURN r = SQLDataSourcesW(env, dir, name, static_cast<SQLSMALLINT>(std::size(name)), &nameLen, desc,
                                          static_cast<SQLSMALLINT>(std::size(desc)), &descLen);
      if (!Ok(r)) break;
      out.push_back({Narrow(name, std::min<size_t>(static_cast<size_t>(nameLen), std::size(name) - 1)),
                     Narrow(desc, std::min<size_t>(static_cast<size_t>(descLen), std::size(desc) - 1))});
      dir = SQL_FETCH_NEXT;
    }
  }
  std::lock_guard<std::mutex> hold(lock);
  readAt = stamp;
  listed = out;
  return out;
}

namespace {

// A statement run without values fails with 07002 when the driver reads a "?" in it as a
// parameter marker: the hstore and jsonb operators ?, ?| and ?&. The PostgreSQL driver
// offers no attribute or data-source option to leave them alone (SQL_ATTR_NOSCAN is
// accepted and ignored), so the failure says so before the driver's own records.
void RaiseUnvaluedMarkers(const Statement& st) {
  auto errors = ReadDiagnostics(SQL_HANDLE_STMT, st.h());
  if (errors.empty() || errors.front().SqlState() != "07002") return;
  errors.insert(errors.begin(),
                TDBError("07002", 0,
                         SJ("ODBCドライバーが文の中の「?」をパラメーターの印と読むため、この文はそのままでは送れません"
                            "（PostgreSQLのhstore・jsonbの演算子 ?、?|、?& など）。同じ働きの関数を使ってください："
                            "jsonb の ? は jsonb_exists(a, 'k')、?| は jsonb_exists_any、?& は jsonb_exists_all、"
                            "hstore の ? は exist(a, 'k')、?| は exists_any、?& は exists_all。")));
  throw EDBEngineError(std::move(errors));
}



[[noreturn]] void RaiseCommitRolledBack() {
  throw EDBEngineError({TDBError(
      "40000", 0,
      SJ("トランザクションはそれより前のエラーで中断していたため、サーバーはこの文をROLLBACKとして実行しました"
         "（psqlの表示もROLLBACKです）。トランザクションの変更はすべて取り消され、何もコミットされていません。"))});
}


using qm::rtl::AllAscii;

// How text values are bound: wide (UTF-16), or narrow as UTF-8 where the driver reads
// narrow values so; narrow ASCII text may be read from the caller's values themselves
// (borrowed) when they outlive every use the driver makes of them. Where the driver
// sends data given at execution on as it comes (streamLong), a text longer than
// kLongTextBytes goes so, converted a piece at a time (see PutLongTexts).
struct TextBinding {
  bool narrowUtf8 = false;
  bool borrow = false;
  bool streamLong = false;
};

constexpr size_t kLongTextBytes = size_t{1} << 20;
constexpr size_t kPieceBytes = size_t{1} << 20;  // CP932 bytes converted for one SQLPutData

bool SentAtExecution(const BoundValue& p, const TextBinding& text) {
  return text.streamLong && !p.binary && !p.isNull && (p.source || p.text.size() > kLongTextBytes);
}


// After SQLExecute or SQLExecDirect: while the driver asks for the values bound for
// data at execution (their tokens point to them), each value in pieces, each piece
// converted on its own. The statement's result, or its error left on the statement.
SQLRETURN PutLongTexts(const Statement& st, SQLRETURN r, bool narrowUtf8) {
  if (r != SQL_NEED_DATA) return r;
  std::string utf8;
  std::u16string wide;
  SQLPOINTER token = nullptr;
  try {
    while ((r = SQLParamData(st.h(), &token)) == SQL_NEED_DATA) {
      const BoundValue& value = *static_cast<const BoundValue*>(token);
      const AnsiString& text = value.text;
      if (value.source) value.source->Rewind();
      for (size_t at = 0; value.source || at < text.size();) {
        std::string_view piece;
        if (value.source) {
          piece = value.source->Next();
          if (piece.empty()) break;
        } else {
          const size_t end = PieceEnd(text, at, kPieceBytes);
          piece = std::string_view(text.data() + at, end - at);
          at = end;
        }
        SQLRETURN put;
        if (narrowUtf8) {
          utf8 = qm::rtl::Cp932ToUtf8(piece);
          put = SQLPutData(st.h(), utf8.data(), static_cast<SQLLEN>(utf8.size()));
        } else {
          wide = qm::rtl::Cp932ToUtf16(piece);
          put = SQLPutData(st.h(), W(wide), static_cast<SQLLEN>(wide.size() * sizeof(SQLWCHAR)));
        }
        if (!Ok(put)) {
          auto errors = ReadDiagnostics(SQL_HANDLE_STMT, st.h());
          if (errors.empty()) errors.emplace_back("HY000", 0, "ODBC call failed: SQLPutData");
          throw EDBEngineError(std::move(errors));
        }
      }
    }
  } catch (...) {
    SQLCancel(st.h());  // the statement no longer waits for data
    throw;
  }
  return r;
}

void BindInputs(const Statement& st, const std::vector<BoundValue>& params, ParamBuffers& buf, SQLUSMALLINT first,
                TextBinding text = {}) {
  // The highest number first: some drivers grow their binding arrays one parameter at a time.
  for (size_t i = params.size(); i-- > 0;) {
    BoundValue whole;
    if (params[i].source && !params[i].isNull && !SentAtExecution(params[i], text)) {
      // Read whole here: its copy is bound below, never borrowed.
      whole.isNull = false;
      whole.binary = params[i].binary;
      whole.text = WholeText(*params[i].source);
      text.borrow = false;
    }
    const auto& p = whole.isNull ? params[i] : whole;
    const auto number = static_cast<SQLUSMALLINT>(first + i);
    if (p.binary) {
      // Binary values come in the text form the rows show ("\x" and hex) and go as bytes.
      if (!p.isNull && !ParseBinaryText(p.text, buf.bytes[i]))
        throw EDatabaseError("Parameter " + IntToStr(static_cast<int>(number)) +
                             ": a binary value must be written \\x and hex digits, as it is read");
      if (p.isNull) buf.bytes[i].clear();
      buf.bytes[i].reserve(1);
      buf.ind[i] = p.isNull ? SQL_NULL_DATA : static_cast<SQLLEN>(buf.bytes[i].size());
      st.Check(SQLBindParameter(st.h(), number, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY,
                                std::max<SQLULEN>(buf.bytes[i].size(), 1), 0, buf.bytes[i].data(),
                                static_cast<SQLLEN>(buf.bytes[i].size()), &buf.ind[i]),
               "SQLBindParameter");
      continue;
    }
    if (SentAtExecution(p, text)) {
      buf.ind[i] = SQL_DATA_AT_EXEC;
      st.Check(SQLBindParameter(st.h(), number, SQL_PARAM_INPUT, text.narrowUtf8 ? SQL_C_CHAR : SQL_C_WCHAR,
                                text.narrowUtf8 ? SQL_LONGVARCHAR : SQL_WLONGVARCHAR,
                                std::max<SQLULEN>(p.source ? p.source->Size() : p.text.size(), 1), 0,
                                const_cast<BoundValue*>(&p), 0, &buf.ind[i]),
               "SQLBindParameter");
      continue;
    }
    if (text.narrowUtf8) {
      // One copy at most: none for ASCII the caller keeps, the UTF-8 text otherwise.
      const char* data = "";
      size_t size = 0;
      std::string& own = buf.bytes[i];
      own.clear();
      if (!p.isNull) {
        if (!AllAscii(p.text)) own = qm::rtl::Cp932ToUtf8(p.text);
        else if (!text.borrow) own.assign(p.text);
        const bool borrowed = text.borrow && AllAscii(p.text);
        data = borrowed ? p.text.c_str() : own.c_str();
        size = borrowed ? p.text.size() : own.size();
      }
      buf.ind[i] = p.isNull ? SQL_NULL_DATA : static_cast<SQLLEN>(size);
      st.Check(SQLBindParameter(st.h(), number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, std::max<SQLULEN>(size, 1), 0,
                                const_cast<char*>(data), 0, &buf.ind[i]),
               "SQLBindParameter");
      continue;
    }
    if (!p.isNull) buf.data[i] = Wide(p.text);
    buf.ind[i] = p.isNull ? SQL_NULL_DATA : static_cast<SQLLEN>(buf.data[i].size() * sizeof(SQLWCHAR));
    const SQLULEN size = buf.data[i].empty() ? 1 : buf.data[i].size();
    // An empty text still needs a buffer: a null pointer reads as a missing value.
    if (buf.data[i].empty()) buf.data[i].reserve(1);
    st.Check(SQLBindParameter(st.h(), number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, size, 0, W(buf.data[i]), 0,
                              &buf.ind[i]),
             "SQLBindParameter");
  }
}

}  // namespace

namespace odbc {
bool IsTableColumn(SQLHSTMT st, SQLUSMALLINT col) {
  for (const SQLUSMALLINT field : {SQL_DESC_CATALOG_NAME, SQL_DESC_BASE_TABLE_NAME, SQL_DESC_BASE_COLUMN_NAME}) {
    SQLWCHAR name[4] = {};
    SQLSMALLINT bytes = 0;
    if (!Ok(SQLColAttributeW(st, col, field, name, sizeof name, &bytes, nullptr)) || bytes <= 0) return false;
  }
  return true;
}

OdbcCursor::OdbcCursor(std::unique_ptr<Statement> st, std::unique_ptr<ParamBuffers> params,
                       const CursorTraits& traits, std::unique_ptr<Statement>* spare)
    : st_(std::move(st)), params_(std::move(params)), floats_(traits.floats) {
  SQLSMALLINT cols = 0;
  // The first result that has columns (a procedure may send empty results first).
  for (;;) {
    st_->Check(SQLNumResultCols(st_->h(), &cols), "SQLNumResultCols");
    if (cols > 0) break;
    SQLLEN n = -1;
    if (Ok(SQLRowCount(st_->h(), &n)) && affected_ < 0) affected_ = n;
    const SQLRETURN r = SQLMoreResults(st_->h());
    if (r == SQL_NO_DATA) break;
    st_->Check(r, "SQLMoreResults");
  }
  const bool narrowUtf8 = traits.narrowUtf8;
  std::vector<SQLWCHAR> name(256);
  for (SQLUSMALLINT c = 1; c <= cols; ++c) {
    SQLSMALLINT nameLen = 0, type = 0, decimals = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN r;
    for (;;) {
      std::fill(name.begin(), name.end(), SQLWCHAR{0});
      r = SQLDescribeColW(st_->h(), c, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLen, &type, &size,
                          &decimals, &nullable);
      // Cut short: try once more with room for what the driver said it has.
      if (r != SQL_SUCCESS_WITH_INFO || nameLen < static_cast<SQLSMALLINT>(name.size()) || name.size() > 4096) break;
      name.resize(static_cast<size_t>(nameLen) + 1);
    }
    st_->Check(r, "SQLDescribeCol");
    ColumnDesc d;
    // The name ends at its NUL: drivers differ on whether the length counts characters
    // or bytes (the SQLite driver counts bytes).
    d.name = Narrow(name.data(), WideLength(name.data(), name.size() - 1));
    d.type = FieldTypeOf(type);
    d.size = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    d.decimals = decimals;
    columns_.push_back(std::move(d));
    readTypes_.push_back(ReadTypeOf(type, narrowUtf8));
    single_.push_back(type == SQL_REAL);
    const TFieldType ft = columns_.back().type;
    dateText_.push_back(ft == TFieldType::ftDate || ft == TFieldType::ftTime || ft == TFieldType::ftDateTime);
  }
  if (cols == 0) {
    // Every result has been read (the loop above ends at the last). A new handle costs
    // the driver more than the statement's own work on a short statement.
    if (spare && Ok(SQLFreeStmt(st_->h(), SQL_CLOSE)) && Ok(SQLFreeStmt(st_->h(), SQL_RESET_PARAMS)))
      *spare = std::move(st_);
    st_.reset();
    return;
  }
  if (traits.countsWholeResults) {
    SQLLEN n = -1;
    if (Ok(SQLRowCount(st_->h(), &n)) && n >= 0) resultRows_ = n;
  }
  BindColumns(traits.getDataExtensions, traits.rereadSafe);
}

bool OdbcCursor::FetchRow(RowWriter& row) {
  if (!st_ || ended_) return false;
  if (!bound_.empty()) return FetchBoundRow(row);
  const SQLRETURN r = SQLFetch(st_->h());
  if (r == SQL_NO_DATA) {
    EndOfRows();
    return false;
  }
  st_->Check(r, "SQLFetch");
  for (size_t c = 0; c < columns_.size(); ++c) ReadColumn(c, row);
  return true;
}

void OdbcCursor::RunAgain(std::u16string& sql) {
  if (!st_) throw EDatabaseError("The statement was freed: it cannot run again");
  if (!ended_) SQLFreeStmt(st_->h(), SQL_CLOSE);
  ended_ = true;  // until its rows are there
  st_->Check(SQLExecDirectW(st_->h(), W(sql), static_cast<SQLINTEGER>(sql.size())), "SQLExecDirect");
  SQLSMALLINT cols = 0;
  st_->Check(SQLNumResultCols(st_->h(), &cols), "SQLNumResultCols");
  if (static_cast<size_t>(cols) != columns_.size())
    throw EDatabaseError("The statement returned another result set when it ran again");
  rowsInSet_ = 0;
  nextInSet_ = 0;
  positioned_ = SIZE_MAX;
  ended_ = false;
}

void OdbcCursor::EndOfRows() {
  if (!keep_) {
    st_.reset();
    return;
  }
  SQLFreeStmt(st_->h(), SQL_CLOSE);
  ended_ = true;
}


// Rows are fetched into bound row arrays where the driver allows it; a value that may
// not fit its buffer is read with SQLGetData. Drivers that allow neither get every
// value through SQLGetData.
void OdbcCursor::BindColumns(SQLUINTEGER gd, bool rereadSafe) {
  if (!(gd & SQL_GD_BOUND)) return;
  std::vector<BoundColumn> cols(columns_.size());
  size_t rowBytes = 0;
  bool getData = false;  // some value is read with SQLGetData after the fetch
  for (size_t c = 0; c < columns_.size(); ++c) {
    BoundColumn& b = cols[c];
    b.bound = true;
    b.cType = readTypes_[c];
    b.plain = b.cType == SQL_C_CHAR && !dateText_[c];
    const SQLULEN size = columns_[c].size > 0 ? static_cast<SQLULEN>(columns_[c].size) : 0;
    const bool fits = size > 0 && size <= kMaxFitChars;
    const SQLULEN chars = fits ? size : kLongBufferChars;
    switch (b.cType) {
      case SQL_C_DOUBLE: b.width = sizeof(double); break;
      case SQL_C_BINARY: b.width = static_cast<SQLLEN>(chars); break;
      // Room for the declared size: UTF-8 may need four bytes a character, UTF-16 two
      // units, numbers a sign and a point; and the terminator.
      case SQL_C_CHAR: b.width = static_cast<SQLLEN>(4 * chars + 5); break;
      default: b.width = static_cast<SQLLEN>((2 * chars + 5) * sizeof(SQLWCHAR)); break;
    }
    const bool dateText = dateText_[c];
    if (dateText && b.width < kDateTextBytes) b.width = kDateTextBytes;
    if (!fits && b.cType != SQL_C_DOUBLE && !dateText) {
      getData = true;
      if (!rereadSafe) b.bound = false;
    }
    // Every value's room a multiple of 8 bytes: doubles at their own size, text and
    // binary buffers padded.
    b.width = (b.width + 7) & ~SQLLEN{7};
    if (b.bound) rowBytes += static_cast<size_t>(b.width) + sizeof(SQLLEN);
  }
  bool anyUnbound = false;
  for (const auto& b : cols) anyUnbound = anyUnbound || !b.bound;
  if (anyUnbound && !(gd & SQL_GD_ANY_COLUMN)) return;
  // Drivers that lie about sizes (SQLite keeps longer values) cut values too, which are
  // then read again; SQLGetData on a row of a row array needs SQLSetPos.
  const bool blockGetData = (gd & SQL_GD_BLOCK) && rereadSafe;
  size_t rows = std::clamp<size_t>(kRowArrayBytes / std::max<size_t>(rowBytes, 1), 1, kMaxRowsPerFetch);
  if (!blockGetData && (getData || rereadSafe)) rows = 1;
  if (rows > 1 && !Ok(SQLSetStmtAttr(st_->h(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0))) rows = 1;
  if (rows > 1) {
    SQLULEN granted = 0;
    if (Ok(SQLGetStmtAttr(st_->h(), SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr)) && granted >= 1) rows = granted;
  }
  rowStatus_.assign(rows, SQL_ROW_NOROW);
  if (!Ok(SQLSetStmtAttr(st_->h(), SQL_ATTR_ROWS_FETCHED_PTR, &rowsInSet_, 0)) ||
      !Ok(SQLSetStmtAttr(st_->h(), SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data(), 0))) {
    Unbind();
    return;
  }
  for (size_t c = 0; c < cols.size(); ++c) {
    BoundColumn& b = cols[c];
    if (!b.bound) continue;
    b.data.assign(rows * static_cast<size_t>(b.width), 0);
    b.ind.assign(rows, 0);
    if (!Ok(SQLBindCol(st_->h(), static_cast<SQLUSMALLINT>(c + 1), b.cType, b.data.data(), b.width, b.ind.data()))) {
      Unbind();
      return;
    }
  }
  rowArray_ = rows;
  bound_ = std::move(cols);
}

// Back to reading each value with SQLGetData (a driver refused a binding).
void OdbcCursor::Unbind() {
  SQLFreeStmt(st_->h(), SQL_UNBIND);
  SQLSetStmtAttr(st_->h(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
  SQLSetStmtAttr(st_->h(), SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
  SQLSetStmtAttr(st_->h(), SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
  bound_.clear();
  rowArray_ = 1;
}

// A single-precision column's value is written as the float it is.
void OdbcCursor::AddFloating(size_t col, double d, RowWriter& row) {
  text_.clear();
  qm::db::AppendFloatText(d, single_[col], floats_, text_);
  row.AddText(text_);
}

bool OdbcCursor::FetchBoundRow(RowWriter& row) {
  while (nextInSet_ >= rowsInSet_) {
    rowsInSet_ = 0;
    nextInSet_ = 0;
    positioned_ = SIZE_MAX;
    const SQLRETURN r = SQLFetch(st_->h());
    if (r == SQL_NO_DATA) {
      EndOfRows();
      return false;
    }
    st_->Check(r, "SQLFetch");
    if (rowArray_ == 1 && rowsInSet_ == 0) rowsInSet_ = 1;  // drivers that leave the count alone
  }
  const size_t i = nextInSet_++;
  if (rowStatus_[i] == SQL_ROW_ERROR) Raise(SQL_HANDLE_STMT, st_->h(), "SQLFetch");
  for (size_t c = 0; c < bound_.size(); ++c) {
    const BoundColumn& b = bound_[c];
    if (!b.bound) {
      ReadAgain(i, c, row);
      continue;
    }
    const SQLLEN ind = b.ind[i];
    if (ind == SQL_NULL_DATA) {
      row.AddNull();
      continue;
    }
    const unsigned char* v = b.data.data() + i * static_cast<size_t>(b.width);
    switch (b.cType) {
      case SQL_C_DOUBLE: {
        double d;
        std::memcpy(&d, v, sizeof d);
        AddFloating(c, d, row);
        break;
      }
      case SQL_C_BINARY:
        if (ind == SQL_NO_TOTAL || ind > b.width)
          ReadAgain(i, c, row);
        else
          AddValue(c, std::string_view(reinterpret_cast<const char*>(v), static_cast<size_t>(ind)), row);
        break;
      case SQL_C_CHAR:
        // The buffer keeps a byte for the terminator.
        if (ind == SQL_NO_TOTAL || ind > b.width - 1)
          ReadAgain(i, c, row);
        else if (b.plain)
          row.AddText(std::string_view(reinterpret_cast<const char*>(v), static_cast<size_t>(ind)));
        else
          AddValue(c, std::string_view(reinterpret_cast<const char*>(v), static_cast<size_t>(ind)), row);
        break;
      default:
        // The buffer keeps one unit for the terminator.
        if (ind == SQL_NO_TOTAL || ind > b.width - static_cast<SQLLEN>(sizeof(SQLWCHAR))) {
          ReadAgain(i, c, row);
        } else {
          utf8_.clear();
          qm::rtl::AppendUtf16AsUtf8(reinterpret_cast<const char16_t*>(v), static_cast<size_t>(ind) / sizeof(SQLWCHAR), utf8_);
          AddValue(c, utf8_, row);
        }
        break;
    }
  }
  return true;
}

// A value read as text (binaries as bytes) into the form the rows keep.
void OdbcCursor::AddValue(size_t col, std::string_view v, RowWriter& row) {
  if (readTypes_[col] == SQL_C_BINARY) {
    text_.clear();
    AppendBinaryText(v, text_);
    return row.AddText(text_);
  }
  if (!dateText_[col]) return row.AddText(v);
  const TFieldType t = columns_[col].type;
  text_.clear();
  AppendDateTimeText(v, t, text_);
  row.AddText(text_);
}

// A value longer than its buffer, or not bound: read it whole with SQLGetData on its row.
void OdbcCursor::ReadAgain(size_t rowInSet, size_t col, RowWriter& row) {
  if (rowArray_ > 1 && positioned_ != rowInSet) {
    positioned_ = rowInSet;
    st_->Check(SQLSetPos(st_->h(), static_cast<SQLSETPOSIROW>(rowInSet + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE), "SQLSetPos");
  }
  ReadColumn(col, row);
}

void OdbcCursor::ReadColumn(size_t index, RowWriter& row) {
  const auto col = static_cast<SQLUSMALLINT>(index + 1);
  const SQLSMALLINT cType = readTypes_[index];
  SQLLEN ind = 0;
  if (cType == SQL_C_DOUBLE) {
    double d = 0;
    st_->Check(SQLGetData(st_->h(), col, SQL_C_DOUBLE, &d, sizeof d, &ind), "SQLGetData");
    return ind == SQL_NULL_DATA ? row.AddNull() : AddFloating(index, d, row);
  }
  if (cType == SQL_C_WCHAR) {
    if (wide_.size() < 256) wide_.resize(256);
    size_t have = 0;
    for (;;) {
      const SQLLEN room = static_cast<SQLLEN>((wide_.size() - have) * sizeof(SQLWCHAR));
      const SQLRETURN r = SQLGetData(st_->h(), col, SQL_C_WCHAR, wide_.data() + have, room, &ind);
      if (r == SQL_NO_DATA) break;
      st_->Check(r, "SQLGetData");
      if (ind == SQL_NULL_DATA) return row.AddNull();
      if (r == SQL_SUCCESS) {
        have += static_cast<size_t>(ind) / sizeof(SQLWCHAR);
        break;
      }
      // Truncated: the buffer is full but for its terminator.
      have = wide_.size() - 1;
      const size_t more = (ind == SQL_NO_TOTAL) ? wide_.size() : static_cast<size_t>(ind) / sizeof(SQLWCHAR) + 1;
      wide_.resize(have + more + 1);
    }
    utf8_.clear();
    qm::rtl::AppendUtf16AsUtf8(reinterpret_cast<const char16_t*>(wide_.data()), have, utf8_);
    return AddValue(index, utf8_, row);
  }
  // Narrow text and bytes, in chunks; text chunks end with a terminator byte.
  const size_t terminator = cType == SQL_C_CHAR ? 1 : 0;
  if (bytes_.size() < 1024) bytes_.resize(1024);
  size_t have = 0;
  for (;;) {
    const SQLLEN room = static_cast<SQLLEN>(bytes_.size() - have);
    const SQLRETURN r = SQLGetData(st_->h(), col, cType, bytes_.data() + have, room, &ind);
    if (r == SQL_NO_DATA) break;
    st_->Check(r, "SQLGetData");
    if (ind == SQL_NULL_DATA) return row.AddNull();
    if (r == SQL_SUCCESS) {
      have += static_cast<size_t>(ind);
      break;
    }
    have = bytes_.size() - terminator;
    const size_t more = (ind == SQL_NO_TOTAL) ? bytes_.size() : static_cast<size_t>(ind) + 1;
    bytes_.resize(have + more + 1);
  }
  AddValue(index, std::string_view(bytes_.data(), have), row);
}

}  // namespace odbc

namespace {

// A statement prepared on the server once; each run binds its values anew.
class OdbcPrepared : public DriverStatement {
 public:
  OdbcPrepared(SQLHDBC dbc, const AnsiString& sql, const CursorTraits& traits)
      : st_(dbc), buf_(0), text_{traits.narrowParams, true, traits.streamLongText} {
    std::u16string text = Wide(sql);
    st_.Check(SQLPrepareW(st_.h(), W(text), static_cast<SQLINTEGER>(text.size())), "SQLPrepare");
  }
  int64_t Execute(const std::vector<BoundValue>& params) override {
    if (buf_.data.size() != params.size()) buf_ = ParamBuffers(params.size());
    // The values outlive the run, and the statement is closed before it returns.
    BindInputs(st_, params, buf_, 1, text_);
    const SQLRETURN r = PutLongTexts(st_, SQLExecute(st_.h()), text_.narrowUtf8);
    if (r != SQL_NO_DATA) st_.Check(r, "SQLExecute");
    SQLLEN n = -1;
    if (r == SQL_NO_DATA || !Ok(SQLRowCount(st_.h(), &n))) n = r == SQL_NO_DATA ? 0 : -1;
    SQLFreeStmt(st_.h(), SQL_CLOSE);
    ReleaseLarge();
    return n;
  }

 private:
  // A very long value's copy is not kept for the next run.
  void ReleaseLarge() {
    constexpr size_t kKeep = size_t{1} << 20;
    for (auto& b : buf_.bytes)
      if (b.capacity() > kKeep) std::string().swap(b);
    for (auto& d : buf_.data)
      if (d.capacity() * sizeof(char16_t) > kKeep) std::u16string().swap(d);
  }
  Statement st_;
  ParamBuffers buf_;
  TextBinding text_;
};

class OdbcConnection : public OdbcConnectionBase {
 public:
  OdbcConnection(const AnsiString& dsn, const AnsiString& user, const AnsiString& password) {
    SQLHENV env = Environment();
    Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc_), SQL_HANDLE_ENV, env, "SQLAllocHandle");
    // A server that takes the connection and never answers ends the login in time.
    SQLSetConnectAttrW(dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(LoginTimeout())), SQL_IS_UINTEGER);
    SQLRETURN r;
    {
      std::u16string d = Wide(dsn), u = Wide(user), p;
      qm::rtl::SecretCp932ToUtf16(password, p);
      QM_DRIVER_ALLOCATIONS_NOT_CHECKED();
      // Lengths given: the driver manager's conversion for a narrow driver reads past the
      // end of a terminated text of a few characters.
      auto len = [](const std::u16string& s) { return static_cast<SQLSMALLINT>(s.size()); };
      r = SQLConnectW(dbc_, W(d), len(d), user.empty() ? nullptr : W(u), user.empty() ? 0 : len(u),
                      password.empty() ? nullptr : W(p), password.empty() ? 0 : len(p));
      qm::rtl::WipeSecret(p);
    }
    if (!Ok(r)) {
      auto errors = ReadDiagnostics(SQL_HANDLE_DBC, dbc_);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
      dbc_ = SQL_NULL_HDBC;
      if (errors.empty()) errors.emplace_back("08001", 0, "Cannot connect to " + dsn);
      throw EDBEngineError(std::move(errors));
    }
    if (!Ok(SQLGetInfoW(dbc_, SQL_GETDATA_EXTENSIONS, &traits_.getDataExtensions, sizeof traits_.getDataExtensions,
                        nullptr)))
      traits_.getDataExtensions = 0;
    quote_ = Info(SQL_IDENTIFIER_QUOTE_CHAR);
    escape_ = Info(SQL_SEARCH_PATTERN_ESCAPE);
    const AnsiString dbms = UpperCase(Info(SQL_DBMS_NAME));
    server_ = dbms.find("MARIADB") != AnsiString::npos ? ServerKind::kMariaDb
              : dbms.find("MYSQL") != AnsiString::npos   ? ServerKind::kMySql
                                                         : ServerKind::kOther;
    traits_.rereadSafe = !MySql();
    traits_.countsWholeResults = MySql();
    traits_.narrowUtf8 = LocaleIsUtf8() && NarrowTextIsUtf8();
    traits_.narrowParams = traits_.narrowUtf8 && NarrowParamsAreUtf8();
    sqlite_ = dbms.find("SQLITE") != AnsiString::npos;
    traits_.floats = MySql() ? qm::db::FloatStyle::kMariaDb : qm::db::FloatStyle::kShortest;
  }
  ~OdbcConnection() override {
    spare_.reset();
    if (dbc_) {
      SQLDisconnect(dbc_);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
  }

  // A statement that ends the user's transaction is told by the server's state before
  // it: the COMMIT of a transaction the server holds aborted is its ROLLBACK, and fails
  // so; one that fails and leaves no transaction has rolled it back.
  std::unique_ptr<DriverCursor> Execute(const AnsiString& sql, const std::vector<BoundValue>& params) override {
    const Ending ending = sqlite_ && autoCommit_ ? EndingOf(sql) : Ending::kNone;
    if (ending == Ending::kNone) return Run(sql, params);
    const TransactionState before = ServerState(false);
    if (before == TransactionState::kNone) return Run(sql, params);
    std::unique_ptr<DriverCursor> cursor;
    try {
      cursor = Run(sql, params);
    } catch (const EDBEngineError& e) {
      try {
        if (!e.ConnectionLost() && !IsDead() && ServerState(false) == TransactionState::kNone)
          end_ = TransactionEnd::kRolledBack;
      } catch (const std::exception&) {
        // The statement's own error is the one reported.
      }
      throw;
    }
    if (ending == Ending::kCommit && before == TransactionState::kAborted) {
      end_ = TransactionEnd::kRolledBack;
      RaiseCommitRolledBack();
    }
    end_ = ending == Ending::kCommit ? TransactionEnd::kCommitted : TransactionEnd::kRolledBack;
    return cursor;
  }

  TransactionState StateOfTransaction() override {
    return sqlite_ ? ServerState(false)
           : autoCommit_                    ? TransactionState::kNone
                                            : TransactionState::kOpen;
  }
  TransactionEnd TakeTransactionEnd() override { return std::exchange(end_, TransactionEnd::kNone); }

  // The session's transaction as the server tells it (see OwnReads::State). SQLite has
  // no statement that tells it and its driver does not track it: a BEGIN fails inside a
  // transaction and changes nothing there; outside one it opens an empty transaction,
  // ended at once. The driver's own transaction (autocommit off) is open.
  TransactionState ServerState(bool autocommitOff) {
    if (!sqlite_) return reads_.State(autocommitOff);
    if (!autoCommit_) return TransactionState::kOpen;
    try {
      Run("BEGIN", {});
    } catch (const EDBEngineError& e) {
      if (e.ConnectionLost() || IsDead()) throw;
      return TransactionState::kOpen;
    }
    try {
      Run("COMMIT", {});
    } catch (...) {
      try {
        Run("ROLLBACK", {});
      } catch (const std::exception&) {
        // The commit's own error is the one to report.
      }
      throw;
    }
    return TransactionState::kNone;
  }

  // The statement as given, nothing around it.
  std::unique_ptr<DriverCursor> Run(const AnsiString& sql, const std::vector<BoundValue>& params) {
    std::unique_ptr<Statement> st = spare_ ? std::move(spare_) : std::make_unique<Statement>(dbc_);
    auto buf = std::make_unique<ParamBuffers>(params.size());
    BindInputs(*st, params, *buf, 1, {traits_.narrowParams, false, traits_.streamLongText});
    std::u16string text = Wide(sql);
    const SQLRETURN sent = SQLExecDirectW(st->h(), W(text), static_cast<SQLINTEGER>(text.size()));
    const SQLRETURN r = PutLongTexts(*st, sent, traits_.narrowParams);
    if (r != SQL_NO_DATA && !Ok(r) && params.empty()) RaiseUnvaluedMarkers(*st);
    if (r != SQL_NO_DATA) st->Check(r, "SQLExecDirect");
    // SQL_NO_DATA: a searched statement that touched no row.
    return std::make_unique<OdbcCursor>(std::move(st), std::move(buf), traits_, &spare_);
  }

  bool SetAutoCommit(bool on) override {
    if (!on) {
      SQLUSMALLINT capable = SQL_TC_NONE;
      if (!Ok(SQLGetInfoW(dbc_, SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr)) || capable == SQL_TC_NONE)
        return false;
    }
    const SQLULEN mode = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    Check(SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(mode), SQL_IS_UINTEGER),
          SQL_HANDLE_DBC, dbc_, "SQLSetConnectAttr");
    autoCommit_ = on;
    return true;
  }

  std::unique_ptr<DriverStatement> Prepare(const AnsiString& sql) override {
    return std::make_unique<OdbcPrepared>(dbc_, sql, traits_);
  }

  // Reads as PlanRead says (OdbcOwnReads.cpp).
  std::unique_ptr<DriverCursor> Read(const AnsiString& sql, const std::vector<BoundValue>& params,
                                     const ReadOptions& options) override {
    struct Questions final : ReadQuestions {
      OdbcConnection& c;
      const AnsiString& sql;
      int inTransaction = -1;
      Questions(OdbcConnection& conn, const AnsiString& text) : c(conn), sql(text) {}
      bool InSessionTransaction() override {
        if (inTransaction < 0) inTransaction = c.reads_.InSessionTransaction() ? 1 : 0;
        return inTransaction == 1;
      }
    } ask(*this, sql);
    const ReadStrategy how = PlanRead(server_, options, ask);
    if (how == ReadStrategy::kWhole) return Execute(sql, params);
    return reads_.Read(how, sql, params);
  }

  void EndTransaction(bool commit) override {
    Check(SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK), SQL_HANDLE_DBC, dbc_, "SQLEndTran");
  }

  // The server's word: on MariaDB @@in_transaction, whatever autocommit is.
  bool TransactionOpen() override {
    if (!autoCommit_) return true;
    return sqlite_ ? ServerState(false) != TransactionState::kNone : false;
  }
  bool SessionHoldsTransaction() override {
    if (!autoCommit_) return true;
    return sqlite_ ? ServerState(true) != TransactionState::kNone : false;
  }

  std::vector<AnsiString> TableNames(const AnsiString& pattern, bool systemTables) override {
    Statement st(dbc_);
    std::u16string cat = Wide(MySql() ? CurrentCatalog() : AnsiString());
    std::u16string pat = Wide(pattern);
    std::u16string types = Wide(systemTables ? "TABLE,VIEW,SYSTEM TABLE" : "TABLE,VIEW");
    st.Check(SQLTablesW(st.h(), cat.empty() ? nullptr : W(cat), cat.empty() ? 0 : SQL_NTS, nullptr, 0,
                        pattern.empty() ? nullptr : W(pat), pattern.empty() ? 0 : SQL_NTS, W(types), SQL_NTS),
             "SQLTables");
    std::vector<AnsiString> names;
    for (const auto& row : FetchAll(st, {3})) names.push_back(row[0].text);
    return names;
  }

  ProcedureDesc DescribeProcedure(const AnsiString& name) override {
    ProcedureDesc desc;
    desc.name = name;
    AnsiString schema;
    AnsiString proc = name;
    if (const auto dot = name.rfind('.'); dot != AnsiString::npos) {
      schema = name.substr(0, dot);
      proc = name.substr(dot + 1);
    }
    // Is there such a routine, and what kind?
    bool found = false;
    {
      Statement st(dbc_);
      std::u16string cat = Wide(MySql() ? (schema.empty() ? CurrentCatalog() : schema) : AnsiString());
      std::u16string sch = Wide(MySql() ? AnsiString() : schema);
      std::u16string pat = Wide(EscapePattern(proc));
      st.Check(SQLProceduresW(st.h(), cat.empty() ? nullptr : W(cat), cat.empty() ? 0 : SQL_NTS,
                              sch.empty() ? nullptr : W(sch), sch.empty() ? 0 : SQL_NTS, W(pat), SQL_NTS),
               "SQLProcedures");
      for (const auto& row : FetchAll(st, {3, 8})) {
        if (!SameText(row[0].text, proc)) continue;
        found = true;
        if (row[1].text == "2") desc.isFunction = true;
      }
    }
    if (!found) throw EDBEngineError({TDBError("42883", 0, "Stored procedure not found: " + name)});
    {
      Statement st(dbc_);
      std::u16string cat = Wide(MySql() ? (schema.empty() ? CurrentCatalog() : schema) : AnsiString());
      std::u16string sch = Wide(MySql() ? AnsiString() : schema);
      std::u16string pat = Wide(EscapePattern(proc));
      st.Check(SQLProcedureColumnsW(st.h(), cat.empty() ? nullptr : W(cat), cat.empty() ? 0 : SQL_NTS,
                                    sch.empty() ? nullptr : W(sch), sch.empty() ? 0 : SQL_NTS, W(pat), SQL_NTS,
                                    nullptr, 0),
               "SQLProcedureColumns");
      for (const auto& row : FetchAll(st, {3, 4, 5, 6})) {
        if (!SameText(row[0].text, proc)) continue;
        const int kind = StrToIntDef(row[2].text, 0);
        if (kind == SQL_RETURN_VALUE) {
          desc.isFunction = true;
          continue;
        }
        if (kind == SQL_RESULT_COL) continue;
        ProcParamDesc p;
        p.name = row[1].text;
        p.direction = kind == SQL_PARAM_OUTPUT         ? TParamType::ptOutput
                      : kind == SQL_PARAM_INPUT_OUTPUT ? TParamType::ptInputOutput
                                                       : TParamType::ptInput;
        p.type = FieldTypeOf(static_cast<SQLSMALLINT>(StrToIntDef(row[3].text, SQL_VARCHAR)));
        desc.params.push_back(std::move(p));
      }
    }
    return desc;
  }

  BoundValue CallProcedure(const ProcedureDesc& desc, std::vector<BoundValue>& values) override {
    // MariaDB functions are read with SELECT (it has no "{? = call}").
    if (desc.isFunction && MySql()) {
      AnsiString sql = "SELECT " + desc.name + "(";
      for (size_t i = 0; i < desc.params.size(); ++i) sql += i ? ", ?" : "?";
      sql += ")";
      auto cur = Execute(sql, values);
      Collect row;
      if (cur->FetchRow(row) && !row.values.empty()) return row.values[0];
      return {};
    }
    AnsiString sql = desc.isFunction ? "{? = call " : "{call ";
    sql += desc.name + "(";
    for (size_t i = 0; i < desc.params.size(); ++i) sql += i ? ", ?" : "?";
    sql += ")}";

    Statement st(dbc_);
    constexpr size_t kOut = 4000;
    const size_t n = desc.params.size() + (desc.isFunction ? 1 : 0);
    std::vector<std::vector<SQLWCHAR>> bufs(n);
    std::vector<SQLLEN> ind(n, SQL_NULL_DATA);
    size_t slot = 0;
    SQLUSMALLINT pos = 1;
    if (desc.isFunction) {
      bufs[0].assign(kOut, 0);
      st.Check(SQLBindParameter(st.h(), pos++, SQL_PARAM_OUTPUT, SQL_C_WCHAR, SQL_WVARCHAR, kOut - 1, 0, bufs[0].data(),
                                static_cast<SQLLEN>(kOut * sizeof(SQLWCHAR)), &ind[0]),
               "SQLBindParameter");
      slot = 1;
    }
    for (size_t i = 0; i < desc.params.size(); ++i, ++slot) {
      const auto dir = desc.params[i].direction;
      const std::u16string w = values[i].isNull ? std::u16string() : Wide(values[i].text);
      const bool out = dir != TParamType::ptInput;
      bufs[slot].assign(std::max(out ? kOut : size_t{1}, w.size() + 1), 0);
      std::copy(w.begin(), w.end(), bufs[slot].begin());
      ind[slot] = values[i].isNull && dir != TParamType::ptOutput ? SQL_NULL_DATA
                                                                 : static_cast<SQLLEN>(w.size() * sizeof(SQLWCHAR));
      const SQLSMALLINT io = dir == TParamType::ptOutput       ? SQL_PARAM_OUTPUT
                             : dir == TParamType::ptInputOutput ? SQL_PARAM_INPUT_OUTPUT
                                                                : SQL_PARAM_INPUT;
      st.Check(SQLBindParameter(st.h(), pos++, io, SQL_C_WCHAR, SQL_WVARCHAR, bufs[slot].size() - 1, 0,
                                bufs[slot].data(), static_cast<SQLLEN>(bufs[slot].size() * sizeof(SQLWCHAR)),
                                &ind[slot]),
               "SQLBindParameter");
    }
    std::u16string text = Wide(sql);
    const SQLRETURN r = SQLExecDirectW(st.h(), W(text), SQL_NTS);
    if (r != SQL_NO_DATA) st.Check(r, "SQLExecDirect");
    // Result sets before the output parameters are passed over.
    for (;;) {
      SQLSMALLINT cols = 0;
      if (Ok(SQLNumResultCols(st.h(), &cols)) && cols > 0) SQLCloseCursor(st.h());
      const SQLRETURN m = SQLMoreResults(st.h());
      if (m == SQL_NO_DATA || !Ok(m)) {
        if (m != SQL_NO_DATA) st.Check(m, "SQLMoreResults");
        break;
      }
    }
    auto valueOf = [&](size_t s) -> BoundValue {
      if (ind[s] == SQL_NULL_DATA) return {};
      size_t len = ind[s] == SQL_NO_TOTAL ? 0 : static_cast<size_t>(ind[s]) / sizeof(SQLWCHAR);
      len = std::min(len, bufs[s].size() - 1);
      return {false, Narrow(bufs[s].data(), len)};
    };
    BoundValue result;
    slot = 0;
    if (desc.isFunction) result = valueOf(slot++);
    for (size_t i = 0; i < desc.params.size(); ++i, ++slot)
      if (desc.params[i].direction != TParamType::ptInput) values[i] = valueOf(slot);
    return result;
  }

  AnsiString IdentifierQuote() override { return quote_; }

  bool TakesTextInPieces() override { return traits_.streamLongText; }

  void Cancel() override { CancelStatements(dbc_); }

  bool IsDead() override {
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (!Ok(SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))) return false;
    return dead == SQL_CD_TRUE;
  }

 private:
  struct Collect : RowWriter {
    std::vector<BoundValue> values;
    void AddNull() override { values.push_back({}); }
    void AddText(std::string_view t) override { values.push_back({false, qm::rtl::Utf8ToCp932(t)}); }
  };
  // Reads one row of an executed statement as text.
  struct OdbcCursorReader {
    const Statement& st;
    explicit OdbcCursorReader(const Statement& s) : st(s) {}
    bool Fetch(Collect& out, SQLSMALLINT cols) {
      const SQLRETURN r = SQLFetch(st.h());
      if (r == SQL_NO_DATA) return false;
      st.Check(r, "SQLFetch");
      for (SQLUSMALLINT c = 1; c <= cols; ++c) out.values.push_back(ReadText(st, c));
      return true;
    }
  };
  static BoundValue ReadText(const Statement& st, SQLUSMALLINT col) {
    std::vector<SQLWCHAR> buf(256);
    size_t have = 0;
    SQLLEN ind = 0;
    for (;;) {
      const SQLRETURN r = SQLGetData(st.h(), col, SQL_C_WCHAR, buf.data() + have,
                                     static_cast<SQLLEN>((buf.size() - have) * sizeof(SQLWCHAR)), &ind);
      if (r == SQL_NO_DATA) break;
      st.Check(r, "SQLGetData");
      if (ind == SQL_NULL_DATA) return {};
      if (r == SQL_SUCCESS) {
        have += static_cast<size_t>(ind) / sizeof(SQLWCHAR);
        break;
      }
      have = buf.size() - 1;
      buf.resize(buf.size() * 2);
    }
    return {false, Narrow(buf.data(), have)};
  }
  // The given columns (1-based) of every row.
  static std::vector<std::vector<BoundValue>> FetchAll(const Statement& st, const std::vector<SQLUSMALLINT>& cols) {
    std::vector<std::vector<BoundValue>> rows;
    for (;;) {
      const SQLRETURN r = SQLFetch(st.h());
      if (r == SQL_NO_DATA) break;
      st.Check(r, "SQLFetch");
      std::vector<BoundValue> row;
      for (SQLUSMALLINT c : cols) row.push_back(ReadText(st, c));
      rows.push_back(std::move(row));
    }
    return rows;
  }
  AnsiString Info(SQLUSMALLINT what) {
    SQLWCHAR buf[256] = {};
    SQLSMALLINT len = 0;
    if (!Ok(SQLGetInfoW(dbc_, what, buf, sizeof buf, &len))) return {};
    return Narrow(buf, std::min<size_t>(static_cast<size_t>(len < 0 ? 0 : len) / sizeof(SQLWCHAR), 255));
  }
  AnsiString CurrentCatalog() {
    SQLWCHAR buf[256] = {};
    SQLINTEGER len = 0;
    if (!Ok(SQLGetConnectAttrW(dbc_, SQL_ATTR_CURRENT_CATALOG, buf, sizeof buf, &len))) return {};
    return Narrow(buf, std::min<size_t>(static_cast<size_t>(len < 0 ? 0 : len) / sizeof(SQLWCHAR), 255));
  }
  AnsiString EscapePattern(const AnsiString& s) const {
    if (escape_.empty()) return s;
    AnsiString out;
    for (size_t i = 0; i < s.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (qm::rtl::IsLeadByte(c) && i + 1 < s.size()) {
        out.append(s, i, 2);
        ++i;
        continue;
      }
      if (c == '_' || c == '%' || s.compare(i, escape_.size(), escape_) == 0) out += escape_;
      out.push_back(s[i]);
    }
    return out;
  }

  // Asks the server for a bound "表" and reads it back as narrow text: UTF-8 then, or
  // the driver converts to something else and text is read wide.
  bool NarrowTextIsUtf8() {
    try {
      Statement st(dbc_);
      std::u16string value = u"\u8868";
      SQLLEN valueLen = static_cast<SQLLEN>(value.size() * sizeof(SQLWCHAR));
      if (!Ok(SQLBindParameter(st.h(), 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, value.size(), 0, W(value), 0,
                               &valueLen)))
        return false;
      std::u16string sql = u"SELECT ?";
      if (!Ok(SQLExecDirectW(st.h(), W(sql), SQL_NTS)) || !Ok(SQLFetch(st.h()))) return false;
      char got[16] = {};
      SQLLEN ind = 0;
      if (!Ok(SQLGetData(st.h(), 1, SQL_C_CHAR, got, sizeof got, &ind))) return false;
      return ind == 3 && std::memcmp(got, "\xE8\xA1\xA8", 3) == 0;
    } catch (const EDBEngineError&) {
      return false;
    }
  }

  // Whether the driver reads a narrow value as UTF-8: a narrow "表" comes back as U+8868.
  bool NarrowParamsAreUtf8() {
    try {
      Statement st(dbc_);
      char value[] = "\xE8\xA1\xA8";
      SQLLEN valueLen = 3;
      if (!Ok(SQLBindParameter(st.h(), 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 3, 0, value, 0, &valueLen)))
        return false;
      std::u16string sql = u"SELECT ?";
      if (!Ok(SQLExecDirectW(st.h(), W(sql), SQL_NTS)) || !Ok(SQLFetch(st.h()))) return false;
      SQLWCHAR got[8] = {};
      SQLLEN ind = 0;
      if (!Ok(SQLGetData(st.h(), 1, SQL_C_WCHAR, got, sizeof got, &ind))) return false;
      return ind == static_cast<SQLLEN>(sizeof(SQLWCHAR)) && got[0] == 0x8868;
    } catch (const EDBEngineError&) {
      return false;
    }
  }

  OwnReads reads_{*this};
  // A handle of a statement that sent no result set, for Run's next statement.
  std::unique_ptr<Statement> spare_;
  TransactionEnd end_ = TransactionEnd::kNone;  // TakeTransactionEnd
  bool sqlite_ = false;  // SQLite: its transaction is told by ServerState
  AnsiString quote_;
  AnsiString escape_;
};

class OdbcDriver : public Driver {
 public:
  explicit OdbcDriver(std::vector<DataSourceLibrary> servedElsewhere) : elsewhere_(std::move(servedElsewhere)) {}

  // Every listed data source but those another driver serves.
  std::vector<DataSourceDesc> DataSources() override {
    std::vector<DataSourceDesc> out = ListedDataSources();
    if (elsewhere_.empty()) return out;
    std::erase_if(out, [this](const DataSourceDesc& d) {
      return std::find(elsewhere_.begin(), elsewhere_.end(), LibraryOfDriver(d.driverName)) != elsewhere_.end();
    });
    return out;
  }

  std::unique_ptr<DriverConnection> Connect(const AnsiString& dataSource, const AnsiString& user,
                                            const AnsiString& password) override {
    return std::make_unique<OdbcConnection>(dataSource, user, password);
  }

 private:
  std::vector<DataSourceLibrary> elsewhere_;
};

}  // namespace

std::shared_ptr<Driver> MakeOdbcDriver(std::vector<DataSourceLibrary> servedElsewhere) {
  return std::make_shared<OdbcDriver>(std::move(servedElsewhere));
}

}  // namespace qm::db
