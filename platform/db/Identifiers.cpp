#include "platform/db/Identifiers.h"

#include "platform/db/DBErrors.h"

namespace qm::db {

namespace {

// The last character is a lead byte alone, which would take whatever follows the name in
// a statement (its closing quote) for its second byte.
bool EndsInHalfACharacter(const AnsiString& name) {
  size_t i = 0, last = 0;
  while (i < name.size()) {
    last = i;
    i += qm::rtl::IsLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size() ? 2 : 1;
  }
  return !name.empty() && last + 1 == name.size() && qm::rtl::IsLeadByte(static_cast<unsigned char>(name[last]));
}

}  // namespace

AnsiString QuoteIdentifier(const AnsiString& name, const AnsiString& quote) {
  if (EndsInHalfACharacter(name))
    throw EDatabaseError("Not a name: it ends in the first byte of a double-byte character: " + name);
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
