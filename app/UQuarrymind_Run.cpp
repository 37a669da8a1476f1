// Running the SQL tab's statement and stepping through the statement history.
#include "app/Forms.h"
#include "app/UDataShowForm.h"
#include "app/UQuarrymind.h"
#include "core/StatementAnalyzer.h"
#include "core/UDataModule_Quarrymind.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatementWait.h"

namespace {

AnsiString FirstLine(const TMemo& memo) {
  const AnsiString text = memo.Text();
  const size_t eol = text.find('\n');
  return eol == AnsiString::npos ? text : text.substr(0, eol);
}

void ClearFirstLine(TMemo& memo) {
  const AnsiString text = memo.Text();
  const size_t eol = text.find('\n');
  memo.SetText(eol == AnsiString::npos ? AnsiString() : text.substr(eol));
}

}  // namespace

void TQuarrymind::SpeedButton11Click(TObject*) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  StatusBar1.SetSimpleText("");
  dm.CountFailure = 0;
  // F4 in another window runs nothing.
  if (Active()) {
    // Busy from the run's start to its end, errors included (a box shows the normal pointer).
    const qm::ui::BusyCursor busy;
    // While the statement waits on the server the windows paint and the status line
    // counts its seconds; other input waits for its end.
    qm::ui::WindowsWaitForStatement statementWait(StatusBar1, SJ("SQL実行中…"));
    const qm::db::WaitScope waitScope(statementWait);
    int errorShown = 0;
    dm.CountSqlText = 1;
    const AnsiString text = Memo_SQL->GetText();
    if (!text.empty()) {
      try {
        if (Memo_SQL->Model().Modified && !TrimRight(text).empty()) dm.PushSqlHistory();
        if (DataShowForm) DataShowForm->Close();
        if (PageControl_Quarrymind.ActivePage() == &TabSheetSQL) {
          // A run that gives no count leaves none of an earlier one, nor the name of an
          // earlier result; a table the grid still shows keeps its name.
          ClearFirstLine(MemoDataCnt);
          if (!dm.Table_Quarrymind.Active()) EditTblViewName.SetText("");
          auto showQueryMain = [&] {
            TDBDataSet* shown = dm.DataSource_Quarrymind.DataSet();
            if (shown && shown != &dm.Query_Main) shown->Close();
            dm.Query_Main.Close();
            dm.DataSource_Quarrymind.SetDataSet(&dm.Query_Main);
            if (DBGrid.DataSource() != &dm.DataSource_Quarrymind) DBGrid.SetDataSource(&dm.DataSource_Quarrymind);
          };
          // A result shown in place of the one before: its columns fill the analysis grid.
          auto showRows = [&] {
            TDBDataSet* shown = dm.DataSource_Quarrymind.DataSet();
            if (shown && shown != &dm.Query_Main) shown->Close();
            dm.DataSource_Quarrymind.SetDataSet(&dm.Query_Main);
            if (DBGrid.DataSource() != &dm.DataSource_Quarrymind) DBGrid.SetDataSource(&dm.DataSource_Quarrymind);
            ClearFirstLine(MemoDataCnt);
            N28.SetEnabled(true);
            N28.Click();
            EditTblViewName.SetText(SJ("ＳＱＬ実行データ"));
          };
          dm.SelectText = "";
          dm.AnalyzeSelect(true);
          // One statement a run, on every server alike: nothing runs, as one server would
          // refuse the text and another would run the other statements unseen.
          if (dm.MoreStatements)
            throw Exception(SJ("SQLタブのSQLは1つずつ実行します。複数のSQLが書かれているため、何も実行しませんでした。"
                               "複数のSQLを順に実行するには、メニューの「ファイル」→「SQLファイルの実行」を使ってください。"));
          switch (dm.StatementKind) {
            case qm::core::kSelectStatement:
              showQueryMain();
              dm.OpenAnalyzedSelect();
              if (dm.CountFailure == 0) {
                EditTblViewName.SetText(SJ("ＳＱＬ実行データ"));
              } else if (dm.CountFailure == 1) {
                EditTblViewName.SetText("");
                ClearFirstLine(MemoDataCnt);
              } else if (dm.CountFailure == 2) {
                EditTblViewName.SetText(SJ("ＳＱＬ実行エラー"));
                ClearFirstLine(MemoDataCnt);
                errorShown = 1;
              }
              break;
            case qm::core::kProcedureCall:
              dm.ParseProcCall();
              dm.ExecStoredProc();
              dm.ClearAnalyzeGrid();
              if (dm.ProcRunResult == "Y") dm.ShowNumberedMessage(1, 3);
              break;
            case qm::core::kOtherStatement:
              // Without an alias nothing would run: say so rather than report a run.
              if (!dm.CurrentDatabaseNode) throw Exception(SJ("接続DBが選択されていません。確認してください。"));
              // Whatever its first word (WITH, VALUES, PRAGMA, a SELECT without FROM, a
              // statement in parentheses), a statement that returns rows shows them.
              if (dm.RunSqlText()) {
                showRows();
                dm.RanWhole();
                // Rows the grid shows are counted as the run read them (VALUES, TABLE,
                // WITH, a SELECT without FROM): the statement is not sent again.
                if (dm.DataCount_Flg == 1) dm.ShowRowsAsRead();
              } else {
                dm.ClearAnalyzeGrid();
                dm.SqlTextState = qm::core::kSqlTextNone;
                dm.ShowNumberedMessage(1, 2);
              }
              break;
            case qm::core::kShowStatement:
              showQueryMain();
              dm.OpenSqlText();
              showRows();
              dm.RanWhole();
              if (dm.DataCount_Flg == 1) dm.ShowRowsAsRead();
              break;
            default:
              break;
          }
        }
      } catch (const std::exception& e) {
        const AnsiString note = dm.TransactionNoteAfter(e);
        ShowMessage("Message     :" + AnsiString(e.what()) + (note.empty() ? AnsiString() : "\r\n" + note));
        errorShown = 1;
        dm.ClearAnalyzeGrid();
      }
      if (!dm.Query_Main.Active() && dm.StatementKind == qm::core::kSelectStatement) dm.ClearAnalyzeGrid();
      // A text refused before it ran ran no procedure either.
      if ((dm.StatementKind != qm::core::kProcedureCall || dm.MoreStatements) && !dm.Table_Quarrymind.Active()) {
        if (dm.DataCount_Flg == 1) {
          if ((FirstLine(MemoDataCnt).empty() || dm.ResultRowCount == -1) && errorShown == 1) {
            EditTblViewName.SetText(SJ("ＳＱＬ実行エラー"));
            ClearFirstLine(MemoDataCnt);
          }
        } else if (errorShown == 1) {
          // Also where the rows of the run before stay shown (a text refused before it
          // ran): the name tells of this run, as with the count on.
          EditTblViewName.SetText(SJ("ＳＱＬ実行エラー"));
        }
      }
    }
  }
  dm.UnquoteAliases();
}

