// A MariaDB or MySQL data source's entries as the connection's settings, and the login.
//
// The entries are those Connector/ODBC reads (and MySQL's driver under the same names),
// through the driver manager's profile functions:
//   SERVER, PORT, DATABASE (DB), SOCKET, TCPIP   where to connect
//   UID (USER), PWD (PASSWORD)                   used where the login leaves them empty
//   SSLKEY, SSLCERT, SSLCA, SSLCAPATH, SSLCIPHER, SSLCRL, SSLCRLPATH, SSLVERIFY,
//   TLSVERSION, TLSPEERFP (SSLFP), TLSPEERFPLIST (SSLFPLIST), TLSKEYPWD, FORCETLS,
//   SERVERKEY, PLUGIN_DIR                        how safely, and how to authenticate
//   INITSTMT                                     run once at connect
//   CONN_TIMEOUT, READ_TIMEOUT, WRITE_TIMEOUT    seconds
//   USE_MYCNF                                    the option files' [odbc] group is read
// An entry that only tunes the ODBC driver (OPTION/OPTIONS, NO_PROMPT, TRACE, SAVEFILE,
// INTERACTIVE, NO_CACHE, FORWARDONLY, AUTO_RECONNECT, SCHEMANOERROR, ...) is passed over,
// and so is the character set (CHARSET, CharacterSet): the session's is the driver's. An
// entry about where or how to connect that cannot be honoured (NAMEDPIPE, a value that
// is no number) fails the login.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/db/mariadb/MariaDbInternal.h"
#include "platform/db/odbc/OdbcDriver.h"
#include "platform/rtl/Secret.h"
#include "platform/rtl/SysUtils.h"

namespace qm::db::mariadb {
namespace {

[[noreturn]] void Refuse(const AnsiString& why) { throw EDBEngineError({TDBError("08001", 0, why)}); }

// The first of the keys the data source sets.
bool Entry(const AnsiString& dsn, std::initializer_list<const char*> keys, std::string& value) {
  for (const char* k : keys) {
    AnsiString v;
    if (DataSourceEntry(dsn, k, v)) {
      value = Trim(v);
      qm::rtl::WipeSecret(v);
      return true;
    }
  }
  return false;
}

bool Flag(const AnsiString& dsn, std::initializer_list<const char*> keys) {
  std::string v;
  if (!Entry(dsn, keys, v)) return false;
  return !v.empty() && v != "0" && !SameText(v, "no") && !SameText(v, "false") && !SameText(v, "off");
}

unsigned Number(const AnsiString& dsn, const char* key, unsigned otherwise) {
  std::string v;
  if (!Entry(dsn, {key}, v) || v.empty()) return otherwise;
  char* end = nullptr;
  errno = 0;
  const unsigned long n = std::strtoul(v.c_str(), &end, 10);
  if (*end || errno || n > 65535u * 65536u)
    Refuse("The data source's " + AnsiString(key) + " entry is no number of seconds or port: " + v);
  return static_cast<unsigned>(n);
}

// Connector/ODBC's TLSVERSION: a sum of 1 (TLSv1.1), 2 (TLSv1.2) and 4 (TLSv1.3), or the
// versions named.
std::string TlsVersions(const std::string& v) {
  if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos) return v;
  const unsigned long bits = std::strtoul(v.c_str(), nullptr, 10);
  std::string out;
  const char* names[] = {"TLSv1.1", "TLSv1.2", "TLSv1.3"};
  for (int i = 0; i < 3; ++i)
    if (bits & (1ul << i)) out += (out.empty() ? "" : ",") + std::string(names[i]);
  if (out.empty() || bits > 7) Refuse("The data source's TLSVERSION entry names no TLS version: " + v);
  return out;
}

}  // namespace

Settings::~Settings() { qm::rtl::WipeSecret(password); }

