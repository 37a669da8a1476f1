/*
 * Wires up the datasets, dialogs and shared state that the main program's windows work on, and
 * supplies a few helpers for file extensions, uncaught exceptions and closing windows. The
 * constructor binds the datasets to one session and hooks the dialog events, but the string lists
 * exist only once DataModuleCreate has run through OnCreate, so they are null before that.
 * DataModuleCreate also routes the application's exceptions to AppException, and the destructor
 * removes that route again. CheckFileExt finds a path's extension and hands it to the test for the
 * wanted kind, all of which share MatchExt.
 */
#include "core/UDataModule_Quarrymind.h"

#include <cstdio>
#include <vector>

#include "app/Forms.h"
#include "app/UAboutBox.h"
#include "app/UConditionSetForm.h"
#include "app/UDataShowForm.h"
#include "app/UErrSourceForm.h"
#include "app/UInstructionManualForm.h"
#include "app/UPathSettingForm.h"
#include "app/UQuarrymind.h"
#include "app/UShowDataForm.h"
#include "excel/TextScan.h"
#include "excel/UColorForm.h"
#include "excel/UExcelFormatForm.h"
#include "excel/UFormatEditForm.h"
#include "excel/USQLConditionEditForm.h"
#include "platform/db/DBErrors.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/USaveDBParamSetForm.h"
#include "scheduler/UScheduleForm.h"

TDataModule_Quarrymind::TDataModule_Quarrymind(TComponent* owner) : TDataModule(owner) {
  Name = "DataModule_Quarrymind";
  for (TQuery* q : {&Query_DataCnt, &Query_GetDefinition, &Query_GetErrLine, &Query_Main, &Query_Excel_Out}) {
    q->SetSessionName("SessionDB");
    // With parameter checking off, a colon in the SQL text is not taken for the start of a
    // parameter.
    q->ParamCheck = false;
  }
  // The catalog's queries never run inside the user's transaction.
  Query_GetDefinition.CatalogRead = true;
  Query_GetErrLine.CatalogRead = true;
  Query_ExecSQL.SetSessionName("SessionDB");
  Table_Quarrymind.SetSessionName("SessionDB");
  StoredProc_Procedure.SetSessionName("SessionDB");
  DataSource_Quarrymind.SetDataSet(&Query_DataCnt);
  OpenDialog1.Options = ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing;
  SaveDialog1.Options = ofOverwritePrompt | ofHideReadOnly | ofEnableSizing;
  FindDialog1.Options = frDown | frHideWholeWord;
  FindDialog1.OnFind = [this](TObject* sender) { FindDialog1Find(sender); };
  ReplaceDialog1.Options = frDown | frHideWholeWord;
  // The replace dialog's find button runs the same search step as the find dialog; only its
  // replace buttons have a handler of their own.
  ReplaceDialog1.OnFind = [this](TObject* sender) { FindDialog1Find(sender); };
  ReplaceDialog1.OnReplace = [this](TObject* sender) { ReplaceDialog1Find(sender); };
  OnCreate = [this](TObject* sender) { DataModuleCreate(sender); };
}

TDataModule_Quarrymind::~TDataModule_Quarrymind() {
  // The main window outlives the data module: its grid and navigator let go first.
  if (Quarrymind) {
    Quarrymind->DBGrid.SetDataSource(nullptr);
    Quarrymind->DBNavigator1.SetDataSource(nullptr);
  }
  DataSource_Quarrymind.SetDataSet(nullptr);
  // The handler holds this module's pointer, so an exception arriving after destruction would call
  // into a dead object if it stayed set.
  if (Application->OnException) Application->OnException = nullptr;
}

// The list belongs to lists_ and lives as long as the module, so callers keep the plain pointer
// and must not delete it. The pointer stays good when lists_ grows, because only the owning
// pointers move.
TStringList* TDataModule_Quarrymind::NewList() {
  lists_.push_back(std::make_unique<TStringList>());
  return lists_.back().get();
}

