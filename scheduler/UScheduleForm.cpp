/*
 * Builds the schedule window in code, wires its events to the handlers and brings its state back
 * to known values when it is created, shown, resized or closed. The constructor sets up the
 * notifier, menus, controls and filters, so the window works before FormCreate runs. Each showing
 * then refreshes the start fields unless the list is armed, applies the widths for ScreenMode and
 * places the footer buttons; closing disarms the list. The clock and the notifier are pointers
 * that fall back to the window's own objects. Run state such as RunActive and RunRow is read at
 * the moment of a notice or a repaint, so changing it needs no new wiring.
 */
#include "scheduler/UScheduleForm.h"

#include "app/ProgramStartup.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/KeyPress.h"

using qm::scheduler::StartField;

namespace {

// The window's own notices: a box, except during a run, when they go to the status
// bar (a run is unattended; nothing may wait for a button there).
class WindowNotifier : public qm::scheduler::ScheduleNotifier {
 public:
  explicit WindowNotifier(TScheduleForm& form) : form_(form) {}
  void Notify(const AnsiString& text, TMsgDlgType type) override {
    if (form_.RunActive == 1) {
      form_.StatusBar1.SetSimpleText(text);
      return;
    }
    // The guard needs a name so that it lives until MessageDlg returns; an unnamed temporary would
    // end at once, and a start falling due could then run while the box is open.
    TScheduleForm::OwnDialog box(form_);
    MessageDlg(text, type, mbOK);
  }

 private:
  TScheduleForm& form_;
};

constexpr int kButtonWidth = 76, kButtonHeight = 25;

}  // namespace

TScheduleForm::TScheduleForm(TComponent* owner) : TForm(owner) {
  Name = "ScheduleForm";
  SetCaption(SJ("ScheduleForm"));
  SetBounds(15, 54, 1000, 640);
  Session_Quarrymind.SetSessionName("SessionDB");
  // ownNotifier_ keeps ownership and notifier_ only points. Both are set early because Notify
  // dereferences notifier_ without a check.
  ownNotifier_ = std::make_unique<WindowNotifier>(*this);
  notifier_ = ownNotifier_.get();
  // With parameter checking off, a colon inside a job's SQL text is not taken for the start of a
  // query parameter.
  for (TQuery* q : {&Query1, &Query_DataCnt, &Query_ExecSQL, &Query_Excel_Out}) q->ParamCheck = false;
  BuildMenus();
  BuildControls();
  // What the designer sets, so that the window is usable before FormCreate runs.
  SetFilters();
  ProgramVersion = "2.2.0.0";
  Timer1.SetInterval(0);
  Timer1.OnTimer = [this](TObject* s) { Timer1Timer(s); };
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnResize = [this](TObject* s) { FormResize(s); };
  qm::scheduler::WriteCaptions(JobRows);
  NumberScheduleRows();
}

TScheduleForm::~TScheduleForm() {
  // The timer stops before anything else is taken apart, so no tick reaches a half-destroyed
  // window. The colour callback goes next because it reads the window's job rows and run state.
  Timer1.SetInterval(0);
  StringGridSchedule.OnCellColor = nullptr;
  // A start field losing the focus as it goes must not check the fields of a window
  // whose buttons are gone already.
  for (StartField f : {StartField::Year, StartField::Month, StartField::Day, StartField::Hour, StartField::Minute})
    StartFieldEdit(f).OnExit = nullptr;
}

