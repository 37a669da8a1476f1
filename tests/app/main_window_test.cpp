// The main window: panel borders, the object search, menu enabling, commands on an
// empty tree, and a screenshot of the window on the sample database under Xvfb.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QTableView>
#include <QWindow>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "app/AllForms.h"
#include "app/ProgramStartup.h"
#include "core/forms_support.h"
#include "platform/db/RecordingDriver.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"

using qm::db::RecordingDriver;
using qm::ui::DialogButton;

namespace {

// Fixture for the main window at a fixed size of 983 by 715, shown so that its panels have real
// sizes.
class MainWindowTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    W().SetBounds(0, 0, 983, 715);
    W().Widget()->show();
    // The layout must be done before the next two lines read the panel sizes. TabWidth and
    // GridHeight are the sizes a drag starts from, so stale values would shift every result.
    QApplication::processEvents();
    W().TabWidth = W().PanelSQL.Width();
    W().GridHeight = W().PanelGrid.Height();
  }
  // A drag of a border: pointer over the panel, press, release at (rx, ry).
  void Drag(TPanel& panel, int px, int py, int rx, int ry) {
    // The move comes first as with a real mouse: hovering over the border is what sets the split
    // cursor and HoverPanel. The release point is relative to the panel, so a negative value lies
    // left of or above it and makes the panel larger.
    panel.MouseMove(0, px, py);
    panel.MouseDown(mbLeft, 0, px, py);
    panel.MouseUp(mbLeft, 0, rx, ry);
  }
};

