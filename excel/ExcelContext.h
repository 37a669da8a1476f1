#pragma once
// What the Excel settings window and its dialogs share with the rest of the program:
// the interactive output's engine state and step code, the item-name and group rows'
// colours and format codes, the session settings, and the statement the main window
// analysed. The windows are given one when they are made; ProgramContext() is the
// program's (the data module's values). The base class keeps defaults of its own, for
// a window made without the program.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/SessionSettings.h"
#include "excel/ExcelEngineState.h"
#include "excel/LayoutGrids.h"
#include "platform/rtl/AnsiString.h"

class TObject;
class TOpenDialog;
class TStringList;

namespace qm::core {
class AnalyzeGridPort;
}

namespace qm::excel {

// The main window's statement in parts, as the analyser or the settings window's
// condition builder left them: all set, or all nullptr without the program.
struct StatementLines {
  AnsiString* selectText = nullptr;
  TStringList* selectList = nullptr;
  TStringList* from = nullptr;
  TStringList* where = nullptr;
};

class ExcelContext {
 public:
  ExcelContext() = default;
  ExcelContext(const ExcelContext&) = delete;
  ExcelContext& operator=(const ExcelContext&) = delete;
  virtual ~ExcelContext() = default;

  virtual ExcelEngineState& State() { return state_; }
  virtual AnsiString& StepCode() { return stepCode_; }
  virtual SessionSettings& Settings() { return settings_; }
  // Palette indexes: the item-name row's background and font, the group-sum (103) and
  // group-average (104) rows.
  virtual int& TitleBackColorIndex() { return titleBack_; }
  virtual int& TitleFontColorIndex() { return titleFont_; }
  virtual int& GroupColor(bool average) { return average ? groupAverage_ : groupSum_; }
  // The format codes of the item-name row and of the row summary.
  virtual AnsiString& TitleFormatCode() { return titleCodes_; }
  virtual AnsiString& RowFormatCode() { return rowCodes_; }

  // The columns of the output query and of the main window's result.
  virtual QueryFieldInfo Fields() { return {}; }
  // Data columns of the item and pivot grids as the settings left them (0: the grid's own).
  virtual int ItemGridDataCols() { return 0; }
  virtual int PivotGridDataCols() { return 0; }
  // The kind the analyser gave the main window's statement (4: a statement of its own).
  virtual int StatementKind() { return 0; }
  // The main window's column-analysis grid, nullptr without one.
  virtual qm::core::AnalyzeGridPort* AnalysisGrid() { return nullptr; }
  virtual StatementLines Statement() { return {}; }
  // How the main window's statement came about (1: from the table chosen in the tree),
  // and that table as SQL names it (empty when none is chosen).
  virtual int SqlTextState() { return 0; }
  virtual AnsiString SelectedTableSql() { return {}; }
  // The driver name of the current alias (its kind quotes the names put into SQL).
  virtual AnsiString DriverName() { return {}; }
  // The field names of the table chosen in the tree, when it is open.
  virtual std::optional<std::vector<AnsiString>> TableColumns() { return std::nullopt; }

  // The program's file-open dialog, and its session-file routines: SaveSessionFile
  // returns 9 when the save failed; OpenSessionFile returns the path read ("" when none).
  virtual TOpenDialog* OpenDialog() { return nullptr; }
  virtual int SaveSessionFile(const AnsiString& mode) {
    (void)mode;
    return 0;
  }
  virtual AnsiString OpenSessionFile(TObject* sender, const AnsiString& mode) {
    (void)sender;
    (void)mode;
    return {};
  }
  // The message of the last failed save, with its file and cause ("" when none is known).
  virtual AnsiString SaveFailureMessage() { return {}; }

  // Position and size of the settings window and of the condition editor for the
  // screen mode.
  virtual void LayoutSettingWindow() {}
  virtual void LayoutConditionEditor() {}
  // The condition editor put a statement into the main window's SQL pane: analyse it.
  virtual void StatementReplaced() {}

 private:
  ExcelEngineState state_;
  AnsiString stepCode_;
  SessionSettings settings_;
  int titleBack_ = 15, titleFont_ = 1, groupSum_ = 0, groupAverage_ = 0;
  AnsiString titleCodes_, rowCodes_;
};

// The program's context: the data module's values while it exists, else the defaults.
ExcelContext& ProgramContext();
// The program's shared routines the windows use: the screen colour of a palette index,
// the kind test of a file name's extension ("Y", "N", "?"), the digit-key filter.
uint32_t PaletteColor(int index);
AnsiString FileKindOf(const AnsiString& kind, const AnsiString& path);
void DigitKeyFilter(char& key);
// path, with ".xlsx" added when its name has no Excel extension.
AnsiString WithExcelExtension(const AnsiString& path);

}  // namespace qm::excel
