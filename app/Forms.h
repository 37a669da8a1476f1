#pragma once
// The global instances of every window and data module, created once at start-up in
// this order by ProgramStartup and living until the program ends.
class TQuarrymind;
class TDataModule_Quarrymind;
class TErrSourceForm;
class TDataModule_ErrSourceForm;
class TExcelSettingForm;
class TExcelFormatForm;
class TFormatEditForm;
class TDataShowForm;
class TShowDataForm;
class TSaveDBParamSetForm;
class TInstructionManualForm;
class TScheduleForm;
class TSQLConditionEditForm;
class TConditionSetForm;
class TCSVSettingForm;
class TColorForm;
class TPathSettingForm;
class TAboutBox;
class TDataModule_Code1;
class TErrSQLForm;
class TErrSQLShowForm;
class TDitailDataForm;
class TLogShowForm;
class TPivotTableSettingForm;
class TExcelPassWordSettingForm;
class TPassWordSetForm;

extern TQuarrymind* Quarrymind;
extern TDataModule_Quarrymind* DataModule_Quarrymind;
extern TErrSourceForm* ErrSourceForm;
extern TDataModule_ErrSourceForm* DataModule_ErrSourceForm;
extern TExcelSettingForm* ExcelSettingForm;
extern TExcelFormatForm* ExcelFormatForm;
extern TFormatEditForm* FormatEditForm;
extern TDataShowForm* DataShowForm;
extern TShowDataForm* ShowDataForm;
extern TSaveDBParamSetForm* SaveDBParamSetForm;
extern TInstructionManualForm* InstructionManualForm;
extern TScheduleForm* ScheduleForm;
extern TSQLConditionEditForm* SQLConditionEditForm;
extern TConditionSetForm* ConditionSetForm;
extern TCSVSettingForm* CSVSettingForm;
extern TColorForm* ColorForm;
extern TPathSettingForm* PathSettingForm;
extern TAboutBox* AboutBox;
extern TDataModule_Code1* DataModule_Code1;
extern TErrSQLForm* ErrSQLForm;
extern TErrSQLShowForm* ErrSQLShowForm;
extern TDitailDataForm* DitailDataForm;
extern TLogShowForm* LogShowForm;
extern TPivotTableSettingForm* PivotTableSettingForm;
extern TExcelPassWordSettingForm* ExcelPassWordSettingForm;
extern TPassWordSetForm* PassWordSetForm;

// Every window and data module, one header, for the units that reach them all.
#include "app/AllForms.h"  // IWYU pragma: export