// The panel's border is its left edge, so the new width is the start minus the release x: 600 -
// (-100) = 700 and 600 - 200 = 400. 600 - 700 is below zero and collapses the panel to 3 pixels
// with state 1. 600 + 2000 = 2600 exceeds the limit and is held there with state 2.
TEST_F(MainWindowTest, DraggingTheStatementPanelBorder) {
  const int limit = W().PanelFormBase.Width() - 6;
  struct Case {
    const char* what;
    int start, releaseX;
    int width, state;
  } cases[] = {
      {"wider by 100", 600, -100, 700, 0},
      {"narrower by 200", 600, 200, 400, 0},
      {"past the right edge", 600, 700, 3, 1},
      {"past the left edge", 600, -2000, limit, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from its own width and the free state 0, because the case before may have
    // left the panel collapsed or at its limit.
    W().TabWidth = c.start;
    W().WidthState = 0;
    Drag(W().PanelSQL, 2, 100, c.releaseX, 100);
    EXPECT_EQ(W().TabWidth, c.width);
    EXPECT_EQ(W().PanelSQL.Width(), c.width);
    EXPECT_EQ(W().WidthState, c.state);
    EXPECT_EQ(W().SplitterDragging, 0);
  }
  // Pressed away from the border: no drag.
  W().TabWidth = 600;
  // The press at x = 40 lies outside the border strip, so the release at -300 must not widen the
  // panel to 900.
  Drag(W().PanelSQL, 40, 100, -300, 100);
  EXPECT_EQ(W().TabWidth, 600);
  // Collapsed, it stays collapsed when the window is resized.
  Drag(W().PanelSQL, 1, 100, 900, 100);
  // 600 - 900 is negative, so the panel is now collapsed; the resize that follows depends on this
  // state.
  ASSERT_EQ(W().WidthState, 1);
  W().SetBounds(0, 0, 900, 700);
  W().FormResize(nullptr);
  EXPECT_EQ(W().PanelSQL.Width(), 3);
}

// The height grows upwards: start minus release y. The least height depends on where the drag
// began, 50 on the title and 53 on the frame. On the title, 200 - 150 = 50 is still free (state
// 0), while 200 - 180 = 20 is raised to 50 with state 1. On the frame, 200 - 147 = 53 is free and
// 200 - 160 = 40 is raised to 53.
TEST_F(MainWindowTest, DraggingTheResultPanelBorder) {
  const int limit = W().Height() - 110;
  struct Case {
    const char* what;
    bool onTitle;
    int start, releaseY;
    int height, state;
  } cases[] = {
      {"higher by 50 on the title", true, 200, -50, 250, 0},
      {"to 50 on the title", true, 200, 150, 50, 0},
      {"below 50 on the title", true, 200, 180, 50, 1},
      {"below 53 on the frame", false, 200, 160, 53, 1},
      {"to 53 on the frame", false, 200, 147, 53, 0},
      {"above the top limit", true, 200, -2000, limit, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    W().GridHeight = c.start;
    // Resets the state the case before left behind. The last case ends in state 2 on purpose,
    // since the resize after the loop needs it.
    W().HeightState = 0;
    Drag(c.onTitle ? W().PanelGridTitle : W().PanelGrid, 300, 1, 300, c.releaseY);
    EXPECT_EQ(W().GridHeight, c.height);
    EXPECT_EQ(W().PanelGrid.Height(), c.height);
    EXPECT_EQ(W().HeightState, c.state);
  }
  // Pinned to the top limit, it follows the window's new height.
  W().SetBounds(0, 0, 983, 650);
  W().FormResize(nullptr);
  // With state 2 the height is worked out anew from the window: 650 - 110 = 540, where it was 715
  // - 110 = 605.
  EXPECT_EQ(W().GridHeight, 650 - 110);
}

TEST_F(MainWindowTest, TheWrapColumnFitsTheStatementPaneOfTheDefaultWindow) {
  // The default window as the first start lays it out.
  W().SetBounds(18, 23, 983, 715);
  // The pane must have its final size before the fonts are fitted to it.
  QApplication::processEvents();
  W().FitPaneFonts();
  TVekEdit& sql = *W().Memo_SQL;
  ASSERT_EQ(sql.Column(), 72);
  // The left margin plus 72 character widths must fit into the visible part, or a line would run
  // out of sight before it reaches the wrap column.
  EXPECT_LE(sql.TextLeft() + 72 * sql.CharWidth(), sql.viewport()->width());
  EXPECT_EQ(W().Memo_Definition->Font().Size, sql.Font().Size);
}

// The Excel command must open its form with the page break item already chosen, instead of filling
// the list afresh and losing the choice.
TEST_F(MainWindowTest, ExcelCommandKeepsTheChosenPageBreakItem) {
  QApplication::setActiveWindow(W().Window());
  W().Memo_SQL->SetText("SELECT a, b, c FROM t");
  DM().AnalyzeSelect();
  DM().SqlTextState = 2;
  TExcelSettingForm& x = *ExcelSettingForm;
  x.ClearExcelGrid();
  // The items come from the analysis of the statement, so AnalyzeSelect has to run before this,
  // and the page break list is filled after the items are loaded.
  x.LoadItemsFromAnalysis();
  x.FillPageBreakItems(2);
  TComboBox& breaks = x.ComboBoxKaiPageSQL;
  ASSERT_EQ(breaks.ItemIndex(), 2);
  // The value -1 cannot be mistaken for a chosen item, so it would show that the form was never
  // opened.
  int shown = -1, entries = 0;
  // The action is registered before the command, because the command does not return until the
  // modal form closes. It takes the readings while the form is open and then closes it.
  WhenModal(x, [&] {
    shown = breaks.ItemIndex();
    entries = breaks.Items.Count();
    x.Close();
  });
  W().SpeedButton6Click(nullptr);
  EXPECT_EQ(entries, 4);  // empty, then the three items
  EXPECT_EQ(shown, 2);
}

// The strip covers the offsets 0 to 3, so 3 gives the split cursor and 4 the normal one.
TEST_F(MainWindowTest, BorderPointerShowsWithinFourPixels) {
  W().PanelSQLMouseMove(&W().PanelSQL, 0, 3, 50);
  EXPECT_EQ(W().PanelSQL.Cursor(), crHSplit);
  EXPECT_EQ(W().HoverPanel, "PanelSQL");
  W().PanelSQLMouseMove(&W().PanelSQL, 0, 4, 50);
  EXPECT_EQ(W().PanelSQL.Cursor(), crDefault);
  W().PanelGridTitleMouseMove(&W().PanelGridTitle, 0, 100, 0);
  // The title lies on top of the result panel, so hovering over the title's edge sets the cursor
  // of both.
  EXPECT_EQ(W().PanelGrid.Cursor(), crVSplit);
  EXPECT_EQ(W().PanelGridTitle.Cursor(), crVSplit);
  W().PanelSQLMouseMove(&W().PanelSQL, 0, 100, 50);  // left the grid's border
  EXPECT_EQ(W().PanelGrid.Cursor(), crDefault);
}

// The padding counts 6 pixels for each byte of the title and 8 for each space. For "ab" in 310
// pixels that is (310 - 12) / 8 = 37 spaces, rounded down.
TEST_F(MainWindowTest, CenteredTitlesFollowTheColumnWidth) {
  EXPECT_EQ(W().CenterTitle("ab", 1), AnsiString((310 - 12) / 8, ' ') + "ab");
  W().StringGrid_AnalyzeSQL.ColWidths[2] = 10;
  // The title's 12 pixels exceed the 10 of the column, so it is returned without padding.
  EXPECT_EQ(W().CenterTitle("ab", 2), "ab");
  W().StringGrid_AnalyzeSQL.ColWidths[2] = 304;
  W().CenterAnalyzeTitles();
  const AnsiString alias = SJ("別名");
  // The two characters of 別名 take four bytes in CP932, so the title counts as 24 pixels: (304 -
  // 24) / 8 = 35 spaces.
  EXPECT_EQ(W().StringGrid_AnalyzeSQL.Cells[2][0].str(), AnsiString((304 - 6 * 4) / 8, ' ') + alias);
}

// Adds a small tree, data source "db" over kind "Table" over four objects, so the search has names
// in both cases and one in Japanese.
class SearchTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    TTreeNode* alias = W().TreeViewDB.Items.Add(nullptr, "db");
    kind_ = W().TreeViewDB.Items.AddChild(alias, "Table");
    for (const char* n : {"EMP", "emp_hist", "DEPT", "\x83\x65\x81\x5b\x83\x75\x83\x8b"})  // テーブル
      W().TreeViewDB.Items.AddChild(kind_, n);
    // The search goes through the children of the selected kind node, so the test sets it directly
    // instead of clicking in the tree.
    DM().SelectedParentNode = kind_;
    DM().SelectedNode = kind_;
  }
  std::vector<AnsiString> Listed() {
    std::vector<AnsiString> v;
    for (int i = 0; i < W().ListBoxSearchResult.Items.Count(); ++i) v.push_back(W().ListBoxSearchResult.Items[i]);
    return v;
  }
  // Sends a key either to the search box or to the result list. The two treat Enter (13)
  // differently; 27 is Escape.
  void Key(unsigned short key, bool inList = false) {
    if (inList) W().ListBoxSearchResultKeyDown(nullptr, key, 0);
    else W().EditSearchKeyDown(nullptr, key, 0);
  }
  TTreeNode* kind_ = nullptr;
};

