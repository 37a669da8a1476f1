// The output run: its parts (own or borrowed), the busy guard, the layout checks on the
// snapshot, the output query built from the item grid and the statement, its count and
// opening, then the writer; and the prompter of unattended runs.
#include "excel/OutputRun.h"

#include <algorithm>

#include "core/NumberedMessages.h"
#include "core/CatalogQueries.h"
#include "core/EngineMessages.h"
#include "core/StatementAnalyzer.h"
#include "core/SqlIdentifiers.h"
#include "core/StatementRunner.h"
#include "editor/VekEditSub.h"
#include "excel/FormatCodes.h"
#include "excel/TextScan.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/AtomicFileWriter.h"
#include "platform/rtl/SysUtils.h"

namespace qm::excel {

namespace {

// The item numbering reads no analysis grid.
class NoAnalysis : public qm::core::AnalyzeGridPort {
 public:
  AnsiString Cell(int, int) const override { return AnsiString(); }
  void SetCell(int, int, const AnsiString&) override {}
  void TakeCell(int, int, AnsiString&&) override {}
  int RowCount() const override { return 0; }
  void SetRowCount(int) override {}
  void Clear() override {}
};

}  // namespace

// ---------------------------------------------------------------- unattended prompter

void UnattendedPrompter::Keep(const AnsiString& text) { entries_.push_back({text, StepCode ? *StepCode : AnsiString()}); }

bool UnattendedPrompter::Confirm(const AnsiString& text) {
  Keep(text);
  return true;
}

void UnattendedPrompter::Tell(const AnsiString& text, Notice) { Keep(text); }

void UnattendedPrompter::Numbered(int group, int number) { Keep(qm::core::NumberedMessageText(group, number)); }

bool UnattendedPrompter::ChooseFile(AnsiString& path) {
  path = path_;
  return !path_.empty();
}

// ---------------------------------------------------------------- the run's parts

struct OutputRun::Owned {
  ExcelEngineState state;
  TQuery query;
  AnsiString stepCode;
  int resultRowCount = 0;
  SessionSettings settings;
  AnsiString outputSheetName;
  std::array<AnsiString, 5> patternKeys;
};

// A failed check's message: a box in the window; in a scheduled job the text becomes
// the job's status (the last message of a check stays) and no focus moves.
class OutputRun::Reporter : public CheckReporter {
 public:
  Reporter(OutputPrompter& p, ScheduledJob* job) : p_(p), job_(job) {}
  void Message(int number) override {
    if (job_ && job_->statusText) *job_->statusText = qm::core::NumberedMessageText(2, number);
    else p_.Numbered(2, number);
  }
  void Focus(LayoutEdit e) override {
    if (!job_) p_.Focus(e);
  }

