// The job database connection: Database1 set up from the job's login (handed to the
// driver as connect arguments), the job's statement run by its kind, and the records of
// a job query counted.
#include "core/CatalogQueries.h"
#include "core/StatementRunner.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/UScheduleForm.h"

namespace {

constexpr const char kJobDatabase[] = "Default";

void SetLines(TQuery& q, const std::vector<AnsiString>& lines) {
  q.SQL.Clear();
  for (const AnsiString& l : lines) q.SQL.Add(l);
}

std::vector<AnsiString> Padded(const TStringList& lines) {
  std::vector<AnsiString> out;
  out.reserve(static_cast<size_t>(lines.Count()));
  for (const AnsiString& l : lines.Items()) out.push_back(" " + l + " ");
  return out;
}

bool FirstLineHas(const TStringList& lines, const char* word) {
  return lines.Count() > 0 && UpperCase(lines[0]).find(word) != AnsiString::npos;
}

}  // namespace

void TScheduleForm::SetJobDatabaseParams() {
  Database1.Close();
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
  Database1.Params.Add("PASSWORD=" + JobPassword);
}

void TScheduleForm::ReconnectJobDatabase() {
  if (OpenAlias == JobAlias && OpenUserName == JobUserName && OpenPassword == JobPassword) return;
  SetJobDatabaseParams();
  OpenAlias = JobAlias;
  OpenUserName = JobUserName;
  OpenPassword = JobPassword;
  try {
    Database1.Open();
  } catch (...) {
    // The next job with this login tries again.
    OpenAlias.clear();
    OpenUserName.clear();
    qm::rtl::WipeSecret(OpenPassword);
    throw;
  }
}

void TScheduleForm::ExecuteJobStatement() {
  JobStatusText = SJ("データベース接続エラー");
  ReconnectJobDatabase();
  switch (StatementKind) {
    case qm::core::kSelectStatement:
      JobStatusText = SJ("SQL抽出エラー");
      OpenAnalyzedSelect();
      break;
    case qm::core::kOtherStatement:
      JobStatusText = SJ("SQL実行エラー");
      ExecSqlText();
      break;
    case qm::core::kProcedureCall:
      JobStatusText = SJ("プロシージャエラー");
      ExecStoredProc();
      break;
    default:  // SHOW: its consumers run it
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
  Query1.SQL.Add(SelectText + " ");
  for (int r = 1; r < StringGrid_AnalyzeSQL.RowCount(); ++r)
    Query1.SQL.Add((r == 1 ? " " : " ,") + StringGrid_AnalyzeSQL.Cell(1, r) + " ");
  for (const TStringList* part : {&FromLines, &ClauseLines})
    for (const AnsiString& line : part->Items()) Query1.SQL.Add(" " + Trim(line) + " ");
}

void TScheduleForm::ExecSqlText() {
  if (JobAlias.empty()) return;
  // One statement as the file holds it; ":" in it is text, not a parameter.
  const AnsiString text = qm::core::JoinPaneText(JobStatementLines.Items(), "\r\n");
  const bool paramCheck = Query_ExecSQL.ParamCheck;
  Query_ExecSQL.ParamCheck = false;
  struct Restore {
    TQuery& q;
    bool on;
    ~Restore() { q.ParamCheck = on; }
  } restore{Query_ExecSQL, paramCheck};
  Query_ExecSQL.SQL.Clear();
  Query_ExecSQL.SQL.Add(text);
  Query_ExecSQL.ExecSQL();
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

AnsiString TScheduleForm::IsMySqlDriver() const {
  return UpperCase(JobDriverName).find("MYSQL") != AnsiString::npos ? "Y" : "N";
}

int TScheduleForm::CountByRecordCount(const TStringList& lines) {
  try {
    Query_DataCnt.Close();
    SetLines(Query_DataCnt, Padded(lines));
    Query_DataCnt.Open();
    const int n = Query_DataCnt.RecordCount();
    return n >= 0 ? n : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

int TScheduleForm::CountByFetching(const TStringList& lines) {
  try {
    Query_DataCnt.Close();
    SetLines(Query_DataCnt, Padded(lines));
    Query_DataCnt.Open();
    int n = 0;
    for (Query_DataCnt.First(); !Query_DataCnt.Eof(); Query_DataCnt.Next()) ++n;
    return n >= 0 ? n : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

int TScheduleForm::CountJobRecords(const TStringList& lines) {
  Query_DataCnt.Close();
  struct CloseAtEnd {
    TQuery& q;
    ~CloseAtEnd() { q.Close(); }
  } closeAtEnd{Query_DataCnt};
  int result = -1;
  RunStepCode = "CDS_120021";
  const bool mysql = IsMySqlDriver() == "Y";
  const AnsiString kind = qm::core::DatabaseKind(JobDriverName);
  // A table's name as SQL: quoted as an identifier of the alias's kind.
  auto tableCount = [&] {
    return qm::core::BuildCountOfTable(qm::core::QuoteTableName(kind, Trim(lines.Count() ? lines[0] : AnsiString())));
  };
  auto openCount = [&](const std::vector<AnsiString>& sql, const char* setCode, const char* openCode,
                       const char* readCode) {
    RunStepCode = setCode;
    SetLines(Query_DataCnt, sql);
    RunStepCode = openCode;
    Query_DataCnt.Open();
    RunStepCode = readCode;
    return Query_DataCnt.Fields[0].AsInteger();
  };
  auto byRecordsOrRows = [&](const char* rowCode, const char* recordCode) {
    const int n = CountByRecordCount(lines);
    if (n == -1) {
      RunStepCode = rowCode;
      return CountByFetching(lines);
    }
    RunStepCode = recordCode;
    return n;
  };

  if (mysql) {
    RunStepCode = "CDS_120032";
    if (FirstLineHas(lines, "SELECT")) {
      RunStepCode = "CDS_120033";
      result = byRecordsOrRows("CDS_120034", "CDS_120035");
    } else if (FirstLineHas(lines, "SHOW")) {
      RunStepCode = "CDS_120026";
      result = CountByFetching(lines);
    } else {
      RunStepCode = "CDS_120036";
      try {
        result = openCount(tableCount(), "CDS_120038", "CDS_120039", "CDS_120040");
      } catch (const EDBEngineError&) {
        RunStepCode = "CDS_120041";
        try {
          result = byRecordsOrRows("CDS_120042", "CDS_120043");
        } catch (const EDBEngineError&) {
          RunStepCode = "CDS_120044";
          result = CountByFetching(lines);
        }
      }
    }
    return result;
  }
  RunStepCode = "CDS_120022";
  std::vector<AnsiString> sql;
  if (FirstLineHas(lines, "SELECT")) {
    RunStepCode = "CDS_120023";
    sql = qm::core::BuildCountOfStatement(lines.Items());
  } else {
    RunStepCode = "CDS_120024";
    sql = tableCount();
  }
  try {
    result = openCount(sql, "CDS_120026", "CDS_120027", "CDS_120028");
  } catch (const EDBEngineError&) {
    RunStepCode = "CDS_120029";
    result = byRecordsOrRows("CDS_120030", "CDS_120031");
  }
  return result;
}
