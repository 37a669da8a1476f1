// The File menu's CSV export and import of the shown rows and the statement-file
// runner with its error list.
#include "app/Forms.h"
#include "app/UCSVSettingForm.h"
#include "app/UErrSQLForm.h"
#include "app/UQuarrymind.h"
#include "core/CatalogQueries.h"
#include "core/CsvTransfer.h"
#include "core/EngineMessages.h"
#include "core/RecordCount.h"
#include "core/StatementFileCutter.h"
#include "core/StatementFileReading.h"
#include "core/StatementRunner.h"
#include "core/UDataModule_Quarrymind.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Screen.h"
#include "scheduler/UScheduleForm.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The grid stays hidden while rows are written or read and shows again however the
// command ends.
struct HiddenGrid {
  explicit HiddenGrid(TControl& grid) : grid_(grid) { grid_.SetVisible(false); }
  ~HiddenGrid() { grid_.SetVisible(true); }
  TControl& grid_;
};

void ShowStatus(TStatusBar& bar, const AnsiString& text) {
  bar.SetSimpleText(text);
  // Painted now: the long loops run without the event loop.
  bar.Repaint();
}

AnsiString ExportNotesText(const qm::core::CsvExportNotes& n) {
  AnsiString text = SJ("CSVファイルに元の値のとおりに戻らない値があります。");
  if (n.separatorValues)
    text += "\r\n" + SJ("区切り文字を含む値：「") + IntToStr(n.separatorValues) + SJ("」件");
  if (n.lineBreakValues) text += "\r\n" + SJ("改行を含む値：「") + IntToStr(n.lineBreakValues) + SJ("」件");
  if (n.lostCharacters)
    text += "\r\n" + SJ("Shift-JISに変換できない文字：「") + IntToStr(n.lostCharacters) + SJ("」文字（「?」で出力）");
  if (n.changedCharacters)
    text += "\r\n" + SJ("Shift-JISで別の文字に置き換わる文字：「") + IntToStr(n.changedCharacters) +
            SJ("」文字（波ダッシュ、マイナス記号など）");
  if (n.driverDateValues)
    text += "\r\n" + SJ("PostgreSQLのODBCドライバーが変換した日付・時刻の値：「") + IntToStr(n.driverDateValues) +
            SJ("」件（紀元前の日付の紀元、infinity、9999年より後の年は元のとおりでないことがあります）");
  if (n.NullAndEmpty())
    text += "\r\n" + SJ("NULLの値「") + IntToStr(n.nullValues) + SJ("」件と空の文字列「") + IntToStr(n.emptyValues) +
            SJ("」件：どちらも空で出力され、取り込むとどちらか一方になります");
  return text + "\r\n" + SJ("確認してください。");
}

// Why a piece of a statement file was not sent to the server; the fact first, as the
// list's column shows the start of it.
AnsiString NotRunText(const qm::core::CutStatement& st) {
  AnsiString text = SJ("実行していません（「") + IntToStr(st.firstLine) + SJ("」行目）：");
  if (st.kind == qm::core::CutKind::CopyFromStdin)
    return text + SJ("COPY ... FROM stdin とそのデータ「") + IntToStr(st.dataLines) + SJ("」行はpsqlでしか送れません。");
  if (st.kind == qm::core::CutKind::Unsent)
    return text + SJ("「.」だけの行で終わる文は、クライアントが実行せずに取っておく文です。");
  if (st.kind == qm::core::CutKind::PsqlVariable)
    return text + SJ("psqlの変数「") + st.variable + SJ("」を使う文です。psqlの変数は使えません。");
  text += SJ("SQLではなく、コマンドラインのクライアントのコマンドです。");
  if (st.change == qm::core::PsqlChange::kFromRow)
    return text + (st.variable.empty() ? SJ("psqlが問い合わせの行から作る変数はありません。")
                                       : SJ("psqlが問い合わせの行から作る変数「") + st.variable +
                                             SJ("」は使えません（この変数を使う文も実行しません）。"));
  if (!st.variable.empty()) text += SJ("psqlの変数は使えません（この変数を使う文も実行しません）。");
  if (st.quits) text += SJ("クライアントはここでファイルを読み終えるため、この後の文も実行していません。");
  return text;
}

