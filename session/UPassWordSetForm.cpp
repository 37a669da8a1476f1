/*
 * Lets the user change three file passwords in one dialog, each through a group of old, new and
 * confirmation edits. Job has to be filled before OK is pressed, as the handler checks the old
 * passwords against it. The handler then builds a new password block, rewrites the session file's
 * lines in memory and saves them once the user agrees. A failed check or a refusal leaves the file
 * untouched and the dialog open.
 */
#include "session/UPassWordSetForm.h"

#include "platform/ui/Dialogs.h"
#include "session/PasswordBlock.h"
#include "platform/rtl/Secret.h"
#include "session/SessionFileLines.h"
#include "session/UDataModule_Code1.h"

namespace {

void BoldPixels(TControl& c, int pixels) {
  c.SetFontBold(true);
  c.SetFontPixels(pixels);
}

void Warn(const AnsiString& text) { MessageDlg(text, mtWarning, mbOK); }

}  // namespace

// The list is kept by hand, so a password field added to the struct has to be added here too.
void TPasswordChangeJob::Wipe() {
  for (AnsiString* s : {&JobPassword, &JobTemplateReadPassword, &JobOutputReadPassword, &JobOutputWritePassword})
    qm::rtl::WipeSecret(*s);
}

TPassWordSetForm::TPassWordSetForm(TComponent* owner) : TForm(owner) {
  Name = "PassWordSetForm";
  SetCaption(SJ("PassWordSetForm"));
  SetBounds(0, 0, 344, 451);
  Position = poOwnerFormCenter;
  Panel1.SetParent(this);
  Panel1.SetHeight(41);
  Panel1.SetAlign(alBottom);
  Button_Ok.SetParent(&Panel1);
  Button_Ok.SetCaption(SJ("決定"));
  Button_Ok.SetBounds(33, 8, 75, 25);
  Button_Ok.OnClick = [this](TObject* s) { Button_OkClick(s); };
  Button_Cancel.SetParent(&Panel1);
  Button_Cancel.SetCaption(SJ("キャンセル"));
  Button_Cancel.SetBounds(233, 8, 75, 25);
  Button_Cancel.OnClick = [this](TObject* s) { Button_CancelClick(s); };
  Panel2.SetParent(this);
  Panel2.SetAlign(alClient);

  struct Group {
    TGroupBox& box;
    const char* caption;
    TEdit* edits[3];
  } groups[] = {
      {GroupBox3, "雛形ファイル読み取りパスワード",
       {&EditOldHinaReadPassWord, &EditNewHinaReadPassWord, &EditKakuninHinaReadPassWord}},
      {GroupBox2, "出力ファイル読み取りパスワード", {&EditOldReadPassWord, &EditNewReadPassWord, &EditKakuninReadPassWord}},
      {GroupBox1, "出力ファイル書き込みパスワード",
       {&EditOldWritePassWord, &EditNewWritePassWord, &EditKakuninWritePassWord}},
  };
  const int tops[3] = {29, 61, 93};
  int top = 12;
  for (Group& g : groups) {
    g.box.SetParent(&Panel2);
    g.box.SetCaption(qm::rtl::Utf8ToCp932(g.caption));
    g.box.SetBounds(23, top, 297, 125);
    BoldPixels(g.box, 15);
    // Boxes 125 high at steps of 135 start at 12, 147 and 282, which leaves 10 between them.
    top += 135;
    for (int i = 0; i < 3; ++i) {
      TEdit& e = *g.edits[i];
      e.SetParent(&g.box);
      e.SetBounds(103, tops[i], 170, 23);
      e.SetMaxLength(15);
      e.SetPasswordChar('*');
      e.SetFontBold(false);
      auto label = std::make_unique<TLabel>(this);
      label->SetParent(&g.box);
      label->SetCaption(i == 0 ? SJ("旧パスワード") : i == 1 ? SJ("新パスワード") : SJ("パスワードの\n確認"));
      label->SetBounds(12, tops[i] + (i == 2 ? -6 : 3), 88, i == 2 ? 34 : 18);
      BoldPixels(*label, 13);
      // The labels are not members as the edits are; labels_ owns them for the life of the form.
      labels_.push_back(std::move(label));
    }
  }
  OnShow = [this](TObject* s) { FormShow(s); };
}

TPassWordSetForm::~TPassWordSetForm() { Job.Wipe(); }

