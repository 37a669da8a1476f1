// The job grid: blank rows, numbering, caption centring with double-byte captions, row
// colours, hidden cells that never reach the view, keys, mouse ranges and the menus,
// and the two screen layouts.
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTableView>

#include "schedule_support.h"

namespace qm::scheduler::test {
namespace {

// Each cell gets the text row.column, such as 4.2, so a test can tell where a cell came from after
// rows have moved. Row 0 holds the captions, hence one row more than asked for; column 0 is left
// empty.
void Fill(JobGrid& g, int rows) {
  g.SetRowCount(rows + 1);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c < kJobGridCols; ++c) g.SetCell(c, r, IntToStr(r) + "." + IntToStr(c));
}

TEST(JobGrid, AJobsFileIsItsFolderAndNameWithOneSlashBetween) {
  struct Case {
    AnsiString folder, file, path;
  };
  // "表" ends in the byte of a backslash: a trail byte, not a separator.
  const Case cases[] = {{"/jobs/", "a.qmf", "/jobs/a.qmf"},
                        {"/jobs", "a.qmf", "/jobs/a.qmf"},
                        {"/", "a.qmf", "/a.qmf"},
                        {"", "a.qmf", "a.qmf"},
                        {"/d/\x95\x5C", "a.qmf", "/d/\x95\x5C/a.qmf"}};
  JobGrid g;
  g.SetRowCount(2);
  // The cases share row 1 of one grid, each overwriting the one before. A slash is added only to a
  // folder that is not empty and does not already end in one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    g.SetCell(kJobFolder, 1, c.folder);
    g.SetCell(kJobFile, 1, c.file);
    EXPECT_EQ(JobFilePath(g, 1), c.path);
  }
}

TEST(JobGrid, BlankRowsAreRemovedWithTheirHiddenCellsMovingAlong) {
  JobGrid g;
  Fill(g, 4);
  g.SetCell(kJobFile, 2, "");
  g.SetCell(kJobFile, 3, "");
  // Rows 2 and 3 of the four have no file name, so old rows 1 and 4 stay and are numbered 1 and 2.
  // The row count of 3 includes the captions.
  RemoveBlankJobRows(g);
  ASSERT_EQ(g.RowCount(), 3);
  for (int r : {1, 2}) {
    // Row 2 now holds what Fill wrote to row 4, so its cells still read 4.column. A hidden cell
    // left behind would read 2.column and give one job another job's login.
    const int from = r == 1 ? 1 : 4;
    SCOPED_TRACE(r);
    EXPECT_EQ(g.Cell(kJobNumber, r), IntToStr(r));
    for (int c : {kJobFile, kJobFolder, kJobOutput, kJobUser, kJobPassword, kJobAlias, kJobState})
      EXPECT_EQ(g.Cell(c, r), IntToStr(from) + "." + IntToStr(c)) << c;
    // Fill wrote these columns too; for the rows that stay, the removal empties them instead of
    // moving them.
    for (int c = kJobStart; c <= kJobStatus; ++c) EXPECT_EQ(g.Cell(c, r), "") << c;
  }
  // A list whose only row is blank keeps it; a cell of blanks counts as filled.
  JobGrid one;
  Fill(one, 1);
  one.SetCell(kJobFile, 1, "");
  RemoveBlankJobRows(one);
  EXPECT_EQ(one.RowCount(), 2);
  JobGrid blanks;
  Fill(blanks, 3);
  blanks.SetCell(kJobFile, 1, "  ");
  for (int r : {2, 3}) blanks.SetCell(kJobFile, r, "");
  RemoveBlankJobRows(blanks);
  // Row 1 stays because two blanks are not an empty name; rows 2 and 3 go.
  EXPECT_EQ(blanks.RowCount(), 2);
  EXPECT_EQ(blanks.Cell(kJobPassword, 1), "1.9");
  // Row 2 now lies outside the grid and reads as empty, so the password it had can no longer be
  // fetched.
  EXPECT_EQ(blanks.Cell(kJobPassword, 2), "");
}

