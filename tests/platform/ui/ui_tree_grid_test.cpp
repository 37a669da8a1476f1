// Tree view, list box, pop-up menus, mouse events of panels and the data-aware grid.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QMouseEvent>
#include <QHeaderView>
#include <QTableView>
#include <QTreeWidget>

#include "platform/db/RecordingDriver.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Grids.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

// Add takes a sibling, so "alpha" lands beside "beta" at the top level and sorts before it. Under
// "beta" the text order also beats AddChildFirst: "a-child" is item 0 and "z-child" item 1. The
// node pointers stay good while the order changes, and Count covers both levels, 4 in all.
TEST(TreeView, SortsByTextAndKeepsNodesApartFromTheirOrder) {
  TTreeView tree(nullptr);
  tree.SetSortByText(true);
  TTreeNode* b = tree.Items.Add(nullptr, "beta");
  TTreeNode* a = tree.Items.Add(b, "alpha");
  TTreeNode* first = tree.Items.AddChildFirst(b, "z-child");
  tree.Items.AddChild(b, "a-child");
  EXPECT_EQ(tree.Items.Top(0), a);
  EXPECT_EQ(tree.Items.Top(1), b);
  EXPECT_EQ(b->Item(1), first);
  EXPECT_EQ(first->Level(), 1);
  EXPECT_EQ(first->Parent(), b);
  EXPECT_EQ(tree.Items.Count(), 4);
}

// The handler reads the node's text, so the report has to come while the node is still alive.
// DeleteChildren works from the last child back, hence o2 before o1, and leaves the parent in
// place. Clear then reports the two nodes that remain, root and kind.
TEST(TreeView, DeletionReportsEveryNodeBeforeItIsFreed) {
  TTreeView tree(nullptr);
  TTreeNode* root = tree.Items.Add(nullptr, "root");
  TTreeNode* kind = tree.Items.AddChild(root, "kind");
  tree.Items.AddChild(kind, "o1");
  tree.Items.AddChild(kind, "o2");
  std::vector<AnsiString> gone;
  tree.OnDeletion = [&](TObject*, TTreeNode* n) { gone.push_back(n->Text()); };
  kind->DeleteChildren();
  EXPECT_EQ(gone, (std::vector<AnsiString>{"o2", "o1"}));
  EXPECT_FALSE(kind->HasChildren());
  gone.clear();
  tree.Items.Clear();
  EXPECT_EQ(gone.size(), 2u);
  EXPECT_EQ(tree.Items.Count(), 0);
}

// The application object must exist before the first QPixmap, which Qt does not allow without one.
// Entry 0 is an empty icon on purpose, so a picture on the node proves that index 1 was looked up.
TEST(TreeView, ImageIndexShowsThePictureOfTheList) {
  qm::ui::EnsureQtApplication();
  TImageList images(nullptr);
  QPixmap pm(8, 8);
  pm.fill(Qt::red);
  images.Add(QIcon());
  images.Add(QIcon(pm));
  TTreeView tree(nullptr);
  tree.SetImages(&images);
  TTreeNode* n = tree.Items.Add(nullptr, "n");
  // Setting the image index sets the selected index too, so the picture stays the same when the
  // node is selected.
  n->SetImageIndex(1);
  EXPECT_EQ(n->ImageIndex, 1);
  EXPECT_EQ(n->SelectedIndex, 1);
  EXPECT_FALSE(n->QtItem()->icon(0).isNull());
  n->SetImageIndex(7);  // outside the list: no picture
  EXPECT_TRUE(n->QtItem()->icon(0).isNull());
}

