/*
 * Turns a driver's diagnostic records into the exception the database layer throws. A TDBError
 * derives its code from its SQLSTATE once, when built, and EDBEngineError keeps the records in the
 * order given. ConnectionLost and RefusedAsWrite search the records' SQLSTATEs, not the derived
 * codes; TDatabase::Run drops its connection when the first is true.
 */
#include "platform/db/DBErrors.h"

#include <cstring>

namespace {

struct StateCode {
  const char* state;  // five characters, or two for a class
  int code;
};

// Exact states first, then classes; see the table in DBErrors.h.
constexpr StateCode kExact[] = {
    {"02000", 0x2201}, {"08001", 0x2C01}, {"08003", 0x2C03}, {"08004", 0x2C04}, {"08S01", 0x2C05},
    {"22001", 0x2501}, {"22003", 0x2503}, {"23505", 0x2605}, {"40001", 0x2801}, {"40P01", 0x2802},
    {"42000", 0x2E01}, {"42601", 0x2E01}, {"42501", 0x2902}, {"42S01", 0x2E07}, {"42P07", 0x2E07},
    {"42S02", 0x2202}, {"42P01", 0x2202}, {"42S22", 0x2203}, {"42703", 0x2203}, {"42883", 0x2204},
    {"HY000", 0x2101}, {"HY001", 0x2102}, {"HYT00", 0x2803}, {"HYT01", 0x2803}, {"IM002", 0x3102},
    {"57P01", 0x2C06},
};
constexpr StateCode kClass[] = {
    {"01", 0x3201}, {"07", 0x2707}, {"08", 0x2C00}, {"21", 0x2721}, {"22", 0x2722}, {"23", 0x2601},
    {"24", 0x2A24}, {"25", 0x2A25}, {"28", 0x2901}, {"3D", 0x223D}, {"3F", 0x223F}, {"40", 0x2800},
    {"42", 0x2E00}, {"HY", 0x2710}, {"IM", 0x3100},
};
constexpr int kUnclassified = 0x3E01;

}  // namespace

int ErrorCodeFromSqlState(std::string_view s) {
  if (s.size() == 5) {
    for (const auto& e : kExact)
      if (s == e.state) return e.code;
  }
  // A state missing from kExact falls back to its class: "23503" matches "23" and gives 0x2601.
  if (s.size() >= 2) {
    for (const auto& e : kClass)
      if (s.substr(0, 2) == e.state) return e.code;
  }
  return kUnclassified;
}

// The code is computed from the member because the parameter has been moved from by then, so
// sqlState_ must stay declared before errorCode_.
TDBError::TDBError(std::string sqlState, int32_t nativeError, AnsiString message)
    : sqlState_(std::move(sqlState)),
      errorCode_(ErrorCodeFromSqlState(sqlState_)),
      nativeError_(nativeError),
      message_(std::move(message)) {}

// The base class is built first, so the first record's message is read before the vector is moved
// into errors_.
EDBEngineError::EDBEngineError(std::vector<TDBError> errors)
    : EDatabaseError(errors.empty() ? AnsiString("Database engine error") : errors.front().Message()),
      errors_(std::move(errors)) {}

const TDBError& EDBEngineError::Errors(int i) const {
  if (i < 0 || i >= ErrorCount()) throw EDatabaseError("List index out of bounds (" + IntToStr(i) + ")");
  return errors_[static_cast<size_t>(i)];
}

bool EDBEngineError::ConnectionLost() const {
  for (const auto& e : errors_) {
    const std::string& s = e.SqlState();
    // 57P02 and 57P03 are in neither table and get 0x3E01, so the code alone would not reveal
    // them.
    if (s.rfind("08", 0) == 0 || s == "57P01" || s == "57P02" || s == "57P03") return true;
  }
  return false;
}

bool EDBEngineError::RefusedAsWrite() const {
  for (const auto& e : errors_)
    if (e.SqlState() == "25006" || e.SqlState() == "25001") return true;
  return false;
}
