// A job's statement that runs for seconds on each engine: the window paints meanwhile,
// says how long the statement has run, and answers 閉じる at once; the job still ends,
// the rows after it are not run, and the window closes.
#include <QMouseEvent>

#include <chrono>

#include "run_engine_support.h"

namespace qm::scheduler::test {
namespace {

using Clock = std::chrono::steady_clock;

// The status bar's paints during the run, timed; 閉じる clicked once the statement has
// run two seconds.
class TimedPaints : public QObject {
 public:
  explicit TimedPaints(TScheduleForm& form) : form_(form) { form.StatusBar1.Widget()->installEventFilter(this); }
  ~TimedPaints() override { form_.StatusBar1.Widget()->removeEventFilter(this); }
  struct Paint {
    AnsiString text;
    Clock::time_point at;
  };
  std::vector<Paint> paints;
  Clock::time_point clicked{};
  bool hasClicked = false;

  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::Paint || form_.RunActive != 1) return false;
    const AnsiString text = form_.StatusBar1.SimpleText();
    paints.push_back({text, Clock::now()});
    if (!hasClicked && text.rfind(SJ("SQL実行中…"), 0) == 0 && text.find(SJ("（2秒経過）")) != AnsiString::npos) {
      hasClicked = true;
      clicked = Clock::now();
      QWidget* w = form_.Button_Cancel.Widget();
      const QPointF at(w->width() / 2.0, w->height() / 2.0);
      for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(w, new QMouseEvent(t, at, w->mapToGlobal(at), Qt::LeftButton,
                                                       t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                       Qt::NoModifier));
    }
    return false;
  }

 private:
  TScheduleForm& form_;
};

class LongStatementRun : public RunEngineTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    RunEngineTest::SetUp();
    Use(GetParam());
  }
  // A statement of at least five seconds.
  std::string Slow() const {
    if (Is("QmTestPg")) return "SELECT pg_sleep(5)";
    if (Is("QmTestMaria")) return "SELECT SLEEP(5)";
    return "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 12000000) SELECT count(*) AS n FROM c";
  }
};

TEST_P(LongStatementRun, TheWindowPaintsDuringTheStatementAndAnswersTheCloseAtOnce) {
  SetRows({{"slow.qmf", "", Statement(Slow())}, {"after.qmf", "", Statement("SELECT 1")}});
  ShowExposed();
  const int logsBefore = LogCount();
  TimedPaints rec(S());
  qm::ui::DialogScript none;
  const auto start = Clock::now();
  RunNow(false);
  const auto took = Clock::now() - start;

  ASSERT_TRUE(rec.hasClicked) << "the statement's seconds were never painted";
  // The statement was painted as it ran: its seconds counted up.
  const AnsiString running = SJ("SQL実行中…");
  int counted = 0;
  for (const auto& p : rec.paints)
    if (p.text.find(running) != AnsiString::npos && p.text.find(SJ("秒経過）")) != AnsiString::npos) ++counted;
  EXPECT_GE(counted, 2);
  // The note came within half a second of the click, while the statement still ran.
  const AnsiString note = SJ("〔閉じる：実行中のジョブの終了後に中止して閉じます〕");
  const TimedPaints::Paint* said = nullptr;
  for (const auto& p : rec.paints)
    if (p.at >= rec.clicked && p.text.rfind(note, 0) == 0) {
      said = &p;
      break;
    }
  ASSERT_NE(said, nullptr) << "the note was never painted";
  EXPECT_LT(said->at - rec.clicked, std::chrono::milliseconds(500));
  EXPECT_EQ(said->text.substr(note.size(), running.size()), running) << said->text;
  EXPECT_GE(took, std::chrono::seconds(5));

  // The job ran to its end; the row after it did not run; the log was written and the
  // window closed.
  EXPECT_EQ(Status(1), SJ("正常終了"));
  EXPECT_EQ(Status(2), SJ("未処理"));
  EXPECT_EQ(LogCount(), logsBefore + 1);
  EXPECT_FALSE(S().Showing());
  EXPECT_TRUE(none.Seen().empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, LongStatementRun, ::testing::Values("QmTestPg", "QmTestMaria", "QmTestSqlite"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param + 6); });

}  // namespace
}  // namespace qm::scheduler::test
