// The settings window's own handlers: keys in both grids, the switches and the three
// layouts with their control positions, the template chooser, the cell-address filter,
// the row commands and menus, and what reaches the data module's settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>
#include <QTabBar>
#include <QTabWidget>

#include "excel/LayoutGrids.h"
#include "excel/excel_setting_dialogs_support.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/KeyPress.h"
#include "scheduler/UScheduleForm.h"

using namespace qm::excel;
using qm::ui::DialogAnswer;
using qm::ui::DialogButton;
using qm::ui::DialogScript;

namespace {

// Turns a UTF-8 literal into CP932, the encoding the grid cells are compared in.
AnsiString J(const char* utf8) { return qm::rtl::Utf8ToCp932(utf8); }
// Qt's arrow codes do not fit the 16-bit key the handlers take, so only the low half is kept:
// Key_Right 0x01000014 becomes 0x14 and Key_Left 0x01000012 becomes 0x12.
constexpr unsigned short kRight = Qt::Key_Right & 0xFFFF, kLeft = Qt::Key_Left & 0xFFFF;

class SettingHandlers : public ExcelDialogsTest {
 protected:
  // The base fixture is set up before Prepare uses its windows. Every test here then starts with
  // captions in row 0 and the items a, b and c in rows 1 to 3.
  void SetUp() override {
    ExcelDialogsTest::SetUp();
    Prepare("SELECT a, b, c FROM t");
  }
  TSettingGrid& Items() { return X().StringGrid_ExcelSet_Col; }
  // A key typed at col; the key-down came while the recorded column was downAt.
  bool Press(int col, char key, int downAt = 0) {
    X().ExcelGridRows.SetCol(col);
    // The grid's current column and the recorded one are set apart on purpose, so a case can have
    // them disagree. Zero can mean "the same" because no case records column 0.
    DM().ExcelState.ExcelGridCol = downAt ? downAt : col;
    unsigned short k = 0;
    // The key-down handler has to run before the character, because the filter's answer depends on
    // what was recorded at that moment. Key 0 is no arrow, so the cell stays where it is.
    X().StringGrid_ExcelSet_ColKeyDown(nullptr, k, 0);
    return Items().PressKey(key);
  }
};

TEST_F(SettingHandlers, KeysTypedIntoTheItemGridFollowColumnAndLayout) {
  struct Case {
    int layout;  // 0 table, 1 fixed form, 2 extended list
    int col;
    char key;
    bool passes;
    int downAt;  // recorded column at the key-down, 0: the same column
  };
  // In a report layout the cell column takes any key that came as an edit key; one that
  // came while the format column was recorded keeps to a cell address.
  const Case cases[] = {
      {0, 1, 'x', true, 0},  {0, 2, '.', true, 0},  {0, 3, '7', true, 0},  {0, 3, 'B', false, 0},
      {0, 3, 8, true, 0},    {0, 4, '1', false, 0}, {0, 5, 'q', true, 0},  {1, 3, 'B', true, 0},
      {1, 3, '5', true, 0},  {1, 3, '-', true, 0},  {1, 3, '-', false, 4}, {1, 3, 'b', true, 4},
      {2, 3, 'z', true, 4},  {2, 3, ' ', false, 4}, {2, 4, 'a', false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.layout << "/" << c.col << "/" << int(c.key));
    // Both switches are set for every case, since the layout of the case before is still in force.
    // Going from fixed form to extended list, the first is off before the second goes on.
    X().CheckBoxKoteiOut.SetChecked(c.layout == 1);
    X().CheckBoxKakuchoIchiran.SetChecked(c.layout == 2);
    // The same character can go either way. In the fixed form '-' at column 3 passes when column 3
    // was recorded, and is refused when column 4 was. In the table layout column 3 takes '7' and
    // backspace (8) but not 'B'.
    EXPECT_EQ(Press(c.col, c.key, c.downAt), c.passes);
    // Holds also where downAt differs: with 4 recorded and the grid at column 3, MouseGridCol is 3
    // after the key.
    EXPECT_EQ(DM().ExcelState.MouseGridCol, c.col);
  }
  // The caption of the cell column follows the layout.
  X().CheckBoxKakuchoIchiran.SetChecked(false);
  X().CheckBoxKoteiOut.SetChecked(true);
  EXPECT_EQ(Trim(X().ExcelGridRows.Cell(kItemWidth, 0)), J("セル"));
}

TEST_F(SettingHandlers, ArrowKeysWrapAroundInBothGrids) {
  struct Case {
    bool pivot;
    int row, col;
    unsigned short key;
    int toRow, toCol;
  };
  // Three item rows and columns 1 to 4 form a ring that leaves out the caption row. Right from
  // (1,4) goes to (2,1), and from the last cell (3,4) to (1,1). Left from (1,1) goes to (3,4).
  // From (2,2) the handlers move nothing, as no edge is crossed.
  const Case cases[] = {
      {false, 3, 4, kRight, 1, 1}, {false, 1, 4, kRight, 2, 1}, {false, 2, 1, kLeft, 1, 4},
      {false, 1, 1, kLeft, 3, 4},  {false, 2, 2, kRight, 2, 2}, {true, 3, 4, kRight, 1, 1},
      {true, 1, 1, kLeft, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pivot << " " << c.row << "," << c.col);
    TSettingGrid& g = c.pivot ? X().StringGrid_PivotSet_Col : Items();
    g.SetRow(c.row);
    g.SetCol(c.col);
    // The handlers compare against the recorded column, so it is set by hand to the cell where the
    // key goes down.
    if (c.pivot) DM().ExcelState.PivotGridCol = c.col;
    else DM().ExcelState.ExcelGridCol = c.col;
    unsigned short key = c.key;
    if (c.pivot) {
      // Down and up are sent as a pair, as one real keystroke gives them, and the results are read
      // only after both.
      X().StringGrid_PivotSet_ColKeyDown(nullptr, key, 0);
      X().StringGrid_PivotSet_ColKeyUp(nullptr, key, 0);
      EXPECT_EQ(DM().ExcelState.PivotGridRow, c.toRow);
    } else {
      X().StringGrid_ExcelSet_ColKeyDown(nullptr, key, 0);
      X().StringGrid_ExcelSet_ColKeyUp(nullptr, key, 0);
      EXPECT_EQ(DM().ExcelState.ExcelGridRow, c.toRow);
    }
    EXPECT_EQ(g.Row(), c.toRow);
    EXPECT_EQ(g.Col(), c.toCol);
    // The view follows the model's current cell.
    EXPECT_EQ(g.View()->currentIndex().row(), c.toRow);
  }
  // Editing is on for the text columns, off for the format labels.
  unsigned short none = 0;
  // Key 0 moves nothing. The key-up is run for its other effect, setting the editing state to suit
  // the current column.
  Items().SetCol(2);
  X().StringGrid_ExcelSet_ColKeyUp(nullptr, none, 0);
  EXPECT_TRUE(Items().Editing());
  Items().SetCol(4);
  X().StringGrid_ExcelSet_ColKeyUp(nullptr, none, 0);
  EXPECT_FALSE(Items().Editing());
  // Turning editing off must not take column resizing with it.
  EXPECT_TRUE(Items().ColSizing());
}

TEST_F(SettingHandlers, TypingIntoTheViewGoesThroughTheKeyFilter) {
  X().Show();
  Items().SetRow(1);
  Items().SetCol(3);
  unsigned short none = 0;
  // Switches editing on for column 3 first. Without an editable cell the view would open no editor
  // for the keys below.
  X().StringGrid_ExcelSet_ColKeyUp(nullptr, none, 0);
  QTableView* v = Items().View();
  v->setFocus();
  auto type = [&](int qtKey, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier, text);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : v;
    // The press may open an editor and move the focus to it, so the release looks up the focus
    // widget afresh. A widget remembered from before the press could be the wrong one.
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : v, &release);
    QApplication::processEvents();
  };
  type(Qt::Key_1, "1");
  type(Qt::Key_B, "B");  // a width takes digits only
  type(Qt::Key_2, "2");
  type(Qt::Key_Return, "\r");
  // The 'B' between the two digits is dropped without closing the editor or clearing what was
  // typed, so "1", "B", "2" and Return leave "12".
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemWidth, 1), "12");
  X().Hide();
}

