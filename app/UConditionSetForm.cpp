/*
 * Runs the options dialog for tab widths, editor marks, pane colours, the row-count display and
 * the log folder. FormShow copies the current settings into the controls and into OptionsSnapshot.
 * Most edits stay in the controls until OK checks them, writes them to the data module and pushes
 * them into the live editor panes. The log folder and the two screen resets take effect at once,
 * so Cancel writes the whole snapshot back and applies it again. The main, schedule and path
 * windows and the data module must all exist before the dialog is shown.
 */
#include "app/UConditionSetForm.h"

#include "app/Forms.h"
#include "app/UErrSourceForm.h"
#include "app/UPathSettingForm.h"
#include "app/UQuarrymind.h"
#include "core/UDataModule_Quarrymind.h"
#include "excel/USQLConditionEditForm.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/KeyPress.h"
#include "scheduler/UScheduleForm.h"

namespace {

using DM = TDataModule_Quarrymind;

constexpr TColor kNone = 0x1FFFFFFF;  // clNone

// The ten colour fields in the order background, text for each of the five panes.
TColor* ColourField(DM& dm, int i) {
  // Pane p owns entries 2p and 2p+1, so i = 5 is the text colour of the SQL pane. The index must
  // be 0 to 9. The sample and pane arrays further down rely on this same order, so a new pane has
  // to be added to all of them at the same position.
  TColor* f[10] = {&dm.DefinitionBackColor,    &dm.DefinitionFontColor,    &dm.SourceBackColor,
                   &dm.SourceFontColor,        &dm.SQLBackColor,           &dm.SQLFontColor,
                   &dm.ErrSourceFormBackColor, &dm.ErrSourceFormFontColor, &dm.SQLConditionEditFormBackColor,
                   &dm.SQLConditionEditFormFontColor};
  return f[i];
}

void PaintPane(TVekEdit& pane, TColor back, TColor text) {
  // The font is read, changed and set back, so that only its colour differs and the face and size
  // stay as they were.
  pane.SetColor(back);
  TVekFont f = pane.Font();
  f.Color = text;
  pane.SetFont(f);
}

// Sets LayoutInProgress for its lifetime, so the main window's resize handler leaves
// the geometry being applied alone.
class LayoutGuard {
 public:
  // The flag is a plain 1 or 0 and not a counter, so guards must not be nested: the inner one
  // would clear it while the outer one is still at work.
  explicit LayoutGuard(DM& dm) : dm_(dm) { dm_.LayoutInProgress = 1; }
  // Clearing in the destructor also covers an exception thrown while the settings are applied.
  ~LayoutGuard() { dm_.LayoutInProgress = 0; }
  // A copy would clear the flag when it is destroyed, ahead of the original, so copying is ruled
  // out.
  LayoutGuard(const LayoutGuard&) = delete;
  LayoutGuard& operator=(const LayoutGuard&) = delete;

 private:
  DM& dm_;
};

AnsiString MissingFolderText(const AnsiString& folder) { return SJ("フォルダが見つかりません：") + folder; }

}  // namespace

// ---- TColorSample

TColorSample::TColorSample(TComponent* owner) : TEdit(owner) {
  // The sample is a read-only edit box whose own text shows the colour pair. It starts with the
  // initial values of back_ and text_, and the two setters keep field and display in step.
  SetText(SJ("文字色"));
  SetReadOnly(true);
  SetColor(back_);
  SetFontColor(text_);
}

void TColorSample::SetBackColor(TColor c) {
  back_ = c;
  SetColor(c);
}

void TColorSample::SetTextColor(TColor c) {
  text_ = c;
  SetFontColor(c);
}

// ---- TConditionSetForm

