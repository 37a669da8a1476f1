# Private PostgreSQL and MariaDB servers on loopback for tests and benchmarks, and a
# private ODBC configuration naming them. Source it; then qm_servers_start / qm_servers_stop.
# Both are idempotent. Data lives under $QM_SERVERS_DIR (default /tmp/quarrymind-servers-$UID).

QM_SERVERS_DIR=${QM_SERVERS_DIR:-/tmp/quarrymind-servers-$(id -u)}
QM_PG_PORT=${QM_PG_PORT:-55432}
QM_MARIA_PORT=${QM_MARIA_PORT:-53306}
export QM_SERVERS_DIR QM_PG_PORT QM_MARIA_PORT
export QM_TEST_DB_USER=${QM_TEST_DB_USER:-qmtest}
export QM_TEST_DB_PASSWORD=${QM_TEST_DB_PASSWORD:-qmtest-pass}
export QM_TEST_DB_NAME=${QM_TEST_DB_NAME:-qmtest}
# MariaDB: a login like the test login but without the CREATE TEMPORARY TABLES privilege
# (same password), whose outputs read their results whole.
export QM_TEST_DB_NOTEMP_USER=${QM_TEST_DB_NOTEMP_USER:-${QM_TEST_DB_USER}_notemp}
export ODBCSYSINI="$QM_SERVERS_DIR/odbc"
export ODBCINI="$QM_SERVERS_DIR/odbc/user.ini"  # user data sources; odbc.ini there holds none
# The Description of the sample's entry in that file, by which scripts/run knows it.
QM_SERVERS_SAMPLE_DESCRIPTION="Quarrymind sample database of the test servers (scripts/lib/servers.sh)"

qm__pg_bin() { ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1; }

# Runs a command as the given system user (as root) or as ourselves.
qm__as() {
  local user=$1
  shift
  if [ "$(id -u)" = 0 ]; then runuser -u "$user" -- "$@"; else "$@"; fi
}

# As root the servers run as their own users, who must be able to pass through every
# folder above their data. Says which folder stops them, and what to do, instead of
# failing later with a server's own error.
qm__reachable_by() {
  local user=$1 dir=$2 p="" part
  [ "$(id -u)" = 0 ] || return 0
  runuser -u "$user" -- test -x "$dir" 2>/dev/null && return 0
  local IFS=/
  for part in $dir; do
    [ -n "$part" ] || continue
    p="$p/$part"
    if ! runuser -u "$user" -- test -x "$p" 2>/dev/null; then
      echo "servers: the $user user cannot enter $p (mode $(stat -c %a "$p")), so it cannot reach $dir." >&2
      echo "servers: put QM_SERVERS_DIR under a folder other users may pass through (for example /tmp/qmsrv-\$USER)," >&2
      echo "servers: or let them pass through (not list) this one: chmod o+x '$p'" >&2
      return 1
    fi
  done
  return 0
}

qm__odbc_config() {
  local dir="$QM_SERVERS_DIR/odbc" lib=/usr/lib/x86_64-linux-gnu/odbc
  mkdir -p "$dir"
  cat >"$dir/odbcinst.ini" <<INI
[PostgreSQL Unicode]
Description=PostgreSQL ODBC driver (Unicode)
Driver=$lib/psqlodbcw.so

[MySQL (MariaDB Connector)]
Description=MariaDB Connector/ODBC
Driver=$lib/libmaodbc.so

[MariaDB Unicode]
Description=MariaDB Connector/ODBC under its own name
Driver=$lib/libmaodbc.so

[SQLite3]
Description=SQLite3 ODBC driver
Driver=$lib/libsqlite3odbc.so
INI
  # QmTestPgDefaults: the PostgreSQL server as a user's data source is written, beside
  # QmTestPg under its own name.
  cat >"$dir/user.ini" <<INI
[QmTestPg]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$QM_PG_PORT
Database=$QM_TEST_DB_NAME
Username=$QM_TEST_DB_USER
Password=$QM_TEST_DB_PASSWORD

[QmTestPgDefaults]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$QM_PG_PORT
Database=$QM_TEST_DB_NAME
Username=$QM_TEST_DB_USER
Password=$QM_TEST_DB_PASSWORD

[QmTestMaria]
Driver=MySQL (MariaDB Connector)
Server=127.0.0.1
Port=$QM_MARIA_PORT
Database=$QM_TEST_DB_NAME
UID=$QM_TEST_DB_USER
PWD=$QM_TEST_DB_PASSWORD
CharacterSet=utf8mb4

[QmTestMariaUnicode]
Driver=MariaDB Unicode
Server=127.0.0.1
Port=$QM_MARIA_PORT
Database=$QM_TEST_DB_NAME
UID=$QM_TEST_DB_USER
PWD=$QM_TEST_DB_PASSWORD
CharacterSet=utf8mb4

[QmTestSqlite]
Driver=SQLite3
Database=$QM_SERVERS_DIR/sqlite/test.db
Timeout=20000

[QuarrymindSample]
Driver=SQLite3
Description=$QM_SERVERS_SAMPLE_DESCRIPTION
Database=$QM_SERVERS_DIR/sqlite/sample.db
INI
  : >"$dir/odbc.ini"
  chmod 755 "$dir"; chmod 644 "$dir/odbcinst.ini" "$dir/odbc.ini"; chmod 600 "$dir/user.ini"
  mkdir -p "$QM_SERVERS_DIR/sqlite"
  rm -f "$QM_SERVERS_DIR/sqlite/test.db"
  if [ -f "$QM_ROOT/sample/sample.sql" ]; then
    rm -f "$QM_SERVERS_DIR/sqlite/sample.db"
    sqlite3 "$QM_SERVERS_DIR/sqlite/sample.db" <"$QM_ROOT/sample/sample.sql"
  fi
}