void TScheduleForm::BuildMenus() {
  struct Item {
    TMenuItem& item;
    const char* caption;
    const char* shortcut;
    std::function<void()> click;
  };
  // Applies one table row to its menu item. A null shortcut leaves the item without a key, and an
  // empty click leaves it without a handler.
  auto build = [](Item& i) {
    i.item.SetCaption(qm::rtl::Utf8ToCp932(i.caption));
    if (i.shortcut) i.item.SetShortCut(TextToShortCut(i.shortcut));
    if (i.click) {
      // The tables are locals of BuildMenus, so the handler takes its own copy of the function; a
      // reference to i would dangle once the menus are built.
      auto click = i.click;
      i.item.OnClick = [click](TObject*) { click(); };
    }
  };
  Item file[] = {
      {N4, "スケジュールの読み込み(&O)", "Ctrl+O", [this] { N4Click(&N4); }},
      {N3, "スケジュールの保存(&S)", "Ctrl+S", [this] { N3Click(&N3); }},
  };
  Item edit[] = {
      {N5, "行追加(&A)", "F7", [this] { N5Click(&N5); }},
      {N6, "行削除(&D)", "F8", [this] { N6Click(&N6); }},
      {N10, "DBパスワード等変更(&E)", "F9", [this] { N10Click(&N10); }},
      {ExcelPassWordReSet, "Excelパスワード設定・変更", "F11", [this] { ExcelPassWordReSetClick(&ExcelPassWordReSet); }},
      {N17, "保存場所編集", nullptr, [this] { N17Click(&N17); }},
      {N20, "保存場所編集(グループ)", nullptr, [this] { N20Click(&N20); }},
  };
  // These entries call the same handlers as the edit menu and pass their own item as Sender, so a
  // command's behaviour is changed in one place. They carry no shortcuts, since the edit menu
  // already registers the keys.
  Item popup[] = {
      {N7, "行追加", nullptr, [this] { N5Click(&N7); }},
      {N8, "行削除", nullptr, [this] { N6Click(&N8); }},
      {N9, "DBパスワード等変更", nullptr, [this] { N10Click(&N9); }},
      {ExcelPassWordReSetPop, "Excelパスワード設定・変更", nullptr,
       [this] { ExcelPassWordReSetClick(&ExcelPassWordReSetPop); }},
      {N18, "保存場所編集", nullptr, [this] { N17Click(&N18); }},
      {N19, "保存場所変更(グループ)", nullptr, [this] { N20Click(&N19); }},
  };
  N1.SetCaption(SJ("ファイル(&F)"));
  for (Item& i : file) {
    build(i);
    N1.Add(&i.item);
  }
  N2.SetCaption(SJ("編集(&E)"));
  N2.OnClick = [this](TObject* s) { N2Click(s); };
  for (Item& i : edit) {
    build(i);
    N2.Add(&i.item);
  }
  N11.SetCaption(SJ("その他"));
  MainMenu1.Add(&N1);
  MainMenu1.Add(&N2);
  MainMenu1.Add(&N11);
  SetMenu(&MainMenu1);
  for (Item& i : popup) {
    build(i);
    PopupMenu1.Add(&i.item);
  }
  PopupMenu1.OnPopup = [this](TObject* s) { PopupMenu1Popup(s); };
  for (TMenuItem* hidden : {&N17, &N20, &N18, &N19}) hidden->SetVisible(false);
}

