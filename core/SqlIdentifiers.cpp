#include "core/SqlIdentifiers.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

namespace qm::core {

TableName SplitTableName(DbKind databaseKind, const AnsiString& name) {
  if (databaseKind != DbKind::kPostgres) return {AnsiString(), name};
  return qm::db::SplitQualifiedName(name);
}

AnsiString IdentifierQuote(DbKind databaseKind) { return databaseKind == DbKind::kMySql ? "`" : "\""; }

AnsiString QuoteTableName(DbKind databaseKind, const AnsiString& name) {
  return qm::db::QuoteQualifiedName(SplitTableName(databaseKind, name), IdentifierQuote(databaseKind));
}

AnsiString ColumnItem(DbKind databaseKind, const AnsiString& name) {
  if (name == "*") return name;
  return QuoteIdentifier(name, IdentifierQuote(databaseKind));
}

AnsiString TableItem(DbKind databaseKind, const AnsiString& item, const std::vector<AnsiString>* columns) {
  if (!columns) return ColumnItem(databaseKind, item);
  if (std::find(columns->begin(), columns->end(), item) == columns->end()) return item;
  return QuoteIdentifier(item, IdentifierQuote(databaseKind));
}

namespace {

// One identifier between quote characters q starting at text[at]: its name, and at
// moved past the closing quote. False when it is not closed.
bool ReadQuoted(const AnsiString& text, size_t& at, char q, AnsiString& name) {
  if (at >= text.size() || text[at] != q) return false;
  name.clear();
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (qm::rtl::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
      name.append(text, i++, 2);
      continue;
    }
    if (text[i] != q) {
      name.push_back(text[i]);
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == q) {
      name.push_back(q);
      ++i;
      continue;
    }
    at = i + 1;
    return true;
  }
  return false;
}

// "a" or "a"."b": the quoted form of a stored table name.
bool ReadQuotedTableName(const AnsiString& text, TableName& out) {
  size_t at = 0;
  AnsiString first, second;
  if (!ReadQuoted(text, at, '"', first)) return false;
  if (at == text.size()) {
    out = {AnsiString(), first};
    return true;
  }
  if (text[at] != '.') return false;
  ++at;
  if (!ReadQuoted(text, at, '"', second) || at != text.size()) return false;
  out = {first, second};
  return true;
}

}  // namespace

AnsiString UnquoteIdentifier(const AnsiString& text) {
  if (text.size() < 2 || (text[0] != '"' && text[0] != '`')) return text;
  size_t at = 0;
  AnsiString name;
  if (!ReadQuoted(text, at, text[0], name) || at != text.size()) return text;
  return name;
}

AnsiString SelectAlias(DbKind databaseKind, const AnsiString& alias) {
  // Written quoted: as it is.
  if (UnquoteIdentifier(alias) != alias) return alias;
  bool plain = !alias.empty() && !(alias[0] >= '0' && alias[0] <= '9');
  for (const char c : alias)
    if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) plain = false;
  // A plain name after AS reads as the user's did (folded by the server as it folded it);
  // MySQL's and SQLite's names of columns are the same in any case.
  if (plain && (databaseKind == DbKind::kPostgres || databaseKind == DbKind::kOracle)) return alias;
  return QuoteIdentifier(alias, IdentifierQuote(databaseKind));
}

AnsiString StoredTableName(DbKind databaseKind, const TableName& name) {
  const AnsiString plain = name.schema.empty() ? name.table : name.schema + "." + name.table;
  if (plain.empty()) return plain;
  // The setting's value loses blanks at its ends when it is read.
  const TableName back = ReadStoredTableName(databaseKind, plain);
  if (Trim(plain) == plain && back.schema == name.schema && back.table == name.table) return plain;
  return qm::db::QuoteQualifiedName(name, "\"");
}

TableName ReadStoredTableName(DbKind databaseKind, const AnsiString& text) {
  TableName quoted;
  if (ReadQuotedTableName(text, quoted)) return quoted;
  return SplitTableName(databaseKind, text);
}

}  // namespace qm::core