// Clears at each show, not at construction: the same form can be shown again, and leftover text
// would count its group as in use.
void TPassWordSetForm::FormShow(TObject*) {
  for (TEdit* e : {&EditOldHinaReadPassWord, &EditNewHinaReadPassWord, &EditKakuninHinaReadPassWord,
                   &EditOldReadPassWord, &EditNewReadPassWord, &EditKakuninReadPassWord, &EditOldWritePassWord,
                   &EditNewWritePassWord, &EditKakuninWritePassWord})
    e->SetText("");
  EditOldHinaReadPassWord.SetFocus();
}

void TPassWordSetForm::Button_CancelClick(TObject*) {
  SetModalResult(mrCancel);
  Close();
}

void TPassWordSetForm::Button_OkClick(TObject*) {
  // The order must match excel below, which pairs groups[i] with a field of plain by index.
  struct Group {
    TEdit &oldEdit, &newEdit, &confirmEdit;
    const AnsiString& current;
    const char* name;
  } groups[] = {
      {EditOldHinaReadPassWord, EditNewHinaReadPassWord, EditKakuninHinaReadPassWord, Job.JobTemplateReadPassword,
       "雛形読み込みパスワード"},
      {EditOldReadPassWord, EditNewReadPassWord, EditKakuninReadPassWord, Job.JobOutputReadPassword,
       "出力ファイル読み込みパスワード"},
      {EditOldWritePassWord, EditNewWritePassWord, EditKakuninWritePassWord, Job.JobOutputWritePassword,
       "出力ファイル書き込みパスワード"},
  };
  // Text in one of the three edits is enough, so a new password typed without the old one still
  // gets checked.
  auto inUse = [](const Group& g) {
    return !g.oldEdit.Text().empty() || !g.newEdit.Text().empty() || !g.confirmEdit.Text().empty();
  };
  bool any = false;
  for (Group& g : groups) {
    if (!inUse(g)) continue;
    any = true;
    const AnsiString name = qm::rtl::Utf8ToCp932(g.name);
    // Where no password is set, current is empty and the old edit must stay empty. The right old
    // password with new and confirmation left empty clears the password.
    if (g.oldEdit.Text() != g.current) {
      Warn(SJ("Message: 設定されている「") + name + SJ("」と一致しません。確認してください。"));
      g.oldEdit.SetFocus();
      return;
    }
    if (g.newEdit.Text() != g.confirmEdit.Text()) {
      Warn(SJ("Message: 「") + name + SJ("」と確認用のパスワードが一致しません。確認してください。"));
      g.confirmEdit.SetFocus();
      return;
    }
  }
  // With all nine edits empty nothing is built or saved, and the dialog stays open.
  if (!any) return;

  qm::session::SessionPasswords plain;
  plain.password = Job.JobPassword;
  AnsiString* excel[3] = {&plain.templateRead, &plain.outputRead, &plain.outputWrite};
  for (int i = 0; i < 3; ++i) *excel[i] = inUse(groups[i]) ? groups[i].newEdit.Text() : groups[i].current;

  qm::session::SessionFileLines lines;
  try {
    const TDataModule_Code1 code;
    const qm::session::StoredPasswordBlock block =
        qm::session::BuildPasswordBlock(code, plain, code.PasswordSeedOffsets());
    // The block is built, so the plain copies go before the file is read; the handlers below do
    // the same when building throws.
    plain.Wipe();
    lines = qm::session::SessionFileLines::Load(Job.SessionFilePath);
    if (!qm::session::RewritePasswordLines(lines, block, Job.ProgramVersion)) {
      Warn(SJ("Message: 設定ファイルにフォーマット設定がありません。確認してください。"));
      return;
    }
  } catch (const qm::session::ESessionPassword& e) {
    plain.Wipe();
    Warn(e.Message);
    return;
  } catch (const std::exception& e) {
    plain.Wipe();
    MessageDlg(SJ("Message: 設定ファイルを読み込めませんでした。確認してください。") + "\r\n" + e.what(), mtError, mbOK);
    return;
  }
  // Up to here only lines has changed, so any answer but Yes leaves the file as it is and the
  // typed passwords in the edits.
  if (MessageDlg(SJ("変更を上書き保存します。よろしいですか？"), mtInformation, mbYesNo) != mrYes) return;
  try {
    lines.Save(Job.SessionFilePath);
  } catch (const std::exception& e) {
    MessageDlg(SJ("Message: 設定ファイルを保存できませんでした。ファイルは変更されていません。") + "\r\n" + e.what(),
               mtError, mbOK);
    return;
  }
  ShowMessage(SJ("         保存しました。         "));
  SetModalResult(mrOk);
  // The modal result ends only a modal run; a form shown otherwise has to be closed here.
  if (!Modal()) Close();
}
