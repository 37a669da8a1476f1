// An unattended run whose first row's server takes the connection and never answers:
// the login fails within the timeout with the connection status, and the next row, on
// a server that answers, still runs.
#include <chrono>
#include <future>
#include <thread>

#include "platform/db/Driver.h"
#include "platform/db/silent_server_support.h"
#include "run_engine_support.h"

namespace qm::scheduler::test {
namespace {

class SilentServerRunTest : public RunEngineTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    // Before the first connection: the driver manager reads the data sources from here on.
    ASSERT_TRUE(silent_.Listening());
    silent_.AddDataSources();
    RunEngineTest::SetUp();
    Use(GetParam());
  }
  void TearDown() override {
    qm::db::SetLoginTimeout(30);
    RunEngineTest::TearDown();
  }
  qm::test::SilentServer silent_;
};

TEST_P(SilentServerRunTest, ARowWhoseServerNeverAnswersFailsAndTheNextRowRuns) {
  const bool pg = Is("QmTestPg");
  const AnsiString src = Table(pg ? "silent_pg" : "silent_maria", "id INTEGER, name VARCHAR(10)");
  Exec("INSERT INTO " + src + " VALUES (1, 'a'), (2, 'b')");
  const std::string select = "SELECT id, name FROM " + src + " ORDER BY id";
  SetRows({{"silent.qmf", Out("silent.csv"), Export(select)}, {"answers.qmf", Out("answers.csv"), Export(select)}});
  G().SetCell(kJobAlias, 1, pg ? qm::test::SilentServer::kPg : qm::test::SilentServer::kMaria);
  qm::db::SetLoginTimeout(2);

  // Far beyond the timeout, and below the default one, a run still waiting is released
  // (the silent server resets its connections) and the test fails.
  std::promise<void> done;
  bool released = false;
  std::thread watchdog([&, finished = done.get_future()] {
    if (finished.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
      released = true;
      silent_.Close();
    }
  });
  qm::ui::DialogScript none;
  clock_.Set(2025, 3, 10, 23, 0, 0);
  RunNow(false);
  done.set_value();
  watchdog.join();

  EXPECT_FALSE(released) << "the run waited on the silent server beyond the timeout";
  EXPECT_EQ(Status(1), Cp("データベースに接続できないかデータベース名・ユーザー名・パスワード情報にエラーがあります。確認してください。 CES_270010"));
  EXPECT_FALSE(FileExists(Out("silent.csv")));
  EXPECT_EQ(Status(2), Cp("正常終了"));
  EXPECT_EQ(Count(2), "      3");  // with the header
  EXPECT_EQ(ReadBytes(Out("answers.csv")), "id,name\r\n1,a\r\n2,b\r\n");
  EXPECT_EQ(S().RunErrorCount, 1);
  EXPECT_TRUE(none.Seen().empty());
  EXPECT_TRUE(notices_.seen.empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, SilentServerRunTest, ::testing::Values("QmTestPg", "QmTestMaria"),
                         [](const auto& info) { return std::string(info.param).substr(6); });

}  // namespace
}  // namespace qm::scheduler::test