void TScheduleForm::BuildControls() {
  Panel_Header.SetParent(this);
  Panel_Header.SetHeight(64);
  Panel_Header.SetAlign(alTop);
  auto label = [this](TLabel& l, const char* caption, int left, int top, int width) {
    l.SetParent(&Panel_Header);
    l.SetCaption(qm::rtl::Utf8ToCp932(caption));
    l.SetBounds(left, top, width, 20);
  };
  label(Label1, "開始時間", 10, 10, 60);
  struct Field {
    StartField field;
    TEdit& edit;
    TLabel& unit;
    const char* caption;
    int width;
  } fields[] = {{StartField::Year, EditFirstYear, Label2, "年", 44},
                {StartField::Month, EditFirstMonth, Label3, "月", 28},
                {StartField::Day, EditFirstDay, Label4, "日", 28},
                {StartField::Hour, EditFirstHour, Label5, "時", 28},
                {StartField::Minute, EditFirstMinute, Label6, "分", 28}};
  // x is the left edge of the next field: each step adds the field's width and 22 pixels for the
  // unit label and gaps. The year starts at 74, the month at 140, the day at 190, the hour at 240
  // and the minute at 290. After the loop x is 340, which puts the end-time label at 352 and its
  // box at 416.
  int x = 74;
  for (Field& f : fields) {
    f.edit.SetParent(&Panel_Header);
    f.edit.SetBounds(x, 8, f.width, 22);
    f.edit.SetMaxLength(qm::scheduler::FieldInfo(f.field).width);
    // Copied for the handlers below, because f refers to a local table that is gone when they run.
    const StartField field = f.field;
    qm::ui::SetKeyPress(f.edit, [this, field](TObject*, char& key) { StartFieldKeyPress(field, key); });
    // Only a move to another control of this window checks the field (not a box or
    // another program taking the focus).
    f.edit.OnExit = [this, field](TObject*) {
      if (Active()) StartFieldExit(field);
    };
    label(f.unit, f.caption, x + f.width + 2, 10, 18);
    x += f.width + 22;
  }
  label(Label7, "終了時間", x + 12, 10, 60);
  EditEndTime.SetParent(&Panel_Header);
  EditEndTime.SetBounds(x + 76, 8, 150, 22);
  EditEndTime.SetReadOnly(true);

  label(Label8, "スケジュール数", 10, 38, 96);
  Memo1.SetParent(&Panel_Header);
  Memo1.SetBounds(108, 34, 52, 27);
  Memo1.SetReadOnly(true);
  Memo1.SetAlignRight(true);
  label(Label9, "実行スケジュール番号", 176, 38, 132);
  Memo2.SetParent(&Panel_Header);
  Memo2.SetBounds(310, 34, 52, 27);
  Memo2.SetReadOnly(true);
  for (TMemo* box : {&Memo1, &Memo2}) box->SetScrollBars(ssNone);
  CheckBoxErrStopFlg.SetParent(&Panel_Header);
  CheckBoxErrStopFlg.SetCaption(SJ("エラーで中断"));
  CheckBoxErrStopFlg.SetBounds(386, 38, 120, 20);
  // Ticked before the handler is attached, so this first setting cannot call it. It has to agree
  // with StopOnError, which starts as 1.
  CheckBoxErrStopFlg.SetChecked(true);
  CheckBoxErrStopFlg.OnClick = [this](TObject* s) { CheckBoxErrStopFlgClick(s); };

  Panel_Footer.SetParent(this);
  Panel_Footer.SetHeight(41);
  Panel_Footer.SetAlign(alBottom);
  struct Button {
    TButton& button;
    const char* caption;
    std::function<void()> click;
  } buttons[] = {{Button_Exec, "実行", [this] { Button_ExecClick(&Button_Exec); }},
                 {Button_Delete_All, "全削除", [this] { Button_Delete_AllClick(&Button_Delete_All); }},
                 {Button_Cancel, "キャンセル", [this] { Button_CancelClick(&Button_Cancel); }}};
  for (Button& b : buttons) {
    b.button.SetParent(&Panel_Footer);
    b.button.SetCaption(qm::rtl::Utf8ToCp932(b.caption));
    b.button.SetBounds(0, 8, kButtonWidth, kButtonHeight);
    // As with the menus, the handler needs its own copy because the button table ends with this
    // method.
    auto click = b.click;
    b.button.OnClick = [click](TObject*) { click(); };
  }
  SetStatusBar(&StatusBar1);

  Panel_Main.SetParent(this);
  Panel_Main.SetAlign(alClient);
  TSettingGrid& g = StringGridSchedule;
  g.SetParent(&Panel_Main);
  g.SetAlign(alClient);
  JobRows.SetFixedRows(1);
  JobRows.SetFixedCols(1);
  // Column 0 plus the same widths as the xga table in ApplyScreenLayout. That method resizes
  // columns 1 to 7 only, so the 40 for column 0 is set here alone.
  const int widths[qm::scheduler::kJobVisibleCols] = {40, 157, 164, 214, 90, 83, 59, 152};
  for (int c = 0; c < qm::scheduler::kJobVisibleCols; ++c) JobRows.SetColWidth(c, widths[c]);
  g.SetRangeSelect(true);
  g.SetRowMoving(true);
  g.SetPopupMenu(&PopupMenu1);
  // A caption or a seven-digit count that fits is shown whole, a start time keeps its time.
  g.SetCutTextAtBorder(true);
  // JobRowColor marks the row after the one it is given, hence the minus one. While row 3 runs it
  // gets 2 and row 3 is lime; once row 3 has ended it gets 3 and row 4 is lime. A background of 0
  // means no colour of its own, and the handler then returns false.
  g.OnCellColor = [this](int, int row, uint32_t& background) {
    // Lime goes to the row after RunRow between jobs, to RunRow while its job runs.
    background = qm::scheduler::JobRowColor(JobRows, row, LoadingSchedule == 1, RunActive == 1,
                                            rowRunning_ ? RunRow - 1 : RunRow);
    return background != 0;
  };
  g.OnKeyDown = [this](TObject* s, unsigned short& k, unsigned sh) { StringGridScheduleKeyDown(s, k, sh); };
  g.OnMouseDown = [this](TObject* s, TMouseButton b, unsigned sh, int x, int y) {
    StringGridScheduleMouseDown(s, b, sh, x, y);
  };
  g.OnMouseMove = [this](TObject* s, unsigned sh, int x, int y) { StringGridScheduleMouseMove(s, sh, x, y); };
  g.OnMouseUp = [this](TObject* s, TMouseButton b, unsigned sh, int x, int y) {
    StringGridScheduleMouseUp(s, b, sh, x, y);
  };
  g.OnRowMoved = [this](TObject* s, int from, int to) { StringGridScheduleRowMoved(s, from, to); };
  g.OnDblClick = [this](TObject* s) { StringGridScheduleDblClick(s); };
}