// The writes go one column past the last, one row past the last and to column -1. None may enlarge
// the grid, and reading such a cell gives an empty text.
TEST(JobGrid, WritesOutsideTheGridDoNothing) {
  JobGrid g;
  Fill(g, 2);
  g.SetCell(kJobGridCols, 1, "x");
  g.SetCell(kJobFile, 3, "x");
  g.SetCell(-1, 1, "x");
  EXPECT_EQ(g.RowCount(), 3);
  EXPECT_EQ(g.Cell(kJobGridCols, 1), "");
  EXPECT_EQ(g.Cell(kJobFile, 3), "");
}

// A byte counts as 6 pixels, and the blanks put in front are the spare width div 8, never fewer
// than 0. Ten bytes in 157 pixels leave 97 spare, which gives 12 blanks.
TEST(JobGrid, CaptionsAreCentredByBytes) {
  struct Case {
    const char* text;
    int width;
    int blanks;
  } cases[] = {
      {"ABCDEFGHIJ", 157, 12},          // (157 - 60) div 8
      {"スケジュールデータ", 157, 6},    // 18 bytes: (157 - 108) div 8
      {"スケジュールデータ", 110, 0},    // 2 pixels spare
      {"セーブ・ロードデータパス", 214, 8}, // 24 bytes: (214 - 144) div 8
      {"セーブ・ロードデータパス", 122, 0}, // wider than its column
      {"データ数", 59, 1},              // 8 bytes: (59 - 48) div 8
      {"ABCDEFGHIJ", 60, 0},            // exactly as wide
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The width is counted in CP932 bytes, two for each of these kana. In UTF-8 the nine kana of
    // the second case would take 27 bytes, or 162 pixels, and get no blanks in 157 instead of 6.
    const AnsiString text = qm::rtl::Utf8ToCp932(c.text);
    EXPECT_EQ(CenterCaption(text, c.width), AnsiString(static_cast<size_t>(c.blanks), ' ') + text);
  }
}

// The rules apply in order: lime for the row about to run, then red for state 1, then aqua for
// state 2 or for a job row while loading. Otherwise the result is 0, as it is for the caption row
// even while loading.
TEST(JobGrid, RowColours) {
  JobGrid g;
  Fill(g, 3);
  g.SetCell(kJobState, 1, "1");
  g.SetCell(kJobState, 2, "2");
  g.SetCell(kJobState, 3, "");
  struct Case {
    const char* what;
    int row;
    bool loading, running;
    // The row about to run is runRow + 1: with 0 it is row 1, and with 1 it is row 2 while row 1
    // shows its own state again.
    int runRow;
    uint32_t color;
  } cases[] = {
      {"failed", 1, false, false, 1, kRowRed},
      {"failed, also while loading", 1, true, false, 1, kRowRed},
      {"login unchecked", 2, false, false, 1, kRowAqua},
      {"checked", 3, false, false, 1, 0},
      {"checked while loading", 3, true, false, 1, kRowAqua},
      {"captions while loading", 0, true, false, 1, 0},
      {"about to run: lime over red", 1, false, true, 0, kRowLime},
      {"about to run: lime over aqua", 2, true, true, 1, kRowLime},
      {"the finished row keeps its state", 1, false, true, 1, kRowRed},
      {"not running: no lime", 2, false, false, 1, kRowAqua},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(JobRowColor(g, c.row, c.loading, c.running, c.runRow), c.color);
  }
}

class ScheduleGridTest : public ScheduleTest {
 protected:
  // The grid counts column first and the Qt model row first, so the two arguments change places
  // here.
  QModelIndex Index(int col, int row) { return S().StringGridSchedule.View()->model()->index(row, col); }
  QPoint Centre(int col, int row) { return S().StringGridSchedule.View()->visualRect(Index(col, row)).center(); }
};