// The statements of a piece as its server reads them one after another (a routine's
// body holds its ";"), each from its first text to its ";" (or the text's end).
std::vector<qm::db::StatementSpan> ServerStatements(std::string_view text, qm::db::SqlDialect dialect) {
  std::vector<qm::db::StatementSpan> out;
  for (size_t from = 0; from < text.size();) {
    const qm::db::StatementShape shape = qm::db::ShapeOfStatement(text.substr(from), dialect);
    const size_t end = shape.terminator != std::string_view::npos ? shape.terminator + 1 : text.size() - from;
    const std::string_view piece = text.substr(from, end);
    size_t begin = 0;
    while (begin < piece.size() && static_cast<unsigned char>(piece[begin]) <= ' ') ++begin;
    if (!qm::db::IsBlankText(piece)) out.push_back({from + begin, from + shape.end, shape.terminator == std::string_view::npos ? std::string_view::npos : from + shape.terminator});
    if (!shape.more || shape.terminator == std::string_view::npos) break;
    from += end;
  }
  return out;
}

// With the count on, the count box and ResultRowCount: the rows the table, read again
// after an import into it, holds.
void ShowTableRowsAsRead(TDataModule_Quarrymind& dm, TMemo& countBox) {
  if (dm.DataCount_Flg != 1 || !dm.Table_Quarrymind.Active()) return;
  const int64_t n = qm::core::RowsAsRead(dm.Table_Quarrymind);
  dm.ResultRowCount = qm::core::CountForSheet(n);
  const AnsiString text = countBox.Text();
  const size_t eol = text.find('\n');
  countBox.SetText(IntToStr(n) + (eol == AnsiString::npos ? AnsiString() : text.substr(eol)));
}

AnsiString ImportFailureText(const qm::core::ECsvImportError& e) {
  AnsiString text = SJ("CSVデータImport中にエラーが発生しました。");
  if (e.Line > 0) text += SJ("「") + IntToStr(e.Line) + SJ("」行目：");
  text += e.Cause;
  if (e.Unchanged)
    text += "\r\n" + SJ("テーブルは変更されていません。");
  else if (e.StoredLines > 0)
    text += "\r\n" + SJ("エラーの前の「") + IntToStr(e.StoredLines) + SJ("」行はテーブルに登録されています。");
  return text;
}

}  // namespace

// ---------------------------------------------------------------- export