 private:
  OutputPrompter& p_;
  ScheduledJob* job_;
};

OutputRun::OutputRun(OutputSnapshot snapshot, OutputPrompter& prompter, const OutputWorkspace& b, char mode)
    : snap_(std::move(snapshot)),
      prompter_(prompter),
      own_(std::make_unique<Owned>()),
      state_(b.state ? *b.state : own_->state),
      query_(b.query ? *b.query : own_->query),
      trace_(b.stepCode ? *b.stepCode : own_->stepCode),
      resultRows_(b.resultRowCount ? *b.resultRowCount : own_->resultRowCount),
      settings_(b.settings ? *b.settings : own_->settings),
      outputSheetName_(b.outputSheetName ? *b.outputSheetName : own_->outputSheetName),
      countRows_(b.countRows),
      linesBuilt_(b.linesBuilt),
      now_(b.now),
      ownState_(!b.state),
      mode_(mode),
      job_(b.job),
      sheets_(state_, trace_, mode) {
  for (size_t i = 0; i < patternKeys_.size(); ++i) patternKeys_[i] = b.patternKeys[i] ? b.patternKeys[i] : &own_->patternKeys[i];
  if (!b.settings) own_->settings = snap_.settings.Copy();
  if (!b.outputSheetName) own_->outputSheetName = snap_.outputSheetName;
  for (size_t i = 0; i < patternKeys_.size(); ++i)
    if (!b.patternKeys[i]) own_->patternKeys[i] = snap_.patternKeys[i];
  if (!b.query) own_->query.SetSessionName(snap_.statement.sessionName);
  groupSumColor_ = snap_.groupSumColor;
  groupAverageColor_ = snap_.groupAverageColor;
  static NoAnalysis noAnalysis;
  grids_ = std::make_unique<LayoutGrids>(snap_.layout.Items, snap_.pivotItems, state_, noAnalysis);
  grids_->Queries = [this] {
    QueryFieldInfo info;
    info.outputOpen = query_.Active();
    if (info.outputOpen)
      for (int i = 0; i < query_.FieldCount(); ++i) info.outputFieldNames.push_back(query_.Fields[i].FieldName());
    info.mainFieldCount = snap_.statement.mainFieldCount;
    return info;
  };
}

OutputRun::~OutputRun() = default;

bool OutputRun::Running(const ExcelEngineState& state) { return state.OutputRunning; }

const AnsiString& OutputRun::BusyText() { return SJ("Excel出力を実行中です。終わってからもう一度出力してください。"); }

AnsiString OutputRun::Code(const char* windowCode) const {
  AnsiString code(windowCode);
  if (!code.empty()) code[0] = mode_;
  return code;
}

CheckTargets OutputRun::Targets() { return CheckTargets{state_, settings_, outputSheetName_, trace_, mode_}; }

AnsiString OutputRun::CheckTableLayout() {
  Reporter report(prompter_, job_);
  CheckTargets out = Targets();
  return qm::excel::CheckTableLayout(snap_.layout, out, report);
}

AnsiString OutputRun::CheckPivotLayout() {
  Reporter report(prompter_, job_);
  CheckTargets out = Targets();
  return qm::excel::CheckPivotLayout(snap_.layout, out, report);
}

AnsiString OutputRun::CheckReportLayout() {
  Reporter report(prompter_, job_);
  CheckTargets out = Targets();
  return qm::excel::CheckReportLayout(snap_.layout, out, report);
}

void OutputRun::Progress(int n, int total, bool repaint, bool scheduleTail) {
  if (!OnProgress) return;
  // Nothing is painted between two repaints: the text is given once every RepaintPeriod
  // records and at the last one, not for each record.
  if (!repaint && n < total) return;
  AnsiString text = SJ("Excelﾃﾞｰﾀ作成中… [") + IntToStr(n) + "/" + IntToStr(total) + "]";
  if (job_) {
    // The text says which row of the schedule runs.
    if (scheduleTail) text += job_->progressTail;
    repaint = false;
  }
  OnProgress(n, total, text, repaint);
}

// ---------------------------------------------------------------- output query

AnsiString OutputRun::BuildOutputQuery() {
  ExcelEngineState& dm = state_;
  const OutputStatement& st = snap_.statement;
  AnsiString& trace = trace_;
  // The window's and the scheduler's builders number their steps apart.
  const bool c = mode_ == 'C';
  auto code = [c](const char* window, const char* scheduled) { return AnsiString(c ? scheduled : window); };
  query_.Close();
  dm.ExcelGroupNo = 1;
  sent_ = LayoutGrids::QueryText::kFromItems;
  const bool oracle = qm::core::DatabaseKind(st.driverName) == qm::core::DbKind::kOracle;
  try {
    TStringList lines;
    // A table's items are its columns, quoted for the kind; an analysed statement's
    // items are expressions as they were typed.
    const bool tableItems = st.sqlTextState == qm::core::kSqlTextTable && !st.tableName.empty();
    const qm::core::DbKind kind = qm::core::DatabaseKind(st.driverName);
    // An analysed statement's items keep the aliases it names them by, so that its later
    // clauses (ORDER BY an alias) read as they did.
    // An item row that shows an analysed item is sent as the user wrote the item; a row
    // typed or edited in the grid as it reads there.
    std::vector<bool> used;
    aliasNames_.clear();
    auto addItems = [&](bool aliases) {
      trace = code("PSS_110010", "CSS_110006");
      bool first = true;
      for (int r = 1; r < Items().RowCount(); ++r) {
        trace = code("PSS_110011_", first ? "CSS_110027_" : "CSS_110028_") + IntToStr(r);
        const AnsiString& name = Items().Cell(kItemName, r);
        if (TrimBlanks(name).empty()) continue;
        const AnsiString& alias = Items().Cell(kItemAlias, r);
        qm::core::ItemRowText row;
        if (tableItems) {
          row.text = qm::core::TableItem(kind, name, st.tableColumns ? &*st.tableColumns : nullptr);
          row.aliasToAdd = aliases;
        } else {
          row = qm::core::ItemRowTextOf(st.writtenItems, used, name, alias, aliases);
          // Sent with its alias as written: headed by the server's name of it.
          if (!row.aliasName.empty()) {
            aliasNames_.resize(static_cast<size_t>(r) + 1);
            aliasNames_[static_cast<size_t>(r)] = row.aliasName;
          }
        }
        AnsiString item = std::move(row.text);
        if (row.aliasToAdd && !TrimBlanks(alias).empty()) item += " AS " + qm::core::SelectAlias(kind, alias);
        lines.Add((first ? AnsiString("  ") : AnsiString(" , ")) + item + " ");
        first = false;
      }
    };
    auto addGroups = [&] {
      trace = code("PSS_110020", "CSS_110007");
      for (int r = 1; r < Items().RowCount(); ++r) {
        trace = code("PCSS_110030_", "CSS_110029_") + IntToStr(r);
        dm.ExcelGroupCall = 1;
        grids_->CollectGroupItems(Items().Cell(kItemFormats, r), r);
      }
      trace = code("PSS_110020", "CSS_110008");
      int i = 0;
      for (int n = 1; n <= dm.ExcelGroupCount; ++n) {
        trace = c ? "CSS_110010_" + IntToStr(n) + "_" + IntToStr(i) : "PCSS_110031_" + IntToStr(n);
        if (i < dm.ExcelGroupCount && i < static_cast<int>(dm.ExcelGroups.size()) &&
            !dm.ExcelGroups[static_cast<size_t>(i)].KeyText.empty()) {
          if (c) trace = "CSS_110011_" + IntToStr(n) + "_" + IntToStr(i);
          ExcelGroupItem& g = dm.ExcelGroups[static_cast<size_t>(i)];
          lines.Add(" , " + g.KeyText + (oracle ? " AS GP_COUNT_COLUM_" + IntToStr(n) : AnsiString(" ")));
          g.KeyField = IntToStr(Items().RowCount() - 1 + i);
          ++i;
        }
      }
    };
    trace = code("PSS_110001", "CSS_110003");
    if (tableItems) {
      trace = "PSS_110002";
      lines.Add(" SELECT ");
      addItems(false);
      addGroups();
      trace = "PSS_110003";
      lines.Add(" FROM " + st.tableName + " ");
    } else if (st.sqlTextState == qm::core::kSqlTextNode || st.sqlTextState == qm::core::kSqlTextSelect ||
               st.sqlTextState == qm::core::kSqlTextWhole) {
      const bool show = st.statementKind == qm::core::kShowStatement;
      trace = code("PSS_110004", show ? "CSS_110014" : "CSS_110004");
      // A statement the analysis gives no select list of runs whole, as written, in the
      // window as in a job: its items are the server's columns.
      if (show || st.unsplitQuery) {
        if (!show) sent_ = LayoutGrids::QueryText::kWholeStatement;
        if (st.statementLines.empty()) lines.Add(st.statementText);
        for (const AnsiString& l : st.statementLines) lines.Add(l);
      } else if (c) {
        if (st.selectText.empty()) return code("PSS_110005", "CSS_110005");
        sent_ = LayoutGrids::QueryText::kWrittenList;
        // A job's query is sent as the user wrote it, as the main window sends it; the
        // group keys follow its select list.
        for (const AnsiString& l : qm::core::WrittenLines(st.selectListLines)) lines.Add(l);
        addGroups();
        trace = "CSS_110012";
        for (const AnsiString& l : qm::core::WrittenLines(st.fromLines)) lines.Add(l);
        trace = "CSS_110013";
        for (const AnsiString& l : qm::core::WrittenLines(st.whereLines)) lines.Add(l);
      } else {
        if (st.selectText.empty()) return code("PSS_110005", "CSS_110005");
        trace = code("PSS_110006", "CSS_110004");
        lines.Add(st.selectText + " ");
        addItems(true);
        addGroups();
        // The FROM and WHERE lines as the user wrote them (WrittenLines: without the
        // pane's terminators, a text over lines kept whole), in the versioned comment
        // they stand in.
        trace = code("PSS_110021", "CSS_110012");
        if (!st.fromMark.empty()) lines.Add(st.fromMark + " ");
        for (const AnsiString& l : qm::core::WrittenLines(st.fromLines)) lines.Add(l);
        trace = code("PSS_110022", "CSS_110013");
        for (const AnsiString& l : qm::core::WrittenLines(st.whereLines)) lines.Add(l);
      }
    }
    trace = code("PSS_110024", "CSS_110013");
    if (linesBuilt_) linesBuilt_();
    trace = code("PSS_110025", "CSS_110026");
    if (st.databaseName.empty()) return trace;
    query_.SetDatabaseName(st.databaseName);
    trace = code("PSS_110026", "CSS_110026");
    query_.ParamCheck = false;
    // The output's run of the statement, to its end: read in blocks (in pieces on
    // MariaDB), so that the driver holds one block of rows at a time; the query keeps the
    // rows it reads up to what a sheet takes (RecordsAsRead), as the records are written
    // from it and looked back on.
    query_.Reading = {};
    query_.Reading.inBlocks = true;
    query_.SQL.SetStatement(qm::core::SentText(lines.Items(), qm::core::SqlDialectOfDriver(st.driverName)));
    trace.clear();
    return AnsiString();
  } catch (const std::exception&) {
    return trace.empty() ? code("PSS_110032", "CSS_110001") : trace;
  }
}

// ---------------------------------------------------------------- the whole output

OutputResult OutputRun::Finish(OutputResult::Outcome outcome) {
  OutputResult r;
  r.outcome = outcome;
  r.stepCode = trace_;
  r.warnings = state_.OutputWarnings;
  if (outcome == OutputResult::Written) r.path = path_;
  return r;
}

bool OutputRun::CountAndOpen() {
  ExcelEngineState& dm = state_;
  AnsiString& trace = trace_;
  TStringList counted;
  trace = Code("PEO_130006");
  for (int k = 0; k < query_.SQL.Count(); ++k) {
    if (!job_) trace = "PEO_130007";
    // Each line as it is sent: a text over lines keeps the blanks at a line's end.
    counted.Add(TrimLineTerminator(query_.SQL[k]));
  }
  trace = Code("PEO_130008");
  countFailed_ = 0;
  if (job_) {
    CountScheduled(counted);
  } else if (countRows_ && (resultRows_ = countRows_(counted)) != kCountAsRead) {
    if (resultRows_ < 0) {
      countFailed_ = 1;
      return false;
    }
  } else {
    query_.Open();
    resultRows_ = RecordsAsRead();
  }
  trace = Code("PEO_130009");
  if (!query_.Active()) query_.Open();
  trace = Code("PEO_130010");
  query_.First();
  // The key columns are the query's last ones, whatever the items expanded to.
  const int fields = query_.FieldCount();
  for (int i = 0; i < dm.ExcelGroupCount && i < static_cast<int>(dm.ExcelGroups.size()); ++i)
    if (!dm.ExcelGroups[static_cast<size_t>(i)].KeyField.empty())
      dm.ExcelGroups[static_cast<size_t>(i)].KeyField = IntToStr(fields - dm.ExcelGroupCount + i);
  trace = Code("PEO_130011");
  grids_->NumberExcelGridRows();
  grids_->NumberPivotGridRows();
  trace = Code("PEO_130012");
  grids_->BuildItemCaptions(snap_.statement.statementKind == qm::core::kShowStatement, sent_, &aliasNames_);
  if (!job_) trace = "PEO_130013";
  dm.ExcelTotalRowOn = 0;
  for (int r = 1; r < Items().RowCount(); ++r)
    for (const AnsiString& rec : FormatRecords(Items().Cell(kItemFormats, r)))
      if (RecordCode(rec) == "101" || RecordCode(rec) == "102") dm.ExcelTotalRowOn = 1;
  return true;
}

// A job's count on its own connection; when that fails the records are counted by
// fetching them, so that the count the job reports is always the one written.
void OutputRun::CountScheduled(const TStringList& counted) {
  resultRows_ = countRows_ ? countRows_(counted) : -1;
  if (resultRows_ >= 0) return;
  trace_ = Code("PEO_130009");
  query_.Open();
  resultRows_ = RecordsAsRead();
}

// Only the records a sheet can take are kept for the writer: a result of more is refused
// on its count before anything is written, so the rest is read to the end and counted
// without being held.
int OutputRun::RecordsAsRead() {
  constexpr int kSheetRows = 65535;
  if (query_.FetchTo(kSheetRows)) {
    struct Discard final : qm::db::RowWriter {
      void AddNull() override {}
      void AddText(std::string_view) override {}
    } discard;
    query_.ReadRemaining(discard, {});
  }
  const int64_t n = query_.KnownRecordCount();
  return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

OutputResult OutputRun::Run() {
  if (Running(state_)) {
    FailJob(BusyText(), OutputPrompter::Notice::Warning);
    OutputResult busy;
    busy.outcome = OutputResult::Busy;
    return busy;
  }
  struct Guard {
    ExcelEngineState& state;
    explicit Guard(ExcelEngineState& s) : state(s) { state.OutputRunning = true; }
    ~Guard() { state.OutputRunning = false; }
  } guard(state_);

  ExcelEngineState& dm = state_;
  AnsiString& trace = trace_;
  path_.clear();
  // The item-name row's switches, as the window mirrors them into its state.
  if (ownState_ || job_) {
    dm.ItemNameRow = On(LayoutSwitch::KoumokuName) ? "TRUE" : "FALSE";
    dm.ItemRowItalic = On(LayoutSwitch::Italic) ? 1 : 0;
    dm.ItemRowBold = On(LayoutSwitch::Bold) ? 1 : 0;
    dm.FreezeItemRow = On(LayoutSwitch::ActiveWindow) ? 1 : 0;
  }
  trace = Code("PEO_130001");
  if (job_) resultRows_ = -1;
  if (CheckTableLayout() != "OK" || CheckPivotLayout() != "OK" || CheckReportLayout() != "OK") {
    OutputResult r = Finish(OutputResult::Stopped);
    // A scheduled job keeps the failed check's step code for its status.
    if (!job_) trace.clear();
    return r;
  }
  dm.ExcelGroupCount = 0;
  trace = Code("PEO_130002");
  for (int r = 1; r < Items().RowCount(); ++r) {
    trace = Code("PEO_130003");
    grids_->CountGroupRecords(Items().Cell(kItemFormats, r));
  }
  dm.ExcelGroups.clear();
  trace = Code("PEO_130004");
  dm.ExcelGroups.resize(static_cast<size_t>(dm.ExcelGroupCount));
  trace = Code("PEO_130005");
  const AnsiString stopped = BuildOutputQuery();
  if (!stopped.empty()) {
    if (job_) {
      // The status stays the one preset by the run; the step code says where it stopped.
      query_.Close();
      trace = stopped;
      OutputResult r = Finish(OutputResult::Stopped);
      return r;
    }
    trace = "PEO_130019";
    query_.Close();
    trace = "PEO_130020";
    prompter_.Tell(SJ("出力SQLを作成できませんでした。：") + stopped, OutputPrompter::Notice::Warning);
    OutputResult r = Finish(OutputResult::Stopped);
    r.stepCode = stopped;
    trace.clear();
    return r;
  }
  dm.ExcelGroupNo = 1;
  if (job_) {
    // The job's workbook can be written, before its statement runs.
    AnsiString path;
    try {
      if (prompter_.ChooseFile(path)) qm::rtl::AtomicFileWriter::CheckCanReplace(ToOsPath(path), path);
    } catch (const std::exception& e) {
      // As the workbook's save would have failed, no record read.
      resultRows_ = 0;
      failure_ = SJ("エクセル作成中にエラーが発生しました。：") + AnsiString(e.what()) + "  " + trace;
      FailJob(failure_, OutputPrompter::Notice::Confirmation);
      OutputResult r = Finish(OutputResult::Failed);
      r.stepCode = failure_;
      return r;
    }
  }
  try {
    if (job_ && job_->statusText) *job_->statusText = SJ("SQLエラー");
    if (!CountAndOpen()) {
      OutputResult r = Finish(OutputResult::Stopped);
      query_.Close();
      trace.clear();
      return r;
    }
  } catch (const std::exception& e) {
    if (job_) {
      if (job_->exceptionText) *job_->exceptionText = AnsiString(e.what());
      OutputResult r = Finish(OutputResult::Failed);
      query_.Close();
      return r;
    }
    if (dynamic_cast<const ENoResultSet*>(&e)) {
      // It ran, as written, and gave no rows for a workbook.
      prompter_.Tell(SJ("SQLを実行しました。行を返さない文（SELECT … INTOなど）のため、エクセルには何も出力していません。"),
                     OutputPrompter::Notice::Confirmation);
      OutputResult r = Finish(OutputResult::Stopped);
      query_.Close();
      trace.clear();
      return r;
    }
    if (!countFailed_) {
      AnsiString text = qm::core::NumberedMessageText(2, 6) + "\r\n" + "Message     :" + AnsiString(e.what());
      TSession* session = TSession::Find(query_.SessionName());
      const AnsiString note = qm::core::TransactionAfterFailureText(
          session ? session->FindDatabase(query_.DatabaseName()) : nullptr, e);
      if (!note.empty()) text += "\r\n" + note;
      prompter_.Tell(text, OutputPrompter::Notice::Warning);
    }
    OutputResult r = Finish(OutputResult::Failed);
    query_.Close();
    trace.clear();
    return r;
  }
  if (job_ && job_->statusText) *job_->statusText = SJ("Excel作成エラー");
  trace = Code("PEO_130015");
  // A scheduled job writes the sheet the run loop chose for it in its group's workbook.
  if (!job_) dm.SheetNo = 1;
  WriteExcelWorkbook();
  OutputResult r = Finish(!failure_.empty() ? OutputResult::Failed : path_.empty() ? OutputResult::Stopped : OutputResult::Written);
  if (!failure_.empty()) r.stepCode = failure_;
  trace = Code("PEO_130016");
  query_.Close();
  trace = Code("PEO_130017");
  trace.clear();
  return r;
}

}  // namespace qm::excel
