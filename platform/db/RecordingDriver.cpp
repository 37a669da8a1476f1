/*
 * Plays a database from a script. Connect hands out connections that share the driver's state, and
 * statements and procedure calls on them go through AnswerFor, which records the call and picks
 * the answer. An answer with errors is thrown as EDBEngineError, while one with rows is replayed
 * through a cursor. Scripts therefore have to be in place before the statement they are meant for
 * is run.
 */
#include "platform/db/RecordingDriver.h"

#include "platform/rtl/SysUtils.h"

namespace qm::db {

namespace {

// Owns its copy of the answer, so later changes to the script do not affect a cursor already
// handed out.
class RecordingCursor : public DriverCursor {
 public:
  explicit RecordingCursor(RecordingDriver::Answer a) : a_(std::move(a)) {}
  const std::vector<ColumnDesc>& Columns() const override { return a_.columns; }
  bool FetchRow(RowWriter& row) override {
    if (next_ >= a_.rows.size()) return false;
    const auto& r = a_.rows[next_++];
    for (size_t c = 0; c < a_.columns.size(); ++c) {
      // A scripted row shorter than the column list is filled up with NULLs; values beyond the
      // columns are ignored.
      if (c >= r.size() || r[c].isNull)
        row.AddNull();
      else
        row.AddText(qm::rtl::Cp932ToUtf8(r[c].text));  // rows hold the server's text
    }
    return true;
  }
  int64_t RowsAffected() const override { return a_.rowsAffected; }

 private:
  RecordingDriver::Answer a_;
  size_t next_ = 0;
};

}  // namespace

// Holds the driver by shared_ptr, so the script and the record live at least as long as the
// connection.
class RecordingConnection : public DriverConnection {
 public:
  RecordingConnection(std::shared_ptr<RecordingDriver> d, AnsiString dsn) : d_(std::move(d)), dsn_(std::move(dsn)) {}

  std::unique_ptr<DriverCursor> Execute(const AnsiString& sql, const std::vector<BoundValue>& params) override {
    // Checked before AnswerFor, so a statement on a lost connection is not recorded and uses up no
    // queued answer.
    if (dead_) throw EDBEngineError({TDBError("08S01", 0, "Communication link failure")});
    auto a = d_->AnswerFor(dsn_, sql, params);
    if (!d_->loseAfter_.empty() && sql.find(d_->loseAfter_) != AnsiString::npos) {
      // Clearing the fragment makes the loss happen once; left in place, it would also kill the
      // next connection that runs such a statement.
      d_->loseAfter_.clear();
      dead_ = true;
    }
    // Thrown after the loss is noted, so a statement answered with an error can still take its
    // connection down.
    if (!a.errors.empty()) throw EDBEngineError(a.errors);
    return std::make_unique<RecordingCursor>(std::move(a));
  }
  std::vector<AnsiString> TableNames(const AnsiString&, bool) override { return d_->tables_; }
  ProcedureDesc DescribeProcedure(const AnsiString& name) override {
    auto it = d_->procedures_.find(UpperCase(name));
    if (it == d_->procedures_.end())
      throw EDBEngineError({TDBError("42000", 0, "Procedure not found: " + name)});
    ProcedureDesc desc = it->second;
    // The caller's spelling replaces the stored one, because the lookup ignores case and
    // CallProcedure puts this name into its text.
    desc.name = name;
    return desc;
  }
  BoundValue CallProcedure(const ProcedureDesc& desc, std::vector<BoundValue>& values) override {
    // Builds the call text that is recorded and matched against the rules: a function F with two
    // parameters gives "{? = call F(?, ?)}", a procedure P with none "{call P()}".
    AnsiString sql = desc.isFunction ? "{? = call " : "{call ";
    sql += desc.name + "(";
    for (size_t i = 0; i < desc.params.size(); ++i) sql += i ? ", ?" : "?";
    sql += ")}";
    auto a = d_->AnswerFor(dsn_, sql, values);
    if (!a.errors.empty()) throw EDBEngineError(a.errors);
    // A scripted row answers the outputs: column i for parameter i, the last for the result.
    BoundValue result;
    if (!a.rows.empty()) {
      const auto& r = a.rows.front();
      // Input parameters keep their values but still take up a column. With parameters (in, out)
      // of a function and the row {x, 5, 9}, values[1] becomes 5 and the result is 9.
      for (size_t i = 0; i < desc.params.size() && i < r.size(); ++i) {
        const auto dir = desc.params[i].direction;
        if (dir == TParamType::ptOutput || dir == TParamType::ptInputOutput) values[i] = r[i];
      }
      if (desc.isFunction && r.size() > desc.params.size()) result = r[desc.params.size()];
    }
    return result;
  }
  AnsiString IdentifierQuote() override { return d_->quote_; }
  bool IsDead() override { return dead_; }

