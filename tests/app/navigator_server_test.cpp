// The grid's Last button on a result of two million rows on the real PostgreSQL server:
// the rows come with the window alive, a box counts them, and Esc stops the fetch with
// the rows fetched so far kept.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressDialog>
#include <QTimer>
#include <cstdlib>

#include "core/forms_support.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Forms.h"

namespace {

QProgressDialog* ShownProgress() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible()) return p;
  return nullptr;
}

class NavigatorLast : public FormsTest {};

TEST_F(NavigatorLast, LongFetchShowsItsProgressAndStopsOnEscKeepingTheRows) {
  ForceUtf8Locale();
  const char* ini = std::getenv("ODBCINI");
  if (!ini || !*ini) GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
  TForm window(nullptr);
  TQuery q;
  q.SetSessionName("SessionDB");
  q.SetDatabaseName("QmTestPg");
  q.SQL.Add("SELECT g, 'row ' || g AS t FROM generate_series(1, 2000000) g");
  // A dataset that streams its rows (an output's read); one the grid shows holds them all.
  q.Reading.inBlocks = true;
  q.Open();
  TDataSource source;
  source.SetDataSet(&q);
  TDBNavigator nav(&window);
  nav.SetParent(&window);
  nav.SetDataSource(&source);
  window.Show();

  // Once the box shows a count, Esc as the user would press it.
  QString shown;
  int polls = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    ++polls;
    QProgressDialog* p = ShownProgress();
    if (!p || q.FetchedRowCount() < 20000) return;
    shown = p->labelText();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(p, &esc);
    watch.stop();
  });
  watch.start(20);
  nav.BtnClick(TDBNavigator::nbLast);
  watch.stop();

  EXPECT_GT(polls, 0);  // the window was alive during the fetch
  ASSERT_FALSE(shown.isEmpty()) << "no progress was shown";
  EXPECT_TRUE(shown.endsWith(QString::fromUtf8(" 件（Escで中止）"))) << shown.toStdString();
  const int fetched = q.FetchedRowCount();
  EXPECT_GE(fetched, 20000);
  EXPECT_LT(fetched, 2000000);
  EXPECT_FALSE(q.AllRowsFetched());
  EXPECT_EQ(q.RecNo(), fetched);  // the last row fetched is current
  EXPECT_EQ(q.Fields[0].AsInteger(), fetched);
  EXPECT_EQ(ShownProgress(), nullptr);
  // The rest is still there: Next goes on past the rows kept.
  q.Next();
  EXPECT_EQ(q.Fields[0].AsInteger(), fetched + 1);
  q.Close();
}

}  // namespace
