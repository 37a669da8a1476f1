// LibreOffice as an independent reader and as a source of standard-encrypted files.
// One soffice run does every conversion: its command line takes no password, so a Basic
// macro in a private profile loads and stores with the media descriptor's password.
#include <gtest/gtest.h>

#include <filesystem>

#include "crypto_support.h"
#include "platform/spreadsheet/crypto/CompoundFile.h"
#include "platform/spreadsheet/crypto/SheetCrypto.h"

using namespace qm::sheetcrypto;
using namespace cryptotest;

namespace {

// RunJobs(list): each line "in<TAB>out<TAB>filter<TAB>open password<TAB>save password"
// (URLs; "-" for no password). A failed job leaves out + ".err" with the error text.
const char kModule[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">
<script:module xmlns:script="http://openoffice.org/2000/script" script:name="Module1" script:language="StarBasic">
Sub RunJobs(sList As String)
  Dim f As Integer, sLine As String
  f = FreeFile
  Open sList For Input As #f
  Do While Not EOF(f)
    Line Input #f, sLine
    a = Split(sLine, Chr(9))
    If UBound(a) = 4 Then Convert(a(0), a(1), a(2), a(3), a(4))
  Loop
  Close #f
  StarDesktop.terminate()
End Sub

Sub Convert(sIn As String, sOut As String, sFilter As String, sOpenPw As String, sSavePw As String)
  Dim oDoc As Object
  On Error GoTo Failed
  Dim aLoad(0) As New com.sun.star.beans.PropertyValue
  aLoad(0).Name = &quot;Hidden&quot; : aLoad(0).Value = True
  If sOpenPw &lt;&gt; &quot;-&quot; Then
    ReDim Preserve aLoad(1) As New com.sun.star.beans.PropertyValue
    aLoad(1).Name = &quot;Password&quot; : aLoad(1).Value = sOpenPw
  End If
  oDoc = StarDesktop.loadComponentFromURL(sIn, &quot;_blank&quot;, 0, aLoad())
  If IsNull(oDoc) Then Err.Raise(1, , &quot;not loaded&quot;)
  Dim aStore(1) As New com.sun.star.beans.PropertyValue
  aStore(0).Name = &quot;FilterName&quot; : aStore(0).Value = sFilter
  aStore(1).Name = &quot;FilterOptions&quot; : aStore(1).Value = &quot;44,34,76&quot;
  If sSavePw &lt;&gt; &quot;-&quot; Then
    Dim aEnc(1) As New com.sun.star.beans.NamedValue
    aEnc(0).Name = &quot;OOXPassword&quot; : aEnc(0).Value = sSavePw
    aEnc(1).Name = &quot;CryptoType&quot; : aEnc(1).Value = &quot;Standard&quot;
    aStore(1).Name = &quot;EncryptionData&quot; : aStore(1).Value = aEnc()
  End If
  oDoc.storeToURL(sOut, aStore())
  oDoc.close(True)
  Exit Sub
Failed:
  Dim g As Integer
  g = FreeFile
  Open sOut &amp; &quot;.err&quot; For Output As #g
  Print #g, Error$
  Close #g
  If Not IsNull(oDoc) Then oDoc.close(True)
End Sub
</script:module>
)";

const char kCsv[] = "Text - txt - csv (StarCalc)";
const char kXlsx[] = "Calc MS Excel 2007 XML";

std::string Url(const std::string& path) { return "file://" + path; }

}  // namespace

// Returns the kind of the SheetCryptoError that decryption throws. Success is recorded as a
// failure, and Unsupported is returned because the callers expect Corrupt or WrongPassword, so
// their own comparison fails as well.
SheetCryptoError::Kind DecryptKind(const std::string& file, const std::u16string& password) {
  try {
    DecryptPackage(file, password);
  } catch (const SheetCryptoError& e) {
    return e.kind;
  }
  ADD_FAILURE() << "decryption succeeded";
  return SheetCryptoError::Unsupported;
}