// Each filter is a list of description and pattern pairs separated by bars. The order within a
// filter matters, as a file dialog normally offers the first pair: SqlTextFilter and TextSqlFilter
// hold the same two pairs, one led by SQL files and the other by text files.
void TScheduleForm::SetFilters() {
  OpenFileFilter =
      "Quarrymind/Schedule/SQL/TXT files (*.qmf;*.qmx;*.sql;*.txt)|*.qmf;*.qms;*.sql;*.txt|Quarrymind files "
      "(*.qmf)|*.qmf|Schedule files (*.qms)|*.qms|SQL files (*.sql)|*.sql|Text files (*.txt)|*.txt";
  SessionFileFilter = "Quarrymind files (*.qmf)|*.qmf";
  ScheduleFileFilter = "Schedule files (*.qms)|*.qms";
  LogFileFilter = "Log files (*.log)|*.log";
  SqlTextFilter = "SQL files(*.sql)|*.sql|Text files(*.txt)|*.txt";
  TextFilter = "Text files (*.txt)|*.txt";
  TextSqlFilter = "Text files (*.txt)|*.txt|SQL files (*.sql)|*.sql";
  CsvFilter = "CSV files (*.csv)|*.csv";
}

// Null puts the system clock back, so Clock() can dereference without a check. The window does not
// take ownership; a clock passed in must live as long as it is set here.
void TScheduleForm::SetClock(const qm::scheduler::ScheduleClock* clock) { clock_ = clock ? clock : &systemClock_; }

// Null returns to the window's own notifier, which stays alive while another one is in place. A
// notifier passed in remains the caller's to delete.
void TScheduleForm::SetNotifier(qm::scheduler::ScheduleNotifier* notifier) {
  notifier_ = notifier ? notifier : ownNotifier_.get();
}

// ---- creation and showing

void TScheduleForm::FormCreate(TObject*) {
  ScheduleLines.Clear();
  RunRow = 1;
  StopOnError = 1;
  // Set through SetJobSwitch and not in JobLayout directly, so that ItemNameRow becomes "TRUE"
  // with it.
  SetJobSwitch(qm::excel::LayoutSwitch::KoumokuName, true);
  qm::scheduler::WriteCaptions(JobRows);
  SetFilters();
  NumberScheduleRows();
  ExcelGridColCount = 7;
  PivotGridColCount = 6;
  JobColumnCount = qm::scheduler::kJobColumnCount;
  GroupSummaryCount = 0;
  GroupSummaryConstants[0] = 40;
  GroupSummaryConstants[1] = 36;
  GroupSummaryConstants[2] = 1;
  ProgramVersion = "2.2.0.0";
  RunActive = 0;
}

void TScheduleForm::StartFieldsNow() {
  // One reading serves all five fields. Separate readings across midnight at a year's end could
  // pair the old year with month 01 and give a start almost a year in the past.
  const TDateTime now = Clock().Now();
  for (StartField f : {StartField::Year, StartField::Month, StartField::Day, StartField::Hour, StartField::Minute})
    StartFieldEdit(f).SetText(FormatDateTime(qm::scheduler::FieldInfo(f).format, now));
}