void TQuarrymind::CSV1Click(TObject*) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  TScheduleForm& sf = *ScheduleForm;
  int64_t written = 0;
  auto done = [&] { ShowStatus(StatusBar1, SJ("CSVExportﾃﾞｰﾀ作成 [") + IntToStr(written) + "]"); };

  // A table or result whose read failed is shown closed: nothing to write.
  TDBDataSet* before = dm.DataSource_Quarrymind.DataSet();
  if ((before == &dm.Table_Quarrymind || before == &dm.Query_Main) && !before->Active()) {
    ShowMessage("Message     :" + SJ("出力する行がありません（表示しているテーブルまたはSQLの結果の読み込みが失敗しています）。"
                                    "テーブルを選び直すか、SQLを実行し直してから出力してください。"));
    return done();
  }
  dm.CsvDialogMode = "EXPORT";
  sf.CsvSettingResult = 0;
  CSVSettingForm->ShowModal();
  if (sf.CSVSEPCHAR.empty()) return done();
  const AnsiString sep = qm::core::CsvSeparator(sf.CSVSEPCHAR);

  TSaveDialog& dlg = dm.SaveDialog1;
  dlg.InitialDir = "";
  const AnsiString last = dm.SessionFileDir;
  const AnsiString nameBox = EditTblViewName.Text();
  if (ExtractFileName(last).empty())
    dlg.FileName = nameBox;
  else if (TDataModule_Quarrymind::CheckFileExt("CSV", last) != "Y")
    dlg.FileName = "";
  else if (nameBox.find(SJ("実行")) != AnsiString::npos)
    dlg.FileName = TScheduleForm::FileExistsCheck(last) && TScheduleForm::PathFolderExists(last) ? last : AnsiString();
  else
    dlg.FileName = nameBox;
  dlg.Filter = sf.CsvFilter;
  dlg.DefaultExt = sf.CsvFilter;
  if (!dlg.Execute()) return done();

  TDBDataSet* shown = dm.DataSource_Quarrymind.DataSet();
  if (shown != &dm.Table_Quarrymind && shown != &dm.Query_Main) return done();
  AnsiString path = dlg.FileName;
  if (TDataModule_Quarrymind::CheckFileExt("CSV", path) != "Y") path += ".csv";
  qm::core::CsvExportResult result;
  try {
    const qm::ui::BusyCursor busy;
    HiddenGrid hidden(DBGrid);
    result = qm::core::ExportDataSetCsv(*shown, path, {sep, sf.CSVCOLNAME == "TRUE"}, [&](int64_t line) {
      ShowStatus(StatusBar1, SJ("CSVExportﾃﾞｰﾀ作成中… [") + IntToStr(line) + "]");
    });
  } catch (const std::exception& e) {
    StatusBar1.SetSimpleText("");
    AnsiString text = "Message     :" + qm::core::EngineMessageText(e.what());
    if (TScheduleForm::FileExistsCheck(path)) text += "\r\n" + SJ("既存のファイルは変更されていません。");
    ShowMessage(text);
    return;
  }
  dm.SessionFileDir = path;
  if (shown == &dm.Query_Main) dm.ResultRowCount = static_cast<int>(result.dataRows);
  written = result.dataRows;
  done();
  if (result.notes.Any()) MessageDlg(ExportNotesText(result.notes), mtInformation, mbOK);
}

// ---------------------------------------------------------------- import

