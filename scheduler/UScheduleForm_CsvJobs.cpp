// Scheduled CSV jobs: the rows of the job query into a delimited file, the lines of a
// delimited file into a table, on the same routines as the main window's CSV commands.
// No box opens: progress goes to the status bar, the outcome into the job's row.
#include "core/CatalogQueries.h"
#include "core/CsvTransfer.h"
#include "core/RecordCount.h"
#include "core/UDataModule_Quarrymind.h"
#include "platform/rtl/AtomicFileWriter.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/RunEngine.h"
#include "scheduler/UScheduleForm.h"

using namespace qm::scheduler;

namespace {

AnsiString NowText(const ScheduleClock& clock) { return FormatDateTime("yyyy/mm/dd hh:nn:ss", clock.Now()); }

AnsiString ImportFailureCause(const qm::core::ECsvImportError& e) {
  AnsiString text;
  if (e.Line > 0) text += SJ("「") + IntToStr(e.Line) + SJ("」行目：");
  text += e.Cause;
  if (e.Unchanged)
    text += SJ("　テーブルは変更されていません。");
  else if (e.StoredLines > 0)
    text += SJ("　エラーの前の「") + IntToStr(e.StoredLines) + SJ("」行はテーブルに登録されています。");
  return text;
}

}  // namespace

// ---------------------------------------------------------------- export

int TScheduleForm::RunCsvExportJob() {
  try {
    const AnsiString output = JobRows.Cell(kJobOutput, RunRow);
    RunStepCode = "CEC_360001";
    if (Trim(output).empty()) {
      JobStatusText = SJ("セーブファイルが指定されていません。確認してください。");
      RecordScheduleError(2);
      return 1;
    }
    RunStepCode = "CEC_360002";
    if (!PathFolderExists(output)) {
      JobStatusText = SJ("パスが存在しません。確認してください。");
      RecordScheduleError(2);
      return 2;
    }
    RunStepCode = "CEC_360003";
    JobStatusText = SJ("CSV作成エラー");
    JobRows.SetCell(kJobStart, RunRow, NowText(Clock()));
    if (const int failed = WriteCsvExport(); failed != 0) {
      RecordScheduleError(2);
      return failed;
    }
    RunStepCode = "";
    MarkRunRowDone();
    return 0;
  } catch (...) {
    RecordScheduleError(2);
    return 9;
  }
}

int TScheduleForm::WriteCsvExport() {
  try {
    RunStepCode = "CEC_360004";
    if (CSVSEPCHAR.empty()) {
      JobStatusText = SJ("区切り文字指定エラー");
      return 1;
    }
    RunStepCode = "CEC_360005";
    AnsiString path = JobRows.Cell(kJobOutput, RunRow);
    if (TDataModule_Quarrymind::CheckFileExt("CSV", path) != "Y") path += ".csv";
    SaveDialog1.FileName = path;

    // Only the job's own query is written; a statement that gives no rows of its own
    // must not leave an earlier result to be written in its place.
    RunStepCode = "CEC_360006";
    if ((StatementKind != qm::core::kSelectStatement && !UnsplitQuery) || Query1.SQL.Count() == 0) {
      JobStatusText = SJ("CSV作成エラー：SQLが抽出（SELECT）文ではないためCSVに出力できません。");
      return 2;
    }
    // The file can be written, before the statement runs (and the count before it).
    qm::rtl::AtomicFileWriter::CheckCanReplace(ToOsPath(path), path);
    const AnsiString where = RunRowTail();
    RunStepCode = "CEC_360007";
    // Where the driver reads a result whole the count would be a second run of the
    // statement: none is made, and the lines are counted as they are written.
    int64_t count = -1;
    if (!qm::core::CountsByItsOwnRun(JobDriverName)) {
      ShowRunProgress(SJ("CSVExportﾃﾞｰﾀ件数取得中…") + where);
      count = CountJobRecords(Query1.SQL.Lines());
    }
    RunStepCode = "CEC_360008";
    ShowRunProgress(SJ("CSVExportﾃﾞｰﾀ抽出中…") + (count >= 0 ? " [" + IntToStr(count) + SJ("件]") : AnsiString()) +
                    where);
    // The statement's one run: read in blocks to its end, dates as the server's text.
    Query1.Reading = {};
    Query1.Reading.inBlocks = true;
    Query1.Reading.serverDateText = true;
    Query1.Open();
    const bool header = CSVCOLNAME == "TRUE";
    const AnsiString total = count >= 0 ? "/" + IntToStr(count + (header ? 1 : 0)) : AnsiString();
    RunStepCode = "CEC_360009";
    // Every record to the end of the data, counted as written: through a temporary
    // file that replaces the old one only when the whole export is in.
    const qm::core::CsvExportResult result =
        qm::core::ExportDataSetCsv(Query1, path, {CSVSEPCHAR, header}, [&](int64_t line) {
          ShowRunProgress(SJ("CSVExportﾃﾞｰﾀ作成中… [") + IntToStr(line) + total + "]" + where);
        });
    RunStepCode = "CEC_360010";
    Query1.Close();
    JobRecordCount = result.lines;
    return 0;
  } catch (const std::exception& e) {
    Query1.Close();
    JobStatusText = StatusWithCause(SJ("CSVファイル出力エラー"), e.what());
    return 9;
  } catch (...) {
    Query1.Close();
    JobStatusText = SJ("CSVファイル出力エラー");
    return 9;
  }
}

