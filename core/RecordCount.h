#pragma once
// The record count of a statement or of a table, for the main window (CountRows) and for
// a scheduled job (CountJobRecords): SELECT COUNT(*) over the statement or the table, the
// record count of the statement opened, or its records fetched to the end, chosen by the
// database kind (MySQL and MariaDB alike). A statement on PostgreSQL or MySQL is not
// counted here at all: its caller counts the rows of the statement's own run. The two
// windows differ in the dataset and the database it runs on, their step codes, when a
// refused COUNT(*) is tried another way and what a failure leaves behind.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/AnsiString.h"

class TDBDataSet;
class TQuery;
class EDBEngineError;

namespace qm::core {

struct RecordCountRules {
  // 'P': the main window's steps ("PDS_1200…"); 'C': a job's ("CDS_1200…").
  char mode = 'P';
  // After the engine refused the COUNT(*) (mysql: of a MySQL table), whether the records
  // are counted by opening the statement. Unset: never.
  std::function<bool(bool mysql)> retry;
  // The job's rules: a failing record count or fetch counts -1 (else its error ends the
  // count), a MySQL SHOW statement is counted by fetching, a refused MySQL fallback by
  // fetching once more.
  bool quietFallbacks = false;
  // Told of the engine error that ended the count (the main window shows it).
  std::function<void(const EDBEngineError&)> engineFailure;
};

struct RecordCountRequest {
  std::vector<AnsiString> lines;  // the statement, or in line 0 a table's name
  bool statement = false;         // the lines are a statement
  bool show = false;              // a SHOW statement (not a statement above)
  // The table's name as SQL (a table only), asked for when the count query is built.
  std::function<AnsiString()> quotedTable;
  AnsiString driverName;          // decides the kind
  // Called before each open of the dataset (the main window sets its database there),
  // and once its statement lines are set (the main window keeps them in QueryLines).
  std::function<void(TQuery&)> prepare;
  std::function<void(const TQuery&)> built;
  // Each step's code as it is reached.
  std::function<void(const char* code)> step;
};

struct RecordCountResult {
  int64_t count = -1;
  bool failed = false;  // an error ended the count (count -1)
  // Nothing was counted (count -1, not failed): the caller counts the rows as the
  // statement's own run reads them. So for a statement where CountsByItsOwnRun, and where
  // the count's read-only run was refused: the statement would write, or a transaction is
  // open that a read-only run cannot join.
  bool asRead = false;
};

// MySQL by the kind the driver name gives (a MariaDB driver counts as MySQL).
bool CountsAsMySql(const AnsiString& driverName);

// PostgreSQL and MySQL (MariaDB): their drivers read a result whole as the statement runs
// and know its rows, so a statement's count is its own run's (RowsAsRead), never a count
// that runs it once more.
bool CountsByItsOwnRun(const AnsiString& driverName);

// A count as the spreadsheet outputs carry it: one beyond what an int holds is far more
// than a sheet takes, and stays so.
inline int CountForSheet(int64_t n) { return n > INT32_MAX ? INT32_MAX : static_cast<int>(n); }

// The rows of the open result ds: the driver's own count where it read the result whole,
// else every row fetched (and then held).
int64_t RowsAsRead(TDBDataSet& ds);

// Counts on q, which is closed at the start and at the end. A statement (or SHOW) where
// CountsByItsOwnRun runs nothing: the result says asRead. Every other statement of the
// count runs as a read-only run of the program's own (see qm::db::ReadOptions): on
// PostgreSQL and MySQL a table's count cannot write, and one refused is counted no other
// way. Drivers without read-only runs (Oracle, the generic ones) run the count as any
// statement, so COUNT(*) over a statement there runs that statement once more, with what
// it writes. Exceptions other than the database layer's pass to the caller.
RecordCountResult CountRecords(TQuery& q, const RecordCountRequest& request, const RecordCountRules& rules);

}  // namespace qm::core
