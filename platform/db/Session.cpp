/*
 * Ties sessions, databases and connections together. A session lists its databases by plain
 * pointer and owns just the temporary ones, which OpenDatabase makes when a name is an alias and
 * no database carries it. A database resolves its alias to a driver on Open, keeps the connection,
 * and may hold a second one for catalog reads. Data sets attach to a database and are closed or
 * detached before the connection they read from goes away.
 */
#include <algorithm>

#include "platform/db/DBTables.h"
#include "platform/rtl/Secret.h"

namespace {

std::vector<TSession*>& AllSessions() {
  static std::vector<TSession*> sessions;
  return sessions;
}

bool IsDefaultName(const AnsiString& name) { return name.empty() || SameText(name, "Default"); }

// The value of "KEY=value" in a parameter list (key compared without case), empty when absent.
AnsiString ParamValue(const TStringList& params, const AnsiString& key) {
  // The first matching line wins and is split at its first "=", so "PASSWORD=a=b" yields "a=b".
  // Blanks around the key are ignored, but those after the "=" belong to the value.
  for (const auto& line : params.Items()) {
    const auto eq = line.find('=');
    if (eq != AnsiString::npos && SameText(Trim(line.substr(0, eq)), key)) return line.substr(eq + 1);
  }
  return {};
}

}  // namespace

TSession& Session() {
  // Never deleted, so a database destroyed during program exit can still unregister from it.
  static TSession* session = [] {
    auto* s = new TSession();  // lives to the end of the program
    s->SetSessionName("Default");
    return s;
  }();
  return *session;
}