// From the box, "emp" finds EMP and emp_hist in tree order; DEPT does not contain it. From the
// list the case counts, and EMP drops out.
TEST_F(SearchTest, ListsMatchingObjectsIgnoringCaseOfLatinLetters) {
  W().EditSearch.SetText("emp");
  Key(13);
  EXPECT_EQ(Listed(), (std::vector<AnsiString>{"EMP", "emp_hist"}));
  EXPECT_TRUE(W().ListBoxSearchResult.Visible());
  // Enter in the list repeats the search with the case kept.
  Key(13, true);
  EXPECT_EQ(Listed(), std::vector<AnsiString>{"emp_hist"});
  Key(27, true);
  EXPECT_FALSE(W().ListBoxSearchResult.Visible());
}

TEST_F(SearchTest, TrailBytesAreNotFolded) {
  // ー is 0x81 0x5B: its trail byte is "[" and no letter; e (0x65) as a trail byte of テ
  // must not be folded to E, so "E" finds no テーブル.
  W().EditSearch.SetText("\x83\x65");
  Key(13);
  EXPECT_EQ(Listed(), std::vector<AnsiString>{"\x83\x65\x81\x5b\x83\x75\x83\x8b"});
  EXPECT_TRUE(TQuarrymind::ContainsFolded("abc", "B"));
  // The two characters differ in their trail bytes, 0x65 and 0x45, which as single bytes are "e"
  // and "E". Folding byte by byte would make them equal, so both directions are checked.
  EXPECT_FALSE(TQuarrymind::ContainsFolded("\x83\x65", "\x83\x45"));
  EXPECT_FALSE(TQuarrymind::ContainsFolded("\x83\x45", "\x83\x65"));
}

// The message quotes the text searched for, and the empty list must not stay on the screen.
TEST_F(SearchTest, NoHitShowsTheMessageAndHidesTheList) {
  W().EditSearch.SetText("zzz");
  qm::ui::DialogScript script;
  script.Press(DialogButton::Ok);
  Key(13);
  ASSERT_EQ(script.Seen().size(), 1u);
  EXPECT_EQ(script.Seen()[0].text, "\"zzz\"" + SJ("  を含むオブジェクトが見つかりませんでした。     "));
  EXPECT_FALSE(W().ListBoxSearchResult.Visible());
}

TEST_F(SearchTest, WithoutAKindNodeTheListHides) {
  DM().SelectedParentNode = nullptr;
  // The list is shown first, so that its hiding can be observed.
  W().ListBoxSearchResult.SetVisible(true);
  W().EditSearch.SetText("EMP");
  Key(13);
  EXPECT_FALSE(W().ListBoxSearchResult.Visible());
}

// The popup and the edit menu set the enabled state of the same items, and a state stays until one
// of the handlers runs again. What the popup disabled therefore has to be enabled anew by N6Click.
TEST_F(MainWindowTest, PanePopupOnDefinitionDisablesFindUntilTheEditMenuOpens) {
  W().PageControl_Quarrymind.SetActivePage(&W().TabSheetDefinition);
  W().PopupMenu_TabPopup(nullptr);
  EXPECT_FALSE(W().S2.Enabled());
  EXPECT_FALSE(W().N29.Enabled());
  EXPECT_FALSE(W().X1.Enabled());
  EXPECT_TRUE(W().N9.Enabled());
  W().N6Click(nullptr);
  EXPECT_TRUE(W().S2.Enabled());
  EXPECT_TRUE(W().N29.Enabled());
  EXPECT_FALSE(W().R1.Enabled());
  // The handler goes by the active page, so the same call gives another result after the change of
  // tab.
  W().PageControl_Quarrymind.SetActivePage(&W().TabSheetSQL);
  W().N6Click(nullptr);
  EXPECT_TRUE(W().R1.Enabled());
  EXPECT_TRUE(W().N11.Enabled());
  EXPECT_TRUE(W().SQL1.Enabled());
  EXPECT_FALSE(W().EXCEL1.Enabled());  // nothing open
}