// Hiding a column only stops it being drawn; its data could still be asked of the model. So the
// model itself must give an invalid value for the hidden cells in each role tried.
TEST_F(ScheduleGridTest, HiddenCellsNeverReachTheView) {
  Rows({{"a.qmf", "/d/", "/o/a.xlsx"}});
  G().SetCell(kJobUser, 1, "scott");
  G().SetCell(kJobPassword, 1, "tiger");
  G().SetCell(kJobAlias, 1, "QmPg");
  QAbstractItemModel* m = S().StringGridSchedule.View()->model();
  // A visible cell does come through, which shows that the invalid values below are not due to an
  // empty model.
  EXPECT_EQ(m->data(Index(kJobFile, 1)).toString().toStdString(), "a.qmf");
  for (int c = kJobUser; c <= kJobState; ++c) {
    for (int role : {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole}) EXPECT_FALSE(m->data(Index(c, 1), role).isValid());
    EXPECT_TRUE(S().StringGridSchedule.View()->isColumnHidden(c));
  }
}

TEST_F(ScheduleGridTest, KeysMouseRangesAndMenus) {
  Rows({{"a", "/d/", ""}, {"b", "/d/", ""}, {"c", "/d/", ""}, {"d", "/d/", ""}, {"e", "/d/", ""}});
  S().ScreenMode = 0;
  S().FormShow(nullptr);
  // The mouse positions below are taken from the view's own cell rectangles, so the window is
  // shown before Centre is called.
  S().Show();
  TSettingGrid& g = S().StringGridSchedule;
  // Any key in the status column moves to column 0 of the next row, from the last to row 1.
  g.SetCol(kJobStatus);
  // Row 5 is the last of the five jobs, so the next row is 1 and not the caption row 0.
  g.SetRow(5);
  unsigned short key = 'A';
  S().StringGridScheduleKeyDown(nullptr, key, 0);
  EXPECT_EQ(g.Row(), 1);
  EXPECT_EQ(g.Col(), 0);
  g.SetCol(kJobStatus);
  g.SetRow(2);
  S().StringGridScheduleKeyDown(nullptr, key, 0);
  EXPECT_EQ(g.Row(), 3);
  // Outside the status column the same key leaves the current row at 3.
  g.SetCol(kJobFile);
  S().StringGridScheduleKeyDown(nullptr, key, 0);
  EXPECT_EQ(g.Row(), 3);

  // Dragging with the left button from row 5 up to row 2 leaves the range 5..2.
  QPoint p5 = Centre(kJobFolder, 5), p2 = Centre(kJobFolder, 2);
  g.MouseDown(mbLeft, 0, p5.x(), p5.y());
  g.MouseMove(0, p2.x(), p2.y());
  g.MouseUp(mbLeft, 0, p2.x(), p2.y());
  // The range keeps the direction of the drag, so its start can be the larger number.
  EXPECT_EQ(S().SelectionStartRow, 5);
  EXPECT_EQ(S().SelectionEndRow, 2);
  // The pop-up over a row of the range offers the group entries only.
  S().StringGridScheduleMouseDown(nullptr, mbRight, 0, Centre(kJobFolder, 3).x(), Centre(kJobFolder, 3).y());
  // The pop-up handler gets no position of its own; it goes by the last mouse move, which
  // therefore has to come before it.
  g.MouseMove(0, Centre(kJobFolder, 3).x(), Centre(kJobFolder, 3).y());
  S().PopupMenu1Popup(nullptr);
  // A right press inside the range does not start a new one.
  EXPECT_EQ(S().SelectionStartRow, 5);
  for (TMenuItem* m : {&S().N19, &S().N20}) EXPECT_TRUE(m->Visible());
  for (TMenuItem* m : {&S().N18, &S().N9, &S().ExcelPassWordReSetPop, &S().N17, &S().ExcelPassWordReSet})
    EXPECT_FALSE(m->Visible());
  // A left click makes a single row again; the pop-up then moves to the row under the mouse.
  g.MouseDown(mbLeft, 0, Centre(kJobFile, 1).x(), Centre(kJobFile, 1).y());
  g.MouseUp(mbLeft, 0, Centre(kJobFile, 1).x(), Centre(kJobFile, 1).y());
  EXPECT_EQ(S().SelectionStartRow, 1);
  EXPECT_EQ(S().SelectionEndRow, 1);
  g.MouseMove(0, Centre(kJobOutput, 4).x(), Centre(kJobOutput, 4).y());
  S().PopupMenu1Popup(nullptr);
  EXPECT_EQ(g.Row(), 4);
  EXPECT_EQ(g.Col(), kJobOutput);
  for (TMenuItem* m : {&S().N18, &S().N9, &S().ExcelPassWordReSetPop, &S().N17, &S().ExcelPassWordReSet})
    EXPECT_TRUE(m->Visible());
  for (TMenuItem* m : {&S().N19, &S().N20}) EXPECT_FALSE(m->Visible());
  // The edit menu follows the range too.
  S().SelectionStartRow = 2;
  S().SelectionEndRow = 4;
  S().N2Click(nullptr);
  for (TMenuItem* m : {&S().N19, &S().N20}) EXPECT_TRUE(m->Visible());
  for (TMenuItem* m : {&S().N17, &S().N18, &S().N10, &S().ExcelPassWordReSet}) EXPECT_FALSE(m->Visible());
  // A start of 0 means that no range is marked: the entries for a single row return, and the end
  // equals the grid's current row.
  S().SelectionStartRow = 0;
  S().N2Click(nullptr);
  EXPECT_EQ(S().SelectionEndRow, g.Row());
  for (TMenuItem* m : {&S().N17, &S().N18, &S().N10, &S().ExcelPassWordReSet}) EXPECT_TRUE(m->Visible());
  S().Hide();
}

