// Pivot tables. Not available yet: the members refuse.
#include "platform/spreadsheet/Spreadsheet.h"

namespace qm::spreadsheet {

struct PivotData {
  AnsiString name;
};

AnsiString PivotField::Name() const { throw ESheetError("PivotFields: pivot tables are not available"); }
int PivotField::Orientation() const { throw ESheetError("Orientation: pivot tables are not available"); }
void PivotField::SetOrientation(int) { throw ESheetError("Orientation: pivot tables are not available"); }

AnsiString PivotTable::Name() const { return pivot_ ? pivot_->name : AnsiString(); }
PivotField PivotTable::PivotFields(const AnsiString&) const {
  throw ESheetError("PivotFields: pivot tables are not available");
}
void PivotTable::AddDataField(const PivotField&, const std::optional<AnsiString>&, int) {
  throw ESheetError("AddDataField: pivot tables are not available");
}
void PivotTable::Format(int) { throw ESheetError("Format: pivot tables are not available"); }

PivotTable Worksheet::PivotTableWizard(int, const class Range&, const class Range&, const AnsiString&, bool, bool,
                                       bool, std::optional<bool>, std::optional<bool>, std::optional<bool>,
                                       std::optional<bool>, std::optional<bool>, int) {
  throw ESheetError("PivotTableWizard: pivot tables are not available");
}
PivotTable Worksheet::PivotTables(const AnsiString&) const {
  throw ESheetError("PivotTables: pivot tables are not available");
}

}  // namespace qm::spreadsheet
