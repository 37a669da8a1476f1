#include "platform/db/DBTables.h"

namespace {

AnsiString Quote(const AnsiString& part, const AnsiString& q) {
  if (q.empty() || q == " ") return part;
  AnsiString out = q;
  for (size_t i = 0; i < part.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(part[i]);
    if (qm::rtl::IsLeadByte(c) && i + 1 < part.size()) {
      out.append(part, i, 2);
      ++i;
      continue;
    }
    if (part.compare(i, q.size(), q) == 0) out += q;  // doubled inside the quotes
    out.push_back(part[i]);
  }
  return out + q;
}

}  // namespace

void TTable::SetTableName(const AnsiString& name) {
  Close();
  tableName_ = name;
  schemaName_.clear();
  qualified_ = false;
}

void TTable::SetQualifiedName(const AnsiString& schema, const AnsiString& name) {
  Close();
  tableName_ = name;
  schemaName_ = schema;
  qualified_ = true;
}

AnsiString TTable::QuotedTableName(TDatabase& db) const {
  const AnsiString q = db.Run([](qm::db::DriverConnection& c) { return c.IdentifierQuote(); });
  if (qualified_) return (schemaName_.empty() ? AnsiString() : Quote(schemaName_, q) + ".") + Quote(tableName_, q);
  AnsiString out;
  size_t start = 0;
  // "schema.table" is quoted part by part; '.' is below every trail byte.
  for (size_t i = 0; i <= tableName_.size(); ++i) {
    if (i < tableName_.size() && qm::rtl::IsLeadByte(static_cast<unsigned char>(tableName_[i]))) {
      ++i;
      continue;
    }
    if (i == tableName_.size() || tableName_[i] == '.') {
      if (!out.empty()) out += ".";
      out += Quote(tableName_.substr(start, i - start), q);
      start = i + 1;
    }
  }
  return out;
}

std::unique_ptr<qm::db::DriverCursor> TTable::OpenCursor(TDatabase& db) {
  if (tableName_.empty()) throw EDatabaseError("No table name given");
  const AnsiString sql = "SELECT * FROM " + QuotedTableName(db);
  return db.Run([&](qm::db::DriverConnection& c) { return c.Execute(sql, {}); });
}

void TTable::BeforeClose() {}

void TTable::CheckBrowseMode() {
  if (state_ != TDataSetState::dsInsert) return;
  if (pendingModified_)
    Post();
  else
    Cancel();
}

void TTable::Append() {
  CheckActive();
  CheckBrowseMode();
  StartInsert();
}

void TTable::Cancel() {
  if (state_ == TDataSetState::dsInsert) EndInsert(false);
}

void TTable::Post() {
  CheckActive();
  if (state_ != TDataSetState::dsInsert) throw EDatabaseError("Dataset not in edit or insert mode");
  if (!pendingModified_) {
    EndInsert(false);
    return;
  }
  TDatabase& db = *Database();
  const AnsiString q = db.Run([](qm::db::DriverConnection& c) { return c.IdentifierQuote(); });
  AnsiString columns;
  AnsiString marks;
  std::vector<qm::db::BoundValue> values;
  for (int i = 0; i < Fields.Count(); ++i) {
    if (!pendingAssigned_[static_cast<size_t>(i)]) continue;
    if (!values.empty()) {
      columns += ", ";
      marks += ", ";
    }
    columns += Quote(Fields[i].FieldName(), q);
    marks += "?";
    values.push_back(pending_[static_cast<size_t>(i)]);
    values.back().binary = Fields[i].DataType() == TFieldType::ftBlob;
  }
  const AnsiString sql = "INSERT INTO " + QuotedTableName(db) + " (" + columns + ") VALUES (" + marks + ")";
  db.Run([&](qm::db::DriverConnection& c) { return c.Execute(sql, values); });
  EndInsert(true);
}

void TTable::Refresh() {
  CheckActive();
  CheckBrowseMode();
  const int recNo = RecNo();
  Close();
  Open();
  if (recNo > 1) SetRecNo(recNo);
}