// One soffice run for all cases (it is slow to start).
TEST(LibreOffice, OpensOursOnlyWithThePasswordAndWritesStandardEncryptionWeDecrypt) {
  const std::string dir = MakeTempDir();
  auto path = [&](const std::string& name) { return dir + "/" + name; };
  auto exists = [&](const std::string& name) { return std::filesystem::exists(path(name)); };
  // Leaves plain.xlsx in dir as well, the input of the last job.
  const std::string zip = MakeXlsx(dir);
  ASSERT_FALSE(zip.empty());
  const std::string ours = EncryptPackage(zip, u"pw");
  WriteFile(path("ours.xlsx"), ours);
  std::string tampered = ours;
  tampered[tampered.size() - 512 * 4] ^= 0x08;  // one bit in the middle of the package
  // The password is right and the flipped bit lies in the package data, so the answer has to be
  // Corrupt and not WrongPassword.
  ASSERT_EQ(DecryptKind(tampered, u"pw"), SheetCryptoError::Corrupt);
  WriteFile(path("tampered.xlsx"), tampered);

  // timeout ends a hung soffice with a non-zero status, which the asserts on status catch. The
  // private profile keeps the run apart from the user's own settings.
  const std::string soffice = "timeout 300 soffice -env:UserInstallation=" + Url(path("profile")) + " --headless --norestore ";
  // This run creates the profile. The macro has to be stored afterwards, because WriteFile makes
  // no directories and reports no error.
  const RunResult init = RunCommand(soffice + "--terminate_after_init");
  ASSERT_EQ(init.status, 0) << init.output;
  WriteFile(path("profile/user/basic/Standard/Module1.xba"), kModule);
  // Input, output, filter, open password, save password. PW differs from pw in case alone and must
  // be refused.
  const std::string jobs[][5] = {
      {"ours.xlsx", "ours.csv", kCsv, "pw", "-"},
      {"ours.xlsx", "nopw.csv", kCsv, "-", "-"},
      {"ours.xlsx", "wrongpw.csv", kCsv, "PW", "-"},
      {"tampered.xlsx", "tampered.csv", kCsv, "pw", "-"},
      {"plain.xlsx", "standard.xlsx", kXlsx, "-", "pw"},
  };
  // Five fields with four tabs make the UBound of 4 that RunJobs asks for; it skips a line with
  // another count.
  std::string list;
  for (const auto& j : jobs)
    list += Url(path(j[0])) + "\t" + Url(path(j[1])) + "\t" + j[2] + "\t" + j[3] + "\t" + j[4] + "\n";
  WriteFile(path("jobs.txt"), list);
  // The single quotes keep the shell from touching the parentheses and double quotes of the macro
  // call. RunJobs terminates the office itself, which lets this command return.
  const RunResult r = RunCommand(soffice + "'macro:///Standard.Module1.RunJobs(\"" + path("jobs.txt") + "\")'");
  // Status 0 does not mean the jobs worked: a failed one just leaves an .err file, so each output
  // is checked below.
  ASSERT_EQ(r.status, 0) << r.output;

  {
    SCOPED_TRACE("our agile file");
    EXPECT_FALSE(exists("ours.csv.err")) << ReadFile(path("ours.csv.err"));
    // B2 is empty, hence the comma that ends the second row.
    EXPECT_EQ(ReadFile(path("ours.csv")), "hello,42\n\xe9\x9b\x86\xe8\xa8\x88,\n");  // 集計
    // Refused at loading, without and with a wrong password, and when tampered with.
    for (const char* refused : {"nopw.csv", "wrongpw.csv", "tampered.csv"}) {
      SCOPED_TRACE(refused);
      EXPECT_FALSE(exists(refused));
      const std::string err = ReadFile(path(std::string(refused) + ".err"));
      EXPECT_NE(err.find("type detection aborted"), std::string::npos) << err;
    }
  }
  {
    SCOPED_TRACE("LibreOffice's standard encryption");
    ASSERT_FALSE(exists("standard.xlsx.err")) << ReadFile(path("standard.xlsx.err"));
    const std::string file = ReadFile(path("standard.xlsx"));
    ASSERT_TRUE(IsEncryptedPackage(file));
    const std::string info = qm::sheetcrypto::detail::CompoundFileReader(file).Read({u"EncryptionInfo"});
    // EncryptionInfo starts with two little-endian 16-bit version numbers, major then minor.
    ASSERT_GE(info.size(), 4u);
    // The explicit length 2 is needed because the second byte is zero and would end a C string.
    EXPECT_EQ(info.substr(2, 2), std::string("\x02\x00", 2));  // version x.2: standard
    // Decrypted by our code and then opened by openpyxl, so the cells must survive both steps.
    WriteFile(path("standard-plain.xlsx"), DecryptPackage(file, u"pw"));
    WriteFile(path("read.py"),
              "import sys, openpyxl\n"
              "ws = openpyxl.load_workbook(sys.argv[1])['Data']\n"
              "print('cells', ws['A1'].value, ws['B1'].value)\n");
    const RunResult read = RunCommand(std::string(Python()) + " " + path("read.py") + " " + path("standard-plain.xlsx"));
    // Searched, not compared, because RunCommand mixes anything written to stderr into the output.
    EXPECT_NE(read.output.find("cells hello 42"), std::string::npos) << read.output;
    EXPECT_EQ(DecryptKind(file, u"wrong"), SheetCryptoError::WrongPassword);
  }
  // Not reached after a failed ASSERT, which leaves the files in dir.
  std::filesystem::remove_all(dir);
}
