/*
 * Defines the one shared pointer for each window and data module of the program. All of them start
 * as null, and CreateAllForms hands them one by one to Application->CreateForm. Code that can run
 * before that point has to test a pointer first, as the hand-off code in the start-up unit does
 * with Quarrymind.
 */
#include "app/Forms.h"

TQuarrymind* Quarrymind = nullptr;
TDataModule_Quarrymind* DataModule_Quarrymind = nullptr;
TErrSourceForm* ErrSourceForm = nullptr;
TDataModule_ErrSourceForm* DataModule_ErrSourceForm = nullptr;
TExcelSettingForm* ExcelSettingForm = nullptr;
TExcelFormatForm* ExcelFormatForm = nullptr;
TFormatEditForm* FormatEditForm = nullptr;
TDataShowForm* DataShowForm = nullptr;
TShowDataForm* ShowDataForm = nullptr;
TSaveDBParamSetForm* SaveDBParamSetForm = nullptr;
TInstructionManualForm* InstructionManualForm = nullptr;
TScheduleForm* ScheduleForm = nullptr;
TSQLConditionEditForm* SQLConditionEditForm = nullptr;
TConditionSetForm* ConditionSetForm = nullptr;
TCSVSettingForm* CSVSettingForm = nullptr;
TColorForm* ColorForm = nullptr;
TPathSettingForm* PathSettingForm = nullptr;
TAboutBox* AboutBox = nullptr;
TDataModule_Code1* DataModule_Code1 = nullptr;
TErrSQLForm* ErrSQLForm = nullptr;
TErrSQLShowForm* ErrSQLShowForm = nullptr;
TDitailDataForm* DitailDataForm = nullptr;
TLogShowForm* LogShowForm = nullptr;
TPivotTableSettingForm* PivotTableSettingForm = nullptr;
TExcelPassWordSettingForm* ExcelPassWordSettingForm = nullptr;
TPassWordSetForm* PassWordSetForm = nullptr;