// Saving and printing depend on whether the pane has text: the empty SQL pane disables them, one
// statement enables them.
TEST_F(MainWindowTest, FileMenuEnablesSaveAndPrintByThePane) {
  W().PageControl_Quarrymind.SetActivePage(&W().TabSheetSQL);
  W().N1Click(nullptr);
  EXPECT_FALSE(W().N3.Enabled());
  W().Memo_SQL->SetText("SELECT 1");
  W().N1Click(nullptr);
  EXPECT_TRUE(W().N3.Enabled());
  EXPECT_TRUE(W().N4.Enabled());
  // This pane leaves the item as it was, so the check relies on the enabled state from the step
  // before.
  W().PageControl_Quarrymind.SetActivePage(&W().TabSheetAnalyzeCol);
  W().N1Click(nullptr);
  EXPECT_TRUE(W().N3.Enabled());  // kept on the AnalyzeCol tab
}

// With no nodes there is no selection, so each command meets a missing node and must return
// without using it.
TEST_F(MainWindowTest, TreeCommandsOnAnEmptyTreeDoNothing) {
  W().ExpandAll();
  W().CollapseAll();
  W().ExpandSelected();
  W().CollapseSelected();
  W().RefreshSelected();
  W().N13Click(nullptr);
  W().N1Click(nullptr);
  W().N6Click(nullptr);
  W().TreeViewDBClick(nullptr);
  W().TreeViewDBGetSelectedIndex(nullptr);
  // Gives the right press a remembered text that no node has, so the handler cannot take it for a
  // repeated click.
  DM().LastClickedNodeText = "x";
  W().TreeViewDBMouseDown(nullptr, mbRight, 0, 0, 0);
  EXPECT_FALSE(W().M1.Enabled());
  EXPECT_FALSE(W().Index2.Enabled());
}

// Tables get the index commands on Oracle and on both names of the MySQL family; the driver is
// recognised by a part of its name, as "MariaDB Unicode" shows.
TEST_F(MainWindowTest, ViewMenuOffersIndexesForTablesOfOracleAndMySql) {
  TTreeNode* alias = W().TreeViewDB.Items.Add(nullptr, "db");
  TTreeNode* kind = W().TreeViewDB.Items.AddChild(alias, "Table");
  TTreeNode* t = W().TreeViewDB.Items.AddChild(kind, "T1");
  W().TreeViewDB.SetSelected(t);
  const struct {
    const char* driver;
    bool index;
  } cases[] = {{"ORACLE", true},
               {"MySQL ODBC", true},
               {"MariaDB Unicode", true},
               {"SQLite3", false},
               {"PostgreSQL Unicode", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver);
    // The name is set directly, so no connection is needed to pass for each kind of database.
    DM().DriverName = c.driver;
    W().N13Click(nullptr);
    EXPECT_EQ(W().Index1.Enabled(), c.index);
    EXPECT_EQ(W().Index2.Enabled(), c.index);
    EXPECT_FALSE(W().M1.Enabled());
  }
  W().TreeViewDB.SetSelected(kind);
  W().N13Click(nullptr);
  EXPECT_FALSE(W().Index2.Enabled());
}

// Fixture with one Oracle data source on a recording driver, which answers from prepared rows and
// keeps the statements it is sent.
class OracleWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    fake_->AddDataSource("QmOracle", "ORACLE");
    fake_->When("", RecordingDriver::Rows({"C1", "C2", "C3", "C4", "C5", "C6", "C7"}, {}));
    // A more specific reply on top of the general one: the list of tables holds EMP alone. Where
    // several replies match, the one added later is used, which the tests rely on to change an
    // answer.
    fake_->When("WHERE OBJECT_TYPE = 'TABLE'", RecordingDriver::Rows({"OBJECT_NAME"}, {{"EMP"}}));
    // The tree is loaded last, because the data source must be known by then to become the top
    // node.
    DM().LoadAliasTree();
  }
  std::shared_ptr<RecordingDriver> fake_ = std::make_shared<RecordingDriver>();
  // Declared after fake_, since it is built from it, and therefore released before it. As members,
  // both are in place before SetUp creates the forms.
  qm::db::ScopedDriver use_{fake_};
};

// A first right press fills the node and makes it the selected one; a second on the same node must
// stop early.
TEST_F(OracleWindowTest, RightPressOnAHandledFilledNodeChangesNothing) {
  TTreeNode* alias = W().TreeViewDB.Items.Top(0);
  W().TreeViewDB.SetSelected(alias);
  // A text other than the node's own, so that the first press is treated as new.
  DM().LastClickedNodeText = "other";
  W().TreeViewDBMouseDown(nullptr, mbRight, 0, 0, 0);
  EXPECT_EQ(alias->Count(), 11);  // kind nodes added by the press
  EXPECT_EQ(DM().LastClickedNodeText, "QmOracle");
  EXPECT_EQ(DM().SelectedObjectNode, alias);
  // Cleared so that the second press would be noticed: had it run through, it would have set the
  // node again.
  DM().SelectedObjectNode = nullptr;
  W().TreeViewDBMouseDown(nullptr, mbRight, 0, 0, 0);
  EXPECT_EQ(DM().SelectedObjectNode, nullptr);  // stopped at the first step
}

