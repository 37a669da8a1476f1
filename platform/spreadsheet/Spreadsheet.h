#pragma once
// The in-process spreadsheet: an object model shaped like the automation interface the
// Excel output drives, saved as an Office Open XML workbook (.xlsx). The model holds its
// texts as Unicode; its members take and give CP932, and CellValue::OfUtf8 and
// Range::SetValueUtf8 take UTF-8 (database values as the server sent them).
//
// Members (property X is read by X() and set by SetX(...); indices from 1):
//   Application  Create(); SetDisplayAlerts/SetVisible; Workbooks(); ActiveWorkbook();
//                ActiveSheet(); WorkSheets() (of the active workbook); ActiveWindow();
//                Sum(range), Average(range) (the worksheet functions); Quit().
//   Workbooks    Count(); Add(template = -4167: one sheet, made active); Item(index | name);
//                Open(path, readOnly, readPassword) (.xlsx; Warnings() names what was dropped).
//   Workbook     Name() (file name once saved; "Book1", ... before); WorkSheets();
//                SaveAs(path, openPassword, writeReservationPassword); Close(saveChanges = false);
//                Activate().
//   Worksheets   Count(); Item(index); Add(after) (added behind `after`, made active).
//   Worksheet    Activate(); Name()/SetName(); Copy(after) (any workbook; lands behind `after`);
//                Delete(); Cells(row, col); Range("A1" | "a1:c5" | "C:C" | "3:5");
//                Range(cell1, cell2); Columns("C:C" | "C"); PageSetup().SetPrintArea/PrintArea;
//                HPageBreaks().Add(before) / Count(); Parent() (its workbook).
//   Range        Value()/SetValue(text: typed input | CellValue: stored as given | number);
//                SetFormula("=sum(C5:C27)" | "=AVERAGE(...)") (evaluated by the model);
//                Text() (as displayed under the format); EntireRow(); Columns(); Copy(dest);
//                Delete() (shift up when at least as wide as tall, left otherwise; whole rows
//                up, whole columns left); Select(); NumberFormat/NumberFormatLocal;
//                HorizontalAlignment/VerticalAlignment; WrapText; ShrinkToFit; ColumnWidth;
//                AutoFit() (whole columns: every cell of them; other ranges: their cells only);
//                Font() and Characters().Font() (Size, Name, ColorIndex, Bold, Italic);
//                Interior() (ColorIndex, Pattern); Borders(5..12) (LineStyle, Weight, ColorIndex);
//                Row(), Column(), RowCount(), ColumnCount(), Address(), Parent(), Cells(r, c).
//                AutoFormat(n) (the table looks: classic, accounting, colour, list, 3D, local).
//   Worksheet    PivotTableWizard(13 positional arguments; omitted ones are std::nullopt);
//                PivotTables(name) -> PivotFields(name).Orientation, AddDataField, Format,
//                TableRange1.
//   Window       FreezePanes()/SetFreezePanes(bool): frozen at the active sheet's selection.
// Every failing member throws ESheetError whose text names the member, sheet and cell;
// nothing ever prompts. SaveAs replaces an existing file itself (only once the new one is
// complete), so callers need not delete it first. Handles are cheap to copy; one that
// outlives its sheet or workbook throws when used.
// Value never makes a formula: texts from outside beginning with "=" stay text; only
// SetFormula does. Integer digit strings longer than 15 digits stay text.
// Constants are the spreadsheet's own integers (alignment -4108 centre, border 9 bottom, ...).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/SysUtils.h"

namespace qm::spreadsheet {

QM_DECLARE_EXCEPTION(ESheetError, Exception);

struct ApplicationData;
struct WorkbookData;
struct SheetData;
struct PivotData;

// A cell's value as Value() gives it.
struct CellValue {
  enum Kind { Empty, Number, Date, Text, Boolean, Error };
  Kind kind = Empty;
  double number = 0;  // Number, Date (serial of the 1900 system), Boolean (0/1)
  AnsiString text;    // Text; Error: "#DIV/0!" and the like
  // Text: the text as UTF-8 when CP932 cannot hold it (text then has "?" for what it
  // lost); empty otherwise. SetValue stores this one when it is given.
  std::string unicode;

