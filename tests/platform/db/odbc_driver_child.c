/* Runs statements through MariaDB's ODBC driver alone, with the calls the program makes,
 * and answers how each ended: 'o' ran, 'e' the server's error, 'x' the driver out of step
 * (the next statement fails; the child connects again). Plain C, without the sanitizers,
 * so that starting one again after the driver kills it is cheap.
 *   odbc_driver_child <connection string> <forms to pass over> < input
 * input: the setup statements, then "\n--forms--\n", then the forms; each statement is
 * its length in decimal, a newline and its bytes. One answer byte a form, on stdout. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static SQLHENV env;
static SQLHDBC dbc;

static char run(const char* sql, size_t len) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  SQLRETURN r = SQLExecDirect(st, (SQLCHAR*)sql, (SQLINTEGER)len);
  char out = SQL_SUCCEEDED(r) || r == SQL_NO_DATA ? 'o' : 'e';
  /* Every result read, up to one without columns (the driver without its multi-statement
   * option leaves nothing after it). */
  while (out == 'o' && r != SQL_NO_DATA) {
    SQLSMALLINT cols = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(st, &cols)) || cols == 0) break;
    while (SQL_SUCCEEDED(r = SQLFetch(st))) {
    }
    if (r != SQL_NO_DATA) out = 'e';
    r = SQLMoreResults(st);
    if (r != SQL_NO_DATA && !SQL_SUCCEEDED(r)) out = 'x';
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return out;
}

static char* read_one(size_t* len) {
  size_t n = 0;
  if (scanf("%zu", &n) != 1 || getchar() != '\n') return NULL;
  char* s = malloc(n + 1);
  if (!s || fread(s, 1, n, stdin) != n) return NULL;
  s[n] = 0;
  *len = n;
  return s;
}

static char** setup;
static size_t* setupLen;
static size_t setups;

static int connect_(const char* cs) {
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, NULL, (SQLCHAR*)cs, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT))) return 0;
  for (size_t i = 0; i < setups; ++i)
    if (run(setup[i], setupLen[i]) != 'o') return 0;
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  size_t skip = strtoul(argv[2], NULL, 10);
  setup = calloc(64, sizeof *setup);
  setupLen = calloc(64, sizeof *setupLen);
  for (;;) {
    size_t len = 0;
    char* s = read_one(&len);
    if (!s) return 2;
    if (strcmp(s, "--forms--") == 0) break;
    if (setups < 64) {
      setup[setups] = s;
      setupLen[setups++] = len;
    }
  }
  if (!connect_(argv[1])) return 3;
  for (;;) {
    size_t len = 0;
    char* s = read_one(&len);
    if (!s) return 0;
    if (skip > 0) {
      --skip;
      free(s);
      continue;
    }
    char o = run(s, len);
    if (run("SELECT 7", 8) != 'o') {
      o = 'x';
      SQLDisconnect(dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
      SQLFreeHandle(SQL_HANDLE_ENV, env);
      if (!connect_(argv[1])) return 3;
    }
    free(s);
    if (write(1, &o, 1) != 1) return 4;
  }
}
