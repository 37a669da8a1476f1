#pragma once
// TDateTime as the class library keeps it: days since 1899-12-30, the time as the fraction.
#include <cstdint>

#include "platform/rtl/AnsiString.h"

using TDateTime = double;

TDateTime Now();
// Raises EConvertError for a date or time that does not exist.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(TDateTime t, int& year, int& month, int& day);
void DecodeTime(TDateTime t, int& hour, int& minute, int& second, int& msec);
bool IsLeapYear(int year);
// Days from 1899-12-30 to a valid date (proleptic Gregorian), and the date of a day count.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);
int DaysInMonth(int year, int month);

// Format specifiers of the class library, case-insensitive: yyyy yy m mm d dd h hh
// n nn s ss z zzz, "m"/"mm" right after an hour meaning minutes, "/" and ":" as
// separators, text in '…' or "…" copied as it stands.
AnsiString FormatDateTime(const AnsiString& format, TDateTime t);