// Clicked and typed as a user does, from a freshly opened window: the first key lands in
// the cell, after arrows have left editing off on the format labels too.
TEST_F(SettingHandlers, ClickingACellAndTypingKeepsEveryKey) {
  X().Show();
  QTableView* v = Items().View();
  v->setFocus();
  auto send = [&](QEvent::Type t, int qtKey, const QString& text) {
    QKeyEvent e(t, qtKey, Qt::NoModifier, text);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : v, &e);
  };
  auto key = [&](int qtKey, const QString& text = {}) {
    send(QEvent::KeyPress, qtKey, text);
    QApplication::processEvents();  // Enter closes the editor from the event loop
    send(QEvent::KeyRelease, qtKey, text);
    QApplication::processEvents();
  };
  auto click = [&](int col, int row) {
    // The lambda takes the column first, as the grids do, and the model takes the row first.
    // visualRect is in viewport coordinates, which is why the events go to the viewport and not to
    // the view.
    const QPoint p = v->visualRect(v->model()->index(row, col)).center();
    const QPoint g = v->viewport()->mapToGlobal(p);
    QMouseEvent press(QEvent::MouseButtonPress, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, p, g, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v->viewport(), &press);
    QApplication::sendEvent(v->viewport(), &release);
    QApplication::processEvents();
  };
  auto type = [&](const char* s) {
    // Both cases of a letter map to the same Qt key and the text alone carries the case: 'b' and
    // 'B' give Key_A + 1, '2' gives Key_0 + 2. The arithmetic holds for letters and digits only.
    for (const char* p = s; *p; ++p) key(*p >= 'a' ? Qt::Key_A + (*p - 'a') : *p >= 'A' ? Qt::Key_A + (*p - 'A') : Qt::Key_0 + (*p - '0'), QString(QChar(*p)));
    key(Qt::Key_Return, "\r");
  };
  // Kept so that the check after typing compares with what was there before, whatever that was.
  const AnsiString labels = X().ExcelGridRows.Cell(kItemLabels, 2);
  // Reached with the keyboard, no click: the current cell takes the first key.
  ASSERT_EQ(Items().Col(), kItemName);
  ASSERT_EQ(Items().Row(), 1);
  type("ab");
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemName, 1), "ab");
  click(kItemAlias, 1);
  type("Name");
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemAlias, 1), "Name");
  click(kItemWidth, 1);
  type("25");
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemWidth, 1), "25");
  // Right arrow onto the format labels switches editing off there; typing changes nothing.
  click(kItemWidth, 2);
  // Column 3 to column 4 lies inside the row, so this is an ordinary step and not a wrap. The
  // key-up at the new column is what switches editing off.
  key(Qt::Key_Right);
  EXPECT_EQ(Items().Col(), kItemLabels);
  type("x");
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemLabels, 2), labels);
  // Input method text has no key-down of its own.
  click(kItemAlias, 3);
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("名前"));
  // The commit goes straight to the focus widget with no key event before it, so the cell has to
  // be editable from the click alone.
  QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : v, &commit);
  key(Qt::Key_Return, "\r");
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemAlias, 3), J("名前"));
  click(kItemName, 2);
  type("Sum");
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemName, 2), "Sum");
  EXPECT_EQ(X().PivotGridRows.Cell(kPivotName, 2), "Sum");  // the key-up after the edit
  X().Hide();
}

