// The job database connection: Database1 set up from the job's login (handed to the
// driver as connect arguments), the job's statement run by its kind, and the records of
// a job query counted.
#include "core/CatalogQueries.h"
#include "core/RecordCount.h"
#include "core/StatementRunner.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/UScheduleForm.h"

namespace {

constexpr const char kJobDatabase[] = "Default";

bool FirstLineHas(const TStringList& lines, const char* word) {
  return lines.Count() > 0 && UpperCase(lines[0]).find(word) != AnsiString::npos;
}

}  // namespace

void TScheduleForm::SetJobDatabaseParams() {
  Database1.Close();
  ForgetJobPassword();
  for (TDBDataSet* ds : std::initializer_list<TDBDataSet*>{&Query1, &Query_DataCnt, &Query_Excel_Out, &Query_ExecSQL,
                                                          &Table_Schedule})
    ds->Close();
  StoredProc_Procedure.Close();
  Database1.Params.Clear();
  Database1.SetDatabaseName("");
  Database1.SetAliasName("");
  Database1.SetDatabaseName(kJobDatabase);
  for (TDBDataSet* ds : std::initializer_list<TDBDataSet*>{&Query1, &Query_DataCnt, &Query_Excel_Out, &Query_ExecSQL,
                                                          &Table_Schedule})
    ds->SetDatabaseName(kJobDatabase);
  StoredProc_Procedure.SetDatabaseName(kJobDatabase);
  Database1.SetAliasName(JobAlias);
  Database1.Params.Clear();
  Database1.Params.Add("USER NAME=" + JobUserName);
  Database1.Params.Add(qm::rtl::Secret("PASSWORD=" + JobPassword.str()).str());
}

void TScheduleForm::ForgetJobPassword() {
  TStringList& params = Database1.Params;
  for (int i = params.Count() - 1; i >= 0; --i) {
    if (UpperCase(params[i].substr(0, 9)) != "PASSWORD=") continue;
    qm::rtl::WipeSecret(params[i]);
    params.Delete(i);
  }
}

void TScheduleForm::ReconnectJobDatabase() {
  if (OpenAlias == JobAlias && OpenUserName == JobUserName && OpenPassword == JobPassword) return;
  SetJobDatabaseParams();
  OpenAlias = JobAlias;
  OpenUserName = JobUserName;
  OpenPassword = JobPassword.Copy();
  try {
    Database1.Open();
  } catch (...) {
    // The next job with this login tries again.
    OpenAlias.clear();
    OpenUserName.clear();
    OpenPassword.clear();
    throw;
  }
}

void TScheduleForm::ExecuteJobStatement(bool asWritten) {
  JobStatusText = SJ("データベース接続エラー");
  ReconnectJobDatabase();
  JobStatementRows = 0;
  switch (StatementKind) {
    case qm::core::kSelectStatement:
      if (asWritten) {
        JobStatusText = SJ("SQL実行エラー");
        JobStatementRows = ExecSqlText();
      } else {
        JobStatusText = SJ("SQL抽出エラー");
        OpenAnalyzedSelect();
      }
      break;
    case qm::core::kOtherStatement:
      if (UnsplitQuery && !asWritten) {
        JobStatusText = SJ("SQL抽出エラー");
        OpenAnalyzedSelect();
        break;
      }
      JobStatusText = SJ("SQL実行エラー");
      JobStatementRows = ExecSqlText();
      break;
    case qm::core::kProcedureCall:
      JobStatusText = SJ("プロシージャエラー");
      ExecStoredProc();
      break;
    default:  // SHOW: its consumers run it, a statement job as it is written
      if (asWritten) {
        JobStatusText = SJ("SQL実行エラー");
        JobStatementRows = ExecSqlText();
      }
      break;
  }
  StringGrid_AnalyzeSQL.SetFixedRows(1);
  StringGrid_AnalyzeSQL.SetFixedCols(1);
  StringGrid_AnalyzeSQL.SetCell(1, 0, qm::core::Spaces(19) + SJ("物理項目名"));
  StringGrid_AnalyzeSQL.SetCell(2, 0, qm::core::Spaces(20) + SJ("別名"));
}