  CellValue() = default;
  CellValue(Kind k, double n, AnsiString t = {}, std::string u = {})
      : kind(k), number(n), text(std::move(t)), unicode(std::move(u)) {}
  static CellValue OfNumber(double v) { return {Number, v}; }
  static CellValue OfText(AnsiString t) { return {Text, 0, std::move(t)}; }
  // A text as UTF-8 (a database value as the server sent it): nothing of it is lost.
  static CellValue OfUtf8(std::string_view utf8);
  bool operator==(const CellValue&) const = default;
};

class Range;
class Worksheet;
class Workbook;

class Font {
 public:
  double Size() const;
  void SetSize(double points);
  AnsiString Name() const;
  void SetName(const AnsiString& name);
  int ColorIndex() const;
  void SetColorIndex(int index);  // 1..56, -4105 automatic
  bool Bold() const;
  void SetBold(bool on);
  bool Italic() const;
  void SetItalic(bool on);

 private:
  friend class Range;
  friend class Characters;
  explicit Font(const Range& r);
  std::shared_ptr<SheetData> sheet_;
  int r1_, c1_, r2_, c2_;
};

class Characters {
 public:
  class Font Font() const;  // the whole text: the cell's font

 private:
  friend class Range;
  explicit Characters(const Range& r);
  std::shared_ptr<SheetData> sheet_;
  int r1_, c1_, r2_, c2_;
};

class Interior {
 public:
  int ColorIndex() const;
  void SetColorIndex(int index);  // 1..56; -4142 none; -4105 automatic
  int Pattern() const;
  void SetPattern(int pattern);   // 1 solid, -4142 none, -4124/-4125/-4126/17/18 grays

 private:
  friend class Range;
  explicit Interior(const Range& r);
  std::shared_ptr<SheetData> sheet_;
  int r1_, c1_, r2_, c2_;
};

// One edge of a range: 7 left, 8 top, 9 bottom, 10 right, 11 inside vertical,
// 12 inside horizontal, 5 diagonal down, 6 diagonal up.
class Border {
 public:
  void SetLineStyle(int style);  // 1 continuous, -4115 dash, -4118 dot, -4119 double, 4, 5, 13, -4142 none
  int LineStyle() const;
  void SetWeight(int weight);    // 1 hairline, 2 thin, -4138 medium, 4 thick
  int Weight() const;
  void SetColorIndex(int index); // 1..56, -4105 automatic
  int ColorIndex() const;

 private:
  friend class Range;
  Border(const Range& r, int index);
  std::shared_ptr<SheetData> sheet_;
  int r1_, c1_, r2_, c2_;
  int index_;
};

class Range {
 public:
  // Value: typed input (numbers, dates and times, TRUE/FALSE, percentages) unless the
  // cell's format is "@"; a CellValue is stored as it is (a Date gets a date format).
  CellValue Value() const;  // top-left cell; formulas give their computed value
  void SetValue(const AnsiString& typed);
  void SetValue(const char* typed) { SetValue(AnsiString(typed)); }
  void SetValue(const CellValue& v);
  void SetValue(double number);
  // Typed input of a UTF-8 text: as SetValue(CP932) when CP932 holds it, else stored as
  // text unchanged.
  void SetValueUtf8(std::string_view utf8);
  void SetFormula(const AnsiString& formula);
  AnsiString Formula() const;  // "=SUM(A1:B1)" or the value's text
  AnsiString Text() const;     // top-left cell as displayed

  Range EntireRow() const;
  Range Columns() const;  // the same cells, for AutoFit and ColumnWidth
  Range Cells(int row, int col) const;  // relative to the top-left cell
  void Copy(const Range& destination) const;
  void Delete();
  void Select() const;

  AnsiString NumberFormat() const;
  void SetNumberFormat(const AnsiString& format);
  AnsiString NumberFormatLocal() const;
  void SetNumberFormatLocal(const AnsiString& format);
  // The format as files hold it (UTF-8, English form, "\" escaping): exact also for the
  // characters CP932 cannot hold ("€"), which NumberFormat gives as "?".
  std::string NumberFormatUtf8() const;
  void SetNumberFormatUtf8(const std::string& fileCode);
  int HorizontalAlignment() const;
  void SetHorizontalAlignment(int align);  // 1 general, -4131, -4108, -4152, 5, -4130, 7, -4117
  int VerticalAlignment() const;
  void SetVerticalAlignment(int align);    // -4160 top, -4108 centre, -4107 bottom, -4130, -4117
  bool WrapText() const;
  void SetWrapText(bool on);
  bool ShrinkToFit() const;
  void SetShrinkToFit(bool on);
  double ColumnWidth() const;
  void SetColumnWidth(double width);  // characters, 0 to 255
  void AutoFit() const;
  // One of the table looks (1 classic 1 ... 20 local format 4, -4142 none, 31/42 pivot
  // looks) over the range, the first row taken as the heading; any other value throws.
  void AutoFormat(int format) const;