TEST_F(SettingHandlers, EditingANameCarriesItToThePivotGrid) {
  Items().SetRow(2);
  Items().SetCol(1);
  unsigned short none = 0;
  // Makes column 1 editable. The flags checked below depend on it.
  X().StringGrid_ExcelSet_ColKeyUp(nullptr, none, 0);
  // Typed through the view's editor, as a user types.
  QTableView* v = Items().View();
  ASSERT_TRUE(v->model()->flags(v->model()->index(2, 1)) & Qt::ItemIsEditable);
  // The caption row stays closed to editing even while its column is open.
  EXPECT_FALSE(v->model()->flags(v->model()->index(0, 1)) & Qt::ItemIsEditable);
  // Writes through the model, the way an item view's editor hands over its text. The key-up that
  // follows is what takes the name on to the pivot grid.
  v->model()->setData(v->model()->index(2, 1), QString("b2"));
  X().StringGrid_ExcelSet_ColKeyUp(nullptr, none, 0);
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemName, 2), "b2");
  EXPECT_EQ(X().PivotGridRows.Cell(kPivotName, 2), "b2");
}

TEST_F(SettingHandlers, LayoutSwitchesPlaceTheirControls) {
  // One expected control: a coordinate of -1 skips that check, but visibility is compared for each
  // entry.
  struct Pos {
    TControl* c;
    int left, top;  // -1: not checked
    bool shown;
  };
  auto check = [](const std::vector<Pos>& want) {
    for (const Pos& p : want) {
      SCOPED_TRACE(p.c->Name.empty() ? "control" : p.c->Name);
      if (p.left >= 0) {
        EXPECT_EQ(p.c->Left(), p.left);
      }
      if (p.top >= 0) {
        EXPECT_EQ(p.c->Top(), p.top);
      }
      EXPECT_EQ(p.c->Visible(), p.shown);
    }
  };
  // Width, label and format are filled and the pivot switch is turned on first, so that the checks
  // after the layout change show them cleared and not merely empty from the start.
  X().ExcelGridRows.SetCell(kItemWidth, 1, "12");
  X().ExcelGridRows.SetCell(kItemLabels, 1, J("〔中央出力〕"));
  X().ExcelGridRows.SetCell(kItemFormats, 1, "002/   /   /   /,");
  X().CheckBoxPivotTable.SetChecked(true);

  X().CheckBoxKoteiOut.SetChecked(true);
  // The start-row controls are hidden here, so the rows below move up by 24: the title box goes
  // from 36 in the table layout to 12 and the sheet name box from 60 to 36. The edits sit 8 above
  // their boxes, and Panel6 rises from 200 to 100.
  check({{&X().CheckBoxTitle, -1, 12, true},
         {&X().EditTitle, -1, 4, true},
         {&X().CheckBoxSheetName, -1, 36, true},
         {&X().EditSheetName, -1, 28, true},
         {&X().CheckBoxDate, -1, 60, true},
         {&X().EditDateFastRow, -1, 52, true},
         {&X().CheckBoxKoteiOut, 15, 86, true},
         {&X().CheckBoxKakuchoIchiran, -1, -1, false},
         {&X().Label27, 128, 84, true},
         {&X().EditHinaEndCell, 224, 76, true},
         {&X().EditKurikaeshiFarst, -1, -1, false},
         {&X().Panel6, -1, 100, true},
         {&X().EditFastRow, -1, -1, false},
         {&X().CheckBoxKoumokuName, -1, -1, false},
         {&X().EditTitleFormat, -1, -1, false},
         {&X().ComboBoxAutoFormat, -1, -1, false},
         {&X().CheckBoxPivotTable, -1, -1, false}});
  EXPECT_FALSE(X().CheckBoxPivotTable.Checked());
  EXPECT_FALSE(X().CheckBoxKoumokuName.Checked());
  // Unticking the item-name switch from code has to reach the data module too, not just the
  // window.
  EXPECT_EQ(DM().ExcelState.ItemNameRow, "FALSE");
  EXPECT_EQ(DM().Settings.KOTEIFLG, "TRUE");
  // Column 3 means a width in the table layout and a cell in a report layout, so a value from one
  // would be misread in the other. It is emptied on the way in, and on the way back below.
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemWidth, 1), "");
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemFormats, 1), "");
  EXPECT_TRUE(X().EditHinaEndCell.Enabled());
  EXPECT_TRUE(X().RadioButtonHorizonPrint.Enabled());

  // Off again: the table layout, every item's width and formats still empty.
  X().ExcelGridRows.SetCell(kItemWidth, 1, "C3");
  X().CheckBoxKoteiOut.SetChecked(false);
  check({{&X().CheckBoxTitle, -1, 36, true},
         {&X().EditTitle, -1, 28, true},
         {&X().CheckBoxSheetName, -1, 60, true},
         {&X().EditDateFastCol, -1, 76, true},
         {&X().CheckBoxKoteiOut, 303, 186, true},
         {&X().CheckBoxKakuchoIchiran, 167, 186, true},
         {&X().Label27, -1, -1, false},
         {&X().EditHinaEndCell, -1, -1, false},
         {&X().Panel6, -1, 200, true},
         {&X().EditFastRow, -1, -1, true},
         {&X().CheckBoxKoumokuName, -1, -1, true},
         {&X().CheckBoxPivotTable, -1, -1, true}});
  EXPECT_TRUE(X().CheckBoxKoumokuName.Checked());
  EXPECT_EQ(DM().Settings.KOTEIFLG, "FALSE");
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemWidth, 1), "");
  EXPECT_EQ(Trim(X().ExcelGridRows.Cell(kItemWidth, 0)), J("項目幅"));
  EXPECT_FALSE(X().EditHinaEndCell.Enabled());

  X().CheckBoxKakuchoIchiran.SetChecked(true);
  // The extended list takes the place at (15, 86) that the fixed form used, so just one of the two
  // switches may be visible. Its template controls stand 28 further right than in the fixed form
  // (128 to 156, 224 to 252), and its extra row of controls puts Panel6 at 125 instead of 100.
  check({{&X().CheckBoxKakuchoIchiran, 15, 86, true},
         {&X().CheckBoxKoteiOut, -1, -1, false},
         {&X().CheckBoxPivotTable, -1, -1, false},
         {&X().Label27, 156, 84, true},
         {&X().EditHinaEndCell, 252, 76, true},
         {&X().Label36, 326, 84, true},
         {&X().EditKurikaeshiFarst, 446, 76, true},
         {&X().Label37, 522, 84, true},
         {&X().EditKurikaeshiEnd, 642, 76, true},
         {&X().Label38, 15, 110, true},
         {&X().EditKCRowCnt, 104, 104, true},
         {&X().Label39, 170, 110, true},
         {&X().ComboBoxKaiPageSQL, 300, 104, true},
         {&X().Panel6, -1, 125, true}});
  // Hidden controls are disabled as well, and switching the list off must undo both.
  EXPECT_FALSE(X().CheckBoxKoteiOut.Enabled());
  EXPECT_FALSE(X().CheckBoxPivotTable.Enabled());
  EXPECT_FALSE(X().CheckBoxKoumokuName.Enabled());
  X().CheckBoxKakuchoIchiran.SetChecked(false);
  check({{&X().CheckBoxKoteiOut, 303, 186, true}, {&X().CheckBoxPivotTable, -1, -1, true}, {&X().Label38, -1, -1, false}});
  EXPECT_TRUE(X().CheckBoxKoteiOut.Enabled());
  EXPECT_TRUE(X().CheckBoxPivotTable.Enabled());
  EXPECT_TRUE(X().CheckBoxKoumokuName.Enabled());

  // Both report switches set from code (a loaded setting): the last one's layout stands.
  X().CheckBoxKakuchoIchiran.SetChecked(true);
  // Turning on the second switch has to undo the first one's layout completely: Label36 belongs to
  // the extended list alone and must be gone, while the end-cell edit is back at 224 from 252.
  X().CheckBoxKoteiOut.SetChecked(true);
  EXPECT_FALSE(X().CheckBoxKakuchoIchiran.Checked());
  check({{&X().CheckBoxKoteiOut, 15, 86, true},
         {&X().EditHinaEndCell, 224, 76, true},
         {&X().Label36, -1, -1, false},
         {&X().CheckBoxKakuchoIchiran, -1, -1, false},
         {&X().EditFastRow, -1, -1, false},
         {&X().Panel6, -1, 100, true}});
}

