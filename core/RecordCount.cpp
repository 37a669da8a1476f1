/*
 * Counts rows on one dataset in three ways: a COUNT(*) query, the dataset's own record count, or a
 * loop over the fetched records. CountRecords switches the dataset to read-only runs, hands it to
 * a Counter and turns the database errors into a result. Counter::Run picks the route by database
 * kind, and its helpers share the dataset, so opening one query closes the one before. A count of
 * -1 or an engine error leads to a fallback, but a run refused as a write skips the fallbacks and
 * becomes asRead.
 */
#include "core/RecordCount.h"

#include "core/CatalogQueries.h"
#include "core/StatementRunner.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"

namespace qm::core {

namespace {

// The step codes of one window, for the other kinds and for MySQL; nullptr where the
// window has no such step.
struct Codes {
  // The two tables below fill these members by position, so a member added or moved here needs the
  // same change in both.
  const char *start, *statement, *table, *database, *set, *open, *read, *retry, *retryRows, *retryTake;
  const char *myStart, *myStatement, *myRows, *myTake, *show, *myTable, *myDatabase, *mySet, *myOpen, *myRead,
      *myRetry, *myRetryRows, *myRetryTake, *myLast;
};

constexpr Codes kWindow = {"PDS_120002", "PDS_120003", "PDS_120004", "PDS_120005", "PDS_120006", "PDS_120007",
                           "PDS_120008", "PDS_120009", "PDS_120010", "PDS_120011", "PDS_120012", "PDS_120013",
                           "PDS_120014", "PDS_120015", nullptr,      "PDS_120016", "PDS_120017", "PDS_120018",
                           "PDS_120019", "PDS_120020", nullptr,      nullptr,      nullptr,      nullptr};
constexpr Codes kJob = {"CDS_120022", "CDS_120023", "CDS_120024", nullptr,      "CDS_120026", "CDS_120027",
                        "CDS_120028", "CDS_120029", "CDS_120030", "CDS_120031", "CDS_120032", "CDS_120033",
                        "CDS_120034", "CDS_120035", "CDS_120026", "CDS_120036", nullptr,      "CDS_120038",
                        "CDS_120039", "CDS_120040", "CDS_120041", "CDS_120042", "CDS_120043", "CDS_120044"};

class Counter {
 public:
  // Any mode other than 'C' takes the window's codes. Request and rules are held by reference, so
  // both must outlive the counter.
  Counter(TQuery& q, const RecordCountRequest& r, const RecordCountRules& rules)
      : q_(q), r_(r), rules_(rules), c_(rules.mode == 'C' ? kJob : kWindow) {}

  int64_t Run() {
    if (!CountsAsMySql(r_.driverName)) {
      Step(c_.start);
      std::vector<AnsiString> sql;
      if (r_.statement) {
        Step(c_.statement);
        sql = BuildCountOfStatement(r_.lines);
      } else {
        Step(c_.table);
        sql = BuildCountOfTable(r_.quotedTable());
      }
      try {
        return OfCountQuery(sql, c_.database, c_.set, c_.open, c_.read);
      } catch (const EDBEngineError& e) {
        // The refusal is tested first, so the retry rule is not asked about it. An unset rule
        // rethrows too, as calling an empty std::function would throw an error of its own.
        if (e.RefusedAsWrite() || !rules_.retry || !rules_.retry(false)) throw;
        Step(c_.retry);
        return RecordsOrRows(c_.retryRows, c_.retryTake);
      }
    }
    Step(c_.myStart);
    if (r_.statement) {
      Step(c_.myStatement);
      return RecordsOrRows(c_.myRows, c_.myTake);
    }
    if (r_.show && c_.show) {
      Step(c_.show);
      return ByFetching();
    }
    Step(c_.myTable);
    try {
      return OfCountQuery(BuildCountOfTable(r_.quotedTable()), c_.myDatabase, c_.mySet, c_.myOpen, c_.myRead);
    } catch (const EDBEngineError& e) {
      if (e.RefusedAsWrite() || !rules_.retry || !rules_.retry(true)) throw;
      Step(c_.myRetry);
      try {
        return RecordsOrRows(c_.myRetryRows, c_.myRetryTake);
      } catch (const EDBEngineError& e2) {
        if (e2.RefusedAsWrite()) throw;
        Step(c_.myLast);
        return ByFetching();
      }
    }
  }