 private:
  std::shared_ptr<RecordingDriver> d_;
  AnsiString dsn_;
  bool dead_ = false;  // lost (LoseConnectionAfter)
};

RecordingDriver::Answer RecordingDriver::Rows(const std::vector<AnsiString>& columns,
                                              const std::vector<std::vector<AnsiString>>& rows) {
  Answer a;
  for (const auto& c : columns) a.columns.push_back({c, TFieldType::ftString, 0, 0});
  for (const auto& r : rows) {
    std::vector<BoundValue> values;
    for (const auto& v : r) values.push_back({false, v});
    a.rows.push_back(std::move(values));
  }
  return a;
}

RecordingDriver::Answer RecordingDriver::Error(const std::string& sqlState, int32_t native, const AnsiString& message) {
  Answer a;
  a.errors.emplace_back(sqlState, native, message);
  return a;
}

RecordingDriver::Answer RecordingDriver::Done(int64_t rowsAffected) {
  Answer a;
  a.rowsAffected = rowsAffected;
  return a;
}

void RecordingDriver::AddDataSource(const AnsiString& alias, const AnsiString& driverName) {
  sources_.push_back({alias, driverName});
}

void RecordingDriver::When(const AnsiString& fragment, Answer answer) { rules_.emplace_back(fragment, std::move(answer)); }

void RecordingDriver::Queue(Answer answer) { queue_.push_back(std::move(answer)); }

// std::move is a mere cast here, so the key is still computed from an intact name before the
// assignment moves desc.
void RecordingDriver::SetProcedure(ProcedureDesc desc) { procedures_[UpperCase(desc.name)] = std::move(desc); }

std::vector<AnsiString> RecordingDriver::Statements() const {
  std::vector<AnsiString> out;
  for (const auto& c : calls_) out.push_back(c.sql);
  return out;
}

RecordingDriver::Answer RecordingDriver::AnswerFor(const AnsiString& dataSource, const AnsiString& sql,
                                                   const std::vector<BoundValue>& params) {
  // Recorded before an answer is chosen, so statements that end in an error show up in Calls too.
  calls_.push_back({dataSource, sql, params});
  if (!queue_.empty()) {
    Answer a = std::move(queue_.front());
    queue_.erase(queue_.begin());
    return a;
  }
  // Walked backwards so that a later rule overrides an earlier one. An empty fragment is found at
  // position 0 of any text, which makes it match everything.
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it)
    if (sql.find(it->first) != AnsiString::npos) return it->second;
  return Answer{};
}

std::unique_ptr<DriverConnection> RecordingDriver::Connect(const AnsiString& dataSource, const AnsiString& user,
                                                           const AnsiString& password) {
  // Noted before a scripted refusal, so a refused attempt counts in Logins but not in Connects.
  logins_.emplace_back(user, password);
  if (!connectFailure_.errors.empty()) {
    auto errors = std::move(connectFailure_.errors);
    connectFailure_ = Answer{};
    throw EDBEngineError(std::move(errors));
  }
  ++connects_;
  // shared_from_this needs the driver to be owned by a shared_ptr already; on a plain local object
  // it throws.
  return std::make_unique<RecordingConnection>(shared_from_this(), dataSource);
}

}  // namespace qm::db