  class Font Font() const;
  class Characters Characters() const;
  class Interior Interior() const;
  class Border Borders(int index) const;

  int Row() const { return r1_; }
  int Column() const { return c1_; }
  int RowCount() const { return r2_ - r1_ + 1; }
  int ColumnCount() const { return c2_ - c1_ + 1; }
  AnsiString Address() const;  // "$A$1:$C$5"
  Worksheet Parent() const;

 private:
  friend class Worksheet;
  friend class Font;
  friend class Characters;
  friend class Interior;
  friend class Border;
  friend class Application;
  friend class HPageBreaks;
  friend struct PivotData;
  Range(std::shared_ptr<SheetData> s, int r1, int c1, int r2, int c2);
  SheetData& Live() const;
  AnsiString Where() const;
  std::shared_ptr<SheetData> sheet_;
  int r1_, c1_, r2_, c2_;
};

class PageSetup {
 public:
  AnsiString PrintArea() const;  // "$A$1:$AP$153"; empty when none
  void SetPrintArea(const AnsiString& area);

 private:
  friend class Worksheet;
  explicit PageSetup(std::shared_ptr<SheetData> s) : sheet_(std::move(s)) {}
  std::shared_ptr<SheetData> sheet_;
};

class HPageBreaks {
 public:
  int Count() const;
  void Add(const Range& before);  // a break above the range's first row

 private:
  friend class Worksheet;
  explicit HPageBreaks(std::shared_ptr<SheetData> s) : sheet_(std::move(s)) {}
  std::shared_ptr<SheetData> sheet_;
};

// A field of a pivot table, named by its source column's heading.
class PivotField {
 public:
  AnsiString Name() const;
  int Orientation() const;               // 0 hidden, 1 row, 2 column, 3 page, 4 data
  void SetOrientation(int orientation);  // 4 adds a data field with the default function

 private:
  friend class PivotTable;
  PivotField(std::shared_ptr<PivotData> p, int index) : pivot_(std::move(p)), index_(index) {}
  std::shared_ptr<PivotData> pivot_;
  int index_ = 0;
};

class PivotTable {
 public:
  AnsiString Name() const;
  // Throws when the table has no field of that name.
  PivotField PivotFields(const AnsiString& name) const;
  // function: -4157 sum, -4106 average, -4112 count, -4136 max, -4139 min, -4149 product,
  // -4113 count of numbers, -4155/-4156 standard deviation, -4164/-4165 variance;
  // throws for any other (0 included).
  void AddDataField(const PivotField& field, const std::optional<AnsiString>& caption, int function);
  void Format(int format);  // report formats 0..9, table formats 10..19, 20 classic, 21 none
  // The table's cells without its page fields.
  class Range TableRange1() const;

 private:
  friend class Worksheet;
  friend class PivotField;
  explicit PivotTable(std::shared_ptr<PivotData> p) : pivot_(std::move(p)) {}
  std::shared_ptr<PivotData> pivot_;
};

class Worksheet {
 public:
  Worksheet() = default;  // unassigned
  bool Assigned() const { return sheet_ != nullptr; }
  void Activate() const;
  AnsiString Name() const;
  void SetName(const AnsiString& name);
  void Copy(const Worksheet& after) const;
  void Delete();
  class Range Cells(int row, int col) const;
  class Range Range(const AnsiString& address) const;
  class Range Range(const class Range& cell1, const class Range& cell2) const;
  class Range Columns(const AnsiString& letters) const;
  class PageSetup PageSetup() const;
  class HPageBreaks HPageBreaks() const;
  // sourceType 1: a database range whose first row holds the field names. The table is
  // placed at destination's top-left cell on the destination's sheet.
  class PivotTable PivotTableWizard(int sourceType, const class Range& source, const class Range& destination,
                                    const AnsiString& tableName, bool rowGrand, bool columnGrand, bool saveData,
                                    std::optional<bool> autoFormat, std::optional<bool> autoPage,
                                    std::optional<bool> reserved, std::optional<bool> backgroundQuery,
                                    std::optional<bool> optimizeCache, int pageFieldOrder);
  class PivotTable PivotTables(const AnsiString& name) const;  // throws when there is none
  Workbook Parent() const;
  bool operator==(const Worksheet& o) const { return sheet_ == o.sheet_; }

