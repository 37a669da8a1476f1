/*
 * Interposes four ODBC entry points: each definition here takes the place of the driver manager's,
 * consults the state armed through qm::test, then either makes the call fail or forwards it to the
 * next definition dlsym finds. One mutex guards the armed statement, its countdown and the
 * SQLEndTran flag; the binding switch and the column count are atomics, so SQLBindCol takes no
 * lock. The mutex is released before a call is forwarded, so a slow statement does not hold up
 * hooks on other threads.
 */
#include "odbc_fault_support.h"

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

std::mutex mu;
std::u16string refused;
int refuseIn = 0;  // runs of `refused` until the one refused; 0: none armed
bool failEndTran = false;
std::atomic<bool> refuseBindings{false};
std::atomic<long> columnsBound{0};

template <class F>
F Next(const char* name) {
  // RTLD_NEXT skips this object; a default lookup could find the hook itself and recurse without
  // end.
  void* f = dlsym(RTLD_NEXT, name);
  if (!f) {
    std::fprintf(stderr, "odbc_fault_support: the driver manager has no %s\n", name);
    std::abort();
  }
  return reinterpret_cast<F>(f);
}

std::u16string TextOf(const SQLWCHAR* text, SQLINTEGER length) {
  const auto* p = reinterpret_cast<const char16_t*>(text);
  if (length != SQL_NTS) return std::u16string(p, static_cast<size_t>(length));
  return std::u16string(p);
}

}  // namespace

namespace qm::test {

// Holds one statement at a time: a second call replaces the first and its count. With nth 3, two
// matching runs pass and the third is refused.
void RefuseStatement(const std::u16string& statement, int nth) {
  std::lock_guard<std::mutex> lock(mu);
  refused = statement;
  refuseIn = nth;
}

void FailNextEndTransaction() {
  std::lock_guard<std::mutex> lock(mu);
  failEndTran = true;
}

void RefuseBindings(bool on) { refuseBindings = on; }

void ClearOdbcFaults() {
  std::lock_guard<std::mutex> lock(mu);
  refuseIn = 0;
  failEndTran = false;
  refuseBindings = false;
}

long ColumnsBound() { return columnsBound; }

}  // namespace qm::test

extern "C" SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT statement, SQLWCHAR* text, SQLINTEGER length) {
  using Fn = SQLRETURN(SQL_API*)(SQLHSTMT, SQLWCHAR*, SQLINTEGER);
  static const Fn next = Next<Fn>("SQLExecDirectW");
  bool refuse = false;
  {
    std::lock_guard<std::mutex> lock(mu);
    // The count drops only on a match and stays at 0 after the refusal, so later runs pass.
    if (refuseIn > 0 && text && TextOf(text, length) == refused) refuse = --refuseIn == 0;
  }
  if (!refuse) return next(statement, text, length);
  std::u16string instead = u"SET qm_setting_refused_by_test = 1";
  return next(statement, reinterpret_cast<SQLWCHAR*>(instead.data()), static_cast<SQLINTEGER>(instead.size()));
}

// A narrow statement (ASCII: what the program sends narrow) is refused alike.
extern "C" SQLRETURN SQL_API SQLExecDirect(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
  using Fn = SQLRETURN(SQL_API*)(SQLHSTMT, SQLCHAR*, SQLINTEGER);
  static const Fn next = Next<Fn>("SQLExecDirect");
  bool refuse = false;
  {
    std::lock_guard<std::mutex> lock(mu);
    if (refuseIn > 0 && text) {
      const auto* p = reinterpret_cast<const char*>(text);
      const size_t n = length == SQL_NTS ? std::char_traits<char>::length(p) : static_cast<size_t>(length);
      // Shares the countdown with the wide hook: with nth 2, one wide and one narrow run use it
      // up.
      refuse = std::u16string(p, p + n) == refused && --refuseIn == 0;
    }
  }
  if (!refuse) return next(statement, text, length);
  std::string instead = "SET qm_setting_refused_by_test = 1";
  return next(statement, reinterpret_cast<SQLCHAR*>(instead.data()), static_cast<SQLINTEGER>(instead.size()));
}

extern "C" SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) {
  using Fn = SQLRETURN(SQL_API*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT);
  static const Fn next = Next<Fn>("SQLEndTran");
  {
    std::lock_guard<std::mutex> lock(mu);
    if (failEndTran) {
      // Disarmed before failing, so a rollback tried after the failed commit reaches the driver.
      failEndTran = false;
      return SQL_ERROR;
    }
  }
  return next(type, handle, completion);
}

extern "C" SQLRETURN SQL_API SQLBindCol(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value,
                                       SQLLEN length, SQLLEN* indicator) {
  using Fn = SQLRETURN(SQL_API*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
  static const Fn next = Next<Fn>("SQLBindCol");
  // Counted before the refusal, so refused bindings are included; ClearOdbcFaults leaves the total
  // alone, so compare differences.
  ++columnsBound;
  if (refuseBindings) return SQL_ERROR;
  return next(statement, column, type, value, length, indicator);
}