Settings ReadSettings(const AnsiString& dsn, const AnsiString& user, const AnsiString& password) {
  Settings s;
  if (Flag(dsn, {"NAMEDPIPE"}))
    Refuse("The data source connects through a named pipe (NAMEDPIPE), which this system has not: "
           "give its SERVER and PORT, or its SOCKET");
  Entry(dsn, {"SERVER"}, s.host);
  s.port = Number(dsn, "PORT", 0);
  if (s.port > 65535) Refuse("The data source's PORT entry is no port: " + IntToStr(static_cast<int64_t>(s.port)));
  Entry(dsn, {"SOCKET"}, s.socket);
  s.tcp = Flag(dsn, {"TCPIP"});
  Entry(dsn, {"DATABASE", "DB"}, s.database);
  if (!user.empty())
    s.user = qm::rtl::Cp932ToUtf8(user);
  else
    Entry(dsn, {"UID", "USER"}, s.user);
  if (!password.empty()) {
    std::string p = qm::rtl::Cp932ToUtf8(password);
    s.password = p;
    qm::rtl::WipeSecret(p);
  } else {
    Entry(dsn, {"PWD", "PASSWORD"}, s.password);
  }
  Entry(dsn, {"INITSTMT"}, s.initStatement);
  s.connectTimeout = Number(dsn, "CONN_TIMEOUT", 0);
  s.readTimeout = Number(dsn, "READ_TIMEOUT", 0);
  s.writeTimeout = Number(dsn, "WRITE_TIMEOUT", 0);
  Entry(dsn, {"SSLKEY"}, s.sslKey);
  Entry(dsn, {"SSLCERT"}, s.sslCert);
  Entry(dsn, {"SSLCA"}, s.sslCa);
  Entry(dsn, {"SSLCAPATH"}, s.sslCaPath);
  Entry(dsn, {"SSLCIPHER"}, s.sslCipher);
  Entry(dsn, {"SSLCRL"}, s.sslCrl);
  Entry(dsn, {"SSLCRLPATH"}, s.sslCrlPath);
  Entry(dsn, {"TLSPEERFP", "SSLFP"}, s.tlsPeerFp);
  Entry(dsn, {"TLSPEERFPLIST", "SSLFPLIST"}, s.tlsPeerFpList);
  Entry(dsn, {"TLSKEYPWD"}, s.tlsKeyPassword);
  Entry(dsn, {"SERVERKEY"}, s.serverKey);
  Entry(dsn, {"PLUGIN_DIR"}, s.pluginDir);
  std::string tls;
  if (Entry(dsn, {"TLSVERSION"}, tls)) s.tlsVersion = TlsVersions(tls);
  s.sslVerify = Flag(dsn, {"SSLVERIFY"});
  s.forceTls = Flag(dsn, {"FORCETLS"});
  s.readMyCnf = Flag(dsn, {"USE_MYCNF"});
  return s;
}

bool IsLostConnection(unsigned number) {
  // CR_SERVER_GONE_ERROR, CR_SERVER_LOST, CR_SERVER_LOST_EXTENDED, CR_CONN_UNKNOW_PROTOCOL
  // is none; ER_CONNECTION_KILLED is the server's word that it ends the connection.
  return number == 2006 || number == 2013 || number == 2055 || number == 1927 || number == 2002 || number == 2003 ||
         number == 2026;
}

namespace {

TDBError Make(unsigned number, const char* state, const char* words) {
  std::string st = state && *state ? state : "HY000";
  if (IsLostConnection(number)) st = "08S01";
  return TDBError(st, static_cast<int32_t>(number), qm::rtl::Utf8ToCp932(words ? words : ""));
}

}  // namespace

TDBError ErrorOf(MYSQL* m) { return Make(mysql_errno(m), mysql_sqlstate(m), mysql_error(m)); }
TDBError ErrorOfStatement(MYSQL_STMT* st) {
  return Make(mysql_stmt_errno(st), mysql_stmt_sqlstate(st), mysql_stmt_error(st));
}