TEST_F(SettingHandlers, ThePivotSwitchShowsItsTabAndRebuildsThePivotGrid) {
  QTabWidget* tabs = X().PageControl_ExcelSetting.Tabs();
  EXPECT_FALSE(tabs->isTabVisible(1));
  X().CheckBoxPivotTable.SetChecked(true);
  EXPECT_TRUE(tabs->isTabVisible(1));
  // A role and its code are set on item 1 as marks. Switching the pivot off and on must lose them,
  // yet keep the names, which come from the item grid: row 3 still reads "c".
  X().PivotGridRows.SetCell(kPivotRoleLabel, 1, J("〔行フィールド〕"));
  X().PivotGridRows.SetCell(kPivotCode, 1, "PF1/PS0/   /   /,");
  X().CheckBoxPivotTable.SetChecked(false);
  X().CheckBoxPivotTable.SetChecked(true);
  EXPECT_EQ(X().PivotGridRows.Cell(kPivotCode, 1), "");
  EXPECT_EQ(X().PivotGridRows.Cell(kPivotRoleLabel, 1), "");
  EXPECT_EQ(X().PivotGridRows.Cell(kPivotName, 3), "c");
  // The pivot tab hides the delete-all button and takes the highlight.
  X().PageControl_ExcelSetting.SetActivePage(&X().TabSheet2);
  // The page is set from code and the change handler is called by hand, so the check rests on the
  // handler and not on a signal.
  X().PageControl_ExcelSettingChange(nullptr);
  EXPECT_FALSE(X().Button_Delete_All.Visible());
  EXPECT_EQ(tabs->tabBar()->tabTextColor(1), QColor(0, 0, 255));
  X().PageControl_ExcelSetting.SetActivePage(&X().TabSheet1);
  X().PageControl_ExcelSettingChange(nullptr);
  EXPECT_TRUE(X().Button_Delete_All.Visible());
  // With the fixed form on, the pivot switch turns it off.
  X().CheckBoxPivotTable.SetChecked(false);
  X().CheckBoxKoteiOut.SetChecked(true);
  X().CheckBoxPivotTableClick(nullptr);  // the switch is hidden then; its handler still holds
  X().CheckBoxPivotTable.SetChecked(true);
  EXPECT_FALSE(X().CheckBoxKoteiOut.Checked());
}