 private:
  friend class Range;
  friend class Worksheets;
  friend class Workbook;
  friend class Application;
  friend class Window;
  friend struct PivotData;
  friend SheetData& Data(const Worksheet&);
  explicit Worksheet(std::shared_ptr<SheetData> s) : sheet_(std::move(s)) {}
  SheetData& Live() const;
  std::shared_ptr<SheetData> sheet_;
};

class Worksheets {
 public:
  int Count() const;
  Worksheet Item(int index) const;
  Worksheet operator()(int index) const { return Item(index); }
  Worksheet Add(const Worksheet& after);

 private:
  friend class Workbook;
  explicit Worksheets(std::shared_ptr<WorkbookData> b) : book_(std::move(b)) {}
  std::shared_ptr<WorkbookData> book_;
};

class Workbook {
 public:
  Workbook() = default;
  bool Assigned() const { return book_ != nullptr; }
  AnsiString Name() const;
  class Worksheets WorkSheets() const;
  void Activate() const;
  // Replaces the file at path only once the new one is complete. Empty passwords set none.
  void SaveAs(const AnsiString& path, const std::u16string& openPassword = {},
              const std::u16string& writeReservationPassword = {});
  void Close(bool saveChanges = false);
  // What opening the workbook dropped because the model cannot carry it (drawings,
  // charts, macros, ...), for the caller to show; empty for new workbooks.
  std::vector<AnsiString> Warnings() const;
  bool operator==(const Workbook& o) const { return book_ == o.book_; }

 private:
  friend class Workbooks;
  friend class Worksheet;
  friend class Application;
  friend WorkbookData& Data(const Workbook&);
  explicit Workbook(std::shared_ptr<WorkbookData> b) : book_(std::move(b)) {}
  WorkbookData& Live() const;
  std::shared_ptr<WorkbookData> book_;
};

class Workbooks {
 public:
  int Count() const;
  Workbook Add(int templ = -4167);
  // Opens an .xlsx workbook (made active). The file itself is never changed by reading;
  // with readOnly it is never written either.
  Workbook Open(const AnsiString& path, bool readOnly = false, const std::u16string& readPassword = {});
  Workbook Item(int index) const;
  Workbook Item(const AnsiString& name) const;  // by Name, case-insensitive
  Workbook operator()(const AnsiString& name) const { return Item(name); }

 private:
  friend class Application;
  explicit Workbooks(std::shared_ptr<ApplicationData> a) : app_(std::move(a)) {}
  std::shared_ptr<ApplicationData> app_;
};

class Window {
 public:
  bool FreezePanes() const;
  void SetFreezePanes(bool on);

 private:
  friend class Application;
  explicit Window(std::shared_ptr<ApplicationData> a) : app_(std::move(a)) {}
  std::shared_ptr<ApplicationData> app_;
};

class Application {
 public:
  static Application Create();
  Application() = default;  // unassigned
  bool Assigned() const { return app_ != nullptr; }
  bool DisplayAlerts() const;
  void SetDisplayAlerts(bool on);  // kept; nothing ever prompts
  bool Visible() const;
  void SetVisible(bool on);
  class Workbooks Workbooks() const;
  Workbook ActiveWorkbook() const;
  Worksheet ActiveSheet() const;
  Worksheets WorkSheets() const;
  Window ActiveWindow() const;
  double Sum(const Range& r) const;
  double Average(const Range& r) const;  // throws when the range holds no number
  void Quit();  // closes every workbook unsaved

 private:
  friend class Window;
  explicit Application(std::shared_ptr<ApplicationData> a) : app_(std::move(a)) {}
  ApplicationData& Live() const;
  std::shared_ptr<ApplicationData> app_;
};

// Column letters: 1 "A" ... 26 "Z", 27 "AA" ... 256 "IV"; empty outside 1..256.
AnsiString ColumnLetters(int col);

}  // namespace qm::spreadsheet
