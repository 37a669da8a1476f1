/*
 * Calls ShowNumberedMessage with a group and a number and compares the box it shows, or the
 * absence of one, with what is expected. A DialogScript made before the call holds the button to
 * press and records the boxes seen, so the answer has to be queued first. The result is 0 only
 * where Yes answers the question of pair 2/7; an acknowledged message, No, a closed question and
 * an unlisted pair give 1.
 */
#include <gtest/gtest.h>

#include "core/NumberedMessages.h"
#include "platform/ui/Dialogs.h"

using qm::core::ShowNumberedMessage;
using qm::ui::DialogButton;
using qm::ui::DialogIcon;
using qm::ui::DialogKind;
using qm::ui::DialogScript;

TEST(NumberedMessages, ShowsTheTextIconAndButtonsOfEachPair) {
  struct Case {
    int group, number;
    DialogIcon icon;
    const char* text;
  } cases[] = {
      {1, 2, DialogIcon::Information, "SQLを実行しました。"},
      {1, 3, DialogIcon::Information, "プロシージャを実行しました。"},
      {2, 0, DialogIcon::Warning, "Title配置行・列が不正です。確認してください。"},
      {2, 4, DialogIcon::Warning, "選択した項目数の合計が251項目を超えています。選択数を減らしてください"},
      {2, 5, DialogIcon::Information, "キャンセルしました"},
      {2, 8, DialogIcon::Warning, "ユーザー名・パスワード情報等にエラーがあります。"},
      {2, 17, DialogIcon::Warning, "ピボットテーブル用Ｔｉｔｌｅ配置行・列とピボットデータ出力場所が重なります。確認してください。"},
      {2, 25, DialogIcon::Warning, "Excelデータ出力用Title配置行･列とピボットテーブルデータ出力位置が重なります。変更してください。"},
      {2, 31, DialogIcon::Warning, "ピボットテーブル出力行番号が不正です。確認してください。"},
      {2, 32, DialogIcon::Warning, "ピボットテーブル出力列番号が不正です。確認してください。"},
      {2, 48, DialogIcon::Warning, "改ページ行数が指定されていません。確認してください。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.group << "/" << c.number);
    // A new script for each case keeps the count of boxes at one and Seen()[0] the box of this
    // case.
    DialogScript script;
    script.Press(DialogButton::Ok);
    EXPECT_EQ(ShowNumberedMessage(c.group, c.number), 1);
    ASSERT_EQ(script.Seen().size(), 1u);
    const auto& seen = script.Seen()[0];
    EXPECT_EQ(seen.kind, DialogKind::MessageDlg);
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.buttons, std::vector<DialogButton>{DialogButton::Ok});
    // The table is UTF-8 while the box text is CP932, so the expected text is converted before the
    // comparison.
    EXPECT_EQ(seen.text, qm::rtl::Utf8ToCp932(c.text));
  }
}

TEST(NumberedMessages, ScheduleQuestionAnswersZeroOnlyForYes) {
  struct Case {
    DialogButton press;
    int result;
  } cases[] = {{DialogButton::Yes, 0}, {DialogButton::No, 1}};
  for (const auto& c : cases) {
    DialogScript script;
    script.Press(c.press);
    EXPECT_EQ(ShowNumberedMessage(2, 7), c.result);
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].text, SJ("スケジュール実行できるファイル設定にしますか?"));
    EXPECT_EQ(script.Seen()[0].icon, DialogIcon::Information);
    EXPECT_EQ(script.Seen()[0].buttons, (std::vector<DialogButton>{DialogButton::Yes, DialogButton::No}));
  }
}

TEST(NumberedMessages, ScheduleQuestionClosedByTheTitleBarAnswersOne) {
  DialogScript script;
  script.CloseBox();
  EXPECT_EQ(ShowNumberedMessage(2, 7), 1);
  EXPECT_EQ(script.Seen().size(), 1u);
}

TEST(NumberedMessages, PairsOutsideTheTableShowNothing) {
  // The pairs 1/1 and 1/4 lie just outside the listed 1/2 and 1/3.
  const std::pair<int, int> pairs[] = {{1, 1}, {1, 4}, {3, 0}, {2, -1}, {2, 61}, {0, 2}};
  DialogScript script;  // no answers: any box would fail the test
  for (auto [g, n] : pairs) EXPECT_EQ(ShowNumberedMessage(g, n), 1);
  EXPECT_TRUE(script.Seen().empty());
}