// A refresh deletes the children of the kind node and adds new ones, so a remembered pointer to
// the old EMP node would dangle.
TEST_F(OracleWindowTest, RefreshRefillsTheKindNodeAndForgetsDeletedNodes) {
  TTreeNode* alias = W().TreeViewDB.Items.Top(0);
  W().TreeViewDB.SetSelected(alias);
  // The tree is filled level by level: this click adds the kind nodes, and the click on "Table"
  // adds its objects.
  W().TreeViewDBClick(nullptr);
  TTreeNode* tables = nullptr;
  for (int i = 0; i < alias->Count(); ++i)
    if (alias->Item(i)->Text() == "Table") tables = alias->Item(i);
  ASSERT_NE(tables, nullptr);
  W().TreeViewDB.SetSelected(tables);
  W().TreeViewDBClick(nullptr);
  ASSERT_EQ(tables->Count(), 1);
  W().TreeViewDB.SetSelected(tables->Item(0));
  W().TreeViewDBClick(nullptr);
  ASSERT_NE(DM().SelectedObjectNode, nullptr);
  fake_->When("WHERE OBJECT_TYPE = 'TABLE'", RecordingDriver::Rows({"OBJECT_NAME"}, {{"EMP"}, {"NEW_ONE"}}));
  W().RefreshSelected();  // on the object: its kind node is refilled
  EXPECT_EQ(tables->Count(), 2);
  // The selection has moved up to the kind node, which survives the refill.
  EXPECT_EQ(DM().SelectedObjectNode, tables);
}

// A package and its body share the name PKG, so the count of errors must also ask for the type, or
// the body's two errors would enable the commands on the package.
TEST_F(OracleWindowTest, CompileErrorsOfAPackageBodyAreNotThoseOfItsPackage) {
  TTreeNode* alias = W().TreeViewDB.Items.Top(0);
  W().TreeViewDB.SetSelected(alias);
  W().TreeViewDBClick(nullptr);
  // Returns the kind node with this text, or null when there is none.
  auto kindNode = [&](const AnsiString& text) -> TTreeNode* {
    for (int i = 0; i < alias->Count(); ++i)
      if (alias->Item(i)->Text() == text) return alias->Item(i);
    return nullptr;
  };
  TTreeNode* body = W().TreeViewDB.Items.AddChild(kindNode("Package Body"), "PKG");
  TTreeNode* package = W().TreeViewDB.Items.AddChild(kindNode("Package"), "PKG");
  // Only the body has errors.
  fake_->When("SELECT COUNT(*)", RecordingDriver::Rows({"N"}, {{"0"}}));
  // Added after the general count of 0, so it takes precedence for the body's statement alone.
  fake_->When("AND TYPE = 'PACKAGE BODY'", RecordingDriver::Rows({"N"}, {{"2"}}));
  const struct {
    TTreeNode* node;
    const char* kindLine;
    bool errors;
  } cases[] = {{body, "  AND TYPE = 'PACKAGE BODY' ", true}, {package, "  AND TYPE = 'PACKAGE' ", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kindLine);
    W().TreeViewDB.SetSelected(c.node);
    DM().CurrentDatabaseNode = alias;
    // Drops the statements sent so far, so the single one checked next is the menu's own.
    fake_->ClearCalls();
    W().N13Click(nullptr);
    ASSERT_EQ(fake_->Statements().size(), 1u);
    // The line looked for includes the closing quote, so 'PACKAGE' does not match inside 'PACKAGE
    // BODY'.
    EXPECT_NE(fake_->Statements()[0].find(c.kindLine), AnsiString::npos) << fake_->Statements()[0];
    EXPECT_EQ(W().M1.Enabled(), c.errors);
    EXPECT_EQ(W().S1.Enabled(), c.errors);
  }
}