void TQuarrymind::SpeedButton9Click(TObject*) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  const int top = dm.SqlHistoryTop;
  int i = dm.SqlHistoryIndex;
  bool restore = false;
  if (top != 0) {
    const bool blank = Trim(Memo_SQL->GetText()).empty();
    if (i == top + 1) {
      // After the newest: typed text stays; an empty pane gets the newest back.
      if (blank) {
        i = top;
        restore = true;
      }
    } else {
      i -= 1;
      if (i == 0) i = dm.SqlHistoryFull == 20 ? 20 : (blank ? top : 1);
      restore = true;
    }
  }
  dm.SqlHistoryIndex = i;
  if (restore) dm.RestoreSqlHistory();
  Memo_SQL->UpdateView();
}

void TQuarrymind::SpeedButton10Click(TObject*) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  const int top = dm.SqlHistoryTop;
  int i = dm.SqlHistoryIndex;
  if (top != 0) {
    if (i == top) {
      i = top + 1 == 21 ? 1 : top + 1;
      dm.SqlHistoryIndex = i;
      Memo_SQL->Clear();
    } else if (!Trim(Memo_SQL->GetText()).empty()) {
      const int next = i + 1 == 21 ? 1 : i + 1;
      // Never past the newest into a slot that holds nothing: the pane's text would be lost.
      if (next >= 1 && next <= 20 && dm.SqlHistorySlots[static_cast<size_t>(next - 1)]->Count() > 0) {
        dm.SqlHistoryIndex = next;
        dm.RestoreSqlHistory();
      }
    }
  }
  Memo_SQL->UpdateView();
}
