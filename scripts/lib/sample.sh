# Builds the sample SQLite database from sample/sample.sql and registers it as the data
# source "QuarrymindSample" in the user data-source file unixODBC really reads. An entry
# of ours whose database file is gone is pointed at the new one; other entries of the
# user are never changed. Says in a line each where the database and the entry are. Source
# it; then qm_sample_register.

# The account's home as unixODBC finds it (from the password database, not $HOME).
qm__odbc_home() {
  local home
  home=$(getent passwd "$(id -u)" 2>/dev/null | cut -d: -f6)
  [ -n "$home" ] || home=$HOME
  echo "$home"
}

# The value of key in [section] of an ini file (empty when absent).
qm__ini_value() {
  local file=$1 section=$2 key=$3
  [ -f "$file" ] || return 0
  awk -v sec="[$section]" -v key="$key" '
    /^[ \t]*\[/ { gsub(/[ \t]+$/, ""); insec = ($0 == sec); next }
    insec {
      line = $0; sub(/^[ \t]+/, "", line)
      n = index(line, "=")
      if (n > 0) {
        k = substr(line, 1, n - 1); gsub(/[ \t]+$/, "", k)
        if (tolower(k) == tolower(key)) { v = substr(line, n + 1); sub(/^[ \t]+/, "", v); print v; exit }
      }
    }' "$file"
}

# Sets key in [section] of an ini file to value, changing nothing else.
qm__ini_set() {
  local file=$1 section=$2 key=$3 value=$4 tmp
  tmp=$(mktemp "$file.XXXXXX")
  awk -v sec="[$section]" -v key="$key" -v val="$value" '
    function put() { if (insec && !done) { print key "=" val; done = 1 } }
    /^[ \t]*\[/ { t = $0; gsub(/[ \t]+$/, "", t); if (insec && !done) put(); insec = (t == sec); print; next }
    insec {
      line = $0; sub(/^[ \t]+/, "", line)
      n = index(line, "=")
      if (n > 0) {
        k = substr(line, 1, n - 1); gsub(/[ \t]+$/, "", k)
        if (tolower(k) == tolower(key)) { if (!done) { print key "=" val; done = 1 } next }
      }
    }
    { print }
    END { put() }' "$file" >"$tmp"
  chmod 600 "$tmp"
  mv "$tmp" "$file"
}

qm_sample_register() {
  local home
  home=$(qm__odbc_home)
  local data_dir="${XDG_DATA_HOME:-$home/.local/share}/quarrymind"
  local db="$data_dir/sample.db"
  # The user data-source file as unixODBC itself finds it ($ODBCINI, else the account's home).
  local ini
  ini=$(odbcinst -j 2>/dev/null | sed -n 's/^USER DATA SOURCES\.*: *//p')
  [ -n "$ini" ] || ini="${ODBCINI:-$home/.odbc.ini}"
  local inst="$home/.odbcinst.ini"
  local lib=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so
  local description="Quarrymind sample database"
  mkdir -p "$data_dir"
  if [ ! -f "$db" ]; then
    sqlite3 "$db.tmp" <"$QM_ROOT/sample/sample.sql" && mv "$db.tmp" "$db"
    echo "Sample database: made $db"
  else
    echo "Sample database: $db (there already)"
  fi
  # The driver by name, so the alias reports "SQLite3"; unixODBC reads ~/.odbcinst.ini too.
  if ! odbcinst -q -d -n SQLite3 >/dev/null 2>&1; then
    if ! grep -qs '^\[SQLite3\]' "$inst"; then
      printf '\n[SQLite3]\nDescription=SQLite3 ODBC driver\nDriver=%s\n' "$lib" >>"$inst"
    fi
  fi
  local said="the user data-source file unixODBC reads for this account (odbcinst -j)"
  if ! grep -qs '^\[QuarrymindSample\]' "$ini"; then
    mkdir -p "$(dirname "$ini")"
    printf '\n[QuarrymindSample]\nDriver=SQLite3\nDescription=%s\nDatabase=%s\n' "$description" "$db" >>"$ini"
    chmod 600 "$ini"
    echo "ODBC data source QuarrymindSample: registered in $ini, $said"
  elif [ "$(qm__ini_value "$ini" QuarrymindSample Description)" = "$description" ]; then
    # Ours: repair it when its database file is gone.
    local current
    current=$(qm__ini_value "$ini" QuarrymindSample Database)
    if [ "$current" != "$db" ] && [ ! -f "$current" ]; then
      qm__ini_set "$ini" QuarrymindSample Database "$db"
      echo "ODBC data source QuarrymindSample: pointed at $db in $ini, $said"
    else
      echo "ODBC data source QuarrymindSample: registered in $ini already ($said), database $current"
    fi
  elif [ "$(qm__ini_value "$ini" QuarrymindSample Description)" = "Quarrymind sample database of the test servers (scripts/lib/servers.sh)" ]; then
    echo "ODBC data source QuarrymindSample: $ini is the test servers' ODBC file; its entry, written by scripts/lib/servers.sh, is left as it is (database $(qm__ini_value "$ini" QuarrymindSample Database))"
  else
    echo "ODBC data source QuarrymindSample: $ini holds an entry of that name that scripts/run did not write, left as it is"
  fi
}