void TDataModule_Quarrymind::DataModuleCreate(TObject*) {
  LastClickedNodeText = "";
  QueryLines = NewList();
  NameList = NewList();
  SelectListLines = NewList();
  FromLines = NewList();
  WhereLines = NewList();
  // The main window may not exist yet or may have no pages, and then no page is selected.
  if (Quarrymind && Quarrymind->PageControl_Quarrymind.PageCount() > 0)
    Quarrymind->PageControl_Quarrymind.SetActivePageIndex(0);
  ExcelScratchLines = NewList();
  ErrorRow = 1;
  WorkLines = NewList();
  SqlHistoryIndex = 1;
  SqlHistoryFull = 1;
  SqlHistoryTop = 0;
  // Each slot gets a list of its own, so filling one history entry leaves the others alone.
  for (auto& slot : SqlHistorySlots) slot = NewList();
  SqlHistoryBuffer = NewList();
  Application->OnException = [this](TObject* sender, const std::exception& e) { AppException(sender, e); };
  FindMode = 0;
  RepaintInterval = 40;
  SelectLine = SelectColumn = FromLine = FromColumn = WhereLine = WhereColumn = -1;
  LoadedFileLines = NewList();
  SettingsLoaded = false;
  ExcelGridDataCols = 7;
  PivotGridDataCols = 6;
  ExcelGridKeyState = 0;
  // The Excel writer's variant array is made with the writer; the seed offsets are fixed.
  PasswordSeedOffsets = {3, 7, 11};
}

// The whole body sits in a try block, so a failure while reporting, such as in a message box, ends
// on standard error and does not leave the handler as a new exception.
void TDataModule_Quarrymind::AppException(TObject*, const std::exception& E) {
  try {
    if (Quarrymind) Quarrymind->TreeViewDB.SetVisible(true);
    const auto* engine = dynamic_cast<const EDBEngineError*>(&E);
    // The cast also accepts classes derived from EDBEngineError; the name test narrows the boxes
    // to that very class, and the others go to standard error.
    if (engine && std::string(ExceptionClassName(E)) == "EDBEngineError") {
      for (const TDBError& err : engine->ErrorList()) {
        ShowMessage("Category    :" + IntToStr(err.Category()) + "\r\n" +
                    "ErrorCode   :" + IntToStr(err.ErrorCode()) + "\r\n" +
                    "SubCode     :" + IntToStr(err.SubCode()) + "\r\n" +
                    "NativeError :" + IntToStr(err.NativeError()) + "\r\n" +
                    "Message     :" + err.Message());
      }
      return;
    }
    // The message text is CP932 and is converted, so the line on standard error is UTF-8.
    std::fprintf(stderr, "quarrymind: unhandled %s: %s\n", ExceptionClassName(E), qm::rtl::Cp932ToUtf8(E.what()).c_str());
  } catch (const std::exception& inner) {
    std::fprintf(stderr, "quarrymind: exception handler failed: %s\n", inner.what());
  }
}

AnsiString TDataModule_Quarrymind::StripQuotes(const AnsiString& text) { return qm::excel::StripEnclosingQuotes(text); }

namespace {

// "Y" when the first three characters of ext are the letters (either case), else "N".
AnsiString MatchExt(const AnsiString& ext, const char* letters) {
  // Only three characters are compared, so "SQL" and "sqlx" both match "sql", while "sq" runs out
  // at the third and gives "N". The letters must be lower-case a to z for the upper-case form to
  // come out right: 's' - 'a' + 'A' is 'S'.
  for (size_t i = 0; i < 3; ++i) {
    if (i >= ext.size()) return "N";
    const char c = ext[i];
    const char lower = letters[i];
    const char upper = static_cast<char>(lower - 'a' + 'A');
    if (c != lower && c != upper) return "N";
  }
  return "Y";
}

}  // namespace