TEST_F(SettingHandlers, SwitchesEnableTheirEditsAndMirrorTheirValues) {
  struct Case {
    TCheckBox* box;
    std::vector<TEdit*> edits;
  };
  const Case cases[] = {
      {&X().CheckBoxTitle, {&X().EditTitle, &X().EditTitleFastRow, &X().EditTitleFastCol}},
      {&X().CheckBoxDate, {&X().EditDateFastRow, &X().EditDateFastCol}},
      {&X().CheckBoxSheetName, {&X().EditSheetName}},
      {&X().CheckBoxTitlePivotTable,
       {&X().EditTitlePivotTable, &X().EditTitleFastRowPivotTable, &X().EditTitleFastColPivotTable}},
      {&X().CheckBoxSheetNamePivotTable, {&X().EditSheetNamePivotTable}},
      {&X().CheckBoxDatePivotTable, {&X().EditDateFastRowPivotTable, &X().EditDateFastColPivotTable}},
      {&X().CheckBoxPivotTableName, {&X().EditPivotTableName}},
  };
  for (const Case& c : cases) {
    // On comes before off, so each box makes a real change at least once whatever state it started
    // in.
    for (bool on : {true, false}) {
      c.box->SetChecked(on);
      for (TEdit* e : c.edits) {
        EXPECT_EQ(e->Enabled(), on);
        EXPECT_EQ(e->Color(), on ? 0xFFFFFFu : 0xFF000004u);
      }
    }
  }
  // The text goes in while the switch is off. Switching on publishes it as the output sheet name,
  // and switching off publishes an empty name in its place.
  X().EditSheetName.SetText(J("売上"));
  X().CheckBoxSheetName.SetChecked(true);
  EXPECT_EQ(ScheduleForm->OutputSheetName, J("売上"));
  X().CheckBoxSheetName.SetChecked(false);
  EXPECT_EQ(ScheduleForm->OutputSheetName, "");
  X().CheckBoxActiveWindow.SetChecked(true);
  X().CheckBoxItalic.SetChecked(true);
  X().CheckBoxBold.SetChecked(true);
  EXPECT_EQ(DM().ExcelState.FreezeItemRow, 1);
  EXPECT_EQ(DM().ExcelState.ItemRowItalic, 1);
  EXPECT_EQ(DM().ExcelState.ItemRowBold, 1);
  X().CheckBoxKoumokuName.SetChecked(false);
  EXPECT_EQ(DM().ExcelState.ItemNameRow, "FALSE");
  // The title row's colour button and the freeze switch apply to the item-name row, so they are
  // disabled when that row is left out.
  EXPECT_FALSE(X().Button_TitleRow_Color.Enabled());
  EXPECT_FALSE(X().CheckBoxActiveWindow.Enabled());

  // "初期設定に戻す" puts the layout tab's defaults back.
  X().EditFastRow.SetText("9");
  X().CheckBoxTitle.SetChecked(true);
  X().EditTitle.SetText("T");
  X().CheckBoxPivotTable.SetChecked(true);
  DM().TitleBackColorIndex = 3;
  X().Button_InitialClick(nullptr);
  EXPECT_EQ(X().EditFastRow.Text(), "4");
  EXPECT_FALSE(X().CheckBoxTitle.Checked());
  EXPECT_EQ(X().EditTitle.Text(), "");
  EXPECT_FALSE(X().EditTitle.Enabled());
  EXPECT_TRUE(X().CheckBoxKoumokuName.Checked());
  EXPECT_TRUE(X().CheckBoxActiveWindow.Enabled());
  // Ticked earlier in this test, so the reset has to clear the switch and also its mirrored
  // FreezeItemRow, not just enable the control again.
  EXPECT_FALSE(X().CheckBoxActiveWindow.Checked());
  EXPECT_EQ(DM().ExcelState.FreezeItemRow, 0);
  EXPECT_EQ(DM().TitleBackColorIndex, 15);
  EXPECT_EQ(X().Edit_TitleRow_Color.Color(), 0xC0C0C0u);
  EXPECT_FALSE(X().CheckBoxPivotTable.Checked());
}

