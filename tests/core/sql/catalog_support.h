#pragma once
// An Oracle alias over the recording driver, a catalog on one query, and the two panes
// as the caller leaves them cleared (one end line).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/CatalogQueries.h"
#include "core/ObjectTextBuilder.h"
#include "editor/VekStrings.h"
#include "platform/db/RecordingDriver.h"

namespace catalog_test {

using qm::db::RecordingDriver;

// Lines joined as the query sends them: each followed by CR LF.
inline AnsiString Sent(const std::vector<AnsiString>& lines) {
  AnsiString text;
  for (const AnsiString& l : lines) text += l + "\r\n";
  return text;
}

inline std::vector<AnsiString> StoredLines(const TVekStrings& pane) {
  std::vector<AnsiString> out;
  for (int i = 0; i < pane.Count(); ++i) out.push_back(pane.Get(i));
  return out;
}

inline const AnsiString kEnd(2, '\0');

class OracleCatalog : public ::testing::Test {
 protected:
  OracleCatalog() : fake_(std::make_shared<RecordingDriver>()), use_(fake_) {
    fake_->AddDataSource("QmOracle", "ORACLE");
    session_.SetSessionName("SessionDB");
    for (TQuery* q : {&definition_, &errors_}) {
      q->SetSessionName("SessionDB");
      q->ParamCheck = false;
    }
    ClearPanes();
  }
  void ClearPanes() {
    for (TVekStrings* p : {&source_, &definitionPane_, &errSource_}) {
      p->Clear();
      p->Add(kEnd);
    }
  }
  qm::core::CatalogQueries Catalog() { return qm::core::CatalogQueries(definition_, lines_); }
  qm::core::CatalogQueries ErrCatalog() { return qm::core::CatalogQueries(errors_, lines_); }
  qm::core::ObjectTextTargets Targets() {
    qm::core::ObjectTextTargets t;
    t.definitionQuery = &definition_;
    t.errLineQuery = &errors_;
    t.source = &source_;
    t.definition = &definitionPane_;
    return t;
  }
  // Runs one block over rows scripted for the next statement.
  void BuildFrom(const char* block, RecordingDriver::Answer rows, const AnsiString& name = "EMP") {
    fake_->Queue(std::move(rows));
    definition_.Close();
    definition_.SQL.Clear();
    definition_.SQL.Add("SELECT ROWS");
    definition_.SetDatabaseName("QmOracle");
    definition_.Open();
    qm::core::ObjectTextBuilder(Targets()).Build(block, name);
  }

  std::shared_ptr<RecordingDriver> fake_;
  qm::db::ScopedDriver use_;
  TSession session_;
  TQuery definition_, errors_;
  TStringList lines_;
  TVekStrings source_, definitionPane_, errSource_;
};

}  // namespace catalog_test
