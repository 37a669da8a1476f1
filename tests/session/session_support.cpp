/*
 * Builds 54 time texts, seconds 00 to 58 with units 0 to 8, cycling four minute prefixes:
 * 1999/12/31 23:59:00, then 2000/01/01 00:00:01.
 */
#include "session_support.h"

#include <vector>

std::vector<AnsiString> MakingTimeSpread() {
  std::vector<AnsiString> out;
  const char* days[] = {"1999/12/31 23:59:", "2000/01/01 00:00:", "2024/02/29 12:34:", "2099/12/31 23:59:"};
  int n = 0;
  for (int tens = 0; tens <= 5; ++tens)
    for (int units = 0; units <= 8; ++units) {
      AnsiString d = days[n++ % 4];
      d += static_cast<char>('0' + tens);
      d += static_cast<char>('0' + units);
      out.push_back(d);
    }
  return out;
}