void TQuarrymind::CSV2Click(TObject*) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  TScheduleForm& sf = *ScheduleForm;
  int64_t read = 0;
  auto done = [&] { ShowStatus(StatusBar1, SJ("CSVデータImport [") + IntToStr(read) + "]"); };

  TOpenDialog& dlg = dm.OpenDialog1;
  dlg.InitialDir = "";
  const AnsiString last = dm.SessionFileDir;
  dlg.FileName = TDataModule_Quarrymind::CheckFileExt("CSV", last) == "Y" && TScheduleForm::FileExistsCheck(last) &&
                         TScheduleForm::PathFolderExists(last)
                     ? last
                     : AnsiString();
  dlg.Filter = sf.CsvFilter;
  dlg.DefaultExt = sf.CsvFilter;
  if (!dlg.Execute()) return done();
  const AnsiString path = dlg.FileName;
  sf.CSVFILENAME = path;

  CSVSettingForm->CheckBox_Title.SetCaption(SJ("項目名有無（チェックで１行目を省く）"));
  dm.CsvDialogMode = "IMPORT";
  sf.CsvSettingResult = 0;
  CSVSettingForm->ShowModal();
  CSVSettingForm->CheckBox_Title.SetCaption(SJ("項目名出力"));
  if (sf.CSVSEPCHAR.empty()) {
    dm.SessionFileDir = path;
    return done();
  }

  TTable& table = dm.Table_Quarrymind;
  qm::core::CsvImportResult result;
  try {
    HiddenGrid hidden(DBGrid);
    qm::core::CsvImportOptions options;
    const std::vector<AnsiString> fields = qm::core::ImportFieldsOf(table, options);
    options.separator = qm::core::CsvSeparator(sf.CSVSEPCHAR);
    options.skipFirstLine = sf.CSVCOLNAME == "TRUE";
    options.blanks = qm::core::CsvBlankModeOf(sf.CSVTREAT);
    options.dialect = qm::core::SqlDialectOfDriver(dm.DriverName);
    // A refusal comes before the table is closed: nothing is read again for it (with
    // autocommit off the read would open a transaction in the user's session).
    qm::core::RefuseImportInTransaction(ScheduleForm->Session_Quarrymind.OpenDatabase(table.DatabaseName()));
    // The table is read again once the file is in, not once per line.
    table.Close();
    struct Reopen {
      TTable& t;
      ~Reopen() {
        try {
          t.Open();
        } catch (const std::exception&) {
          // The import's own outcome is the one to report.
        }
      }
    } reopen{table};
    TDatabase& db = ScheduleForm->Session_Quarrymind.OpenDatabase(table.DatabaseName());
    result = qm::core::ImportCsvFile(db, table, fields, path, options, [&](int64_t line) {
      ShowStatus(StatusBar1, SJ("CSVデータImport中… [") + IntToStr(line) + "]");
    });
    read = result.dataLines;
  } catch (const qm::core::ECsvImportError& e) {
    StatusBar1.SetSimpleText("");
    // The rows stored before the failure are in the table read again.
    ShowTableRowsAsRead(dm, MemoDataCnt);
    ShowMessage("Message     :" + ImportFailureText(e));
    return;
  } catch (const std::exception& e) {
    StatusBar1.SetSimpleText("");
    ShowTableRowsAsRead(dm, MemoDataCnt);
    ShowMessage("Message     :" + qm::core::EngineMessageText(e.what()));
    return;
  }
  dm.SessionFileDir = path;
  ShowTableRowsAsRead(dm, MemoDataCnt);
  done();
  if (result.badBytes > 0)
    MessageDlg(SJ("CSVファイルにShift-JISとして読めないバイトがありました：「") + IntToStr(result.badBytes) +
                   SJ("」箇所（最初は「") + IntToStr(result.firstBadLine) + SJ("」行目）") + "\r\n" +
                   SJ("「?」として登録しました。確認してください。"),
               mtWarning, mbOK);
}

// ---------------------------------------------------------------- statement files