qm__pg_start() {
  local bin data="$QM_SERVERS_DIR/pg" sock="$QM_SERVERS_DIR/pgsock"
  bin=$(qm__pg_bin)
  [ -n "$bin" ] || { echo "servers: PostgreSQL is not installed" >&2; return 1; }
  mkdir -p "$data" "$sock"
  if [ "$(id -u)" = 0 ]; then chown postgres: "$data" "$sock"; chmod 755 "$QM_SERVERS_DIR"; fi
  qm__reachable_by postgres "$data" || return 1
  chmod 700 "$data"
  if [ ! -f "$data/PG_VERSION" ]; then
    qm__as postgres "$bin/initdb" -D "$data" -E UTF8 --locale=C.UTF-8 -A trust -U postgres >"$QM_SERVERS_DIR/pg-init.log" 2>&1 ||
      { cat "$QM_SERVERS_DIR/pg-init.log" >&2; return 1; }
    # Loopback logins need the password; the socket is for setting up only.
    cat >"$data/pg_hba.conf" <<HBA
local all all trust
host all all 127.0.0.1/32 scram-sha-256
HBA
  fi
  if ! qm__as postgres "$bin/pg_ctl" -D "$data" status >/dev/null 2>&1; then
    qm__as postgres "$bin/pg_ctl" -D "$data" -w -t 60 -l "$data/server.log" \
      -o "-c listen_addresses=127.0.0.1 -p $QM_PG_PORT -c unix_socket_directories=$sock" start >/dev/null ||
      { cat "$data/server.log" >&2; return 1; }
  fi
  local psql=("$bin/psql" -h "$sock" -p "$QM_PG_PORT" -U postgres -v ON_ERROR_STOP=1 -q)
  if ! qm__as postgres "${psql[@]}" -tAc "SELECT 1 FROM pg_roles WHERE rolname='$QM_TEST_DB_USER'" postgres | grep -q 1; then
    # Statements go in on standard input: a command line (with the password) is visible
    # to every user in the process list.
    qm__as postgres "${psql[@]}" postgres <<SQL
CREATE ROLE $QM_TEST_DB_USER LOGIN PASSWORD '$QM_TEST_DB_PASSWORD';
SQL
    qm__as postgres "${psql[@]}" -c "CREATE DATABASE $QM_TEST_DB_NAME OWNER $QM_TEST_DB_USER ENCODING 'UTF8'" postgres
  fi
}

