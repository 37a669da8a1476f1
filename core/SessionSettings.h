#pragma once
// The session file's format section as plain values (the data module's Settings; an
// Excel output run may hold its own).
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Secret.h"

// The values of a session file's format section, one member per key. The registry
// settings load the Excel output defaults of ExcelSetting into these members.
struct SessionTexts {
  AnsiString PATTERNFILE, KOTEIFLG, KOTEIHINACELL, FROWSETTING, FROWCODE, FROWFASTCOL, FROWENDCOL, AFORMATDATA, RF,
      RFCOLNAME, RFNAME, RFCODE, PTOUT, PTDATAFASTROW, PTDATAFASTCOL, PTTITLEFLG, PTTITLE, PTTITLECOL, PTTITLEROW,
      PTSHEETNAME, PTSHEETFLG, PTMAKEDATEFLG, PTMAKEDATECOL, PTMAKEDATEROW, PTNAMEFLG, PTNAME, PTOUTROWSUM,
      PTOUTCOLSUM, PTREPDATASAVE, PTPAGELAYOUT, PTREPLAYOUT, PTAFORMATPIVOT, KCFC, KCEC, KCPC, KCFLG, KCBKEY;
  // The job, the other Excel keys and the making time of the file read last.
  AnsiString PROCFLG, USER_NAME, DATAFASTCOL, DATAFASTROW, TITLE, TITLEFLG, SHEETFLG,
      SHEETNAME, TITLECOL, TITLEROW, MAKEDATEFLG, MAKEDATECOL, MAKEDATEROW, KOUMOKUNAME, TITLEHOLD, TITLEBACKCOLOR,
      TITLEFONTCOLOR, TITLEITALIC, TITLEBOLD, MAKEDATE;
};

// The texts and the four passwords. Moved, or copied by Copy() only, as its secrets are.
struct SessionSettings : SessionTexts {
  // The four passwords: plain once the file's password block is decoded.
  qm::rtl::Secret PASSWORD, QWORD, KWORD, TWORD;

  SessionSettings Copy() const {
    SessionSettings c;
    static_cast<SessionTexts&>(c) = *this;
    c.PASSWORD = PASSWORD.Copy();
    c.QWORD = QWORD.Copy();
    c.KWORD = KWORD.Copy();
    c.TWORD = TWORD.Copy();
    return c;
  }
};
