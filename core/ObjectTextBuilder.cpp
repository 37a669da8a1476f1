/*
 * Writes the source text and the description of a database object into editor panes, line by line
 * from catalog query results. ShowObjectTexts runs the queries that fit the driver and the kind
 * and calls Build right after each one, because the next query replaces the rows; Build picks the
 * method by the block name. The panes are the state the blocks share: nothing here clears them,
 * and a block continues from what the last line holds. A table's constraint blocks therefore come
 * after its column block, whose closing line they open and write again.
 */
#include "core/ObjectTextBuilder.h"

#include <algorithm>
#include <vector>

#include "core/StatementAnalyzer.h"
#include "editor/VekEditSub.h"
#include "editor/VekStrings.h"
#include "platform/rtl/SysUtils.h"

namespace qm::core {

// Two NUL characters in place of CR LF mark where a text ends. The count form is needed because a
// literal of NULs would be read as an empty C string.
const AnsiString kEndLine(2, '\0');
const AnsiString kClosingLine = ")" + AnsiString(2, '\0');

// SourceTable reads these four columns by position. For a NUMBER, precision 10 with scale 2 gives
// NUMBER(10,2), scale 0 gives NUMBER(10), and no precision falls back to the data length: Oracle
// treats '' as NULL and DECODE lets NULL match NULL, which is how a missing precision is found.
// DATE gets no length; other types get DATA_LENGTH in parentheses.
const char* const kTableColumnSelect =
    "COLUMN_NAME,DATA_TYPE||DECODE(DATA_TYPE,'DATE',NULL,'NUMBER',(DECODE(DATA_PRECISION,'','('||DATA_LENGTH||')',"
    "NULL,'('||DATA_LENGTH||')',(DECODE(DATA_SCALE,'','('||DATA_PRECISION||')',NULL,'('||DATA_PRECISION||')',"
    "0,'('||DATA_PRECISION||')','('||DATA_PRECISION||','||DATA_SCALE||')')))),'('||DATA_LENGTH||')') DATA_TYPE,"
    "DATA_DEFAULT,DECODE(NULLABLE,'N',' NOT NULL','') NULLABLE ";

namespace {

const char* const kCrLf = "\r\n";

AnsiString Stripped(const TVekStrings& pane, int i) { return TrimLineTerminator(pane.Get(i)); }
int LastIndex(const TVekStrings& pane) { return pane.Count() - 1; }
bool EndsWithEndLine(const TVekStrings& pane) { return pane.Count() > 0 && pane.Get(LastIndex(pane)) == kEndLine; }
bool EndsWithClosingLine(const TVekStrings& pane) {
  return pane.Count() > 0 && pane.Get(LastIndex(pane)) == kClosingLine;
}

// Appends a line. A pane that ends in the end line gets the line in its place; a last
// line that ends the text otherwise (the closing line) first gets CR LF, so the end of
// the text stays on the last line only.
void AddLine(TVekStrings& pane, const AnsiString& line) {
  if (pane.Count() == 0) {
    pane.Add(line);
    return;
  }
  const int last = LastIndex(pane);
  const AnsiString& stored = pane.Get(last);
  if (stored == kEndLine) {
    pane.Put(last, line);
    return;
  }
  if (stored.size() >= 2 && stored.compare(stored.size() - 2, 2, kEndLine) == 0)
    pane.Put(last, stored.substr(0, stored.size() - 2) + kCrLf);
  pane.Add(line);
}

void AddText(TVekStrings& pane, const AnsiString& text) { AddLine(pane, text + kCrLf); }

// Ends the text: adds the end line unless the last line already ends it.
void AddEndLine(TVekStrings& pane) {
  if (pane.Count() > 0) {
    const AnsiString& stored = pane.Get(LastIndex(pane));
    if (stored.size() >= 2 && stored.compare(stored.size() - 2, 2, kEndLine) == 0) return;
  }
  pane.Add(kEndLine);
}

// The last line without its last character (the comma after the last item).
void DropLastComma(TVekStrings& pane) {
  // Needs at least one line in the pane. The line is rewritten with CR LF, whatever terminator it
  // had, and stays untouched when no comma ends it.
  const int last = LastIndex(pane);
  const AnsiString text = Stripped(pane, last);
  if (!text.empty() && text.back() == ',') pane.Put(last, text.substr(0, text.size() - 1) + kCrLf);
}

// A constraint clause between the last column line and ")".
void InsertClause(TVekStrings& pane, const AnsiString& clause) {
  // Without a column list before it the clause starts the text, so no other line gets a comma.
  if (pane.Count() == 0 || EndsWithEndLine(pane)) {
    AddText(pane, clause);
    return;
  }
  const int last = LastIndex(pane);
  // The first clause of a block takes the place of the closing line, and the line above gets the
  // comma it now needs: "NO NUMBER(10)" and ")" become "NO NUMBER(10)," and the clause. The
  // parenthesis is missing until CloseClauses adds it back; further clauses are added behind this
  // one.
  if (EndsWithClosingLine(pane)) {
    if (last > 0) pane.Put(last - 1, Stripped(pane, last - 1) + "," + kCrLf);
    pane.Put(last, clause + kCrLf);
    return;
  }
  pane.Put(last, Stripped(pane, last) + "," + kCrLf);
  pane.Add(clause + kCrLf);
}

// After a constraint block: the closing line again when a clause was inserted.
void CloseClauses(TVekStrings& pane) {
  // Each constraint block ends with this call. A block without rows finds the closing line still
  // in place and adds nothing, so several blocks in a row leave one parenthesis.
  if (pane.Count() == 0 || EndsWithClosingLine(pane) || EndsWithEndLine(pane)) return;
  pane.Add(kClosingLine);
}

// The pieces of a text between line feeds (a CR before a line feed stays in its piece).
std::vector<AnsiString> SplitAtLineFeeds(const AnsiString& text) {
  // "a\nb\n" gives "a", "b" and an empty piece, and an empty text gives one empty piece. The
  // result has at least one element, so callers may use back() unchecked.
  std::vector<AnsiString> pieces;
  size_t start = 0;
  for (;;) {
    const size_t lf = text.find('\n', start);
    if (lf == AnsiString::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
}

// A stored source line without the line feed that ends it.
AnsiString WithoutLineFeed(const AnsiString& text) {
  if (!text.empty() && text.back() == '\n') return text.substr(0, text.size() - 1);
  return text;
}

// Oracle returns a TIMESTAMP column's type with its length appended, TIMESTAMP(6)(11):
// the trailing "(n)" goes, the rest ("WITH TIME ZONE" included) stays.
AnsiString OracleTypeText(const AnsiString& type) {
  // Relies on the length that kTableColumnSelect appends. In TIMESTAMP(6)(11) the last parenthesis
  // opens before 11, so TIMESTAMP(6) is left; TIMESTAMP(6) WITH TIME ZONE(13) loses only the (13).
  // Types without the word TIMESTAMP pass unchanged.
  if (Pos("TIMESTAMP", UpperCase(type)) == 0 || type.empty() || type.back() != ')') return type;
  const size_t open = type.rfind('(');
  if (open == AnsiString::npos || open == 0) return type;
  for (size_t i = open + 1; i + 1 < type.size(); ++i)
    if (type[i] < '0' || type[i] > '9') return type;
  return type.substr(0, open);
}

// Finds the words as parts of the text, so CHAR also matches VARCHAR and TEXT matches LONGTEXT.
// The text has to be in upper case already, as the words are.
bool ContainsAny(const AnsiString& upper, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (Pos(w, upper) > 0) return true;
  return false;
}

AnsiString Label(const char* label, const AnsiString& value) {
  AnsiString text = label;
  if (text.size() < 19) text.append(19 - text.size(), ' ');
  return text + ": " + value;
}

}  // namespace

AnsiString FilledName(const AnsiString& name) { return name + Spaces(39 - static_cast<int>(name.size())); }

AnsiString ObjectTextBuilder::Field(int i) { return Rows().Fields[i].AsString(); }

void ObjectTextBuilder::Build(const AnsiString& block, const AnsiString& name) {
  // An open result is rewound here, which lets the methods below loop to Eof without a First of
  // their own.
  if (t_.definitionQuery && Rows().Active()) Rows().First();
  if (t_.errView) t_.errView->SetErrPoint("0");

  // A null target switches its blocks off, so one builder can fill just the panes that exist. A
  // block name that matches no branch writes nothing.
  const bool toSource = t_.source != nullptr;
  const bool toDefinition = t_.definition != nullptr;
  if (block == "SourceTab_Table") {
    if (toSource) SourceTable(name);
  } else if (block == "SourceTab_MySqlTable") {
    if (toSource) SourceMySqlTable(name);
  } else if (block == "SourceTab_PostgreIndex") {
    if (toSource) SourcePostgreIndex();
  } else if (block == "SourceTab_View") {
    if (toSource) SourceView(name);
  } else if (block == "SourceTab_View_Origin") {
    if (toSource) SourceViewOrigin();
  } else if (block == "SourceTab_Synonym") {
    if (toSource) SourceSynonym();
  } else if (block == "SourceTab_Procedure" || block == "SourceTab_Function" || block == "SourceTab_Package" ||
             block == "SourceTab_Package_Body" || block == "SourceTab_Type") {
    if (toSource) SourceStoredLines(*t_.source);
  } else if (block == "SourceTab_Trigger") {
    if (toSource) SourceTrigger();
  } else if (block == "SourceTab_Index") {
    if (toSource) SourceIndex();
  } else if (block == "SourceTab_Table_Primary") {
    if (toSource) SourcePrimaryKey();
  } else if (block == "SourceTab_Table_Foreign") {
    if (toSource) SourceForeignKeys();
  } else if (block == "SourceTab_Table_Check") {
    if (toSource) SourceChecks();
  } else if (block == "SourceTab_Table_Unique") {
    if (toSource) SourceUniques();
  } else if (block == "SourceErr_Procedure" || block == "SourceErr_Function" || block == "SourceErr_Package" ||
             block == "SourceErr_Package_Body") {
    if (t_.errView) SourceErrors(name);
  } else if (block == "DefinitionTab_Table" || block == "DefinitionTab_View" || block == "DefinitionTab_Procedure" ||
             block == "DefinitionTab_Function" || block == "DefinitionTab_Package" ||
             block == "DefinitionTab_Package_Body" || block == "DefinitionTab_Synonym" ||
             block == "DefinitionTab_Trigger" || block == "DefinitionTab_Index" || block == "DefinitionTab_DB_Link" ||
             block == "DefinitionTab_Type") {
    if (toDefinition) DefinitionObject(name);
  } else if (block == "DefinitionTabAddInfo_Synonym" || block == "DefinitionTabAddInfo_Trigger" ||
             block == "DefinitionTabAddInfo_Index" || block == "DefinitionTabAddInfo_DB_Link") {
    if (toDefinition) DefinitionDetails(block);
  } else if (block == "DefinitionTab_Mysql_Table") {
    if (toDefinition) DefinitionMySqlTable(name);
  }
}

void ObjectTextBuilder::SourceTable(const AnsiString& name) {
  TVekStrings& pane = *t_.source;
  bool first = true;
  for (; !Rows().Eof(); Rows().Next()) {
    const AnsiString column = Field(0);
    const AnsiString type = OracleTypeText(Field(1));
    // A default entered on a line of its own comes back with its line break.
    const AnsiString value = TrimRight(Field(2));
    const AnsiString def = value.empty() ? AnsiString() : " DEFAULT " + value;
    if (first) {
      AddText(pane, "CREATE TABLE " + name + "(");
      first = false;
    }
    // Each column line gets a comma and the last one is taken away after the loop, since the last
    // row is known only at Eof. Field(3) is empty or brings its own leading blank, as in " NOT
    // NULL".
    AddText(pane, FilledName(column) + type + def + Field(3) + ",");
  }
  if (first) return;
  DropLastComma(pane);
  pane.Add(kClosingLine);
}

void ObjectTextBuilder::SourceMySqlTable(const AnsiString& name) {
  TVekStrings& pane = *t_.source;
  struct Column {
    AnsiString name, type, nullable, extra, value;
    bool hasDefault;
  };
  std::vector<Column> columns;
  // SHOW FIELDS gives Field, Type, Null, Key, Default, Extra, which is why Extra is taken from 5
  // and Default from 4. IsNull is stored apart so that the text of the value need not tell a
  // missing default from an empty one.
  for (; !Rows().Eof(); Rows().Next())
    columns.push_back({Field(0), Field(1), Field(2), Field(5), Field(4), !Rows().Fields[4].IsNull()});
  if (columns.empty()) return;
  // Read after the fields: the same query answers them.
  const MySqlTableExtras extras = t_.mysqlTableExtras ? t_.mysqlTableExtras() : MySqlTableExtras();
  AddText(pane, "CREATE TABLE " + MySqlIdentifier(name) + "(");
  for (const Column& c : columns) {
    const AnsiString notNull = (c.nullable.empty() || UpperCase(c.nullable) == "NO") ? " NOT NULL" : "";
    const AnsiString upperType = UpperCase(c.type);
    const AnsiString upperExtra = UpperCase(c.extra);
    AnsiString def;
    AnsiString extra = c.extra;
    const AnsiString* generated = nullptr;
    for (const auto& g : extras.generated)
      if (g.first == c.name) generated = &g.second;
    if (generated) {
      // A generated column: its expression and kind, no default.
      const bool stored = Pos("STORED", upperExtra) > 0 || Pos("PERSISTENT", upperExtra) > 0;
      extra = " GENERATED ALWAYS AS (" + *generated + ")" + (stored ? " STORED" : " VIRTUAL");
    } else if (Pos("AUTO_INCREMENT", upperExtra) > 0) {
      extra = " " + upperExtra;
    } else {
      if (!extra.empty()) extra = " " + extra;
      if (c.hasDefault) {
        const AnsiString upperValue = UpperCase(Trim(c.value));
        // The type decides how a default is written: abc on a VARCHAR column goes through
        // MySqlStringLiteral, 0 on an INT column is written as it stands. The clock words count as
        // an expression only at the start of the value and only for types with DATE, TIME or YEAR;
        // on a VARCHAR column the same word becomes a literal.
        if (ContainsAny(upperType, {"DATE", "TIME", "YEAR", "TEXT", "CHAR", "ENUM", "SET", "BINARY", "BLOB", "JSON"})) {
          // Temporal columns may default to the clock, which is no literal; every
          // other default of these types is a string literal.
          const bool expression = upperValue == "NULL" || ((Pos("CURRENT_TIMESTAMP", upperValue) == 1 ||
                                                            Pos("NOW(", upperValue) == 1) &&
                                                           ContainsAny(upperType, {"DATE", "TIME", "YEAR"}));
          def = " DEFAULT " + (expression ? c.value : MySqlStringLiteral(c.value));
        } else {
          def = " DEFAULT " + c.value;
        }
      }
    }
    AddText(pane, TrimRight(FilledName(MySqlIdentifier(c.name)) + c.type + notNull + def + extra) + ",");
  }
  TStringList clauses;
  // The callback has to settle the comma of the last column itself: it stays when clauses follow
  // and goes when there are none, as BuildMySqlIndexClauses does with its source. Without a
  // callback there are no index clauses, so the comma is removed here.
  if (t_.mysqlIndexClauses) t_.mysqlIndexClauses(clauses);
  else DropLastComma(pane);
  if (!extras.checks.empty()) {
    // The checks follow the last column or index clause.
    if (clauses.Count() > 0)
      clauses[clauses.Count() - 1] += ",";
    else
      pane.Put(LastIndex(pane), Stripped(pane, LastIndex(pane)) + "," + kCrLf);
    for (size_t i = 0; i < extras.checks.size(); ++i)
      clauses.Add("CONSTRAINT " + MySqlIdentifier(extras.checks[i].first) + " CHECK (" + extras.checks[i].second + ")" +
                  (i + 1 < extras.checks.size() ? "," : ""));
  }
  for (const AnsiString& clause : clauses.Items()) AddText(pane, clause);
  pane.Add(kClosingLine);
}

void ObjectTextBuilder::SourcePostgreIndex() {
  TVekStrings& pane = *t_.source;
  for (; !Rows().Eof(); Rows().Next()) {
    const AnsiString line = Field(0) + kCrLf;
    if (pane.Count() == 0) pane.Add(line);
    else pane.Put(0, line);
  }
  AddEndLine(pane);
}

void ObjectTextBuilder::SourceView(const AnsiString& name) {
  TVekStrings& pane = *t_.source;
  bool first = true;
  for (; !Rows().Eof(); Rows().Next()) {
    if (first) {
      AddText(pane, "CREATE OR REPLACE VIEW " + name + "(");
      first = false;
    }
    // The type goes into a comment because the column list of a view takes no data types. The
    // comma stands behind the comment so that DropLastComma finds it at the end of the last line.
    AddText(pane, FilledName(Field(0)) + " /* " + Field(1) + " */ ,");
  }
  if (first) return;
  DropLastComma(pane);
  pane.Add(kClosingLine);
}

void ObjectTextBuilder::SourceViewOrigin() {
  TVekStrings& pane = *t_.source;
  if (EndsWithClosingLine(pane)) pane.Put(LastIndex(pane), AnsiString(")") + kCrLf);
  AddText(pane, "AS ");
  AddViewTextLines();
  if (!EndsWithClosingLine(pane)) AddEndLine(pane);
}

void ObjectTextBuilder::AddViewTextLines() {
  if (!t_.source || !t_.definitionQuery || !Rows().Active()) return;
  TVekStrings& pane = *t_.source;
  for (Rows().First(); !Rows().Eof(); Rows().Next()) {
    const std::vector<AnsiString> pieces = SplitAtLineFeeds(Field(0));
    // A piece before a line feed is a whole line and is kept even when empty; the last piece is
    // written only when it holds text. So "a\n\nb\n" gives a, an empty line and b, with no extra
    // line at the end.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) AddText(pane, pieces[i]);
    if (!pieces.back().empty()) AddText(pane, pieces.back());
  }
}

void ObjectTextBuilder::SourceSynonym() {
  TVekStrings& pane = *t_.source;
  for (; !Rows().Eof(); Rows().Next()) AddText(pane, Field(0));
  AddEndLine(pane);
}

void ObjectTextBuilder::SourceStoredLines(TVekStrings& pane) {
  for (; !Rows().Eof(); Rows().Next()) AddText(pane, WithoutLineFeed(Field(0)));
  AddEndLine(pane);
}

void ObjectTextBuilder::SourceTrigger() {
  TVekStrings& pane = *t_.source;
  if (!Rows().Eof()) {
    // The first line of the text stays empty.
    if (pane.Count() == 0) pane.Add(kCrLf);
    else if (pane.Count() == 1 && pane.Get(0) == kEndLine) pane.Put(0, kCrLf);
  }
  for (; !Rows().Eof(); Rows().Next())
    for (const AnsiString& piece : SplitAtLineFeeds(Field(0)))
      if (!piece.empty()) AddText(pane, piece);
  AddEndLine(pane);
}

void ObjectTextBuilder::SourceIndex() {
  TVekStrings& pane = *t_.source;
  for (; !Rows().Eof(); Rows().Next()) AddText(pane, FilledName(Field(0)) + Field(1));
  AddEndLine(pane);
}

void ObjectTextBuilder::SourcePrimaryKey() {
  TVekStrings& pane = *t_.source;
  AnsiString constraint, columns;
  // A table has one primary key, so the rows belong together and the name comes from the first:
  // (PK_A, ID) and (PK_A, NO) give CONSTRAINT PK_A PRIMARY KEY(ID,NO). The query's order by
  // position sets the column order.
  for (; !Rows().Eof(); Rows().Next()) {
    if (columns.empty()) constraint = Field(0);
    else columns += ",";
    columns += Field(1);
  }
  if (!constraint.empty() || !columns.empty())
    InsertClause(pane, "CONSTRAINT " + constraint + " PRIMARY KEY(" + columns + ")");
  CloseClauses(pane);
}

void ObjectTextBuilder::SourceForeignKeys() {
  TVekStrings& pane = *t_.source;
  bool open = false;
  AnsiString constraint, columns, table, refColumns, rule;
  // Captures the variables by reference and writes what was collected up to the call, so it must
  // run before a new constraint overwrites them, and once more after the loop for the last one.
  // Before the first row open is false and nothing is written.
  auto flush = [&] {
    if (open)
      InsertClause(pane, "CONSTRAINT " + constraint + " FOREIGN KEY(" + columns + ") REFERENCES " + table + "(" +
                             refColumns + ")" + rule);
  };
  for (; !Rows().Eof(); Rows().Next()) {
    const AnsiString name = Field(0);
    // Works because the query sorts by constraint name and then position. Both column lists grow
    // together: FK_A with (X, ID) and (Y, NO) gives FOREIGN KEY(X,Y) REFERENCES T(ID,NO).
    if (open && name == constraint) {
      columns += "," + Field(1);
      refColumns += "," + Field(3);
      continue;
    }
    flush();
    open = true;
    constraint = name;
    columns = Field(1);
    table = Field(2);
    refColumns = Field(3);
    rule = Field(4);
  }
  flush();
  CloseClauses(pane);
}

void ObjectTextBuilder::SourceChecks() {
  TVekStrings& pane = *t_.source;
  std::vector<AnsiString> written;
  for (; !Rows().Eof(); Rows().Next()) {
    const AnsiString name = Field(0);
    const AnsiString condition = Field(1);
    const AnsiString column = Field(2);
    const AnsiString upper = UpperCase(condition);
    const AnsiString quoted = "\"" + column + "\"";
    // Oracle keeps NOT NULL as a check constraint too, and SourceTable has already written it on
    // the column line. The column is looked for both bare and in double quotes, and a row skipped
    // here does not enter written.
    if (Pos(column + " IS NOT NULL", upper) > 0 || Pos(quoted + " IS NOT NULL", upper) > 0 ||
        Pos(column + " IS NULL", upper) > 0 || Pos(quoted + " IS NULL", upper) > 0)
      continue;
    // One clause per constraint, however many columns it names.
    if (std::find(written.begin(), written.end(), name) != written.end()) continue;
    written.push_back(name);
    InsertClause(pane, "CONSTRAINT " + name + " CHECK (" + condition + ")");
  }
  CloseClauses(pane);
}

void ObjectTextBuilder::SourceUniques() {
  TVekStrings& pane = *t_.source;
  AnsiString lastName;
  bool any = false;
  for (; !Rows().Eof(); Rows().Next()) {
    const AnsiString name = Field(0);
    const AnsiString column = Field(1);
    if (column.find('"') != AnsiString::npos) continue;
    // The clause is already the last line of the pane, so it is opened again: UNIQUE (A) loses its
    // parenthesis and becomes UNIQUE (A,B). The flag any keeps the empty lastName of the start
    // from matching a row.
    if (any && name == lastName) {
      const int last = LastIndex(pane);
      AnsiString text = Stripped(pane, last);
      if (!text.empty() && text.back() == ')') text.pop_back();
      pane.Put(last, text + "," + column + ")" + kCrLf);
      continue;
    }
    InsertClause(pane, "CONSTRAINT " + name + " UNIQUE (" + column + ")");
    lastName = name;
    any = true;
  }
  CloseClauses(pane);
}

void ObjectTextBuilder::DefinitionObject(const AnsiString& name) {
  TVekStrings& pane = *t_.definition;
  for (; !Rows().Eof(); Rows().Next()) {
    const AnsiString line0 = Label("Object Name", name) + kCrLf;
    if (pane.Count() == 0) pane.Add(line0);
    else pane.Put(0, line0);
    // The positions follow the select list of objectRow in ShowObjectTexts: created is 1, last
    // change 2, status 3.
    AddText(pane, Label("Valid", Field(3)));
    AddText(pane, Label("Create", Field(1)));
    AddText(pane, Label("Modified", Field(2)));
  }
  // A details block that follows writes its first line over this end line, so both parts read as
  // one text.
  AddEndLine(pane);
}

void ObjectTextBuilder::DefinitionDetails(const AnsiString& block) {
  TVekStrings& pane = *t_.definition;
  for (; !Rows().Eof(); Rows().Next()) {
    if (block == "DefinitionTabAddInfo_Synonym") {
      AddText(pane, Label("Table Owner", Field(0)));
      AddText(pane, Label("Table Name", Field(1)));
      AddText(pane, Label("DBLink", Field(2)));
    } else if (block == "DefinitionTabAddInfo_Trigger") {
      AddText(pane, Label("Trigger Type", Field(0)));
      AddText(pane, Label("Triggering_Event", Field(1)));
      AddText(pane, Label("Table Owner", Field(2)));
      AddText(pane, Label("Table Name", Field(3)));
    } else if (block == "DefinitionTabAddInfo_Index") {
      AddText(pane, Label("Index Type", Field(1)));
      AddText(pane, Label("Table Owner", Field(2)));
      AddText(pane, Label("Table Name", Field(3)));
      AddText(pane, Label("Table Type", Field(4)));
      AddText(pane, Label("Uniqueness", Field(5)));
      AddText(pane, Label("TableSpace Name", Field(6)));
    } else {
      // Build lets only four blocks in, so what is left here is the database link with its
      // USERNAME and HOST.
      AddText(pane, Label("User Name", Field(0)));
      AddText(pane, Label("Host", Field(1)));
    }
  }
  AddEndLine(pane);
}

void ObjectTextBuilder::DefinitionMySqlTable(const AnsiString& name) {
  TVekStrings& pane = *t_.definition;
  TQuery& q = Rows();
  // By name: servers of today put Engine, Rows and the times in other places than the
  // old layout (Name, Type, ..., Rows at 3, Create_time at 10, Update_time at 11).
  auto value = [&q](std::initializer_list<const char*> names, int oldIndex) -> AnsiString {
    for (const char* n : names)
      if (TField* f = q.FindField(n)) return f->AsString();
    // Reached when the result has none of the names. The count is checked first, so a result too
    // short for the old place gives an empty value.
    return oldIndex < q.FieldCount() ? q.Fields[oldIndex].AsString() : AnsiString();
  };
  for (; !q.Eof(); q.Next()) {
    const AnsiString line0 = Label("Object Name", name) + kCrLf;
    if (pane.Count() == 0) pane.Add(line0);
    else pane.Put(0, line0);
    AddText(pane, Label("Type", value({"Engine", "Type"}, 1)));
    AddText(pane, Label("Create", value({"Create_time"}, 10)));
    AddText(pane, Label("Modified", value({"Update_time"}, 11)));
    AddText(pane, Label("Rows", value({"Rows"}, 3)));
  }
  AddEndLine(pane);
}

void ObjectTextBuilder::SourceErrors(const AnsiString& name) {
  ErrSourceViewPort& view = *t_.errView;
  // errLineQuery has to be set together with errView, since Build tests only the view. A closed
  // error query counts as no errors.
  TQuery& errors = *t_.errLineQuery;
  const int n = errors.Active() ? errors.RecordCount() : 0;
  // Errors are written from row 1 on, so 3 errors need 4 rows; with none, 2 rows leave one empty
  // row below row 0.
  view.SetErrorRowCount(n == 0 ? 2 : n + 1);
  view.SetObjectName(name);
  view.SetErrPoint(IntToStr(n));
  if (errors.Active()) {
    int r = 1;
    for (errors.First(); !errors.Eof(); errors.Next(), ++r) {
      view.SetErrorCell(0, r, IntToStr(r));
      view.SetErrorCell(1, r, errors.Fields[0].AsString());
      view.SetErrorCell(2, r, errors.Fields[1].AsString());
      view.SetErrorCell(3, r, StringReplaceAll(errors.Fields[2].AsString(), "\n", ""));
    }
  }
  // The source lines come from the definition query, not from the error query, and Build has
  // already put it at its first row.
  if (t_.definitionQuery && Rows().Active()) SourceStoredLines(view.SourceLines());
}

void ShowObjectTexts(CatalogQueries& catalog, ObjectTextBuilder& builder, const AnsiString& driverName,
                     const AnsiString& database, const AnsiString& kind, const AnsiString& name) {
  const DbKind driver = DatabaseKind(driverName);
  // Queries and builds in one step, because the rows last only until the next request. rowKind
  // goes to the catalog, block to the builder.
  auto objectRow = [&](const AnsiString& rowKind, const AnsiString& block) {
    catalog.QueryObjectInfo(rowKind, database, "OBJECT_TYPE,CREATED,LAST_DDL_TIME,STATUS", name);
    builder.Build(block, name);
  };
  if (driver == DbKind::kOracle) {
    // The column block has to come first, since it writes the closing line that the four
    // constraint blocks open and restore.
    if (kind == "Table") {
      catalog.QueryObjectSource("Table", database, kTableColumnSelect, name, "COLUMN_ID");
      builder.Build("SourceTab_Table", name);
      catalog.QueryPrimaryKey("Table_Primary", database, "B.CONSTRAINT_NAME,B.COLUMN_NAME", name, "B.POSITION");
      builder.Build("SourceTab_Table_Primary", name);
      catalog.QueryForeignKeys("Table_Foreign", database,
                               "Y.CONSTRAINT_NAME,Y.COLUMN_NAME,Z.TABLE_NAME,Z.COLUMN_NAME REF_COLUMN_NAME,"
                               "DECODE(Y.DELETE_RULE,'CASCADE',' ON DELETE CASCADE ','')",
                               name, "Y.CONSTRAINT_NAME,Y.POSITION");
      builder.Build("SourceTab_Table_Foreign", name);
      catalog.QueryTableConstraints("Table_Check", database, "A.CONSTRAINT_NAME,A.SEARCH_CONDITION,B.COLUMN_NAME",
                                    name, "CONSTRAINT_NAME");
      builder.Build("SourceTab_Table_Check", name);
      catalog.QueryTableConstraints("Table_Unique", database, "A.CONSTRAINT_NAME,B.COLUMN_NAME", name,
                                    "CONSTRAINT_NAME");
      builder.Build("SourceTab_Table_Unique", name);
      objectRow("Table", "DefinitionTab_Table");
    } else if (kind == "View") {
      catalog.QueryObjectSource("View", database,
                                "COLUMN_NAME,DATA_TYPE||DECODE(DATA_TYPE,'DATE',NULL,'('||DATA_LENGTH||')'||"
                                "DECODE(NULLABLE,'N',' NOT NULL',''))",
                                name, "COLUMN_ID");
      builder.Build("SourceTab_View", name);
      catalog.QueryViewText("View_Origin", database, "TEXT", name);
      builder.Build("SourceTab_View_Origin", name);
      objectRow("View", "DefinitionTab_View");
    } else if (kind == "Procedure" || kind == "Function" || kind == "Package" || kind == "Package Body" ||
               kind == "Type") {
      // Block names take an underscore, as in Package_Body, while the source query is given the
      // kind with its blank.
      const AnsiString stem = kind == "Package Body" ? AnsiString("Package_Body") : kind;
      catalog.QueryObjectSource(kind, database, "TEXT,LINE", name, "LINE");
      builder.Build("SourceTab_" + stem, name);
      objectRow(stem, "DefinitionTab_" + stem);
    } else if (kind == "Synonym") {
      catalog.QueryObjectSource("Synonym", database,
                                "'CREATE SYNONYM '||SYNONYM_NAME||' FOR '||TABLE_OWNER||'.'||TABLE_NAME", name);
      builder.Build("SourceTab_Synonym", name);
      objectRow("Synonym", "DefinitionTab_Synonym");
      catalog.QueryObjectDetails("DefinitionTab_Synonym", database, "TABLE_OWNER,TABLE_NAME,DB_LINK", name);
      builder.Build("DefinitionTabAddInfo_Synonym", name);
    } else if (kind == "Trigger") {
      catalog.QueryObjectSource("Trigger", database, "TRIGGER_BODY", name);
      builder.Build("SourceTab_Trigger", name);
      objectRow("Trigger", "DefinitionTab_Trigger");
      catalog.QueryObjectDetails("DefinitionTab_Trigger", database,
                                 "TRIGGER_TYPE,TRIGGERING_EVENT,TABLE_OWNER,TABLE_NAME,STATUS", name);
      builder.Build("DefinitionTabAddInfo_Trigger", name);
    } else if (kind == "Index") {
      // For an index the name argument carries a whole condition, so the name inside it passes
      // through SqlQuoted before it stands between quotes.
      catalog.QueryObjectSource("Index", database, "STC.COLUMN_NAME,STC.DATA_TYPE||'('||STC.DATA_LENGTH||')',UIC.COLUMN_POSITION",
                                " UIC.INDEX_NAME  = '" + SqlQuoted(name) + "' AND UIC.COLUMN_NAME IN(UIC.COLUMN_NAME)",
                                "UIC.COLUMN_POSITION ");
      builder.Build("SourceTab_Index", name);
      objectRow("Index", "DefinitionTab_Index");
      // The second select puts ' ' where INDEX_TYPE stood, so the positions that DefinitionDetails
      // reads stay the same. If it fails too, the exception leaves ShowObjectTexts and no details
      // are written.
      try {
        catalog.QueryObjectDetails("DefinitionTab_Index", database,
                                   "INDEX_NAME,INDEX_TYPE,TABLE_OWNER,TABLE_NAME,TABLE_TYPE,UNIQUENESS,TABLESPACE_NAME",
                                   name);
      } catch (const std::exception&) {
        // Older catalogs have no INDEX_TYPE column.
        catalog.QueryObjectDetails("DefinitionTab_Index", database,
                                   "INDEX_NAME,' ',TABLE_OWNER,TABLE_NAME,TABLE_TYPE,UNIQUENESS,TABLESPACE_NAME", name);
      }
      builder.Build("DefinitionTabAddInfo_Index", name);
    } else if (kind == "DB Link") {
      objectRow("DB_Link", "DefinitionTab_DB_Link");
      catalog.QueryObjectDetails("DefinitionTab_DB_Link", database, "USERNAME,HOST", name);
      builder.Build("DefinitionTabAddInfo_DB_Link", name);
    }
    return;
  }
  if (driver == DbKind::kPostgres) {
    if (kind == "Index") {
      catalog.QueryObjectSource("IndexPostgre", database, "INDEXDEF", name);
      builder.Build("SourceTab_PostgreIndex", name);
    }
    return;
  }
  // For MySQL only tables are handled. Building the source may send more requests through the
  // builder's callbacks, so the table status is asked for afterwards.
  if (driver == DbKind::kMySql && kind == "Table") {
    catalog.QueryObjectSource("MySqlTable", database, "SHOW FIELDS FROM ", name);
    builder.Build("SourceTab_MySqlTable", name);
    catalog.QueryMySqlTableStatus("Mysql_Table", database, "SHOW TABLE STATUS LIKE ", name);
    builder.Build("DefinitionTab_Mysql_Table", name);
  }
}

}  // namespace qm::core
