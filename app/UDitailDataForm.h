#pragma once
// The index viewer TDitailDataForm: the indexes of the table selected in the main
// window's tree (Oracle and MySQL aliases), the details and columns of the one clicked,
// and the workbook of one index or of every index, one sheet each.
#include "core/DatabaseKind.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TDitailDataForm : public TForm {
 public:
  explicit TDitailDataForm(TComponent* owner);

  TLabel Label_Objects_Name1{this}, Label1{this}, Label_Objects_Name2{this}, Label2{this};
  TEdit Edit_ObjectName1{this};
  TListBox ListBox1{this};
  TEdit Edit_ObjectName2{this};
  TMemo Memo_Ditail{this};
  TButton Button_Excel_Out{this};
  TButton Button_Excel_Out_Ichiran{this};
  TButton Button1{this};

  // Column names and types of the clicked MySQL index, in step.
  TStringList IndexColumnNames, IndexColumnTypes;
  AnsiString SheetIndexName;

  // The main window's "Index一覧表示": fills the list for the selected table and shows
  // the window; other database kinds do nothing.
  static void ShowForSelectedTable();

  void QueryOracleIndexNames();
  void FillOracleIndexList();
  void QueryMySqlIndexes();
  void FillMySqlIndexList();
  void QueryOracleIndexDetail();
  void ShowOracleIndexDetail();
  void QueryOracleIndexColumns();
  void ShowOracleIndexColumns();
  void ShowMySqlIndexDetail();
  void QueryMySqlFields(const AnsiString& table);
  void CollectMySqlColumnTypes();
  void ShowMySqlIndexColumns();
  void WriteOracleIndexSheet();
  void WriteMySqlIndexSheet();
  // Save dialog; true when the user cancelled. Mode 1 proposes the index, 2 the table.
  bool ChooseExcelOutputFile(int mode);
  void SaveAndCloseWorkbook(int mode);

  void FormShow(TObject* Sender);
  void FormActivate(TObject* Sender);
  void ListBox1Click(TObject* Sender);
  void Button_Excel_OutClick(TObject* Sender);
  void Button_Excel_Out_IchiranClick(TObject* Sender);
  void Button1Click(TObject* Sender);

 private:
  qm::core::DbKind Kind() const;  // Oracle, MySQL or generic
  AnsiString SelectedIndex() const;
  void WriteIndexSheet();
  AnsiString outputPath_;
};
