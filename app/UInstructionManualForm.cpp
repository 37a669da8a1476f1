/*
 * Shows a fixed introduction to the program in a scrolling memo with a close button. The text is
 * held as an array with one entry per line; OverviewText converts the entries and joins them, and
 * the constructor puts the result into Memo1 once. Changing the text therefore means editing the
 * array alone, with no count to keep in step.
 */
#include "app/UInstructionManualForm.h"


namespace {

// The overview, one entry per line.
const char* const kOverview[] = {
    "━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━",
    "",
    "      Quarrymind  Version 2.2.0.0",
    "      データベース参照・帳票出力ツール",
    "",
    "━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━",
    "",
    "■ はじめに",
    "  Quarrymind は、Oracle をはじめとするデータベースのデータを素早く参照し、",
    "  その結果を Excel 形式の帳票として出力するためのツールです。",
    "  SQL を書いて実行し、結果を確かめ、そのまま帳票の形に整えて保存する、",
    "  という日々の作業を一つの画面で行えるようにしています。",
    "  作成した SQL と出力の設定は設定ファイル（.qmf）として保存でき、",
    "  スケジュール機能を使えば、決まった時刻に無人で実行することもできます。",
    "",
    "■ 必要な環境",
    "  ・接続先ごとに ODBC のデータソースが設定されていること。",
    "    データソース名がエイリアスとして左側のツリーに表示されます。",
    "  ・Oracle、PostgreSQL、MySQL（MariaDB）に対応しています。",
    "    その他のデータベースも、汎用の接続として表や SQL を扱えます。",
    "",
    "■ 主な機能",
    "  1. オブジェクトの参照",
    "     エイリアスを開くと、表・ビュー・シノニム・プロシージャなどが",
    "     種類ごとに表示されます。表を選ぶとデータが一覧に表示されます。",
    "  2. 定義とソースの表示",
    "     選んだオブジェクトの項目定義、キー、制約、作成文を表示します。",
    "  3. SQL の実行",
    "     SQL タブに書いた文を F4 で実行します。SELECT は件数を数えてから",
    "     結果を表示し、その他の文やストアドプロシージャの呼び出しも実行できます。",
    "     実行した SQL は履歴として前後に呼び出せます。",
    "  4. 長い値の表示",
    "     結果一覧の項目をダブルクリックすると、その値を別の画面で全体表示します。",
    "  5. CSV のエクスポートとインポート",
    "     結果を区切り文字付きのテキストに書き出し、テキストから表へ取り込みます。",
    "  6. SQL ファイルの一括実行",
    "     「;」で区切られた SQL ファイルを順に実行し、失敗した文を一覧にします。",
    "  7. Excel 帳票の出力",
    "     項目ごとの幅・書式・集計、タイトル、作成日、シート名を設定して",
    "     ブックに出力します。雛形ファイルを使った固定帳票や拡張一覧、",
    "     ピボットテーブルの出力にも対応しています。",
    "  8. 設定ファイルとスケジュール",
    "     SQL と出力設定を設定ファイルとして保存し、スケジュール画面で",
    "     複数の設定ファイルを順に実行します。実行の結果はログファイルに残り、",
    "     「Logファイル表示」で確認できます。",
    "  9. コンパイルエラーの確認",
    "     無効になったプロシージャやパッケージのエラーを、ソースと並べて表示します。",
    "     F3・F4 でエラーの行を順にたどれます。",
    "  10. インデックスの一覧",
    "     表のインデックスを一覧し、Excel ファイルに書き出します。",
    "",
    "■ Version 2.2.0.0 での変更点",
    "  ・出力ファイルの読み取りパスワードと書き込みパスワード、雛形ファイルの",
    "    読み取りパスワードを設定ファイルに保存できるようになりました。",
    "    保存されたパスワードは、スケジュール画面の",
    "    「Excelパスワード設定・変更」で変更できます。",
    "  ・画面の表示モード（XGA・SVGA）を環境設定で切り替えられるようになりました。",
    "  ・コンパイルエラー画面に桁のルーラーを表示するようにしました。",
    "",
    "■ スケジュール実行でのストアドプロシージャについて",
    "  ・スケジュール実行では、設定ファイルに保存された接続先とユーザーで",
    "    ストアドプロシージャを呼び出します。",
    "  ・引数は設定ファイルに書かれた値がそのまま渡されます。",
    "    実行するたびに値を変えたい場合は、プロシージャの側で求めてください。",
    "  ・結果の行を返すプロシージャは、帳票出力の対象にはなりません。",
    "    出力したいデータは表に書き込み、その表を SELECT してください。",
    "  ・エラーで中断する設定の場合、プロシージャが失敗すると以降の処理は",
    "    「未処理」としてログに記録されます。",
};

}  // namespace

TInstructionManualForm::TInstructionManualForm(TComponent* owner) : TForm(owner) {
  Name = "InstructionManualForm";
  SetCaption(SJ("Quarrymind概要説明"));
  SetBounds(0, 0, 738, 580);
  Position = poOwnerFormCenter;
  Panel1.SetParent(this);
  Panel1.SetHeight(41);
  Panel1.SetAlign(alBottom);
  Button_Close.SetParent(&Panel1);
  Button_Close.SetCaption(SJ("閉じる"));
  Button_Close.SetBounds(299, 8, 140, 25);
  Button_Close.OnClick = [this](TObject*) { Close(); };
  Panel2.SetParent(this);
  // Takes the space that the button row at the bottom leaves.
  Panel2.SetAlign(alClient);
  Memo1.SetParent(&Panel2);
  Memo1.SetAlign(alClient);
  // The text is laid out with leading blanks and ruled lines, which line up only in a fixed-width
  // font.
  Memo1.SetFontNames({"IPAPGothic"});
  Memo1.SetFontPixels(12);
  Memo1.SetScrollBarShow(ssVertical, sbAlways);
  // Without wrapping, each array entry stays one line on the screen, so entries have to be broken
  // by hand.
  Memo1.SetWordWrap(false);
  Memo1.SetText(OverviewText());
  OnResize = [this](TObject* s) { FormResize(s); };
}

// 70 is half the button's width of 140, so the button stays centred.
void TInstructionManualForm::FormResize(TObject*) { Button_Close.SetLeft(Width() / 2 - 70); }

AnsiString TInstructionManualForm::OverviewText() {
  AnsiString text;
  for (const char* line : kOverview) {
    // The break goes before each entry but the first, so the text has none at its end. An empty
    // entry further down gives a blank line. The test looks at the text so far, so the first entry
    // must not be empty, or its line would be lost.
    if (!text.empty()) text += "\r\n";
    // The entries are converted from UTF-8 to CP932, so they should keep to characters that CP932
    // has.
    text += qm::rtl::Utf8ToCp932(line);
  }
  return text;
}