 private:
  void Step(const char* code) {
    if (code && r_.step) r_.step(code);
  }
  void Open(const std::vector<AnsiString>& sql) {
    q_.Close();
    if (r_.prepare) r_.prepare(q_);
    q_.SQL.Clear();
    for (const AnsiString& l : sql) q_.SQL.Add(l);
    if (r_.built) r_.built(q_);
    q_.Open();
  }
  // Each code is reported before the work it stands for, so after an error the last code reported
  // marks the step that failed.
  int64_t OfCountQuery(const std::vector<AnsiString>& sql, const char* database, const char* set, const char* open,
                       const char* read) {
    Step(database);
    q_.Close();
    if (r_.prepare) r_.prepare(q_);
    Step(set);
    q_.SQL.Clear();
    for (const AnsiString& l : sql) q_.SQL.Add(l);
    if (r_.built) r_.built(q_);
    Step(open);
    q_.Open();
    Step(read);
    // A count beyond 2^31 is no conversion error.
    return q_.Fields[0].AsLargeInt();
  }
  // The statement itself in blanks; none for a table in the window's count,
  // which then fails as the dataset is not open.
  std::vector<AnsiString> Statement() const {
    std::vector<AnsiString> sql;
    if (!r_.statement && !r_.show && !rules_.quietFallbacks) return sql;
    return StatementInBlanks(r_.lines);
  }
  // A refused read-only run ends the count whatever the rules say: the statement is
  // counted no other way.
  static void PassRefusal(const std::exception& e) {
    // The callers catch every std::exception, and a job turns those into -1. Without this throw a
    // refusal would be lost there, and RecordsOrRows would go on to open the statement again.
    if (const auto* engine = dynamic_cast<const EDBEngineError*>(&e); engine && engine->RefusedAsWrite()) throw *engine;
  }
  int64_t ByRecordCount() {
    try {
      const std::vector<AnsiString> sql = Statement();
      if (!sql.empty()) Open(sql);
      return RowsAsRead(q_);
    } catch (const std::exception& e) {
      PassRefusal(e);
      if (!rules_.quietFallbacks) throw;
      return -1;
    }
  }
  // Opens the statement afresh, even where ByRecordCount has just opened it. An empty result is at
  // its end after First and gives 0; a quiet failure gives -1, which CountRecords returns with
  // failed and asRead both false.
  int64_t ByFetching() {
    try {
      Open(Statement());
      int64_t n = 0;
      for (q_.First(); !q_.Eof(); q_.Next()) ++n;
      return n;
    } catch (const std::exception& e) {
      PassRefusal(e);
      if (!rules_.quietFallbacks) throw;
      return -1;
    }
  }
  int64_t RecordsOrRows(const char* rowsCode, const char* takeCode) {
    const int64_t n = ByRecordCount();
    // Only -1 leads to fetching. A count of 0 is an answer and is taken, so an empty result is not
    // opened a second time.
    if (n == -1) {
      Step(rowsCode);
      return ByFetching();
    }
    Step(takeCode);
    return n;
  }

  TQuery& q_;
  const RecordCountRequest& r_;
  const RecordCountRules& rules_;
  const Codes& c_;
};

}  // namespace

bool CountsAsMySql(const AnsiString& driverName) { return DatabaseKind(driverName) == DbKind::kMySql; }

bool CountsByItsOwnRun(const AnsiString& driverName) {
  const DbKind kind = DatabaseKind(driverName);
  return kind == DbKind::kPostgres || kind == DbKind::kMySql;
}

int64_t RowsAsRead(TDBDataSet& ds) {
  const int64_t known = ds.KnownRecordCount();
  // 0 is a known count and is returned at once; a negative one means that the driver does not
  // know.
  return known >= 0 ? known : ds.RecordCount();
}

RecordCountResult CountRecords(TQuery& q, const RecordCountRequest& request, const RecordCountRules& rules) {
  RecordCountResult result;
  if ((request.statement || request.show) && CountsByItsOwnRun(request.driverName)) {
    q.Close();
    result.asRead = true;
    return result;
  }
  // Copies the reading options before they are changed below, and puts them back on every way out,
  // a rethrown error included. The dataset is closed first, so the caller's options return to a
  // closed dataset.
  struct CloseAtEnd {
    TQuery& q;
    qm::db::ReadOptions reading;
    ~CloseAtEnd() {
      q.Close();
      q.Reading = reading;
    }
  } closeAtEnd{q, q.Reading};
  q.Close();
  q.Reading = {};
  q.Reading.readOnly = true;
  try {
    result.count = Counter(q, request, rules).Run();
  } catch (const EDBEngineError& e) {
    // A refusal is no failure: count keeps its initial -1, failed stays false and engineFailure is
    // not told.
    if (e.RefusedAsWrite()) {
      result.asRead = true;
      return result;
    }
    if (rules.engineFailure) rules.engineFailure(e);
    result = {-1, true};
  } catch (const EDatabaseError&) {
    // A job's COUNT(*) fails only on the engine's errors; others are its caller's.
    if (rules.quietFallbacks) throw;
    // Reached under the window's rules, for example when a table's fallback finds the dataset not
    // open. The result says failed, but engineFailure is not called, as it takes engine errors
    // only.
    result = {-1, true};
  }
  return result;
}

}  // namespace qm::core
