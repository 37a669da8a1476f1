#pragma once
// Errors of the database layer.
//
// EDBEngineError carries one TDBError per diagnostic record the driver returned.
// ErrorCode is derived from the record's SQLSTATE by the table below; Category is its
// high byte and SubCode its low byte. An exact SQLSTATE match wins over a match of its
// two-character class; anything else is 0x3E01 (driver error, unclassified).
//
//   SQLSTATE / class        Category                    SubCode  ErrorCode
//   01xxx (warning)         0x32 warning                0x01     0x3201
//   02000 (no data)         0x22 not found              0x01     0x2201
//   07xxx (dynamic SQL)     0x27 invalid request        0x07     0x2707
//   08001 (cannot connect)  0x2C network / connection   0x01     0x2C01
//   08003 (not connected)   0x2C                        0x03     0x2C03
//   08004 (refused)         0x2C                        0x04     0x2C04
//   08S01 (link failure)    0x2C                        0x05     0x2C05
//   08xxx (other)           0x2C                        0x00     0x2C00
//   21xxx (cardinality)     0x27                        0x21     0x2721
//   22001 (right truncation)0x25 limit                  0x01     0x2501
//   22003 (out of range)    0x25                        0x03     0x2503
//   22xxx (data exception)  0x27                        0x22     0x2722
//   23xxx (integrity)       0x26 integrity              0x01     0x2601
//   23505 (unique)          0x26                        0x05     0x2605
//   24xxx (cursor state)    0x2A invalid context        0x24     0x2A24
//   25xxx (transaction)     0x2A                        0x25     0x2A25
//   28xxx (authorization)   0x29 security               0x01     0x2901
//   3Dxxx (catalog name)    0x22                        0x3D     0x223D
//   3Fxxx (schema name)     0x22                        0x3F     0x223F
//   40001 (serialization)   0x28 lock conflict          0x01     0x2801
//   40P01 (deadlock)        0x28                        0x02     0x2802
//   40xxx (rollback)        0x28                        0x00     0x2800
//   42000 / 42601 (syntax)  0x2E query                  0x01     0x2E01
//   42501 (privilege)       0x29                        0x02     0x2902
//   42S01 / 42P07 (exists)  0x2E                        0x07     0x2E07
//   42S02 / 42P01 (no table)0x22                        0x02     0x2202
//   42S22 / 42703 (column)  0x22                        0x03     0x2203
//   42883 (no function)     0x22                        0x04     0x2204
//   42xxx (other)           0x2E                        0x00     0x2E00
//   HY000 (general)         0x21 system                 0x01     0x2101
//   HY001 (memory)          0x21                        0x02     0x2102
//   HYT00 / HYT01 (timeout) 0x28                        0x03     0x2803
//   HYxxx (other)           0x27                        0x10     0x2710
//   IM002 (no data source)  0x31 configuration          0x02     0x3102
//   IMxxx (other)           0x31                        0x00     0x3100
//   57P01 (admin shutdown)  0x2C                        0x06     0x2C06
//   anything else           0x3E driver                 0x01     0x3E01
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TDBError {
 public:
  TDBError(std::string sqlState, int32_t nativeError, AnsiString message);
  int ErrorCode() const { return errorCode_; }          // 16-bit
  int Category() const { return (errorCode_ >> 8) & 0xFF; }
  int SubCode() const { return errorCode_ & 0xFF; }
  int32_t NativeError() const { return nativeError_; }
  const AnsiString& Message() const { return message_; }  // CP932
  const std::string& SqlState() const { return sqlState_; }

 private:
  std::string sqlState_;
  int errorCode_;
  int32_t nativeError_;
  AnsiString message_;
};

// The fixed SQLSTATE -> ErrorCode table above.
int ErrorCodeFromSqlState(std::string_view sqlState);

// Failures of the layer itself (a closed dataset, a missing parameter, no such alias).
QM_DECLARE_EXCEPTION(EDatabaseError, Exception);
// A statement opened for its rows ran and gave no result set (SELECT ... INTO).
QM_DECLARE_EXCEPTION(ENoResultSet, EDatabaseError);

// A failure the driver or server reported; Message is the first record's message.
class EDBEngineError : public EDatabaseError {
 public:
  explicit EDBEngineError(std::vector<TDBError> errors);
  const char* ClassName() const override { return "EDBEngineError"; }
  int ErrorCount() const { return static_cast<int>(errors_.size()); }
  const TDBError& Errors(int i) const;
  const std::vector<TDBError>& ErrorList() const { return errors_; }
  // True when a record reports a lost or unusable connection (class 08, 57P01).
  bool ConnectionLost() const;
  // True when a read-only run was refused (SQLSTATE 25006, and 25001 for an open
  // transaction a read-only run cannot join): the statement would have written.
  bool RefusedAsWrite() const;

 private:
  std::vector<TDBError> errors_;
};