// These tests take the extension without its dot; ".sql" gives "N" because the dot is compared
// with 's'.
AnsiString TDataModule_Quarrymind::IsSqlExt(const AnsiString& ext) { return MatchExt(ext, "sql"); }
AnsiString TDataModule_Quarrymind::IsTxtExt(const AnsiString& ext) { return MatchExt(ext, "txt"); }
AnsiString TDataModule_Quarrymind::IsXlsExt(const AnsiString& ext) { return MatchExt(ext, "xls"); }
AnsiString TDataModule_Quarrymind::IsQmfExt(const AnsiString& ext) { return MatchExt(ext, "qmf"); }
AnsiString TDataModule_Quarrymind::IsQmsExt(const AnsiString& ext) { return MatchExt(ext, "qms"); }
AnsiString TDataModule_Quarrymind::IsCsvExt(const AnsiString& ext) { return MatchExt(ext, "csv"); }
AnsiString TDataModule_Quarrymind::IsLogExt(const AnsiString& ext) { return MatchExt(ext, "log"); }

// The last dot after the last separator decides: "a.b.sql" is tested as "sql", and "dir.sql/file"
// gives "?" because the slash is met first. The kind must be in capitals, since any other spelling
// falls through to "?".
AnsiString TDataModule_Quarrymind::CheckFileExt(const AnsiString& kind, const AnsiString& path) {
  // Byte kinds from the start, so that a trail byte 0x5C is not taken for "\".
  std::vector<bool> trail(path.size(), false);
  for (size_t i = 0; i < path.size(); ++i) {
    if (qm::rtl::IsLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      trail[i + 1] = true;
      // Stepping over the trail byte keeps it from being read as a lead byte itself, which would
      // shift every pair after it. A lead byte that ends the path has no partner and marks
      // nothing.
      ++i;
    }
  }
  // The index is tested before it is lowered, so the unsigned counter stops after 0 and an empty
  // path goes straight to "?".
  for (size_t i = path.size(); i-- > 0;) {
    const char c = path[i];
    if (trail[i]) continue;
    if (c == '.') {
      // A path ending in a dot leaves an empty extension, which gives "N" for a known kind and not
      // "?".
      const AnsiString ext = path.substr(i + 1);
      if (kind == "SQL") return IsSqlExt(ext);
      if (kind == "TXT") return IsTxtExt(ext);
      if (kind == "XLS") return IsXlsExt(ext);
      if (kind == "QMF") return IsQmfExt(ext);
      if (kind == "QMS") return IsQmsExt(ext);
      if (kind == "CSV") return IsCsvExt(ext);
      if (kind == "LOG") return IsLogExt(ext);
      return "?";
    }
    if (c == '\\' || c == ':' || c == '/') return "?";
  }
  return "?";
}

void TDataModule_Quarrymind::CloseOpenDialogs() {
  // Each window that is up is closed through its own button, in this order.
  auto up = [](const TForm* form) { return form && (form->Active() || form->Showing()); };
  if (up(AboutBox)) AboutBox->OKButton.Click();
  if (up(ColorForm)) ColorForm->Button_Cancel.Click();
  if (up(ConditionSetForm)) ConditionSetForm->Button_Cancel.Click();
  if (up(DataShowForm)) DataShowForm->Button_Close.Click();
  if (up(ErrSourceForm)) ErrSourceForm->Button_Close.Click();
  if (up(ExcelFormatForm)) ExcelFormatForm->Button_Cancel.Click();
  if (up(FormatEditForm)) FormatEditForm->Button_Cancel.Click();
  if (up(InstructionManualForm)) InstructionManualForm->Button_Close.Click();
  if (up(PathSettingForm)) {
    PathSettingForm->Button_Cancel.Click();
    // This click needs only that the condition window exists, not that it is up, so it can be its
    // second one in this pass.
    if (ConditionSetForm) ConditionSetForm->Button_Cancel.Click();
  }
  if (up(SaveDBParamSetForm)) SaveDBParamSetForm->Button_Cancel.Click();
  if (up(ShowDataForm)) ShowDataForm->Button_Close.Click();
  if (up(SQLConditionEditForm)) SQLConditionEditForm->Button_Cancel.Click();
}