void TScheduleForm::OpenAnalyzedSelect() {
  Query1.Close();
  Query1.SQL.Clear();
  // Sent as the user wrote it, as the main window sends it; the analysed items give the
  // captions only. A text that ends inside a comment or a quote goes as written too.
  if (UnsplitQuery || qm::core::EndsOpen(JobStatementLines.Items(), qm::core::SqlDialectOfDriver(JobDriverName))) {
    Query1.SQL.SetStatement(JobStatementText());
    return;
  }
  std::vector<AnsiString> lines;
  for (const TStringList* part : {&SelectItemLines, &FromLines, &ClauseLines})
    for (AnsiString& line : qm::core::WrittenLines(part->Items())) lines.push_back(std::move(line));
  Query1.SQL.SetStatement(qm::core::SentText(lines, qm::core::SqlDialectOfDriver(JobDriverName)));
}

AnsiString TScheduleForm::JobStatementText() const {
  return qm::core::SentText(JobStatementLines.Items(), qm::core::SqlDialectOfDriver(JobDriverName));
}

int64_t TScheduleForm::ExecSqlText() {
  if (JobAlias.empty()) return 0;
  // One statement as the file holds it; ":" in it is text, not a parameter.
  const AnsiString text = JobStatementText();
  const bool paramCheck = Query_ExecSQL.ParamCheck;
  Query_ExecSQL.ParamCheck = false;
  struct Restore {
    TQuery& q;
    bool on;
    ~Restore() {
      q.Close();
      q.ParamCheck = on;
    }
  } restore{Query_ExecSQL, paramCheck};
  Query_ExecSQL.SQL.SetStatement(text);
  // Rows it gives are read to their end and counted, without being kept.
  if (!Query_ExecSQL.ExecOrOpen()) return 0;
  const int64_t known = Query_ExecSQL.KnownRecordCount();
  if (known >= 0) return known;
  struct Discard final : qm::db::RowWriter {
    void AddNull() override {}
    void AddText(std::string_view) override {}
  } discard;
  const int64_t held = Query_ExecSQL.FetchedRowCount();
  return held + Query_ExecSQL.ReadRemaining(discard, {});
}

void TScheduleForm::ExecStoredProc() {
  if (JobAlias.empty()) return;
  StoredProc_Procedure.Close();
  std::vector<AnsiString> lines;
  lines.reserve(static_cast<size_t>(JobStatementLines.Count()));
  for (const AnsiString& l : JobStatementLines.Items()) lines.push_back(l + "\r\n");
  const qm::core::ProcCall call = qm::core::ParseProcCallText(lines, FirstWordLine, FirstWordColumn);
  // Only a (schema-qualified) identifier reaches the catalog and the call.
  if (!call.validName) throw EDatabaseError("Not a procedure name: " + call.name);
  StoredProc_Procedure.SetStoredProcName(call.name);
  StoredProc_Procedure.Prepare();
  // The values go, bound, to the input parameters in order; a function's result and the
  // output parameters take none.
  size_t next = 0;
  for (int i = 0; i < StoredProc_Procedure.ParamCount(); ++i) {
    TParam& p = StoredProc_Procedure.Params[i];
    if (p.ParamType() != TParamType::ptInput && p.ParamType() != TParamType::ptInputOutput &&
        p.ParamType() != TParamType::ptUnknown)
      continue;
    if (next >= call.args.size())
      throw EDatabaseError("Procedure " + call.name + " takes more values than the call gives (" +
                           IntToStr(static_cast<int>(call.args.size())) + ")");
    p.SetAsString(call.args[next++]);
  }
  StoredProc_Procedure.ExecProc();
}

AnsiString TScheduleForm::IsMySqlDriver() const { return qm::core::CountsAsMySql(JobDriverName) ? "Y" : "N"; }

int64_t TScheduleForm::CountJobRecords(const TStringList& lines) {
  RunStepCode = "CDS_120021";
  qm::core::RecordCountRequest request;
  request.lines = lines.Items();
  // The lines are the query's one text: a statement that reads rows, VALUES among them.
  request.statement = FirstLineHas(lines, "SELECT") || FirstLineHas(lines, "VALUES");
  request.show = !request.statement && FirstLineHas(lines, "SHOW");
  // A table's name as SQL: quoted as an identifier of the alias's kind.
  const qm::core::DbKind kind = qm::core::DatabaseKind(JobDriverName);
  const AnsiString table = Trim(lines.Count() ? lines[0] : AnsiString());
  request.quotedTable = [kind, table] { return qm::core::QuoteTableName(kind, table); };
  request.driverName = JobDriverName;
  request.step = [this](const char* code) { RunStepCode = code; };
  qm::core::RecordCountRules rules;
  rules.mode = 'C';
  rules.retry = [](bool) { return true; };
  rules.quietFallbacks = true;
  return qm::core::CountRecords(Query_DataCnt, request, rules).count;
}
