// Failures made where the program meets the ODBC driver manager, for steps the servers
// cannot be made to fail on their own, and a count of the columns it binds. This test
// program defines SQLExecDirectW and SQLExecDirect, SQLEndTran and SQLBindCol: while a
// failure is armed, the call it names fails as asked; every other call goes on to the
// driver manager as it came.
#pragma once
#include <string>

namespace qm::test {

// The `nth` run from now of exactly `statement` reaches the server as a statement it
// refuses (an unknown setting), so the driver and the server fail it as their own.
void RefuseStatement(const std::u16string& statement, int nth = 1);
// The next SQLEndTran fails without reaching the driver.
void FailNextEndTransaction();
// While on, every SQLBindCol fails without reaching the driver, as a driver that refuses a
// binding: the program reads each value with SQLGetData.
void RefuseBindings(bool on);
// Nothing armed any more.
void ClearOdbcFaults();
// SQLBindCol calls made so far by this program.
long ColumnsBound();

}  // namespace qm::test