// A pop-up menu opened from OnMouseDown acts on the selected node, so a right press has to move
// the selection first. The test starts with the other node selected; otherwise the order could not
// be seen.
TEST(TreeView, RightPressSelectsTheNodeBeforeTheHandlerRuns) {
  TTreeView tree(nullptr);
  // The item's rectangle is taken from the layout, so the tree gets a size and is shown before the
  // position is worked out.
  tree.Widget()->resize(200, 200);
  tree.Widget()->show();
  tree.Items.Add(nullptr, "first");
  TTreeNode* second = tree.Items.Add(nullptr, "second");
  tree.SetSelected(tree.Items.Top(0));
  TTreeNode* seen = nullptr;
  int clicks = 0;
  tree.OnMouseDown = [&](TObject*, TMouseButton b, unsigned, int, int) {
    if (b == mbRight) seen = tree.Selected();
  };
  tree.OnClick = [&](TObject*) { ++clicks; };
  const QPoint at = tree.Tree()->visualItemRect(second->QtItem()).center();
  // Scrolling views in Qt receive their mouse events on the viewport, and item rectangles are in
  // its coordinates as well.
  QWidget* vp = tree.Tree()->viewport();
  QMouseEvent press(QEvent::MouseButtonPress, at, vp->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  // On a release, Qt names the button let go but no longer lists it among those held down.
  QMouseEvent release(QEvent::MouseButtonRelease, at, vp->mapToGlobal(at), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &press);
  QApplication::sendEvent(vp, &release);
  EXPECT_EQ(seen, second);
  EXPECT_EQ(clicks, 0);  // a right press is no click
}

// Asking for the index of an absent text gives -1, while reading past the end throws: with two
// items, index 2 is the first bad one. Clearing the items also resets the choice to -1.
TEST(ListBox, ItemsAndChoice) {
  TListBox list(nullptr);
  list.Items.Add("a");
  list.Items.Add(SJ("表"));
  EXPECT_EQ(list.Items.Count(), 2);
  EXPECT_EQ(list.Items[1], SJ("表"));
  EXPECT_EQ(list.Items.IndexOf("b"), -1);
  EXPECT_THROW(list.Items[2], EListError);
  list.SetItemIndex(1);
  EXPECT_EQ(list.ItemIndex(), 1);
  list.Items.Clear();
  EXPECT_EQ(list.ItemIndex(), -1);
}

// The flag starts as true, so a false can come only from the OnPopup handler. Popup returns while
// the menu is open, which lets the test read the state and then hide the menu itself. The Qt menu
// holds the item's own action, so a change made to the item shows in the menu.
TEST(PopupMenu, OnPopupRunsBeforeTheMenuOpens) {
  TPopupMenu menu(nullptr);
  TMenuItem item(nullptr);
  item.SetCaption("x");
  menu.Add(&item);
  bool enabledWhenOpened = true;
  menu.OnPopup = [&](TObject*) { item.SetEnabled(false); };
  menu.Popup(10, 10);
  enabledWhenOpened = item.Enabled();
  menu.Menu()->hide();
  EXPECT_FALSE(enabledWhenOpened);
  ASSERT_EQ(menu.Menu()->actions().size(), 1);
  EXPECT_EQ(menu.Menu()->actions()[0], item.Action());
}

// Moves are reported with no button held, as a splitter needs in order to change its cursor. The
// release lies 50 pixels left of the panel and arrives as a negative x, not clipped to the edge,
// so a drag may end outside. The left button prints as 0.
TEST(Panel, ReportsPressMoveAndReleaseInItsOwnCoordinates) {
  TPanel panel(nullptr);
  panel.Widget()->resize(100, 100);
  std::vector<std::string> seen;
  panel.OnMouseDown = [&](TObject*, TMouseButton b, unsigned, int x, int y) {
    seen.push_back("down " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y));
  };
  panel.OnMouseMove = [&](TObject*, unsigned, int x, int y) { seen.push_back("move " + std::to_string(x) + "," + std::to_string(y)); };
  panel.OnMouseUp = [&](TObject*, TMouseButton, unsigned, int x, int y) {
    seen.push_back("up " + std::to_string(x) + "," + std::to_string(y));
  };
  QWidget* w = panel.Widget();
  QMouseEvent move(QEvent::MouseMove, QPointF(3, 40), w->mapToGlobal(QPointF(3, 40)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 40), w->mapToGlobal(QPointF(2, 40)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-50, 40), w->mapToGlobal(QPointF(-50, 40)), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
  EXPECT_EQ(seen, (std::vector<std::string>{"move 3,40", "down 0 2,40", "up -50,40"}));
  panel.SetCursor(crHSplit);
  EXPECT_EQ(w->cursor().shape(), Qt::SplitHCursor);
  panel.SetCursor(crDefault);
  EXPECT_EQ(panel.Cursor(), crDefault);
}

// Serves a table of 1000 rows from a recording driver, with no server. A statement containing FROM
// "BIG" gets the prepared rows, numbered from 0, so record 1 holds "n0". The table finds its
// connection by session and database name, and the tests open it themselves in order to see the
// closed state first.
class DBGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_->AddDataSource("QmFake", "ORACLE");
    std::vector<std::vector<AnsiString>> rows;
    for (int i = 0; i < 1000; ++i) rows.push_back({IntToStr(i), "n" + IntToStr(i)});
    fake_->When("FROM \"BIG\"", qm::db::RecordingDriver::Rows({"ID", "NAME"}, rows));
    table_.SetSessionName("SessionDB");
    table_.SetDatabaseName("QmFake");
    table_.SetTableName("BIG");
    source_.SetDataSet(&table_);
    session_.SetSessionName("SessionDB");
  }
  // Members are destroyed from the last to the first, so the driver and its installation outlast
  // the session, table and source declared after them.
  std::shared_ptr<qm::db::RecordingDriver> fake_ = std::make_shared<qm::db::RecordingDriver>();
  qm::db::ScopedDriver use_{fake_};
  TSession session_;
  TTable table_;
  TDataSource source_;
};