// After a run the list ends without a blank row: a double click below the last row
// still adds a job, as on the class library's grid.
TEST_F(ScheduleGridTest, ADoubleClickBelowTheRowsAddsAJob) {
  Rows({{"a.qmf", "/d/", ""}, {"b.qmf", "/d/", ""}});
  S().ScreenMode = 0;
  S().FormShow(nullptr);
  S().Show();
  QWidget* viewport = S().StringGridSchedule.View()->viewport();
  // The point lies 40 pixels under the last row, inside the viewport but on no cell.
  const QPoint below(Centre(kJobFile, 2).x(), S().StringGridSchedule.View()->visualRect(Index(kJobFile, 2)).bottom() + 40);
  ASSERT_LT(below.y(), viewport->height());
  qm::ui::DialogScript script;
  // The answer is queued before the click, because the file dialog opens and closes while
  // sendEvent is still running.
  script.Then(qm::ui::DialogAnswer::CancelFile());
  // Qt item views get their mouse events through the viewport, so the event goes there and not to
  // the table itself.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, below, viewport->mapToGlobal(below), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &dbl);
  ASSERT_EQ(script.Seen().size(), 1u);
  EXPECT_EQ(script.Seen()[0].kind, qm::ui::DialogKind::OpenDialog);
  // The dialog was cancelled, so both jobs must be as they were.
  EXPECT_EQ(G().Cell(kJobFile, 1), "a.qmf");
  EXPECT_EQ(G().Cell(kJobFile, 2), "b.qmf");
  S().Hide();
}