// ---------------------------------------------------------------- import

int TScheduleForm::RunCsvImportJob() {
  try {
    const AnsiString input = JobRows.Cell(kJobOutput, RunRow);
    RunStepCode = "CIC_350001";
    if (!Trim(input).empty() && !PathFolderExists(input)) {
      JobStatusText = SJ("パスが存在しません。確認してください。");
      RecordScheduleError(2);
      return 1;
    }
    RunStepCode = "CIC_350002";
    JobStatusText = SJ("CSVImportエラー");
    JobRows.SetCell(kJobStart, RunRow, NowText(Clock()));
    if (const int failed = ImportCsvFile(); failed != 0) {
      RecordScheduleError(2);
      return failed;
    }
    RunStepCode = "";
    MarkRunRowDone();
    return 0;
  } catch (...) {
    RecordScheduleError(2);
    return 9;
  }
}

int TScheduleForm::ImportCsvFile() {
  struct CloseTable {
    TTable& t;
    ~CloseTable() {
      t.Close();
      t.SetTableName("");
    }
  };
  try {
    RunStepCode = "CIC_350003";
    if (CSVSEPCHAR.empty()) {
      JobStatusText = SJ("区切り文字指定エラー");
      return 1;
    }
    RunStepCode = "CIC_350004";
    if (TDataModule_Quarrymind::CheckFileExt("QMF", JobFilePath(JobRows, RunRow)) != "Y") {
      JobStatusText = SJ("ファイルが存在しません。ファイルの読み出しエラー");
      return 2;
    }
    // The file read is column 3 when it names one, else the session file's.
    const AnsiString input = JobRows.Cell(kJobOutput, RunRow);
    const AnsiString path = Trim(input).empty() ? CSVFILENAME : input;
    RunStepCode = "CIC_350005";
    if (TDataModule_Quarrymind::CheckFileExt("CSV", path) != "Y") {
      JobStatusText = SJ("ファイル拡張子がCSVではありませんでした。ファイルの読み出しエラー");
      return 2;
    }
    RunStepCode = "CIC_350006";
    if (!FileExistsCheck(path)) {
      JobStatusText = SJ("ファイルが存在しません。確認してください。");
      return 3;
    }

    RunStepCode = "CIC_350007";
    CloseTable closing{Table_Schedule};
    Table_Schedule.Close();
    // The table the session file names, read as the main window's import names the
    // tree's table: schema and table each quoted whole.
    const qm::core::TableName target =
        qm::core::ReadStoredTableName(TDataModule_Quarrymind::DatabaseKind(JobDriverName), CSVTABLENAME);
    Table_Schedule.SetQualifiedName(target.schema, target.table);
    Table_Schedule.Open();
    qm::core::CsvImportOptions options;
    const std::vector<AnsiString> fields = qm::core::ImportFieldsOf(Table_Schedule, options);
    options.separator = CSVSEPCHAR;
    options.skipFirstLine = CSVCOLNAME == "TRUE";
    options.blanks = qm::core::CsvBlankModeOf(CSVTREAT);
    options.dialect = qm::core::SqlDialectOfDriver(JobDriverName);
    // The table's rows are not held while the file goes in.
    Table_Schedule.Close();

    RunStepCode = "CIC_350008";
    const AnsiString where = RunRowTail();
    const qm::core::CsvImportResult result =
        qm::core::ImportCsvFile(Database1, Table_Schedule, fields, path, options, [&](int64_t line) {
          ShowRunProgress(SJ("CSVデータImport中… [") + IntToStr(line) + "]" + where);
        });
    RunStepCode = "CIC_350009";
    JobRecordCount = result.dataLines;
    JobStatusText = SJ("正常終了");
    return 0;
  } catch (const qm::core::ECsvImportError& e) {
    JobStatusText = StatusWithText(SJ("CSVファイルインポートエラー"), ImportFailureCause(e));
    return 9;
  } catch (const std::exception& e) {
    JobStatusText = StatusWithCause(SJ("CSVファイルインポートエラー"), e.what());
    return 9;
  } catch (...) {
    JobStatusText = SJ("CSVファイルインポートエラー");
    return 9;
  }
}