void TScheduleForm::FormShow(TObject*) {
  try {
    // RunStepCode is set ahead of the steps it covers, so the notice in the catch block names the
    // last stage reached. A new step that may throw belongs after a code of its own.
    RunStepCode = "CSC_200001";
    RunStepCode = "CSC_200004";
    // An armed list keeps its start and stays armed.
    if (ScheduleArmed == 0) StartFieldsNow();
    RunStepCode = "CSC_200011";
    Button_Cancel.SetCaption(SJ("閉じる"));
    SetCaption(SJ("ScheduleForm"));
    RunStepCode = "CSC_200012";
    // Has to come before the centring: it writes the plain captions again, which would undo
    // centred ones, and it sets the column widths.
    ApplyScreenLayout();
    RunStepCode = "CSC_200013";
    CenterScheduleCaptions();
    ItemRowBackColor = 15;
    ItemRowFontColor = 1;
    RunStepCode = "CSC_200024";
    OpenedFilePath = "";
    OpenedFilePath = ParamStrs().empty() ? AnsiString() : ParamStrs().back();
    // The buttons as a resize places them: the first showing resizes the window, a later
    // one of the same size does not, and each showing places them alike.
    FormResize(this);
  } catch (const std::exception&) {
    Notify(SJ("エクセル作成中にエラーが発生しました。：") + RunStepCode, mtConfirmation);
    // A failed showing closes the window again, and FormClose then disarms the list.
    Close();
  }
}

void TScheduleForm::FormClose(TObject*, TCloseAction&) {
  // Closed by its frame or by "閉じる": the list is not left armed behind a hidden window.
  Disarm();
  CloseJobDatasets();
}

void TScheduleForm::ApplyScreenLayout() {
  static const int xga[7] = {157, 164, 214, 90, 83, 59, 152};
  static const int svga[7] = {110, 110, 122, 79, 73, 59, 115};
  // Only mode 0 gets the large layout; every other value of ScreenMode gets the small one.
  const bool isXga = ScreenMode == 0;
  if (isXga) SetBounds(15, 54, 1000, 640);
  else SetBounds(6, 9, 760, 556);
  // The tables start at column 1, so column c takes entry c - 1.
  for (int c = 1; c <= 7; ++c) JobRows.SetColWidth(c, (isXga ? xga : svga)[c - 1]);
  const int w = Width();
  // Offsets from the window's centre for buttons 76 wide. At a width of 1000 they stand at 324,
  // 462 and 600, with the middle one centred and gaps of 62. FormShow calls FormResize afterwards,
  // which replaces these positions.
  Button_Exec.SetLeft(w / 2 - 176);
  Button_Delete_All.SetLeft(w / 2 - 38);
  Button_Cancel.SetLeft(w / 2 + 100);
  qm::scheduler::WriteCaptions(JobRows);
  NumberScheduleRows();
}

void TScheduleForm::FormResize(TObject*) {
  // The three button widths plus 100 pixels for the gaps: 3 * 76 + 100 = 328. Below that the
  // buttons would crowd together, so the window is widened back. Should the widening raise another
  // resize, that one finds the width large enough and does not widen again.
  const int least = Button_Exec.Width() + Button_Delete_All.Width() + Button_Cancel.Width() + 100;
  if (Width() < least) SetWidth(least);
  Realign();  // the footer spans the new width before the buttons are placed on it
  const int f = Panel_Footer.Width();
  // The buttons are centred on a quarter, a half and three quarters of the footer. For a footer of
  // 984 the centres are 246, 492 and 738, and the left edges 208, 454 and 700.
  Button_Exec.SetLeft(f / 4 - Button_Exec.Width() / 2);
  Button_Delete_All.SetLeft(f / 2 - Button_Delete_All.Width() / 2);
  Button_Cancel.SetLeft(f / 4 * 3 - Button_Cancel.Width() / 2);
}

// ---- hidden settings

void TScheduleForm::SetJobSwitch(qm::excel::LayoutSwitch s, bool on) {
  using qm::excel::LayoutSwitch;
  JobLayout[s] = on;
  // Only this switch has a text mirror. Code that writes JobLayout directly leaves ItemNameRow at
  // its old value.
  if (s == LayoutSwitch::KoumokuName) ItemNameRow = on ? "TRUE" : "FALSE";
  // The pivot switch's refill of the pivot grid from the item grid belongs to the
  // scheduled Excel output, which owns the grid routines of the hidden copy.
  // The title and date switches only enable edits of the settings window; the hidden
  // copy has no edits to enable.
}

// ---- path helpers

bool TScheduleForm::FileExistsCheck(const AnsiString& path) { return FileExists(path); }

bool TScheduleForm::PathFolderExists(const AnsiString& path) {
  // A bare file name such as "a.xls" has no folder part and gives false, even if the current
  // folder exists. The file itself need not exist.
  AnsiString folder = ExtractFilePath(path);
  return !folder.empty() && DirectoryExists(folder);
}
