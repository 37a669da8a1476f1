#include "platform/db/Identifiers.h"

namespace qm::db {

AnsiString QuoteIdentifier(const AnsiString& name, const AnsiString& quote) {
  if (quote.empty() || quote == " ") return name;
  AnsiString out = quote;
  for (size_t i = 0; i < name.size(); ++i) {
    if (qm::rtl::IsLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
      out.append(name, i, 2);
      ++i;
      continue;
    }
    if (name.compare(i, quote.size(), quote) == 0) out += quote;
    out.push_back(name[i]);
  }
  return out + quote;
}

TableName SplitQualifiedName(const AnsiString& name) {
  // "." is below every trail byte, so the first one is found by a byte scan.
  const size_t dot = name.find('.');
  if (dot == AnsiString::npos) return {AnsiString(), name};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

AnsiString QuoteQualifiedName(const TableName& name, const AnsiString& quote) {
  return (name.schema.empty() ? AnsiString() : QuoteIdentifier(name.schema, quote) + ".") +
         QuoteIdentifier(name.table, quote);
}

}  // namespace qm::db
