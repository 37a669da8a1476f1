// The job statement analysis: the program's statement analyser run on the job's
// statement lines and the driver of the job's alias, reporting into this window.
#include "core/CatalogQueries.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/UScheduleForm.h"

namespace {

// The hidden analysis grid as the analyser writes it: a cell write replaces the cell.
class JobAnalyzeGridPort : public qm::core::AnalyzeGridPort {
 public:
  explicit JobAnalyzeGridPort(qm::excel::SettingGrid& grid) : grid_(grid) {}
  AnsiString Cell(int col, int row) const override { return grid_.Cell(col, row); }
  void SetCell(int col, int row, const AnsiString& text) override {
    if (row >= grid_.RowCount()) grid_.SetRowCount(row + 1);
    grid_.SetCell(col, row, text);
  }
  int RowCount() const override { return grid_.RowCount(); }
  void SetRowCount(int rows) override { grid_.SetRowCount(rows); }
  void Clear() override {
    grid_.SetFixedCols(1);
    grid_.SetFixedRows(1);
    for (int r = 0; r < grid_.RowCount(); ++r) grid_.ClearRow(r, 0, 2);
    grid_.SetRowCount(2);
    grid_.SetCell(1, 0, qm::core::Spaces(27) + SJ("物理項目名"));
    grid_.SetCell(2, 0, qm::core::Spaces(36) + SJ("別名"));
  }

 private:
  qm::excel::SettingGrid& grid_;
};

}  // namespace

qm::core::AnalyzeGridPort& TScheduleForm::JobAnalyzeGrid() {
  if (!analyzeGridPort_) analyzeGridPort_ = std::make_unique<JobAnalyzeGridPort>(StringGrid_AnalyzeSQL);
  return *analyzeGridPort_;
}

AnsiString TScheduleForm::ReadAliasDriver(const AnsiString& alias) {
  try {
    return Session_Quarrymind.GetAliasDriverName(alias);
  } catch (const std::exception&) {
    return {};
  }
}

void TScheduleForm::SetAnalysisCell(const AnsiString& text, int col, int row) {
  StringGrid_AnalyzeSQL.SetRowCount(row + 1);
  StringGrid_AnalyzeSQL.SetCell(col, row, text);
  StringGrid_AnalyzeSQL.SetCell(0, row, "   " + IntToStr(row));
  ++AnalyzedItemCount;
}

void TScheduleForm::AnalyzeSelect() {
  const qm::core::AnalysisFields fields{StatementKind, SelectText, FirstWordLine, FirstWordColumn, SelectLine,
                                        SelectColumn, FromLine, FromColumn, WhereLine, WhereColumn,
                                        AnalyzedItemCount, MoreStatements, SelectItemLines, FromLines, ClauseLines,
                                        &JobWrittenItems};
  // Every result is replaced, also when the analyser raises part-way.
  qm::core::AnalyzeGridPort& grid = JobAnalyzeGrid();
  grid.Clear();
  qm::core::HandOverAnalysis(qm::core::AnalyzedStatement{}, fields);
  UnsplitQuery = false;

  JobDriverName = ReadAliasDriver(JobAlias);

  // The analyser reads lines as a line store holds them; the job's lines have no
  // terminator, so each gets the one the analyser strips again.
  std::vector<AnsiString> lines;
  lines.reserve(static_cast<size_t>(JobStatementLines.Count()));
  for (const AnsiString& l : JobStatementLines.Items()) lines.push_back(l + "\r\n");
  // Versioned comments as the job's own server reads them, where it is connected.
  long version = 0;
  try {
    if (Database1.Connected()) version = Database1.Connection().ServerVersion();
  } catch (const std::exception&) {
    version = 0;
  }
  qm::core::AnalyzedStatement st;
  qm::core::AnalyzeSelect(lines, JobDriverName, grid, st, version);
  qm::core::HandOverAnalysis(st, fields);
  UnsplitQuery = qm::core::IsUnsplitQuery(lines, JobDriverName, StatementKind);
}