// The grid follows the dataset through the data source: no columns while it is closed, two once it
// opens, none again after Close. The selected field is null until there are columns to point at.
TEST_F(DBGridTest, ShowsColumnsAndEveryRowOfTheOpenDataset) {
  TDBGrid grid(nullptr);
  grid.SetDataSource(&source_);
  EXPECT_EQ(grid.ColumnCount(), 0);
  EXPECT_EQ(grid.SelectedField(), nullptr);
  table_.Open();
  EXPECT_EQ(grid.ColumnCount(), 2);
  EXPECT_EQ(grid.View()->model()->headerData(1, Qt::Horizontal).toString(), "NAME");
  // The rows were read whole as the table opened: the grid has them all, none to fetch.
  QAbstractItemModel* m = grid.View()->model();
  EXPECT_FALSE(m->canFetchMore({}));
  EXPECT_EQ(m->rowCount(), 1000);
  EXPECT_EQ(table_.FetchedRowCount(), 1000);
  EXPECT_EQ(m->data(m->index(3, 1)).toString(), "n3");
  EXPECT_EQ(m->data(m->index(999, 1)).toString(), "n999");
  grid.SetSelectedIndex(1);
  ASSERT_NE(grid.SelectedField(), nullptr);
  EXPECT_EQ(grid.SelectedField()->FieldName(), "NAME");
  table_.Close();
  EXPECT_EQ(grid.ColumnCount(), 0);
  EXPECT_EQ(grid.LoadedRowCount(), 0);
}

// Next on a closed table is ignored. After opening, the record number goes from 1 to 3 with two
// Nexts and back to 2 with Prior; rows are counted from 0 in their texts, so record 2 reads "n1".
TEST_F(DBGridTest, NavigatorMovesTheCurrentRecord) {
  TDBNavigator nav(nullptr);
  nav.SetDataSource(&source_);
  nav.BtnClick(TDBNavigator::nbNext);  // closed: nothing
  table_.Open();
  nav.BtnClick(TDBNavigator::nbNext);
  nav.BtnClick(TDBNavigator::nbNext);
  EXPECT_EQ(table_.RecNo(), 3);
  nav.BtnClick(TDBNavigator::nbPrior);
  EXPECT_EQ(table_.Fields[1].AsString(), "n1");
  nav.BtnClick(TDBNavigator::nbLast);
  EXPECT_EQ(table_.RecNo(), 1000);
  nav.BtnClick(TDBNavigator::nbFirst);
  EXPECT_EQ(table_.RecNo(), 1);
}