// SQLファイルの実行 on Oracle sends the statements sqlplus would run, each once: q-quotes,
// REM lines, WITH FUNCTION, a label, Java source; a block a "." line ends is listed unrun.
TEST_F(OracleWindowTest, AStatementFileSendsWhatSqlplusRuns) {
  using qm::ui::DialogAnswer;
  using qm::ui::DialogButton;
  using qm::ui::DialogScript;
  TTreeNode* alias = W().TreeViewDB.Items.Top(0);
  DM().CurrentDatabaseNode = alias;
  // Takes the driver's name from the data source, and with it the Oracle rules for splitting the
  // file.
  DM().ReadAliasDriverName(alias);
  DM().LineBreak = "\n";
  char tmpl[] = "/tmp/qm-oracle-file-XXXXXX";
  const std::string dir = mkdtemp(tmpl), path = dir + "/units.sql";
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the command reads it. The third quoted text uses "!" as its delimiter: its content is
  // c;' and the end is !', so neither the semicolon nor the inner quote ends anything.
  std::ofstream(path, std::ios::binary)
      << "REM a comment; here\n"
         "SELECT q'[it's ; here]' AS a, q'{b;}', nq'!c;'!' FROM dual;\n"
         "WITH FUNCTION f(x NUMBER) RETURN NUMBER IS BEGIN RETURN x; END;\nSELECT f(1) FROM dual\n/\n"
         "<<lbl>> BEGIN NULL; END;\n/\n"
         "CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED h AS class h { int f() { return 1; } };\n/\n"
         "BEGIN UPDATE t SET a = 1; END;\n.\n"
         "SELECT 2 FROM dual;\n";
  DialogScript script;
  script.Then(DialogAnswer::Choose(path));
  script.Press(DialogButton::Ok);
  // The test owns this form and lends it to the global pointer, which is set back to null before
  // the form is destroyed.
  auto errList = std::make_unique<TErrSQLForm>(nullptr);
  ErrSQLForm = errList.get();
  std::vector<AnsiString> listed;
  // Collects the unrun statements while the list is open, from row 1 on because row 0 holds the
  // titles. The click on the close button lets SQL2Click return.
  WhenModal(*ErrSQLForm, [&] {
    TStringGrid& g = ErrSQLForm->StringGrid_Err;
    for (int r = 1; r < g.RowCount(); ++r) listed.push_back(g.Cell(1, r));
    static_cast<QAbstractButton*>(ErrSQLForm->Button_Close.Widget())->click();
  });
  fake_->ClearCalls();
  W().SQL2Click(nullptr);
  ErrSQLForm = nullptr;
  [[maybe_unused]] int rc = std::system(("rm -rf '" + dir + "'").c_str());
  std::vector<AnsiString> sent;  // without the line break the query's SQL list ends in
  for (AnsiString st : fake_->Statements()) {
    if (st.size() >= 2 && st.compare(st.size() - 2, 2, "\r\n") == 0) st.resize(st.size() - 2);
    sent.push_back(st);
  }
  // Five statements in file order. The REM line sends nothing, and the "/" lines are left out. A
  // plain SELECT loses its final semicolon, while blocks and the Java source keep theirs as part
  // of their syntax.
  const std::vector<AnsiString> expected = {
      "SELECT q'[it's ; here]' AS a, q'{b;}', nq'!c;'!' FROM dual",
      "WITH FUNCTION f(x NUMBER) RETURN NUMBER IS BEGIN RETURN x; END;\nSELECT f(1) FROM dual",
      "<<lbl>> BEGIN NULL; END;",
      "CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED h AS class h { int f() { return 1; } };",
      "SELECT 2 FROM dual"};
  EXPECT_EQ(sent, expected);
  // The "." line ends the block without running it, so it is listed here and missing from the
  // statements sent.
  EXPECT_EQ(listed, std::vector<AnsiString>{"BEGIN UPDATE t SET a = 1; END;"});
}

// The SQL tab sends an Oracle statement that ends inside an open comment as written: the
// server refuses it with its own error, and nothing runs without the comment.
TEST_F(OracleWindowTest, AStatementEndingInAnOpenCommentReachesTheServerAsWritten) {
  TTreeNode* alias = W().TreeViewDB.Items.Top(0);
  DM().CurrentDatabaseNode = alias;
  DM().ReadAliasDriverName(alias);
  // With the row count off, one statement is expected for each run.
  DM().DataCount_Flg = 0;
  W().PageControl_Quarrymind.SetActivePage(&W().TabSheetSQL);
  QApplication::setActiveWindow(W().Window());
  QApplication::processEvents();
  // Four positions of the open comment: after the text, after a semicolon, before a "/" line,
  // which then belongs to the comment, and after a closed comment. In none of them may the
  // semicolon or the slash be cut off.
  for (const char* sql : {"SELECT 1 FROM dual /* open", "SELECT 1 FROM dual; /* open", "SELECT 1 FROM dual\n/* open\n/",
                          "SELECT 1 FROM dual -- c\n/* open */ /* open"}) {
    SCOPED_TRACE(sql);
    fake_->ClearCalls();
    W().Memo_SQL->SetText(sql);
    // The flag is set by hand, because the text was not typed.
    W().Memo_SQL->Model().Modified = true;
    W().SpeedButton11Click(nullptr);
    ASSERT_EQ(fake_->Statements().size(), 1u);
    // Line breaks at the end come from the query's SQL list. None of the four texts ends in one,
    // so removing them cannot hide a difference.
    AnsiString sent = fake_->Statements()[0];
    while (!sent.empty() && (sent.back() == '\n' || sent.back() == '\r')) sent.pop_back();
    EXPECT_EQ(sent, sql);
  }
}

// ---- the screenshot

std::string ScreensDir() {
  // The directory from the environment, or build/screens under the source directory; an empty
  // variable counts as unset.
  const char* env = std::getenv("QM_SCREENS_DIR");
  return env && *env ? std::string(env) : std::string(QM_SOURCE_DIR) + "/build/screens";
}

