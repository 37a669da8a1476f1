/*
 * Shows either a run log or a schedule file in one of two grids that fill the same area; the data
 * module's LogViewMode decides which, 2 meaning schedules. The menu entry sets JobCount to 0 and
 * calls the reader for the mode, which fills the grid, adds to JobCount and sets the count boxes.
 * A double click on a row joins its path and file name and, for a QMF file, loads that session
 * through the LoadSessionText hook. Titles are padded by column width, so they are centred again
 * after each change of text or width.
 */
#include "app/ULogShowForm.h"

#include "app/Forms.h"
#include "app/UQuarrymind.h"
#include "core/StatementAnalyzer.h"
#include "core/UDataModule_Quarrymind.h"
#include "editor/VekEdit.h"
#include "platform/rtl/Cp932Find.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/JobGrid.h"
#include "scheduler/RunLog.h"
#include "scheduler/ScheduleFile.h"
#include "scheduler/UScheduleForm.h"

namespace {

// The columns the viewer's grids hold: the eight titled ones, the status last. The
// schedule grid shows the first three.
constexpr int kViewerColumns = 8;
// Column 7, counted from 0; counting and colouring both read the status here.
constexpr int kStatusColumn = kViewerColumns - 1;
constexpr int kScheduleShownColumns = 3;

const char* const kRunLogTitles[kViewerColumns] = {"スケジュール番号", "ファイル名", "ファイルパス", "保存場所",
                                                   "開始時間",         "終了時間",   "レコード数",   "ステータス"};
const char* const kScheduleTitles[kViewerColumns] = {
    "スケジュール番号", "スケジュールデータ", "データパス", "セーブ・ロードデータパス",
    "開始時刻",         "終了時刻",           "データ数",   "ステータス"};
constexpr TColor kRed = 0x0000FF;

// A line ends its record when its last "@/" begins within its last four bytes.
bool EndsRecord(const AnsiString& line) {
  // "...@/;" ends a record, and so does "@/" with one more byte behind the semicolon, but "@/abc"
  // does not. The search keeps to character boundaries because the second byte of a CP932
  // character can equal "@".
  const size_t last = qm::rtl::FindLastOnBoundary(line, "@/");
  return last != AnsiString::npos && last + 4 >= line.size();
}

// Empties row 0 too, so the callers have to write the titles again. It covers all eight columns
// even for the grid that shows three, since the hidden ones also hold values.
void ClearGrid(TStringGrid& g) {
  for (int r = 0; r < g.RowCount(); ++r)
    for (int c = 0; c < kViewerColumns; ++c) g.SetCell(c, r, "");
  g.SetRowCount(2);
}

void CountBox(TMemo& box, int n) { box.SetText(IntToStr(n)); }

void StyleCountBox(TMemo& box) {
  box.SetReadOnly(true);
  box.SetAlignRight(true);
  box.SetFontBold(true);
}

}  // namespace