MYSQL* Open(const Settings& s) {
  MYSQL* m = mysql_init(nullptr);
  if (!m) throw EDBEngineError({TDBError("HY001", 0, "The MariaDB client library has no memory for a connection")});
  auto set = [&](mysql_option o, const void* v, const char* what) {
    if (mysql_optionsv(m, o, v) != 0) {
      mysql_close(m);
      Refuse(AnsiString("The MariaDB client library cannot honour the data source's ") + what + " entry");
    }
  };
  auto text = [&](mysql_option o, const std::string& v, const char* what) {
    if (!v.empty()) set(o, v.c_str(), what);
  };
  // The session's character set: see MariaDbDriver.h.
  set(MYSQL_SET_CHARSET_NAME, "utf8mb4", "character set");
  const unsigned connect = s.connectTimeout > 0 ? s.connectTimeout : static_cast<unsigned>(LoginTimeout());
  set(MYSQL_OPT_CONNECT_TIMEOUT, &connect, "CONN_TIMEOUT");
  if (s.readTimeout) set(MYSQL_OPT_READ_TIMEOUT, &s.readTimeout, "READ_TIMEOUT");
  if (s.writeTimeout) set(MYSQL_OPT_WRITE_TIMEOUT, &s.writeTimeout, "WRITE_TIMEOUT");
  if (s.readMyCnf) set(MYSQL_READ_DEFAULT_GROUP, "odbc", "USE_MYCNF");
  text(MYSQL_INIT_COMMAND, s.initStatement, "INITSTMT");
  const char* host = s.host.empty() ? nullptr : s.host.c_str();
  const char* socket = nullptr;
  if (s.tcp) {
    const unsigned tcp = MYSQL_PROTOCOL_TCP;
    set(MYSQL_OPT_PROTOCOL, &tcp, "TCPIP");
  } else if (!s.socket.empty()) {
    const unsigned sock = MYSQL_PROTOCOL_SOCKET;
    set(MYSQL_OPT_PROTOCOL, &sock, "SOCKET");
    host = "localhost";
    socket = s.socket.c_str();
  }
  text(MYSQL_OPT_SSL_KEY, s.sslKey, "SSLKEY");
  text(MYSQL_OPT_SSL_CERT, s.sslCert, "SSLCERT");
  text(MYSQL_OPT_SSL_CA, s.sslCa, "SSLCA");
  text(MYSQL_OPT_SSL_CAPATH, s.sslCaPath, "SSLCAPATH");
  text(MYSQL_OPT_SSL_CIPHER, s.sslCipher, "SSLCIPHER");
  text(MYSQL_OPT_SSL_CRL, s.sslCrl, "SSLCRL");
  text(MYSQL_OPT_SSL_CRLPATH, s.sslCrlPath, "SSLCRLPATH");
  text(MARIADB_OPT_TLS_VERSION, s.tlsVersion, "TLSVERSION");
  text(MARIADB_OPT_TLS_PEER_FP, s.tlsPeerFp, "TLSPEERFP");
  text(MARIADB_OPT_TLS_PEER_FP_LIST, s.tlsPeerFpList, "TLSPEERFPLIST");
  text(MARIADB_OPT_TLS_PASSPHRASE, s.tlsKeyPassword, "TLSKEYPWD");
  text(MYSQL_SERVER_PUBLIC_KEY, s.serverKey, "SERVERKEY");
  text(MYSQL_PLUGIN_DIR, s.pluginDir, "PLUGIN_DIR");
  if (s.sslVerify) {
    const my_bool on = 1;
    set(MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on, "SSLVERIFY");
  }
  if (s.forceTls) {
    const my_bool on = 1;
    set(MYSQL_OPT_SSL_ENFORCE, &on, "FORCETLS");
  }
  // Every result of a statement is read; several statements in one text only while a
  // statement file's piece of them runs (MariaConnection::ExecuteSeveral).
  if (!mysql_real_connect(m, host, s.user.c_str(), s.password.c_str(), s.database.empty() ? nullptr : s.database.c_str(),
                          s.port, socket, CLIENT_MULTI_RESULTS)) {
    TDBError e = ErrorOf(m);
    const unsigned number = mysql_errno(m);
    mysql_close(m);
    // The client library's own failure to reach the server: it cannot connect.
    if (number >= 2000 && number < 3000) e = TDBError("08001", e.NativeError(), e.Message());
    throw EDBEngineError({e});
  }
  // The client library (3.3) goes on in plain text when FORCETLS is asked of a server
  // that offers no TLS: the login fails here instead.
  if ((s.forceTls || s.sslVerify) && !mysql_get_ssl_cipher(m)) {
    mysql_close(m);
    throw EDBEngineError({TDBError("08001", 2026,
                                   std::string("The data source asks for TLS (") + (s.forceTls ? "FORCETLS" : "SSLVERIFY") +
                                       ") and the server did not agree to it: not logged in.")});
  }
  return m;
}

}  // namespace qm::db::mariadb