TEST(DBGridAndMemo, ShowTheServersTextEvenWhereCp932CannotHoldIt) {
  // The bundled sample database as the tests configure it (SQLite, no server needed).
  if (!std::getenv("ODBCINI")) GTEST_SKIP() << "no test data sources: run scripts/test";
  ForceUtf8Locale();
  TQuery q;
  q.SetDatabaseName("QuarrymindSample");
  q.ParamCheck = false;
  // The statement passes through CP932, which has no place for these three characters, so the
  // server builds them from their code numbers. They can reach the screen only if grid and memo
  // take the server's text without a detour through CP932.
  q.SQL.Add(qm::rtl::Utf8ToCp932("SELECT char(128512, 134071, 166) || '表' AS v, 'plain' AS w "
                                 "UNION ALL SELECT '二行目', NULL"));
  TDataSource source;
  source.SetDataSet(&q);
  TDBGrid grid(nullptr);
  grid.SetDataSource(&source);
  TDBMemo memo(nullptr);
  memo.SetDataSource(&source);
  memo.SetDataField("v");
  q.Open();
  QAbstractItemModel* m = grid.View()->model();
  while (m->canFetchMore({})) m->fetchMore({});
  EXPECT_EQ(m->data(m->index(0, 0)).toString(), QString::fromUtf8("\U0001F600\U00020BB7\u00A6\u8868"));
  EXPECT_EQ(m->data(m->index(0, 1)).toString(), "plain");
  EXPECT_EQ(m->data(m->index(1, 0)).toString(), QString::fromUtf8("二行目"));
  // A NULL is shown as an empty text.
  EXPECT_EQ(m->data(m->index(1, 1)).toString(), "");
  EXPECT_EQ(memo.Edit()->toPlainText(), QString::fromUtf8("\U0001F600\U00020BB7\u00A6\u8868"));
  // The memo follows the current record, and changing its field reloads it at once: field w of the
  // second row is NULL, so the memo empties.
  q.Next();
  EXPECT_EQ(memo.Edit()->toPlainText(), QString::fromUtf8("二行目"));
  memo.SetDataField("w");
  EXPECT_EQ(memo.Edit()->toPlainText(), "");
  memo.SetDataField("");
  q.Close();
  EXPECT_EQ(memo.Edit()->toPlainText(), "");
}

// Column borders are dragged on row 0 of the cells, since the view's own header is hidden. The
// border belongs to the column on its left, whose last pixel is at width - 1; dragging it by 40
// widens that column and leaves the next one's width alone. OnMouseUp still fires after such a
// drag.
TEST(StringGrid, ColumnsAreDraggedOnTheTitleRowWithNoBarAboveIt) {
  TStringGrid grid(nullptr);
  grid.SetColCount(3);
  grid.SetRowCount(4);
  grid.SetColSizing(true);
  grid.View()->resize(600, 200);
  int releases = 0;
  grid.OnMouseUp = [&](TObject*, TMouseButton, unsigned, int, int) { ++releases; };
  QWidget* cells = grid.View()->viewport();
  EXPECT_TRUE(grid.View()->horizontalHeader()->isHidden());  // no strip above the titles
  // Positions are in the viewport's coordinates; a release carries no held button, as Qt would
  // send it.
  auto send = [&](QEvent::Type type, int x, int y, Qt::MouseButton button) {
    QMouseEvent e(type, QPointF(x, y), cells->mapToGlobal(QPointF(x, y)), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(cells, &e);
  };
  const int width0 = grid.ColWidth(0), width1 = grid.ColWidth(1);
  const int border = width0 - 1, title = grid.DefaultRowHeight / 2;
  // On the title row, at the first column's border: dragged 40 pixels wider.
  send(QEvent::MouseButtonPress, border, title, Qt::LeftButton);
  send(QEvent::MouseMove, border + 40, title, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, border + 40, title, Qt::LeftButton);
  EXPECT_EQ(grid.ColWidth(0), width0 + 40);
  EXPECT_EQ(grid.ColWidth(1), width1);
  EXPECT_EQ(releases, 1);
  // The same border below the title row is a cell, not a border.
  const int row2 = grid.DefaultRowHeight * 2 + title;
  // After the first drag the border pixel sits at width0 + 39. Half a row below two full rows is
  // inside row 2, where the same drag must change nothing.
  send(QEvent::MouseButtonPress, width0 + 39, row2, Qt::LeftButton);
  send(QEvent::MouseMove, width0 + 100, row2, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, width0 + 100, row2, Qt::LeftButton);
  EXPECT_EQ(grid.ColWidth(0), width0 + 40);
  // Off: the title row's border no longer moves.
  grid.SetColSizing(false);
  send(QEvent::MouseButtonPress, width0 + 39, title, Qt::LeftButton);
  send(QEvent::MouseMove, width0 + 90, title, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, width0 + 90, title, Qt::LeftButton);
  EXPECT_EQ(grid.ColWidth(0), width0 + 40);
}
