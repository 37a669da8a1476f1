// Ending a session of "SessionDB" (切断, 終了, closing the window): a session that holds
// the user's open transaction is ended only after the user chose COMMIT or ROLLBACK.
#include "app/Forms.h"
#include "core/EngineMessages.h"
#include "core/UDataModule_Quarrymind.h"
#include "platform/ui/Dialogs.h"
#include "scheduler/UScheduleForm.h"

namespace {

// The question before the session of alias ends by `ending` ("切断", "終了").
AnsiString EndQuestion(const AnsiString& alias, const AnsiString& ending, bool aborted) {
  const AnsiString head = SJ("データソース「") + alias + SJ("」の接続で、トランザクションが開いたままです。") + "\r\n";
  if (aborted)
    return head + SJ("トランザクションはエラーで中断しています（サーバーはROLLBACKでしか終えず、変更は何も残りません）。") +
           "\r\n\r\n" + SJ("「OK」：ROLLBACKしてから") + ending + SJ("します。") + "\r\n" + SJ("「キャンセル」：") +
           ending + SJ("しません（トランザクションはそのままです）。");
  return head + SJ("コミットしていない変更は、このまま") + ending + SJ("するとサーバーがロールバックして失われます。") +
         "\r\n\r\n" + SJ("「はい」：COMMITしてから") + ending + SJ("します。") + "\r\n" + SJ("「いいえ」：ROLLBACKしてから") +
         ending + SJ("します。") + "\r\n" + SJ("「キャンセル」：") + ending + SJ("しません（トランザクションはそのままです）。");
}

}  // namespace

bool TDataModule_Quarrymind::EndUserTransaction(TDatabase& db, const AnsiString& ending) {
  if (!db.Connected()) return true;
  qm::db::TransactionState state = qm::db::TransactionState::kNone;
  try {
    state = db.StateOfTransaction();
  } catch (const std::exception& e) {
    if (!db.Connected()) return true;  // lost: the server ended the session itself
    // A session that cannot say is not ended without the user's word.
    const int answer =
        MessageDlg(SJ("データソース「") + db.DatabaseName() + SJ("」の接続のトランザクションの状態を読めませんでした。") +
                       "\r\n" + qm::core::EngineMessageText(e.what()) + "\r\n\r\n" + SJ("このまま") + ending +
                       SJ("しますか？（開いているトランザクションがあれば、サーバーがロールバックします）"),
                   mtWarning, mbOKCancel);
    return answer == mrOk;
  }
  if (state == qm::db::TransactionState::kNone) return true;
  const bool aborted = state == qm::db::TransactionState::kAborted;
  const int answer =
      MessageDlg(EndQuestion(db.DatabaseName(), ending, aborted), mtConfirmation, aborted ? mbOKCancel : mbYesNoCancel);
  if (answer == mrCancel) return false;
  const bool commit = answer == mrYes;
  const char* word = commit ? "COMMIT" : "ROLLBACK";
  try {
    db.Run([&](qm::db::DriverConnection& c) { c.Execute(word, {}); });
    db.TakeTransactionEnd();
  } catch (const std::exception& e) {
    AnsiString text = SJ("データソース「") + db.DatabaseName() + SJ("」の") + word + SJ("に失敗しました。") + ending +
                      SJ("していません。") + "\r\n" + qm::core::EngineMessageText(e.what());
    const AnsiString note = qm::core::TransactionAfterFailureText(&db, e);
    if (!note.empty()) text += "\r\n" + note;
    MessageDlg(text, mtError, mbOK);
    return false;
  }
  return true;
}

bool TDataModule_Quarrymind::EndUserTransactions(const AnsiString& ending) {
  if (!ScheduleForm) return true;
  TSession& session = ScheduleForm->Session_Quarrymind;
  for (int i = 0; i < session.DatabaseCount(); ++i)
    if (!EndUserTransaction(*session.Databases(i), ending)) return false;
  return true;
}
