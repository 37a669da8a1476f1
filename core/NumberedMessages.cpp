/*
 * Keeps fixed messages in one table and finds them by the pair of group and number. One function
 * returns only the text; the other shows it in a modal box with the type and buttons of its row
 * and turns the answer into 0 or 1. Both scan the table from the top and convert the UTF-8 text to
 * CP932 at the moment of use.
 */
#include "core/NumberedMessages.h"

#include "platform/rtl/AnsiString.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

namespace qm::core {

namespace {

// One row of the table. Group and number together are the key, type and buttons go to MessageDlg
// as they are, and text points to a literal, so a row owns nothing that has to be freed.
struct Message {
  int group, number;
  TMsgDlgType type;
  TMsgDlgButtons buttons;
  const char* text;  // UTF-8 source text
};

// Both lookups take the first row that matches, so a pair must appear once: a second row with the
// same pair would never be reached. Numbers may have gaps (group 2 goes from 58 to 60). A new text
// must use characters that CP932 has, since it is converted before use.
const Message kMessages[] = {
    {1, 2, mtInformation, mbOK, "SQLを実行しました。"},
    {1, 3, mtInformation, mbOK, "プロシージャを実行しました。"},
    {2, 0, mtWarning, mbOK, "Title配置行・列が不正です。確認してください。"},
    {2, 1, mtWarning, mbOK, "作成日時配置行・列が不正です。確認してください。"},
    {2, 2, mtInformation, mbOK, "設定項目が空白です。確認してください。"},
    {2, 3, mtInformation, mbOK, "Title・作成日時表示位置が同じです。変更してください。"},
    {2, 4, mtWarning, mbOK, "選択した項目数の合計が251項目を超えています。選択数を減らしてください"},
    {2, 5, mtInformation, mbOK, "キャンセルしました"},
    {2, 6, mtWarning, mbOK, "SQLエラーです。確認してください。"},
    {2, 7, mtInformation, mbYesNo, "スケジュール実行できるファイル設定にしますか?"},
    {2, 8, mtWarning, mbOK, "ユーザー名・パスワード情報等にエラーがあります。"},
    {2, 9, mtWarning, mbOK, "シート名が入力されていません。入力してください。"},
    {2, 10, mtWarning, mbOK, "データの表示位置が65535行目を超えています。配置位置を確認してください。"},
    {2, 11, mtWarning, mbOK, "データの表示位置が251列目を超えています。配置位置を確認してください。"},
    {2, 12, mtWarning, mbOK, "Excelデータ出力用Title・ピボットデータ出力用Title表示位置が同じです。変更してください。"},
    {2, 13, mtWarning, mbOK, "Excelデータ出力用作成日時・ピボットデータ出力用Title表示位置が同じです。変更してください。"},
    {2, 14, mtWarning, mbOK, "Excelデータ出力用Title・ピボットデータ出力用作成日時表示位置が同じです。変更してください。"},
    {2, 15, mtWarning, mbOK, "Excelデータ出力用作成日時・ピボットデータ出力用作成日時表示位置が同じです。変更してください。"},
    {2, 16, mtWarning, mbOK, "ピボットテーブルデータはExcelデータ配置列より右側に表示されるよう値を設定してください。"},
    {2, 17, mtWarning, mbOK, "ピボットテーブル用Ｔｉｔｌｅ配置行・列とピボットデータ出力場所が重なります。確認してください。"},
    {2, 18, mtWarning, mbOK, "ピボットテーブル用作成日時配置行・列とピボットデータ出力場所が重なります。確認してください。"},
    {2, 19, mtWarning, mbOK, "行番号が不正です。確認してください。"},
    {2, 20, mtWarning, mbOK, "列番号が不正です。確認してください。"},
    {2, 21, mtWarning, mbOK, "ピボットテーブル用Ｔｉｔｌｅ配置行・列とExcelデータデータ出力場所が重なります。確認してください。"},
    {2, 22, mtWarning, mbOK, "ピボットテーブル用作成日時配置行・列とExcelデータデータ出力場所が重なります。確認してください。"},
    {2, 23, mtWarning, mbOK, "ピボットテーブル用Title・作成日時表示位置が同じです。変更してください。"},
    {2, 24, mtWarning, mbOK, "Excelデータ出力用作成日時配置行・列とピボットテーブルデータ出力位置が重なります。変更してください。"},
    {2, 25, mtWarning, mbOK, "Excelデータ出力用Title配置行･列とピボットテーブルデータ出力位置が重なります。変更してください。"},
    {2, 26, mtWarning, mbOK, "ピボットテーブル用作成日時配置行番号が未設定です。確認してください。"},
    {2, 27, mtWarning, mbOK, "ピボットテーブル用作成日時配置列番号が未設定です。確認してください。"},
    {2, 28, mtWarning, mbOK, "ピボットテーブル用Title配置行番号が未設定です。確認してください。"},
    {2, 29, mtWarning, mbOK, "ピボットテーブル用Title配置列番号が未設定です。確認してください。"},
    {2, 30, mtWarning, mbOK, "ピボットテーブル出力用シート名が入力されていません。入力してください。"},
    {2, 31, mtWarning, mbOK, "ピボットテーブル出力行番号が不正です。確認してください。"},
    {2, 32, mtWarning, mbOK, "ピボットテーブル出力列番号が不正です。確認してください。"},
    {2, 33, mtWarning, mbOK, "ピボットテーブルデータの出力行番号が不正です。確認してください。"},
    {2, 34, mtWarning, mbOK, "ピボットテーブルデータの出力列番号が不正です。確認してください。"},
    {2, 35, mtWarning, mbOK, "ピボットテーブル用作成日時配置行番号が不正です。確認してください。"},
    {2, 36, mtWarning, mbOK, "ピボットテーブル用作成日時配置列番号が不正です。確認してください。"},
    {2, 37, mtWarning, mbOK, "ピボットテーブル用Title配置行番号が不正です。確認してください。"},
    {2, 38, mtWarning, mbOK, "ピボットテーブル用Title配置列番号が不正です。確認してください。"},
    {2, 39, mtWarning, mbOK, "ピボットテーブルデータの出力行番号が65535行目を超えています。配置位置を確認してください。"},
    {2, 40, mtWarning, mbOK, "ピボットテーブルデータの出力列番号が251列目を超えています。配置位置を確認してください。"},
    {2, 41, mtWarning, mbOK, "ピボットテーブル用Title配置行番号が65535行目を超えています。配置位置を確認してください。"},
    {2, 42, mtWarning, mbOK, "ピボットテーブル用Title配置列番号が251列目を超えています。配置位置を確認してください。"},
    {2, 43, mtWarning, mbOK, "ピボットテーブル用作成日時配置行番号が65535行目を超えています。配置位置を確認してください。"},
    {2, 44, mtWarning, mbOK, "ピボットテーブル用作成日時配置列番号が251列目を超えています。配置位置を確認してください。"},
    {2, 45, mtWarning, mbOK, "雛形終了セルが指定されていません。確認してください。"},
    {2, 46, mtWarning, mbOK, "繰り返し開始セルが指定されていません。確認してください。"},
    {2, 47, mtWarning, mbOK, "繰り返し終了セルが指定されていません。確認してください。"},
    {2, 48, mtWarning, mbOK, "改ページ行数が指定されていません。確認してください。"},
    {2, 49, mtWarning, mbOK, "シート名が31文字を超えています。確認してください。"},
    {2, 50, mtWarning, mbOK, "シート名に使用できない文字（[]:*?/\\）が含まれています。確認してください。"},
    {2, 51, mtWarning, mbOK, "ピボットテーブル出力用シート名がExcelデータ出力用シート名と同じです。変更してください。"},
    {2, 52, mtWarning, mbOK, "項目幅が不正です。0から255の数値を入力してください。"},
    {2, 53, mtWarning, mbOK, "フォントサイズが不正です。1から409の数値を設定してください。"},
    {2, 54, mtWarning, mbOK, "パディング数が不正です。3桁までの数値を設定してください。"},
    {2, 55, mtWarning, mbOK, "改ページ行数が不正です。確認してください。"},
    {2, 56, mtWarning, mbOK, "雛形終了セルが不正です。確認してください。"},
    {2, 57, mtWarning, mbOK, "繰り返し開始セルが不正です。確認してください。"},
    {2, 58, mtWarning, mbOK, "繰り返し終了セルが不正です。確認してください。"},
    {2, 60, mtWarning, mbOK, "改ページ行数分の繰り返し範囲が雛形終了セルの行を超えています。確認してください。"},
};

}  // namespace

AnsiString NumberedMessageText(int group, int number) {
  // A pair without a row, such as (2, 59), runs through the whole table and gives an empty string,
  // which no row has as its text, so a caller can tell the two apart.
  for (const Message& m : kMessages)
    if (m.group == group && m.number == number) return qm::rtl::Utf8ToCp932(m.text);
  return AnsiString();
}

int ShowNumberedMessage(int group, int number) {
  for (const Message& m : kMessages) {
    if (m.group != group || m.number != number) continue;
    int answer = MessageDlg(qm::rtl::Utf8ToCp932(m.text), m.type, m.buttons, 0);
    // Only the Yes/No question (2, 7) can give 0, and only for Yes; No or another way of closing
    // gives 1. A further row with mbYesNo would give 1 for both answers until this condition names
    // it.
    return (group == 2 && number == 7 && answer == mrYes) ? 0 : 1;
  }
  // Reached when no row matched. No box was shown, yet the result is the same 1 as for a confirmed
  // box, so it does not tell the caller that the pair was unknown.
  return 1;
}

}  // namespace qm::core
