#pragma once
// The options dialog: the colours of the five text panes, the tab width, marks and
// line numbers of the SQL pane and of the condition editor, the row-count display,
// the run-log folder, and the two resets to the defaults of a screen mode. OK applies
// the choices at once; Cancel puts back everything as it was when the dialog was shown.
#include "platform/ui/ColorDialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/GroupBox.h"
#include "platform/ui/StdCtrls.h"

// A colour sample: the text "文字色" in a pane's text colour on its background.
class TColorSample : public TEdit {
 public:
  explicit TColorSample(TComponent* owner);
  TColor BackColor() const { return back_; }
  TColor TextColor() const { return text_; }
  void SetBackColor(TColor c);
  void SetTextColor(TColor c);

 private:
  TColor back_ = 0xFFFFFF, text_ = 0;
};

class TConditionSetForm : public TForm {
 public:
  explicit TConditionSetForm(TComponent* owner);

  TGroupBox GroupBox_Basic{this};   // "基本設定"
  TGroupBox GroupBox_Editor{this};  // "エディター設定"
  TLabel Label_DataCntFlg{this};
  TComboBox ComboBox_DataCntFlg{this};
  TLabel Label_SQL_TabCount{this};
  TEdit Edit_SQL_TabCount{this};
  TCheckBox CheckBox_Memo_SQL_Return{this};
  TCheckBox CheckBox_Memo_SQL_EOF{this};
  TCheckBox CheckBox_SQL_LineNo{this};
  TLabel Label_SQLConditionEditTabCount{this};
  TEdit Edit_SQLConditionEditTabCount{this};
  TCheckBox CheckBox_SQLConEdit_Return{this};
  TCheckBox CheckBox_SQLCondEditForm_EOF{this};
  TCheckBox CheckBox_SQLConEdit_LineNo{this};
  TLabel Label_LogDir{this};
  TEdit Edit_LogDir{this};
  TButton Button_LogPath{this};
  TLabel Label_XGA_Set{this};
  TButton Button_XGA_Set{this};
  TLabel Label_SVGA_Set{this};
  TButton Button_SVGA_Set{this};

  // One row per pane: label, sample with its hidden twin, background and text buttons.
  TLabel Label_Definition{this};
  TColorSample Def_Edit_Back_Color{this}, Def_Edit_Char_Color{this};
  TButton Button_Back_Color{this}, Button_Char_Color{this};
  TLabel Label_Source{this};
  TColorSample Source_Back_Color{this}, Source_Edit_Char_Color{this};
  TButton Button_Source_Back_Color{this}, Button_Source_Char_Color{this};
  TLabel Label_SQL{this};
  TColorSample SQL_Back_Color{this}, SQL_Char_Color{this};
  TButton Button_SQL_Back_Color{this}, Button_SQL_Char_Color{this};
  TLabel Label_ErrSourceForm{this};
  TColorSample ErrSourceForm_Back_Color{this}, ErrSourceForm_Char_Color{this};
  TButton Button_ErrSourceForm_Back_Color{this}, Button_ErrSurceForm_Char_Color{this};
  TLabel Label_SQLConditionEditForm{this};
  TColorSample SQLConditionEditForm_Back_Color{this}, SQLConditionEditForm_Char_Color{this};
  TButton Button_SQLConditionEditForm_Back_Color{this}, Button_SQLConditionEditForm_Char_Color{this};

  TButton Button_Ok{this};      // "決定"
  TButton Button_Cancel{this};  // "キャンセル"
  TColorDialog ColorDialog1{this};

  // What Cancel puts back, taken each time the dialog is shown.
  struct Snapshot {
    AnsiString SessionFileDir, ExcelSettingDataDir, ScheduleDataDir, LogFileDir;
    int Top = 0, Left = 0, Height = 0, Width = 0, TabWidth = 0, GridHeight = 0;
    TColor Colours[10] = {};
    int DataCount_Flg = 0, SQLTabCnt = 0, SQLConditionTabCnt = 0, ScreenMode = 0;
    bool SQLEnterMark = false, SQLEofMark = false, SQLLineNumber = false;
    bool SQLConditionEnterMark = false, SQLConditionEofMark = false, SQLConditionLineNumber = false;
  } OptionsSnapshot;

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  // Background and text colour of one pane's sample (and its twin).
  void BackColorClick(TColorSample& sample, TColorSample& twin);
  void CharColorClick(TColorSample& sample, TColorSample& twin);
  void Edit_SQL_TabCountExit(TObject* Sender);
  void Edit_SQLConditionEditTabCountExit(TObject* Sender);
  void ComboBox_DataCntFlgKeyPress(TObject* Sender, char& Key);
  void Button_LogPathClick(TObject* Sender);
  void Button_XGA_SetClick(TObject* Sender);
  void Button_SVGA_SetClick(TObject* Sender);
  void Button_OkClick(TObject* Sender);
  void Button_CancelClick(TObject* Sender);

  void ShowCurrentOptions();
  // Enter presses OK, Esc presses Cancel; other keys pass unchanged.
  void HandleOptionsDialogKey(char& Key);
  // A tab-width box's value: empty is 4, digits are clamped to 1..8; false when the
  // box holds anything else.
  static bool ReadTabCount(const AnsiString& text, int& count);

 private:
  void Reset(int mode);
  void Finish(TModalResult result);
};