TLogShowForm::TLogShowForm(TComponent* owner) : TForm(owner) {
  Name = "LogShowForm";
  SetCaption(SJ("LogShowForm"));
  SetBounds(15, 54, 1000, 640);

  Panel1.SetParent(this);
  Panel1.SetHeight(57);
  Panel1.SetAlign(alTop);
  struct Box {
    TLabel& label;
    const char* caption;
    TMemo& box;
  } boxes[] = {{Label1, "スケジュール数", MemoScheduleCnt},
               {Label2, "正常終了数", MemoOKCnt},
               {Label3, "異常終了数", MemoErrCnt},
               {Label4, "未処理数", MemoMishori}};
  int left = 12;
  // Label and box pairs stand 190 apart, at 12, 202, 392 and 582, which leaves 772 for the check
  // box.
  for (Box& b : boxes) {
    b.label.SetParent(&Panel1);
    b.label.SetCaption(qm::rtl::Utf8ToCp932(b.caption));
    b.label.SetBounds(left, 18, 96, 20);
    b.box.SetParent(&Panel1);
    b.box.SetBounds(left + 98, 12, 70, 32);
    StyleCountBox(b.box);
    left += 190;
  }
  CheckBoxErrStopFlg.SetParent(&Panel1);
  CheckBoxErrStopFlg.SetCaption(SJ("エラーで中断"));
  CheckBoxErrStopFlg.SetBounds(left, 18, 110, 20);
  // Never shown by this code; it only holds the stop-on-error setting read from a schedule file.
  CheckBoxErrStopFlg.SetVisible(false);

  Panel_Footer.SetParent(this);
  Panel_Footer.SetHeight(45);
  Panel_Footer.SetAlign(alBottom);
  Button_Ok.SetParent(&Panel_Footer);
  Button_Ok.SetCaption(SJ("OK"));
  Button_Ok.SetBounds(462, 8, 76, 29);
  Button_Ok.OnClick = [this](TObject*) { Close(); };

  const int logWidths[kViewerColumns] = {126, 144, 136, 111, 104, 106, 103, 130};
  StringGridLog.SetParent(this);
  StringGridLog.SetAlign(alClient);
  StringGridLog.SetColCount(kViewerColumns);
  StringGridLog.SetRowCount(2);
  StringGridLog.SetFixedRows(1);
  StringGridLog.SetFixedCols(0);
  for (int c = 0; c < kViewerColumns; ++c) StringGridLog.ColWidths[c] = logWidths[c];
  StringGridLog.SetRowSelect(true);
  StringGridLog.SetColSizing(true);
  StringGridLog.OnCellColor = [this](int, int row, uint32_t& background) {
    // Returning false leaves the cell's normal colour, as for the title row.
    if (row < 1) return false;
    const AnsiString status = StringGridLog.Cell(kStatusColumn, row);
    // Any other status turns the row red, including the one for jobs not processed. An empty
    // status marks a row without a job.
    if (status.empty() || status == SJ("正常終了")) return false;
    background = kRed;
    return true;
  };
  StringGridLog.OnDblClick = [this](TObject* s) { StringGridLogDblClick(s); };
  // The release may end a column drag, after which the titles need different padding.
  StringGridLog.OnMouseUp = [this](TObject*, TMouseButton, unsigned, int, int) { CenterTitles(StringGridLog); };

  const int scheduleWidths[kScheduleShownColumns] = {126, 340, 518};
  TStringGrid& sg = StringGridScheduleLogShowForm;
  sg.SetParent(this);
  sg.SetAlign(alClient);
  sg.SetColCount(kScheduleShownColumns);
  sg.SetRowCount(2);
  sg.SetFixedRows(1);
  sg.SetFixedCols(0);
  for (int c = 0; c < kScheduleShownColumns; ++c) sg.ColWidths[c] = scheduleWidths[c];
  sg.SetRowSelect(true);
  sg.SetColSizing(true);
  sg.OnDblClick = [this](TObject* s) { StringGridScheduleLogShowFormDblClick(s); };
  sg.OnMouseUp = [this](TObject*, TMouseButton, unsigned, int, int) { CenterTitles(StringGridScheduleLogShowForm); };
  // Both grids are aligned to the client area, so only one may be visible; FormShow switches
  // between them.
  sg.SetVisible(false);

  N1.SetCaption(SJ("ファイル(&F)"));
  LogsChe1.SetCaption(SJ("ログファイルを開く"));
  LogsChe1.SetShortCut(TextToShortCut("Ctrl+O"));
  LogsChe1.OnClick = [this](TObject* s) { LogsChe1Click(s); };
  N1.Add(&LogsChe1);
  MainMenu1.Add(&N1);
  SetMenu(&MainMenu1);

  OnShow = [this](TObject* s) { FormShow(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
}

void TLogShowForm::FormShow(TObject*) {
  // Without a data module the window acts as the run log viewer.
  const int mode = DataModule_Quarrymind ? DataModule_Quarrymind->LogViewMode : 1;
  const bool runLog = mode != 2;
  StringGridLog.SetVisible(runLog);
  StringGridScheduleLogShowForm.SetVisible(!runLog);
  SetCaption(runLog ? SJ("LogShowForm") : SJ("ScheduleShowForm"));
  LogsChe1.SetCaption(runLog ? SJ("ログファイルを開く") : SJ("スケジュールファイルを開く"));
  // A schedule has not been run, so it has no results to count and only the number of schedules
  // stays visible.
  for (TControl* c : std::initializer_list<TControl*>{&Label2, &MemoOKCnt, &Label3, &MemoErrCnt, &Label4, &MemoMishori})
    c->SetVisible(runLog);
  for (int c = 0; c < kViewerColumns; ++c) {
    StringGridLog.SetCell(c, 0, qm::rtl::Utf8ToCp932(kRunLogTitles[c]));
    StringGridScheduleLogShowForm.SetCell(c, 0, qm::rtl::Utf8ToCp932(kRunLogTitles[c]));
  }
  CenterTitles(StringGridLog);
  CenterTitles(StringGridScheduleLogShowForm);
  // Centres the button for the current width, even if no resize has happened yet.
  FormResize(nullptr);
}

void TLogShowForm::FormResize(TObject*) {
  // The narrowest window is 76 + 100 = 176 wide.
  if (Width() < Button_Ok.Width() + 100) SetWidth(Button_Ok.Width() + 100);
  // The footer spans the window (it may not be laid out yet).
  Button_Ok.SetLeft(Width() / 2 - Button_Ok.Width() / 2);
}

void TLogShowForm::LogsChe1Click(TObject*) {
  const int shown = JobCount;
  // The readers add to JobCount, so it has to start at 0; the old value is kept for a file that is
  // refused.
  JobCount = 0;
  const int mode = DataModule_Quarrymind ? DataModule_Quarrymind->LogViewMode : 1;
  const bool read = mode == 2 ? OpenScheduleFile() : LoadRunLogFile();
  if (!read) JobCount = shown;  // a file refused changed nothing
}

// A 10-byte title over a column 144 wide gets (144 - 60) / 8 = 10 blanks; one that is too wide is
// returned as it is.
AnsiString TLogShowForm::CenterHeaderText(const AnsiString& title, int col, const TStringGrid& grid) const {
  const int blanks = (grid.ColWidth(col) - 6 * static_cast<int>(title.size())) / 8;
  return blanks > 0 ? AnsiString(static_cast<size_t>(blanks), ' ') + title : title;
}

void TLogShowForm::CenterTitles(TStringGrid& grid) {
  // Trimming takes off the blanks of the last centring; otherwise each mouse release would push
  // the titles further right.
  for (int c = 0; c < kViewerColumns; ++c) grid.SetCell(c, 0, CenterHeaderText(Trim(grid.Cell(c, 0)), c, grid));
}

void TLogShowForm::NumberGridRows() {
  TStringGrid& g = DataModule_Quarrymind && DataModule_Quarrymind->LogViewMode == 2 ? StringGridScheduleLogShowForm
                                                                                     : StringGridLog;
  for (int r = 1; r < g.RowCount(); ++r) g.SetCell(0, r, IntToStr(r));
  // The grid never has fewer than two rows, so an empty list still has row 1. Its number is
  // removed when no file name stands beside it.
  if (g.RowCount() == 2 && g.Cell(1, 1).empty()) g.SetCell(0, 1, "");
}

// ---- run logs

void TLogShowForm::ClearRunLogGrid() {
  ClearGrid(StringGridLog);
  for (TMemo* box : {&MemoScheduleCnt, &MemoOKCnt, &MemoErrCnt, &MemoMishori}) box->SetText("");
}

bool TLogShowForm::LoadRunLogFile() {
  const AnsiString filter = ScheduleForm ? ScheduleForm->LogFileFilter : AnsiString();
  OpenDialog1.Filter = filter;
  // The log folder is offered only until a file has been chosen; after that the dialog keeps its
  // last file.
  if (OpenDialog1.FileName.empty() && ScheduleForm) OpenDialog1.InitialDir = ScheduleForm->LogFileDir;
  for (;;) {
    if (!OpenDialog1.Execute()) return true;
    // Asks again until the file has the LOG extension or the dialog is cancelled.
    if (TDataModule_Quarrymind::CheckFileExt("LOG", Trim(OpenDialog1.FileName)) == "Y") break;
  }
  TStringList lines;
  try {
    // Loaded into a local list first, so a failure here comes before the grid is touched.
    qm::scheduler::LoadBoundedLines(OpenDialog1.FileName, SJ("ログファイル"), lines);
  } catch (const std::exception& e) {
    // Refused before anything is listed: the rows shown stay.
    MessageDlg(SJ("ログファイルの読み込みに失敗しました。") + "\r\n" + e.what(), mtError, mbOK);
    return false;
  }
  try {
    ReadRunLogLines(lines);
  } catch (const std::exception&) {
    // Reading had already begun to fill the grid, so a half-read log is removed and the boxes show
    // 0.
    ClearGrid(StringGridLog);
    for (TMemo* box : {&MemoScheduleCnt, &MemoOKCnt, &MemoErrCnt, &MemoMishori}) box->SetText("0");
    MessageDlg(SJ("ログファイルの読み込みに失敗しました。"), mtError, mbOK);
  }
  CenterTitles(StringGridLog);
  return true;
}

// Collects lines into records, splits each record at "@/" into up to eight cells and counts it by
// status. JobCount must be 0 on entry, because it is compared with the sum of the three counts at
// the end.
void TLogShowForm::ReadRunLogLines(const TStringList& lines) {
  TStringGrid& g = StringGridLog;
  int normal = 0, abnormal = 0, unprocessed = 0;
  ClearRunLogGrid();
  int row = 1;
  AnsiString record;
  // Line 0 is the header record. A record runs over as many lines as it takes to reach
  // its closing "@/;"; a value broken over lines is joined without the break.
  auto finish = [&] {
    qm::rtl::BoundaryFinder marks(record, "@/");
    size_t from = 0;
    for (int k = 0; k < kViewerColumns; ++k) {
      const size_t mark = marks.Next();
      if (mark == AnsiString::npos) break;
      // Only text in front of a mark is stored: "1@/a.qmf@/;" yields the pieces "1" and "a.qmf",
      // and the closing semicolon is dropped.
      g.SetCell(k, row, qm::scheduler::RunLogFieldValue(record.substr(from, mark - from)));
      // Steps over the two bytes of "@/".
      from = mark + 2;
    }
    // Counts every record, also one without a file name, which gets no row and no status count.
    ++JobCount;
    if (!g.Cell(1, row).empty()) {
      const AnsiString status = g.Cell(kStatusColumn, row);
      if (status == SJ("正常終了")) ++normal;
      else if (status == SJ("未処理")) ++unprocessed;
      else ++abnormal;
      ++row;
      // Keeps one spare row below the last record for the next one to be written into.
      g.SetRowCount(row + 1);
    } else {
      // The row is used again, so cells of the nameless record must not show through in the next
      // one.
      for (int c = 0; c < kViewerColumns; ++c) g.SetCell(c, row, "");
    }
    record.clear();
  };
  for (int i = 1; i < lines.Count(); ++i) {
    const AnsiString& line = lines[i];
    // Blank lines between records are skipped, so they do not count as records of their own.
    if (line.empty() && record.empty()) continue;
    record += line;
    if (EndsRecord(line)) finish();
  }
  if (!record.empty()) finish();  // a last record cut short
  // Drops the spare row: after two records there are 4 rows, and 3 remain, the titles and two
  // records. With no record the count is still 2 and stays.
  if (g.RowCount() >= 3) g.SetRowCount(g.RowCount() - 1);
  // Clearing the grid emptied the title row as well.
  for (int c = 0; c < kViewerColumns; ++c) g.SetCell(c, 0, qm::rtl::Utf8ToCp932(kRunLogTitles[c]));
  // The counts are shown only if they add up. One record without a file name makes JobCount larger
  // than the sum, and all four boxes then show 0.
  if (JobCount == normal + abnormal + unprocessed) {
    CountBox(MemoScheduleCnt, JobCount);
    CountBox(MemoOKCnt, normal);
    CountBox(MemoErrCnt, abnormal);
    CountBox(MemoMishori, unprocessed);
  } else {
    for (TMemo* box : {&MemoScheduleCnt, &MemoOKCnt, &MemoErrCnt, &MemoMishori}) box->SetText("0");
  }
  CenterTitles(g);
}

// ---- schedule files

bool TLogShowForm::OpenScheduleFile() {
  TStringGrid& g = StringGridScheduleLogShowForm;
  OpenDialog1.Filter = ScheduleForm ? ScheduleForm->ScheduleFileFilter : AnsiString();
  const AnsiString dataDir = ScheduleForm ? ScheduleForm->ScheduleDataDir : AnsiString();
  // Offers the file chosen last in this window, or else the path the schedule window remembers.
  const AnsiString proposal = !OpenDialog1.FileName.empty() ? OpenDialog1.FileName : dataDir;
  const bool usable = TDataModule_Quarrymind::CheckFileExt("QMS", proposal) == "Y" &&
                      TScheduleForm::FileExistsCheck(dataDir) && TScheduleForm::PathFolderExists(proposal);
  // An unusable proposal is dropped, so the dialog opens without a file name.
  OpenDialog1.FileName = usable ? proposal : AnsiString();
  OpenDialog1.InitialDir = "";
  (ScheduleForm ? ScheduleForm->ScheduleLines : ownScheduleLines_).Clear();
  bool chosen = false;
  while (OpenDialog1.Execute()) {
    // Any other extension brings the dialog up again; cancelling ends the loop with nothing
    // chosen.
    if (TDataModule_Quarrymind::CheckFileExt("QMS", Trim(OpenDialog1.FileName)) == "Y") {
      chosen = true;
      break;
    }
  }
  // A file refused leaves the rows and the boxes as they were.
  if (chosen && !LoadScheduleFile(OpenDialog1.FileName)) return false;
  for (int c = 0; c < kViewerColumns; ++c) g.SetCell(c, 0, qm::rtl::Utf8ToCp932(kScheduleTitles[c]));
  CenterTitles(g);
  NumberGridRows();
  // LoadScheduleFile adds one more than the jobs listed, so 3 jobs give JobCount 4 and the box
  // shows 3. The test for 0 keeps -1 from appearing.
  MemoScheduleCnt.SetText(JobCount == 0 ? AnsiString("0") : IntToStr(JobCount - 1));
  for (TMemo* box : {&MemoOKCnt, &MemoErrCnt, &MemoMishori}) box->SetText("0");
  CenterTitles(g);
  Invalidate();
  // Selects the first row below the titles.
  g.SetRow(1);
  return true;
}

bool TLogShowForm::LoadScheduleFile(const AnsiString& path) {
  TStringGrid& g = StringGridScheduleLogShowForm;
  // The schedule window's own list is filled when that window exists, so both windows then share
  // the loaded lines.
  TStringList& lines = ScheduleForm ? ScheduleForm->ScheduleLines : ownScheduleLines_;
  try {
    qm::scheduler::LoadBoundedLines(path, SJ("スケジュールファイル"), lines);
  } catch (const std::exception& e) {
    MessageDlg(SJ("スケジュールの読み込みに失敗しました。") + "\r\n" + e.what(), mtError, mbOK);
    return false;
  }
  try {
    ClearGrid(g);
    // The schedule window's reader; only what a job line stores is kept (the output in
    // column 3, which the grid does not show).
    using qm::scheduler::kJobFile, qm::scheduler::kJobOutput;
    const qm::scheduler::ScheduleFileContent content = qm::scheduler::ReadScheduleJobs(
        lines, false, kJobOutput - kJobFile + 1,
        [&](int rows) {
          // Titles plus jobs: 5 jobs need 6 rows. With no jobs the count stays at 2, as a row must
          // remain below the fixed one.
          g.SetRowCount(std::max(2, rows + 1));
          g.SetFixedRows(1);
        },
        [&](int row, int k, AnsiString piece) { g.SetCell(kJobFile + k, row, std::move(piece)); });
    JobCount += content.rows + 1;  // one above the jobs listed, as the count box reads it
    // A file without this setting leaves the check box as it was.
    if (content.hasErrCheck) CheckBoxErrStopFlg.SetChecked(content.errCheck);
    // No file name in the first row means that no job was found; the file still counts as read.
    if (g.Cell(1, 1).empty())
      MessageDlg(SJ("設定が記述されていません。確認してください。"), mtInformation, mbOK);
    Invalidate();
    // Holds the whole file path and not just a folder; OpenScheduleFile proposes it next time and
    // tests its extension.
    if (ScheduleForm) ScheduleForm->ScheduleDataDir = path;
    return true;
  } catch (const std::exception&) {
    Invalidate();
    return false;
  }
}

// ---- reopening a job's session file

void TLogShowForm::StringGridLogDblClick(TObject*) { OpenRowSessionFile(StringGridLog); }
void TLogShowForm::StringGridScheduleLogShowFormDblClick(TObject*) { OpenRowSessionFile(StringGridScheduleLogShowForm); }

void TLogShowForm::OpenRowSessionFile(TStringGrid& grid) {
  const int row = grid.Row();
  // The folder in column 2 is joined to the name in column 1 with nothing between, so it must end
  // with its own separator, as in "C:\jobs\" and "a.qmf".
  const AnsiString path = grid.Cell(2, row) + grid.Cell(1, row);
  auto kind = [&](const char* k) { return TDataModule_Quarrymind::CheckFileExt(k, path) == "Y"; };
  const bool hasName = !grid.Cell(1, row).empty();
  // For these four kinds the dialog will propose the row's file next time, or nothing if the file
  // or its folder is not found.
  if (hasName && (kind("SQL") || kind("TXT") || kind("QMF") || kind("QMS")))
    OpenDialog1.FileName =
        TScheduleForm::FileExistsCheck(path) && TScheduleForm::PathFolderExists(path) ? path : AnsiString();
  // Only QMF files are loaded as sessions; the other kinds stop here.
  if (!ScheduleForm || !DataModule_Quarrymind || !hasName || !kind("QMF")) return;
  // Replaced just for the load and put back at the end. The catch below swallows standard
  // exceptions, so the last line is reached after a failed load too.
  const AnsiString kept = ScheduleForm->ExcelSettingDataDir;
  ScheduleForm->ExcelSettingDataDir = OpenDialog1.FileName;
  const AnsiString failed =
      SJ("Message     :設定ファイル読み出し中にエラーが発生しました。設定ファイルにエラーがある可能性があります。");
  try {
    TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
    if (Quarrymind) Quarrymind->Memo_SQL->Clear();
    // The lines and the text state are set before the hook is called.
    dm.LoadedFileLines->LoadFromFile(path);
    dm.SqlTextState = qm::core::kSqlTextNode;
    // An unset hook counts as success; otherwise a returned text is the error to show.
    const AnsiString error = LoadSessionText ? LoadSessionText(this) : AnsiString();
    if (!error.empty()) ShowMessage(failed + " " + error);
  } catch (const std::exception&) {
    ShowMessage(failed);
  }
  ScheduleForm->ExcelSettingDataDir = kept;
}

void TLogShowForm::ApplyLogViewLayout() {
  const int mode = ScheduleForm ? ScheduleForm->ScreenMode : 0;
  TStringGrid& sg = StringGridScheduleLogShowForm;
  // Screen mode 1 uses the smaller window; any other mode, or no schedule window, gets the large
  // one.
  if (mode == 1) {
    SetBounds(6, 9, 760, 556);
    sg.ColWidths[0] = 110;
    sg.ColWidths[1] = 110;
    sg.ColWidths[2] = 122;
  } else {
    SetBounds(15, 54, 1000, 640);
    sg.ColWidths[0] = 157;
    sg.ColWidths[1] = 164;
    sg.ColWidths[2] = 214;
  }
  // 38 is half the button's width of 76.
  Button_Ok.SetLeft(Width() / 2 - 38);
  sg.SetCell(0, 0, SJ("スケジュールデータ"));
  sg.SetCell(1, 0, SJ("データパス"));
  sg.SetCell(2, 0, SJ("セーブ・ロードデータパス"));
  for (int c = 1; c < kViewerColumns; ++c) sg.SetCell(c, 0, CenterHeaderText(Trim(sg.Cell(c, 0)), c, sg));
  NumberGridRows();
}