void TQuarrymind::SQL2Click(TObject*) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  TScheduleForm& sf = *ScheduleForm;
  struct ClearPending {
    TScheduleForm& sf;
    ~ClearPending() { sf.OpenedFilePath = ""; }
  } clearPending{sf};

  TOpenDialog& dlg = dm.OpenDialog1;
  dlg.Filter = sf.SqlTextFilter;
  dlg.DefaultExt = sf.SqlTextFilter;
  dlg.InitialDir = "";
  dlg.FileName = "";
  const AnsiString last = dm.SessionFileDir;
  if (!ExtractFileName(last).empty() &&
      (TDataModule_Quarrymind::CheckFileExt("SQL", last) == "Y" ||
       TDataModule_Quarrymind::CheckFileExt("TXT", last) == "Y") &&
      TScheduleForm::FileExistsCheck(last) && TScheduleForm::PathFolderExists(last))
    dlg.FileName = last;
  if (!dlg.Execute() || dlg.FileName.empty()) return;

  // Busy from the file's reading to its last statement's end, before the summary.
  std::optional<qm::ui::BusyCursor> busy(std::in_place);
  qm::rtl::TextFileReading reading;
  std::vector<qm::core::CutStatement> statements;
  {
    // The file's text lives only while it is cut: the statements hold what is sent.
    AnsiString text;
    try {
      text = qm::core::ReadStatementFileText(dlg.FileName, &reading);
    } catch (const std::exception& e) {
      ShowMessage("Message     :" + AnsiString(e.what()));
      return;
    }
    // Characters Shift-JIS cannot hold would reach the server changed: the user decides first.
    if (reading.changed > 0 &&
        MessageDlg(qm::core::Utf8ReadingText(reading) + "\r\n" + SJ("このまま実行しますか?"), mtConfirmation,
                   mbYesNo) != mrYes)
      return;
    // Its lines as the engine's client reads them.
    statements =
        qm::core::CutStatementText(text, qm::core::kStatementLineBreak, qm::core::SqlDialectOfDriver(dm.DriverName));
  }
  // A comment that never closes would hide the rest of the file from the client: nothing runs.
  if (!statements.empty() && statements.back().kind == qm::core::CutKind::UnclosedComment) {
    busy.reset();
    ShowMessage(SJ("「") + IntToStr(statements.back().commentLine) +
                SJ("」行目のコメントが閉じていないため、ファイルのSQLを1個も実行していません。") + "\r\n" +
                SJ("クライアントはそのコメントからファイルの終わりまでを読み飛ばします（その間の文も実行しません）。"));
    return;
  }

  // psql's \if ... \endif: which branch runs is psql's to decide, so nothing runs.
  if (statements.size() == 1 && statements.front().kind == qm::core::CutKind::Refused) {
    busy.reset();
    const qm::core::CutStatement& refused = statements.front();
    ShowMessage(SJ("「") + IntToStr(refused.firstLine) + SJ("」行目に「") + refused.displayText +
                SJ("」があるため、ファイルのSQLを1個も実行していません。") + "\r\n" +
                SJ("psqlの\\if、\\elif、\\else、\\endifのあるファイルは実行できません。psqlで実行してください。"));
    return;
  }

  // The list shows, in the file's order, the statements that failed and the pieces not run.
  struct Outcome {
    AnsiString display, message;
  };
  std::vector<Outcome> listed;
  int succeeded = 0, failed = 0, sent = 0, notRun = 0;
  const qm::core::CutStatement* lastSent = nullptr;
  const AnsiString alias = dm.CurrentDatabaseNode ? dm.CurrentDatabaseNode->Text() : AnsiString();
  TQuery& q = dm.Query_ExecSQL;
  // The file's statements run as written: colons in them are not parameters.
  q.ParamCheck = false;
  // The first statement finds the connection as the window does, connected anew when it
  // was lost; the rest follow it as a client's do, with no round trip of the driver's
  // between them: one sent on a connection lost since the one before fails with the
  // loss and is listed. Nothing after it runs, as psql ends a file there: on a new
  // connection the rest would run without the session's transaction and settings.
  struct RestoreQuery {
    TQuery& q;
    ~RestoreQuery() {
      q.ParamCheck = true;
      q.ProbeConnection = true;
    }
  } restore{q};
  // The transaction on the alias's connection as the server tells it; one that cannot be
  // told is taken as open, so that nothing ends it. How the file's statements last ended
  // one is the connection's word (TakeTransactionEnd), from this file's statements only.
  auto transactionState = [&] {
    TDatabase* db = sf.Session_Quarrymind.FindDatabase(alias);
    try {
      return db ? db->StateOfTransaction() : qm::db::TransactionState::kNone;
    } catch (const std::exception&) {
      return qm::db::TransactionState::kOpen;
    }
  };
  auto transactionEnd = [&] {
    TDatabase* db = sf.Session_Quarrymind.FindDatabase(alias);
    try {
      return db ? db->TakeTransactionEnd() : qm::db::TransactionEnd::kNone;
    } catch (const std::exception&) {
      return qm::db::TransactionEnd::kNone;
    }
  };
  transactionEnd();
  const qm::db::SqlDialect dialect = qm::core::SqlDialectOfDriver(dm.DriverName);
  std::vector<qm::db::StatementSpan> pieceStatements;  // a piece's statements, when several
  AnsiString pieceText;
  int ran = 0;
  int failedGroup = 0;  // SQLite: the shell runs nothing more of the lines it read with a failing statement
  // psql's variables as the run sets them, where a \gset sets some from its query's row:
  // each statement is read against them as it comes.
  const bool followsRows = std::any_of(statements.begin(), statements.end(), [](const qm::core::CutStatement& s) {
    return s.change == qm::core::PsqlChange::kFromRow;
  });
  qm::core::PsqlVariables variables;
  qm::core::GsetRow row;  // of the piece before
  int lostAt = 0, afterLoss = 0;  // the line whose statement lost the connection; the statements not run after it
  for (size_t at = 0; at < statements.size(); ++at) {
    qm::core::CutStatement& st = statements[at];
    qm::core::CutStatement& text = qm::core::TextOf(statements, st);
    qm::core::GsetRow rowBefore;
    std::swap(rowBefore, row);
    if (followsRows) qm::core::FollowPsqlVariables(st, text, rowBefore, variables, qm::core::kStatementLineBreak);
    // A \gset after it reads its row: the columns as the server names them.
    const bool readsRow = at + 1 < statements.size() && statements[at + 1].change == qm::core::PsqlChange::kFromRow;
    row.held = readsRow && st.kind == qm::core::CutKind::PsqlVariable;
    if (lostAt != 0) {
      if (st.kind == qm::core::CutKind::Sql) ++afterLoss;
      listed.push_back({qm::core::ShownText(text, qm::core::kStatementLineBreak),
                        "Message     :" + SJ("実行していません（「") + IntToStr(st.firstLine) + SJ("」行目）：「") +
                            IntToStr(lostAt) + SJ("」行目の文で接続が切れました。")});
      continue;
    }
    if (st.kind != qm::core::CutKind::Sql) {
      ++notRun;
      listed.push_back({qm::core::ShownText(text, qm::core::kStatementLineBreak), "Message     :" + NotRunText(st)});
      continue;
    }
    if (st.group != 0 && st.group == failedGroup) {
      ++notRun;
      listed.push_back({qm::core::ShownText(text, qm::core::kStatementLineBreak), "Message     :" + SJ("実行していません（「") + IntToStr(st.firstLine) +
                                              SJ("」行目）：sqlite3は、エラーになった文と同じ行まで読んだ文を実行しません。")});
      continue;
    }
    ++sent;
    lastSent = &st;
    try {
      q.Close();
      q.SQL.Clear();
      // The text is lent to the query, not copied; it comes back for the list and a \g.
      struct GiveBack {
        TQuery& q;
        AnsiString& to;
        ~GiveBack() {
          if (q.SQL.Statement()) to = q.SQL.TakeStatement();
        }
      } giveBack{q, text.runText};
      q.SQL.SetStatement(std::move(text.runText));
      q.SetDatabaseName(alias);
      q.ProbeConnection = sent == 1;
      // MySQL: a piece that holds several statements (under another delimiter) goes as
      // one text, as the mariadb client sends it; each runs in turn up to the first that
      // fails, and the rest is listed as not run.
      pieceStatements.clear();
      if (!readsRow && dialect == qm::db::SqlDialect::MySql)
        pieceStatements = ServerStatements(*q.SQL.Statement(), dialect);
      if (pieceStatements.size() > 1) {
        pieceText = *q.SQL.Statement();
        q.ExecSeveral(ran);
      } else if (!readsRow) {
        q.ExecSQL();
      } else if (q.ExecOrOpen()) {
        // psql sets the variables from a result of one row only.
        if (q.RecordCount() == 1) {
          q.First();
          row.read = true;
          for (int i = 0; i < q.FieldCount(); ++i) {
            row.columns.push_back(q.Fields[i].FieldName());
            row.nulls.push_back(q.Fields[i].IsNull());
          }
        }
        q.Close();
      }
      ++succeeded;
    } catch (const std::exception& e) {
      ++failed;
      failedGroup = st.group;
      const auto* engine = dynamic_cast<const EDBEngineError*>(&e);
      TDatabase* db = sf.Session_Quarrymind.FindDatabase(alias);
      if ((engine && engine->ConnectionLost()) || (db && !db->Connected())) lostAt = st.firstLine;
      // The server's words first: the list's column shows the start of the message.
      listed.push_back({qm::core::ShownText(text, qm::core::kStatementLineBreak), "Message     :" + qm::core::ServerTextFirst(e.what())});
      // The piece's statements after the one that failed.
      for (size_t k = static_cast<size_t>(ran) + 1; pieceStatements.size() > 1 && k < pieceStatements.size(); ++k) {
        const qm::db::StatementSpan& span = pieceStatements[k];
        const size_t stop = span.terminator != std::string_view::npos ? span.terminator + 1 : span.end;
        qm::core::CutStatement rest;
        rest.runText = pieceText.substr(span.begin, stop - span.begin);
        int line = st.firstLine;
        for (size_t i = 0; i < span.begin && i < pieceText.size(); ++i) line += pieceText[i] == '\n' ? 1 : 0;
        listed.push_back({qm::core::ShownText(rest, qm::core::kStatementLineBreak),
                          "Message     :" + SJ("実行していません（「") + IntToStr(line) +
                              SJ("」行目）：同じ区切りの中の前の文がエラーになったため、サーバーは実行しません。")});
      }
    }
  }
  q.SQL.Clear();
  // A transaction open after the file is the user's, whether the user's statements or
  // the file's opened it: the file's statements ran in it, nothing ends it (the session
  // lives on, so neither its rows nor its failures are lost), and the summary says so,
  // and whether the server holds it aborted; one the file's statements ended, how.
  const qm::db::TransactionState left = transactionState();
  const qm::db::TransactionEnd ended = transactionEnd();

  busy.reset();
  const int n = sent;
  AnsiString summary = failed > 0 ? SJ("SQLを「") + IntToStr(n) + SJ("」個実行しエラーSQLは「") + IntToStr(failed) +
                                        SJ("」個でした。")
                                  : SJ("SQLを「") + IntToStr(n) + SJ("」個実行しエラーSQLはありませんでした。");
  if (lastSent && !lastSent->terminated)
    summary += "\r\n" + SJ("最後の「;」の後の文（「") + IntToStr(lastSent->firstLine) +
               SJ("」行目から）も1個のSQLとして実行しました。");
  if (notRun > 0)
    summary += "\r\n" + SJ("クライアントのコマンドなど、SQLでないもの「") + IntToStr(notRun) +
               SJ("」個は実行していません（一覧に載せています）。");
  if (lostAt != 0)
    summary += "\r\n" + SJ("「") + IntToStr(lostAt) + SJ("」行目の文で接続が切れたため、その後の文「") +
               IntToStr(afterLoss) + SJ("」個は実行していません（一覧に載せています）。");
  if (reading.utf8) summary += "\r\n" + qm::core::Utf8ReadingText(reading);
  if (left == qm::db::TransactionState::kOpen)
    summary += "\r\n" + SJ("トランザクションは開いたままです（コミットもロールバックもしていません）。");
  else if (left == qm::db::TransactionState::kAborted)
    summary += "\r\n" + SJ("トランザクションはエラーで中断したまま開いています（サーバーはROLLBACKでしか終えません。"
                              "コミットもロールバックもしていません）。");
  else if (ended == qm::db::TransactionEnd::kCommitted)
    summary += "\r\n" + SJ("トランザクションはコミットされました。");
  else if (ended == qm::db::TransactionEnd::kRolledBack)
    summary += "\r\n" + SJ("トランザクションはロールバックされました（その変更は残っていません）。");
  ShowMessage(summary);
  if (listed.empty()) return;
  TErrSQLForm& list = *ErrSQLForm;
  list.ClearErrorGrid();
  const int rows = static_cast<int>(listed.size());
  list.StringGrid_Err.SetRowCount(rows + 1);
  for (int r = 1; r <= rows; ++r) {
    list.StringGrid_Err.Cells[0][r] = IntToStr(r);
    list.StringGrid_Err.Cells[1][r] = listed[static_cast<size_t>(r - 1)].display;
    list.StringGrid_Err.Cells[2][r] = listed[static_cast<size_t>(r - 1)].message;
  }
  list.ShowModal();
}
