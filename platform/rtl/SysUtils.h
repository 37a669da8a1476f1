#pragma once
// The class library's exception classes and string helpers, on CP932 bytes.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/rtl/AnsiString.h"

// Base of every exception the program raises. ClassName() is the class library's
// class name, which handlers compare exactly.
class Exception : public std::exception {
 public:
  explicit Exception(AnsiString message) : Message(std::move(message)) {}
  virtual const char* ClassName() const { return "Exception"; }
  const char* what() const noexcept override { return Message.c_str(); }
  AnsiString Message;  // CP932
};

#define QM_DECLARE_EXCEPTION(Name, Base)                          \
  class Name : public Base {                                      \
   public:                                                        \
    using Base::Base;                                             \
    const char* ClassName() const override { return #Name; }      \
  }

QM_DECLARE_EXCEPTION(EConvertError, Exception);
QM_DECLARE_EXCEPTION(EInOutError, Exception);
QM_DECLARE_EXCEPTION(EListError, Exception);
QM_DECLARE_EXCEPTION(EStringListError, EListError);
QM_DECLARE_EXCEPTION(ERegistryException, Exception);
QM_DECLARE_EXCEPTION(EAbort, Exception);

// Class name of any exception: the library's name for ours, "std::…" text otherwise.
const char* ExceptionClassName(const std::exception& e);

// Trim removes leading and trailing blanks and control characters (bytes <= 0x20).
AnsiString Trim(std::string_view s);
AnsiString TrimLeft(std::string_view s);
AnsiString TrimRight(std::string_view s);
// a-z / A-Z folded on single-byte characters only; trail bytes stay as they are.
AnsiString UpperCase(std::string_view s);
AnsiString LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);

// 1-based position of sub in s, 0 when absent (Pos of the class library).
int Pos(std::string_view sub, std::string_view s);
// Count bytes from 1-based index, clamped to the string (Copy of the class library).
AnsiString Copy(std::string_view s, int index, int count);

AnsiString IntToStr(int64_t v);
// Decimal (optionally signed, blanks around allowed) or "$" hex; raises EConvertError
// with "'<s>' is not a valid integer value" otherwise.
int StrToInt(std::string_view s);
int StrToIntDef(std::string_view s, int def);
bool TryStrToInt(std::string_view s, int& out);

// Replaces every occurrence (flags: replace all, ignore case on single bytes).
AnsiString StringReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// File names: the OS takes UTF-8; the program holds CP932.
std::string ToOsPath(std::string_view cp932Path);
AnsiString FromOsPath(std::string_view osPath);
bool FileExists(std::string_view cp932Path);
bool DirectoryExists(std::string_view cp932Path);
// Folder part including the trailing "/", and the name after it.
AnsiString ExtractFilePath(std::string_view path);
AnsiString ExtractFileName(std::string_view path);
// Makes a relative path absolute against the current folder.
AnsiString ExpandFileName(std::string_view path);
// The user's home folder, ending with "/".
AnsiString HomeFolder();
// The program's own folder under the user's data folder ($XDG_DATA_HOME/quarrymind/,
// else ~/.local/share/quarrymind/), ending with "/".
AnsiString UserDataFolder();
// The folder of the running executable, ending with "/" (empty when unknown).
AnsiString ExecutableFolder();
// Creates the folder and every missing parent; true when it exists afterwards.
bool ForceDirectories(std::string_view cp932Path);

// Forces a UTF-8 LC_CTYPE (unixODBC and file names need it).
void ForceUtf8Locale();