qm__maria_start() {
  local data="$QM_SERVERS_DIR/maria" run="$QM_SERVERS_DIR/mariarun" mysqld
  local sock="$run/maria.sock"
  mysqld=$(command -v mariadbd || command -v mysqld || ls /usr/sbin/mariadbd 2>/dev/null)
  [ -n "$mysqld" ] || { echo "servers: MariaDB is not installed" >&2; return 1; }
  local runas=()
  [ "$(id -u)" = 0 ] && runas=(--user=mysql)
  mkdir -p "$run"
  [ "$(id -u)" = 0 ] && chown mysql: "$run"
  qm__reachable_by mysql "$run" || return 1
  if [ ! -d "$data/mysql" ]; then
    mkdir -p "$data"
    [ "$(id -u)" = 0 ] && chown mysql: "$data"
    mariadb-install-db --no-defaults "${runas[@]}" --datadir="$data" --auth-root-authentication-method=socket \
      --skip-test-db >"$QM_SERVERS_DIR/maria-init.log" 2>&1 || { cat "$QM_SERVERS_DIR/maria-init.log" >&2; return 1; }
  fi
  if ! mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; then
    # Packets of 256 MB: the CSV tests import values of tens of MB (the default is 16 MB).
    "$mysqld" --no-defaults "${runas[@]}" --datadir="$data" --socket="$sock" --port="$QM_MARIA_PORT" \
      --bind-address=127.0.0.1 --pid-file="$run/maria.pid" --log-error="$run/maria.log" \
      --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci --skip-name-resolve \
      --max-allowed-packet=256M >/dev/null 2>&1 &
    local i
    for i in $(seq 1 60); do
      mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1 && break
      sleep 0.5
    done
    mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1 || { cat "$run/maria.log" >&2; return 1; }
  fi
  mariadb --no-defaults --socket="$sock" -uroot <<SQL
CREATE DATABASE IF NOT EXISTS $QM_TEST_DB_NAME CHARACTER SET utf8mb4;
CREATE USER IF NOT EXISTS '$QM_TEST_DB_USER'@'localhost' IDENTIFIED BY '$QM_TEST_DB_PASSWORD';
CREATE USER IF NOT EXISTS '$QM_TEST_DB_USER'@'127.0.0.1' IDENTIFIED BY '$QM_TEST_DB_PASSWORD';
GRANT ALL ON $QM_TEST_DB_NAME.* TO '$QM_TEST_DB_USER'@'localhost';
GRANT ALL ON $QM_TEST_DB_NAME.* TO '$QM_TEST_DB_USER'@'127.0.0.1';
GRANT ALL ON \`${QM_TEST_DB_NAME}\\_%\`.* TO '$QM_TEST_DB_USER'@'localhost';
GRANT ALL ON \`${QM_TEST_DB_NAME}\\_%\`.* TO '$QM_TEST_DB_USER'@'127.0.0.1';
CREATE USER IF NOT EXISTS '$QM_TEST_DB_NOTEMP_USER'@'localhost' IDENTIFIED BY '$QM_TEST_DB_PASSWORD';
CREATE USER IF NOT EXISTS '$QM_TEST_DB_NOTEMP_USER'@'127.0.0.1' IDENTIFIED BY '$QM_TEST_DB_PASSWORD';
GRANT SELECT, INSERT, UPDATE, DELETE, EXECUTE ON $QM_TEST_DB_NAME.* TO '$QM_TEST_DB_NOTEMP_USER'@'localhost';
GRANT SELECT, INSERT, UPDATE, DELETE, EXECUTE ON $QM_TEST_DB_NAME.* TO '$QM_TEST_DB_NOTEMP_USER'@'127.0.0.1';
SQL
}

qm_servers_start() {
  mkdir -p "$QM_SERVERS_DIR"
  qm__odbc_config
  qm__pg_start
  qm__maria_start
  export QM_SERVERS_STARTED=1
}

# Whether both servers are running.
qm_servers_running() {
  local bin
  bin=$(qm__pg_bin)
  [ -n "$bin" ] && [ -f "$QM_SERVERS_DIR/pg/PG_VERSION" ] &&
    qm__as postgres "$bin/pg_ctl" -D "$QM_SERVERS_DIR/pg" status >/dev/null 2>&1 &&
    mariadb-admin --no-defaults --socket="$QM_SERVERS_DIR/mariarun/maria.sock" -uroot ping >/dev/null 2>&1
}

qm_servers_stop() {
  local bin
  bin=$(qm__pg_bin)
  if [ -n "$bin" ] && [ -f "$QM_SERVERS_DIR/pg/PG_VERSION" ]; then
    qm__as postgres "$bin/pg_ctl" -D "$QM_SERVERS_DIR/pg" -m fast -w stop >/dev/null 2>&1 || true
  fi
  if [ -S "$QM_SERVERS_DIR/mariarun/maria.sock" ]; then
    mariadb-admin --no-defaults --socket="$QM_SERVERS_DIR/mariarun/maria.sock" -uroot shutdown >/dev/null 2>&1 || true
  fi
  return 0
}