// Runs in a child under Xvfb: the program's windows, the sample's employees table shown.
TEST(MainWindowScreen, ChildShowsTheSampleDatabase) {
  // The variable carries the picture's path and also marks the process as the child. Without it
  // the test skips, so a normal run does not open the window here.
  const char* out = std::getenv("QM_SCREEN_CHILD");
  if (!out || !*out) GTEST_SKIP() << "run by MainWindowScreen.SavedUnderXvfb";
  ForceUtf8Locale();
  char tmpl[] = "/tmp/qm-screen-XXXXXX";
  // Each run gets a new settings directory, set before the forms are created so that they start
  // without stored settings.
  setenv("QUARRYMIND_REGISTRY_DIR", mkdtemp(tmpl), 1);
  qm::ui::EnsureQtApplication();
  CreateAllForms();
  // A failed ASSERT returns from the test at once; the destructor still takes the application down
  // on that path.
  struct Teardown {
    ~Teardown() { Application->Destroy(); }
  } teardown;
  Quarrymind->Show();
  TTreeView& tree = Quarrymind->TreeViewDB;
  // A null parent gives null, so calls can be nested and a missing node is reported by the click
  // that uses the result.
  auto child = [](TTreeNode* n, const AnsiString& text) -> TTreeNode* {
    for (int i = 0; n && i < n->Count(); ++i)
      if (n->Item(i)->Text() == text) return n->Item(i);
    return nullptr;
  };
  TTreeNode* sample = nullptr;
  for (int i = 0; i < tree.Items.TopCount(); ++i)
    if (tree.Items.Top(i)->Text() == "QuarrymindSample") sample = tree.Items.Top(i);
  ASSERT_NE(sample, nullptr) << "QuarrymindSample is not configured: run scripts/test.";
  auto click = [&](TTreeNode* n) {
    ASSERT_NE(n, nullptr);
    tree.SetSelected(n);
    Quarrymind->TreeViewDBClick(&tree);
  };
  // The order matters: each click loads the children among which the next line looks.
  click(sample);
  click(child(sample, "Table"));
  click(child(child(sample, "Table"), "employees"));
  tree.FullExpand();
  Quarrymind->Memo_SQL->SetText(SJ("SELECT e.name 氏名, d.部署名\r\n  FROM employees e\r\n  JOIN 部署 d ON d.部署コード = e.dept_code"));
  Quarrymind->PageControl_Quarrymind.SetActivePage(&Quarrymind->TabSheetSQL);
  // Up to here the window may not be painted. Twenty rounds of 50 ms give Qt and the X server
  // about one second to draw it.
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    usleep(50 * 1000);
  }
  QWidget* w = Quarrymind->Widget();
  // The picture is taken from the screen, not drawn by the widget, so it shows what the X server
  // really displays.
  QPixmap shot = w->screen()->grabWindow(w->winId());
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(shot.save(QString::fromUtf8(out), "PNG"));
}

// Runs in a child under Xvfb: the statuses after a failed statement, then an UPDATE,
// then a PRAGMA, with the count on (two pictures: after the UPDATE and after the PRAGMA).
TEST(MainWindowScreen, ChildShowsTheStatusesOfTheLastRun) {
  // Here the variable is the stem of the picture names, to which "-update.png" and "-rows.png" are
  // added.
  const char* out = std::getenv("QM_STATUS_CHILD");
  if (!out || !*out) GTEST_SKIP() << "run by MainWindowScreen.StatusesSavedUnderXvfb";
  ForceUtf8Locale();
  char tmpl[] = "/tmp/qm-screen-XXXXXX";
  setenv("QUARRYMIND_REGISTRY_DIR", mkdtemp(tmpl), 1);
  qm::ui::EnsureQtApplication();
  CreateAllForms();
  struct Teardown {
    ~Teardown() { Application->Destroy(); }
  } teardown;
  Quarrymind->Show();
  TTreeView& tree = Quarrymind->TreeViewDB;
  TTreeNode* sample = nullptr;
  for (int i = 0; i < tree.Items.TopCount(); ++i)
    if (tree.Items.Top(i)->Text() == "QuarrymindSample") sample = tree.Items.Top(i);
  ASSERT_NE(sample, nullptr) << "QuarrymindSample is not configured: run scripts/test.";
  tree.SetSelected(sample);
  Quarrymind->TreeViewDBClick(&tree);
  // Turns the count on and applies it to the window, as the number of rows is one of the statuses
  // checked.
  DataModule_Quarrymind->DataCount_Flg = 1;
  DataModule_Quarrymind->ApplyRowCountBoxAndRefreshPanes();
  Quarrymind->PageControl_Quarrymind.SetActivePage(&Quarrymind->TabSheetSQL);
  auto settle = [] {
    for (int i = 0; i < 10; ++i) {
      QApplication::processEvents();
      usleep(50 * 1000);
    }
  };
  auto run = [&](const AnsiString& sql, int boxes) {
    QApplication::setActiveWindow(Quarrymind->Widget());
    Quarrymind->Memo_SQL->SetText(sql);
    qm::ui::DialogScript script;
    for (int i = 0; i < boxes; ++i) script.Press(DialogButton::Ok);
    Quarrymind->SpeedButton11Click(nullptr);
    settle();
  };
  auto save = [&](const std::string& png) {
    QWidget* w = Quarrymind->Widget();
    QPixmap shot = w->screen()->grabWindow(w->winId());
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QString::fromStdString(png), "PNG"));
  };
  settle();
  run("SELECT nosuchcol FROM employees", 1);
  EXPECT_EQ(Quarrymind->EditTblViewName.Text(), SJ("ＳＱＬ実行エラー"));
  // The condition is false for each row, so the sample data stay as they are while the statement
  // still counts as an UPDATE.
  run("UPDATE employees SET name = name WHERE 1 = 0", 1);
  // The error title of the run before must be gone, although the UPDATE has no result to name.
  EXPECT_EQ(Quarrymind->EditTblViewName.Text(), "");
  save(std::string(out) + "-update.png");
  run("PRAGMA table_info(employees)", 0);
  EXPECT_EQ(Quarrymind->EditTblViewName.Text(), SJ("ＳＱＬ実行データ"));
  EXPECT_EQ(Quarrymind->MemoDataCnt.Text(), "7");  // the table's seven columns
  // The grid shows the rows counted, not only those it had read before the count.
  EXPECT_EQ(static_cast<QTableView*>(Quarrymind->DBGrid.Widget())->verticalHeader()->count(), 7);
  save(std::string(out) + "-rows.png");
}