TEST_F(SettingHandlers, TheTemplateChooserAppendsTheWorkbookExtension) {
  struct Case {
    const char* chosen;
    const char* name;
  };
  // The extension is added to the name and does not replace another one: list.csv becomes
  // list.csv.xlsx. An existing .xlsx stays as it is, and so does .XLS in capitals.
  const Case cases[] = {{"/data/hina", "/data/hina.xlsx"},
                        {"/data/list.csv", "/data/list.csv.xlsx"},
                        {"/data/book.xlsx", "/data/book.xlsx"},
                        {"/data/BOOK.XLS", "/data/BOOK.XLS"}};
  for (const Case& c : cases) {
    // A new script for each case, so Seen() counts this case's dialog alone.
    DialogScript script;
    script.Then(DialogAnswer::Choose(c.chosen));
    X().ButtonHinaClick(nullptr);
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].filter, "Excel files (*.xlsx)|*.xlsx");
    EXPECT_EQ(X().EditHinaFileName.Text(), c.name);
    // The remembered path holds the completed name, not the one the dialog returned.
    EXPECT_EQ(X().LastTemplatePath, c.name);
    EXPECT_TRUE(X().EditReadHinaPassWord.Enabled());
  }
  // The dialog starts at the current name; a cancel changes nothing.
  DialogScript script;
  script.Then(DialogAnswer::CancelFile());
  X().ButtonHinaClick(nullptr);
  // The last case's name is still in the edit, and the chooser opens with it.
  EXPECT_EQ(script.Seen()[0].text, "/data/BOOK.XLS");
  EXPECT_EQ(X().EditHinaFileName.Text(), "/data/BOOK.XLS");
  X().ButtonHinaClearClick(nullptr);
  EXPECT_EQ(X().EditHinaFileName.Text(), "");
  EXPECT_FALSE(X().EditReadHinaPassWord.Enabled());
}