TEST_F(ScheduleGridTest, ScreenLayoutsAndTheLeastWidth) {
  struct Case {
    int mode;
    int left, top, width, height;
    int widths[7];
  } cases[] = {
      {0, 15, 54, 1000, 640, {157, 164, 214, 90, 83, 59, 152}},
      {1, 6, 9, 760, 556, {110, 110, 122, 79, 73, 59, 115}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    S().ScreenMode = c.mode;
    S().ApplyScreenLayout();
    EXPECT_EQ(S().Left(), c.left);
    EXPECT_EQ(S().Top(), c.top);
    EXPECT_EQ(S().Width(), c.width);
    EXPECT_EQ(S().Height(), c.height);
    EXPECT_EQ(G().ColWidth(0), 40);
    for (int col = 1; col <= 7; ++col) {
      EXPECT_EQ(G().ColWidth(col), c.widths[col - 1]) << col;
      // The captions are padded anew for each layout: column 1 is centred in 157 pixels in mode 0
      // and in 110 in mode 1.
      EXPECT_EQ(G().Cell(col, 0), CenterCaption(JobCaptions()[col], c.widths[col - 1])) << col;
    }
    // The buttons are placed from the middle of the window: width 1000 gives 324, 462 and 600,
    // width 760 gives 204, 342 and 480.
    EXPECT_EQ(S().Button_Exec.Left(), c.width / 2 - 176);
    EXPECT_EQ(S().Button_Delete_All.Left(), c.width / 2 - 38);
    EXPECT_EQ(S().Button_Cancel.Left(), c.width / 2 + 100);
  }
  S().SetWidth(200);
  S().FormResize(nullptr);
  // FormResize raises a width of 200 to the least allowed, 328.
  EXPECT_EQ(S().Width(), 3 * 76 + 100);
}

// The first showing resizes the window and a later one does not: every showing places the
// footer's buttons alike, each centred on its quarter of the footer.
TEST_F(ScheduleGridTest, EveryShowingPlacesTheButtonsAlike) {
  S().ScreenMode = 0;
  auto lefts = [&] {
    return std::vector<int>{S().Button_Exec.Left(), S().Button_Delete_All.Left(), S().Button_Cancel.Left()};
  };
  std::vector<std::vector<int>> seen;
  for (int showing = 0; showing < 3; ++showing) {
    S().Show();
    // Resizing can leave events waiting; they are handled before the positions are read.
    QCoreApplication::processEvents();
    seen.push_back(lefts());
    S().Close();
    QCoreApplication::processEvents();
  }
  const int f = S().Panel_Footer.Width();
  const int w = S().Button_Exec.Width();
  // The division comes before the multiplication, which matters for odd widths: a footer of 1002
  // puts the third centre at 250 * 3 = 750, not 751. With 1000 and buttons of 76 the lefts are
  // 212, 462 and 712.
  EXPECT_EQ(seen[0], (std::vector<int>{f / 4 - w / 2, f / 2 - w / 2, f / 4 * 3 - w / 2}));
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(seen[2], seen[0]);
}

TEST_F(ScheduleGridTest, CreationShowingAndClearing) {
  EXPECT_EQ(S().RunRow, 1);
  EXPECT_EQ(S().StopOnError, 1);
  EXPECT_EQ(S().ItemNameRow, "TRUE");
  EXPECT_TRUE(S().CheckBoxErrStopFlg.Checked());
  EXPECT_EQ(S().ProgramVersion, "2.2.0.0");
  EXPECT_EQ(S().Timer1.Interval(), 0);
  EXPECT_FALSE(S().N17.Visible());
  EXPECT_FALSE(S().N19.Visible());
  S().CheckBoxErrStopFlg.SetChecked(false);
  EXPECT_EQ(S().StopOnError, 0);
  S().SetJobSwitch(qm::excel::LayoutSwitch::KoumokuName, false);
  EXPECT_EQ(S().ItemNameRow, "FALSE");

  // The test clock is set first, because FormShow fills the start fields from it, with month, day,
  // hour and minute padded to two digits.
  clock_.Set(2025, 7, 4, 8, 5);
  S().FormShow(nullptr);
  EXPECT_EQ(S().EditFirstYear.Text(), "2025");
  EXPECT_EQ(S().EditFirstMonth.Text(), "07");
  EXPECT_EQ(S().EditFirstDay.Text(), "04");
  EXPECT_EQ(S().EditFirstHour.Text(), "08");
  EXPECT_EQ(S().EditFirstMinute.Text(), "05");
  EXPECT_EQ(S().Button_Cancel.Caption(), SJ("閉じる"));
  EXPECT_EQ(S().RunStepCode, "CSC_200024");

  Rows({{"a.qmf", "/d/", ""}, {"b.qmf", "/d/", ""}});
  G().SetCell(kJobPassword, 2, "secret");
  S().EditEndTime.SetText("2025/07/04 08:10:00");
  S().Button_Delete_AllClick(nullptr);
  // Deleting all jobs leaves the captions and one empty row, the smallest list.
  EXPECT_EQ(G().RowCount(), 2);
  EXPECT_EQ(G().Cell(kJobFile, 1), "");
  EXPECT_EQ(G().Cell(kJobPassword, 2), "");
  // This goes further than deleting the jobs: the caption row is emptied as well.
  S().ClearScheduleCells();
  EXPECT_EQ(G().Cell(kJobFile, 0), "");
  EXPECT_EQ(S().EditEndTime.Text(), "");
}

}  // namespace
}  // namespace qm::scheduler::test