TConditionSetForm::TConditionSetForm(TComponent* owner) : TForm(owner) {
  Name = "ConditionSetForm";
  SetCaption(SJ("ConditionSetForm"));
  SetBounds(0, 0, 504, 468);
  SetFixedSize();

  GroupBox_Basic.SetParent(this);
  GroupBox_Basic.SetCaption(SJ("基本設定"));
  GroupBox_Basic.SetBounds(8, 6, 262, 406);
  GroupBox_Editor.SetParent(this);
  GroupBox_Editor.SetCaption(SJ("エディター設定"));
  GroupBox_Editor.SetBounds(276, 6, 220, 406);

  // These helpers take captions as UTF-8 literals and convert them to CP932, the encoding the
  // controls are given throughout this form.
  auto label = [](TLabel& l, TWinControl& parent, const char* caption, int x, int y, int w) {
    l.SetParent(&parent);
    l.SetCaption(qm::rtl::Utf8ToCp932(caption));
    l.SetBounds(x, y, w, 16);
  };
  auto check = [](TCheckBox& c, TWinControl& parent, const char* caption, int x, int y, int w) {
    c.SetParent(&parent);
    c.SetCaption(qm::rtl::Utf8ToCp932(caption));
    c.SetBounds(x, y, w, 18);
  };
  auto button = [](TButton& b, TWinControl& parent, const char* caption, int x, int y, int w, int h) {
    b.SetParent(&parent);
    b.SetCaption(qm::rtl::Utf8ToCp932(caption));
    b.SetBounds(x, y, w, h);
  };

  TGroupBox& basic = GroupBox_Basic;
  label(Label_DataCntFlg, basic, "Quarrymindデータ数表示", 12, 22, 200);
  ComboBox_DataCntFlg.SetParent(&basic);
  ComboBox_DataCntFlg.SetStyle(csDropDown);
  ComboBox_DataCntFlg.Items.Add(SJ("表示しない"));
  ComboBox_DataCntFlg.Items.Add(SJ("表示する"));
  ComboBox_DataCntFlg.SetItemIndex(0);
  ComboBox_DataCntFlg.SetBounds(12, 40, 145, 22);

  label(Label_SQL_TabCount, basic, "SQLタブ数設定", 12, 74, 200);
  Edit_SQL_TabCount.SetParent(&basic);
  Edit_SQL_TabCount.SetMaxLength(2);
  Edit_SQL_TabCount.SetBounds(12, 92, 33, 22);
  check(CheckBox_Memo_SQL_Return, basic, "改行マーク", 12, 120, 86);
  check(CheckBox_Memo_SQL_EOF, basic, "[EOF]マーク", 100, 120, 94);
  check(CheckBox_SQL_LineNo, basic, "行番号", 196, 120, 62);

  label(Label_SQLConditionEditTabCount, basic, "SQLConditionEditFormタブ数設定", 12, 152, 220);
  Edit_SQLConditionEditTabCount.SetParent(&basic);
  Edit_SQLConditionEditTabCount.SetMaxLength(2);
  Edit_SQLConditionEditTabCount.SetBounds(12, 170, 33, 22);
  check(CheckBox_SQLConEdit_Return, basic, "改行マーク", 12, 198, 86);
  check(CheckBox_SQLCondEditForm_EOF, basic, "[EOF]マーク", 100, 198, 94);
  check(CheckBox_SQLConEdit_LineNo, basic, "行番号", 196, 198, 62);

  label(Label_LogDir, basic, "LogFile保存ディレクトリ", 12, 232, 200);
  Edit_LogDir.SetParent(&basic);
  Edit_LogDir.SetBounds(12, 250, 192, 22);
  button(Button_LogPath, basic, "設定", 208, 249, 44, 24);

  label(Label_XGA_Set, basic, "XGA初期設定に戻す", 12, 300, 124);
  button(Button_XGA_Set, basic, "XGA初期設定", 140, 295, 112, 25);
  label(Label_SVGA_Set, basic, "SVGA初期設定に戻す", 12, 340, 124);
  button(Button_SVGA_Set, basic, "SVGA初期設定", 140, 335, 112, 25);

  // One row for each editor pane: its caption, the visible sample, a hidden second sample and the
  // two buttons that pick the colours.
  struct Row {
    TLabel& label;
    const char* caption;
    TColorSample& sample;
    TColorSample& twin;
    TButton& back;
    TButton& text;
  };
  Row rows[] = {
      {Label_Definition, "Definitionタブ設定", Def_Edit_Back_Color, Def_Edit_Char_Color, Button_Back_Color,
       Button_Char_Color},
      {Label_Source, "Sourceタブ設定", Source_Back_Color, Source_Edit_Char_Color, Button_Source_Back_Color,
       Button_Source_Char_Color},
      {Label_SQL, "SQLタブ設定", SQL_Back_Color, SQL_Char_Color, Button_SQL_Back_Color, Button_SQL_Char_Color},
      {Label_ErrSourceForm, "ErrSourceForm設定", ErrSourceForm_Back_Color, ErrSourceForm_Char_Color,
       Button_ErrSourceForm_Back_Color, Button_ErrSurceForm_Char_Color},
      {Label_SQLConditionEditForm, "SQLConditionEditForm設定", SQLConditionEditForm_Back_Color,
       SQLConditionEditForm_Char_Color, Button_SQLConditionEditForm_Back_Color,
       Button_SQLConditionEditForm_Char_Color},
  };
  // Rows are 74 pixels apart, so the five start at 22, 96, 170, 244 and 318.
  int y = 22;
  for (Row& r : rows) {
    TGroupBox& editor = GroupBox_Editor;
    label(r.label, editor, r.caption, 12, y, 200);
    r.sample.SetParent(&editor);
    r.sample.SetBounds(12, y + 18, 88, 24);
    r.twin.SetParent(&editor);
    // The twin lies exactly over the sample and is hidden; it is kept in step with the sample
    // because CharColorClick takes its starting colour from it.
    r.twin.SetBounds(12, y + 18, 88, 24);
    r.twin.SetVisible(false);
    button(r.back, editor, "背景色", 104, y + 17, 52, 26);
    button(r.text, editor, "文字色", 160, y + 17, 52, 26);
    y += 74;
  }
  // Each background button is tied to both samples of its pane; the table after it does the same
  // for the text buttons.
  const std::pair<TButton*, std::pair<TColorSample*, TColorSample*>> back[] = {
      {&Button_Back_Color, {&Def_Edit_Back_Color, &Def_Edit_Char_Color}},
      {&Button_Source_Back_Color, {&Source_Back_Color, &Source_Edit_Char_Color}},
      {&Button_SQL_Back_Color, {&SQL_Back_Color, &SQL_Char_Color}},
      {&Button_ErrSourceForm_Back_Color, {&ErrSourceForm_Back_Color, &ErrSourceForm_Char_Color}},
      {&Button_SQLConditionEditForm_Back_Color, {&SQLConditionEditForm_Back_Color, &SQLConditionEditForm_Char_Color}}};
  const std::pair<TButton*, std::pair<TColorSample*, TColorSample*>> text[] = {
      {&Button_Char_Color, {&Def_Edit_Back_Color, &Def_Edit_Char_Color}},
      {&Button_Source_Char_Color, {&Source_Back_Color, &Source_Edit_Char_Color}},
      {&Button_SQL_Char_Color, {&SQL_Back_Color, &SQL_Char_Color}},
      {&Button_ErrSurceForm_Char_Color, {&ErrSourceForm_Back_Color, &ErrSourceForm_Char_Color}},
      {&Button_SQLConditionEditForm_Char_Color, {&SQLConditionEditForm_Back_Color, &SQLConditionEditForm_Char_Color}}};
  for (auto [b, samples] : back) {
    TColorSample* s = samples.first;
    TColorSample* t = samples.second;
    // The pointers are captured by value because the table and loop variables end with the
    // constructor, while the samples they point to are members and live as long as the form.
    b->OnClick = [this, s, t](TObject*) { BackColorClick(*s, *t); };
  }
  for (auto [b, samples] : text) {
    TColorSample* s = samples.first;
    TColorSample* t = samples.second;
    b->OnClick = [this, s, t](TObject*) { CharColorClick(*s, *t); };
  }

  button(Button_Ok, *this, "決定", 158, 426, 88, 28);
  button(Button_Cancel, *this, "キャンセル", 258, 426, 88, 28);

  OnShow = [this](TObject* s) { FormShow(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  Edit_SQL_TabCount.OnExit = [this](TObject* s) { Edit_SQL_TabCountExit(s); };
  Edit_SQLConditionEditTabCount.OnExit = [this](TObject* s) { Edit_SQLConditionEditTabCountExit(s); };
  Button_LogPath.OnClick = [this](TObject* s) { Button_LogPathClick(s); };
  Button_XGA_Set.OnClick = [this](TObject* s) { Button_XGA_SetClick(s); };
  Button_SVGA_Set.OnClick = [this](TObject* s) { Button_SVGA_SetClick(s); };
  Button_Ok.OnClick = [this](TObject* s) { Button_OkClick(s); };
  Button_Cancel.OnClick = [this](TObject* s) { Button_CancelClick(s); };
  // All the input controls share one key handler, so Enter and Esc act as OK and Cancel wherever
  // the focus is among them. The handler tells the tab-width boxes apart by their address.
  for (TControl* c : std::initializer_list<TControl*>{
           &ComboBox_DataCntFlg, &Edit_SQL_TabCount, &Edit_SQLConditionEditTabCount, &Edit_LogDir,
           &CheckBox_Memo_SQL_Return, &CheckBox_Memo_SQL_EOF, &CheckBox_SQL_LineNo, &CheckBox_SQLConEdit_Return,
           &CheckBox_SQLCondEditForm_EOF, &CheckBox_SQLConEdit_LineNo})
    qm::ui::SetKeyPress(*c, [this](TObject* s, char& key) { ComboBox_DataCntFlgKeyPress(s, key); });
}

void TConditionSetForm::ShowCurrentOptions() {
  // Copies the data module's settings into the controls and changes no setting. It runs on show,
  // after a reset and on Cancel, so a new option needs its line here as well as in the snapshot,
  // OK and Cancel code.
  DM& dm = *DataModule_Quarrymind;
  TColorSample* samples[5][2] = {{&Def_Edit_Back_Color, &Def_Edit_Char_Color},
                                 {&Source_Back_Color, &Source_Edit_Char_Color},
                                 {&SQL_Back_Color, &SQL_Char_Color},
                                 {&ErrSourceForm_Back_Color, &ErrSourceForm_Char_Color},
                                 {&SQLConditionEditForm_Back_Color, &SQLConditionEditForm_Char_Color}};
  for (int i = 0; i < 5; ++i)
    for (TColorSample* s : samples[i]) {
      // Both samples of a pane get both colours; pane 2, for instance, reads fields 4 and 5, the
      // SQL background and text.
      s->SetBackColor(*ColourField(dm, 2 * i));
      s->SetTextColor(*ColourField(dm, 2 * i + 1));
    }
  ComboBox_DataCntFlg.SetItemIndex(dm.DataCount_Flg);
  Edit_SQL_TabCount.SetText(IntToStr(dm.SQLTabCnt));
  Edit_SQLConditionEditTabCount.SetText(IntToStr(dm.SQLConditionTabCnt));
  CheckBox_Memo_SQL_Return.SetChecked(dm.SQLEnterMark);
  CheckBox_Memo_SQL_EOF.SetChecked(dm.SQLEofMark);
  CheckBox_SQL_LineNo.SetChecked(dm.SQLLineNumber);
  CheckBox_SQLConEdit_Return.SetChecked(dm.SQLConditionEnterMark);
  CheckBox_SQLCondEditForm_EOF.SetChecked(dm.SQLConditionEofMark);
  CheckBox_SQLConEdit_LineNo.SetChecked(dm.SQLConditionLineNumber);
}

void TConditionSetForm::FormShow(TObject*) {
  const TBounds area = ScreenWorkArea();
  // Centres the dialog in the work area: with an area 1920 wide and the form 504 wide, the left
  // edge is 708 from the area's own left. With no usable area the position is left alone.
  if (area.width > 0) SetBounds(area.left + (area.width - Width()) / 2, area.top + (area.height - Height()) / 2, Width(), Height());
  DM& dm = *DataModule_Quarrymind;
  TQuarrymind& w = *Quarrymind;
  TScheduleForm& sf = *ScheduleForm;
  ShowCurrentOptions();
  // The snapshot is filled before the log folder is checked below, so it holds the configured
  // folder even when the home folder replaces it.
  Snapshot& s = OptionsSnapshot;
  s.SessionFileDir = dm.SessionFileDir;
  s.ExcelSettingDataDir = sf.ExcelSettingDataDir;
  s.ScheduleDataDir = sf.ScheduleDataDir;
  s.LogFileDir = sf.LogFileDir;
  // Geometry is taken from the live window and its panels, not from the data module's Form fields,
  // so Cancel returns to what the user had on screen.
  s.Top = w.Top();
  s.Left = w.Left();
  s.Height = w.Height();
  s.Width = w.Width();
  s.TabWidth = w.PanelSQL.Width();
  s.GridHeight = w.PanelGrid.Height();
  for (int i = 0; i < 10; ++i) s.Colours[i] = *ColourField(dm, i);
  s.DataCount_Flg = dm.DataCount_Flg;
  s.SQLTabCnt = dm.SQLTabCnt;
  s.SQLEnterMark = dm.SQLEnterMark;
  s.SQLEofMark = dm.SQLEofMark;
  s.SQLLineNumber = dm.SQLLineNumber;
  s.SQLConditionTabCnt = dm.SQLConditionTabCnt;
  s.SQLConditionEnterMark = dm.SQLConditionEnterMark;
  s.SQLConditionEofMark = dm.SQLConditionEofMark;
  s.SQLConditionLineNumber = dm.SQLConditionLineNumber;
  s.ScreenMode = dm.ScreenMode;
  // A log folder that is gone is named, then the home folder stands in; nothing is
  // created. Cancel still puts the old value back.
  TDirectoryListBox& list = PathSettingForm->DirectoryListBox1;
  if (!list.SetDirectory(sf.LogFileDir)) {
    MessageDlg(MissingFolderText(sf.LogFileDir), mtWarning, mbOK);
    const AnsiString home = HomeFolder();
    // The root directory is the last resort for the list when even the home folder cannot be
    // opened.
    if (!list.SetDirectory(home)) list.SetDirectory("/");
    sf.LogFileDir = home;
  }
  // Shows the folder the list actually opened, not the configured text.
  Edit_LogDir.SetText(list.Directory());
}

void TConditionSetForm::FormClose(TObject*, TCloseAction&) { DataModule_Quarrymind->LayoutExcelSettingForm(); }

void TConditionSetForm::BackColorClick(TColorSample& sample, TColorSample& twin) {
  // The picker opens on the current colour. Cancelling it changes nothing, and a chosen colour
  // goes only to the two samples; the panes follow on OK.
  ColorDialog1.Color = sample.BackColor();
  if (!ColorDialog1.Execute()) return;
  sample.SetBackColor(ColorDialog1.Color);
  twin.SetBackColor(ColorDialog1.Color);
}

void TConditionSetForm::CharColorClick(TColorSample& sample, TColorSample& twin) {
  ColorDialog1.Color = twin.TextColor();
  if (!ColorDialog1.Execute()) return;
  // Setting the visible sample matters most, as OK reads both the background and the text colour
  // from it and never looks at the twin.
  sample.SetTextColor(ColorDialog1.Color);
  twin.SetTextColor(ColorDialog1.Color);
}

void TConditionSetForm::Edit_SQL_TabCountExit(TObject*) {
  // An emptied box falls back to 4 when the focus leaves it. ReadTabCount applies the same
  // default, because pressing Enter can start OK while the focus is still in the box.
  if (Edit_SQL_TabCount.Text().empty()) Edit_SQL_TabCount.SetText("4");
}

void TConditionSetForm::Edit_SQLConditionEditTabCountExit(TObject*) {
  if (Edit_SQLConditionEditTabCount.Text().empty()) Edit_SQLConditionEditTabCount.SetText("4");
}

void TConditionSetForm::ComboBox_DataCntFlgKeyPress(TObject* Sender, char& Key) {
  // Enter and Esc are dealt with first and come back as 0, which keeps them from the digit filter
  // below.
  HandleOptionsDialogKey(Key);
  // The tab widths take digits only.
  if (Key != 0 && (Sender == &Edit_SQL_TabCount || Sender == &Edit_SQLConditionEditTabCount))
    DataModule_Quarrymind->DigitKeyFilter(Key);
}

void TConditionSetForm::HandleOptionsDialogKey(char& Key) {
  if (Key == 13) {
    // The key is cleared before the click, since the click may already end the dialog.
    Key = 0;
    Button_Ok.Click();
  } else if (Key == 27) {
    Key = 0;
    Button_Cancel.Click();
  }
}

// Turns the typed text into a tab width from 1 to 8. Empty gives 4, "0" gives 1 and "12" gives 8.
// Anything with a character other than a digit, such as "-3", returns false and leaves count
// untouched.
bool TConditionSetForm::ReadTabCount(const AnsiString& text, int& count) {
  if (text.empty()) {
    count = 4;
    return true;
  }
  for (char c : text)
    if (c < '0' || c > '9') return false;
  // Only digits reach this call, so StrToInt does not meet text it would reject with an exception.
  const int n = StrToInt(text);
  count = n < 1 ? 1 : n > 8 ? 8 : n;
  return true;
}

void TConditionSetForm::Button_LogPathClick(TObject*) {
  TScheduleForm& sf = *ScheduleForm;
  // The path dialog starts from the current folder and returns its choice in the same field.
  PathSettingForm->SelectedPath = sf.LogFileDir;
  PathSettingForm->ShowModal();
  // The dialog may have been cancelled meanwhile (a file handed over from the shell).
  if (ModalResult() != mrNone) return;
  // Written straight to the schedule window without waiting for OK; Cancel restores the folder
  // from the snapshot.
  sf.LogFileDir = PathSettingForm->SelectedPath;
  Edit_LogDir.SetText(sf.LogFileDir);
}

// Mode 0 is the XGA button and mode 1 the SVGA button. The reset reaches the running program at
// once, before OK, and only Cancel takes it back.
void TConditionSetForm::Reset(int mode) {
  DM& dm = *DataModule_Quarrymind;
  try {
    dm.ResetSettings(mode);
  } catch (const std::exception& e) {
    MessageDlg(SJ("初期設定に戻せませんでした：") + e.what(), mtError, mbOK);
    // Leaves before anything is applied, so the controls still show what they did before the
    // click.
    return;
  }
  // Must come before ApplySettings, so that the main window's resize handler does not interfere
  // with the sizes being set.
  LayoutGuard guard(dm);
  dm.ApplySettings();
  ShowCurrentOptions();
}

void TConditionSetForm::Button_XGA_SetClick(TObject*) { Reset(0); }
void TConditionSetForm::Button_SVGA_SetClick(TObject*) { Reset(1); }

void TConditionSetForm::Button_OkClick(TObject*) {
  DM& dm = *DataModule_Quarrymind;
  TQuarrymind& w = *Quarrymind;
  // Both typed fields are checked before anything is applied.
  int sqlTabs = 0, conditionTabs = 0;
  // The boxes are read into locals, so a bad second box leaves the first one's setting unapplied
  // too.
  const std::pair<TEdit*, int*> tabBoxes[] = {{&Edit_SQL_TabCount, &sqlTabs},
                                              {&Edit_SQLConditionEditTabCount, &conditionTabs}};
  for (auto [box, count] : tabBoxes) {
    if (!ReadTabCount(box->Text(), *count)) {
      MessageDlg(SJ("タブ数には1から8までの数字を入力してください。"), mtWarning, mbOK);
      // Puts the user in the box that failed and keeps the dialog open.
      box->SetFocus();
      return;
    }
  }
  // Shows the widths really used: a typed "12" now reads 8.
  Edit_SQL_TabCount.SetText(IntToStr(sqlTabs));
  Edit_SQLConditionEditTabCount.SetText(IntToStr(conditionTabs));

  std::vector<TVekEdit*> condition;
  // Without a SQLConditionEditForm the list stays empty, and every loop over it below simply does
  // nothing.
  if (SQLConditionEditForm) condition = {SQLConditionEditForm->SelectFromMemo.Get(), SQLConditionEditForm->WhereMemo.Get()};
  // Tab widths.
  dm.SQLTabCnt = sqlTabs;
  dm.SQLConditionTabCnt = conditionTabs;
  w.Memo_SQL->SetTabCount(sqlTabs);
  for (TVekEdit* pane : condition) pane->SetTabCount(conditionTabs);
  // Marks and line numbers.
  dm.SQLEnterMark = CheckBox_Memo_SQL_Return.Checked();
  dm.SQLEofMark = CheckBox_Memo_SQL_EOF.Checked();
  dm.SQLLineNumber = CheckBox_SQL_LineNo.Checked();
  dm.SQLConditionEnterMark = CheckBox_SQLConEdit_Return.Checked();
  dm.SQLConditionEofMark = CheckBox_SQLCondEditForm_EOF.Checked();
  dm.SQLConditionLineNumber = CheckBox_SQLConEdit_LineNo.Checked();
  // The panes are set from the fields just stored, so the saved settings and the display cannot
  // differ.
  w.Memo_SQL->SetShowCR(dm.SQLEnterMark);
  w.Memo_SQL->SetShowEOF(dm.SQLEofMark);
  w.Memo_SQL->SetShowLineNumber(dm.SQLLineNumber);
  for (TVekEdit* pane : condition) {
    pane->SetShowCR(dm.SQLConditionEnterMark);
    pane->SetShowEOF(dm.SQLConditionEofMark);
    pane->SetShowLineNumber(dm.SQLConditionLineNumber);
  }
  // Colours; clNone stands for white backgrounds and black text.
  const TColorSample* samples[5] = {&Def_Edit_Back_Color, &Source_Back_Color, &SQL_Back_Color,
                                    &ErrSourceForm_Back_Color, &SQLConditionEditForm_Back_Color};
  // Same order as the samples and ColourField. The last entry holds two panes, or none, which is
  // why each entry is a list.
  std::vector<TVekEdit*> panes[5] = {{w.Memo_Definition.Get()},
                                     {w.Memo_Source.Get()},
                                     {w.Memo_SQL.Get()},
                                     {&ErrSourceForm->Memo_ErrSourceData},
                                     condition};
  for (int i = 0; i < 5; ++i) {
    // The visible sample carries both colours, so one array of samples is enough.
    TColor back = samples[i]->BackColor(), text = samples[i]->TextColor();
    if (back == kNone) back = 0xFFFFFF;
    if (text == kNone) text = 0x000000;
    *ColourField(dm, 2 * i) = back;
    *ColourField(dm, 2 * i + 1) = text;
    for (TVekEdit* pane : panes[i]) PaintPane(*pane, back, text);
  }
  // Row-count display; a typed text that names no item is -1, which shows it.
  dm.DataCount_Flg = ComboBox_DataCntFlg.Items.IndexOf(ComboBox_DataCntFlg.Text());
  // The old value has to come from the snapshot, as the data module's field has just been
  // overwritten.
  const int before = OptionsSnapshot.DataCount_Flg;
  // Only a real switch between hidden (0) and shown (1) clears the count; a change from or to -1
  // leaves the text alone.
  if ((before == 0 && dm.DataCount_Flg == 1) || (before == 1 && dm.DataCount_Flg == 0)) {
    const AnsiString count = w.MemoDataCnt.Text();
    const size_t eol = count.find('\n');
    // Drops the first line but keeps its line break, so "120\nabc" becomes "\nabc" and the later
    // lines stay in place. Text without a break becomes empty.
    w.MemoDataCnt.SetText(eol == AnsiString::npos ? AnsiString() : count.substr(eol));
    // The stored row count is reset along with the line that was blanked.
    dm.ResultRowCount = -1;
  }
  dm.ApplyRowCountBoxAndRefreshPanes();
  Finish(mrOk);
}

void TConditionSetForm::Button_CancelClick(TObject*) {
  DM& dm = *DataModule_Quarrymind;
  TScheduleForm& sf = *ScheduleForm;
  {
    // The inner block ends the guard before Finish, so the resize handler is active again by the
    // time the dialog closes.
    LayoutGuard guard(dm);
    const Snapshot& s = OptionsSnapshot;
    dm.SessionFileDir = s.SessionFileDir;
    sf.ExcelSettingDataDir = s.ExcelSettingDataDir;
    sf.ScheduleDataDir = s.ScheduleDataDir;
    sf.LogFileDir = s.LogFileDir;
    // The geometry goes into the data module's fields here, not directly to the window; the window
    // itself is not moved by these lines.
    dm.FormTop = s.Top;
    dm.FormLeft = s.Left;
    dm.FormHeight = s.Height;
    dm.FormWidth = s.Width;
    Quarrymind->TabWidth = s.TabWidth;
    Quarrymind->GridHeight = s.GridHeight;
    // The snapshot was filled with the same index order, so each colour returns to the field it
    // came from.
    for (int i = 0; i < 10; ++i) *ColourField(dm, i) = s.Colours[i];
    dm.DataCount_Flg = s.DataCount_Flg;
    dm.SQLTabCnt = s.SQLTabCnt;
    dm.SQLEnterMark = s.SQLEnterMark;
    dm.SQLEofMark = s.SQLEofMark;
    dm.SQLLineNumber = s.SQLLineNumber;
    dm.SQLConditionTabCnt = s.SQLConditionTabCnt;
    dm.SQLConditionEnterMark = s.SQLConditionEnterMark;
    dm.SQLConditionEofMark = s.SQLConditionEofMark;
    dm.SQLConditionLineNumber = s.SQLConditionLineNumber;
    dm.ScreenMode = s.ScreenMode;
    ShowCurrentOptions();
    // Takes no values of its own, so everything above has to be restored before this call.
    dm.ApplySettings();
  }
  Finish(mrCancel);
}

void TConditionSetForm::Finish(TModalResult result) {
  // A modal run must end through its result so that ShowModal returns it to the caller; a window
  // shown non-modally is just closed, and the result is dropped.
  if (Modal()) SetModalResult(result);
  else Close();
}