// Alias names are compared exactly, case included, and the first driver that lists one wins. On a
// miss the result is null and *driverName is left as it was.
std::shared_ptr<qm::db::Driver> DriverForAlias(const AnsiString& alias, AnsiString* driverName) {
  for (const auto& d : qm::db::Drivers()) {
    if (!d) continue;
    for (const auto& ds : d->DataSources()) {
      if (ds.name == alias) {
        if (driverName) *driverName = ds.driverName;
        return d;
      }
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------- TSession

TSession::TSession() { AllSessions().push_back(this); }

TSession::~TSession() {
  auto& all = AllSessions();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  for (TDatabase* db : std::vector<TDatabase*>(databases_)) {
    // Databases owned elsewhere outlive the session: they are closed and cut loose, and a later
    // Open looks for a session by name again.
    if (!db->temporary_) {
      db->Close();
      db->session_ = nullptr;
    }
  }
  databases_.clear();
  for (auto& t : temporaries_) {
    // With the flag still set, Close would call FreeTemporary, which erases from temporaries_
    // while this loop walks it.
    t->temporary_ = false;  // closed here, freed with the list
    t->Close();
    t->session_ = nullptr;
  }
  temporaries_.clear();
}

void TSession::SetSessionName(const AnsiString& name) { name_ = name; }

TSession* TSession::Find(const AnsiString& name) {
  // The empty name and "Default" in any case lead to the default session, which is created if need
  // be; other unknown names give null.
  if (IsDefaultName(name)) return &Session();
  for (TSession* s : AllSessions())
    if (SameText(s->name_, name)) return s;
  return nullptr;
}

void TSession::GetAliasNames(TStringList& list) {
  list.Clear();
  for (const auto& d : qm::db::Drivers()) {
    if (!d) continue;
    for (const auto& ds : d->DataSources())
      if (list.IndexOf(ds.name) < 0) list.Add(ds.name);
  }
}

AnsiString TSession::GetAliasDriverName(const AnsiString& alias) {
  AnsiString driver;
  if (!DriverForAlias(alias, &driver))
    throw EDBEngineError({TDBError("IM002", 0, "Unknown alias: " + alias)});
  return driver;
}

void TSession::GetTableNames(const AnsiString& databaseName, const AnsiString& pattern, bool /*extensions*/,
                             bool systemTables, TStringList& list) {
  TDatabase& db = OpenDatabase(databaseName);
  // Fetched before the list is cleared, so a failure leaves the caller's list untouched.
  auto names = db.RunCatalog([&](qm::db::DriverConnection& c) { return c.TableNames(pattern, systemTables); });
  list.Clear();
  for (auto& n : names) list.Add(n);
}

TDatabase* TSession::FindDatabase(const AnsiString& name) {
  for (TDatabase* db : databases_)
    if (SameText(db->DatabaseName(), name)) return db;
  return nullptr;
}

TDatabase& TSession::OpenDatabase(const AnsiString& name) {
  // A registered database is preferred to an alias of the same name, and its name is compared
  // without case.
  TDatabase* db = FindDatabase(name);
  if (!db) {
    if (name.empty()) throw EDatabaseError("No database name");
    AnsiString driver;
    if (!DriverForAlias(name, &driver))
      throw EDBEngineError({TDBError("IM002", 0, "Unknown alias: " + name)});
    auto t = std::make_unique<TDatabase>();
    // The constructor has registered it with the default session; it must leave that one before it
    // joins this session below.
    t->Unregister();
    t->temporary_ = true;
    t->sessionName_ = name_;
    t->databaseName_ = name;
    t->aliasName_ = name;
    db = t.get();
    temporaries_.push_back(std::move(t));
    Register(db);
  }
  db->Open();
  active_ = true;
  return *db;
}

void TSession::Register(TDatabase* db) {
  // Registering twice is harmless: the pointer is listed once.
  if (std::find(databases_.begin(), databases_.end(), db) == databases_.end()) databases_.push_back(db);
  db->session_ = this;
}

void TSession::Unregister(TDatabase* db) {
  databases_.erase(std::remove(databases_.begin(), databases_.end(), db), databases_.end());
  if (db->session_ == this) db->session_ = nullptr;
}

void TSession::FreeTemporary(TDatabase* db) {
  // Done first, as it clears session_; the destructor's own Unregister then has nothing left to
  // do.
  Unregister(db);
  auto it = std::find_if(temporaries_.begin(), temporaries_.end(), [&](const auto& p) { return p.get() == db; });
  if (it != temporaries_.end()) {
    // Taken out of the list before it dies, so the destructor runs when temporaries_ no longer has
    // an entry for it.
    auto keep = std::move(*it);  // destroyed at the end of this scope
    temporaries_.erase(it);
  }
}

// ---------------------------------------------------------------- TDatabase

TDatabase::TDatabase() { Session().Register(this); }

TDatabase::~TDatabase() {
  // Walks a copy, so a data set that removes itself from datasets_ meanwhile does not upset the
  // loop.
  for (TDBDataSet* ds : std::vector<TDBDataSet*>(datasets_)) ds->DetachFromDatabase();
  datasets_.clear();
  catalog_.reset();
  connection_.reset();
  Unregister();
}

void TDatabase::Unregister() {
  if (session_) session_->Unregister(this);
}

void TDatabase::SetSessionName(const AnsiString& name) {
  Close();
  Unregister();
  sessionName_ = name;
  // An unknown name is no error yet: the database stays without a session, and Open tries the name
  // again and throws if it is still missing.
  if (TSession* s = TSession::Find(name)) s->Register(this);
}

void TDatabase::SetDatabaseName(const AnsiString& name) {
  Close();
  databaseName_ = name;
}

void TDatabase::SetAliasName(const AnsiString& name) {
  Close();
  aliasName_ = name;
}

AnsiString TDatabase::DriverName() const {
  AnsiString driver;
  DriverForAlias(aliasName_, &driver);
  return driver;
}

void TDatabase::Open() {
  // An open database returns at once, so callers may call Open freely before each use.
  if (connection_) return;
  if (!session_) {
    TSession* s = TSession::Find(sessionName_);
    if (!s) throw EDatabaseError("Session " + sessionName_ + " not found");
    s->Register(this);
  }
  if (aliasName_.empty()) throw EDatabaseError("No alias given for database " + databaseName_);
  AnsiString driverName;
  // Kept as a member because CatalogConnection connects through the same driver later.
  driver_ = DriverForAlias(aliasName_, &driverName);
  if (!driver_) throw EDBEngineError({TDBError("IM002", 0, "Unknown alias: " + aliasName_)});
  const qm::rtl::Secret password(ParamValue(Params, "PASSWORD"));
  const AnsiString user = ParamValue(Params, "USER NAME");
  // connection_ is set only once Connect has returned, so after a failed login the database still
  // counts as closed and Open can be tried again.
  connection_ = qm::db::RunWaiting(nullptr, [&] { return driver_->Connect(aliasName_, user, password.str()); });
  session_->SetActive(true);
}

void TDatabase::Close() {
  for (TDBDataSet* ds : std::vector<TDBDataSet*>(datasets_)) ds->Close();
  datasets_.clear();
  catalog_.reset();
  catalogApart_ = false;
  connection_.reset();
  // Has to stay the last statement: for a temporary database the object is gone afterwards, and a
  // caller must not touch it either.
  if (temporary_ && session_) session_->FreeTemporary(this);  // frees this object
}

// Unlike Close, this detaches the data sets and does not free a temporary database, so Connection
// can go on to reopen the same object.
void TDatabase::DropConnection() {
  for (TDBDataSet* ds : std::vector<TDBDataSet*>(datasets_)) ds->DetachFromDatabase();
  datasets_.clear();
  catalog_.reset();
  catalogApart_ = false;
  connection_.reset();
}

void TDatabase::DropCatalogConnection() {
  for (TDBDataSet* ds : std::vector<TDBDataSet*>(datasets_)) {
    // Data sets reading over the main connection are left alone; just those reading apart lose
    // their source.
    if (!ds->ReadApart()) continue;
    Detach(ds);
    ds->DetachFromDatabase();
  }
  catalog_.reset();
}

qm::db::DriverConnection& TDatabase::CatalogConnection(bool& apart) {
  qm::db::DriverConnection& session = Connection();
  // The session's connection serves catalog reads unless it holds a transaction. In that case they
  // go over a second connection with the same alias and login, made on first need and then reused;
  // apart tells the caller which one it got.
  apart = Run([](qm::db::DriverConnection& c) { return c.SessionHoldsTransaction(); }, false);
  catalogApart_ = apart;
  if (!apart) return session;
  // A dead catalog connection is dropped with its readers and replaced just below; the main
  // connection is not affected.
  if (catalog_ && catalog_->IsDead()) DropCatalogConnection();
  if (!catalog_) {
    const qm::rtl::Secret password(ParamValue(Params, "PASSWORD"));
    catalog_ = driver_->Connect(aliasName_, ParamValue(Params, "USER NAME"), password.str());
  }
  return *catalog_;
}

qm::db::DriverConnection& TDatabase::Connection(bool probe) {
  // A dead connection has to be dropped before the next test, which opens a new one just when none
  // is held. With probe false the check is skipped, and a lost connection shows up as an error of
  // the statement sent on it.
  if (probe && connection_ && connection_->IsDead()) DropConnection();
  if (!connection_) Open();
  return *connection_;
}

void TDatabase::Attach(TDBDataSet* ds) {
  if (std::find(datasets_.begin(), datasets_.end(), ds) == datasets_.end()) datasets_.push_back(ds);
}

void TDatabase::Detach(TDBDataSet* ds) {
  datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), ds), datasets_.end());
}