TEST_F(SettingHandlers, CellAddressAndDigitEditsFilterTheirKeys) {
  for (TEdit* e : {&X().EditHinaEndCell, &X().EditKurikaeshiFarst, &X().EditKurikaeshiEnd}) {
    unsigned short key = 'A';
    e->OnKeyDown(e, key, 0);
    // Keys are judged one at a time, so any letter, digit or backspace passes. The sequence as a
    // whole need not be a cell address.
    for (char k : {'a', 'p', '1', '5', '3', 'Z', '\b'}) EXPECT_TRUE(qm::ui::PressKey(*e, k)) << k;
    for (char k : {' ', '$', ':', '-'}) EXPECT_FALSE(qm::ui::PressKey(*e, k)) << k;
    e->OnKeyDown(e, key, ssCtrl);  // Ctrl alone: the clipboard keys pass
    EXPECT_TRUE(qm::ui::PressKey(*e, ':'));
    // Ctrl lifts the filter only when it is held alone. With Shift added, ':' is refused again, so
    // each key-down must replace what the one before it recorded.
    e->OnKeyDown(e, key, ssCtrl | ssShift);
    EXPECT_FALSE(qm::ui::PressKey(*e, ':'));
  }
  for (TEdit* e : {&X().EditFastRow, &X().EditKCRowCnt, &X().EditDateFastColPivotTable, &X().Edit1}) {
    EXPECT_TRUE(qm::ui::PressKey(*e, '7'));
    EXPECT_TRUE(qm::ui::PressKey(*e, '\b'));
    EXPECT_FALSE(qm::ui::PressKey(*e, 'x'));
  }
}

TEST_F(SettingHandlers, RowCommandsAndTheEditMenu) {
  // A right click makes the cell under the mouse current, for the menu's commands too.
  DM().ExcelState.MouseGridRow = 3;
  DM().ExcelState.MouseGridCol = 2;
  X().PopupMenu1Popup(nullptr);
  // The popup handler turns the recorded mouse cell into the grid's current cell and into
  // ExcelGridRow, which the row commands below work from.
  EXPECT_EQ(Items().Row(), 3);
  EXPECT_EQ(Items().Col(), 2);
  EXPECT_EQ(DM().ExcelState.ExcelGridRow, 3);

  // "行追加" in the middle and "行削除" of it; the page-break list keeps its choice.
  X().ComboBoxKaiPageSQL.SetItemIndex(2);
  DM().ExcelState.ExcelGridRow = 2;
  // The new row goes in at the recorded row 2 and pushes "b" to row 3. The counts follow: five
  // rows with the captions, "4" items, and five page-break entries.
  X().N3Click(nullptr);
  EXPECT_EQ(X().ExcelGridRows.RowCount(), 5);
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemName, 2), "");
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemName, 3), "b");
  EXPECT_EQ(X().EdtDataCnt.Text(), "4");
  EXPECT_EQ(X().ComboBoxKaiPageSQL.Items.Count(), 5);
  EXPECT_EQ(X().ComboBoxKaiPageSQL.ItemIndex(), 2);

  // Opening "編集" drops the blank row from both grids and sets the menus.
  X().N2Click(nullptr);
  EXPECT_EQ(X().ExcelGridRows.RowCount(), 4);
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemName, 2), "b");
  EXPECT_TRUE(X().Excel1.Enabled());
  EXPECT_TRUE(X().SQL1.Enabled());
  // N5 depends on the recorded row's format labels: row 1 has none at first, so it is disabled,
  // and one label is enough to enable it.
  DM().ExcelState.ExcelGridRow = 1;
  X().N2Click(nullptr);
  EXPECT_FALSE(X().N5.Enabled());
  X().ExcelGridRows.SetCell(kItemLabels, 1, J("〔中央出力〕"));
  X().N2Click(nullptr);
  EXPECT_TRUE(X().N5.Enabled());
  X().PageControl_ExcelSetting.SetActivePage(&X().TabSheet2);
  X().N2Click(nullptr);
  // Adding a row belongs to the item grid, so it is not offered while the pivot tab is in front.
  EXPECT_FALSE(X().N3.Enabled());
  EXPECT_FALSE(X().SQLWhere1.Enabled());
  X().PageControl_ExcelSetting.SetActivePage(&X().TabSheet1);

  X().ExcelGridRows.SetRow(1);
  // Removes "a", the current row. "b" moves up to row 1, and the pivot grid keeps its captions and
  // two items.
  X().N4Click(nullptr);
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemName, 1), "b");
  EXPECT_EQ(X().PivotGridRows.RowCount(), 3);

  // "全削除" leaves one empty row in each grid; "行追加" on it adds nothing.
  X().Button_Delete_AllClick(nullptr);
  EXPECT_EQ(X().ExcelGridRows.RowCount(), 2);
  EXPECT_EQ(X().PivotGridRows.RowCount(), 2);
  X().N2Click(nullptr);
  EXPECT_FALSE(X().Excel1.Enabled());
  DM().ExcelState.ExcelGridRow = 1;
  // The one row left is still blank, and a second blank row beside it is refused, so the count
  // stays at 2.
  X().N3Click(nullptr);
  EXPECT_EQ(X().ExcelGridRows.RowCount(), 2);

  // "Excel出力" with no physical names writes nothing, says so, and stamps both times.
  {
    DialogScript script;
    script.Press(DialogButton::Ok);
    X().Button_Excel_OutClick(nullptr);
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_NE(script.Seen()[0].text.find(SJ("エクセルには何も出力していません")), AnsiString::npos)
        << script.Seen()[0].text;
  }
  // The times differ on every run, so only their length is checked: 19 characters, enough for a
  // date and a time to the second.
  EXPECT_EQ(X().Edit3.Text().size(), 19u);
  EXPECT_EQ(X().Edit4.Text().size(), 19u);
  // With nothing to write, no Excel server may be left assigned.
  EXPECT_FALSE(DM().ExcelState.ExcelServer.Assigned());
}

