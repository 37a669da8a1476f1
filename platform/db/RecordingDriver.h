#pragma once
// A test double of the driver for database kinds that cannot run here (Oracle): it lists
// the aliases it is given, records the exact text of every statement it receives and
// answers each with scripted rows or errors.
//
//   auto fake = std::make_shared<qm::db::RecordingDriver>();
//   fake->AddDataSource(SJ("QmOracle"), "ORACLE");
//   fake->When("FROM ALL_OBJECTS", qm::db::RecordingDriver::Rows({"OBJECT_NAME"}, {{"EMP"}, {"DEPT"}}));
//   qm::db::ScopedDriver use(fake);
#include <map>
#include <memory>
#include <vector>

#include "platform/db/Driver.h"

namespace qm::db {

class RecordingDriver : public Driver, public std::enable_shared_from_this<RecordingDriver> {
 public:
  struct Answer {
    std::vector<ColumnDesc> columns;            // empty: no result set
    std::vector<std::vector<BoundValue>> rows;
    std::vector<TDBError> errors;               // non-empty: raise EDBEngineError
    int64_t rowsAffected = -1;
  };
  struct Call {
    AnsiString dataSource;
    AnsiString sql;                   // exactly as received
    std::vector<BoundValue> params;
  };

  // Text columns named as given, rows of text values (a nullptr-free helper: use Null()).
  static Answer Rows(const std::vector<AnsiString>& columns, const std::vector<std::vector<AnsiString>>& rows);
  static Answer Error(const std::string& sqlState, int32_t native, const AnsiString& message);
  static Answer Done(int64_t rowsAffected = 0);

  void AddDataSource(const AnsiString& alias, const AnsiString& driverName);
  // Answers statements that contain `fragment` (empty: every statement); later rules are
  // tried first. A statement no rule matches gets an empty result with no columns.
  void When(const AnsiString& fragment, Answer answer);
  // Answers the next statement, before any rule; queued answers are used in order.
  void Queue(Answer answer);
  void SetTables(std::vector<AnsiString> names) { tables_ = std::move(names); }
  void SetProcedure(ProcedureDesc desc);
  void SetIdentifierQuote(AnsiString q) { quote_ = std::move(q); }
  // Refuses the next connection with the answer's errors.
  void FailNextConnect(Answer answer) { connectFailure_ = std::move(answer); }
  // The connection that runs the next statement containing `fragment` is lost once it has
  // answered it: it reports itself dead, and a statement sent on it fails (08S01) without
  // being recorded. A new connection works.
  void LoseConnectionAfter(const AnsiString& fragment) { loseAfter_ = fragment; }

  const std::vector<Call>& Calls() const { return calls_; }
  std::vector<AnsiString> Statements() const;
  void ClearCalls() { calls_.clear(); }
  int Connects() const { return connects_; }
  // Users and passwords given to Connect, in order.
  const std::vector<std::pair<AnsiString, AnsiString>>& Logins() const { return logins_; }

  std::vector<DataSourceDesc> DataSources() override { return sources_; }
  std::unique_ptr<DriverConnection> Connect(const AnsiString& dataSource, const AnsiString& user,
                                            const AnsiString& password) override;

 private:
  friend class RecordingConnection;
  Answer AnswerFor(const AnsiString& dataSource, const AnsiString& sql, const std::vector<BoundValue>& params);

  std::vector<DataSourceDesc> sources_;
  std::vector<std::pair<AnsiString, Answer>> rules_;
  std::vector<Answer> queue_;
  std::vector<AnsiString> tables_;
  std::map<AnsiString, ProcedureDesc> procedures_;  // by upper-cased name
  AnsiString quote_ = "\"";
  Answer connectFailure_;
  AnsiString loseAfter_;
  std::vector<Call> calls_;
  std::vector<std::pair<AnsiString, AnsiString>> logins_;
  int connects_ = 0;
};

// Adds a driver for the life of the object.
class ScopedDriver {
 public:
  explicit ScopedDriver(std::shared_ptr<Driver> d) : driver_(std::move(d)) { AddDriver(driver_); }
  ~ScopedDriver() { RemoveDriver(driver_.get()); }
  ScopedDriver(const ScopedDriver&) = delete;
  ScopedDriver& operator=(const ScopedDriver&) = delete;

 private:
  std::shared_ptr<Driver> driver_;
};

}  // namespace qm::db