// Starts this same program again under a virtual X server, limited to the one child test, and
// judges it by its exit status and its picture.
TEST(MainWindowScreen, StatusesSavedUnderXvfb) {
  // In a child process the parent tests skip, so the program cannot start itself over and over.
  if (std::getenv("QM_STATUS_CHILD") || std::getenv("QM_SCREEN_CHILD")) GTEST_SKIP();
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_FAIL() << "xvfb-run is not installed";
  const std::string dir = ScreensDir();
  [[maybe_unused]] int made = std::system(("mkdir -p '" + dir + "'").c_str());
  const std::string stem = dir + "/main-window-statuses";
  char self[4096] = {};
  // readlink writes no ending zero; the zeroed buffer, read one byte short of its size, supplies
  // it.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string supp = std::string(QM_SOURCE_DIR) + "/tests/app/xcb_leaks.supp";
  // The -a option picks a free display number, so parallel runs do not collide. The child's output
  // goes to a log file that is read back for the failure messages.
  const std::string cmd = "xvfb-run -a -s '-screen 0 1280x1024x24' env QT_QPA_PLATFORM=xcb LSAN_OPTIONS=suppressions='" +
                          supp + "' QM_STATUS_CHILD='" + stem + "' '" + self +
                          "' --gtest_filter=MainWindowScreen.ChildShowsTheStatusesOfTheLastRun > '" + stem +
                          ".log' 2>&1";
  const int rc = std::system(cmd.c_str());
  std::ifstream log(stem + ".log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  ASSERT_EQ(rc, 0) << text;
  // A skipped child also exits with 0, so the status alone proves little; the picture saved last
  // must be readable too.
  EXPECT_FALSE(QImage(QString::fromStdString(stem + "-rows.png")).isNull()) << text;
}

TEST(MainWindowScreen, SavedUnderXvfb) {
  if (std::getenv("QM_SCREEN_CHILD")) GTEST_SKIP();
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_FAIL() << "xvfb-run is not installed";
  const std::string dir = ScreensDir();
  [[maybe_unused]] int made = std::system(("mkdir -p '" + dir + "'").c_str());
  const std::string png = dir + "/main-window.png";
  // Removes the picture of an earlier run, so the one read at the end can only come from this
  // child.
  std::remove(png.c_str());
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  // The X11 platform's own libraries keep a few allocations to the end; ours are checked.
  const std::string supp = std::string(QM_SOURCE_DIR) + "/tests/app/xcb_leaks.supp";
  const std::string cmd = "xvfb-run -a -s '-screen 0 1280x1024x24' env QT_QPA_PLATFORM=xcb LSAN_OPTIONS=suppressions='" +
                          supp + "' QM_SCREEN_CHILD='" + png +
                          "' '" + self + "' --gtest_filter=MainWindowScreen.ChildShowsTheSampleDatabase > '" + dir +
                          "/main-window.log' 2>&1";
  const int rc = std::system(cmd.c_str());
  std::ifstream log(dir + "/main-window.log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  ASSERT_EQ(rc, 0) << text;
  QImage img(QString::fromStdString(png));
  ASSERT_FALSE(img.isNull()) << text;
  // The limits are a little below the default window of 983 by 715, enough to tell a full window
  // from a fragment.
  EXPECT_GE(img.width(), 900);
  EXPECT_GE(img.height(), 600);
}

}  // namespace