TEST_F(SettingHandlers, SavingChecksTheLayoutFirstAndLoadingStartsAtTheLastFile) {
  // A failing check stops the save with its message.
  X().EditFastRow.SetText("0");
  {
    DialogScript script;
    script.Press(DialogButton::Ok);
    X().N6Click(nullptr);
    ASSERT_EQ(script.Seen().size(), 1u);
  }
  X().EditFastRow.SetText("4");
  // The open dialog starts at the last session file when it still exists.
  char tmpl[] = "/tmp/qm-session-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string file = dir + "/last.qmf";
  FILE* f = std::fopen(file.c_str(), "w");
  std::fputs("SELECT 1\n", f);
  std::fclose(f);
  // Despite its name this setting holds the full path of the last session file, not a directory.
  ScheduleForm->ExcelSettingDataDir = file;
  ScheduleForm->SessionFileFilter = "Quarrymind files (*.qmf)|*.qmf";
  // Old values are put in first, to show that the handler replaces the name and clears the
  // directory.
  DM().OpenDialog1.FileName = "old";
  DM().OpenDialog1.InitialDir = "/old";
  // The opener shows the dialog (cancelled here) once it exists; the answer is used up
  // either way.
  auto load = [&] {
    DialogScript script;
    script.Then(DialogAnswer::CancelFile());
    X().N7Click(nullptr);
    if (!script.Seen().empty()) return script.Seen()[0].text;
    // Reached when no dialog was shown. The queued cancel is spent on a made-up request so that it
    // is not left over, and the name the handler prepared is returned instead.
    qm::ui::DialogRequest unused;
    unused.kind = qm::ui::DialogKind::OpenDialog;
    script.Answer(unused);
    return DM().OpenDialog1.FileName;
  };
  EXPECT_EQ(load(), AnsiString(file));
  EXPECT_EQ(DM().OpenDialog1.Filter, "Quarrymind files (*.qmf)|*.qmf");
  EXPECT_EQ(DM().OpenDialog1.InitialDir, "");
  EXPECT_EQ(ScheduleForm->ExcelSettingDataDir, AnsiString(file));
  std::remove(file.c_str());
  // The path is set again after the file is deleted, so the setting is filled and only the file's
  // absence can empty the dialog's name.
  ScheduleForm->ExcelSettingDataDir = file;
  EXPECT_EQ(load(), "");  // gone: the dialog starts empty
  // Works on an empty directory only, so the file has to be removed first.
  std::remove(dir.c_str());
}

TEST_F(SettingHandlers, ShowingAndResizingTheWindow) {
  // Page, group count and status text are all set to something FormShow must undo, as they would
  // be after an earlier output.
  X().PageControl_ExcelSetting.SetActivePage(&X().TabSheet2);
  DM().ExcelState.ExcelGroupCount = 5;
  X().StatusBar1.SetSimpleText(SJ("Excel出力が完了しました：/tmp/last.xlsx"));
  X().FormShow(nullptr);
  EXPECT_EQ(X().StatusBar1.SimpleText(), "");  // the last output's word is not the next one's
  EXPECT_EQ(X().PageControl_ExcelSetting.ActivePage(), &X().TabSheet1);
  EXPECT_EQ(DM().ExcelState.ExcelGroupCount, 0);
  EXPECT_EQ(X().EdtDataCnt.Text(), "3");
  X().SetWidth(200);
  X().FormResize(nullptr);
  // A width of 200 is too narrow for the three buttons. The window is widened to their summed
  // widths plus 100.
  EXPECT_EQ(X().Width(), X().Button_Excel_Out.Width() + X().Button_Delete_All.Width() + X().Button_Cancel.Width() + 100);
  X().SetWidth(980);
  X().FormResize(nullptr);
  const int w = X().Width();
  // The buttons are centred on fixed shares of the width: for 980, Delete_All on 490 and Cancel on
  // 735. The integer divisions are written in the order the positions are expected in, since
  // another order could round differently.
  EXPECT_EQ(X().Button_Delete_All.Left(), w / 2 - X().Button_Delete_All.Width() / 2);
  EXPECT_EQ(X().Button_Cancel.Left(), w / 4 * 3 - X().Button_Cancel.Width() / 2);
}

}  // namespace
