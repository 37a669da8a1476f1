/*
 * Runs a stored procedure or function through the session's database. Prepare rebuilds Params from
 * the driver's description in the same order, and ExecProc relies on that order to pass values in
 * and bring outputs back by index.
 */
#include "platform/db/DBTables.h"

TStoredProc::~TStoredProc() = default;

void TStoredProc::Prepare() {
  TSession* s = TSession::Find(sessionName_);
  if (!s) throw EDatabaseError("Session " + sessionName_ + " not found");
  if (procName_.empty()) throw EDatabaseError("No procedure name given");
  TDatabase& db = s->OpenDatabase(databaseName_);
  desc_ = db.Run([&](qm::db::DriverConnection& c) { return c.DescribeProcedure(procName_); });
  Params.Clear();
  for (const auto& p : desc_.params) Params.Add(p.name, p.direction).SetDataType(p.type);
  // Added after the described parameters, because ExecProc stores a function's result in the last
  // entry.
  if (desc_.isFunction) Params.Add("Result", TParamType::ptResult);
  prepared_ = true;
}

void TStoredProc::UnPrepare() { prepared_ = false; }

void TStoredProc::ExecProc() {
  // Prepare clears Params, so values bound earlier are lost when it runs here; prepare first, then
  // bind.
  if (!prepared_) Prepare();
  TSession* s = TSession::Find(sessionName_);
  if (!s) throw EDatabaseError("Session " + sessionName_ + " not found");
  std::vector<qm::db::BoundValue> values;
  for (size_t i = 0; i < desc_.params.size(); ++i) {
    TParam& p = Params[static_cast<int>(i)];
    const bool input = p.ParamType() == TParamType::ptInput || p.ParamType() == TParamType::ptInputOutput;
    if (input && !p.Bound()) throw EDatabaseError("No value for parameter '" + p.Name() + "'");
    // An unbound output still takes a slot, which keeps values[i] matched to parameter i.
    values.push_back(p.Bound() ? p.Value() : qm::db::BoundValue{});
  }
  TDatabase& db = s->OpenDatabase(databaseName_);
  const qm::db::BoundValue result =
      db.Run([&](qm::db::DriverConnection& c) { return c.CallProcedure(desc_, values); });
  for (size_t i = 0; i < desc_.params.size(); ++i) {
    TParam& p = Params[static_cast<int>(i)];
    if (p.ParamType() == TParamType::ptOutput || p.ParamType() == TParamType::ptInputOutput) p.SetValue(values[i]);
  }
  if (desc_.isFunction) Params[Params.Count() - 1].SetValue(result);
}
